// The FFT candidate search of flexible-PCB pattern objects: the object image is cut into
// overlapping tiles of about 256 pixels, every tile goes through the phase-only transform
// (vDSP_FFT2D_Invert) so that the regular wiring levels out, and the spots that still stand out are
// collected as candidate rectangles: bright (1), dark (2) and bright-dark pairs (3).
//
// Images are 32-bit, bytes A, R, G, B in memory order; coordinates are pixels of the object image,
// x to the right, y downward. Rectangles are floating origin and size; where one selects pixels it
// is taken to whole pixels with NSRect2Rect.
//
// Tiles: an image of at most 256 x 256 is one tile; a larger one is nR = (H + 256) div 256 rows by
// nC = (W + 256) div 256 columns, every tile grown by 8 on each side (clipped to the image) before it
// is transformed. The tile list grows with the image, so an image of any size is tiled whole.
//
// The transforms run on the worker task pool and are joined before anything else happens; the rest
// runs on the calling thread. Nothing is kept between calls, so the search may be called again while
// a previous result is still in use. gFlexiDebugView (written by the setting panel) keeps the
// candidates absorbed into pairs, for display.
#pragma once

#include <vector>

#include "platform/base/mac_types.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/toolbox/vimage_buffer.h"

// The debug view of the flexible-PCB panel: candidates absorbed into pairs stay in the result.
extern bool gFlexiDebugView;

namespace q7n::measure::flexi {

// Pixel access over a 32-bit buffer: bytes A, R, G, B.
inline UInt8* flexiPx(const vImage_Buffer& b, long x, long y) {
    return static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes + std::size_t(x) * 4;
}

// Candidate rectangles: floating origin and size, y downward. Overlap needs a positive area;
// rectangles that only touch along an edge do not meet.
bool flexiIntersects(const NSRect& a, const NSRect& b);
NSRect flexiUnion(const NSRect& a, const NSRect& b);
NSRect flexiGrown(const NSRect& r, float by);

// Candidate kinds.
inline constexpr int kFlexiBright = 1;
inline constexpr int kFlexiDark = 2;
inline constexpr int kFlexiPair = 3;

// One candidate. count is a working figure of the extraction (pixel count or 0) that decides
// nothing afterwards; cut marks a candidate absorbed into a pair.
struct FlexiCandidate {
    int item = 0;
    NSRect rect{};
    int count = 0;
    int cut = 0;
};
using FlexiCandidates = std::vector<FlexiCandidate>;

// One tile of the object image. offset: top-left corner of the padded tile; rect: the padded tile
// (clipped to the image); rect1: where the unpadded tile starts inside the padded one (x 0 in the
// first column and 8 otherwise, y likewise) with the padded tile's size; rect2: the unpadded tile.
struct FlexiTile {
    NSPoint offset{};
    NSRect rect{};
    NSRect rect1{};
    NSRect rect2{};
};
using FlexiTiles = std::vector<FlexiTile>;

// The tiles of a width x height image, row by row. Empty for an empty image.
FlexiTiles flexiTiles(int width, int height);

// One 8-connected region of pure-white pixels (R, G and B all 255): its pixel count and bounding
// rectangle (x leftmost column, y top row, width and height in pixels).
struct FlexiBlob {
    int count = 0;
    NSRect rect{};
};
using FlexiBlobs = std::vector<FlexiBlob>;

// The white regions of the image in raster order of each region's first pixel. Labels are 16-bit:
// after 65,535 regions the rest of the image is not looked at (a search tile holds far fewer).
FlexiBlobs labeling(const vImage_Buffer* image);

// The histogram edges of a transformed tile: mode is the lowest most frequent red value; upper lies
// in 2..32 and lower in -24..-2 around it.
struct FlexiClasses {
    int mode = 0;
    int upper = 2;
    int lower = -2;
};
// The classes of the tile's red histogram (256 counters).
FlexiClasses flexiClassesOf(const long* histogram);

// The candidates of the object image. With debug set the transformed image (every tile pasted back
// at its place) is copied over the image; otherwise the image is left as it was.
FlexiCandidates checkByFFT(vImage_Buffer* image, bool debug);

// Classifies a transformed tile in place, extracts its bright and dark candidates and appends them
// to result, moved by offset into object-image coordinates.
void markNGPointFromFFTImage(vImage_Buffer* tile, FlexiCandidates& result, NSPoint offset);

// Forms the pair candidates in place over the candidates of all tiles; unless gFlexiDebugView is
// set, the candidates absorbed into pairs are removed. The image is not looked at.
void collectionOverlap(FlexiCandidates& candidates, const vImage_Buffer* image);

} // namespace q7n::measure::flexi
