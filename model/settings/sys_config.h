// The system configuration table myConfig, the default settings of a new machine and the
// migration of the preference record to the current settings version.
//
// myConfig is 4,296 bytes (1,074 32-bit words): the 50-entry table of machine options, eight
// 160-byte camera gain and lighting sets, the program's note, second note and lot texts and
// words owned by other subsystems. It travels at the head of every program file and is mirrored
// in the preference record's myConfigSys. In memory it is in host order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/base/mac_types.h"

constexpr std::size_t kMyConfigWords = 1074;
constexpr std::size_t kMyConfigSize = kMyConfigWords * 4;

extern SInt32 myConfig[kMyConfigWords];
// The current operator's name (C string); the log-in sets it, the lot control puts the lot's
// operator number into it.
inline constexpr std::size_t kLoginUserNameSize = 256;
extern char gLoginUserName[kLoginUserNameSize];
// The configuration's change counter (0: nothing to save).
extern SInt16 upedconfig;

// Entries of the table with a known role.
enum : std::size_t {
    kConfigFirst = 0,         // a table whose entry 0 is 0 counts as empty
    kConfigObjAreaLimits = 8, // not 0: a drawn object's area must lie within the preference limits
    kConfigShortestTour = 9,  // camera fields in shortest-tour order
    kConfigHiSpeed = 10,      // high-speed (turbo) mode
    kConfigDate = 11,         // date and time of the last reset or load (seconds since 1904)
    kConfigTime = 12,
    kGVNoErase = 16,      // global-view no-erase
    kConfigLogFirst = 32, // board totals of the run log, 32 .. 39
    kConfigLogLast = 39,
    kConfigFeatureWord = 40, // which later additions a program file holds
    kConfigPrefCopy43 = 43,  // the in-line loader's rail width, clamp, board thickness and pin drop
    kConfigPrefCopy44 = 44,
    kConfigPrefCopy45 = 45,
    kConfigPrefCopy46 = 46,
    kConfigNCImport = 49, // 1 while imported NC data's cells are not combined yet
    // Search flags of the marker search; bit 16 is set while the move-point adjustment searches a
    // marker object's pattern (kConfigAutoAdjustMarkerBit).
    kConfigMarkerSearchFlags = 672,
};
constexpr SInt32 kConfigAutoAdjustMarkerBit = 0x10000;

// Byte offsets inside myConfig.
enum : std::size_t {
    kConfigTableBytes = 200, // the 50-entry table ends here
    kConfigCustomSets = 200, // eight 160-byte gain and lighting sets
    kConfigCustomSetSize = 160,
    // The fields of a set are named in model/settings/temp_gain_record.h.
    kConfigCustomNameOffset = 32, // 128-byte name inside a set
    kConfigCustomNameSize = 128,
    kConfigNoteText = 1530,              // 256 bytes
    kConfigNote2Text = 1786,             // 256 bytes
    kConfigLotText = 2042,               // 32 bytes, at most 31 characters
    kConfigPrefWord2074 = 2074,          // from the preference record at every load
    kConfigSavedTVWidth = 2078,          // signed 32-bit: the TV picture width the program was saved with
    kConfigSavedTVHeight = 2082,         // signed 32-bit: and its height
    kConfigFlagBytes2690 = 2690,         // two bytes and a 16-bit word cleared by the defaults
    kConfigChipFilletDetectLevel = 2691, // signed byte: the chip fillet detection level, percent
                                         // (-20 to 20; 0 leaves the fillet image as it is)
    kConfigWord2692 = 2692,
    kConfigUpDownStdHeight = 2694, // signed 16-bit per board side (A, B): the up-down camera's
                                   // standard height, the Z height that height 0 means
    kConfigFeatureWordByte = 160,  // kConfigFeatureWord as a byte offset
    kConfigInlineWords = 172,      // four in-line loader words 172, 176, 180, 184
    kConfigRestrainLevel = 2106,   // byte: DOAL restrain level of the program
    kConfigSecondShutter = 2110,   // signed byte: the second shutter is in use
    kConfigDoalSide = 2122,        // DOAL side lighting of the program
    kConfigDoalColourItem = 2114,  // byte: DOAL colour item (0 none, 1 red, 2 green, 3 blue)
    kConfigByte2126 = 2126,
    kConfigDBName = 2170,         // 256 bytes: stamp database name (little-endian area)
    kConfigDBCategory = 2426,     // 256 bytes: category table name
    kConfigDBTime = 2682,         // double: latest update time of the program's stamps
    kConfigInlineWord2718 = 2718, // in-line loader words, stored little-endian
    kConfigInlineWord2722 = 2722,
    kConfigSecondBlockFinder = 2726, // byte: the second block finder, and no block joining
    kConfigRevision = 2730,          // 16-bit revision counter, stored little-endian
    kConfigRevisionBE = 2732,        // 16-bit: the revision counter again, big-endian, in files
    kConfigTextSize = 256,
};

// Bits of the configuration feature word (kConfigFeatureWord) that program files carry.
enum : std::uint32_t {
    kFeatureVersionUpSteps = 0x1F,   // bits 0 to 4: version-up steps done
    kFeatureByte195Moved = 0x200,    // bit 9: the byte at +195 of objects is in its place
    kFeatureStampDatabase = 0x4000,  // bit 14: the stamp database's name, category and time
    kFeatureVersion4Step = 0x8000,   // bit 15: the version-4 step is done
    kFeatureAllWritten = 0x000FFFFF, // what a writer stores
};

namespace q7n::config {

inline std::uint8_t* bytes() {
    return reinterpret_cast<std::uint8_t*>(myConfig);
}
template <typename T> inline T get(std::size_t offset) {
    T v{};
    if (offset + sizeof(T) <= kMyConfigSize) std::memcpy(&v, bytes() + offset, sizeof(T));
    return v;
}
template <typename T> inline void set(std::size_t offset, T value) {
    if (offset + sizeof(T) <= kMyConfigSize) std::memcpy(bytes() + offset, &value, sizeof(T));
}

// The name of custom gain and lighting set `set` (0 to 7) as the table keeps it (a C string of at
// most 128 bytes, in the stored encoding); empty for any other set.
std::string customSetName(std::size_t set);

} // namespace q7n::config

// Resets the table to its defaults.
void setStdConfig();
// Loads the table from the preference record.
void loadStdConfig();
// Default preference settings of a new machine, brought to the current settings version.
void iniSysConfig();
// Migrates the preference record to settings version 82 and applies the fix-ups.
void updateSysConVersion();
// Derives the view size words from the resolution (a resolution of 0 becomes 200).
void updateXYWinmmSysConfig();
// The same, and the record's updateflag is increased.
void updateSysConfig();

Boolean isHiSpeedMode();
Boolean isTurboSW();
void resetHiSpeedMode();
// myConfig[kGVNoErase], also stored through out when out is not null.
long getGVNoErase(long* out);
void setGVNoErase(long value);

// Clears the run-log totals, the NG-count line-stop counters, the past-result records and the
// per-run word +264 of every object of the current side.
void clearLogdata();
// Sets gScaleType from the preference word at byte 810; 0 when a region build forces
// millimetres, else 1.
short setScaleType();
// The lamp-life words of the preference record to their defaults.
void InitLampLifeParam();
// The stamp snapping words of the preference record to their defaults.
void InitAbsorptionStampParam();
// Writes syscon2 and myConfigSys, one line per word, into a text window.
void DebugPrefers();
// Opens the configuration panel; the special configuration dialog.
void setConfig();
void setConfigForSpecial();
// Kept for the menu: does nothing.
short preferFileViewer();
