// The solder-ball check's image measures: highlight blobs of the main-light image, circularity by
// an outline trace, edge and highlight levels over rectangles, highlight removal and the synthetic
// display image.
//
// Rectangles from callers are clipped to the image before any pixel is read, so a rectangle that
// reaches outside (a grown ball rectangle at the border) measures only what lies inside.
#include "checks/measure/solder_ball_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "camera/doal_worlds.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/ic_image_ops.h"
#include "checks/matching/point_ops.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::measure {
namespace {

constexpr UInt8 kHighlightAlpha = 254;
constexpr UInt8 kSbBlack[4] = {255, 0, 0, 0};
constexpr int kMaxOutlinePoints = 1024;

bool sbUsable(const vImage_Buffer* image) {
    return image && image->data && image->width > 0 && image->height > 0 &&
           image->rowBytes >= image->width * 4;
}

UInt8* sbPixel(const vImage_Buffer& b, long x, long y) {
    return static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes + std::size_t(x) * 4;
}

// The rectangle (bottom and right exclusive) clipped to the image; empty when nothing is left.
struct SbSpan {
    long left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};
SbSpan sbClip(const vImage_Buffer& b, long left, long top, long right, long bottom) {
    SbSpan s{std::max(left, 0L), std::max(top, 0L), std::min(right, long(b.width)),
             std::min(bottom, long(b.height))};
    return s;
}
SbSpan sbClip(const vImage_Buffer& b, Rect r) {
    return sbClip(b, r.left, r.top, r.right, r.bottom);
}
SbSpan sbClip(const vImage_Buffer& b, const NSRect& r) {
    return sbClip(b, long(r.origin.x), long(r.origin.y), long(r.origin.x + r.size.width),
                  long(r.origin.y + r.size.height));
}

// Overlap of two rectangles with positive area; the zero rectangle of a removed blob meets nothing.
bool sbIntersects(const NSRect& a, const NSRect& b) {
    if (NSIsEmptyRect(a) || NSIsEmptyRect(b)) return false;
    return NSMinX(a) < NSMaxX(b) && NSMinX(b) < NSMaxX(a) && NSMinY(a) < NSMaxY(b) && NSMinY(b) < NSMaxY(a);
}

// Blacks out the blob's pixels that carry its label and clears their labels; the blob is removed.
void sbRemoveBlob(q7n::labelling::LabelGroup& blob, vImage_Buffer& H, std::vector<UInt16>& labels) {
    const SbSpan s = sbClip(H, blob.rect);
    const auto label = UInt16(blob.labelNum);
    for (long y = s.top; y < s.bottom; ++y)
        for (long x = s.left; x < s.right; ++x) {
            UInt16& l = labels[std::size_t(y) * H.width + std::size_t(x)];
            if (l != label) continue;
            std::memcpy(sbPixel(H, x, y), kSbBlack, 4);
            l = 0;
        }
    blob.rect = NSRect{};
    blob.labelNum = 0;
}

// Too big, out of proportion, or filling its ellipse too little or too much.
bool sbFailsShape(const q7n::labelling::LabelGroup& blob, int dmax, int mode) {
    const double w = blob.rect.size.width, h = blob.rect.size.height;
    if (w > dmax || h > dmax) return true;
    const HighlightTolerance t = highlightTolerance(mode, blob.count);
    const double aspect = w / h;
    if (aspect < 1 - double(t.aspect) || aspect > 1 + double(t.aspect)) return true;
    const double fill = blob.count / (0.5 * w * 0.5 * h * std::numbers::pi);
    return fill < 1 - double(t.area) || fill > 1 + double(t.area);
}

// The share of mirrored pixel pairs that both belong to the blob, of the pairs where one does:
// rows mirrored about the middle row (vertical) or columns about the middle column. paired
// receives whether any pair counted.
double sbMirror(const vImage_Buffer& H, const std::vector<UInt16>& labels, const SbSpan& s, UInt16 label,
                bool vertical, bool* paired) {
    const long extent = vertical ? s.bottom - s.top : s.right - s.left;
    long both = 0, any = 0;
    auto at = [&](long x, long y) { return labels[std::size_t(y) * H.width + std::size_t(x)] == label; };
    if (extent >= 2) {
        for (long g = 0; g < extent / 2; ++g) {
            if (vertical) {
                for (long x = s.left; x < s.right; ++x) {
                    const bool a = at(x, s.top + g), b = at(x, s.bottom - 1 - g);
                    both += a && b, any += a || b;
                }
            } else {
                for (long y = s.top; y < s.bottom; ++y) {
                    const bool a = at(s.left + g, y), b = at(s.right - 1 - g, y);
                    both += a && b, any += a || b;
                }
            }
        }
    }
    if (paired) *paired = any > 0;
    return any > 0 ? double(both) / double(any) : 0.0;
}

bool sbSymmetric(const vImage_Buffer& H, const std::vector<UInt16>& labels,
                 const q7n::labelling::LabelGroup& blob, int mode) {
    const double S = mode == 1 ? 0.6 : 0.5;
    const SbSpan s = sbClip(H, blob.rect);
    const auto label = UInt16(blob.labelNum);
    bool columnsPaired = false;
    const double fv = sbMirror(H, labels, s, label, true, nullptr);
    const double fh = sbMirror(H, labels, s, label, false, &columnsPaired);
    if (columnsPaired && fv > S && fh > S) return true;
    if (fv > S + 0.1 && fh > S - 0.1) return true;
    return fh > S + 0.1 && fv > S - 0.1;
}

// The outline steps as (row, column).
constexpr int kStepRow[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kStepCol[8] = {1, 1, 0, -1, -1, -1, 0, 1};

} // namespace

HighlightTolerance highlightTolerance(int highlightMode, int count) {
    HighlightTolerance t =
        highlightMode == 1 ? HighlightTolerance{0.3f, 0.45f} : HighlightTolerance{0.4f, 0.5f};
    const int row = count <= 100 ? 0 : count <= 150 ? 1 : count <= 200 ? 2 : 3;
    for (int i = 0; i < row; ++i) {
        t.area = float(double(t.area) - 0.05);
        t.aspect = float(double(t.aspect) - 0.1);
    }
    return t;
}

HighlightBlobs MainHighlightImage(vImage_Buffer* H, int dmax, int whiteLevel, int highlightMode) {
    HighlightBlobs kept;
    kept.reserve(1000);
    if (!sbUsable(H)) return kept;
    std::vector<UInt16> labels(H->width * H->height, 0);
    vimageBW(H, whiteLevel);
    const UInt8 mark[4] = {kHighlightAlpha, 0, 0, 0};
    const q7n::labelling::LabelChannelRange white{255, 1};
    const long largest = std::min(long(dmax) * long(dmax), long(std::numeric_limits<int>::max()));
    HighlightBlobs blobs =
        q7n::labelling::labeling_Group(H, white, white, white, mark, highlightMode == 1 ? 9 : 4, int(largest),
                                       nullptr, labels.data(), q7n::labelling::LabelColourTest::ExactColour);
    for (auto& blob : blobs)
        if (sbFailsShape(blob, dmax, highlightMode)) sbRemoveBlob(blob, *H, labels);
    for (auto& blob : blobs)
        if (blob.labelNum != 0 && !sbSymmetric(*H, labels, blob, highlightMode))
            sbRemoveBlob(blob, *H, labels);
    for (const auto& blob : blobs)
        if (blob.labelNum != 0) kept.push_back(blob);
    return kept;
}

float isCircleCheck(const vImage_Buffer* image, const UInt16* labelMap, Rect rect, int label) {
    if (!sbUsable(image) || !labelMap || label <= 0) return 0.0f;
    const SbSpan s = sbClip(*image, rect);
    if (s.empty()) return 0.0f;
    const auto want = UInt16(label);
    auto inside = [&](long x, long y) {
        return x >= s.left && x < s.right && y >= s.top && y < s.bottom &&
               labelMap[std::size_t(y) * image->width + std::size_t(x)] == want;
    };
    long sx = -1, sy = -1;
    for (long y = s.top; y < s.bottom && sx < 0; ++y)
        for (long x = s.left; x < s.right; ++x)
            if (inside(x, y)) {
                sx = x, sy = y;
                break;
            }
    if (sx < 0) return 0.0f;
    // Contour points as (column, row).
    std::vector<std::pair<long, long>> points;
    points.reserve(kMaxOutlinePoints);
    long x = sx, y = sy;
    int d = 0;
    for (;;) {
        d = (d + 6) % 8;
        int found = -1;
        for (int k = 0; k < 8; ++k) {
            const int dir = (d + k) % 8;
            if (inside(x + kStepCol[dir], y + kStepRow[dir])) {
                found = dir;
                break;
            }
        }
        if (found < 0) break;
        d = found;
        x += kStepCol[d], y += kStepRow[d];
        points.emplace_back(x, y);
        if (int(points.size()) >= kMaxOutlinePoints) {
            std::fputs("SloderBallCheck TraceOutline Error!\n", stdout);
            return 0.0f;
        }
        if (x == sx && y == sy) break;
    }
    const std::size_t n = points.size();
    if (n < 6) return 0.0f;
    const double cx = (rect.left + rect.right) / 2.0, cy = (rect.top + rect.bottom) / 2.0;
    std::vector<double> distances;
    distances.reserve(n);
    // The rectangle's right and bottom lie past its last pixel, so its middle is a point between
    // pixel edges: the outline's points are measured at their pixels' centres, or a round group
    // would look lopsided by half a pixel (a disc of radius 5 scored 0.70 instead of 0.82).
    for (const auto& [px, py] : points) distances.push_back(std::hypot(px + 0.5 - cx, py + 0.5 - cy));
    std::sort(distances.begin(), distances.end());
    const std::size_t quarter = n / 4;
    double low = 0, high = 0;
    for (std::size_t i = 0; i < quarter; ++i) {
        low += distances[i];
        high += distances[n - 1 - i];
    }
    return high > 0 ? float(low / high) : 0.0f;
}

float has_edge_level(const vImage_Buffer* image, Rect rect) {
    if (!sbUsable(image)) return 0.0f;
    const SbSpan s = sbClip(*image, rect);
    if (s.empty()) return 0.0f;
    std::uint64_t sum = 0;
    for (long y = s.top; y < s.bottom; ++y) {
        const UInt8* p = sbPixel(*image, s.left, y);
        for (long x = s.left; x < s.right; ++x, p += 4) sum += unsigned(p[1] + p[2] + p[3]) / 3;
    }
    const double count = double(s.right - s.left) * double(s.bottom - s.top);
    return float(double(sum) / count / 255.0);
}

int includeMainHighlightImage(const vImage_Buffer* H, Rect rect) {
    if (!sbUsable(H)) return 0;
    const int d = std::min(rect.right - rect.left, rect.bottom - rect.top);
    const int inset = (d >= 4 || d <= -4) ? d / 4 : 1;
    const SbSpan s = sbClip(*H, long(rect.left) + inset, long(rect.top) + inset, long(rect.right) - inset,
                            long(rect.bottom) - inset);
    int n = 0;
    for (long y = s.top; y < s.bottom; ++y) {
        const UInt8* p = sbPixel(*H, s.left, y);
        for (long x = s.left; x < s.right; ++x, p += 4) n += p[0] == kHighlightAlpha;
    }
    return n;
}

void invalidateHighlightedArea(HighlightBlobs& blobs, vImage_Buffer* H, NSRect rect) {
    for (auto& blob : blobs) {
        if (!sbIntersects(blob.rect, rect)) continue;
        if (sbUsable(H)) {
            const SbSpan s = sbClip(*H, blob.rect);
            for (long y = s.top; y < s.bottom; ++y)
                for (long x = s.left; x < s.right; ++x) {
                    UInt8* p = sbPixel(*H, x, y);
                    if (p[0] == kHighlightAlpha) std::memcpy(p, kSbBlack, 4);
                }
        }
        blob.rect = NSRect{};
        blob.count = 0;
    }
}

void SyntheticImage(vImage_Buffer* image, int dmax, int whiteLevel, int highlightMode) {
    if (!sbUsable(image)) return;
    GWorldPtr main = GetTargetWorld(1, 1);
    if (!main) return;
    Rect bounds{0, 0, 0, 0};
    GetPortBounds(main, &bounds);
    OwnedVimageBuffer grey, highlight;
    if (CopyWorld2Vimage(main, bounds, &grey.b) != noErr ||
        CopyWorld2Vimage(main, bounds, &highlight.b) != noErr)
        return;
    if (grey.b.width != image->width || grey.b.height != image->height) return;
    vImageGray(&grey.b);
    MainHighlightImage(&highlight.b, dmax, whiteLevel, highlightMode);
    constexpr UInt8 kGreen[4] = {255, 0, 255, 0};
    for (long y = 0; y < long(image->height); ++y)
        for (long x = 0; x < long(image->width); ++x) {
            const UInt8* h = sbPixel(highlight.b, x, y);
            std::memcpy(sbPixel(*image, x, y), h[0] == kHighlightAlpha ? kGreen : sbPixel(grey.b, x, y), 4);
        }
}

} // namespace q7n::measure
