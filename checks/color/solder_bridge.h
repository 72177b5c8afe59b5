// The solder-bridge check (object kind 30): whether solder joins the two long sides of the object's
// rectangle across the gap between two pads.
//
// Two lighting images of the object's bounding rectangle are read: in the colour-reduction image
// every pixel close to one of the operator's picked colours is taken out (and the taken area grown
// by a few pixels); in the detection image every remaining pixel whose candidate channel is its
// strongest and brighter than a level is a candidate. An 8-connected candidate region that touches
// both long sides is a bridge, and one bridge makes the object NG with result 114.
//
// Working images are 32-bit buffers of the work rectangle, pixel words read little-endian (alpha in
// the low byte): in the detect image 0xFFFFFFFF marks a reduced pixel, 0x00FF00FF a candidate,
// 0xFF0000FF a candidate region touching the first side and 0x0000FFFF a bridge.
//
// The check keeps no state between calls. A picture that cannot be had is not passed unseen: the
// object comes out NG with a log line naming the lighting kind; so does a stored colour list that
// cannot be read (the first time in a run of the program with "this version is not readable.").
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "imaging/vimage/vimage.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::color {

// The solder-bridge fields of the object record (names by meaning of the record's shared places).
inline constexpr std::size_t kSBKindOfWorld = kObjVolumeUpper;     // UInt8: detection lighting, 0 = 1
inline constexpr std::size_t kSBKindOfWorld2 = kObjEmphasisBits;   // UInt8: reduction lighting, 0 = 1
inline constexpr std::size_t kSBExpandPixelH = kObjBump;           // SInt8: growth left and right
inline constexpr std::size_t kSBExpandPixelV = kObjVolumeStandard; // UInt8: growth up and down
inline constexpr std::size_t kSBLessSensitive = kObjSeek;          // SInt8: level, percent of 256
inline constexpr std::size_t kSBRgbLevel = kObjEmphasisLevel;      // UInt8: 0 R, 1 G, 2 B, 3 lamp colour

inline constexpr SInt16 kShortCircuitResult = 114;
inline constexpr int kShortCircuitMessageSlot = 14;
inline constexpr const char* kShortCircuitText = "There is a short circuit point";
inline constexpr const char* kUnreadableVersionText = "this version is not readable.";

// One picked colour: channels 0..255 and its tolerance group (t = group / 200; no group, t = 0).
struct SpuitEntry {
    int red = 0, green = 0, blue = 0;
    std::optional<double> group;
};
using ColourList = std::vector<SpuitEntry>;

// What the check asks of the layers above it. Unset: the editor is not open (the stored list
// counts), no result message is kept, and the drawn result sits at the work rectangle unchanged.
struct SolderBridgeHooks {
    static constexpr const char* kHookBag = "checks.color.solderBridge";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The solder-bridge editor: whether its window exists and is visible, and its live list.
    Slot<bool()> SolderBridge_isWindowVisible{"SolderBridge_isWindowVisible", [] { return false; }};
    Slot<ColourList()> SolderBridge_spuitParams{"SolderBridge_spuitParams", [] { return ColourList{}; }};
    // The inspection's result message of a slot.
    Slot<void(int slot, const char* text)> SolderBridge_setUniInspectionResultMessage{
        "SolderBridge_setUniInspectionResultMessage", [](int, const char*) {}};
    // The board view's place of a rectangle of board pixels for an object.
    Slot<void(Rect* rect, OBJ** obj)> SolderBridge_RectToViewRect{"SolderBridge_RectToViewRect",
                                                                  [](Rect*, OBJ**) {}};
};

SolderBridgeHooks& solderBridgeHooks();

// The colour list of a decoded type-22 payload: an array of dictionaries with "red", "green",
// "blue" (numbers 0..255) and "group" (a number, else no tolerance); nothing when the value is not
// such an array.
std::optional<ColourList> colourListFromValue(const plist::Value& value);
// The decoded payload of keyed-archive bytes; nothing when they cannot be read.
std::optional<plist::Value> unarchiveColourList(std::span<const std::uint8_t> bytes);

} // namespace q7n::color

extern template class q7n::hooks::Hooks<q7n::color::SolderBridgeHooks>;

// Hue (degrees), saturation and lightness of r, g, b in 0..1 by the colour-difference model; true,
// with the hue 0, when the saturation is at most 0.05 (no usable hue).
Boolean scratch_rgb2hsl(float r, float g, float b, float* h, float* s, float* l);

// Judges the object (window and port are not used): NG flag, result 114 and result message 14 when
// a bridge is found; in analysis mode its result is drawn over the board view. Always true.
Boolean CheckSolderBridge(WindowRef window, GWorldPtr port, OBJ** obj, int analysis);
// Marks with colour every pixel of dst inside mask whose colour in src is close to one of the
// list's colours; src is blurred in place first.
void SolderBridge_makeDetectkImage(vImage_Buffer* src, vImage_Buffer* dst, const vImage_Buffer* mask,
                                   const q7n::color::ColourList& list, UInt32 colour);
// The bridge search over the prepared images of one check (detect, mask, sides and the detection
// image, one size): marks the candidates whose channel (0 R, 1 G, 2 B) is their strongest and
// stands above the mean of the other two by more than level, turns
// the candidate regions that touch the first side to 0xFF0000FF and counts the regions that also
// touch the second side: the first only, or in analysis every one, turned to 0x0000FFFF. -1 when
// the label array cannot be had.
int SolderBridge_findBridges(vImage_Buffer* detect, const vImage_Buffer* mask, const vImage_Buffer* sides,
                             const vImage_Buffer* source, int level, int channel, bool analysis);
// The editor's preview: the object's pixels of the reduction lighting close to one of the list's
// colours, marked in colour and grown as the check grows them, drawn over the object's place in
// the board view's result layer. Nothing for an empty list or when the image cannot be had.
void SolderBridge_previewColours(OBJ** obj, const q7n::color::ColourList& list, UInt32 colour);
// Rows per strip of the parallel loops over the buffer.
int SolderBridge_GetStripHeight(const vImage_Buffer* buffer);
// The lighting images the check needs, (1 << kindOfWorld) | (1 << kindOfWorld2), each kind 0 read
// as 1 as the check reads it; 0 for a null handle.
long SolderBridge_getAidKind(OBJ** obj);
// The colour list stored in the object's attachment of the type, unarchived from the bytes after
// its header (the version word is not looked at); nothing when there is no such attachment or it
// cannot be read. unreadable (when given) tells the two apart.
std::optional<q7n::color::ColourList> SolderBridge_paramFromObj(OBJ** obj, long type,
                                                                bool* unreadable = nullptr);
