// The configuration table, its defaults and loading, the defaults of a new machine and the small
// accessors of single settings.
#include "model/settings/sys_config.h"

#include <cstdio>
#include <string>

#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "platform/geometry/units.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/system/text_encoding.h"

// All zero at first, so entry 0 is 0 and the table counts as empty until it is reset or loaded.
SInt32 myConfig[kMyConfigWords] = {};
char gLoginUserName[kLoginUserNameSize] = {};
SInt16 upedconfig = 0;

namespace prefs = q7n::prefs;

namespace {

constexpr std::size_t kCustomSetCount = 8;

// Set 1's name, for example, starts at 200 + 160 + 32 = 392. The name fills the rest of its set:
// 32 + 128 = 160 bytes.
std::size_t customSetNameAt(std::size_t set) {
    return kConfigCustomSets + kConfigCustomSetSize * set + kConfigCustomNameOffset;
}

// Bytes +200 to the end zeroed, and the eight custom sets named "Custom 1" .. "Custom 8".
void resetCustomSets() {
    // This reaches far beyond the custom sets: notes, lot text and the other subsystems' words are
    // cleared as well. Callers must write any value they need above byte 200 after this call.
    std::memset(q7n::config::bytes() + kConfigCustomSets, 0, kMyConfigSize - kConfigCustomSets);
    for (std::size_t k = 0; k < kCustomSetCount; ++k) {
        char* name = reinterpret_cast<char*>(q7n::config::bytes()) + customSetNameAt(k);
        std::snprintf(name, kConfigCustomNameSize, "Custom %i", int(k + 1));
    }
}

} // namespace

std::string q7n::config::customSetName(std::size_t set) {
    // The index is unsigned, so a negative number passed in turns into a huge one and is rejected
    // here too.
    if (set >= kCustomSetCount) return {};
    // The field need not hold its terminator: at most its 128 bytes count.
    const char* name = reinterpret_cast<const char*>(bytes()) + customSetNameAt(set);
    return std::string(name, strnlen(name, kConfigCustomNameSize));
}

namespace {

// The entries both the reset and the load set alike.
void setStampedEntries() {
    // Seconds since 1904 no longer fit a signed 32-bit value, so the entry holds a wrapped,
    // negative number: 3,000,000,000 is stored as -1,294,967,296. Convert it to unsigned before
    // using it as a time.
    const SInt32 now = SInt32(q7n::time::macSecondsNow());
    myConfig[kConfigDate] = now;
    myConfig[kConfigTime] = now;
    // 31 is 0x1F, the five version-up bits of kFeatureVersionUpSteps; the higher feature bits are
    // clear.
    myConfig[kConfigFeatureWord] = 31;
    myConfig[kConfigPrefCopy43] = prefs::read<SInt32>(kPrefConfigWord43);
    // Unlike its neighbours 43, 45 and 46, this entry is a constant and is not read from the
    // record.
    myConfig[44] = -50;
    myConfig[kConfigPrefCopy45] = prefs::read<SInt32>(kPrefConfigWord45);
    myConfig[kConfigPrefCopy46] = prefs::read<SInt32>(kPrefConfigWord46);
}

void setPrefLongs(std::size_t first, std::size_t last, SInt32 value) {
    for (std::size_t at = first; at <= last; at += 4) prefs::write<SInt32>(at, value);
}

} // namespace

void setStdConfig() {
    // Fills entries 0 to 10. Entry 0 must not be 0, or loadStdConfig would take the table for
    // empty. Entries 13 to 15, 22, 29 to 31, 47 and 48 are not assigned by this reset and keep
    // their values.
    static constexpr SInt32 kFirst[] = {60, 1200, 900, 1, 1, 0, 0, 0, 1, 1, 0};
    for (std::size_t i = 0; i < std::size(kFirst); ++i) myConfig[i] = kFirst[i];
    for (std::size_t i = 16; i <= 20; ++i) myConfig[i] = 0;
    myConfig[21] = 50;
    for (std::size_t i = 23; i <= 28; ++i) myConfig[i] = 0;
    myConfig[41] = 1;
    myConfig[42] = 0;
    myConfig[49] = 0;
    setStampedEntries();
    clearLogdata();
    resetCustomSets();
    // Written after resetCustomSets, which would clear it. Given as bytes so that the layout in
    // memory does not depend on the host's byte order.
    const std::uint8_t word2074[4] = {0, 0, 2, 0};
    std::memcpy(q7n::config::bytes() + kConfigPrefWord2074, word2074, 4);
    q7n::config::set<UInt8>(kConfigFlagBytes2690, 0);
    q7n::config::set<UInt8>(kConfigFlagBytes2690 + 1, 0);
    q7n::config::set<SInt16>(kConfigWord2692, 0);
}

void loadStdConfig() {
    // Records this old have no table to read, so the defaults stand, including the word at 2074.
    if (prefs::read<SInt32>(kPrefSettingsVersion) < 19) {
        setStdConfig();
        return;
    }
    for (std::size_t i = 0; i < 50; ++i) myConfig[i] = prefs::read<SInt32>(kPrefConfigSys + 4 * i);
    // An empty table is replaced by the defaults, and the steps below still run on the result.
    if (myConfig[kConfigFirst] == 0) setStdConfig();
    for (std::size_t i = 24; i <= 28; ++i) myConfig[i] = 0;
    myConfig[42] = 0;
    myConfig[49] = 0;
    setStampedEntries();
    clearLogdata();
    resetCustomSets();
    q7n::config::set<UInt8>(kConfigNoteText, 0);
    q7n::config::set<UInt8>(kConfigNote2Text, 0);
    q7n::config::set<UInt8>(kConfigLotText, 0);
    // Must come after resetCustomSets, which clears this word. It also replaces the default that
    // setStdConfig may have written above.
    q7n::config::set<SInt32>(kConfigPrefWord2074, prefs::read<SInt32>(kPrefConfigWord2074));
}

void iniSysConfig() {
    static constexpr SInt32 kSyscon[36] = {
        200, -1, 5, 256, 9216, 8,     20,    10, 96,   2,    12, 5,  15000, 28500, 0, 0, 0, 0,
        2,   0,  0, 0,   0,    29500, 29500, 0,  8500, 9800, 15, 48, 0,     1,     0, 0, 0, 1,
    };
    for (std::size_t i = 0; i < std::size(kSyscon); ++i) {
        if (i == 33) continue; // left as it is
        prefs::write<SInt32>(4 * i, kSyscon[i]);
    }

    struct Word {
        std::size_t at;
        SInt32 value;
    };
    // Stands in for the migration rows below version 6, which a new machine never runs. Three
    // values differ from the first row: 718 is 500 instead of 0, and 750 and 754 are 0 instead of
    // 3 and 10.
    static constexpr Word kWords[] = {
        {686, 200}, {690, 200}, {694, 50}, {698, 100},  {710, 0},    {714, 0},   {718, 500},
        {722, 0},   {726, 20},  {730, 0},  {734, 0},    {742, 0},    {746, 0},   {750, 0},
        {754, 0},   {758, 0},   {762, 0},  {766, 1685}, {770, 6540}, {798, -50}, {802, -50},
        {806, 0},   {810, 0},   {814, 1},  {818, 0},    {822, 12},   {826, 60},  {850, 0},
        {854, 0},   {858, 30},  {862, 1},  {890, 1000}, {894, 0},
    };
    for (const Word& w : kWords) prefs::write<SInt32>(w.at, w.value);
    setPrefLongs(774, 794, 0);
    setPrefLongs(830, 846, 0);
    setPrefLongs(866, 886, 0);
    const SInt32 level = prefs::read<SInt32>(698);
    if (level >= 100 || level < 30) prefs::write<SInt32>(698, 100);

    // The same four hooks as in the migration row from 5 to 6, which is skipped here.
    auto& hooks = q7n::hooks::Hooks<q7n::model::SettingsHooks>::get();
    hooks.initStampPaletteParam();
    hooks.initFWVideoParam();
    hooks.initJointTVParam();
    hooks.initBarCodeParam();
    updateSysConfig();
    // Version 6 makes the migration enter at the row from 6 to 7 and supply all later defaults, so
    // they are kept in one place.
    prefs::write<SInt32>(kPrefSettingsVersion, 6);
    updateSysConVersion();
    // Written after the migration, so no step can replace it.
    prefs::write<SInt32>(kPrefOperationLog, 32);
}

void updateXYWinmmSysConfig() {
    if (!prefs::record()) return;
    SInt32 resolution = prefs::read<SInt32>(kPrefResolution);
    // Prevents a division by zero below; the substitute is stored in the record as well.
    if (resolution == 0) {
        resolution = 200;
        prefs::write<SInt32>(kPrefResolution, resolution);
    }
    // Integer division drops the remainder: a resolution of 200 gives 1600 by 1200, and 300 gives
    // 1066 by 800.
    prefs::write<SInt32>(kPrefViewWidthMM, 320000 / resolution);
    prefs::write<SInt32>(kPrefViewHeightMM, 240000 / resolution);
}

void updateSysConfig() {
    updateXYWinmmSysConfig();
    prefs::bumpUpdateFlag();
}

Boolean isHiSpeedMode() {
    return myConfig[kConfigHiSpeed] != 0 ? kTrue : kFalse;
}

Boolean isTurboSW() {
    return isHiSpeedMode();
}

// Does not touch upedconfig, so this reset alone does not mark the configuration as changed.
void resetHiSpeedMode() {
    myConfig[kConfigHiSpeed] = 0;
}

long getGVNoErase(long* out) {
    const long value = myConfig[kGVNoErase];
    if (out) *out = value;
    return value;
}

void setGVNoErase(long value) {
    DebugPrintfWithTime("[setParam] myConfig[kGVNoErase]=%d", int(value));
    myConfig[kGVNoErase] = SInt32(value);
    // Counts every call, even when the value is the same as before.
    ++upedconfig;
}

void clearLogdata() {
    for (std::size_t i = kConfigLogFirst; i <= kConfigLogLast; ++i) myConfig[i] = 0;
    auto& hooks = q7n::hooks::Hooks<q7n::model::SettingsHooks>::get();
    hooks.clearObjectRunData();
    hooks.clearAllPast();
}

short setScaleType() {
    if (getInternational() != 0) {
        gScaleType = kScaleMillimetre;
        prefs::write<SInt16>(kPrefScaleType, 0);
        return 0;
    }
    SInt16 unit = prefs::read<SInt16>(kPrefScaleType);
    // The correction is counted in upedconfig so that it gets saved; the forced millimetres above
    // are not counted.
    if (unit > 2) {
        unit = kScaleMillimetre;
        prefs::write<SInt16>(kPrefScaleType, 0);
        ++upedconfig;
    }
    gScaleType = unit;
    return 1;
}

// Used by the migration row from 5 to 6. iniSysConfig writes the same five values through its own
// table and ranges, so change both together.
void InitLampLifeParam() {
    prefs::write<SInt32>(878, 0);
    prefs::write<SInt32>(882, 0);
    prefs::write<SInt32>(886, 0);
    prefs::write<SInt32>(890, 1000);
    prefs::write<SInt32>(894, 0);
}

// Six consecutive words, written by the migration row from 7 to 9, which new machines pass through
// too.
void InitAbsorptionStampParam() {
    static constexpr SInt32 kDefaults[] = {0, 60, 8, 12, 30, 0};
    for (std::size_t i = 0; i < std::size(kDefaults); ++i)
        prefs::write<SInt32>(kPrefAbsorptionFirst + 4 * i, kDefaults[i]);
}

void DebugPrefers() {
    // Lines end in CR, as the text window expects. Both lists come from the preference record, so
    // the second shows the stored mirror and not the live myConfig.
    std::string text = "*** syscon2 ***\r";
    char line[48];
    for (std::size_t i = 0; i < 1024; ++i) {
        std::snprintf(line, sizeof line, "%ld %ld\r", long(i),
                      long(prefs::read<SInt32>(kPrefSyscon2 + 4 * i)));
        text += line;
    }
    text += "*** myConfigSys ***\r";
    for (std::size_t i = 0; i < kMyConfigWords; ++i) {
        std::snprintf(line, sizeof line, "%ld %ld\r", long(i),
                      long(prefs::read<SInt32>(kPrefConfigSys + 4 * i)));
        text += line;
    }
    q7n::hooks::Hooks<q7n::model::SettingsHooks>::get().textWindow("Prefers", text);
}

// The panel belongs to another subsystem; until its owner fills the slot, the call only notes the
// missing owner.
void setConfig() {
    q7n::hooks::Hooks<q7n::model::SettingsHooks>::get().openConfigPanel();
}

void setConfigForSpecial() {
    q7n::hooks::Hooks<q7n::model::SettingsHooks>::get().openSpecialConfig();
}

short preferFileViewer() {
    return 1;
}
