// Histogram stamps (object kind 16): the frame record an object judges with, and the shared
// controller that turns the stored frame list into it.
//
// Three forms of one stamp's frames:
//  - the attachment `HistDeUni` (universal-handle type 10) keeps the frame list as an archive of
//    N bytes (+80 N, +84 the archive block, +88 the frame record; model/objects/universal_handle.h);
//  - the frame list: an array of frame dictionaries (keys below), in the editor's table order;
//  - the frame record `HistFrames`: 32 frame entries and the trap-frame mask, one bit per frame.
//
// The shared controller `HistObject` holds the working frame list; it is made on first use, with
// no window, because the inspection-time check builds its records through the same list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/objects/obj_record.h"
#include "model/objects/universal_convert.h"
#include "model/objects/universal_handle.h"
#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

// ---- Frame list keys ---------------------------------------------------------------------------

namespace q7n::hist {

// Frame dictionary.
inline constexpr std::string_view kFrameArray = "frameArray"; // header and outline
inline constexpr std::string_view kParamArray = "paramArray"; // parameter sets
inline constexpr std::string_view kFrameNumber = "xx";        // 1..31; equal numbers are compared
inline constexpr std::string_view kOrNumber = "gpNum";        // OR group, 0 none
inline constexpr std::string_view kAllSets = "or_and";        // non-zero: every set must pass
inline constexpr std::string_view kCompare = "compare";       // 0 none, 1 or 2
inline constexpr std::string_view kFlag = "flag";             // status of the last trial
inline constexpr std::string_view kOffX = "offX";             // offset of the last trial
inline constexpr std::string_view kOffY = "offY";
// Parameter set dictionary.
inline constexpr std::string_view kLower = "lower2";         // 0..1
inline constexpr std::string_view kUpper = "upper2";         // 0..1
inline constexpr std::string_view kOkPercent = "okpercent2"; // percent of pixels inside the window
inline constexpr std::string_view kItemRGB = "itemRGB2";     // "RED", "GREEN", "BLUE", else grey
inline constexpr std::string_view kMatchNG = "xx2";          // non-zero: NG when inside

// The header (element 0 of "frameArray"): eight numbers.
enum HeaderField { kHeadX, kHeadY, kHeadWidth, kHeadHeight, kHeadTool, kHeadScale, kHeadFlags, kHeadInset };
inline constexpr std::size_t kHeaderCount = 8;

// Tool kinds of a frame outline; any other kind has no outline.
enum ToolKind : int { kToolRect = 1, kToolOval = 2, kToolPolygon = 3, kToolStroke = 5 };
// The kind a frame without a two-element "frameArray" is read as (no outline).
inline constexpr int kToolNone = 100000;

// Channel codes of a parameter slot.
enum Channel : UInt8 { kChannelGray = 0, kChannelRed = 1, kChannelGreen = 2, kChannelBlue = 3 };
// The channel code of an "itemRGB2" text.
UInt8 channelOfItem(std::string_view item);

// Frame status of the last check.
enum FrameStatus : UInt8 { kFrameOK = 0, kFrameNG = 1, kFrameMatchNG = 2, kFrameRescued = 4 };

// The record has 32 slots of frames and of parameter sets; the editor admits 31 of each.
inline constexpr int kSlots = 32;
inline constexpr int kMaxFrames = 31;
inline constexpr int kMaxSets = 31;

// An integer value of a dictionary key (numbers truncated, Booleans 0/1); 0 when missing.
long intOf(const plist::Value& dict, std::string_view key);
// A real value of a dictionary key; 0 when missing.
double realOf(const plist::Value& dict, std::string_view key);

// Cuts a frame list read from outside to 31 frames, and each frame's sets to 31, with a log line
// for each list cut.
void cutToRecordRoom(plist::Array& frames);

} // namespace q7n::hist

// ---- Frame record ------------------------------------------------------------------------------

struct HistParamSlot {
    float lower;     // lower edge of the level window, 0..1
    float upper;     // upper edge, 0..1
    float okPercent; // percentage of pixels that must lie inside
    UInt8 percent;   // result percentage of the last check
    UInt8 channel;   // q7n::hist::Channel
    UInt8 ngMark;    // 1 when this set failed in the last check
    UInt8 matchNG;   // non-zero: the set is inverted
};
static_assert(sizeof(HistParamSlot) == 16);

struct HistFloatRect {
    float left, top, width, height;
};

struct HistFrameEntry {
    UInt8 status;      // q7n::hist::FrameStatus of the last check
    UInt8 best;        // highest percentage among the sets at the deciding position
    UInt8 score;       // the frame's percentage as judged
    UInt8 frameNumber; // "xx"
    UInt8 orNumber;    // "gpNum"
    UInt8 allSets;     // "or_and"
    UInt8 compare;     // "compare"
    Rect bounds;       // the mask pixels, relative to the object rectangle's centre
    HistFloatRect boundsF;
    UInt8 toolKind;     // low byte of the header's tool kind
    UInt8 insetPercent; // low byte of the header's inset percent
    UInt16 setCount;    // parameter sets in use
    HistParamSlot slots[q7n::hist::kSlots];
    SInt8 offX; // offset at which the frame was judged
    SInt8 offY;
};
static_assert(sizeof(HistFrameEntry) == 552);

// The trap-frame mask's buffer: pixels (a handle id), height, width, row bytes. Bit k of a pixel
// read as a big-endian 32-bit word is set when the pixel belongs to frame k.
struct HistMaskBuffer {
    UInt32 pixels;
    UInt32 height;
    UInt32 width;
    UInt32 rowBytes;
};
static_assert(sizeof(HistMaskBuffer) == q7n::uni::kHistRecordSize);

// The frame record, a handle of its own size whose id the attachment keeps at +88.
struct HistFrames {
    SInt32 count; // frames in use; kHistBrokenCount marks an object whose frames were lost
    HistFrameEntry frames[q7n::hist::kSlots];
    UInt32 mask; // handle id of the HistMaskBuffer, 0 none
};
static_assert(sizeof(HistFrames) == q7n::uni::kHistBlockSize);
static_assert(offsetof(HistFrames, mask) == q7n::uni::kHistBlockRecord);

// The frame count of a record whose archive could not be decoded or whose record could not be
// built while the attachment had frames: the check judges such an object NG until its frames are
// set again.
inline constexpr SInt32 kHistBrokenCount = -1;

// The record behind an attachment's +88, or null.
HistFrames* histFramesOf(UniObj** attachment);
// The mask buffer of a record, or null when it has none.
HistMaskBuffer* histMaskOf(const HistFrames* frames);
// The mask as an image buffer header (data null when there is none). Valid until the record's
// mask is freed.
vImage_Buffer histMaskView(const HistFrames* frames);
// The bit word of a mask pixel (read big-endian).
UInt32 histMaskBits(const vImage_Buffer& mask, long h, long v);
// Frees the mask pixels, the mask buffer and its id in the record (the record stays).
void freeHistMask(HistFrames* frames);
// Gives the record a mask buffer holding a copy of a 32-bit world's pixels; false when it cannot
// be allocated.
bool setHistMaskFromWorld(HistFrames* frames, GWorldPtr world);

// The attachment's frame record, an empty one made when it has none; null without memory.
HistFrames* ensureHistFrames(UniObj** attachment);

// The object's type-10 attachment, or null.
UniObj** histAttachmentOf(OBJ** obj);
// True when the object's frames were lost (an undecodable archive, or a record that could not be
// built from N > 0 archive bytes) and have not been set again.
bool isHistBroken(OBJ** obj);

// ---- Shared controller -------------------------------------------------------------------------

class HistObject {
public:
    // The controller, made on first use; null only when it cannot be made.
    static HistObject* shared();

    // The working frame list (the editor's table) and its selected row (-1 none).
    q7n::plist::Array& frames() { return frames_; }
    const q7n::plist::Array& frames() const { return frames_; }
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int i) { selected_ = i; }
    int topRow() const { return topRow_; }
    // Set while an archive replaces the list: the editor's list observers ignore the changes.
    bool nowLoadingHistData() const { return loading_; }

    // A new block holding the archive of the working list (the caller owns it), or null when the
    // list is empty.
    Handle saveToPtr() const;
    // Replaces the working list by the archive's frames (no block: an empty list). False only when
    // decoding fails. Lists and parameter sets over 31 are cut to 31 with a log line.
    bool loadFromPtr(Handle block);
    bool loadFromBytes(const UInt8* bytes, std::size_t n);
    // Turns every frame of the working list by the angle (degrees; negative gains 360).
    void TurnHistArray(float angle);
    // Builds the frame record from the working list for the object rectangle.
    void objMakeHistFrames(HistFrames* frames, Rect rect);

private:
    q7n::plist::Array frames_;
    int selected_ = -1;
    int topRow_ = 0;
    bool loading_ = false;
};

// Turns one frame dictionary by the angle (degrees, 0..360): outline about its header bounds'
// centre, and the header bounds to their turned bounding rectangle unless the angle is 180.
void turnHistFrame(q7n::plist::Value& frame, double angle);

// Makes the target attachment an independent copy of the source (whose frame record must exist);
// archiveCopy holds the source's archive bytes (one copy serves many targets). Nothing with no
// target.
void CopyHistDeUniHandle(UniObj** source, UniObj** target, const UInt8* archiveCopy);
// Builds the object's frame record from its own attachment when it is missing; false when nothing
// was built.
Boolean MakeHistDeMask(void* object);
// The same after a program or stamp was read (the application hides the histogram editor window
// before it, through the file layer's port).
void MakeHistDeMaskForLoad(void* object);
// Drops the object's frame record and builds it again.
Boolean UpdateHistDeMask(void* object);
