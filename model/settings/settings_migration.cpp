// The migration of the preference record from any older settings version to the current one,
// and the fix-ups that every start applies.
//
// Each step brings the record from the versions it starts at to the next version: it writes the
// words that version added, sets the new version and increases updateflag. The steps run one
// after the other from the first that applies, so a record of version v passes every step from
// v on. The table below is the history of the record's layout: each row names the words a
// version introduced, by byte offset, with the value a machine starts with.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "platform/log/debug_log.h"
#include "platform/system/system_globals.h"

namespace prefs = q7n::prefs;

namespace {

// One 32-bit setting, addressed by its byte offset in the record. Bytes, 16-bit words and floats
// do not go through this type: they use prefs::write with their own type, because a 32-bit integer
// store would overwrite neighbouring bytes or give a float the wrong bit pattern.
struct Word {
    std::size_t at;
    SInt32 value;
};

void setWords(std::initializer_list<Word> words) {
    for (const Word& w : words) prefs::write<SInt32>(w.at, w.value);
}

// Both ends are included and the stride is one 32-bit word: 710 to 722 sets the words at 710, 714,
// 718 and 722.
void setRange(std::size_t first, std::size_t last, SInt32 value) {
    for (std::size_t at = first; at <= last; at += 4) prefs::write<SInt32>(at, value);
}

SInt32 word(std::size_t at) {
    return prefs::read<SInt32>(at);
}

UInt8 byte(std::size_t at) {
    return prefs::read<UInt8>(at);
}

// Rows must stay sorted and without gaps, each starting at the version the row before it leaves,
// because updateSysConVersion runs every row after the one it enters at. A row may span two
// versions: a record of version 8 enters at the row from 7 to 9 and gets all of that row's words.
// A new version needs a new last row and a higher kCurrentSettingsVersion together, or the
// assertion below the table fails.
struct Step {
    SInt32 first; // the lowest version the step starts at
    SInt32 to;    // the version it leaves
    void (*apply)();
};

// clang-format off
constexpr Step kSteps[] = {
    {0, 2, [] {
        // The marker sizes at 686 and 690 take over word 0 as the record holds it. Words 702, 706
        // and 738 lie within this block but are left as they are.
        setWords({{124, 0}, {686, word(0)}, {690, word(0)}, {694, 50}, {698, 100}, {726, 20},
                  {730, 0}, {734, 0}, {742, 0}, {746, 0}, {750, 3}, {754, 10}, {758, 0}, {762, 0}});
        setRange(710, 722, 0);
    }},
    {2, 3, [] {
        setWords({{766, 1685}, {770, 6540}, {798, -50}, {802, -50}, {806, 0}});
        setRange(774, 794, 0);
    }},
    {3, 4, [] {
        setWords({{810, 0}, {814, 1}, {818, 0}, {822, 12}, {826, 60}});
        setRange(830, 846, 0);
        // Only 30 to 99 survive; other values become 100, so 25 turns into 100 and 45 stays.
        // iniSysConfig applies the same limits.
        if (word(698) > 99 || word(698) <= 29) prefs::write<SInt32>(698, 100);
        prefs::write<SInt32>(850, 0);
    }},
    {4, 5, [] { setWords({{854, 0}, {858, 30}, {862, 1}, {866, 0}, {870, 0}}); }},
    {5, 6, [] {
        // iniSysConfig starts a new machine at version 6, past this row, so it writes the
        // lamp-life words and calls these four hooks itself. A default added to this row or an
        // earlier one has to be added there too.
        InitLampLifeParam();
        auto& h = q7n::hooks::Hooks<q7n::model::SettingsHooks>::get();
        h.initStampPaletteParam();
        h.initFWVideoParam();
        h.initJointTVParam();
        h.initBarCodeParam();
    }},
    {6, 7, [] { q7n::hooks::Hooks<q7n::model::SettingsHooks>::get().iniFrameColor2(); }},
    {7, 9, [] {
        q7n::hooks::Hooks<q7n::model::SettingsHooks>::get().iniChangePicSys();
        // The row from 14 writes the same values to 1066, 1070 and 1074 again, so changes made to
        // them in versions 9 to 14 do not survive.
        setWords({{1066, 1}, {1070, 5}, {1074, 1}, {966, 30}});
        InitAbsorptionStampParam();
        q7n::hooks::Hooks<q7n::model::SettingsHooks>::get().initABABsequence();
    }},
    {9, 10, [] { setWords({{1134, 0}, {1118, 66}, {1122, 2}, {1126, 0}, {1130, 0}}); }},
    {10, 11, [] {
        // The hook runs first, so the writes after it win wherever it touches the same offsets.
        q7n::hooks::Hooks<q7n::model::SettingsHooks>::get().initVelkoraInlineParam();
        // Clears 31 words, beginning with the four robot markers' picture settings (1138 to 1217).
        // The row from 44 clears 1242 and 1258 once more.
        setRange(1138, 1258, 0);
        setWords({{1326, 15}, {874, 0}, {1338, 90}, {1342, 90}, {1346, 0}, {1350, 0}});
    }},
    {11, 12, [] { q7n::hooks::Hooks<q7n::model::SettingsHooks>::get().initSolPasteParam(); }},
    {12, 13, [] { setWords({{1330, 0}, {1334, 0}}); }},
    {13, 14, [] {
        q7n::hooks::Hooks<q7n::model::SettingsHooks>::get().initFWTempCalibrate();
        q7n::hooks::Hooks<q7n::model::SettingsHooks>::get().initOpenTCPIP();
    }},
    {14, 15, [] { setWords({{1386, 1310740}, {1554, 2}, {1558, 0}, {1066, 1}, {1070, 5}, {1074, 1}}); }},
    {15, 16, [] {
        // Values above 8 move up by one, so 9 becomes 10 while 8 stays. Repeating this step would
        // shift the value again, unlike a row of constants, so a record must pass it only once.
        if (word(962) > 8) prefs::write<SInt32>(962, word(962) + 1);
    }},
    {16, 17, [] {
        setWords({{1530, 2}, {1534, 16}});
        // The array has 16 elements and the ones not listed are 0, so the loop fills bytes 1562 to
        // 1577, right up to the word at 1578 that the next row sets.
        static constexpr UInt8 kBytes[16] = {0x02, 0x00, 0x06, 0x00, 0x00, 0xFF, 0xFF, 0x00};
        for (std::size_t i = 0; i < sizeof kBytes; ++i) prefs::write<UInt8>(1562 + i, kBytes[i]);
    }},
    {17, 18, [] { setWords({{1578, 0}, {1582, 0}, {1586, 0}}); }},
    {18, 20, [] {
        // This resets the live table too, not just the record: myConfig takes its defaults and is
        // then copied whole into the record's mirror, from which loadStdConfig reads for versions
        // 19 and up.
        setStdConfig();
        for (std::size_t i = 0; i < kMyConfigWords; ++i) prefs::write<SInt32>(kPrefConfigSys + 4 * i, myConfig[i]);
        setWords({{1590, 12544}, {1594, 12544}, {1598, 0}, {1602, 0}, {1606, 0}, {1402, 512}, {1434, 0},
                  {1618, 0}});
    }},
    {20, 21, [] {}},
    {21, 22, [] {
        setWords({{1398, 0}, {1622, 10}, {1626, 48}, {1630, 15}, {1634, 50}, {1638, 75}, {1610, 0},
                  {1614, 0}});
    }},
    {22, 23, [] { setWords({{1582, 0}}); }},
    {23, 24, [] { setWords({{1650, 0}, {1654, 0}}); }},
    {24, 25, [] { setWords({{1658, 0}, {1662, 0}}); }},
    {25, 26, [] { setWords({{1558, 0}}); }},
    {26, 27, [] { setWords({{1666, 1}, {1670, 2}}); }},
    {27, 28, [] { setWords({{1646, 0}, {1642, 1}}); }},
    {28, 29, [] { setWords({{1674, 0}, {1678, 500}, {1682, 0}}); }},
    {29, 30, [] { setWords({{1686, 0}}); }},
    {30, 31, [] {
        setWords({{1690, 0}, {1694, 0}});
        // The scale factors are floats. Passing 1 through setWords would store the integer's bits,
        // which read back as a number close to 0 instead of 1.0.
        prefs::write<float>(1698, 1.0f);
        prefs::write<float>(1702, 1.0f);
    }},
    {31, 32, [] { setWords({{1490, 0}}); }},
    {32, 33, [] { setWords({{1706, 0}}); }},
    {33, 34, [] {
        // The low two bits of word 846 must be exactly 2: 2 and 6 qualify, 3 does not. Otherwise
        // word 1566 keeps its value.
        if ((word(846) & 3) == 2 && (byte(1564) & 0x08)) prefs::write<SInt32>(1566, 21760);
    }},
    {34, 35, [] {
        // Two of these words change again later: the row from 40 cuts 1726 to its two low bits,
        // and the row from 41 sets 1734 back to 15.
        setWords({{1710, 200}, {1714, 255}, {1718, 0}, {1722, 100}, {1726, 0}, {1750, 0}, {1754, 0},
                  {1734, 15}});
    }},
    {35, 36, [] { setWords({{1758, 0}, {1762, 1}}); }},
    {36, 37, [] { setWords({{1766, 0}, {1770, 8}}); }},
    {37, 38, [] { setWords({{1730, 0}}); }},
    {38, 39, [] {
        // Twelve words, 1774 to 1818. The rows from 54 and 57 write the same 100 to 1782 and 300
        // to 1818 again, which only matters for records whose values were changed in between.
        static constexpr SInt32 kValues[] = {0, 0, 100, 0, 0, 0, 150, 200, 550, 870, 1163, 300};
        for (std::size_t i = 0; i < std::size(kValues); ++i) prefs::write<SInt32>(1774 + 4 * i, kValues[i]);
    }},
    {39, 40, [] { setWords({{1826, 0}}); }},
    {40, 41, [] { setWords({{1830, 100}, {1834, 0}, {1726, word(1726) & 3}}); }},
    {41, 42, [] { setWords({{1734, 15}}); }},
    {42, 43, [] {
        setWords({{1838, 0}});
        // Without SSE the word keeps whatever the record held.
        if (gHasSSE) prefs::write<SInt32>(1066, 1);
    }},
    {43, 44, [] { setWords({{1738, 0}, {1742, 0}}); }},
    {44, 45, [] { setWords({{1242, 0}, {1258, 0}}); }},
    {45, 46, [] {
        setWords({{1842, 0}, {1846, 600}, {1850, 1550}, {1854, 666}});
        setRange(1858, 1870, 0);
    }},
    {46, 47, [] { setWords({{1874, 0}, {1878, 15}}); }},
    {47, 48, [] { setWords({{1882, 0}, {1886, 75}}); }},
    {48, 49, [] { setWords({{1822, 100}}); }},
    {49, 50, [] { setRange(1890, 1902, 0); }},
    {50, 51, [] { setWords({{1598, 1}}); }},
    {51, 52, [] { setWords({{1906, 128}, {1910, 128}, {1914, 128}, {1918, 12}}); }},
    {52, 53, [] { setWords({{1922, 0}}); }},
    {53, 54, [] { setWords({{1926, 0}, {1930, 0}, {1934, 10}, {1938, 15}}); }},
    {54, 55, [] { setWords({{1782, 100}}); }},
    {55, 56, [] { setWords({{1942, 1}}); }},
    {56, 57, [] { setWords({{1946, 1}}); }},
    {57, 58, [] { setWords({{1818, 300}}); }},
    {58, 59, [] { setWords({{1746, 40}}); }},
    {59, 60, [] { setWords({{1950, 0}}); }},
    {60, 61, [] { setWords({{1954, 0}}); }},
    {61, 62, [] {
        // Replaces the 0 that the previous row put at 1954. In byte 1564 only one bit is set and
        // the others are kept.
        setWords({{1954, 5}});
        prefs::write<UInt8>(1564, UInt8(byte(1564) | 0x02));
    }},
    {62, 63, [] { setWords({{1958, 0}}); }},
    {63, 64, [] { setWords({{1962, 0}}); }},
    {64, 65, [] { setWords({{1966, 0}}); }},
    {65, 66, [] { setWords({{1970, 5}, {1974, 0}, {1978, 0}}); }},
    {66, 67, [] { setWords({{1982, 1}}); }},
    {67, 68, [] { setWords({{1986, 0}}); }},
    {68, 69, [] { setWords({{1990, 0}}); }},
    {69, 70, [] { setWords({{2046, 0}}); }},
    {70, 71, [] { prefs::write<UInt8>(2047, 0); }},
    {71, 72, [] {
        prefs::write<UInt8>(2058, 5);
        prefs::write<UInt8>(2059, 2);
        setWords({{2062, 0}, {2066, 0}, {2074, 0}});
    }},
    {72, 73, [] { setWords({{2078, 10000}, {2082, 10000}}); }},
    {73, 74, [] { setWords({{2086, 0}}); }},
    {74, 75, [] { setWords({{2090, 0}}); }},
    {75, 76, [] { prefs::write<UInt8>(2138, UInt8(byte(2138) | 0x03)); }},
    {76, 77, [] { setWords({{2142, 100}, {2146, 0}}); }},
    {77, 78, [] { setWords({{2150, 0}}); }},
    {78, 79, [] { prefs::write<UInt8>(2165, 1); }},
    {79, 80, [] {
        // The name that follows this word fills bytes 2170 to 2173 and has no terminating zero, so
        // a reader must take exactly four characters.
        setWords({{2166, 0}});
        // The machine's name, first character at the lowest address.
        for (std::size_t i = 0; i < 4; ++i) prefs::write<char>(2170 + i, "Q7NX"[i]);
    }},
    {80, 81, [] {
        // Byte 2212, between the 16-bit word and the byte at 2213, keeps its value.
        prefs::write<SInt16>(2210, 0);
        prefs::write<UInt8>(2213, 3);
    }},
    {81, 82, [] {
        prefs::write<SInt16>(2214, 0);
        prefs::write<UInt8>(2216, 3);
    }},
};
// clang-format on

static_assert(kSteps[std::size(kSteps) - 1].to == kCurrentSettingsVersion);

// What every start applies, whatever the version was.
void fixUps() {
    prefs::write<UInt8>(1838, UInt8(byte(1838) & ~0x01));
    // The row from 49 clears 1890 to 1902, but only the first two of those words are cleared again
    // at every start; 1898 and 1902 keep what was set later.
    setWords({{1890, 0}, {1894, 0}});
    // Values below 20, negative ones included, return to the default of 75 that the row from 47
    // writes.
    if (word(1886) <= 19) prefs::write<SInt32>(1886, 75);
    prefs::write<SInt32>(1842, 0);

    // The unsigned comparison also catches negative values, so only 0 and 1 remain. Of the
    // corrections in this function, only this one and the one for word 1754 increase updateflag.
    if (UInt32(word(kPrefSyscon32)) >= 2) {
        prefs::write<SInt32>(kPrefSyscon32, 0);
        prefs::bumpUpdateFlag();
    }

    // Keeps bits 0 and 6 alone: 0x43 becomes 0x41, and the 1 written by the row from 26 passes
    // unchanged.
    prefs::write<SInt32>(1666, word(1666) & 0x41);
    prefs::write<SInt32>(kPrefAcceptChecksum, 4);

    auto& hooks = q7n::hooks::Hooks<q7n::model::SettingsHooks>::get();
    hooks.setAllowTeliScreenOver((byte(kPrefTeliScreenOver) & 0x04) != 0);

    // The row from 32 introduces this word as 0, so a record that has just been migrated gets its
    // working value of 350 here.
    if (word(1706) == 0) prefs::write<SInt32>(1706, 350);

    // The stored limit is in hundredths: 250 is handed on as 2.5.
    hooks.setTurn2RightAngleLimit(float(word(kPrefTurnAngleLimit)) / 100.0f);

    const SInt32 separator = word(kPrefSeparatorChar);
    if (separator != kSeparatorCharColon) {
        DebugPrintfWithTime("kSeparateChar Error %08X", unsigned(separator));
        prefs::write<SInt32>(kPrefSeparatorChar, kSeparatorCharColon);
    }

    // As with 1706, the migration leaves 0 here and this turns it into the real default.
    if (word(1754) == 0) {
        prefs::write<SInt32>(1754, 80);
        prefs::bumpUpdateFlag();
    }
}

} // namespace

void updateSysConVersion() {
    if (!prefs::record()) return;
    const SInt32 version = word(kPrefSettingsVersion);
    // A negative version, or one at or above the current version, skips the steps and gets only
    // the fix-ups.
    if (version >= 0 && version < kCurrentSettingsVersion) {
        bool running = false;
        for (const Step& step : kSteps) {
            // The test uses the version read at the start, not the one written back below. Once a
            // row matches, running stays true and every later row is applied.
            if (!running && version >= step.first && version < step.to) running = true;
            if (!running) continue;
            step.apply();
            // Stored after each step, so the record names the last step that was completed.
            prefs::write<SInt32>(kPrefSettingsVersion, step.to);
            prefs::bumpUpdateFlag();
        }
    }
    // Has to follow the steps, because the fix-ups replace zeros that some rows write, such as
    // those at 1706 and 1754.
    fixUps();
}
