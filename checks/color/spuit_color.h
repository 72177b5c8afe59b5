// The colour pipette's arithmetic without its windows: the hue-saturation-value conversions, the
// colour swatches, the sampling quadrilateral and its mask, the averaged sample square, the
// tolerance from a drag, the strip height of the parallel passes, the paint pass that shows which
// pixels a picked colour selects, and the colour of one pixel of a world.
//
// Pixels are 32-bit words with the bytes alpha, red, green, blue in memory; read as a little-endian
// word alpha is the low byte (opaque white 0xFFFFFFFF, opaque blue 0xFF0000FF).
//
// The paint pass and the solder-bridge colour reduction share one matcher: a pixel matches a
// reference when (the reference has no usable hue, or the hue distance d / 180 <= t, where d is the
// absolute hue difference folded to at most 180 degrees) and the second and third coordinates each
// differ by at most t. Both run in strips of whole rows on the worker task pool (pool_jobs.h); each
// strip writes only its own rows, so the bytes do not depend on the number of processors.
#pragma once

#include <array>
#include <cstdint>

#include "imaging/vimage/vimage.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Converts a colour of channels 0..1 into three comparison coordinates; true (non-zero) when the
// colour has no usable hue.
using SpuitConverter = UInt8 (*)(float r, float g, float b, float* h, float* s, float* v);

// The caller's converter and comparison mode: 0 all three coordinates, 1 the third (brightness)
// forced to 0, 2 the first two forced to 0 (brightness only). converter2 and userData are carried
// for callers and not used here.
struct SpuitProc {
    SpuitConverter converter = nullptr;
    void* converter2 = nullptr;
    int mode = 0;
    void* userData = nullptr;
};

// h in degrees 0 <= h < 360, s and v in 0..1; black and greys have h = s = 0.
void rgb2hsv(float r, float g, float b, float* h, float* s, float* v);
// The inverse; h in degrees, any value.
void hsv2rgb(float h, float s, float v, float* r, float* g, float* b);

// A colour swatch of 32 x 18 pixels: the colour framed by a 1-pixel black rectangle on its bounds
// and a 1-pixel white rectangle inset by 1. Pixel (x, y) is word [y * kWidth + x].
struct SpuitSwatch {
    static constexpr int kWidth = 32, kHeight = 18;
    std::array<UInt32, kWidth * kHeight> pixels{};
    UInt32 at(int x, int y) const { return pixels[std::size_t(y * kWidth + x)]; }
};
// Kind 0: (a, b, c) are red, green, blue 0..1; kind 1: hue (0..1 of a turn), saturation,
// brightness. Other kinds have no fill colour of their own: the inside stays clear (word 0).
SpuitSwatch makeSpuitColorImage2(float a, float b, float c, int kind);
// The same for channels 0..255.
SpuitSwatch makeSpuitColorImage(int r, int g, int b);

// Rows per strip of the parallel passes over a buffer of `height` rows: ceil(height / n) with
// n = min(processors, 4), divided in single precision; at least 1 processor is assumed.
int stripHeightFor(long height, long processors);
// The same for a buffer on this machine's pool (numProcessors).
int getStripHeightOf(const vImage_Buffer* buffer);

// The sampling quadrilateral of an object rectangle: for angle 0 the corners (left, top),
// (right, top), (right, bottom), (left, bottom) and rect unchanged; otherwise the rectangle's
// corners turned by -angle about its centre (the right and bottom corners one pixel inside,
// coordinates truncated toward zero), and *work their bounding rectangle. The corners are
// returned in board coordinates (h, v).
void spuitQuadrilateral(Rect rect, short angle, Rect* work, Point corners[4]);
// The corners relative to the work rectangle, pulled inside a buffer of width x height pixels.
void quadrilateralInBuffer(const Point corners[4], Rect work, long width, long height, Point out[4]);
// Fills the quadrilateral (inside and its border) with word.
void fillQuadrilateral(vImage_Buffer* buffer, const Point corners[4], UInt32 word);
// A one-pixel, 8-connected line from a to b (both ends included), clipped to the buffer.
void strokeLine(vImage_Buffer* buffer, Point a, Point b, UInt32 word);

// The sample square around the click point for a drag of dist window pixels: side
// n = dist / 10 clamped to 1..6, top-left at the click minus n / 2.
Rect spuitSampleSquare(Point click, int dist);
// The tolerance range in image pixels of the range circle's width and height at scale z:
// trunc(sqrt(max(1, trunc(w z)) x max(1, trunc(h z)))).
int spuitRangeOf(int width, int height, double z);
// Averages R, G, B over the source pixels x from trunc(x0) while x < x0 + w, y likewise (integer
// division); false, leaving the outputs, when no pixel is counted.
bool spuitAverage(const vImage_Buffer* source, float x0, float y0, float w, float h, int* red, int* green,
                  int* blue);

// One reference colour for the matcher: its three coordinates and whether its hue is unusable.
struct SpuitReference {
    float h = 0, s = 0, v = 0;
    bool skipHue = false;
};
// The reference of (red, green, blue) 0..255 under the converter (rgb2hsv when null) and mode.
SpuitReference spuitReferenceOf(int red, int green, int blue, const SpuitProc* proc);
// The paint pass: every pixel of source whose mask word is 0xFFFFFFFF and whose colour (under the
// converter and mode) lies within tolerance t = range / 200 of the reference gets paint in overlay.
// The three buffers have one size; strips on the pool.
void spuitPaintPass(const vImage_Buffer* source, const vImage_Buffer* mask, vImage_Buffer* overlay,
                    const SpuitReference& reference, int range, const SpuitProc* proc, UInt32 paint);

// The colour of the pixel at (h, v) of a world, as the single-point pipette reads it: a 16-bit
// pixel p (1-5-5-5) gives ((p >> 7) & 0xF8, (p >> 2) & 0xF8, (p & 0x1F) << 3), a 32-bit pixel its
// bytes after alpha. False for a point outside the world or another depth.
bool spuitPixelColor(GWorldPtr world, Point at, int* red, int* green, int* blue);
// The single-point pipette over a world: the colour at `at` read from the world, or with option
// bit 4 from a copy of `area` blurred with kernel 7 (the world itself is not changed). Option bit
// 1 narrows the area to rect ∩ area. The click counts only inside the area; red, green, blue stay 0
// otherwise. point_x, point_y are relative to rect's left and top; always false (as the pipette).
struct SpuitPointSample {
    int red = 0, green = 0, blue = 0, point_x = 0, point_y = 0, range = 0;
};
bool spuitAtPoint(GWorldPtr world, Rect rect, Rect visible, Point at, int option, SpuitPointSample* out);
