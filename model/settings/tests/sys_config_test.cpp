// The configuration table, the defaults of a new machine and the settings migration, checked
// against the history of the record's layout written out independently here.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <set>

#include "model/objects/obj_lists.h"
#include "model/settings/tests/settings_fixture.h"
#include "platform/geometry/units.h"
#include "platform/system/system_globals.h"

namespace q7n::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Offsets are in bytes and need not be multiples of 4; many words of the record start at places
// such as 686 or 694.
SInt32 word(const Bytes& b, std::size_t at) {
    return prefs::get<SInt32>(b, at);
}
void setWord(Bytes& b, std::size_t at, SInt32 v) {
    prefs::put<SInt32>(b, at, v);
}

// What each version added: (the version a step leaves, byte offset, 32-bit value).
struct Added {
    int to;
    std::size_t at;
    SInt32 value;
};

// Rows stand in step order and the same offset may occur more than once, so they must be applied
// from first to last. Word 1954 gets 0 in step 61 and 5 in step 62: a record of version 60 passes
// both and ends with 5, one of version 62 passes neither and keeps its own value.
std::vector<Added> layoutHistory() {
    std::vector<Added> h;
    auto add = [&](int to, std::initializer_list<std::pair<std::size_t, SInt32>> words) {
        for (auto [at, v] : words) h.push_back({to, at, v});
    };
    // Both ends are included: 710 to 722 gives the four words at 710, 714, 718 and 722.
    auto range = [&](int to, std::size_t first, std::size_t last, SInt32 v) {
        for (std::size_t at = first; at <= last; at += 4) h.push_back({to, at, v});
    };
    add(2, {{124, 0},
            {694, 50},
            {698, 100},
            {726, 20},
            {730, 0},
            {734, 0},
            {742, 0},
            {746, 0},
            {750, 3},
            {754, 10},
            {758, 0},
            {762, 0}});
    range(2, 710, 722, 0);
    add(3, {{766, 1685}, {770, 6540}, {798, -50}, {802, -50}, {806, 0}});
    range(3, 774, 794, 0);
    add(4, {{810, 0}, {814, 1}, {818, 0}, {822, 12}, {826, 60}, {850, 0}});
    range(4, 830, 846, 0);
    add(5, {{854, 0}, {858, 30}, {862, 1}, {866, 0}, {870, 0}});
    add(6, {{878, 0}, {882, 0}, {886, 0}, {890, 1000}, {894, 0}});
    add(9, {{1066, 1},
            {1070, 5},
            {1074, 1},
            {966, 30},
            {1078, 0},
            {1082, 60},
            {1086, 8},
            {1090, 12},
            {1094, 30},
            {1098, 0}});
    add(10, {{1134, 0}, {1118, 66}, {1122, 2}, {1126, 0}, {1130, 0}});
    // These are 31 words, (1258 - 1138) / 4 + 1. Step 45 clears two of them, 1242 and 1258, once
    // more, which matters only to records of versions 11 to 44.
    range(11, 1138, 1258, 0);
    add(11, {{1326, 15}, {874, 0}, {1338, 90}, {1342, 90}, {1346, 0}, {1350, 0}});
    add(13, {{1330, 0}, {1334, 0}});
    add(15, {{1386, 1310740}, {1554, 2}, {1558, 0}, {1066, 1}, {1070, 5}, {1074, 1}});
    add(17, {{1530, 2}, {1534, 16}, {1562, 0x00060002}, {1566, 0x00FFFF00}, {1570, 0}, {1574, 0}});
    add(18, {{1578, 0}, {1582, 0}, {1586, 0}});
    add(20,
        {{1590, 12544}, {1594, 12544}, {1598, 0}, {1602, 0}, {1606, 0}, {1402, 512}, {1434, 0}, {1618, 0}});
    add(22, {{1398, 0}, {1622, 10}, {1626, 48}, {1630, 15}, {1634, 50}, {1638, 75}, {1610, 0}, {1614, 0}});
    add(23, {{1582, 0}});
    add(24, {{1650, 0}, {1654, 0}});
    add(25, {{1658, 0}, {1662, 0}});
    add(26, {{1558, 0}});
    add(27, {{1666, 1}, {1670, 2}});
    add(28, {{1646, 0}, {1642, 1}});
    add(29, {{1674, 0}, {1678, 500}, {1682, 0}});
    add(30, {{1686, 0}});
    // The two floats are compared as raw bits, so 1.0f is written as the integer 0x3F800000.
    add(31, {{1690, 0}, {1694, 0}, {1698, std::bit_cast<SInt32>(1.0f)}, {1702, std::bit_cast<SInt32>(1.0f)}});
    add(32, {{1490, 0}});
    add(33, {{1706, 0}});
    add(35, {{1710, 200}, {1714, 255}, {1718, 0}, {1722, 100}, {1726, 0}, {1750, 0}, {1754, 0}, {1734, 15}});
    add(36, {{1758, 0}, {1762, 1}});
    add(37, {{1766, 0}, {1770, 8}});
    add(38, {{1730, 0}});
    // Twelve neighbouring words, from 1774 to 1774 + 4 * 11 = 1818. Steps 55 and 58 write 1782 and
    // 1818 again with the values given here, so they make a difference only to records that start
    // at version 39 or later.
    const SInt32 v39[] = {0, 0, 100, 0, 0, 0, 150, 200, 550, 870, 1163, 300};
    for (std::size_t i = 0; i < 12; ++i) h.push_back({39, 1774 + 4 * i, v39[i]});
    add(40, {{1826, 0}});
    add(41, {{1830, 100}, {1834, 0}});
    add(42, {{1734, 15}});
    add(43, {{1838, 0}});
    add(44, {{1738, 0}, {1742, 0}});
    add(45, {{1242, 0}, {1258, 0}});
    add(46, {{1842, 0}, {1846, 600}, {1850, 1550}, {1854, 666}});
    range(46, 1858, 1870, 0);
    add(47, {{1874, 0}, {1878, 15}});
    add(48, {{1882, 0}, {1886, 75}});
    add(49, {{1822, 100}});
    range(50, 1890, 1902, 0);
    add(51, {{1598, 1}});
    add(52, {{1906, 128}, {1910, 128}, {1914, 128}, {1918, 12}});
    add(53, {{1922, 0}});
    add(54, {{1926, 0}, {1930, 0}, {1934, 10}, {1938, 15}});
    add(55, {{1782, 100}});
    add(56, {{1942, 1}});
    add(57, {{1946, 1}});
    add(58, {{1818, 300}});
    add(59, {{1746, 40}});
    add(60, {{1950, 0}});
    add(61, {{1954, 0}});
    add(62, {{1954, 5}});
    add(63, {{1958, 0}});
    add(64, {{1962, 0}});
    add(65, {{1966, 0}});
    add(66, {{1970, 5}, {1974, 0}, {1978, 0}});
    add(67, {{1982, 1}});
    add(68, {{1986, 0}});
    add(69, {{1990, 0}});
    add(70, {{2046, 0}});
    add(72, {{2062, 0}, {2066, 0}, {2074, 0}});
    add(73, {{2078, 10000}, {2082, 10000}});
    add(74, {{2086, 0}});
    add(75, {{2090, 0}});
    add(77, {{2142, 100}, {2146, 0}});
    add(78, {{2150, 0}});
    // The four characters are packed with 'Q' in the lowest byte and 'X' in the highest.
    add(80, {{2166, 0}, {2170, SInt32('Q' | ('7' << 8) | ('N' << 16) | ('X' << 24))}});
    return h;
}

// The steps, by the version each leaves; a record of version v passes those that leave a later one.
constexpr int kStepTargets[] = {2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,
                                36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51,
                                52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67,
                                68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82};

// A record image full of distinct bytes, at a version.
Bytes patterned(int version) {
    // 13 is odd, so the pattern repeats only after 256 bytes and neighbouring bytes differ. A
    // value written at a slightly wrong offset, or not written at all, therefore shows up in the
    // comparison.
    Bytes b(kPrefersSize);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t(i * 13 + 5);
    setWord(b, kPrefSettingsVersion, version);
    // This word and the separator get the values that the fix-ups leave alone, so expectedAfter
    // need not model those two repairs. FixUpsRepairStrayValuesAndTellTheirOwners covers them.
    setWord(b, kPrefSyscon32, 0);
    setWord(b, kPrefSeparatorChar, 58);
    // Starting from 0 makes the flag afterwards equal to the number of counted changes.
    setWord(b, kPrefUpdateFlag, 0);
    return b;
}

// The record a migration of `before` must give, by the history above and the fix-ups.
Bytes expectedAfter(const Bytes& before, int version, int* steps) {
    // Starts from the old record, so a byte that no step or fix-up names is expected to stay as it
    // was.
    Bytes e = before;
    // Negative versions and versions from 82 on skip the steps and get only the fix-ups below.
    const bool runs = version >= 0 && version < 82;
    *steps = 0;
    if (runs) {
        // The targets lack 1, 8 and 19, so this is not simply 82 - version: version 0 passes 79
        // steps, versions 7 and 8 both go on to 9, and version 81 passes one.
        for (int to : kStepTargets) *steps += to > version ? 1 : 0;
        auto passes = [&](int to) { return to > version; };
        // Words whose value depends on the record, in the order of their steps.
        if (passes(2)) {
            setWord(e, 686, word(before, 0));
            setWord(e, 690, word(before, 0));
        }
        // All fixed values go in before the conditional changes below, which read the words as the
        // history leaves them.
        for (const Added& a : layoutHistory()) {
            if (!passes(a.to)) continue;
            setWord(e, a.at, a.value);
        }
        // Keeps 30 to 99 and turns anything else into 100. Records older than 2 already have 100
        // from step 2 and end with the same value.
        if (passes(4) && (word(e, 698) > 99 || word(e, 698) <= 29)) setWord(e, 698, 100);
        // Values above 8 move up by one: 9 becomes 10, while 8 stays.
        if (passes(16) && word(e, 962) > 8) setWord(e, 962, word(e, 962) + 1);
        // Records older than 4 cannot meet this condition, because step 4 has set word 846 to 0.
        // The test of byte 1564 must come before step 62 below changes that byte.
        if (passes(34) && (word(e, 846) & 3) == 2 && (e[1564] & 0x08)) setWord(e, 1566, 21760);
        // Only versions 35 to 40 keep the low two bits of their own value. Older records pass step
        // 35, which has just set this word to 0.
        if (passes(41) && version >= 35) setWord(e, 1726, word(before, 1726) & 3);
        // The expected value depends on the machine the test runs on: without SSE the word keeps
        // what the steps gave it.
        if (passes(43) && gHasSSE) setWord(e, 1066, 1);
        if (passes(62)) e[1564] |= 0x02;
        // Clears one byte inside the word at 2046 that step 70 sets to 0, so the difference shows
        // only in a record that starts at version 70.
        if (passes(71)) e[2047] = 0;
        if (passes(72)) {
            e[2058] = 5;
            e[2059] = 2;
        }
        // Sets the two low bits and leaves the other six as they were.
        if (passes(76)) e[2138] |= 0x03;
        if (passes(79)) e[2165] = 1;
        if (passes(81)) {
            // Byte 2212 is left out on purpose of the expectation: it must keep its old value.
            e[2210] = e[2211] = 0;
            e[2213] = 3;
        }
        if (passes(82)) {
            e[2214] = e[2215] = 0;
            e[2216] = 3;
        }
        setWord(e, kPrefSettingsVersion, 82);
    }
    // Fix-ups.
    e[1838] &= std::uint8_t(~0x01);
    // From here on the changes apply to every version, also to those that passed no step.
    setWord(e, 1890, 0);
    setWord(e, 1894, 0);
    // 20 is the lowest value that stays; 19 or less becomes 75.
    if (word(e, 1886) <= 19) setWord(e, 1886, 75);
    setWord(e, 1842, 0);
    // Keeps bits 0 and 6 only, so the 1 written by step 27 survives.
    setWord(e, 1666, word(e, 1666) & 0x41);
    // Overrides the 5 that steps 9 and 15 write, so every record ends with 4.
    setWord(e, 1070, 4);
    // Step 33 writes 0 here, so a record that passes it ends with 350.
    if (word(e, 1706) == 0) setWord(e, 1706, 350);
    // This repair counts as a change of its own. Step 35 sets the word to 0, so version 34 gives
    // 48 steps plus 1, which is 49. The pattern is not 0 here, so version 82 gives 0.
    if (word(e, 1754) == 0) {
        setWord(e, 1754, 80);
        ++*steps;
    }
    return e;
}

class MigrationTest : public SettingsFixture {};

TEST_F(MigrationTest, EveryOlderVersionReachesTheCurrentLayout) {
    // The range includes the versions that are no step target (1, 8 and 19) and ends with 83, one
    // beyond the current layout.
    for (int version = 0; version <= 83; ++version) {
        SCOPED_TRACE("settings version " + std::to_string(version));
        freshRecord();
        const Bytes before = patterned(version);
        std::memcpy(*gPreH, before.data(), before.size());
        // The calls are judged for each version separately, so those of the version before must
        // go.
        calls.clear();

        updateSysConVersion();

        int bumps = 0;
        const Bytes expected = expectedAfter(before, version, &bumps);
        const Bytes after = recordBytes();
        // A record newer than 82 is not taken back to it.
        EXPECT_EQ(prefs::get<SInt32>(after, kPrefSettingsVersion), version > 82 ? version : 82);
        EXPECT_EQ(prefs::get<SInt32>(after, kPrefUpdateFlag), bumps);
        // Everything below the stored configuration table, offset by offset.
        for (std::size_t at = 0; at < kPrefConfigSys; ++at) {
            // expectedAfter returns the count through bumps and leaves the flag's bytes alone, so
            // they are skipped here; the flag was checked above.
            if (at >= kPrefUpdateFlag && at < kPrefUpdateFlag + 4) continue;
            if (after[at] != expected[at]) {
                ADD_FAILURE() << "byte " << at << " is " << int(after[at]) << ", expected "
                              << int(expected[at]);
                // One report for each version is enough; a shifted field would otherwise fail at
                // every following byte.
                break;
            }
        }
        // Versions below 20 take a freshly reset table into myConfigSys, counter and checksum 0.
        if (version <= 19) {
            // The stored copy is compared with myConfig itself, which the reset has filled, so
            // this test does not depend on the default values.
            EXPECT_EQ(0, std::memcmp(after.data() + kPrefConfigSys, myConfig, kMyConfigSize));
            EXPECT_EQ(prefs::get<SInt32>(after, kPrefSaveCounter), 0);
            EXPECT_EQ(prefs::get<SInt32>(after, kPrefChecksum), 0);
        } else {
            EXPECT_TRUE(
                std::equal(after.begin() + kPrefConfigSys, after.end(), before.begin() + kPrefConfigSys));
        }
        // The owners' defaults are asked for by exactly the steps that pass.
        const std::set<std::string> asked(calls.begin(), calls.end());
        // Each limit lies just below the version its step leaves: step 6 asks for "video", so
        // version 5 is the last to need it. "abab" belongs to step 9 and still applies to version
        // 8.
        EXPECT_EQ(asked.count("video"), version <= 5 && version >= 0 ? 1u : 0u);
        EXPECT_EQ(asked.count("frame2"), version <= 6 ? 1u : 0u);
        EXPECT_EQ(asked.count("abab"), version <= 8 ? 1u : 0u);
        EXPECT_EQ(asked.count("inline"), version <= 10 ? 1u : 0u);
        EXPECT_EQ(asked.count("solpaste"), version <= 11 ? 1u : 0u);
        EXPECT_EQ(asked.count("tcpip"), version <= 13 ? 1u : 0u);
        // The set drops repeated names, so equal sizes prove that no owner was asked twice.
        EXPECT_EQ(calls.size(), asked.size()) << "an owner was asked twice";
    }
}

TEST_F(MigrationTest, VersionsOutsideTheStepsOnlyRunTheFixUps) {
    for (int version : {82, 83, -1, -100}) {
        SCOPED_TRACE(version);
        freshRecord();
        Bytes before = patterned(version);
        std::memcpy(*gPreH, before.data(), before.size());
        updateSysConVersion();
        int bumps = 0;
        // Compares the whole record, stored table included. The lambda adds the update flag, which
        // expectedAfter only reports through bumps.
        EXPECT_EQ(recordBytes(), [&] {
            Bytes e = expectedAfter(before, version, &bumps);
            setWord(e, kPrefUpdateFlag, bumps);
            return e;
        }());
        EXPECT_EQ(prefs::get<SInt32>(recordBytes(), kPrefSettingsVersion), version);
    }
}

TEST_F(MigrationTest, FixUpsRepairStrayValuesAndTellTheirOwners) {
    freshRecord();
    prefs::write<SInt32>(kPrefSettingsVersion, 82);
    prefs::write<SInt32>(kPrefSyscon32, -1);
    prefs::write<SInt32>(kPrefSeparatorChar, 0x2F);
    // A value other than 0 keeps the repair of this word, which would count as a change, out of
    // the flag checked below.
    prefs::write<SInt32>(1754, 12);
    // Bit 0x04 decides what the owner is told: 0x04 gives true here, and 0x03 gives false further
    // down.
    prefs::write<UInt8>(kPrefTeliScreenOver, 0x04);
    // The limit is stored in hundredths, so 250 reaches its owner as 2.5.
    prefs::write<SInt32>(kPrefTurnAngleLimit, 250);
    updateSysConVersion();
    EXPECT_EQ(prefs::read<SInt32>(kPrefSyscon32), 0);
    EXPECT_EQ(prefs::updateFlag(), 1); // syscon[32] only; +1754 was set
    EXPECT_EQ(prefs::read<SInt32>(kPrefSeparatorChar), 58);
    EXPECT_EQ(teliScreenOver, 1);
    EXPECT_FLOAT_EQ(turnLimit, 2.5f);

    prefs::write<SInt32>(kPrefSyscon32, 1); // 0 and 1 stay
    prefs::write<UInt8>(kPrefTeliScreenOver, 0x03);
    updateSysConVersion();
    EXPECT_EQ(prefs::read<SInt32>(kPrefSyscon32), 1);
    EXPECT_EQ(teliScreenOver, 0);
}

class ConfigTableTest : public SettingsFixture {};

TEST_F(ConfigTableTest, ResetGivesTheDefaultTable) {
    freshRecord();
    // Entries 43, 45 and 46 are taken from these three preference words, so each gets a value that
    // can be recognised; entry 44 is a fixed -50.
    prefs::write<SInt32>(1262, 43);
    prefs::write<SInt32>(1314, 45);
    prefs::write<SInt32>(1318, 46);
    // The filler shows which entries the reset leaves alone, such as entry 13 below.
    std::memset(myConfig, 0x5A, kMyConfigSize);
    setStdConfig();
    const std::map<std::size_t, SInt32> entries = {
        {0, 60},  {1, 1200}, {2, 900}, {3, 1},   {4, 1},    {5, 0},   {8, 1},   {9, 1},
        {10, 0},  {16, 0},   {20, 0},  {21, 50}, {23, 0},   {28, 0},  {32, 0},  {39, 0},
        {40, 31}, {41, 1},   {42, 0},  {43, 43}, {44, -50}, {45, 45}, {46, 46}, {49, 0},
    };
    for (auto [i, v] : entries) EXPECT_EQ(myConfig[i], v) << "entry " << i;
    EXPECT_EQ(UInt32(myConfig[kConfigDate]), time::macSecondsNow());
    EXPECT_EQ(myConfig[13], 0x5A5A5A5A) << "entries without a default stay";
    for (int k = 0; k < 8; ++k) {
        // Eight blocks of 160 bytes start at 200, each with its name 32 bytes in: "Custom 1" is at
        // 232 and "Custom 8" at 1352.
        const char* name = reinterpret_cast<const char*>(config::bytes() + 200 + 160 * k + 32);
        EXPECT_STREQ(name, ("Custom " + std::to_string(k + 1)).c_str());
    }
    const std::uint8_t w2074[4] = {0, 0, 2, 0};
    EXPECT_EQ(0, std::memcmp(config::bytes() + 2074, w2074, 4));
    EXPECT_EQ(config::get<SInt32>(4292), 0);
}

TEST_F(ConfigTableTest, LoadTakesTheStoredTableOrTheDefaults) {
    struct Case {
        SInt32 version;
        SInt32 storedFirst;
        SInt32 expectFirst;
        // The stored table holds 9 in entry 3 and the defaults hold 1, so this tells which of the
        // two was loaded.
        SInt32 expectEntry3;
    } cases[] = {
        {18, 77, 60, 1}, // too old: defaults only
        {19, 0, 60, 1},  // empty stored table: defaults, then the load's own entries
        {19, 77, 77, 9}, // the stored table
        {82, 77, 77, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        freshRecord();
        prefs::write<SInt32>(kPrefSettingsVersion, c.version);
        // A first word of 0 marks the stored table as empty, whatever its other words hold.
        prefs::write<SInt32>(kPrefConfigSys, c.storedFirst);
        prefs::write<SInt32>(kPrefConfigSys + 12, 9);
        // Entry 24 is stored as 5 but must read 0 in every case, so the load clears it even when
        // it takes the stored table.
        prefs::write<SInt32>(kPrefConfigSys + 4 * 24, 5);
        prefs::write<SInt32>(1262, 43);
        prefs::write<SInt32>(1314, 45);
        prefs::write<SInt32>(1318, 46);
        prefs::write<SInt32>(1402, 0x01020304);
        std::memset(myConfig, 0x5A, kMyConfigSize);
        loadStdConfig();
        EXPECT_EQ(myConfig[0], c.expectFirst);
        EXPECT_EQ(myConfig[3], c.expectEntry3);
        EXPECT_EQ(myConfig[24], 0);
        // The stored table has 0 in entries 43 to 46, so these values show that they are set again
        // after the table is copied.
        EXPECT_EQ(myConfig[43], 43);
        EXPECT_EQ(myConfig[44], -50);
        EXPECT_EQ(myConfig[45], 45);
        EXPECT_EQ(myConfig[46], 46);
        EXPECT_EQ(config::get<UInt8>(kConfigNoteText), 0);
        // From version 19 on the word comes from preference word 1402, even with an empty stored
        // table. Version 18 keeps the default, whose bytes 0, 0, 2, 0 the reset test checks.
        EXPECT_EQ(config::get<SInt32>(kConfigPrefWord2074), c.version >= 19 ? 0x01020304 : 0x00020000);
    }
}

TEST_F(ConfigTableTest, NewMachineDefaultsEndAtTheCurrentVersion) {
    freshRecord();
    iniSysConfig();
    EXPECT_EQ(prefs::read<SInt32>(kPrefSettingsVersion), 82);
    EXPECT_EQ(prefs::read<SInt32>(0), 200);
    EXPECT_EQ(prefs::read<SInt32>(4), -1);
    EXPECT_EQ(prefs::read<SInt32>(4 * 13), 28500);
    EXPECT_EQ(prefs::read<SInt32>(4 * 35), 1);
    EXPECT_EQ(prefs::read<SInt32>(kPrefViewWidthMM), 1600);
    EXPECT_EQ(prefs::read<SInt32>(kPrefViewHeightMM), 1200);
    EXPECT_EQ(prefs::read<SInt32>(718), 500);
    EXPECT_EQ(prefs::read<SInt32>(750), 0) << "migration from version 6 does not rewrite step 2's words";
    EXPECT_EQ(prefs::read<SInt32>(kPrefOperationLog), 32);
    // This is the value step 9 writes, as expected of a migration that goes on from version 6.
    EXPECT_EQ(prefs::read<SInt32>(1082), 60);
    // Owners' defaults: once by the new-machine code, and the migration from 6 on.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "video"), 1);
    // Version 6 still passes step 7, which asks for "frame2", but not step 6, which asks for
    // "video".
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "frame2"), 1);
}

TEST_F(ConfigTableTest, ScaleTypeFallsBackToMillimetres) {
    freshRecord();
    // 0 to 2 are valid. 3 is the first value beyond them, and 3 and 7 both fall back to 0.
    for (SInt16 stored : {0, 1, 2, 3, 7}) {
        prefs::write<SInt16>(kPrefScaleType, stored);
        const SInt16 before = upedconfig;
        EXPECT_EQ(setScaleType(), 1);
        EXPECT_EQ(gScaleType, stored > 2 ? 0 : stored);
        EXPECT_EQ(prefs::read<SInt16>(kPrefScaleType), stored > 2 ? 0 : stored);
        // Only a repair counts as a change of the configuration; a valid value leaves the counter
        // alone.
        EXPECT_EQ(upedconfig, stored > 2 ? before + 1 : before);
    }
}

TEST_F(ConfigTableTest, ClearLogdataClearsTotalsAndCounters) {
    OBJ** obj = newObj();
    ASSERT_NE(obj, nullptr);
    (**obj).runWord264 = 7;
    (**obj).ngStopState = 1;
    (**obj).ngStopCounters[0] = 3;
    (**obj).ngStopCounters[1] = 4;
    // Each entry holds its own index, so entries 31 and 40 show that the clearing stops exactly at
    // both ends of 32 to 39.
    for (int i = 30; i < 42; ++i) myConfig[i] = i;
    bool pastCleared = false;
    hooks::Hooks<model::SettingsHooks>::get().clearAllPast = [&] { pastCleared = true; };
    // Connects the hook to the real function; the checks of the object's counters below rely on
    // it.
    hooks::Hooks<model::SettingsHooks>::get().clearObjectRunData = [] { clearObjectRunData(); };
    clearLogdata();
    EXPECT_EQ(myConfig[31], 31);
    for (int i = 32; i <= 39; ++i) EXPECT_EQ(myConfig[i], 0);
    EXPECT_EQ(myConfig[40], 40);
    EXPECT_EQ(SInt32((**obj).runWord264), 0);
    EXPECT_EQ(SInt32((**obj).ngStopState), 0);
    EXPECT_EQ(SInt32((**obj).ngStopCounters[0]), 0);
    EXPECT_EQ(SInt32((**obj).ngStopCounters[1]), 0);
    EXPECT_TRUE(pastCleared);
    // Removes the object so that it does not stay in the list for later tests.
    clearObj();
}

TEST_F(ConfigTableTest, DebugDumpListsEveryWord) {
    freshRecord();
    // Word 3 of the first block, 12 bytes after its start.
    prefs::write<SInt32>(kPrefSyscon2 + 4 * 3, -9);
    std::string shown;
    hooks::Hooks<model::SettingsHooks>::get().textWindow = [&](std::string_view, std::string_view text) {
        shown = text;
    };
    DebugPrefers();
    // Each line ends with a carriage return: two headings, 1024 words and 1074 words make 2100.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\r'), 2 + 1024 + 1074);
    // The carriage returns on both sides tie the match to a whole line, so index 13 cannot pass
    // for index 3.
    EXPECT_NE(shown.find("\r3 -9\r"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this checks how the text
    // begins.
    EXPECT_EQ(shown.rfind("*** syscon2 ***\r0 0\r", 0), 0u);
    EXPECT_NE(shown.find("*** myConfigSys ***\r0 0\r"), std::string::npos);
}

} // namespace
} // namespace q7n::test
