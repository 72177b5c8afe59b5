// The blowhole detectors of the through-hole check, one per detection item kind: dark holes (a
// brightness ceiling), bright holes (a floor) and red holes (a band of redness). Each marks
// candidates in a copy of the hole image, cuts them into blobs, keeps the compact ones inside the
// joint and, for dark and bright holes, confirms each in two passes with shifted thresholds.
//
// All images are 32-bit with the bytes A, R, G, B in memory order and the size of the working
// rectangle. The lead map holds the classes of ThroughHole_FindLead (lead white, excluded green,
// other lead-coloured blob red, the rest black); the mask image is white outside the object's
// mask region.
#pragma once

#include <cstring>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::stampkinds {

inline constexpr int kDetectHoleMax = 30;

// The holes one item recorded, in hole-image coordinates (bottom and right exclusive). A hole a
// confirmation pass drops is emptied (all zero) and stays counted.
struct DetectHole {
    SInt32 count = 0;
    Rect holes[kDetectHoleMax]{};
    SInt32 areas[kDetectHoleMax]{};
};

// Pixel words of the work images as read from memory (alpha in the low byte, then R, G, B).
inline constexpr UInt32 kTHWhite = 0xFFFFFFFFu; // lead; a lower-level pixel; outside the mask
inline constexpr UInt32 kTHBlack = 0x000000FFu; // bluish; inside the mask
inline constexpr UInt32 kTHGreen = 0x00FF00FFu; // a candidate; excluded from the joint
inline constexpr UInt32 kTHRed = 0x0000FFFFu;   // a lead-coloured blob that is not the lead
inline constexpr UInt32 kTHBlue = 0xFF0000FFu;  // a labelled candidate blob

// One 8-connected region of a labelling pass: its bounding rectangle (bottom and right exclusive),
// its pixel count and its label in the pass's label map.
struct THBlob {
    Rect rect{};
    long count = 0;
    UInt16 label = 0;
};

// A labelling pass over a work image: every region of `key` pixels, found in raster order, is
// labelled (labels from 1, one UInt16 per pixel in labels()) and recoloured `paint`. With a seed
// image, a region is only started at a pixel whose seed-image pixel is white. When the 65,535
// labels are used up the map is cleared and labelling goes on from 1 (the regions already found
// are recoloured, so none is found twice); a region's label is valid while `each` runs.
class THLabelling {
public:
    explicit THLabelling(const vImage_Buffer& work);
    bool ok() const { return ok_; }
    template <class Each> void run(UInt32 key, UInt32 paint, const vImage_Buffer* seeds, Each each) {
        runWith(
            key, paint, seeds, [](void* f, const THBlob& b) { (*static_cast<Each*>(f))(b); }, &each);
    }
    const std::vector<UInt16>& labels() const { return labels_; }

private:
    void runWith(UInt32 key, UInt32 paint, const vImage_Buffer* seeds, void (*call)(void*, const THBlob&),
                 void* f);
    const vImage_Buffer& work_;
    std::vector<UInt16> labels_;
    bool ok_ = false;
    bool used_ = false; // the map holds labels of an earlier pass
};

// The pixel word at (x, y) of a 32-bit buffer.
inline UInt32 thWordAt(const vImage_Buffer& b, long x, long y) {
    UInt32 w;
    std::memcpy(&w, static_cast<const UInt8*>(b.data) + std::size_t(y) * b.rowBytes + 4 * std::size_t(x), 4);
    return w;
}
inline void thPutWord(const vImage_Buffer& b, long x, long y, UInt32 w) {
    std::memcpy(static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes + 4 * std::size_t(x), &w, 4);
}
// The bytes A, R, G, B of the pixel at (x, y).
inline const UInt8* thPixelAt(const vImage_Buffer& b, long x, long y) {
    return static_cast<const UInt8*>(b.data) + std::size_t(y) * b.rowBytes + 4 * std::size_t(x);
}
// The first byte of row y; the loops over whole images walk rows with it.
inline UInt8* thRow(const vImage_Buffer& b, long y) {
    return static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes;
}
// The pixel word at x of a row.
inline UInt32 thWordIn(const UInt8* row, long x) {
    UInt32 w;
    std::memcpy(&w, row + 4 * std::size_t(x), 4);
    return w;
}
inline void thPutWordIn(UInt8* row, long x, UInt32 w) {
    std::memcpy(row + 4 * std::size_t(x), &w, 4);
}

// A copy of the source's pixels (rows width × 4 bytes), written over the copy already held when
// it has the source's size, else into a new buffer; false, nothing held, when the pixels cannot be
// had.
bool thCopyOf(const vImage_Buffer& source, OwnedVimageBuffer& copy);
// The seven-pixel blur of the image toolkit (vImageBlur with size 7: the diamond of powers of two
// over 52, edges extended, alpha kept), worked out a row at a time on one thread. Nothing happens
// to an empty buffer or when the working rows cannot be had.
void thBlur7(vImage_Buffer* buffer);
// The 5 x 5 median of the image toolkit (cvMedian with radius 2: each of R, G and B the median of
// its neighbourhood, edges repeated, alpha 255), taken over the 32-bit pixels as they lie instead
// of over a converted copy. Other buffers go to cvMedian.
void thMedian5(vImage_Buffer* buffer);
// A length in pixels in board units with the object's zoom attribute.
long thBoardUnits(OBJ** obj, long pixels);
// While Shift is held the work image goes to the image debug window.
void thDebugImage(const vImage_Buffer& image);

} // namespace q7n::stampkinds

void ThroughHole_DetectDarkHole(q7n::stampkinds::DetectHole* record, OBJ** obj, Rect work,
                                const vImage_Buffer* hole, const vImage_Buffer* leadMap,
                                const vImage_Buffer* mask, int threshold, int step, int passes,
                                int minimumSize, const q7n::plist::Dict& item);
void ThroughHole_DetectBrightHole(q7n::stampkinds::DetectHole* record, OBJ** obj, Rect work,
                                  const vImage_Buffer* hole, const vImage_Buffer* leadMap,
                                  const vImage_Buffer* mask, int threshold, int step, int passes,
                                  int minimumSize);
void ThroughHole_DetectRedHole(q7n::stampkinds::DetectHole* record, OBJ** obj, Rect work,
                               const vImage_Buffer* hole, const vImage_Buffer* leadMap,
                               const vImage_Buffer* mask, int threshold, int step, int minimumSize,
                               int floor);
// Marks green every pixel of the work image whose redness (R when above G and B, else 0) lies in
// low..high and whose lead-map pixel is neither lead nor excluded.
void ThroughHole_ExtractRedHole(vImage_Buffer* work, const vImage_Buffer* leadMap, int low, int high);
