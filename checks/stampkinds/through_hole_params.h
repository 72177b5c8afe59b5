// The parameters of a through-hole object (kind 31): a dictionary kept as a keyed archive in the
// object's attachment of type 23 (the 32-byte header, version 0, then the archive), the defaults of
// its keys and of the detection items, and the older flat form's conversion.
#pragma once

#include <optional>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"

namespace q7n::stampkinds {

// Keys of the parameter dictionary.
inline constexpr const char* kTHBlowholeMinimumSize = "blowhole_minimum_size";            // float, mm
inline constexpr const char* kTHLeadSensitivity = "lead_detection_sensitivity";           // int
inline constexpr const char* kTHLeadMinimumSize = "lead_minimum_size";                    // float, mm
inline constexpr const char* kTHLeadIncludeBright = "lead_detection_include_bright_part"; // bool
inline constexpr const char* kTHParamArray = "paramArray";                                // items
inline constexpr const char* kTHResultSize = "blowhole_result_size";                      // float, panel
inline constexpr const char* kTHResultColor = "blowhole_result_color";                    // colour, panel

// Keys of an item dictionary.
inline constexpr const char* kTHItem = "item";
inline constexpr const char* kTHInspectionEnabled = "inspection_enabled";
inline constexpr const char* kTHThreshold = "threshold";
inline constexpr const char* kTHThresholdMin = "threshold_min";
inline constexpr const char* kTHThresholdMax = "threshold_max";
inline constexpr const char* kTHThresholdStep = "threshold_step";
inline constexpr const char* kTHThresholdStepMin = "threshold_step_min";
inline constexpr const char* kTHThresholdStepMax = "threshold_step_max";
inline constexpr const char* kTHDarkLowerLevel = "blowhole_dark_detect_lower_level"; // bool
inline constexpr const char* kTHDarkLevel = "blowhole_dark_detect_level";            // int
inline constexpr const char* kTHDarkRate = "blowhole_dark_detect_rate";              // int, percent

// The older flat form's keys.
inline constexpr const char* kTHFlatDarkThreshold = "blowhole_dark_threshold";
inline constexpr const char* kTHFlatDarkStep = "blowhole_dark_step";
inline constexpr const char* kTHFlatBrightThreshold = "blowhole_bright_threshold";
inline constexpr const char* kTHFlatBrightStep = "blowhole_bright_step";
inline constexpr const char* kTHFlatRedThreshold = "blowhole_red_threshold";
inline constexpr const char* kTHFlatRedStep = "blowhole_red_step";

// Detection item numbers.
enum ThroughHoleItem : int { kDarkHole = 0, kBrightHole = 1, kRedHole = 2 };

inline constexpr UInt32 kThroughHoleParamVersion = 0;
inline constexpr double kTHDefaultBlowholeMinimumMM = 0.3;
inline constexpr int kTHDefaultSensitivity = 130;
inline constexpr int kTHMaximumItems = 50;
inline constexpr const char* kTHUnreadableVersionText = "this version is not readable.";

} // namespace q7n::stampkinds

// Archives the dictionary into a new type-23 attachment replacing the object's; with no dictionary
// the attachment is removed. False, the object unchanged, when archiving or allocation fails.
bool ThroughHole_setParamToObj(OBJ** obj, const q7n::plist::Dict* param);
// The dictionary of the object's attachment of the type; nothing when there is none or its archive
// cannot be read. The version word is not looked at.
std::optional<q7n::plist::Dict> ThroughHole_paramFromObj(OBJ** obj, long type);
// A new item with its defaults; threshold and step from the older dictionary's flat keys of the
// item when present.
q7n::plist::Dict ThroughHole_InitialParamOfItem(int item, const q7n::plist::Dict* older);
// Brings an item up to date in place (a dark item gets the lower-level rule, on, 55, 40).
void ThroughHole_VerupParamOfItem(int item, q7n::plist::Dict& itemDict);
// Items 0, 1 and 2 made from the older dictionary.
q7n::plist::Array ThroughHole_MakeParamArrayFrom(const q7n::plist::Dict* older);
// The minimum lead size in pixels: "lead_minimum_size" mm converted with the object's zoom
// attribute (truncated); without a dictionary min(W, H) / 8.
int ThroughHole_MinimumLeadSize(OBJ** obj, const q7n::plist::Dict* param);
// The dictionary the setting panel edits (completed, items up to date, flat keys gone); with a
// stored attachment of another version the alert "this version is not readable." and nothing;
// without an attachment and type 23 the defaults of a new object; otherwise nothing.
std::optional<q7n::plist::Dict> ThroughHole_objectToParam(OBJ** obj, long type);
// The parameters the check judges with, read as the panel reads them but without writing back and
// without the alert; nothing without an attachment or with an unreadable one.
std::optional<q7n::plist::Dict> ThroughHole_checkParam(OBJ** obj);
// Makes the object a through-hole object (kind 31, lighting image kind 1) with default parameters.
void ThroughHole_Initialize(OBJ** obj);
