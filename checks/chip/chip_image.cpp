// The chip image operations. The fillet tables are process-wide state of the main thread: they
// are rebuilt only when the configured fillet detection level changes.
#include "checks/chip/chip_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "camera/doal_worlds.h"
#include "checks/chip/chip_drawing.h"
#include "checks/chip/chip_param.h"
#include "checks/chip/chip_pixels.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/fills_lbp.h"
#include "checks/matching/filters.h"
#include "checks/matching/ic_image_ops.h"
#include "checks/matching/intensity_profiles.h"
#include "checks/matching/point_ops.h"
#include "inspection/angle_world.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/settings/sys_config.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/quickdraw.h"

using q7n::chip::OwnedBuffer;

namespace {

// The configured level is read as a signed 8-bit number, so it cannot equal this value and the
// first request builds the tables.
constexpr int kCiFilletLevelUnset = -9999;
constexpr int kCiMaxFilletRecords = 100;
constexpr short kCiChipKind = kKindCHIP;

// The fillet state: the 1.5 power kernel and the two level tables.
UInt8 gFilletKernel[256];
bool maked_camma = false;
UInt8 Gammma_table1[256];
UInt8 Gammma_table2[256];
int gLastFilletDetectLevel = kCiFilletLevelUnset;
long gFilletTableBuilds = 0;

// Both globals must be non-zero. The answer decides which channel has to dominate in a fillet
// pixel, red under single lighting and blue under dual, and which tone table each channel goes
// through.
bool ciDualLighting() {
    return gHasDOAL2 != 0 && gMMCBIs198_RGB != 0;
}

void ciBuildKernel() {
    if (maked_camma) return;
    // The power darkens the middle tones and keeps the ends: 128 becomes 91, while 0 and 255 stay.
    // No setting enters into it, so one build is enough.
    for (int j = 0; j < 256; ++j)
        gFilletKernel[j] = UInt8(std::min(std::rint(std::pow(j / 255.0, 1.5) * 255.0), 255.0));
    maked_camma = true;
}

UInt8 ciGammaEntry(int j, double exponent) {
    return UInt8(std::clamp(std::rint(std::pow(j / 255.0, exponent) * 255.0), 0.0, 255.0));
}

// The level is used as stored, clamped to what the configuration panel offers.
void ciRebuildTablesFor(int level) {
    if (level == gLastFilletDetectLevel) return;
    // The clamp keeps both divisors below between 0.8 and 1.2, so neither can reach 0.
    const double d = std::clamp(level, -20, 20) / 100.0;
    for (int j = 0; j < 256; ++j) {
        // At level 20, 128 becomes 144 in table 1 and 108 in table 2. With red through table 1 and
        // the others through table 2, a higher level makes red dominate more easily and so marks
        // more pixels.
        Gammma_table1[j] = ciGammaEntry(j, 1.0 / (1.0 + d));
        Gammma_table2[j] = ciGammaEntry(j, 1.0 / (1.0 - d));
    }
    // The level is remembered unclamped, so a change from 25 to 30 rebuilds the tables although
    // both are treated as 20.
    gLastFilletDetectLevel = level;
    ++gFilletTableBuilds;
}

// The 0..1 row profile of the band's columns over every image row.
std::vector<float> ciBandRowProfile(const vImage_Buffer& b, Rect columns, int mode) {
    const int h = int(b.height);
    std::vector<float> out(std::size_t(h), 0.0f);
    const Rect band{0, columns.left, short(h), columns.right};
    const int w = band.right - band.left;
    // An empty band or a failed sampling returns zeros, so the caller can index h entries in
    // either case.
    if (w <= 0) return out;
    const bool dual = ciDualLighting();
    float* p = vImageSampling_Y(&b, band, false, dual ? 1 : 0);
    if (!p) return out;
    // Under dual lighting a non-zero mode adds the channel 3 profile to that of channel 1, with
    // negative entries taken as 0.
    if (dual && mode != 0) {
        if (float* blue = vImageSampling_Y(&b, band, false, 3)) {
            for (int y = 0; y < h; ++y) p[y] += std::max(blue[y], 0.0f);
            std::free(blue);
        }
    }
    // Dividing by the width times 255 turns a row's sum into its mean brightness: a sum of 1275
    // over 10 columns gives 0.5.
    const float scale = float(w) * 255.0f;
    for (int y = 0; y < h; ++y) out[std::size_t(y)] = p[y] / scale;
    std::free(p);
    Sampling_LPF(out.data(), h);
    return out;
}

// The fillet detection of one pass over a search rectangle; returns the pixels marked.
long ciMarkFillets(const vImage_Buffer& f, const vImage_Buffer* g2, const vImage_Buffer& mask, Rect r,
                   bool dual, bool subtract) {
    long n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint8_t* p = q7n::chip::chipPixel(f, r.left, y);
        std::uint8_t* m = q7n::chip::chipPixel(mask, r.left, y);
        for (int x = r.left; x < r.right; ++x, p += 4, m += 4) {
            const int red = p[1], green = p[2], blue = p[3];
            int e = red;
            if (!dual && subtract && g2) {
                const std::uint8_t* q = q7n::chip::chipPixel(*g2, x, y);
                // The kernel value of the mean brightness in g2 is taken off the red: a mean of
                // 128 costs 91. The result may be negative, and then the test below cannot pass.
                e = red - gFilletKernel[(q[1] + q[2] + q[3]) / 3];
            }
            // The leading channel must beat both others by more than a fifth: with e at 200, green
            // and blue must both be below 160. Dual lighting asks the same of blue against green
            // and red. A black pixel fails because the comparison is strict.
            const bool fillet =
                dual ? (green < blue * 0.8 && e < blue * 0.8) : (green < e * 0.8 && blue < e * 0.8);
            if (fillet) {
                // Pixels that fail the test are left as they are, so a second pass over the same
                // mask adds to the marks of the first.
                m[0] = m[1] = m[2] = m[3] = 255;
                ++n;
            }
        }
    }
    return n;
}

void ciClearRect(const vImage_Buffer& b, Rect r) {
    // Callers may pass rectangles that reach outside the buffer; without the clip the row writes
    // would run past its pixels.
    r = q7n::chip::chipClip(r, int(b.width), int(b.height));
    for (int y = r.top; y < r.bottom; ++y)
        std::memset(q7n::chip::chipPixel(b, r.left, y), 0, std::size_t(std::max(0, r.right - r.left)) * 4);
}

bool ciWhite(const vImage_Buffer& b, int x, int y) {
    // One channel is enough, because ciMarkFillets and ciClearRect write the same value to all
    // four bytes.
    return q7n::chip::chipPixel(b, x, y)[1] == 255;
}

// Keeps the columns of M2 next to the electrode that the budget k covers (each column costs its
// share of the fullest column) and clears the rest of the search rectangle.
void ciCutAtElectrode(const vImage_Buffer& m2, Rect search, double k, int n, bool leftSide) {
    const int w = search.right - search.left;
    if (w <= 0) return;
    n = std::clamp(n, 0, w);
    int kept = 0;
    if (n > 0) {
        const Rect near = leftSide ? Rect{search.top, short(search.right - n), search.bottom, search.right}
                                   : Rect{search.top, search.left, search.bottom, short(search.left + n)};
        float* p = vImageSampling_X(&m2, near);
        if (p) {
            float mx = 0;
            for (int i = 0; i < n; ++i) mx = std::max(mx, p[i]);
            for (int step = 0; step < n; ++step) {
                // The walk starts at the electrode and goes outwards, so the left side begins with
                // its last column and the right side with its first.
                const int i = leftSide ? n - 1 - step : step;
                const double v = mx > 0 ? p[i] / mx : 0.0;
                // With a budget of 1.5 and column sums of 100, 80 and 40 from the electrode
                // outwards, the first costs 1.0 and leaves 0.5; the second would cost 0.8, so one
                // column is kept. Columns without white pixels cost nothing.
                if (k - v < 0) break;
                k -= v;
                ++kept;
            }
            std::free(p);
        }
    }
    // If nothing was kept, because n was 0 or the sampling failed, the whole search rectangle is
    // cleared.
    if (leftSide)
        ciClearRect(m2, Rect{search.top, search.left, search.bottom, short(search.right - kept)});
    else
        ciClearRect(m2, Rect{search.top, short(search.left + kept), search.bottom, search.right});
}

bool ciRectsMeet(const Rect& a, const Rect& b) {
    // Right and bottom are exclusive, so rectangles that only share an edge do not meet.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

long ciArea(const Rect& r) {
    return q7n::chip::chipRectEmpty(r) ? 0 : long(r.bottom - r.top) * (r.right - r.left);
}

Rect ciIntersection(const Rect& a, const Rect& b) {
    Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
           std::min(a.right, b.right)};
    if (q7n::chip::chipRectEmpty(r)) r = Rect{0, 0, 0, 0};
    return r;
}

// Labels the white blobs of the mask; records of more than 4 pixels, at most 100.
std::vector<ChipLabelRecord> ciLabelBlobs(const vImage_Buffer& mask, const vImage_Buffer& f) {
    const int w = int(mask.width), h = int(mask.height);
    std::vector<UInt16> labels(std::size_t(w) * std::size_t(h), 0);
    std::vector<ChipLabelRecord> out;
    UInt16 next = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!ciWhite(mask, x, y) || labels[std::size_t(y) * std::size_t(w) + std::size_t(x)] != 0)
                continue;
            // Labels are 16 bits wide and 0 means unlabelled, so the search ends before the
            // counter can wrap to 0.
            if (next == 0xFFFF) return out;
            ++next;
            long count = 0;
            const Rect box = vImageFill(&mask, labels.data(), next, x, y, 255, 0, false, &count);
            // A blob dropped here has already used up its label. Scanning goes on after the
            // hundredth record, so the blobs kept are the first ones in row order.
            if (count <= 4 || int(out.size()) >= kCiMaxFilletRecords) continue;
            ChipLabelRecord rec{};
            rec.count = count;
            rec.rect = box;
            rec.label = next;
            std::vector<long> rows(std::size_t(h), 0), cols(std::size_t(w), 0);
            long sum[3] = {0, 0, 0};
            for (int yy = std::max<int>(box.top, 0); yy < std::min<int>(box.bottom, h); ++yy)
                for (int xx = std::max<int>(box.left, 0); xx < std::min<int>(box.right, w); ++xx) {
                    // Another blob can reach into this box, so membership goes by the label and
                    // not by the white pixel.
                    if (labels[std::size_t(yy) * std::size_t(w) + std::size_t(xx)] != next) continue;
                    ++rows[std::size_t(yy)];
                    ++cols[std::size_t(xx)];
                    const std::uint8_t* p = q7n::chip::chipPixel(f, xx, yy);
                    sum[0] += p[1];
                    sum[1] += p[2];
                    sum[2] += p[3];
                }
            long acc = 0;
            for (int yy = 0; yy < h; ++yy)
                if ((acc += rows[std::size_t(yy)]) * 2 >= count) {
                    rec.medianRow = short(yy);
                    break;
                }
            acc = 0;
            for (int xx = 0; xx < w; ++xx)
                if ((acc += cols[std::size_t(xx)]) * 2 >= count) {
                    rec.medianCol = short(xx);
                    break;
                }
            // The middle of the image decides the side, 0 for left and 1 for right, whatever the
            // position of the electrodes.
            rec.flag = rec.medianCol < w / 2 ? 0 : 1;
            rec.color[0] = 0;
            // The mean colour comes from the fillet image, not the mask. The count is above 4
            // here, so the division is defined.
            for (int c = 0; c < 3; ++c) rec.color[c + 1] = UInt8(sum[c] / count);
            out.push_back(rec);
        }
    }
    return out;
}

// The fillet of one side while it is put together. The first blob accepted sets every field; later
// ones shift row and col, add to the count and widen rect, but color stays that of the first.
struct CiFilletCollection {
    bool any = false;
    long count = 0;
    Rect rect{};
    int row = 0, col = 0;
    UInt8 color[4]{};
};

void ciCollect(CiFilletCollection& c, const ChipLabelRecord& r, const Rect& zone) {
    // A blob may also join by meeting what is already collected, so a fillet can grow out of the
    // zone piece by piece and the result depends on the order of the records.
    if (!ciRectsMeet(r.rect, zone) && !(c.any && ciRectsMeet(r.rect, c.rect))) return;
    if (!c.any) {
        c.any = true;
        c.count = r.count;
        c.rect = r.rect;
        c.row = r.medianRow;
        c.col = r.medianCol;
        std::memcpy(c.color, r.color, 4);
        return;
    }
    const double v = double(r.count) / double(c.count);
    const double inside = double(ciArea(ciIntersection(r.rect, zone))) / double(std::max(1L, ciArea(r.rect)));
    // With 1000 pixels collected, a blob of 400 joins on size alone, one of 50 only if more than
    // 90% of its rectangle lies in the zone, and one of 5 is refused. The count grows with each
    // blob that joins, which raises the bar for the next.
    if (!(v > 0.3 || (inside > 0.9 && v > 0.01))) return;
    // The centre moves by half the blob's relative size: from row 40 towards a blob at row 60 with
    // v at 0.4 it moves 4 rows, to 44.
    c.row += int(std::rintf(float((r.medianRow - c.row) * v * 0.5)));
    c.col += int(std::rintf(float((r.medianCol - c.col) * v * 0.5)));
    c.count += r.count;
    c.rect = q7n::chip::chipUnion(c.rect, r.rect);
}

void ciStoreFillet(ChipPart& part, const CiFilletCollection& c) {
    // The part is reset first, so a side without a blob does not keep an earlier measurement.
    part = ChipPart{};
    if (!c.any) return;
    part.gravity = Point{short(c.row), short(c.col)};
    part.rect = c.rect;
    part.size = UInt16(c.count & 0xFFFF);
    part.color[0] = 0;
    for (int i = 1; i < 4; ++i) part.color[i] = c.color[i];
}

} // namespace

// Copies the object's picture out of the chosen world and returns it at least as wide as high. On
// success the caller owns buffer->data and releases it with free; on failure the buffer is left
// empty. Whatever the buffer held before is overwritten without being released, so pass one that
// owns nothing.
Boolean GetTargetVimage(OBJ** obj, short worldKind, vImage_Buffer* buffer) {
    if (!buffer) return false;
    *buffer = vImage_Buffer{nullptr, 0, 0, 0};
    if (!obj || !*obj) return false;
    const bool zoomed = ((**obj).flags & kObjFlagZoomed) != 0;
    GWorldPtr world = GetTargetWorld(UInt8(worldKind), zoomed ? 1 : 0);
    if (!world) return false;
    Rect r = (**obj).rect;
    GWorldPtr turned = nullptr;
    if ((**obj).rollAngle % 90 != 0) {
        // The turned copy is built around the upright base rectangle of an angled object.
        const Rect base = q7n::chip::chipRectEmpty((**obj).rect2) ? (**obj).rect : (**obj).rect2;
        // ForAngleWorld is given the object and no rectangle, so the base rectangle is put into
        // the object for the call. The old one goes back straight after it, before the result is
        // even tested.
        const Rect saved = (**obj).rect;
        (**obj).rect = base;
        turned = ForAngleWorld(obj, world, 0, 0);
        (**obj).rect = saved;
        // If no turned copy was made, r stays the object's own rectangle and the copy below is
        // taken from the unturned world.
        if (turned) r = base;
    }
    const OSErr err = CopyWorld2Vimage(turned ? turned : world, r, buffer);
    // The turned world is only needed for the copy and is released before the error test, so the
    // failing path does not leak it.
    if (turned) DisposeGWorld(turned);
    if (err != noErr || !buffer->data) {
        *buffer = vImage_Buffer{nullptr, 0, 0, 0};
        return false;
    }
    // The chip code looks for the electrodes at the left and right, so an upright picture gets a
    // quarter turn to lay its long side along x.
    if (buffer->height > buffer->width) {
        vImage_Buffer quarter{};
        if (vImageRotate90(buffer, &quarter, 1) != 0 || !quarter.data) {
            std::free(buffer->data);
            *buffer = vImage_Buffer{nullptr, 0, 0, 0};
            return false;
        }
        // The turned pixels are in a block of their own, so the old block must be freed before its
        // pointer is overwritten.
        std::free(buffer->data);
        *buffer = quarter;
    }
    return true;
}

// Shifts the brightness so that the mean of the three colour channels comes to about 128, then
// stretches the contrast and applies the gamma unless power is 0. With a mean of 100 the shift is
// 28: 50 becomes 78, and with a limit of 200 a value of 190 stops at 200.
void vImage_Equalization(vImage_Buffer* buffer, int limit, double power) {
    if (!q7n::chip::chipUsable(buffer)) return;
    const int w = int(buffer->width), h = int(buffer->height);
    long long sum = 0;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* p = q7n::chip::chipPixel(*buffer, 0, y);
        for (int x = 0; x < w; ++x, p += 4) sum += p[1] + p[2] + p[3];
    }
    const int shift = int(128 - sum / (3LL * w * h));
    UInt8 table[256];
    for (int c = 0; c < 256; ++c)
        table[c] = UInt8(std::min(std::max(c + shift, 0), std::clamp(limit, 0, 255)));
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = q7n::chip::chipPixel(*buffer, 0, y);
        for (int x = 0; x < w; ++x, p += 4) {
            p[1] = table[p[1]];
            p[2] = table[p[2]];
            p[3] = table[p[3]];
        }
    }
    ContrastStretch(buffer);
    if (power != 0) vImage_Gamma(buffer, power);
}

// Finds the top and bottom of an electrode from the row brightness of its columns. The rectangle's
// left and right choose the columns and are not changed; its incoming top and bottom play no part,
// as the profile covers the full height. An unusable buffer or an empty column range leaves the
// rectangle as it was.
void PoleTopBottom(const vImage_Buffer* buffer, Rect* rect, int mode) {
    if (!rect || !q7n::chip::chipUsable(buffer)) return;
    const int h = int(buffer->height);
    Rect columns = *rect;
    columns.left = short(std::max<int>(columns.left, 0));
    columns.right = short(std::min<int>(columns.right, int(buffer->width)));
    if (columns.right <= columns.left) return;
    const std::vector<float> p = ciBandRowProfile(*buffer, columns, mode);
    float mn = 1.0f, mx = 0.0f;
    for (float v : p) {
        if (v < 0) continue;
        mn = std::min(mn, v);
        mx = std::max(mx, v);
    }
    // The edge is set halfway between the darkest and brightest row: 0.2 and 0.8 give 0.5.
    const float threshold = (mn + mx) * 0.5f;
    int top = 0;
    // Both searches start at the middle row and stop at the first row at or below the threshold,
    // which is still included. Without such a row the edge of the image is used. If the middle row
    // is itself that dark, the result is this one row.
    for (int y = h / 2; y >= 0; --y)
        if (p[std::size_t(y)] <= threshold) {
            top = y;
            break;
        }
    int bottom = h;
    for (int y = h / 2; y < h; ++y)
        if (p[std::size_t(y)] <= threshold) {
            bottom = y + 1;
            break;
        }
    rect->top = short(top);
    rect->bottom = short(bottom);
}

int lastFilletDetectLevel() {
    return gLastFilletDetectLevel;
}

long filletTableBuilds() {
    return gFilletTableBuilds;
}

// Any value but 2 gives table 1. The pointer leads to the shared table, so its contents change
// when the level does.
const UInt8* filletGammaTable(int which) {
    return which == 2 ? Gammma_table2 : Gammma_table1;
}

// Detects the fillets beside the two electrodes and stores them in chip. Pixels are marked by
// colour in a mask, the mask is eroded and cut back towards the electrodes, and the remaining
// blobs are gathered into one fillet per side. The electrode parts of chip must be filled
// beforehand, since the zone for gathering is built from them. An early return leaves the fillet
// parts as they were.
void fillet_fill(OBJ** obj, const Rect* pole1, const Rect* pole3, vImage_Buffer* buffer, Chip* chip) {
    if (!obj || !pole1 || !pole3 || !chip) return;
    OwnedBuffer f;
    if (!GetTargetVimage(obj, 9, f.out()) || !f.valid()) return;
    vImageBlur(f.get(), 7);
    const int width = f.width(), height = f.height();
    const bool dual = ciDualLighting();

    Rect area = q7n::chip::chipUnion(*pole1, *pole3);
    if (FitRect(&area)) DebugPrintf("fillet_fill invalid pole\n");
    const int aw = area.right - area.left;
    // This is an eighth of the mean electrode height: two electrodes 32 rows high add 4 rows above
    // and below.
    const int grow = ((pole1->bottom - pole1->top) + (pole3->bottom - pole3->top)) / 16;
    // The width was taken before either edge moves, so both sides grow alike: electrodes spanning
    // 90 columns get 30 more on each side.
    area.left = short(area.left - aw / 3);
    area.right = short(area.right + aw / 3);
    area.top = short(area.top - grow);
    area.bottom = short(area.bottom + grow);
    area = q7n::chip::chipClip(area, width, height);
    // Each search rectangle runs from the widened area's edge to one column inside its electrode,
    // so fillet pixels right at the electrode's edge are covered.
    const Rect search[2] = {
        Rect{area.top, area.left, area.bottom, short(std::min(pole1->left + 1, width))},
        Rect{area.top, short(std::max(pole3->right - 1, 0)), area.bottom, area.right},
    };
    if (q7n::chip::chipRectEmpty(search[0]) || q7n::chip::chipRectEmpty(search[1])) return;

    OwnedBuffer g2;
    // The second image only serves the subtraction under single lighting. It is read at the same
    // coordinates as the fillet image, so one of another size is dropped and the detection runs
    // without subtraction.
    if (!dual && (!GetTargetVimage(obj, 2, g2.out()) || g2.width() != width || g2.height() != height))
        g2.reset();

    ciBuildKernel();
    const int level = SInt8(q7n::config::get<std::int8_t>(kConfigChipFilletDetectLevel));
    ciRebuildTablesFor(level);
    // At level 0 both tables are the identity, so the pass is skipped.
    if (level != 0) {
        // The toning changes the fillet image itself, from which the blob colours are later
        // averaged, so the stored fillet colours depend on the level too.
        for (const Rect& r : search)
            for (int y = r.top; y < r.bottom; ++y) {
                std::uint8_t* p = q7n::chip::chipPixel(*f.get(), r.left, y);
                for (int x = r.left; x < r.right; ++x, p += 4) {
                    if (dual) {
                        p[1] = Gammma_table2[p[1]];
                        p[2] = Gammma_table2[p[2]];
                        p[3] = Gammma_table1[p[3]];
                    } else {
                        p[1] = Gammma_table1[p[1]];
                        p[2] = Gammma_table2[p[2]];
                        p[3] = Gammma_table2[p[3]];
                    }
                }
            }
    }

    OwnedBuffer mask = q7n::chip::newChipBuffer(width, height);
    if (!mask.valid()) return;
    const vImage_Buffer* g2p = g2.valid() ? g2.get() : nullptr;
    long counts[2];
    for (int i = 0; i < 2; ++i) counts[i] = ciMarkFillets(*f.get(), g2p, *mask.get(), search[i], dual, true);
    if (!dual) {
        // The first pass stands only if both sides marked more than 30% of their search area, that
        // is more than 300 of 1000 pixels. Otherwise a second pass runs without the subtraction,
        // which marks more easily.
        const bool enough = counts[0] != 0 && counts[1] != 0 &&
                            double(counts[0]) > 0.3 * double(ciArea(search[0])) &&
                            double(counts[1]) > 0.3 * double(ciArea(search[1]));
        if (!enough) {
            // If both sides had marks, but too few, they are wiped and the second pass starts
            // afresh. If one side had none, the marks of the other stay and the second pass adds
            // to them.
            if (counts[0] != 0 && counts[1] != 0)
                ciClearRect(*mask.get(), Rect{0, 0, short(height), short(width)});
            for (int i = 0; i < 2; ++i) ciMarkFillets(*f.get(), g2p, *mask.get(), search[i], dual, false);
        }
    }

    // The erosion works on a copy, because the uneroded mask is still needed to decide which
    // pixels come back.
    OwnedBuffer m2 = q7n::chip::copyChipBuffer(*mask.get());
    if (!m2.valid()) return;
    vImageErode(m2.get(), 3, 3);
    // The erosion eats the electrode's own fillet edge; a pixel there comes back when the mask
    // holds it one row higher.
    const Rect poles[2] = {*pole1, *pole3};
    for (int i = 0; i < 2; ++i) {
        const Rect in = q7n::chip::chipClip(Rect{short(poles[i].top + 2), short(poles[i].left + 2),
                                                 short(poles[i].bottom - 2), short(poles[i].right - 2)},
                                            width, height);
        // Starting at row 1 keeps the look at the row above inside the mask.
        for (int y = std::max<int>(in.top, 1); y < in.bottom; ++y)
            for (int x = in.left; x < in.right; ++x) {
                if (!ciWhite(*mask.get(), x, y) || ciWhite(*m2.get(), x, y)) continue;
                // For the left electrode the pixel tested lies one row up and one column to the
                // right, for the right electrode straight above. It is read from the unchanged
                // mask, so a restored pixel cannot bring back others.
                const int sx = i == 0 ? std::min(x + 1, width - 1) : x;
                if (ciWhite(*mask.get(), sx, y - 1))
                    std::memset(q7n::chip::chipPixel(*m2.get(), x, y), 255, 4);
            }
    }

    const int l1 = pole1->right - pole1->left, l3 = pole3->right - pole3->left;
    // The budget is three quarters of the mean electrode length, in full columns: lengths of 20
    // and 24 give 16.5, and n then allows at most 17 columns, or fewer if the search rectangle is
    // narrower.
    const double k = double(std::rintf(float(l1 + l3) * 0.5f)) * 0.75;
    for (int i = 0; i < 2; ++i) {
        const int n = std::min(int(std::rintf(float(k + 0.5))), search[i].right - search[i].left);
        ciCutAtElectrode(*m2.get(), search[i], k, n, i == 0);
    }

    std::vector<ChipLabelRecord> records = ciLabelBlobs(*m2.get(), *f.get());
    // With more than two blobs the larger go first, because the first one collected on a side
    // gives the colour and the size that later ones are measured against.
    if (records.size() > 2) LabelingSort_count(records.data(), int(records.size()));

    Rect zone =
        q7n::chip::chipUnion(chip->parts[kChipLeftElectrode].rect, chip->parts[kChipRightElectrode].rect);
    zone.top = short(std::max(0, zone.top - (zone.bottom - zone.top) / 4));
    zone.bottom = short(std::min(height, zone.bottom + (zone.bottom - zone.top) / 4));
    const int longer =
        std::max(chip->parts[kChipLeftElectrode].rect.right - chip->parts[kChipLeftElectrode].rect.left,
                 chip->parts[kChipRightElectrode].rect.right - chip->parts[kChipRightElectrode].rect.left);
    // The zone reaches beyond the electrodes by the length of the longer one: lengths of 20 and 24
    // widen it by 24 columns on each side, as far as the image allows.
    zone.left = short(std::max(0, zone.left - longer));
    zone.right = short(std::min(width, zone.right + longer));

    CiFilletCollection sides[2];
    for (const ChipLabelRecord& r : records) ciCollect(sides[r.flag == 0 ? 0 : 1], r, zone);
    ciStoreFillet(chip->parts[kChipLeftFillet], sides[0]);
    ciStoreFillet(chip->parts[kChipRightFillet], sides[1]);

    // The drawing comes after the results are stored and does not affect them. It paints the
    // pixels left after the cut in magenta, limited to the area that both buffers cover.
    if ((paintView() & 0x02) && q7n::chip::chipUsable(buffer)) {
        for (const Rect& r0 : search) {
            const Rect r = q7n::chip::chipClip(r0, std::min(width, int(buffer->width)),
                                               std::min(height, int(buffer->height)));
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    if (ciWhite(*m2.get(), x, y)) {
                        std::uint8_t* p = q7n::chip::chipPixel(*buffer, x, y);
                        p[0] = 255;
                        p[1] = 255;
                        p[2] = 0;
                        p[3] = 255;
                    }
        }
    }
}

Boolean makeBodyRGB(OBJ** obj, const void* picture) {
    if (!obj || !*obj || !picture || (**obj).kind != kCiChipKind) return false;
    OwnedBuffer image;
    if (!GetTargetVimage(obj, 1, image.out())) return true;
    // The measurement goes into a local record, of which only the three colour channels of the
    // body are passed on.
    Chip measured{};
    if (makeChipParam(obj, image.get(), &measured) != 1) return false;
    const UInt8* c = measured.parts[kChipBody].color;
    return addBody_Color(obj, c[1], c[2], c[3]);
}

// Copies channel 1 into a block without row padding, so pixel x of row y is at y * w + x. The
// caller releases it with free; an unusable buffer or a failed allocation gives null.
double* vImageDataToDouble(const vImage_Buffer* buffer) {
    if (!q7n::chip::chipUsable(buffer)) return nullptr;
    const std::size_t w = buffer->width, h = buffer->height;
    auto* out = static_cast<double*>(std::malloc(w * h * sizeof(double)));
    if (!out) return nullptr;
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* p = q7n::chip::chipPixel(*buffer, 0, int(y));
        for (std::size_t x = 0; x < w; ++x, p += 4) out[y * w + x] = p[1];
    }
    return out;
}

// Divides the values by a typical magnitude: the mean of the magnitudes to the power 0.1, taken
// back by the power 10. The small power and the cap tau keep a few large values from ruling the
// result, while the values themselves are not capped. If all are 4 or -4 and tau is 10, the
// divisor is 4 and they become 1 or -1.
void PS_Equalisation(double* values, std::size_t count, double tau) {
    if (!values || count == 0) return;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += std::pow(std::min(std::fabs(values[i]), tau), 0.1);
    const double d = std::pow(sum / double(count), 10.0);
    // Values that are all 0 stay as they are instead of being divided by 0.
    if (d <= 0) return;
    for (std::size_t i = 0; i < count; ++i) values[i] /= d;
}

// Replaces the picture with a grey one that keeps local detail and evens out the lighting,
// computed from the red channel: gamma, difference of two blurs, normalising, soft limiting and a
// stretch to 0..255. The work is done on a copy and the buffer is written only in the last loop,
// so a return of false leaves it unchanged.
Boolean PreprocessingSequence(vImage_Buffer* buffer) {
    if (!q7n::chip::chipUsable(buffer)) return false;
    OwnedBuffer a = q7n::chip::copyChipBuffer(*buffer);
    if (!a.valid()) return false;
    vImage_Gamma(a.get(), 0.2);
    double* red = vImageDataToDouble(a.get());
    if (!red) return false;
    const int w = a.width(), h = a.height();
    const std::size_t n = std::size_t(w) * std::size_t(h);
    std::vector<double> d;
    // The matrix only wraps the malloc'ed block and does not free it, so an exception from OpenCV
    // has to be caught here for red to be released.
    try {
        const cv::Mat src(h, w, CV_64F, red);
        cv::Mat ga, gb;
        cv::GaussianBlur(src, ga, cv::Size(0, 0), 1.0, 1.0, cv::BORDER_REPLICATE);
        cv::GaussianBlur(src, gb, cv::Size(0, 0), 2.0, 2.0, cv::BORDER_REPLICATE);
        // The wider blur holds the slow changes in brightness; taking it away leaves edges and
        // fine structure, and an even area comes to about 0.
        const cv::Mat diff = ga - gb;
        d.assign(diff.begin<double>(), diff.end<double>());
    } catch (...) {
        std::free(red);
        return false;
    }
    std::free(red);
    PS_Equalisation(d.data(), n, 255.0);
    // The second round, with the cap at 10 on values already normalised, lessens the weight of the
    // outliers that remain.
    PS_Equalisation(d.data(), n, 10.0);
    double mn = 0, mx = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // This bends the values into -10..10 and hardly touches small ones: 1 stays near 0.997,
        // while 50 becomes about 9.999.
        d[i] = 10.0 * std::tanh(d[i] / 10.0);
        mn = i == 0 ? d[i] : std::min(mn, d[i]);
        mx = i == 0 ? d[i] : std::max(mx, d[i]);
    }
    const double range = mx - mn;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = q7n::chip::chipPixel(*buffer, 0, y);
        for (int x = 0; x < w; ++x, p += 4) {
            // With a lowest value of -4 and a highest of 6, a 1 becomes 5 / 10 * 255 and is stored
            // as 127. If all values are equal the range is 0 and the picture turns black.
            const double v =
                range > 0
                    ? (d[std::size_t(y) * std::size_t(w) + std::size_t(x)] + std::fabs(mn)) / range * 255.0
                    : 0.0;
            p[1] = p[2] = p[3] = UInt8(std::clamp(v, 0.0, 255.0));
        }
    }
    return true;
}

// Sorts the largest blobs first; the sort is stable, so blobs of equal size keep their order.
void LabelingSort_count(ChipLabelRecord* records, int count) {
    if (!records || count < 2) return;
    std::stable_sort(records, records + count,
                     [](const ChipLabelRecord& a, const ChipLabelRecord& b) { return a.count > b.count; });
}

// Puts flag 0 before flag 1 and keeps the order within each, so records already sorted by count
// stay largest first on both sides.
void LabelingSort_flag(ChipLabelRecord* records, int count) {
    if (!records || count < 2) return;
    std::stable_sort(records, records + count,
                     [](const ChipLabelRecord& a, const ChipLabelRecord& b) { return a.flag < b.flag; });
}
