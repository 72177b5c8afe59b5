// The IC lead check's result archive: one dictionary per side found, archived as a non-keyed
// object archive and kept as the object's type-102 attachment for the drawing, the editor and the
// verdict. The keys below are the archive's own and must not change.
//
// Rectangles inside the archive are flipped: origin at the bottom left of the checked image
// (x = left, y = image height - bottom, width, height). Rectangles during the run ("leads",
// "gaps") are image rectangles (top, left, bottom, right) packed as data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::chip {

namespace ickey {
// Side dictionary.
inline constexpr const char* kItem = "item";
inline constexpr const char* kNum = "num";
inline constexpr const char* kLeads = "leads";
inline constexpr const char* kGaps = "gaps";
inline constexpr const char* kLeadsLightness = "leads_lightness";
inline constexpr const char* kLeadFrames = "lead_frames";
inline constexpr const char* kGapFrames = "gap_frames";
inline constexpr const char* kGapErrorFrames = "gap_Error_frames";
inline constexpr const char* kVimSize = "vim_size";
inline constexpr const char* kNumofLeadResult = "numofLead_result";
inline constexpr const char* kObjAngle = "objAngle";
inline constexpr const char* kCheckParam = "check_param";
// Lead dictionary.
inline constexpr const char* kLeadRect = "leadRect";
inline constexpr const char* kLeadNG = "lead_NG";
inline constexpr const char* kLeadErrorFrames = "lead_Error_frames";
inline constexpr const char* kTempGod = "tempGod";
inline constexpr const char* kLeadImage = "leadImage";
inline constexpr const char* kLeadWaves = "lead_waves";
// NG part dictionary and point groups.
inline constexpr const char* kRect = "rect";
inline constexpr const char* kLeadErrPart = "leadErrPart";
inline constexpr const char* kR = "R";
inline constexpr const char* kG = "G";
inline constexpr const char* kB = "B";
// Lead wave dictionary.
inline constexpr const char* kW = "w";
inline constexpr const char* kH = "h";
inline constexpr const char* kRgb = "rgb";
inline constexpr const char* kWaveData = "waveData";
inline constexpr const char* kWaveSize = "waveSize";
inline constexpr const char* kPeak = "peak";
// Band dictionary of the lead search.
inline constexpr const char* kBandRect = "rect";
inline constexpr const char* kMaxHz = "maxHz";
} // namespace ickey

// An image rectangle as the archive's flipped rectangle value, and back.
plist::Value flippedRectValue(const Rect& r, int imageHeight);
Rect rectFromFlippedValue(const plist::Value& v, int imageHeight);
plist::Value sizeValue(int width, int height);

// Rectangles packed as data (as they lie in memory) and unpacked; a trailing part shorter than a
// rectangle is not read.
plist::Data rectsAsData(std::span<const Rect> rects);
std::vector<Rect> rectsFromData(const plist::Value* v);

// Integer member of a dictionary (numbers of any kind), fallback when absent or not a number.
long dictInteger(const plist::Value& dict, const char* key, long fallback = 0);

std::vector<std::uint8_t> archiveICResult(const plist::Array& sides);
// The side array of an archive; nothing for bytes that are no archive or whose root is no array.
std::optional<plist::Array> unarchiveICResult(std::span<const std::uint8_t> bytes);

// The object's last result (type-102 attachment). Stores replace any earlier one; an empty byte
// string removes it. A truncated or unreadable attachment reads as absent.
void setICResultAttachment(OBJ** obj, std::span<const std::uint8_t> bytes);
std::optional<plist::Array> getICResultAttachment(OBJ** obj);

} // namespace q7n::chip
