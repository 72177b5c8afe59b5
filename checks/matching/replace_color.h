// Colour replacement: an object's list of colours that count as one master colour, and the seed
// fill that paints the region of the matched colour around the object's centre with the master
// colour, so that the difference check compares unified colours.
//
// The list is the payload of the object's type-1 attachment (layout below, host order in memory,
// big-endian in program files through ReplaceColorConvertToHost). A replacement never changes the
// object's own list: it works on a copy. It changes the given world's pixels in place.
//
// Every replacement answers the percentage of the inner area that has the master colour after the
// fill, and 0 with the picture untouched when there is no list, no qualifying entry, or no pixel
// to sample (a sample square that its 1-pixel inset leaves empty, an empty inner area).
#pragma once

#include <cstddef>
#include <cstring>

#include "model/objects/obj_record.h"
#include "model/objects/universal_convert.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::replace {
// Places inside the type-1 attachment (after its 32-byte header).
constexpr std::size_t kEntryCount = 32;    // SInt32
constexpr std::size_t kSampleSize = 36;    // 32-bit, low 16 bits used
constexpr std::size_t kColorLimit = 40;    // 32-bit, low 16 bits used
constexpr std::size_t kInsidePercent = 44; // 32-bit, low 16 bits used
constexpr std::size_t kPaintMaster = 48;   // 32-bit
constexpr std::size_t kWidenLevel = 52;    // 32-bit, 0..3
constexpr std::size_t kSpare56 = 56;       // 32-bit, carried unchanged
constexpr std::size_t kSpare60 = 60;       // 32-bit, carried unchanged
constexpr std::size_t kMasterColor = 64;   // three UInt16: red, green, blue
constexpr std::size_t kEntries = 70;       // entries: flag, red, green, blue (UInt16 each)
constexpr std::size_t kEntrySize = 8;
constexpr std::size_t kEntryFlag = 0;
constexpr std::size_t kEntryColor = 2;
constexpr std::size_t kListSize = 78; // the list with room for one entry

constexpr short kDefaultSampleSize = 12;
constexpr short kDefaultColorLimit = 16;
constexpr short kDefaultInsidePercent = 60;
constexpr short kDefaultFillPasses = 2;

// Fields of a list read and written only where they lie wholly inside the handle: a list cut short
// in a program file reads as zeros and is never written past its end.
template <typename T> T readAt(Handle h, std::size_t offset) {
    T v{};
    if (h && *h && std::size_t(GetHandleSize(h)) >= offset + sizeof(T))
        std::memcpy(&v, *h + offset, sizeof(T));
    return v;
}
template <typename T> void writeAt(Handle h, std::size_t offset, T v) {
    if (h && *h && std::size_t(GetHandleSize(h)) >= offset + sizeof(T))
        std::memcpy(*h + offset, &v, sizeof(T));
}
inline RGBColor readColour(Handle h, std::size_t offset) {
    return RGBColor{readAt<UInt16>(h, offset), readAt<UInt16>(h, offset + 2), readAt<UInt16>(h, offset + 4)};
}
inline void writeColour(Handle h, std::size_t offset, RGBColor c) {
    writeAt<UInt16>(h, offset, c.red);
    writeAt<UInt16>(h, offset + 2, c.green);
    writeAt<UInt16>(h, offset + 4, c.blue);
}
} // namespace q7n::replace

static_assert(sizeof(ReplaceColor) == q7n::replace::kListSize);

class CReplaceColor {
public:
    CReplaceColor();
    virtual ~CReplaceColor();
    CReplaceColor(const CReplaceColor&) = delete;
    CReplaceColor& operator=(const CReplaceColor&) = delete;

    virtual void InitReplaceColor();
    // The list editor draws; nothing here.
    virtual void Draw() {}

    // replaceRect and sampleRect from objectRect, insidePercent and sampleSize.
    void makeInsideRect();
    // Average colour of sampleRect inset by 1 pixel. Leaves the colour as it was and answers false
    // when no pixel is left or the depth is neither 16 nor 32.
    bool AverageRGB(PixMapHandle pm, RGBColor* colour);
    // The list replacement with workList.
    short DoReplace(GWorldPtr world);
    // The replacement of the sample square's own colour by the given colour (one pass).
    short DoReplace(GWorldPtr world, RGBColor colour);
    // Average colour of a picture's sample square; nothing for a null picture.
    void GetPicRGB(PicHandle picture, RGBColor* colour);
    // A one-entry list made from the sample square itself.
    short DoTest(GWorldPtr world, Rect r);
    short GetFillPercent(GWorldPtr world, Rect r);
    // On a copy of the object's list; 0 when the object has none.
    short DoReplace(GWorldPtr world, OBJ** obj, Rect r);
    short DoReplaceMaster(GWorldPtr world, OBJ** obj, Rect r, RGBColor colour);
    short DoPaintMaster(GWorldPtr world, OBJ** obj, Rect r, RGBColor colour);
    short DoPaintMasterAll(GWorldPtr* worlds, OBJ** obj, Rect r, short n);

    Rect sampleRect{0, 0, 0, 0};
    Rect replaceRect{0, 0, 0, 0};
    UInt8 editorFlag = 0;
    Handle editorHandle = nullptr;
    SInt32 newCount = 0;
    SInt32 matchIndex = 0;
    SInt32 paintMaster = 0;
    SInt16 editorView = 0;
    SInt16 colorLimit = q7n::replace::kDefaultColorLimit;
    SInt16 sampleSize = q7n::replace::kDefaultSampleSize;
    SInt16 insidePercent = q7n::replace::kDefaultInsidePercent;
    SInt32 widenLevel = 0;
    Rect objectRect{0, 0, 0, 0};
    RGBColor masterColor{0, 0, 0};
    SInt16 fillPasses = q7n::replace::kDefaultFillPasses;
    SInt32 editorWord = 0;
    Handle workList = nullptr;

private:
    // Takes a copy of the object's list and its parameters and makes the rectangles; false when
    // the object has no list.
    bool takeObjectList(OBJ** obj, Rect r);
    // The seed fill from the sample square's centre over replaceRect, spreading over target and
    // writing master, with the hole filling of a widened list. passes > 1 retries an empty pass
    // with four times the tolerance.
    short fillRegion(GWorldPtr world, RGBColor target, RGBColor master, long tolerance, int passes);
    long widenedTolerance() const;
    // The widening level of the list being applied (the working copy's without a list).
    SInt32 listWidenLevel() const;
};

// The inner area (percent of the longer side, centred, clipped to the area) and the sample square
// (size, centred, cut to the area and kept square).
void ReplaceMakeInsideRect(const Rect* area, Rect* inside, Rect* sample, short percent, short size);

// Entries of the run and the editors; each answers 0 at once for an object without a list.
short ReplaceObjColor(GWorldPtr world, OBJ** obj, Rect r);
short ReplaceMasterPicColor(GWorldPtr world, OBJ** obj, Rect r, RGBColor colour);
short doPaintMaster(GWorldPtr world, OBJ** obj, Rect r, RGBColor colour);
void doPaintMasterAll(GWorldPtr* worlds, OBJ** obj, Rect r, short n);
// Percentage of r connected to its centre in the centre's colour (no list needed).
short GetFlatNess(GWorldPtr world, Rect r);
// Rebuilds the object's list from its stamp pictures; false for a null object or one without a
// list.
Boolean UpdateReplacePicture(OBJ** obj);
// Draws the object's list as small swatches along the bottom of r (inset by 1) in the current
// port: the master colour as a square, then each entry as a disc while it fits; a chip object
// without a list shows its body colours instead. The list's entry count, 1 for body colours, 0
// when nothing is drawn.
long DrawObjColorList(OBJ** obj, Rect r);
