// The horizontal-LED bubble check and the terminal edge cleaning.
//
// Both label white regions with the toolkit's seed fill (8-connected, R = G = B = 255). The fill's
// 16-bit labels wrap on pictures of many regions, so every region is also given its own number in
// a 32-bit owner map the moment it is filled: pixels that a later region shares a 16-bit label with
// are told apart by that map.
#include "checks/led/led_horizontal.h"
#include "checks/led/led_bubbles.h"
#include "checks/led/led_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "checks/chip/lead_gap.h"
#include "checks/led/led_reference.h"
#include "checks/matching/fills_lbp.h"
#include "checks/matching/filters.h"
#include "checks/matching/ic_image_ops.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/settings/board_units.h"
#include "platform/qd/gport.h"
#include "platform/toolbox/quickdraw.h"

// Named rather than anonymous: the build compiles several files as one.
namespace q7n::led::horizontal_detail {
namespace {

constexpr int kKeptBubbles = 99;
constexpr int kGateDifference = 30;
constexpr int kEdgeLevel = 196;

inline int grey(const UInt8* p) {
    return (p[1] + p[2] + p[3]) / 3;
}
inline void setAll(UInt8* p, UInt8 a, UInt8 v) {
    p[0] = a, p[1] = v, p[2] = v, p[3] = v;
}

struct Region {
    long count = 0;
    Rect box{};
};

// The white regions of a buffer in scan order (row by row, left to right by seed) and the owner of
// every pixel (region index + 1, 0 for none).
struct Regions {
    std::vector<Region> list;
    std::vector<int32_t> owner;
    std::size_t width = 0;

    int32_t at(std::size_t x, std::size_t y) const { return owner[y * width + x]; }

    // Calls f(x, y) for every pixel of region i.
    template <typename F> void forEachPixel(std::size_t i, F f) const {
        const Rect& r = list[i].box;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (at(std::size_t(x), std::size_t(y)) == int32_t(i + 1)) f(x, y);
    }
};

Regions labelWhite(const vImage_Buffer& b) {
    Regions out;
    const std::size_t W = b.width, H = b.height;
    out.width = W;
    out.owner.assign(W * H, 0);
    std::vector<UInt16> labels(W * H, 0);
    UInt16 next = 0;
    for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x) {
            const UInt8* p = q7n::led::ledPixel(b, x, y);
            if (labels[y * W + x] != 0 || p[1] != 255 || p[2] != 255 || p[3] != 255) continue;
            next = UInt16(next == 65535 ? 1 : next + 1);
            long count = 0;
            Rect box = vImageFill_3RGB(&b, labels.data(), next, int(x), int(y), 255, 0, false, &count);
            if (count == 0) continue;
            const int32_t id = int32_t(out.list.size() + 1);
            long owned = 0;
            for (int v = box.top; v < box.bottom; ++v)
                for (int h = box.left; h < box.right; ++h) {
                    std::size_t k = std::size_t(v) * W + std::size_t(h);
                    if (labels[k] == next && out.owner[k] == 0) out.owner[k] = id, ++owned;
                }
            out.list.push_back(Region{owned, box});
        }
    return out;
}

// A scratch copy of a buffer's pixels in a block of its own.
struct Scratch {
    std::vector<UInt8> bytes;
    vImage_Buffer b{};
    Scratch(std::size_t width, std::size_t height) {
        const std::size_t rowBytes = 4 * width;
        bytes.assign(rowBytes * height, 0);
        b = vImage_Buffer{bytes.data(), height, width, rowBytes};
    }
    void copyFrom(const vImage_Buffer& src) {
        for (std::size_t y = 0; y < b.height; ++y)
            std::memcpy(bytes.data() + y * b.rowBytes, q7n::led::ledPixel(src, 0, y), 4 * b.width);
    }
};

// Whether some row of the region's box, from the top, crosses it in two or more separate runs, or
// else some column, from the left.
bool ringShaped(const Regions& regions, std::size_t i) {
    const Rect& r = regions.list[i].box;
    const int32_t id = int32_t(i + 1);
    for (int y = r.top; y < r.bottom; ++y) {
        int runs = 0;
        bool inside = false;
        for (int x = r.left; x < r.right; ++x) {
            bool in = regions.at(std::size_t(x), std::size_t(y)) == id;
            if (in && !inside) ++runs;
            inside = in;
        }
        if (runs >= 2) return true;
    }
    for (int x = r.left; x < r.right; ++x) {
        int runs = 0;
        bool inside = false;
        for (int y = r.top; y < r.bottom; ++y) {
            bool in = regions.at(std::size_t(x), std::size_t(y)) == id;
            if (in && !inside) ++runs;
            inside = in;
        }
        if (runs >= 2) return true;
    }
    return false;
}

// The bubble box as recorded: its shorter side grown towards the longer one by half the difference
// on both sides (halves to even), then one pixel all round.
Rect recordedBox(Rect r) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int grow = int(std::nearbyint(std::abs(w - h) / 2.0));
    if (w > h)
        r.top = short(r.top - grow), r.bottom = short(r.bottom + grow);
    else if (h > w)
        r.left = short(r.left - grow), r.right = short(r.right + grow);
    return Rect{short(r.top - 1), short(r.left - 1), short(r.bottom + 1), short(r.right + 1)};
}

bool intersects(const Rect& a, const Rect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

void recordBubbles(OBJ** obj, const std::vector<Rect>& kept) {
    disposePointMemHandle(obj);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        bool overlaps = false;
        for (std::size_t j = 0; j < i && !overlaps; ++j)
            overlaps =
                kept[j].right > kept[j].left && kept[j].bottom > kept[j].top && intersects(kept[i], kept[j]);
        if (overlaps) continue;
        LegShortInfo record;
        record.type = kLedBubblePointKind;
        record.rect = recordedBox(kept[i]);
        addShortPoint(obj, record);
    }
}

} // namespace
} // namespace q7n::led::horizontal_detail

int32_t _bubbleCheckThreshold = q7n::led::kBubbleCheckThresholdDefault;
int32_t _bubbleCheckThreshold_count = 0;

int32_t bubbleCheck_for_horizontal_LED(OBJ** obj, const vImage_Buffer* picture, const vImage_Buffer* average,
                                       const vImage_Buffer* ledArea) {
    using namespace q7n::led::horizontal_detail;
    if (!q7n::led::ledUsable(picture) || !q7n::led::ledUsable(average) || !q7n::led::ledUsable(ledArea))
        return 0;
    // The three should have one size; only their common part is read.
    const std::size_t W = std::min({picture->width, average->width, ledArea->width});
    const std::size_t H = std::min({picture->height, average->height, ledArea->height});

    int largest = 0;
    for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x) {
            if (!q7n::led::ledIsPureRed(q7n::led::ledPixel(*ledArea, x, y))) continue;
            const UInt8* p = q7n::led::ledPixel(*picture, x, y);
            const UInt8* a = q7n::led::ledPixel(*average, x, y);
            int d = 0;
            for (int c = 1; c <= 3; ++c) d += std::max(0, p[c] - a[c]);
            largest = std::max(largest, d / 3);
        }
    if (largest <= kGateDifference) return 0;

    const long outerUnits = obj ? q7n::obj::get<SInt16>(obj, kObjLedBubbleLimit) : 24;
    const long innerUnits = obj ? q7n::obj::get<SInt16>(obj, kObjLedCandidateSize) : 8;
    const long outer = q7n::model::realToPixelZoom(outerUnits, 0);
    const long inner = q7n::model::realToPixelZoom(innerUnits, 0);
    const int T = _bubbleCheckThreshold;

    // Outside the LED area the base is white, so it never binarises into a candidate.
    Scratch base(W, H);
    base.copyFrom(*picture);
    for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x)
            if (!q7n::led::ledIsPureRed(q7n::led::ledPixel(*ledArea, x, y)))
                setAll(q7n::led::ledPixel(base.b, x, y), 255, 255);

    Scratch candidates(W, H);
    for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x) setAll(q7n::led::ledPixel(candidates.b, x, y), 255, 0);
    bool anyCandidate = false;
    Scratch work(W, H);
    auto inCandidateRange = [&](long n) { return n >= inner - 1 && n < outer; };
    for (int L = T - 20; L < T + 12; L += 4) {
        work.bytes = base.bytes;
        vimageBW(&work.b, L);
        const Regions regions = labelWhite(work.b);
        for (std::size_t i = 0; i < regions.list.size(); ++i) {
            const Rect& r = regions.list[i].box;
            if (!inCandidateRange(r.right - r.left) || !inCandidateRange(r.bottom - r.top)) continue;
            anyCandidate = true;
            regions.forEachPixel(
                i, [&](int x, int y) { setAll(q7n::led::ledPixel(candidates.b, x, y), 255, 255); });
        }
    }
    if (!anyCandidate) return 0;

    const Regions blobs = labelWhite(candidates.b);
    int32_t bubbles = 0;
    std::vector<Rect> kept;
    for (std::size_t i = 0; i < blobs.list.size(); ++i) {
        const Rect& r = blobs.list[i].box;
        long w = r.right - r.left, h = r.bottom - r.top;
        long greySum = 0, n = 0;
        blobs.forEachPixel(i,
                           [&](int x, int y) { greySum += grey(q7n::led::ledPixel(*picture, x, y)), ++n; });
        const float mean = n ? float(greySum) / float(n) : 0.0f;
        if (mean < float(T - 12) || mean > float(T + 12)) --w, --h;
        if (w < inner || w >= outer || h < inner || h >= outer) continue;
        if (!ringShaped(blobs, i)) continue;
        ++bubbles;
        if (int(kept.size()) < kKeptBubbles) kept.push_back(r);
    }
    if (obj && bubbles > 0) recordBubbles(obj, kept);
    return bubbles;
}

void eraseDust(vImage_Buffer* terminal, int side) {
    using namespace q7n::led::horizontal_detail;
    if (!q7n::led::ledUsable(terminal)) return;
    const std::size_t W = terminal->width, H = terminal->height;

    // The terminal's own side edge runs down most of the picture: edge specks left of it are dust.
    std::size_t start = 0;
    {
        Scratch copy(W, H);
        copy.copyFrom(*terminal);
        vImageEdge(&copy.b, 100);
        const std::size_t quarter = H / 4;
        for (std::size_t x = 0; x < W; ++x) {
            std::size_t rows = 0;
            for (std::size_t y = 0; y < H; ++y) rows += q7n::led::ledPixel(copy.b, x, y)[1] > kEdgeLevel;
            if (rows > quarter) {
                start = x;
                break;
            }
        }
    }

    vImageEdge(terminal, side == 5 ? 102 : 103);
    for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x) {
            UInt8* p = q7n::led::ledPixel(*terminal, x, y);
            setAll(p, 255, x >= start && p[1] > kEdgeLevel ? 255 : 0);
        }

    const Regions regions = labelWhite(*terminal);
    if (regions.list.size() <= 1) return;
    long largest = 0;
    for (const Region& r : regions.list) largest = std::max(largest, r.count);
    for (std::size_t i = 0; i < regions.list.size(); ++i)
        if (regions.list[i].count < largest / 2)
            regions.forEachPixel(i,
                                 [&](int x, int y) { setAll(q7n::led::ledPixel(*terminal, x, y), 255, 0); });
}
