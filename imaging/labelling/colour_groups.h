// Connected-group labelling of 32-bit images (bytes A, R, G, B in memory order): the pixels that
// pass a colour test are cut into 8-connected groups; groups too small or too large are painted
// opaque black, and one record is returned per kept group, in the order in which a row-by-row
// scan meets each group's first pixel.
//
// Colour tests. Range test (the default): a pixel matches when, for each of R, G and B,
// location - length <= byte <= location + length; the alpha byte is not looked at, so a length of
// 1 is a real +-1 range. Exact-colour test (asked for explicitly with LabelColourTest::ExactColour):
// the lengths name one opaque pure colour and all four bytes must equal it:
//   lengths (1, 0, 0) red 255 255 0 0, (0, 1, 0) green 255 0 255 0, (0, 0, 1) blue 255 0 0 255,
//   (1, 1, 1) white 255 255 255 255; the locations are ignored and any other lengths match nothing.
//
// Marker: four bytes; a non-zero first byte becomes the A byte of every filled pixel, and when it
// is 255 the other three become its R, G, B bytes. A null marker leaves the pixels as they are.
//
// Label map: one 16-bit word per pixel, row after row (width words a row, whatever the image's
// row bytes), 0 = not labelled. A caller's map keeps the labels afterwards: kept groups and groups
// dropped as too large keep theirs, groups dropped as too small are 0 again. Without one a zeroed
// map lives inside the call. Labels count from 1; a dropped small group's label is used again.
//
// The seed fill keeps at most kFillStackEntries pending stretches; a group that needs more stops
// with what it filled, prints "ColorFill StackOver\n" to the standard error and is dropped like a
// small group. Main thread or one image per thread: nothing is shared between calls.
#pragma once

#include <vector>

#include "platform/base/mac_types.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::labelling {

// The most stretches the seed fill keeps pending.
inline constexpr int kFillStackEntries = 49151;
// Room made for the records of one call.
inline constexpr int kLabelGroupCapacity = 3000;

// One channel's range: location +- length (range test), or a selector of the exact colour.
struct LabelChannelRange {
    int location = 0;
    int length = 0;
};

enum class LabelColourTest { Ranges, ExactColour };

// One kept group. rect: origin (leftmost column, topmost row), size (columns, rows spanned), image
// coordinates with rows counted from the top. finsh is never set by the labelling: a check that
// uses the groups marks with it the groups it has consumed.
struct LabelGroup {
    NSRect rect{};
    SInt32 count = 0;
    SInt32 labelNum = 0;
    int finsh = 0;
};
using LabelGroups = std::vector<LabelGroup>;

// The group's rectangle as a QuickDraw rectangle (bottom and right exclusive).
Rect labelGroupRect(const NSRect& rect);

// Labels every group of the image. smallestKept is exclusive (a group of at most that many pixels
// is dropped); largestKept 0 means no upper limit, otherwise a larger group is painted black, keeps
// its labels and gets no record. sums (four floats, may be null): for every kept group its pixel
// count and the sums of its R, G and B bytes are added. labelMap may be null.
LabelGroups labeling_Group(vImage_Buffer* image, LabelChannelRange red, LabelChannelRange green,
                           LabelChannelRange blue, const UInt8* marker, int smallestKept, int largestKept,
                           float* sums, UInt16* labelMap, LabelColourTest test = LabelColourTest::Ranges);

// Sums of the R, G and B bytes of the pixels one fill labelled.
struct FillSums {
    double red = 0;
    double green = 0;
    double blue = 0;
};

// 8-connected scanline fill of the matching, unlabelled pixels around (seedX, seedY) with label.
// Returns the filled group's bounding rectangle (as LabelGroup::rect; empty when the seed does not
// match or lies outside). *count receives the pixels filled, *overflow whether the stack ran out
// (both may be null), *sums the colour sums of the filled pixels (may be null).
NSRect vImage_Fill_Group(vImage_Buffer* image, UInt16* labelMap, UInt16 label, long seedX, long seedY,
                         LabelChannelRange red, LabelChannelRange green, LabelChannelRange blue,
                         const UInt8* marker, long* count, bool* overflow, FillSums* sums = nullptr,
                         LabelColourTest test = LabelColourTest::Ranges);

} // namespace q7n::labelling
