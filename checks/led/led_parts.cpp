// The part rectangles and measurements of an LED package with terminals.
//
// Invariants: every rectangle handed in or made here (a zone, a square, a band, a search window)
// is cut to its buffer before a pixel is read or written, so a package near the picture's border
// or limits that make zones larger than the terminal never read outside the pixels. Scratch
// pictures are owned by OwnedVimageBuffer and freed on every path.
#include "checks/led/led_parts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "checks/led/led_horizontal.h"
#include "checks/led/led_settings.h"
#include "checks/led/led_terminal.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/crack_detection.h"
#include "checks/matching/fills_lbp.h"
#include "checks/matching/filters.h"
#include "checks/matching/intensity_profiles.h"
#include "checks/matching/point_ops.h"

// Locates the parts of an LED package in a 32-bit picture and judges its terminals, cracks and
// missing areas. getPartOfRects finds the body from brightness and edge profiles, then derives the
// corner, terminal and crack rectangles from it; composeCrack builds on those rectangles.
// checkTerminal works on a terminal picture: it divides it into zones, measures them and compares
// them with the limits in ledTerminal. Its results go to slots 0 to 5 of the two copy arrays,
// those of lackCheck to slot 10. The limits are loaded by checkTerminal_partRect; lackCheck reads
// them as they stand.
float checkTerminal_valueCopy[q7n::led::kLedTerminalCopyCount] = {};
// Uses the same slots as checkTerminal_valueCopy: 1 where the value in that slot broke its limit,
// otherwise 0.
int32_t checkTerminal_NGCopy[q7n::led::kLedTerminalCopyCount] = {};
// The pixels of both leg images are released with free in resetLedParts, so a block stored here
// must come from malloc and belong to this variable alone.
vImage_Buffer topLegImage{nullptr, 0, 0, 0};
vImage_Buffer bottomLegImage{nullptr, 0, 0, 0};
float topLeg_values[10] = {};
float bottomLeg_values[10] = {};

namespace q7n::led::parts_detail {

using Limits = std::array<float, 16>;

// The limits are read from the user defaults once per process, by the first terminal check.
static bool limitsLoaded = false;

// Answers a snapshot by value. The bit_cast compiles only while ledTerminal is exactly as large as
// 16 floats and trivially copyable, so a field added there must be matched in Limits and in the
// indexes used below.
static Limits limits() {
    return std::bit_cast<Limits>(ledTerminal);
}

// The row length test guarantees that each row holds width pixels of 4 bytes, which pixelAt relies
// on.
static bool usable(const vImage_Buffer* b) {
    return b && b->data && b->width > 0 && b->height > 0 && b->rowBytes >= 4 * b->width;
}

// Does no bounds check: the caller keeps x and y inside the buffer. Byte 0 of a pixel is the one
// beside the colours; bytes 1, 2 and 3 are red, green and blue.
static UInt8* pixelAt(const vImage_Buffer& b, long x, long y) {
    return static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes + 4 * std::size_t(x);
}

static bool emptyRect(const Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// r cut to the buffer's pixels; an empty answer when nothing of r lies inside.
static Rect cutToBuffer(const vImage_Buffer& b, Rect r) {
    // Rect sides are shorts, so columns and rows past 32767 cannot be addressed and are left out.
    const long w = long(std::min<vImagePixelCount>(b.width, 32767));
    const long h = long(std::min<vImagePixelCount>(b.height, 32767));
    // Clamping each side by itself makes a rectangle that lies outside collapse: left 120 and
    // right 150 in a buffer 100 wide both become 100, which the next test sees as empty.
    Rect c{short(std::clamp<long>(r.top, 0, h)), short(std::clamp<long>(r.left, 0, w)),
           short(std::clamp<long>(r.bottom, 0, h)), short(std::clamp<long>(r.right, 0, w))};
    if (emptyRect(c)) return Rect{0, 0, 0, 0};
    return c;
}

// Takes left, top, right, bottom, while Rect itself is ordered top, left, bottom, right. The
// values are narrowed to short without a check.
static Rect makeRect(long left, long top, long right, long bottom) {
    return Rect{short(top), short(left), short(bottom), short(right)};
}

static void offsetRect(Rect& r, long dx, long dy) {
    r.left = short(r.left + dx), r.right = short(r.right + dx);
    r.top = short(r.top + dy), r.bottom = short(r.bottom + dy);
}

// A new buffer (tight rows) holding a copy of the pixels; empty when memory is refused.
static void copyBuffer(const vImage_Buffer& from, OwnedVimageBuffer& to) {
    // The source may have padding at the end of its rows; the copy has none, so the rows are
    // copied one at a time and not as one block.
    const std::size_t row = 4 * from.width;
    void* data = std::malloc(row * from.height);
    if (!data) {
        to.reset();
        return;
    }
    for (std::size_t y = 0; y < from.height; ++y)
        std::memcpy(static_cast<UInt8*>(data) + y * row, pixelAt(from, 0, long(y)), row);
    // The owner takes over the malloc block here and frees it when it goes out of scope.
    to.reset(vImage_Buffer{data, from.height, from.width, row});
}

// Both buffers must have the same width and height; their row lengths may differ.
static void restoreBuffer(const vImage_Buffer& from, const vImage_Buffer& to) {
    for (std::size_t y = 0; y < to.height; ++y)
        std::memcpy(pixelAt(to, 0, long(y)), pixelAt(from, 0, long(y)), 4 * to.width);
}

// Divides the profile by its largest value when that is not 0.
static void normalise(float* profile, std::size_t n) {
    if (!profile || n == 0) return;
    // A profile of zeros is left alone, which avoids dividing by 0. After the division the largest
    // entry is exactly 1, and getPartOfRects uses this to recognise the peak column.
    const float peak = *std::max_element(profile, profile + n);
    if (peak == 0) return;
    for (std::size_t i = 0; i < n; ++i) profile[i] /= peak;
}

// Profiles are released with free, so one handed out through release() must also be freed with
// free by whoever receives it.
struct FreeProfile {
    void operator()(float* p) const { std::free(p); }
};
using Profile = std::unique_ptr<float, FreeProfile>;

static float roundTenth(double v) {
    return float(std::rint(v * 10) / 10);
}

// The position of the strongest edge across a band 2p wide centred on column xc, over rows
// fromRow to toRow; xc itself when the band lies outside the picture.
static long cornerColumn(const vImage_Buffer& picture, long xc, long fromRow, long toRow, long p) {
    // The band may be cut at the picture's border, so the index found later is added to band.left
    // and not to xc - p.
    const Rect band = cutToBuffer(picture, makeRect(xc - p, fromRow, xc + p, toRow));
    if (emptyRect(band)) return xc;
    OwnedVimageBuffer cut;
    if (!vimage2vimage(&picture, &cut.b, band)) return xc;
    const bool right = gLED_Direction == 1;
    vImageEdge(&cut.b, right ? 100 : 101);
    Profile profile(vImageSampling_X(&cut.b));
    if (!profile) return xc;
    const float* v = profile.get();
    // On equal peaks max_element answers the first, so the leftmost column wins.
    const long best = long(std::max_element(v, v + cut.b.width) - v);
    // With band.left 40 and the peak at index 7 the answer is 48 for direction 1 and 47 otherwise.
    return band.left + best + (right ? 1 : 0);
}

} // namespace q7n::led::parts_detail

namespace q7n::led {

void resetLedParts() {
    // Makes the next checkTerminal_partRect read the limits again.
    parts_detail::limitsLoaded = false;
    std::fill(std::begin(checkTerminal_valueCopy), std::end(checkTerminal_valueCopy), 0.0f);
    std::fill(std::begin(checkTerminal_NGCopy), std::end(checkTerminal_NGCopy), 0);
    for (vImage_Buffer* b : {&topLegImage, &bottomLegImage}) {
        // Clearing the struct after the free keeps a second reset from freeing the same block
        // twice; free on null does nothing.
        std::free(b->data);
        *b = vImage_Buffer{nullptr, 0, 0, 0};
    }
    std::fill(std::begin(topLeg_values), std::end(topLeg_values), 0.0f);
    std::fill(std::begin(bottomLeg_values), std::end(bottomLeg_values), 0.0f);
}

} // namespace q7n::led

// The measurements live beside their helpers, so that a name of another file of this library
// never takes the place of one of these.
namespace q7n::led::parts_detail {

static void getTerminalRects(Rect parts[]);
static void moveToCornerTerminalRect(vImage_Buffer* picture, Rect parts[], int index);

// Replaces the picture in buffer with its edge picture and measures the rest on a copy taken
// beforehand. An unusable buffer or a refused copy leaves parts untouched and both profiles null.
static void getPartOfRects(vImage_Buffer* buffer, Rect parts[9], float** columnProfile, float** rowProfile) {
    if (columnProfile) *columnProfile = nullptr;
    if (rowProfile) *rowProfile = nullptr;
    if (!usable(buffer) || !parts) return;
    const long W = long(buffer->width), H = long(buffer->height);
    const bool right = gLED_Direction == 1;
    const long p = ledPx(10);

    // Must be taken before the edge filter below runs on buffer, because the body mask, the end
    // columns and the corners need the original pixels.
    OwnedVimageBuffer copy;
    copyBuffer(*buffer, copy);
    if (!copy.b.data) return;

    vImageEdge(buffer, 103);
    Profile columns(vImageSampling_X(buffer));
    Profile rows(vImageSampling_Y(buffer));
    normalise(columns.get(), std::size_t(W));
    normalise(rows.get(), std::size_t(H));

    // The bright body lies in the half away from the terminals.
    long top = 0, bottom = 0;
    {
        OwnedVimageBuffer mask;
        copyBuffer(copy.b, mask);
        if (mask.b.data) {
            for (long y = 0; y < H; ++y)
                for (long x = 0; x < W; ++x) {
                    const UInt8* s = pixelAt(copy.b, x, y);
                    // The middle column belongs to neither half: with W = 100 the half is columns
                    // 0 to 49 for direction 1 and 51 to 99 otherwise.
                    const bool half = right ? x < W / 2 : x > W / 2;
                    // The sum of 195 is an average of 65 per channel, so a pixel of 65, 65, 65
                    // just counts as bright.
                    const bool white = half && s[1] + s[2] + s[3] >= 195;
                    UInt8* d = pixelAt(mask.b, x, y);
                    d[0] = 255;
                    d[1] = d[2] = d[3] = white ? 255 : 0;
                }
            const Rect bright = getTargetRect_shaveRect(&mask.b);
            // When the mask could not be allocated, top and bottom stay 0, and the zones that
            // depend on them are skipped further down.
            top = bright.top, bottom = bright.bottom;
        }
    }

    long x1 = 0;
    if (right) {
        Profile red(vImageSampling_X(&copy.b, 1));
        if (red) {
            const float* v = red.get();
            const float peak = *std::max_element(v, v + W);
            for (long x = 0; x < W; ++x)
                if (v[x] > 0.25f * peak) {
                    x1 = x;
                    break;
                }
        }
    } else if (columns) {
        for (long x = 0; x < W; ++x) {
            // The normalised profile is scaled to the height. With H = 100 an entry of 0.75 gives
            // level 75 and is accepted, while the peak gives 100 and is refused by the strict
            // upper bound.
            const long level = long(columns.get()[x] * float(H));
            if (H / 2 < level && level < H) {
                x1 = x;
                break;
            }
        }
    }

    long x2 = 0;
    {
        OwnedVimageBuffer edge;
        copyBuffer(copy.b, edge);
        if (edge.b.data) {
            vImageEdge(&edge.b, 101);
            Profile v(vImageSampling_X(&edge.b));
            if (v) {
                normalise(v.get(), std::size_t(W));
                float best = -1;
                // Searches about the right third only: with W = 100 it starts at column 66.
                for (long x = 2 * (W / 3); x < W; ++x) {
                    const float value = v.get()[x];
                    // Looks for the strongest edge below the profile's overall peak, whose scaled
                    // value equals H. The strict comparison with best keeps the leftmost of equal
                    // columns.
                    if (long(value * float(H)) < H && value > best) {
                        best = value;
                        x2 = x;
                    }
                }
            }
        }
    }

    const long xc = right ? x1 : x2;
    // The corner column is measured a little inside the body, not at its outermost rows: with p =
    // 10 and top = 50 the band covers rows 60 to 69.
    const long xTop = cornerColumn(copy.b, xc, top + p, top + 2 * p, p);
    const long xBottom = cornerColumn(copy.b, xc, bottom - 2 * p, bottom - p, p);
    if (right) {
        parts[kLedPartUpperCorner] = makeRect(xTop, top, xTop + p, top + p);
        parts[kLedPartLowerCorner] = makeRect(xBottom, bottom - 1 - p, xBottom + p, bottom - 1);
    } else {
        parts[kLedPartUpperCorner] = makeRect(xTop - p, top, xTop, top + p);
        parts[kLedPartLowerCorner] = makeRect(xBottom - p, bottom - p, xBottom, bottom);
    }

    // The body must be stored first, since getTerminalRects builds both terminals from it, and
    // both terminals must exist before either is moved.
    parts[kLedPartBody] = makeRect(x1, top + 10, x2, bottom - 10);
    parts_detail::getTerminalRects(parts);
    parts_detail::moveToCornerTerminalRect(&copy.b, parts, kLedPartUpperTerminal);
    parts_detail::moveToCornerTerminalRect(&copy.b, parts, kLedPartLowerTerminal);

    // Without a body height the crack, above, below and terminal end rectangles are not written
    // and keep what the caller passed in.
    if (top != 0 && bottom != 0) {
        const long third = (bottom - top) / 3;
        // With x1 = 20 and x2 = 150 the width is 120 / 3 = 40, so the crack zone covers columns
        // 100 to 139 for direction 1 and 30 to 69 otherwise. With top 40 and bottom 160 it takes
        // the middle rows, 80 to 119.
        const long w = (x2 - (x1 + 10)) / 3;
        parts[kLedPartCrack] = right ? makeRect(x2 - 10 - w, top + third, x2 - 10, bottom - third)
                                     : makeRect(x1 + 10, top + third, x1 + 10 + w, bottom - third);
        parts[kLedPartAbove] = makeRect(0, 0, W, top + 10);
        parts[kLedPartBelow] = makeRect(0, bottom - 10, W, H);
        if (x1 != 0)
            parts[kLedPartTerminalEnd] = right ? makeRect(x2 - 10, 0, W, H) : makeRect(0, 0, x1 + 10, H);
    }

    // Ownership passes to the caller; a profile that was not asked for is freed here by its
    // Profile.
    if (columnProfile) *columnProfile = columns.release();
    if (rowProfile) *rowProfile = rows.release();
}

// Sets each terminal against the outside of the body at the terminal end: the upper one ends at
// the body's top, the lower one starts at its bottom. Bit 0 of gLEDItem selects a wider, flatter
// terminal.
static void getTerminalRects(Rect parts[]) {
    if (!parts) return;
    long w = ledPx(20), h = ledPx(25);
    if (gLEDItem & 0x1) w = ledPx(32), h = ledPx(20);
    const Rect body = parts[kLedPartBody];
    if (gLED_Direction == 1) {
        parts[kLedPartUpperTerminal] = makeRect(body.right - w, body.top - h, body.right, body.top);
        parts[kLedPartLowerTerminal] = makeRect(body.right - w, body.bottom, body.right, body.bottom + h);
    } else {
        parts[kLedPartUpperTerminal] = makeRect(body.left, body.top - h, body.left + w, body.top);
        parts[kLedPartLowerTerminal] = makeRect(body.left, body.bottom, body.left + w, body.bottom + h);
    }
}

// Moves a terminal rectangle onto the lit pixel found in a search window near it, keeping its
// size. The rectangle stays as it was when the window lies outside the picture or cannot be cut
// out.
static void moveToCornerTerminalRect(vImage_Buffer* picture, Rect parts[], int index) {
    if (!usable(picture) || !parts || (index != kLedPartUpperTerminal && index != kLedPartLowerTerminal))
        return;
    const bool right = gLED_Direction == 1;
    const bool upper = index == kLedPartUpperTerminal;
    const Rect upperPart = parts[kLedPartUpperTerminal];
    // Taken from the upper terminal for both indexes. Moving the upper one first does not disturb
    // this, because a move keeps the width.
    const long half = (upperPart.right - upperPart.left) / 2;

    Rect window = parts[index];
    // Shifts the window by half a terminal width towards the terminal end and by the same amount
    // towards the body, so that it straddles the expected corner.
    offsetRect(window, right ? half : -half, upper ? half : -half);
    const Rect inside = cutToBuffer(*picture, window);
    if (emptyRect(inside)) return;
    OwnedVimageBuffer cut;
    if (!vimage2vimage(picture, &cut.b, inside)) return;
    eraseDust(&cut.b, index);

    // The first lit edge pixel from the terminal end inward, from the outer edge of the terminal.
    const long W = long(cut.b.width), H = long(cut.b.height);
    long foundX = -1, foundY = -1;
    // The column loop ends at the first hit, so the column nearest the terminal end decides, and
    // the row order matters only within that column.
    for (long i = 0; i < W && foundX < 0; ++i) {
        const long x = right ? W - 1 - i : i;
        if (upper) {
            for (long y = 0; y < H; ++y)
                if (pixelAt(cut.b, x, y)[1] > 196) {
                    foundX = x, foundY = y;
                    break;
                }
        } else {
            for (long y = H - 1; y > 0; --y)
                if (pixelAt(cut.b, x, y)[1] > 196) {
                    foundX = x, foundY = y;
                    break;
                }
        }
    }
    // The found pixel is counted from the part of the window that lies inside the picture.
    if (foundX >= 0) {
        // Puts the window's top-left corner on the found pixel. With window.left -5, inside.left 0
        // and foundX 12 the shift is 17 and the new left is 12.
        offsetRect(window, inside.left - window.left + foundX, inside.top - window.top + foundY);
    } else {
        offsetRect(window, -1, -1);
    }
    // Lets the rectangle end at the found pixel instead of starting there. For an upper terminal
    // of 20 by 25 in direction 1 and a pixel at column 140, row 60, the result is columns 120 to
    // 139 and rows 35 to 59.
    if (upper) offsetRect(window, 0, -(window.bottom - window.top));
    if (right) offsetRect(window, -(window.right - window.left), 0);
    parts[index] = window;
}

// Answers the number of crack regions and paints their pixels 1, 1, 1 into the otherwise unchanged
// picture. It looks for them in the edge picture that getPartOfRects leaves behind, limited to the
// crack zone and two extensions towards the corners.
static int composeCrack(vImage_Buffer* picture, Rect parts[9]) {
    if (!usable(picture) || !parts) return 0;
    // Needed because getPartOfRects and the blackening below overwrite the picture; it is restored
    // from here on the later exits.
    OwnedVimageBuffer kept;
    copyBuffer(*picture, kept);
    if (!kept.b.data) return 0;
    parts_detail::getPartOfRects(picture, parts, nullptr, nullptr);

    const bool right = gLED_Direction == 1;
    const Rect zone = parts[kLedPartCrack];
    const Rect upperCorner = parts[kLedPartUpperCorner], lowerCorner = parts[kLedPartLowerCorner];
    const long zoneWidth = zone.right - zone.left;
    const long L = long(std::rint(0.6 * double(zoneWidth)));
    // B stretches the zone sideways to the lower corner square and ends above it; C does the same
    // for the upper corner square and starts below it.
    const Rect B = right ? makeRect(lowerCorner.left, zone.top, zone.right, lowerCorner.top)
                         : makeRect(zone.left, zone.top, lowerCorner.right, lowerCorner.top);
    const Rect C = right ? makeRect(upperCorner.left, upperCorner.bottom, zone.right, zone.bottom)
                         : makeRect(zone.left, upperCorner.bottom, upperCorner.right, zone.bottom);
    const std::array<Rect, 3> zones{zone, B, C};
    // Starts inside out so that the first zone sets all four sides. If no zone has an area it
    // stays that way, no pixel passes the test against U, and no region is found.
    Rect U{32767, 32767, -32768, -32768};
    for (const Rect& z : zones) {
        if (emptyRect(z)) continue;
        U.top = std::min(U.top, z.top), U.left = std::min(U.left, z.left);
        U.bottom = std::max(U.bottom, z.bottom), U.right = std::max(U.right, z.right);
    }
    auto inZone = [&](long x, long y) {
        for (const Rect& z : zones)
            if (x >= z.left && x < z.right && y >= z.top && y < z.bottom) return true;
        return false;
    };

    const long W = long(picture->width), H = long(picture->height);
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x)
            if (!inZone(x, y)) {
                UInt8* d = pixelAt(*picture, x, y);
                d[1] = d[2] = d[3] = 0;
            }

    OwnedVimageBuffer binary;
    copyBuffer(*picture, binary);
    if (!binary.b.data) {
        restoreBuffer(kept.b, *picture);
        return 0;
    }
    vImage_Gamma(&binary.b, 1.5);
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x) {
            UInt8* d = pixelAt(binary.b, x, y);
            // The comparisons are strict on the left and top too, so the first column and row of U
            // stay black.
            const bool inside = x > U.left && x < U.right && y > U.top && y < U.bottom;
            const bool white = inside && d[1] + d[2] + d[3] > 50;
            d[0] = d[1] = d[2] = d[3] = white ? 255 : 0;
        }

    // One label per pixel in tight rows, at y * W + x; 0 means not yet labelled.
    std::vector<UInt16> labels(std::size_t(W) * std::size_t(H), 0);
    std::vector<UInt16> cracks;
    const long wide = long(std::rint(0.8 * double(zoneWidth)));
    UInt16 next = 0;
    // Labels are 16 bits wide; stopping at 0xFFFF keeps the counter from wrapping round to 0, the
    // mark for unlabelled pixels.
    for (long y = 0; y < H && next < 0xFFFF; ++y)
        for (long x = 0; x < W && next < 0xFFFF; ++x) {
            if (labels[std::size_t(y * W + x)] != 0 || pixelAt(binary.b, x, y)[1] != 255) continue;
            long n = 0;
            const Rect r =
                vImageFill_3RGB(&binary.b, labels.data(), ++next, int(x), int(y), 255, 0, false, &n);
            if (n == 0) continue;
            const long Wr = r.right - r.left, Hr = r.bottom - r.top;
            if (Wr < L) continue;
            const double fullness = double(n) / double(Wr * Hr);
            // A region at least L wide is a crack when it is flat or sparsely filled. With a zone
            // 40 wide, L is 24 and wide is 32: 30 by 10 passes as flat; 30 by 20 with 240 pixels
            // has fullness 0.4, below 0.42; 36 by 20 with 360 pixels has 0.5, below the 0.55 for
            // wide regions.
            const bool crack = 2 * Hr <= L || fullness < (Wr > wide ? 0.55 : 0.42);
            if (crack) cracks.push_back(next);
        }

    // Must come before the marking, which would otherwise be overwritten.
    restoreBuffer(kept.b, *picture);
    if (cracks.empty()) return 0;
    // Indexed directly by label. Entry 0 stays false, so unlabelled pixels are not marked.
    std::vector<bool> isCrack(std::size_t(next) + 1, false);
    for (UInt16 c : cracks) isCrack[c] = true;
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x)
            if (isCrack[labels[std::size_t(y * W + x)]]) {
                UInt8* d = pixelAt(*picture, x, y);
                d[1] = d[2] = d[3] = 1;
            }
    return int(cracks.size());
}

// Zone 0 is the outer band between the side strips 1 and 2, zone 3 the band next to it towards the
// body, and zone 4 is zone 3 with up to 3 more rows, used for the burn. The lower terminal has the
// same layout measured from the bottom.
static void checkTerminal_partRect(float width, float height, int index, Rect zones[5]) {
    if (!zones) return;
    if (!limitsLoaded) {
        limitsLoaded = true;
        Load_LedTerminalCheckParam(&ledTerminal);
    }
    const Limits L = limits();
    const float W = width, H = height;
    // Limits 12 and 13 are percentages of the height, 14 and 15 of the width. With H = 50 and
    // limits of 20 and 40, a is 10 and b is 20: for the upper terminal zone 0 has rows 0 to 9,
    // zone 3 rows 10 to 29 and zone 4 rows 10 to 32.
    const long a = long(std::rint(L[12] / 100 * H)), b = long(std::rint(L[13] / 100 * H));
    const long c = long(std::rint(L[14] / 100 * W)), d = long(std::rint(L[15] / 100 * W));
    const long e = long(std::rint(0.75 * H));
    const long s = (gLEDItem & 0x1) ? long(std::rint(0.65 * H)) : e;
    const long w = long(W), h = long(H);
    if (index == kLedPartUpperTerminal) {
        zones[1] = makeRect(0, 0, c, s);
        zones[2] = makeRect(w - d, 0, w, e);
        zones[0] = makeRect(c, 0, w - d, a);
        zones[3] = makeRect(c, a, w - d, a + b);
        zones[4] = makeRect(c, a, w - d, std::min(a + b + 3, h));
    } else {
        zones[0] = makeRect(c, h - a, w - d, h);
        zones[1] = makeRect(0, h - s, c, h);
        zones[2] = makeRect(w - d, h - e, w, h);
        zones[3] = makeRect(c, h - a - b, w - d, h - a);
        zones[4] = makeRect(c, std::max(h - a - b - 3, 0L), w - d, h - a);
    }
}

// Measures colourfulness as the mean difference between the channels; pure grey gives 0, and so
// does a rectangle outside the picture.
static float getBurn(vImage_Buffer* buffer, Rect r) {
    if (!usable(buffer)) return 0;
    const Rect c = cutToBuffer(*buffer, r);
    if (emptyRect(c)) return 0;
    long sum = 0;
    for (long y = c.top; y < c.bottom; ++y)
        for (long x = c.left; x < c.right; ++x) {
            const UInt8* p = pixelAt(*buffer, x, y);
            const int R = p[1], G = p[2], B = p[3];
            // The division drops the remainder for each pixel: 100, 94, 91 has differences 6, 9
            // and 3, which gives 6. An area of such pixels answers 6 / 128 * 5, about 0.23.
            sum += (std::abs(G - R) + std::abs(B - R) + std::abs(B - G)) / 3;
        }
    const double count = double(c.right - c.left) * double(c.bottom - c.top);
    // The cap of 0.95 is reached at a mean difference of about 24.3.
    return float(std::min(double(sum) / 128.0 / count * 5.0, 0.95));
}

static void getTerminalValue(vImage_Buffer* buffer, Rect zones[5], float values[5]) {
    if (!zones || !values) return;
    // Cleared first, so a zone without pixels in the picture reports 0.
    for (int i = 0; i < 5; ++i) values[i] = 0;
    if (!usable(buffer)) return;
    for (int i = 0; i < 4; ++i) {
        const Rect c = cutToBuffer(*buffer, zones[i]);
        if (emptyRect(c)) continue;
        long sum = 0;
        for (long y = c.top; y < c.bottom; ++y)
            for (long x = c.left; x < c.right; ++x) {
                const UInt8* p = pixelAt(*buffer, x, y);
                sum += (p[1] + p[2] + p[3]) / 3;
            }
        const double count = double(c.right - c.left) * double(c.bottom - c.top);
        // Mean brightness in percent of 255, to one decimal: a mean of 128 gives 50.2.
        values[i] = roundTenth(double(sum) / count / 255.0 * 100.0);
    }
    values[4] = roundTenth(double(parts_detail::getBurn(buffer, zones[4])) * 100.0);
}

// Blurs the picture in place and answers a bit set, 0 when no limit is broken. An unusable picture
// also answers 0 and leaves the copies of the previous check standing.
static int checkTerminal(vImage_Buffer* picture, int index) {
    if (!usable(picture)) return 0;
    Rect zones[5];
    parts_detail::checkTerminal_partRect(float(picture->width), float(picture->height), index, zones);
    vImageBlur(picture, 3);
    float v[5];
    parts_detail::getTerminalValue(picture, zones, v);
    const Limits L = limits();

    // The comparisons are strict, so a value exactly at its limit passes.
    const int ng0 = v[0] > L[0], ng1 = v[1] > L[1], ng2 = v[2] > L[2];
    const int dark = v[3]<L[3], bright = v[3]> L[4];
    int ng3 = (dark || bright) ? 1 : 0;
    int burnNG = 0;
    if (v[4] > L[5]) {
        burnNG = 1;
    } else if (v[4] > 0.2f * L[5]) {
        // A burn that starts just past the zone is measured one row further in.
        Rect moved = zones[4];
        offsetRect(moved, 0, index == kLedPartUpperTerminal ? 1 : -1);
        const float again = roundTenth(double(parts_detail::getBurn(picture, moved)) * 100.0);
        if (again > L[5]) {
            v[4] = again;
            burnNG = 1;
        }
    }
    // Bit 0 of ng3 stands for brightness and bit 1 for burn, so a burn turns 0 into 2 and 1 into
    // 3.
    if (burnNG) ng3 = ng3 == 0 ? 2 : 3;

    checkTerminal_valueCopy[0] = v[0];
    checkTerminal_valueCopy[1] = v[1];
    checkTerminal_valueCopy[2] = v[2];
    checkTerminal_valueCopy[3] = v[3];
    // Slots 3 and 4 hold the same brightness because it is judged against two limits, the lower in
    // NG slot 3 and the upper in NG slot 4.
    checkTerminal_valueCopy[4] = v[3];
    checkTerminal_valueCopy[5] = v[4];
    checkTerminal_NGCopy[0] = ng0;
    checkTerminal_NGCopy[1] = ng1;
    checkTerminal_NGCopy[2] = ng2;
    checkTerminal_NGCopy[3] = dark;
    checkTerminal_NGCopy[4] = bright;
    checkTerminal_NGCopy[5] = burnNG;
    // Bits 0 to 2 are zones 0 to 2, bit 3 is the brightness of zone 3 and bit 4 the burn. Zone 1
    // failing together with a burn answers 2 + 16 = 18.
    return ng0 | ng1 << 1 | ng2 << 2 | (ng3 & 1) << 3 | ((ng3 >> 1) & 1) << 4;
}

// Answers the number of dark pixels when their share reaches limit 10, otherwise 0. Slot 10 is
// cleared first, so an early exit leaves no result from the previous square.
static int lackCheck(vImage_Buffer* buffer, Rect square) {
    checkTerminal_NGCopy[10] = 0;
    checkTerminal_valueCopy[10] = 0;
    if (!usable(buffer)) return 0;
    const Rect c = cutToBuffer(*buffer, square);
    if (emptyRect(c)) return 0;
    const Limits L = limits();
    // The limit is a percentage of full scale: 40 gives level 102, and a pixel is dark when its
    // red byte is below that.
    const int level = int(std::rint(L[11] / 100 * 255));
    long dark = 0;
    for (long y = c.top; y < c.bottom; ++y)
        for (long x = c.left; x < c.right; ++x) dark += pixelAt(*buffer, x, y)[1] < level;
    // Leaves before the limit is applied, so a limit of 0 does not fail a square without dark
    // pixels.
    if (dark == 0) return 0;
    const double area = double(c.right - c.left) * double(c.bottom - c.top);
    // The share is exact in percent, so a square at exactly the limit is judged NG.
    const double share = double(dark) * 100.0 / area;
    // The share is kept even when the square passes: 20 dark pixels of 400 store 5.
    checkTerminal_valueCopy[10] = float(share);
    if (share < double(L[10])) return 0;
    checkTerminal_NGCopy[10] = 1;
    return int(dark);
}

} // namespace q7n::led::parts_detail

// The functions in parts_detail are static and cannot be linked from another file, so callers
// elsewhere reach them through these global forwarders; a changed signature must be changed in
// both places.
void getPartOfRects(vImage_Buffer* buffer, Rect parts[9], float** columnProfile, float** rowProfile) {
    q7n::led::parts_detail::getPartOfRects(buffer, parts, columnProfile, rowProfile);
}
void getTerminalRects(Rect parts[]) {
    q7n::led::parts_detail::getTerminalRects(parts);
}
void moveToCornerTerminalRect(vImage_Buffer* picture, Rect parts[], int index) {
    q7n::led::parts_detail::moveToCornerTerminalRect(picture, parts, index);
}
int composeCrack(vImage_Buffer* picture, Rect parts[9]) {
    return q7n::led::parts_detail::composeCrack(picture, parts);
}
void checkTerminal_partRect(float width, float height, int index, Rect zones[5]) {
    q7n::led::parts_detail::checkTerminal_partRect(width, height, index, zones);
}
int checkTerminal(vImage_Buffer* picture, int index) {
    return q7n::led::parts_detail::checkTerminal(picture, index);
}
void getTerminalValue(vImage_Buffer* buffer, Rect zones[5], float values[5]) {
    q7n::led::parts_detail::getTerminalValue(buffer, zones, values);
}
float getBurn(vImage_Buffer* buffer, Rect r) {
    return q7n::led::parts_detail::getBurn(buffer, r);
}
int lackCheck(vImage_Buffer* buffer, Rect square) {
    return q7n::led::parts_detail::lackCheck(buffer, square);
}
