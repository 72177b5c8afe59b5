// The blowhole detectors of the through-hole check and the labelling pass they share with the lead
// search. Every work image and label map is made and freed within one call; a copy that cannot
// be had makes the detector record nothing more (the check then judges what was recorded).
//
// A confirmation pass keeps one tally per recorded hole, for every hole the item recorded; an item
// records at most kDetectHoleMax holes, later blobs are not recorded.
#include "checks/stampkinds/through_hole_detectors.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/doal_worlds.h"
#include "checks/matching/fills_lbp.h"
#include "checks/matching/open_cv_utility.h"
#include "checks/stampkinds/through_hole_check.h"
#include "checks/stampkinds/through_hole_params.h"
#include "imaging/numeric/image_debug.h"
#include "model/objects/dup_hooks.h"
#include "model/settings/board_units.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::stampkinds {

namespace {

constexpr UInt16 kLastLabel = 0xFFFF;
constexpr long kConfirmingBlob = 5;   // pixels of a blob that may confirm a hole
constexpr double kCompactFill = 0.4;  // share of its rectangle a compact blob fills
constexpr double kBrightShare = 0.7;  // share of a bright hole's pixels its confirming blob keeps
constexpr int kStronglyColoured = 64; // max(R, G) above the grey level by more: no bright pixel
constexpr int kRedSideBright = 64;    // B of the side lighting above which a red blob may start

bool leadOrExcluded(UInt32 w) {
    return w == kTHWhite || w == kTHGreen;
}

bool emptyHole(const Rect& r) {
    return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
}

bool inside(const Rect& inner, const Rect& outer) {
    return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
           inner.right <= outer.right;
}

// Whether any pixel of the image inside the rectangle passes the test.
template <class Test> bool anyIn(const vImage_Buffer& image, const Rect& r, Test test) {
    for (long y = r.top; y < r.bottom; ++y) {
        const UInt8* row = thRow(image, y);
        for (long x = r.left; x < r.right; ++x)
            if (test(thWordIn(row, x))) return true;
    }
    return false;
}

long countIn(const vImage_Buffer& image, const Rect& r, UInt32 word) {
    long n = 0;
    for (long y = r.top; y < r.bottom; ++y) {
        const UInt8* row = thRow(image, y);
        for (long x = r.left; x < r.right; ++x) n += thWordIn(row, x) == word;
    }
    return n;
}

// The rows of a second image beside the one being marked: the markers read the lead map and the
// mask at the pixel they mark, a row at a time.
struct RowOf {
    const UInt8* data;
    std::size_t rowBytes;
    explicit RowOf(const vImage_Buffer& b) : data(static_cast<const UInt8*>(b.data)), rowBytes(b.rowBytes) {}
    const UInt8* operator()(long y) const { return data + std::size_t(y) * rowBytes; }
};

// Marks green every pixel of the work image for which mark(pixel bytes, x, y) holds.
template <class Mark> void markCandidates(const vImage_Buffer& work, Mark mark) {
    const long width = long(work.width);
    for (long y = 0; y < long(work.height); ++y) {
        UInt8* row = thRow(work, y);
        for (long x = 0; x < width; ++x)
            if (mark(row + 4 * x, x, y)) thPutWordIn(row, x, kTHGreen);
    }
}

// A buffer of the source's size in `copy` (the one held when it has that size).
bool holdLike(const vImage_Buffer& source, OwnedVimageBuffer& copy) {
    if (!source.data || source.width == 0 || source.height == 0) {
        copy.reset();
        return false;
    }
    if (copy.b.data && copy.b.width == source.width && copy.b.height == source.height) return true;
    copy.reset();
    const std::size_t rowBytes = std::size_t(source.width) * 4;
    auto* pixels = static_cast<UInt8*>(std::malloc(rowBytes * std::size_t(source.height)));
    if (!pixels) return false;
    copy.reset(vImage_Buffer{pixels, source.height, source.width, rowBytes});
    return true;
}

// A copy of the hole image with every pixel for which mark(pixel bytes, x, y) holds marked green,
// in one pass; false when the copy cannot be had.
template <class Mark> bool markedCopy(const vImage_Buffer& hole, OwnedVimageBuffer& copy, Mark mark) {
    if (!holdLike(hole, copy)) return false;
    const long width = long(hole.width);
    for (long y = 0; y < long(hole.height); ++y) {
        const UInt8* from = thRow(hole, y);
        UInt8* to = thRow(copy.b, y);
        for (long x = 0; x < width; ++x)
            thPutWordIn(to, x, mark(from + 4 * x, x, y) ? kTHGreen : thWordIn(from, x));
    }
    return true;
}

int maxRGB(const UInt8* p) {
    return std::max({p[1], p[2], p[3]});
}

struct Half {
    long w, h;
};
Half halves(const Rect& work) {
    return {(work.right - work.left) / 2, (work.bottom - work.top) / 2};
}

long widthOf(const Rect& r) {
    return r.right - r.left;
}
long heightOf(const Rect& r) {
    return r.bottom - r.top;
}

bool compact(const THBlob& b, Half half) {
    const long w = widthOf(b.rect), h = heightOf(b.rect);
    return w <= half.w && h <= half.h && double(b.count) / double(w * h) > kCompactFill;
}

bool record(DetectHole* d, const Rect& r, long area) {
    if (d->count >= kDetectHoleMax) return false;
    d->holes[d->count] = r;
    d->areas[d->count] = SInt32(area);
    ++d->count;
    return true;
}

// Board size rule of the bright and red holes: with the setting panel closed a hole counts only
// when its board width or height reaches the minimum size.
bool bigEnoughUnlessEditing(OBJ** obj, const Rect& r, int minimumSize) {
    if (throughHoleHooks().ThroughHole_isWindowVisible()) return true;
    return thBoardUnits(obj, widthOf(r)) >= minimumSize || thBoardUnits(obj, heightOf(r)) >= minimumSize;
}

// A copy of the hole image marked like markedCopy, but only over the recorded holes that are not
// empty and the ring of pixels around each; false when the copy cannot be had.
//
// A confirmation pass only counts blobs lying wholly inside such a hole, and whether one does
// depends on nothing but the pixels of the hole and of its ring: a blob inside the hole has all
// its neighbours there, and a blob reaching out of it has a marked pixel in the ring. The blobs
// that count, their pixels and their order are the same as over the copy marked everywhere.
template <class Mark>
bool markedNearHoles(const vImage_Buffer& hole, OwnedVimageBuffer& copy, const DetectHole& d, Mark mark) {
    if (!thCopyOf(hole, copy)) return false;
    for (int i = 0; i < d.count; ++i) {
        const Rect& r = d.holes[i];
        if (emptyHole(r)) continue;
        const long top = std::max<long>(r.top - 1, 0),
                   bottom = std::min<long>(r.bottom + 1, long(hole.height));
        const long left = std::max<long>(r.left - 1, 0),
                   right = std::min<long>(r.right + 1, long(hole.width));
        for (long y = top; y < bottom; ++y) {
            const UInt8* from = thRow(hole, y);
            UInt8* to = thRow(copy.b, y);
            for (long x = left; x < right; ++x)
                if (mark(from + 4 * x, x, y)) thPutWordIn(to, x, kTHGreen);
        }
    }
    return true;
}

// One confirmation pass: the hole image is marked by `mark` into `marked` (the labelling pass's
// image) and the blobs of at least kConfirmingBlob pixels lying wholly inside a recorded hole are
// tallied by `confirm`; every hole whose tally is not exactly 1 is emptied afterwards. The copy is
// marked everywhere only while it goes to the image debug window. False when the copy cannot be
// had (the holes stay as they were).
template <class Mark, class Confirm>
bool confirmPass(DetectHole* d, THLabelling& pass, const vImage_Buffer& hole, OwnedVimageBuffer& marked,
                 Mark mark, Confirm confirm) {
    const bool shown = checkKey(0x1);
    if (!(shown ? markedCopy(hole, marked, mark) : markedNearHoles(hole, marked, *d, mark))) return false;
    std::vector<int> tally(std::size_t(d->count), 0);
    pass.run(kTHGreen, kTHBlue, nullptr, [&](const THBlob& b) {
        if (b.count < kConfirmingBlob) return;
        for (int i = 0; i < d->count; ++i)
            if (!emptyHole(d->holes[i]) && inside(b.rect, d->holes[i])) confirm(i, b, tally[std::size_t(i)]);
    });
    if (shown) numeric::ImageDebug::defaultObject().addImage(&marked.b);
    for (int i = 0; i < d->count; ++i)
        if (tally[std::size_t(i)] != 1) d->holes[i] = Rect{0, 0, 0, 0}, d->areas[i] = 0;
    return true;
}

bool readBool(const plist::Dict& item, const char* key) {
    const auto at = item.find(key);
    if (at == item.end()) return false;
    const auto n = at->second.number();
    return n && *n != 0;
}
int readInt(const plist::Dict& item, const char* key, int fallback) {
    const auto at = item.find(key);
    if (at == item.end()) return fallback;
    const auto n = at->second.number();
    return n ? int(*n) : fallback;
}

// The lower-level map of the dark detector: the very dark, greenish pixels, in blobs painted white
// where the blob's rectangle holds no excluded lead-map pixel and black where it does.
bool lowerLevelMap(const vImage_Buffer& hole, const vImage_Buffer& leadMap, int level,
                   OwnedVimageBuffer& map) {
    if (!markedCopy(hole, map, [level](const UInt8* p, long, long) {
            return p[2] > p[3] && p[1] < level && p[2] < level && p[3] < level;
        }))
        return false;
    THLabelling pass(map.b);
    if (!pass.ok()) return false;
    const long width = long(map.b.width);
    pass.run(kTHGreen, kTHBlue, nullptr, [&](const THBlob& b) {
        const UInt32 paint =
            anyIn(leadMap, b.rect, [](UInt32 w) { return w == kTHGreen; }) ? kTHBlack : kTHWhite;
        const UInt16* labels = pass.labels().data();
        for (long y = b.rect.top; y < b.rect.bottom; ++y) {
            const UInt16* labelRow = labels + y * width;
            UInt8* row = thRow(map.b, y);
            for (long x = b.rect.left; x < b.rect.right; ++x)
                if (labelRow[x] == b.label) thPutWordIn(row, x, paint);
        }
    });
    thDebugImage(map.b);
    return true;
}

} // namespace

THLabelling::THLabelling(const vImage_Buffer& work) : work_(work) {
    try {
        labels_.assign(std::size_t(work.width) * std::size_t(work.height), 0);
        ok_ = work.data != nullptr;
    } catch (const std::bad_alloc&) {
        ok_ = false;
    }
}

void THLabelling::runWith(UInt32 key, UInt32 paint, const vImage_Buffer* seeds,
                          void (*call)(void*, const THBlob&), void* f) {
    if (!ok_) return;
    if (used_) std::fill(labels_.begin(), labels_.end(), UInt16(0));
    used_ = true;
    UInt16 label = 0;
    const long width = long(work_.width);
    for (long y = 0; y < long(work_.height); ++y) {
        // The fill recolours only pixels of this row and the rows around it; the row pointers
        // stay valid, the label row is read again after every fill.
        const UInt8* row = thRow(work_, y);
        const UInt8* seedRow = seeds ? thRow(*seeds, y) : nullptr;
        for (long x = 0; x < width; ++x) {
            if (thWordIn(row, x) != key || labels_[std::size_t(y * width + x)] != 0) continue;
            if (seedRow && thWordIn(seedRow, x) != kTHWhite) continue;
            if (label == kLastLabel) {
                std::fill(labels_.begin(), labels_.end(), UInt16(0));
                label = 0;
            }
            THBlob blob;
            blob.label = ++label;
            blob.rect =
                vImageFill32(&work_, labels_.data(), label, int(x), int(y), key, paint, true, &blob.count);
            call(f, blob);
        }
    }
}

bool thCopyOf(const vImage_Buffer& source, OwnedVimageBuffer& copy) {
    if (!holdLike(source, copy)) return false;
    const std::size_t rowBytes = std::size_t(source.width) * 4;
    for (std::size_t y = 0; y < std::size_t(source.height); ++y)
        std::memcpy(static_cast<UInt8*>(copy.b.data) + y * copy.b.rowBytes,
                    static_cast<const UInt8*>(source.data) + y * source.rowBytes, rowBytes);
    return true;
}

// The diamond's rows are the column sums V3 = p0, V2 = p±1 + 2 V3, V1 = p±2 + 2 V2 and
// V0 = p±3 + 2 V1 (p±k the pixels k rows above and below), so that the kernel's sum at a pixel is
// V0 + V1 (x ± 1) + V2 (x ± 2) + V3 (x ± 3): the same whole number as the kernel's 25 products,
// rounded and divided by 52 the same way. The largest sum, 255 × 52 + 26, fits in 16 bits.
void thBlur7(vImage_Buffer* buffer) {
    if (!buffer || !buffer->data || buffer->width == 0 || buffer->height == 0) return;
    constexpr long kReach = 3, kDivisor = 52;
    const long width = long(buffer->width), height = long(buffer->height), bytes = 4 * width;
    const long padded = bytes + 2 * 4 * kReach;
    // The source rows the next output rows read, in a ring of seven: row r is kept from output row
    // r - 3, before row r is written, to output row r + 3.
    constexpr long kRing = 2 * kReach + 1;
    std::vector<UInt8> source;
    std::vector<UInt16> sums;
    try {
        source.resize(std::size_t(bytes * kRing));
        sums.resize(std::size_t(4 * padded));
    } catch (const std::bad_alloc&) {
        return;
    }
    auto keep = [&](long r) {
        if (r < height)
            std::memcpy(&source[std::size_t((r % kRing) * bytes)], thRow(*buffer, r), std::size_t(bytes));
    };
    for (long r = 0; r < kReach; ++r) keep(r);
    UInt16* v0 = sums.data();
    UInt16* v1 = v0 + padded;
    UInt16* v2 = v1 + padded;
    UInt16* v3 = v2 + padded;
    auto row = [&](long y) { return &source[std::size_t((std::clamp(y, 0L, height - 1) % kRing) * bytes)]; };
    for (long y = 0; y < height; ++y) {
        keep(y + kReach);
        const UInt8 *m3 = row(y - 3), *m2 = row(y - 2), *m1 = row(y - 1), *c = row(y), *p1 = row(y + 1),
                    *p2 = row(y + 2), *p3 = row(y + 3);
        const long at = 4 * kReach;
        for (long t = 0; t < bytes; ++t) {
            const UInt16 s3 = c[t];
            const UInt16 s2 = UInt16(m1[t] + p1[t] + 2 * s3);
            const UInt16 s1 = UInt16(m2[t] + p2[t] + 2 * s2);
            v3[at + t] = s3;
            v2[at + t] = s2;
            v1[at + t] = s1;
            v0[at + t] = UInt16(m3[t] + p3[t] + 2 * s1);
        }
        // The edges extended: the first and last pixel's sums repeated into the padding.
        for (UInt16* v : {v0, v1, v2, v3})
            for (long k = 0; k < kReach; ++k)
                for (long ch = 0; ch < 4; ++ch) {
                    v[4 * k + ch] = v[at + ch];
                    v[at + bytes + 4 * k + ch] = v[at + bytes - 4 + ch];
                }
        UInt8* out = thRow(*buffer, y);
        const UInt8* alpha = c;
        for (long t = 0; t < bytes; ++t) {
            const long i = at + t;
            const unsigned sum = unsigned(v0[i]) + v1[i - 4] + v1[i + 4] + v2[i - 8] + v2[i + 8] +
                                 v3[i - 12] + v3[i + 12] + kDivisor / 2;
            out[t] = UInt8(sum / kDivisor);
        }
        for (long x = 0; x < width; ++x) out[4 * x] = alpha[4 * x];
    }
}

// A median is the same value whatever the order the channels come in, so the four-channel median
// gives R, G and B exactly as the three-channel one over the converted copy.
void thMedian5(vImage_Buffer* buffer) {
    if (!buffer || !buffer->data || buffer->width == 0 || buffer->height == 0) return;
    if (buffer->rowBytes < 4 * buffer->width) {
        cvMedian(buffer, 2);
        return;
    }
    cv::Mat median;
    try {
        const cv::Mat argb(int(buffer->height), int(buffer->width), CV_8UC4, buffer->data, buffer->rowBytes);
        cv::medianBlur(argb, median, 5);
    } catch (const cv::Exception&) {
        cvMedian(buffer, 2);
        return;
    }
    for (long y = 0; y < long(buffer->height); ++y) {
        UInt8* row = thRow(*buffer, y);
        std::memcpy(row, median.ptr<UInt8>(int(y)), 4 * std::size_t(buffer->width));
        for (long x = 0; x < long(buffer->width); ++x) row[4 * x] = 255;
    }
}

long thBoardUnits(OBJ** obj, long pixels) {
    const UInt8 zoom = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    return q7n::model::pixelToRealZoom(pixels, zoom);
}

void thDebugImage(const vImage_Buffer& image) {
    if (checkKey(0x1)) numeric::ImageDebug::defaultObject().addImage(&image);
}

} // namespace q7n::stampkinds

void ThroughHole_DetectDarkHole(q7n::stampkinds::DetectHole* record_, OBJ** obj, Rect work,
                                const vImage_Buffer* hole, const vImage_Buffer* leadMap, const vImage_Buffer*,
                                int threshold, int step, int passes, int, const q7n::plist::Dict& item) {
    using namespace q7n::stampkinds;
    (void)obj;
    if (!record_ || !hole || !leadMap || !hole->data || !leadMap->data) return;
    const bool lowerLevel = readBool(item, kTHDarkLowerLevel);
    OwnedVimageBuffer lower;
    double rate = 1.0;
    if (lowerLevel) {
        rate = readInt(item, kTHDarkRate, 0) / 100.0;
        if (!lowerLevelMap(*hole, *leadMap, readInt(item, kTHDarkLevel, 0), lower)) return;
    }

    OwnedVimageBuffer candidates;
    const RowOf leadRow(*leadMap);
    if (!markedCopy(*hole, candidates, [&](const UInt8* p, long x, long y) {
            return maxRGB(p) <= threshold && thWordIn(leadRow(y), x) != kTHGreen;
        }))
        return;
    const Half half = halves(work);
    THLabelling pass(candidates.b);
    if (!pass.ok()) return;
    pass.run(kTHGreen, kTHBlue, nullptr, [&](const THBlob& b) {
        if (widthOf(b.rect) > half.w || heightOf(b.rect) > half.h) return;
        if (compact(b, half) && !anyIn(*leadMap, b.rect, leadOrExcluded)) {
            record(record_, b.rect, 0);
        } else if (lowerLevel && double(countIn(lower.b, b.rect, kTHWhite)) / double(b.count) >= rate) {
            record(record_, b.rect, 0);
        }
    });
    thDebugImage(candidates.b);
    if (record_->count == 0) return;

    for (int k = 1; k <= passes; ++k) {
        const int level = std::max(0, threshold - k * step);
        if (!confirmPass(
                record_, pass, *hole, candidates,
                [level](const UInt8* p, long, long) { return maxRGB(p) <= level; },
                [](int, const THBlob&, int& tally) { ++tally; }))
            return;
    }
}

void ThroughHole_DetectBrightHole(q7n::stampkinds::DetectHole* record_, OBJ** obj, Rect work,
                                  const vImage_Buffer* hole, const vImage_Buffer* leadMap,
                                  const vImage_Buffer* mask, int threshold, int step, int passes,
                                  int minimumSize) {
    using namespace q7n::stampkinds;
    if (!record_ || !obj || !*obj || !hole || !leadMap || !mask || !hole->data || !leadMap->data ||
        !mask->data)
        return;
    OwnedVimageBuffer candidates;
    const RowOf leadRow(*leadMap), maskRow(*mask);
    if (!markedCopy(*hole, candidates, [&](const UInt8* p, long x, long y) {
            int v = std::max(p[1], p[2]);
            if (v - (p[1] + p[2] + p[3]) / 3 > kStronglyColoured) v = 0;
            return v > threshold && !leadOrExcluded(thWordIn(leadRow(y), x));
        }))
        return;
    const Half half = halves(work);
    THLabelling pass(candidates.b);
    if (!pass.ok()) return;
    pass.run(kTHGreen, kTHBlue, nullptr, [&](const THBlob& b) {
        if (!compact(b, half) || !bigEnoughUnlessEditing(obj, b.rect, minimumSize)) return;
        if (anyIn(*mask, b.rect, [](UInt32 w) { return w == kTHWhite; })) return;
        record(record_, b.rect, b.count);
    });
    thDebugImage(candidates.b);
    if (record_->count == 0) return;

    for (int k = 1; k <= passes; ++k) {
        const int level = std::min(255, threshold + k * step);
        const auto mark = [&](const UInt8* p, long x, long y) {
            return std::max(p[1], p[2]) >= level && !leadOrExcluded(thWordIn(leadRow(y), x)) &&
                   thWordIn(maskRow(y), x) != kTHWhite;
        };
        if (!confirmPass(record_, pass, *hole, candidates, mark, [&](int i, const THBlob& b, int& tally) {
                ++tally;
                SInt32& area = record_->areas[i];
                if (area == 0) return;
                if (double(b.count) / double(area) < kBrightShare) {
                    ++tally;
                    area = 0;
                } else {
                    area = SInt32(b.count);
                }
            }))
            return;
    }
}

void ThroughHole_DetectRedHole(q7n::stampkinds::DetectHole* record_, OBJ** obj, Rect work,
                               const vImage_Buffer* hole, const vImage_Buffer* leadMap, const vImage_Buffer*,
                               int threshold, int step, int minimumSize, int floor) {
    using namespace q7n::stampkinds;
    if (!record_ || !obj || !*obj || !hole || !leadMap || !hole->data || !leadMap->data) return;
    constexpr UInt8 kSideLighting = 4;
    const UInt8 zoom = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    OwnedVimageBuffer side;
    if (!GetTarget_vImageBuffer(kSideLighting, zoom, work, 0, &side.b) || side.b.width != hole->width ||
        side.b.height != hole->height)
        return;
    for (long y = 0; y < long(side.b.height); ++y) {
        UInt8* row = thRow(side.b, y);
        for (long x = 0; x < long(side.b.width); ++x)
            if (row[4 * x + 3] > kRedSideBright) thPutWordIn(row, x, kTHWhite);
    }
    thDebugImage(side.b);

    OwnedVimageBuffer candidates;
    if (!thCopyOf(*hole, candidates)) return;
    ThroughHole_ExtractRedHole(&candidates.b, leadMap, threshold, std::min(threshold + step, 255));
    const Half half = halves(work);
    THLabelling pass(candidates.b);
    if (!pass.ok()) return;
    pass.run(kTHGreen, kTHBlue, &side.b, [&](const THBlob& b) {
        if (!compact(b, half)) return;
        if (thBoardUnits(obj, widthOf(b.rect)) < floor || thBoardUnits(obj, heightOf(b.rect)) < floor) return;
        if (!bigEnoughUnlessEditing(obj, b.rect, minimumSize)) return;
        record(record_, b.rect, 0);
    });
    thDebugImage(candidates.b);
}

void ThroughHole_ExtractRedHole(vImage_Buffer* work, const vImage_Buffer* leadMap, int low, int high) {
    using namespace q7n::stampkinds;
    if (!work || !leadMap || !work->data || !leadMap->data) return;
    const RowOf leadRow(*leadMap);
    markCandidates(*work, [&](const UInt8* p, long x, long y) {
        const int redness = p[1] > p[3] && p[1] > p[2] ? p[1] : 0;
        return low <= redness && redness <= high && !leadOrExcluded(thWordIn(leadRow(y), x));
    });
}
