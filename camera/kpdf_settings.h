// The colour cameras' setting files: per camera model, six saturation and six hue values, the
// black paint of the three colours and the knee settings, kept in the application-support folder
// ("~/Library/Application Support/velkora_AOI/", mapped by platform/system/folders.h) as XML
// property lists: an array of dictionaries, one per row of `table`, with the keys "itemName",
// "itemLevel", "itemMin", "itemMax", "offset" and "itemEnable".
//
// Camera types: 0 generic ("KPs_Setting.text"), 1 KP-FD32F ("KP_FD32F_Setting.text"),
// 2 KP-DF140 ("KP_DF140_Setting.text"), 3 KP-FMD200UB ("KP_FMD200UB_Setting.text").
//
// Loading never changes a value for an entry that is not a dictionary with a numeric "itemLevel";
// a missing or damaged file changes nothing and counts no entry. Files are written atomically.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"

inline constexpr int kKPDFTableRows = 18;

namespace q7n::camera {

// One row of the setting table: item name, KP-FD32F register offset (0: none), current level,
// and the default level for types 1, 2 and 3.
struct KPDFTableRow {
    char name[256];
    SInt32 offset;
    SInt32 level;
    SInt32 defaults[3];
};
extern KPDFTableRow table[kKPDFTableRows];

// The path of a type's file (types outside 0 to 3 take type 0's).
std::filesystem::path kpdfSettingPath(int type);
// The file's entries that are dictionaries, in order; empty for a missing or damaged file.
std::vector<plist::Dict> readKPDFSettingFile(int type);
// Writes the entries as the type's file; false when it could not be written.
bool writeKPDFSettingFile(int type, const std::vector<plist::Dict>& items);

// Puts the table's levels and defaults back to their start values (tests).
void resetKPDFTableForTest();

} // namespace q7n::camera

// Both hold 32767: the digitiser's middle saturation and hue, against which the KP-FMD200UB file
// is saved.
extern SInt32 gFWEM_Saturation;
extern SInt32 gFWEM_Hue;

// Loads the type's file: type 1 into the table's levels, types 2 and 3 into the camera protocol's
// base values (entries 0-5 saturation, 6-11 hue, 12-17 black paint and knee); type 3 first sets
// the six hue base values to 129. At most 18 entries are used. The number of entries used (0 when
// the file is missing).
short Init_KPDF_Load(short type);

// At the main window's start-up, with a digitiser: reads its saturation and hue, loads the type-1
// file into the table, then sets the camera's offset register of each row in order up to the
// first row without offset.
void set_KP_FD32F_value_offset();
