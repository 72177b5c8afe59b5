// The image work of the histogram editor's drawing view, as plain functions: the path of one frame
// outline, a frame painted into a mask world, the level table of the pixels a frame covers, the
// frame record with its trap-frame mask, the trial checks on the editor's pictures with their
// results written back into the frame list, and the painted inner zone of the level graph.
//
// Coordinates. An outline is stored in the coordinates of the view area it was drawn in (the
// header's bounds) and is mapped proportionally onto the target rectangle. Paths have y upwards
// with the origin at the bottom-left of the world they are painted into, so a frame drawn at the
// top of the view covers the top rows of the world; the frame list's trial offsets count y
// downwards. Paths are filled by the non-zero rule without antialiasing: a pixel is covered when
// its centre lies inside.
//
// Worlds are 32-bit offscreen worlds. Every function disposes of the worlds it makes except the
// one it returns, which the caller disposes of (DisposeGWorld). Main thread only: histData and
// newItemRGB are the one editor's shared state.
#pragma once

#include <memory>
#include <optional>

#include "checks/learndiff/hist_object.h"
#include "platform/base/mac_types.h"
#include "platform/cocoa/bezier_path.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw_types.h"

// The channel code of the dominant colour inside the frame whose level table was counted last;
// the editor gives it to a newly drawn frame.
extern SInt32 newItemRGB;

namespace q7n::hist {

// Colours a trial on a picture gives the frame dictionary (its OR number) and each of its
// parameter-set dictionaries: opaque red for NG, else opaque black. Only the editor reads them.
inline constexpr std::string_view kGpNumColor = "gpNumColor";
inline constexpr std::string_view kPercentColor = "percentColor";

// The eight header numbers of a frame, as read from element 0 of "frameArray".
struct FrameHeader {
    NSRect bounds{};  // the view area the outline was drawn in
    UInt32 kind = 0;  // tool kind
    float scale = 0;  // view scale
    UInt32 flags = 0; // bit 0: the picked frame
    UInt32 inset = 0; // inset percent, 0..90
};

// Reads the header numbers in their order; numbers the header lacks read 0.
void getHeader(const plist::Value& header, UInt32* kind, float* scale, NSRect* bounds, UInt32* flags,
               UInt32* inset);
FrameHeader frameHeaderOf(const plist::Value& header);

// The outline mapped from the header bounds onto the target: a rectangle (kind 1), its inscribed
// oval (kind 2) or the point path (kinds 3 and 5); nothing for any other kind.
std::optional<NSBezierPath> GetMaskPath(const plist::Value& outline, NSRect bounds, NSRect target,
                                        UInt32 kind);

// A new world of the rectangle's size (origin 0, 0) with the frame in opaque white on opaque
// black; the frame's path moved by the offset (x right, y down) and, with an inset, its inner part
// black again. A frame without a two-element "frameArray" paints nothing. Null without memory.
GWorldPtr getPathDrawedWorld(const plist::Value* frameArray, Rect bounds, NSPoint offset);

// Counts the level table of the image's pixels under the frame (at the offset) into table and
// sets newItemRGB to their dominant colour.
void getHistDataFromImage(const plist::Value* frameArray, const NSImage* image, SInt32* table,
                          NSPoint offset);

// What the editor's drawing view holds for its image work.
struct HistImageView {
    NSImagePtr shown;         // the image the view shows; none: there is nothing to work on
    NSImagePtr named;         // the image registered under the shown image's name; none without one
    NSImagePtr mainImage;     // the controller's main image, or none
    NSImagePtr selectedPic;   // the controller's selected picture, or none
    int seekIn = 0;           // the controller's local search steps, 0..5
    bool removeImage = false; // the next drawing puts the main image back
};

// The editor's current image: the main image, else the named image; none when the view shows no
// image.
NSImagePtr histCurrentImage(const HistImageView& view);

// The frame's level table on the editor's current image into histData.
void getHistData(const HistImageView& view, const plist::Value* frameArray, NSPoint offset);
// The same for a frame dictionary at its trial offset ("offX", "offY"), when it has an outline.
void getHist(const HistImageView& view, const plist::Value& frame);

// Fills the parameter slots from the frame's "paramArray" (at most the record's room); answers the
// number of sets written. Result fields of the slots are left alone.
UInt16 MakeHistCheckParam(const plist::Value& frame, HistParamSlot* slots);

// Builds the frame record of the frame list for an object rectangle: the record is cleared (the
// caller has freed any mask it held), every frame k of the list gets entry k and mask bit k, and
// the record receives a copy of the mask. Frames and sets beyond 31 are left out with a log line.
void MakeHistFrames(const plist::Array& frames, HistFrames* record, Rect rect);

// Frees a record made by MakeHistCheckData: its mask and the record itself.
struct HistFramesDeleter {
    void operator()(HistFrames* record) const;
};
using HistFramesPtr = std::unique_ptr<HistFrames, HistFramesDeleter>;

// A new frame record of the frame list for the view's image (its size from origin 0, 0), with the
// tool kind and inset bytes left 0; none without an image.
HistFramesPtr MakeHistCheckData(const plist::Array& frames, const HistImageView& view);

// The trial on the editor's current image: the matrix judgement with the view's local search
// steps, each frame's status and offsets written back into the list. Nothing without an image.
void TestCarbon(plist::Array& frames, const HistImageView& view);

// The trial on a picture: the view shows the picture, the object judgement runs on it, and each
// frame gets its status, offsets and the red or black colours of its OR number and its sets.
// percent receives the worst percentage; true when the picture passes.
Boolean TestPicImageDe(plist::Array& frames, HistImageView& view, const NSImagePtr& picture, long* percent);

// Writes a trial's status and offsets (signed 8-bit values) into frame index of the list; nothing
// outside the list.
void setArrayFlag(plist::Array& frames, long index, long flag, long offX, long offY);

// The selected picture with the pixels of the selected frame (at its trial offset) whose level in
// the channel lies between lower and upper (0..1) painted; histData gets the frame's level table.
// None without a picture, a selected frame or memory.
GWorldPtr PaintInnerZone(const plist::Array& frames, int selected, const HistImageView& view, int channel,
                         float lower, float upper);

// Asks the view's next drawing to put the main image back.
void SetRemoveImage(HistImageView& view, Boolean remove);

} // namespace q7n::hist
