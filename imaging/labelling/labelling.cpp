// Blob labelling and the bump judgement.
//
// Invariants of one labelling pass:
//  - the label map has one entry per pixel (width entries a row, whatever the row bytes);
//  - a pixel is visited by the pass only while its label is 0, so each pixel is filled or marked
//    background once;
//  - a fill's seed stack never holds more than kMaxPendingSeeds points.
#include "imaging/labelling/labelling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/labelling/work_world.h"
#include "imaging/pixels/side_led.h"
#include "imaging/vimage/vimage.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/model_access.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/system/system_globals.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

// These three hold the channel sums of the latest fill. vImage_Fill zeroes them on entry and adds
// up the bytes it meets before painting them, and labelPass reads them right after its own fill.
// Another fill in between would replace the sums that the colour ratio is taken from.
long redCount = 0;
long greenCount = 0;
long blueCount = 0;
// Nonzero makes the world overload of labeling run the gold pattern pass even for an object
// without a bump area, and lets labelPass test blobs for lopsidedness. The picture overload
// compares it with exactly 1 when it picks the minimum pixel count.
int noBumpPCB = 1;

using q7n::labelling::BlobArray;
using q7n::labelling::BlobEntry;
using q7n::labelling::BlobRect;
using q7n::labelling::BumpObject;

namespace {

// The next object of the same list, as the object store links them (null at the end).
OBJ** nextInList(OBJ** obj) {
    return reinterpret_cast<OBJ**>(q7n::log::modelAccess().nextObj(reinterpret_cast<Handle>(obj)));
}

// Steps by rowBytes, which may be larger than width * 4, whereas the label and zone maps step by
// width. There is no bounds check, so callers clip x and y first.
inline UInt8* pixelAt(const vImage_Buffer* b, long x, long y) {
    return static_cast<UInt8*>(b->data) + std::size_t(y) * b->rowBytes + std::size_t(x) * 4;
}

// One channel at the threshold is enough: with t = 100, the bytes (0, 100, 20) count as bright.
// Byte 0 is not looked at, and a threshold of 0 makes every pixel bright.
inline bool bright(const UInt8* p, int t) {
    return p[1] >= t || p[2] >= t || p[3] >= t;
}

// 16-bit coordinates are enough because usable() turns away images wider or higher than 32767.
struct Seed {
    SInt16 row;
    SInt16 col;
};

// The seed stack, kept between fills so that a pass over many blobs allocates once.
std::vector<Seed>& seedStack() {
    // One stack is shared by all fills, so a fill must clear it before use and must not start
    // another fill while it runs. clear() keeps the capacity, which is what saves the allocations.
    static std::vector<Seed> stack;
    return stack;
}

// The size limit keeps coordinates within the 16 bits of a Seed, and the rowBytes test ensures
// that the last pixel of a row lies inside its row.
bool usable(const vImage_Buffer* b) {
    return b && b->data && b->width > 0 && b->height > 0 && b->width <= 32767 && b->height <= 32767 &&
           b->rowBytes >= b->width * 4;
}

// Pixels of a blob's box that carry its label.
template <class F>
void forBlobPixels(const vImage_Buffer* b, const SInt16* labels, SInt16 label, const BlobRect& box, F f) {
    // The box is half-open and clipped to the image, so callers may pass boxes that stick out. The
    // box of a fill that found nothing (x 32000, width -63999) ends up with x1 below x0 and yields
    // no pixels.
    const long x0 = std::max(0L, long(box.x)), y0 = std::max(0L, long(box.y));
    const long x1 = std::min(long(b->width), long(box.x + box.width));
    const long y1 = std::min(long(b->height), long(box.y + box.height));
    for (long y = y0; y < y1; ++y)
        for (long x = x0; x < x1; ++x)
            if (labels[std::size_t(y) * b->width + std::size_t(x)] == label) f(x, y);
}

// Byte 0 keeps its value; a caller that wants it set must write it separately.
void setRGB(UInt8* p, UInt8 r, UInt8 g, UInt8 bl) {
    p[1] = r;
    p[2] = g;
    p[3] = bl;
}

// The white disc of the zone map: F x F bytes, 255 inside a circle of diameter F (pixel centres
// inside the circle), 0 elsewhere.
std::vector<UInt8> discImage(long f) {
    // With f = 4 the radius is 2 and a corner centre lies at (1.5, 1.5): 4.5 is more than 4, so
    // the four corners stay 0 and 12 pixels are set. With f = 3 the corners give 2 against 2.25,
    // so the whole square is set.
    std::vector<UInt8> disc;
    if (f <= 0) return disc;
    disc.assign(std::size_t(f) * std::size_t(f), 0);
    const double r = f * 0.5;
    for (long y = 0; y < f; ++y)
        for (long x = 0; x < f; ++x) {
            const double dx = x + 0.5 - r, dy = y + 0.5 - r;
            if (dx * dx + dy * dy <= r * r) disc[std::size_t(y) * std::size_t(f) + std::size_t(x)] = 255;
        }
    return disc;
}

// The colour ratio of a blob from its sums.
double colourRatio(long r, long g, long b) {
    // The result is either 0 or more than 1.5. With gSideLedIsBlue set, sums of r 300, g 100, b
    // 150 give 2.0, while r 140, g 90, b 100 gives 1.4 and is reported as 0. The channel must
    // exceed both others, and the lower bound of 1 on the divisor avoids a division by zero.
    double ratio = 0;
    if (gSideLedIsBlue) {
        if (r > b && r > g) ratio = double(r) / double(std::max(b, 1L));
    } else {
        if (b > r && b > g) ratio = double(b) / double(std::max(r, 1L));
    }
    return ratio > 1.5 ? ratio : 0;
}

// Whether a blob is lopsided: the spread of the pixel counts of four (w / 2) x (h / 2) quadrants
// anchored at the box's corners (the middle row or column of an odd box falls in none).
bool lopsided(const vImage_Buffer* b, const SInt16* labels, SInt16 label, const BlobRect& box) {
    const long x = long(box.x), y = long(box.y), w = long(box.width), h = long(box.height);
    // For w = 5 the half is 2 and the quadrants start at x and x + 3, leaving column x + 2 out, so
    // that opposite quadrants have equal size and their counts can be compared.
    const long hw = w / 2, hh = h / 2;
    const long xs[2] = {x, x + w - hw};
    const long ys[2] = {y, y + h - hh};
    long counts[4] = {0, 0, 0, 0};
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx) {
            const BlobRect q{float(xs[qx]), float(ys[qy]), float(hw), float(hh)};
            forBlobPixels(b, labels, label, q, [&](long, long) { ++counts[qy * 2 + qx]; });
        }
    const long all = counts[0] + counts[1] + counts[2] + counts[3];
    // A box one pixel wide or high has empty quadrants; it leaves here as not lopsided, before the
    // division by the total.
    if (all <= 0) return false;
    const long hi = *std::max_element(counts, counts + 4), lo = *std::min_element(counts, counts + 4);
    // The spread is measured against the mean quadrant count. Counts of 10, 10, 10 and 2 have mean
    // 8 and spread 8, giving 1.0, which is lopsided; 10, 10, 10 and 6 have mean 9 and spread 4,
    // giving 0.44, which is not.
    return double(hi - lo) / (double(all) * 0.25) > 0.8;
}

// One labelling pass. teach: add entries (with a zone map, stamp the discs); refs given: match.
BlobArray labelPass(const vImage_Buffer* buf, int threshold, BlobArray* refs, SInt16* zoneMap, long area,
                    long minCount, bool goldPattern, bool paintFirst) {
    // Scans the rows from the top and starts a fill at each bright pixel that has no label yet.
    // When matching, the references are updated in place and the returned array holds just the
    // blobs that found no free reference; an unusable buffer returns an empty array and leaves the
    // references as they were.
    BlobArray out;
    if (!usable(buf)) return out;
    const long c = minCount > 0 ? minCount : 4;
    // The shortest side a blob may have, the side of a square of c pixels: c = 4 gives 2 and c =
    // 45 gives 7. It drops thin streaks whose pixel count alone would pass.
    const long s = long(std::rint(std::sqrt(double(c))));
    const long width = long(buf->width), height = long(buf->height);
    std::vector<SInt16> labels(std::size_t(width) * std::size_t(height), 0);

    // A null refs means teaching, but an empty array means matching, where every accepted blob
    // then comes back as an extra.
    const bool teaching = goldPattern || refs == nullptr;
    long f = 0;
    std::vector<UInt8> disc;
    if (teaching && !goldPattern) {
        // The diameter of a circle of the given area, rounded to the nearest pixel: an area of 100
        // gives 11.28 and so 11. An area of 0 gives 0 and no disc, and the zone map is then
        // stamped from the blob's own pixels instead.
        f = long(std::trunc(2 * std::sqrt(double(area) / M_PI) + 0.5));
        disc = discImage(f);
    }

    // Blob labels begin at 2 because 0 stands for a pixel not visited yet and 1 for background.
    int label = 2;
    long accepted = 0;
    for (long y = 0; y < height; ++y) {
        SInt16* row = labels.data() + std::size_t(y) * std::size_t(width);
        const UInt8* px = pixelAt(buf, 0, y);
        for (long x = 0; x < width; ++x, px += 4) {
            if (row[x] != 0) continue;
            if (!bright(px, threshold)) {
                row[x] = 1;
                continue;
            }
            // Pixels met after this point keep label 0 and start no blob; blobs found earlier are
            // still returned.
            if (label > 32767) continue; // the 16-bit label numbers are used up
            long count = 0;
            int overflow = 0;
            const BlobRect box =
                vImage_Fill(buf, labels.data(), SInt16(label), x, y, threshold, 0, false, &count, &overflow);
            // An overflowed fill is rejected whatever its size, since its count and box cover just
            // the part reached before the stack filled up.
            const bool ok = count >= c && box.width >= float(s) && box.height >= float(s) && overflow == 0;
            if (!ok) {
                // Rejected pixels turn black in the caller's image but keep their nonzero label,
                // so the scan does not start from them again. The continue skips both increments
                // at the end of the loop, so the next blob takes the same label number and
                // accepted blobs stay numbered without gaps.
                forBlobPixels(buf, labels.data(), SInt16(label), box,
                              [&](long bx, long by) { setRGB(pixelAt(buf, bx, by), 0, 0, 0); });
                continue;
            }
            BlobEntry e;
            e.count = count;
            e.rect = box;
            e.labelNum = label;
            if (goldPattern) {
                // The label stays 2 until a blob has been accepted, so this picks the first
                // accepted blob in scan order. It is painted blue and left out of the result, but
                // it still advances the label, so later blobs are listed.
                if (paintFirst && label == 2) {
                    forBlobPixels(buf, labels.data(), SInt16(label), box,
                                  [&](long bx, long by) { setRGB(pixelAt(buf, bx, by), 0, 0, 255); });
                } else {
                    e.index = 0;
                    out.push_back(e);
                }
            } else if (teaching) {
                // In this mode every accepted blob is appended, so index, the position in the
                // returned array and the zone number stamped below are the same value. Matching
                // relies on that when it uses a zone number to index the references.
                e.index = accepted;
                out.push_back(e);
                if (zoneMap) {
                    const SInt16 zone = SInt16(accepted);
                    if (!disc.empty()) {
                        const long half = f / 2;
                        // Centres the disc on the box. For x = 10, width 6 and f = 11, half is 5
                        // and left is 13 - 5 = 8, so the disc spans columns 8 to 18 around column
                        // 13.
                        const long left =
                            long(std::trunc(double(box.x) + double(box.width) * 0.5 - double(half)));
                        const long top =
                            long(std::trunc(double(box.y) + double(box.height) * 0.5 - double(half)));
                        for (long dy = 0; dy < f; ++dy)
                            for (long dx = 0; dx < f; ++dx) {
                                // Discs near the border stick out of the image and are clipped
                                // here. Where two discs overlap, the later blob's number replaces
                                // the earlier one.
                                const long zx = left + dx, zy = top + dy;
                                if (disc[std::size_t(dy * f + dx)] > 200 && zx >= 0 && zx < width &&
                                    zy >= 0 && zy < height)
                                    zoneMap[std::size_t(zy) * std::size_t(width) + std::size_t(zx)] = zone;
                            }
                    } else {
                        const bool whole = count < area;
                        const BlobRect& b = box;
                        for (long by = long(b.y); by < long(b.y + b.height); ++by)
                            for (long bx = long(b.x); bx < long(b.x + b.width); ++bx) {
                                const std::size_t at = std::size_t(by) * std::size_t(width) + std::size_t(bx);
                                if (whole || labels[at] == label) zoneMap[at] = zone;
                            }
                    }
                }
            } else {
                // Must come straight after the fill, while the channel sums still belong to this
                // blob.
                double ratio = colourRatio(redCount, greenCount, blueCount);
                long zone = -1;
                if (zoneMap) {
                    const long refCount = long(refs->size());
                    bool found = false;
                    forBlobPixels(buf, labels.data(), SInt16(label), box, [&](long bx, long by) {
                        // The search goes over the blob's pixels row by row and stops at the first
                        // zone whose reference is still unmatched. Zones whose reference already
                        // has a blob are passed over, so a second blob in one zone ends with -1
                        // and becomes an extra. A zone number outside the references also stops
                        // the search and leads to an extra.
                        if (found) return;
                        const long z = zoneMap[std::size_t(by) * std::size_t(width) + std::size_t(bx)];
                        if (z == -1) return;
                        if (z >= refCount || z < 0 || (*refs)[std::size_t(z)].count2 == 0) {
                            zone = z;
                            found = true;
                        }
                    });
                }
                // Lopsidedness has no field of its own: it replaces the colour ratio with 2.0. It
                // therefore shows up as a colour failure, and just when the object's colour check
                // is on and its limit is below 100.
                if (noBumpPCB && lopsided(buf, labels.data(), SInt16(label), box)) ratio = 2.0;
                if (zone < 0 || zone >= long(refs->size())) {
                    e.index = zone;
                    e.RP = ratio;
                    out.push_back(e);
                } else {
                    BlobEntry& ref = (*refs)[std::size_t(zone)];
                    // A nonzero count2 marks the reference as taken, and an accepted blob has at
                    // least one pixel. The references must come in with count2 at 0, because this
                    // pass does not clear it.
                    ref.rect2 = box;
                    ref.count2 = count;
                    ref.RP = ratio;
                }
            }
            ++accepted;
            ++label;
        }
    }
    return out;
}

} // namespace

BlobRect vImage_Fill(const vImage_Buffer* buffer, SInt16* labels, SInt16 label, long x, long y, int threshold,
                     UInt32 colour, bool paint, long* count, int* overflow) {
    // A flood fill by horizontal runs: take a seed, widen it to the whole run of free pixels,
    // label the run, and push seeds for the runs touching it in the rows above and below. The sums
    // are cleared before the arguments are checked, so an unusable buffer leaves zeros and not the
    // previous blob's values.
    redCount = greenCount = blueCount = 0;
    long n = 0;
    int over = 0;
    long left = 32000, top = 32000, right = -32000, bottom = -32000;
    if (usable(buffer) && labels) {
        const long width = long(buffer->width), height = long(buffer->height);
        const UInt8 pr = UInt8(colour >> 24), pg = UInt8(colour >> 16), pb = UInt8(colour >> 8);
        // A labelled pixel is no longer free, which is what ends the fill, even when the paint
        // colour is itself bright.
        auto free = [&](long cx, long cy) {
            return labels[std::size_t(cy) * std::size_t(width) + std::size_t(cx)] == 0 &&
                   bright(pixelAt(buffer, cx, cy), threshold);
        };
        std::vector<Seed>& stack = seedStack();
        stack.clear();
        long sx = x, sy = y;
        bool first = true;
        // The first turn uses the start point directly, and later turns pop a seed. Several seeds
        // can lie in one run, so a popped seed may already be filled and is then dropped by the
        // test below.
        while (first || !stack.empty()) {
            if (!first) {
                sx = stack.back().col;
                sy = stack.back().row;
                stack.pop_back();
            }
            first = false;
            if (sx < 0 || sy < 0 || sx >= width || sy >= height || !free(sx, sy)) continue;
            long start = sx;
            while (start > 0 && free(start - 1, sy)) --start;
            long end = sx + 1;
            while (end < width && free(end, sy)) ++end;
            // The walk goes one pixel past each end of the run, so that diagonal neighbours are
            // seeded too and the blob is eight-connected. A run over columns 5 to 8 looks at
            // columns 4 to 9 of the neighbouring rows; at the image border the extra pixel is left
            // off.
            const long walkFrom = start > 0 ? start - 1 : start;
            const long walkTo = end < width ? end : end - 1;
            bool above = false, below = false;
            for (long cx = walkFrom; cx <= walkTo && !over; ++cx) {
                if (cx >= start && cx < end) {
                    UInt8* p = pixelAt(buffer, cx, sy);
                    labels[std::size_t(sy) * std::size_t(width) + std::size_t(cx)] = label;
                    // The sums take the original bytes, so this has to stay ahead of the painting.
                    redCount += p[1];
                    greenCount += p[2];
                    blueCount += p[3];
                    if (paint) setRGB(p, pr, pg, pb);
                    left = std::min(left, cx);
                    right = std::max(right, cx);
                    top = std::min(top, sy);
                    bottom = std::max(bottom, sy);
                    ++n;
                }
                for (int side = 0; side < 2 && !over; ++side) {
                    const long ny = side == 0 ? sy - 1 : sy + 1;
                    // One seed is pushed for each stretch of free pixels in a neighbouring row,
                    // and a pixel that is not free ends the stretch. With columns 4, 5 and 7 free,
                    // seeds go in at 4 and 7. This keeps the stack small.
                    bool& pushed = side == 0 ? above : below;
                    if (ny < 0 || ny >= height) continue;
                    if (!free(cx, ny)) {
                        pushed = false;
                        continue;
                    }
                    if (pushed) continue;
                    // The stack is full: the blob stays incomplete and is marked, never written past.
                    if (long(stack.size()) > kMaxPendingSeeds - 1) {
                        std::fputs("ColorFill StackOver\n", stderr);
                        over = 1;
                        break;
                    }
                    stack.push_back(Seed{SInt16(ny), SInt16(cx)});
                    pushed = true;
                }
            }
            if (over) break;
        }
    }
    if (count) *count = n;
    if (overflow) *overflow = over;
    // Columns 5 to 8 give x = 5 and width 4. When nothing was filled, the starting limits remain
    // and give negative sizes, so callers should look at the count before using the box.
    return BlobRect{float(left), float(top), float(right + 1 - left), float(bottom + 1 - top)};
}

BlobArray labeling(const vImage_Buffer* buffer, const vImage_Buffer*, int threshold, BlobArray* references,
                   SInt16* zoneMap, long area, long minCount) {
    // The second buffer is not used. The first is passed as const, but the pass still blackens the
    // pixels of rejected blobs in it, so a caller that needs the original pixels must keep a copy.
    return labelPass(buffer, threshold, references, zoneMap, area, minCount, false, false);
}

BlobArray labeling_goldpat(const vImage_Buffer* buffer, int threshold, long minCount, bool paintFirst) {
    return labelPass(buffer, threshold, nullptr, nullptr, 0, minCount, true, paintFirst);
}

int labeling_filter(vImage_Buffer* buffer, int) {
    if (!buffer || !buffer->data || buffer->width == 0 || buffer->height == 0) return 0;
    // The stretch writes to a scratch image with the same row bytes, and the result is copied back
    // row by row without the padding. If vImage reports an error the buffer keeps its old pixels;
    // the return value is 0 in that case as well.
    std::vector<UInt8> scratch(buffer->height * buffer->rowBytes);
    vImage_Buffer dst{scratch.data(), buffer->height, buffer->width, buffer->rowBytes};
    const vImage_Flags flags =
        gOSVersion < 0x1071 ? kvImageLeaveAlphaUnchanged | kvImageEdgeExtend : kvImageNoFlags;
    if (vImageContrastStretch_ARGB8888(buffer, &dst, flags) != kvImageNoError) return 0;
    for (std::size_t y = 0; y < buffer->height; ++y)
        std::memcpy(static_cast<UInt8*>(buffer->data) + y * buffer->rowBytes,
                    scratch.data() + y * buffer->rowBytes, buffer->width * 4);
    return 0;
}

Boolean getC4BumpArea(OBJ** obj, Rect* area) {
    if (!obj || !area) return false;
    const BumpObject o = q7n::labelling::readBumpObject(obj);
    const short t = o.bumpArea[0], l = o.bumpArea[1], h = o.bumpArea[2], w = o.bumpArea[3];
    if (h <= 0 || w <= 0) return false;
    // bumpArea is stored as top, left, height and width for the unturned object, while H and W are
    // the sizes of the rectangle as it is now. At 90 degrees with W = 60 and t, l, h, w = 10, 20,
    // 5, 30, the area becomes top 20, left 45, bottom 50, right 50. The result is relative to the
    // object's top-left, and on a false return area is left unwritten.
    const short H = short(o.rect.bottom - o.rect.top), W = short(o.rect.right - o.rect.left);
    switch (o.rollAngle) {
    case 90:
        *area = Rect{l, short(W - t - h), short(l + w), short(W - t)};
        break;
    case 180:
        *area = Rect{short(H - t - h), short(W - l - w), short(H - t), short(W - l)};
        break;
    case 270:
        *area = Rect{short(H - l - w), t, short(H - l), short(t + h)};
        break;
    default:
        *area = Rect{t, l, short(t + h), short(l + w)};
        break;
    }
    return true;
}

// Appending an array to itself is skipped, because the insertion could move the elements that the
// source iterators point to.
void appendBumpArray(BlobArray* destination, const BlobArray* source) {
    if (destination && source && !source->empty() && destination != source)
        destination->insert(destination->end(), source->begin(), source->end());
}

namespace q7n::labelling {

namespace {
// The scale of a setting length: T / P.
double scaleDivisor(bool zoomed) {
    // With a resolution of 200 the divisor is 5, or 2.5 when zoomed.
    const auto& a = objectAccess();
    SInt32 p = a.xResolution();
    // A record without a resolution reads as 200, as the rest of the system takes it; a zero
    // here would make every area infinite.
    if (p <= 0) p = 200;
    return (zoomed ? 500.0 : 1000.0) / double(p);
}
} // namespace

// With a resolution of 200 and no zoom, a diameter of 90 gives r = 4.5 and 63.6 / 5, about 12.7.
// isSmall and isLarge compare this value with a blob's pixel count.
double discArea(double diameter, bool zoomed) {
    const double r = diameter / 10 * 0.5;
    return M_PI * r * r / scaleDivisor(zoomed);
}

// The radius of the circle marks in pixels: d / 10 * P / T.
double markRadius(double diameter, bool zoomed) {
    return diameter / 10 / scaleDivisor(zoomed);
}

} // namespace q7n::labelling

namespace {

using q7n::labelling::WorkWorld;

// The marks of the NG picture: each drawn into the image, each one's surroundings kept bright.
class MarkPainter {
public:
    // Both contexts draw straight into the caller's buffers, so the buffers must outlive the
    // painter. Either context may be null, which is why the drawing methods test them.
    MarkPainter(const vImage_Buffer& image, const vImage_Buffer& mask)
        : height_(double(image.height)), image_(q7n::cg::createContext(image, 32, nullptr)),
          mask_(q7n::cg::createContext(mask, 32, nullptr)) {
        if (mask_) CGContextSetRGBFillColor(mask_, 1, 1, 1, 1);
    }
    ~MarkPainter() {
        CGContextRelease(image_);
        CGContextRelease(mask_);
    }
    // A copy would release the same two contexts a second time.
    MarkPainter(const MarkPainter&) = delete;
    MarkPainter& operator=(const MarkPainter&) = delete;

    // A rectangle of the image (top-down) in the context's bottom-up space.
    CGRect flipped(double x, double y, double w, double h) const {
        // In an image 100 high, a rectangle at y = 10 with height 20 gets the origin y = 70.
        return CGRect{{CGFloat(x), CGFloat(height_ - y - h)}, {CGFloat(w), CGFloat(h)}};
    }
    // Fills an ellipse 12 pixels larger on every side in the mask. Pixels where the mask stays
    // black are dimmed later, so this is what leaves a mark and its surroundings at full
    // brightness.
    void keep(const CGRect& r) {
        if (mask_)
            CGContextFillEllipseInRect(
                mask_, CGRect{{r.origin.x - 12, r.origin.y - 12}, {r.size.width + 24, r.size.height + 24}});
        marked = true;
    }
    void circle(double cx, double cy, double radius, double r, double g, double b) {
        ellipse(flipped(cx - radius, cy - radius, radius * 2, radius * 2), r, g, b, 2);
    }
    void ellipse(const CGRect& at, double r, double g, double b, double width) {
        if (image_) {
            CGContextSetRGBStrokeColor(image_, CGFloat(r), CGFloat(g), CGFloat(b), 1);
            CGContextSetLineWidth(image_, CGFloat(width));
            CGContextStrokeEllipseInRect(image_, at);
        }
        keep(at);
    }
    void frame(const CGRect& at, double r, double g, double b, double width) {
        if (image_) {
            CGContextSetRGBStrokeColor(image_, CGFloat(r), CGFloat(g), CGFloat(b), 1);
            CGContextSetLineWidth(image_, CGFloat(width));
            CGContextStrokeRect(image_, at);
        }
        keep(at);
    }
    bool marked = false;

private:
    double height_;
    CGContextRef image_;
    CGContextRef mask_;
};

struct Judgement {
    long missing = 0, small = 0, large = 0, colour = 0, shape = 0, extra = 0;
    long total() const { return missing + small + large + colour + shape + extra; }
};

// The ratio is the shorter side over the longer, so it does not depend on orientation. With a
// limit of 70, a 6 x 10 box has 0.6 and fails, while 8 x 10 passes. An empty box passes.
bool failsAspect(const BumpObject& o, const BlobRect& r2) {
    if (!o.aspectCheck || r2.width <= 0 || r2.height <= 0) return false;
    const double ratio = std::min(double(r2.width) / r2.height, double(r2.height) / r2.width);
    return double(o.aspectLimit) / 100 > ratio;
}
bool isSmall(const BumpObject& o, long n) {
    return q7n::labelling::discArea(o.minDiameter, o.zoomed()) > double(n);
}
// A margin of 0 switches the upper size check off.
bool isLarge(const BumpObject& o, long n, SInt32 margin) {
    return margin != 0 && double(n) > q7n::labelling::discArea(double(o.bumpDiameter) + margin, o.zoomed());
}
// A limit of 60 fails ratios above 1.6. As colourRatio gives either 0 or more than 1.5, a limit of
// 50 or less fails every nonzero ratio.
bool failsColour(const BumpObject& o, double q) {
    return o.colourCheck && q > double(o.colourLimit) / 100 + 1;
}

SInt32 sizeMargin() {
    const auto& a = q7n::labelling::objectAccess();
    return a.bumpSizeMargin();
}

// The object's diameters, a value below 1 replaced and written back.
BumpObject readWithDiameters(OBJ** obj) {
    // Reading can also write: when a diameter was below 1, the replacement values are stored in
    // the object, so later readers see the same 90 and 45.
    BumpObject o = q7n::labelling::readBumpObject(obj);
    bool changed = false;
    if (o.bumpDiameter < 1) {
        o.bumpDiameter = 90;
        changed = true;
    }
    if (o.minDiameter < 1) {
        o.minDiameter = 45;
        changed = true;
    }
    const auto& a = q7n::labelling::objectAccess();
    if (changed && obj) a.writeDiameters(obj, o.bumpDiameter, o.minDiameter);
    return o;
}

// The right and bottom edges count as inside, unlike in QuickDraw painting: left 10 and right 20
// cover 11 columns.
bool insideInclusive(const Rect& r, long x, long y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

} // namespace

void labeling_ng_picture(GWorldPtr world, Rect r, OBJ** obj, const BlobArray* references,
                         const BlobArray* bumps, const BlobArray* gold, const BlobArray* extras) {
    // Works on the world's own pixels: it draws the marks, halves everything away from them, and
    // then hands a picture of the result to the object. Calling it twice on one world would dim
    // the surroundings twice.
    vImage_Buffer image{};
    if (!q7n::labelling::worldBuffer(world, &image)) return;
    const BumpObject o = readWithDiameters(obj);
    const SInt32 margin = sizeMargin();
    const double radius = q7n::labelling::markRadius(o.bumpDiameter, o.zoomed());
    std::vector<UInt8> maskPixels(image.height * image.rowBytes, 0);
    vImage_Buffer mask{maskPixels.data(), image.height, image.width, image.rowBytes};
    bool anyReferenceMarked = false;
    {
        // The enclosing braces matter: they release both contexts before the loop below reads the
        // mask and changes the image.
        MarkPainter paint(image, mask);
        auto centre = [](const BlobRect& b, double* cx, double* cy) {
            *cx = b.x + b.width * 0.5;
            *cy = b.y + b.height * 0.5;
        };
        double cx = 0, cy = 0;
        if (bumps)
            for (const BlobEntry& e : *bumps) {
                centre(e.rect, &cx, &cy);
                paint.circle(cx, cy, radius, 0, 1, 0);
            }
        if (references)
            for (const BlobEntry& e : *references) {
                // A reference without a match is drawn at its taught place, since it has no rect2;
                // the others are drawn where the blob was found.
                if (e.count2 == 0) {
                    centre(e.rect, &cx, &cy);
                    paint.circle(cx, cy, radius, 1, 0, 0);
                    anyReferenceMarked = true;
                    continue;
                }
                centre(e.rect2, &cx, &cy);
                // A shape failure suppresses the yellow mark for small and the magenta mark for
                // colour, but not the blue mark for large, so one bump can carry both a frame and
                // a circle.
                const bool shape = failsAspect(o, e.rect2);
                if (shape) {
                    paint.frame(
                        paint.flipped(e.rect2.x - 1, e.rect2.y - 1, e.rect2.width + 2, e.rect2.height + 2), 0,
                        1, 1, 1);
                    anyReferenceMarked = true;
                }
                if (!shape && isSmall(o, e.count2)) {
                    paint.circle(cx, cy, radius, 1, 1, 0);
                    anyReferenceMarked = true;
                }
                if (isLarge(o, e.count2, margin)) {
                    paint.circle(cx, cy, radius, 0, 0, 1);
                    anyReferenceMarked = true;
                }
                if (!shape && failsColour(o, e.RP)) {
                    paint.circle(cx, cy, radius, 1, 0, 1);
                    anyReferenceMarked = true;
                }
            }
        auto grown = [&](const BlobRect& b) {
            return paint.flipped(b.x - 8, b.y - 8, b.width + 16, b.height + 16);
        };
        if (gold)
            for (const BlobEntry& e : *gold) paint.ellipse(grown(e.rect), 0, 1, 0, 2);
        if (extras)
            for (const BlobEntry& e : *extras)
                paint.ellipse(grown(e.rect), e.extraInGold ? 1 : 0, e.extraInGold ? 0 : 1,
                              e.extraInGold ? 1 : 0, 2);
    }
    for (std::size_t y = 0; y < image.height; ++y) {
        UInt8* p = static_cast<UInt8*>(image.data) + y * image.rowBytes;
        const UInt8* m = maskPixels.data() + y * mask.rowBytes;
        for (std::size_t x = 0; x < image.width; ++x, p += 4, m += 4)
            if (m[1] == 0 && m[2] == 0 && m[3] == 0)
                setRGB(p, UInt8(p[1] / 2), UInt8(p[2] / 2), UInt8(p[3] / 2));
    }
    const auto& a = q7n::labelling::objectAccess();
    if (obj) {
        Rect bounds{};
        GetPortBounds(world, &bounds);
        a.replaceNgPicture(obj, getWorldPicture(world, bounds));
    }
    (void)r;
    // Bumps, gold blobs and extras count just by being there, while references count when one of
    // the checks above drew a mark.
    const bool any = (bumps && !bumps->empty()) || (gold && !gold->empty()) || (extras && !extras->empty()) ||
                     anyReferenceMarked;
    if (any && obj) a.setNG(obj);
}

BlobArray labeling(GWorldPtr world, Rect r, int threshold, BlobArray* references, SInt16* zoneMap, OBJ** obj,
                   const BlobArray* extras) {
    BlobArray bumps;
    const short w = short(r.right - r.left), h = short(r.bottom - r.top);
    if (!world || w <= 0 || h <= 0) return bumps;
    // The passes blacken rejected blobs and the marks are drawn into the image, so all work is
    // done on a copy and the caller's world keeps its pixels.
    WorkWorld work(w, h);
    if (!work.ok()) return bumps;
    work.copyFrom(world, r);
    vImage_Buffer buf = work.buffer();

    const BumpObject o = readWithDiameters(obj);
    const bool pattern = noBumpPCB != 0;
    Rect area{};
    const bool hasArea = obj && getC4BumpArea(obj, &area);
    std::vector<UInt8> kept;
    if (hasArea) {
        // The original pixels are saved before everything outside the bump area is blackened; the
        // gold pass needs that outside part again.
        kept.assign(static_cast<const UInt8*>(buf.data),
                    static_cast<const UInt8*>(buf.data) + buf.height * buf.rowBytes);
        for (long y = 0; y < long(buf.height); ++y)
            for (long x = 0; x < long(buf.width); ++x)
                if (!insideInclusive(area, x, y)) setRGB(pixelAt(&buf, x, y), 0, 0, 0);
    }

    // The teaching disc is made from 95 percent of the diameter. For 90 at resolution 200 without
    // zoom, that is 85.5, an area of 11.48, truncated to 11.
    const long A = long(std::trunc(q7n::labelling::discArea(o.bumpDiameter * 0.95, o.zoomed())));
    const long c = o.minCount;
    // With a bump area both passes run, each on its own side of the area's border. Without one,
    // noBumpPCB decides: the gold pass when it is set, the bump pass otherwise.
    if (hasArea || !pattern) bumps = labeling(&buf, nullptr, threshold, references, zoneMap, A, c);

    BlobArray gold;
    if ((hasArea && !kept.empty()) || (!hasArea && pattern)) {
        std::vector<UInt8> secondPixels(buf.height * buf.rowBytes);
        vImage_Buffer second{secondPixels.data(), buf.height, buf.width, buf.rowBytes};
        if (hasArea) {
            // The second image is the complement of the first: black inside the area, original
            // pixels outside. A blob is therefore not reported by both passes. The outside pixels
            // also go back into the work image, which had been black there.
            for (long y = 0; y < long(buf.height); ++y)
                for (long x = 0; x < long(buf.width); ++x) {
                    UInt8* s = pixelAt(&second, x, y);
                    if (insideInclusive(area, x, y)) {
                        s[0] = 255;
                        setRGB(s, 0, 0, 0);
                    } else {
                        const UInt8* k = kept.data() + std::size_t(y) * buf.rowBytes + std::size_t(x) * 4;
                        std::memcpy(s, k, 4);
                        std::memcpy(pixelAt(&buf, x, y), k, 4);
                    }
                }
        } else {
            std::memcpy(secondPixels.data(), buf.data, secondPixels.size());
        }
        gold = labeling_goldpat(&second, threshold, c, true);
        // This changes just the image that the marks will be drawn on, so it has to follow both
        // passes. With noBumpPCB set the whole image is replaced, otherwise the part outside the
        // bump area.
        if (GWorldPtr target = q7n::labelling::labellingHooks().getTargetWorld(1, o.zoomed() ? 1 : 0)) {
            WorkWorld replacement(w, h);
            if (replacement.ok()) {
                replacement.copyFrom(target, r);
                vImage_Buffer rb = replacement.buffer();
                for (long y = 0; y < long(buf.height); ++y)
                    for (long x = 0; x < long(buf.width); ++x)
                        if (pattern || !hasArea || !insideInclusive(area, x, y))
                            std::memcpy(pixelAt(&buf, x, y), pixelAt(&rb, x, y), 4);
            }
        }
    }

    auto& hooks = q7n::labelling::labellingHooks();
    const auto& a = q7n::labelling::objectAccess();
    const bool analysis = obj && hooks.analysisOn();
    if (analysis) {
        // Puts the caller's port back at the end of this block, after the marked picture has been
        // drawn in the main window.
        const q7n::qd::SavedPort saved;
        if (WindowRef main = hooks.mainWindow()) SetPort(GetWindowPort(main));
        labeling_ng_picture(work.world(), r, obj, references, &bumps, &gold, extras);
        hooks.drawJpegPicture(a.ngPicture(obj), &o.viewRect);
        Button85();
        if (!hooks.openedC4Bump()) delay(30);
    }

    Judgement j;
    const SInt32 margin = sizeMargin();
    if (references)
        for (const BlobEntry& e : *references) {
            if (e.count2 == 0) {
                ++j.missing;
                continue;
            }
            // One reference can add to several counts, for instance both small and colour, so the
            // total counts failures and not bumps. A missing reference adds one and skips the
            // other checks.
            j.small += isSmall(o, e.count2);
            j.large += isLarge(o, e.count2, margin);
            j.colour += failsColour(o, e.RP);
            j.shape += failsAspect(o, e.rect2);
        }
    j.extra = long(bumps.size() + gold.size() + (extras ? extras->size() : 0));

    if (obj) {
        if (j.total() > 0) a.setNG(obj);
        // The flags are read again after setNG and after the marked picture may have set NG, so an
        // object already marked stays NG even when this total is 0.
        const bool ng = (q7n::labelling::readBumpObject(obj).flags & 0x8) != 0 || j.total() > 0;
        char text[1024];
        GetCStringsByKey(q7n::labelling::resultKey(ng, pattern), text);
        hooks.setUniInspectionResultMessage(ng ? 11 : 10, text);
        a.writeResult(obj, SInt16(ng ? 111 : 110), SInt32(j.total()));
        // With analysis on, the marked picture was already made from this work image; a second
        // call would darken it again.
        if (j.total() != 0 && !analysis)
            labeling_ng_picture(work.world(), r, obj, references, &bumps, &gold, extras);
    }
    // Gold pattern blobs add to the result written to the object but are not part of the returned
    // array.
    return bumps;
}

BlobArray labeling(PicHandle picture, Rect r, int threshold, BlobArray* references, SInt16* zoneMap,
                   OBJ** obj) {
    const short w = short(r.right - r.left), h = short(r.bottom - r.top);
    if (!picture || w <= 0 || h <= 0) return {};
    WorkWorld work(w, h);
    if (!work.ok()) return {};
    // The picture is drawn from the world's origin, so r gives just the size here, not the
    // position.
    Rect bounds{0, 0, h, w};
    q7n::labelling::labellingHooks().drawPictureInWorld(work.world(), picture, &bounds);
    vImage_Buffer buf = work.buffer();
    Rect area{};
    if (obj && getC4BumpArea(obj, &area))
        for (long y = 0; y < long(buf.height); ++y)
            for (long x = 0; x < long(buf.width); ++x)
                if (!insideInclusive(area, x, y)) setRGB(pixelAt(&buf, x, y), 0, 0, 0);
    // Follows the blackening, so that pixels outside the bump area have no influence on the
    // contrast stretch.
    labeling_filter(&buf, 0);
    const BumpObject o = readWithDiameters(obj);
    const long A = long(std::trunc(q7n::labelling::discArea(o.bumpDiameter * 0.95, o.zoomed())));
    // An A of 11 gives a minimum of 2. If A is below 4 the quotient is 0, which labelPass replaces
    // with 4.
    const long c = noBumpPCB == 1 ? A / 4 : 4;
    return labeling(&buf, nullptr, threshold, references, zoneMap, A, c);
}

namespace {

struct MaskRect {
    Rect rect;
    SInt16 kind;
};

// Kept between calls, so that a later maskByOtherFrame with a count can paint the same rectangles
// without collecting again.
std::vector<MaskRect>& maskList() {
    static std::vector<MaskRect> list;
    return list;
}

void keepMask(const Rect& r, SInt16 kind) {
    auto& list = maskList();
    // Rectangles beyond the limit are dropped silently; the stored ones are two pixels larger on
    // every side.
    if (int(list.size()) >= kMaxMaskRects) return;
    Rect grown = r;
    grown.top = short(grown.top - 2);
    grown.left = short(grown.left - 2);
    grown.bottom = short(grown.bottom + 2);
    grown.right = short(grown.right + 2);
    list.push_back({grown, kind});
}

void collectMasks(OBJ** obj, const Rect& frame, const Rect& objRect) {
    auto& list = maskList();
    // Cleared before the null test, so a null object leaves an empty list and not the previous
    // object's masks.
    list.clear();
    const auto& a = q7n::labelling::objectAccess();
    auto& hooks = q7n::labelling::labellingHooks();
    if (!obj) return;
    const BumpObject self = q7n::labelling::readBumpObject(obj);
    // The shift from object coordinates to those of the frame: a frame at left 0 and an object at
    // left 300 give -300.
    const short dh = short(frame.left - objRect.left), dv = short(frame.top - objRect.top);
    auto placed = [&](const BumpObject& x) {
        Rect r = x.rect;
        // Zoom is converted before the shift, because the shift is measured in this object's own
        // scale.
        if (x.zoomed() != self.zoomed()) {
            if (self.zoomed())
                hooks.unZoomToZoomRect(&r);
            else
                hooks.zoomToUnZoomRect(&r);
        }
        OffsetRect(&r, dh, dv);
        return r;
    };
    for (OBJ** x = a.headObj(); x; x = nextInList(x)) {
        if (x == obj) continue;
        const BumpObject other = q7n::labelling::readBumpObject(x);
        if (other.moveX != self.moveX || other.moveY != self.moveY) continue;
        Rect r = placed(other);
        // The inset copy serves just for the test against the frame; the mask itself keeps the
        // full rectangle.
        Rect inner = r;
        InsetRectPercent(&inner, 80);
        if (!RectInRect(&inner, &frame)) continue;
        // For this kind the members are masked one by one in place of the whole rectangle, with
        // their own kinds, so a member of kind 1 becomes an oval. They are not tested against the
        // frame individually.
        if (other.kind == 14) {
            for (OBJ** member : a.packMembers(x)) {
                if (!member) continue;
                const BumpObject m = q7n::labelling::readBumpObject(member);
                keepMask(placed(m), m.kind);
            }
        } else {
            keepMask(r, other.kind);
        }
    }
}

} // namespace

int maskByOtherFrame(OBJ** obj, GWorldPtr first, GWorldPtr second, GWorldPtr third, Rect frame, Rect objRect,
                     int count) {
    // A count of 0 does nothing, -1 collects the masks afresh, and a positive count reuses the
    // last collection. The return value can be passed back as the count of a later call, as long
    // as no other collection has happened in between.
    if (count == 0) return 0;
    if (count == -1) {
        collectMasks(obj, frame, objRect);
        if (maskList().empty()) return 0;
        count = int(maskList().size());
    }
    // A count beyond what the last collection kept paints only what it kept.
    const int n = std::clamp(count, 0, int(maskList().size()));
    if (n == 0) return 0;
    // The loop changes the current world for each target, and this restores the caller's when the
    // function returns.
    const q7n::qd::SavedGWorld saved;
    for (GWorldPtr world : {first, second, third}) {
        if (!world) continue;
        SetGWorld(world, nullptr);
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        for (int i = 0; i < n; ++i) {
            const MaskRect& m = maskList()[std::size_t(i)];
            if (m.kind == 1)
                PaintOval(&m.rect);
            else
                PaintRect(&m.rect);
        }
    }
    return n;
}
