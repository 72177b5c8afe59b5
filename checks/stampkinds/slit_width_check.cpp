// The SlitWidth check. Its working world (a 32-bit copy of the object rectangle) lives within one
// call; the verdict stays in the object.
//
// Invariants:
//  - The working world's bounds are the object rectangle in image coordinates, so one coordinate
//    addresses the same place in it and in the source picture.
//  - The brightness method's scan lines number min(width, height) and run across the longer side;
//    the colour method's number max(width, height) and run across the shorter side. Every index
//    into the histogram, the width list and the edge lists stays inside its array.
//  - Until a width is found the result is 0, which judges as "not found".
#include "checks/stampkinds/slit_width_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "checks/matching/buffer_bridge.h"
#include "checks/matching/filters.h"
#include "checks/stampkinds/doughnut_check.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "checks/stampkinds/image_utilities.h"
#include "imaging/fill/seed_fill.h"
#include "imaging/pixels/pixels.h"
#include "inspection/angle_world.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/view_zoom.h"
#include "model/objects/slit_width_fields.h"
#include "model/objects/unconfigured_check.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

// Measures the width of a slit inside the object's rectangle and leaves the verdict in the object.
// CheckSlitWidth clears the earlier verdict, makes a private working copy of the (possibly turned)
// picture and hands it to one of two methods. With no pipette step set, slitBrightness binarises
// the copy and averages the distance between edges; otherwise CheckSlitWidth_Scanning flood-fills
// the picked colour and measures the fill line by line. Both methods overwrite the copy, so the
// optional display, which comes after them, shows the processed picture. The result travels in a
// SlitMeasure, from which CheckSlitWidth picks the code, message and score.
bool q7n::stampkinds::slitVersionOver = false;

namespace q7n::stampkinds {

namespace sl = q7n::obj::slit;

namespace {

// How long the result picture stays up: the shorter time applies while mydelayTime is set, the
// longer one otherwise.
constexpr long kSlitDisplayTicks = 60;
constexpr long kSlitTrialTicks = 15;
// The smoothing window takes in 32 bins, the bin itself among them, and is cut short at both ends
// of the histogram.
constexpr int kSlitSmoothLow = 16, kSlitSmoothHigh = 15; // bins m − 16 .. m + 15
// The share dropped at each end, so the middle 60 % counts: of 10 lines, 2 go at either end and 6
// remain.
constexpr double kSlitTrim = 0.2;
constexpr short kSlitRectInset = 12;
constexpr int kSlitSeedTolerance = 48; // per pipette step, squared channel difference
constexpr int kSlitFillTolerance = 64;
// Opaque pure blue. Its four bytes read the same in either byte order, so the scan can compare a
// pixel's memory with FF 00 00 FF directly.
constexpr UInt32 kSlitFillBlue = 0xFF0000FFu;

int slitWidthOf(const Rect& r) {
    return r.right - r.left;
}
int slitHeightOf(const Rect& r) {
    return r.bottom - r.top;
}

// A world disposed at the end of its scope.
struct SlitWorld {
    GWorldPtr w = nullptr;
    SlitWorld() = default;
    explicit SlitWorld(GWorldPtr world) : w(world) {}
    // Copying is ruled out because two owners of one world would dispose it twice.
    SlitWorld(const SlitWorld&) = delete;
    SlitWorld& operator=(const SlitWorld&) = delete;
    ~SlitWorld() {
        if (w) DisposeGWorld(w);
    }
};

// Coordinates are image coordinates, not offsets into the rectangle. In the pixel found, byte 0 is
// the alpha and bytes 1 to 3 are red, green and blue.
UInt8* slitPixel(GWorldPtr w, int x, int y) {
    return pixelAddress(GetGWorldPixMap(w), x, y);
}

// A 32-bit copy of the rectangle of the source (16-bit pixels widened by × 8), every pixel opaque;
// black where the source does not reach. Null when the rectangle is empty or memory is refused.
GWorldPtr slitWorkingCopy(GWorldPtr source, const Rect& r) {
    if (slitWidthOf(r) <= 0 || slitHeightOf(r) <= 0) return nullptr;
    GWorldPtr w = nullptr;
    // With the rectangle itself as bounds, the copy shares the source's coordinates. A refusal
    // ends as an NG verdict in CheckSlitWidth, since no width can be measured.
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr || !w) return nullptr;
    copySourceWidened(source, w);
    return w;
}

// Board units of a length in pixels for the object's zoom flag (the zoom flag halves the pixel).
double slitPixelsToBoard(OBJ** obj, double pixels) {
    // With 200, a length of 10 pixels becomes 10 × 1000 / 200 = 50 board units, or 25 for a zoomed
    // object.
    constexpr SInt32 kUnsetResolution = 200; // what a resolution of 0 stands for
    SInt32 resolution = q7n::prefs::read<SInt32>(kPrefResolution);
    if (resolution <= 0) resolution = kUnsetResolution;
    const bool zoomed = ((**obj).flags & kObjFlagZoomed) != 0;
    return pixels * (zoomed ? 500.0 : 1000.0) / double(resolution);
}

// Stores the slit's place in image coordinates. Both methods write it before the verdict is known,
// and CheckSlitWidth empties it again when the slit counts as not found.
void setSlitRect(OBJ** obj, const Rect& r) {
    q7n::obj::set<SInt16>(obj, sl::kSlitTop, r.top);
    q7n::obj::set<SInt16>(obj, sl::kSlitLeft, r.left);
    q7n::obj::set<SInt16>(obj, sl::kSlitBottom, r.bottom);
    q7n::obj::set<SInt16>(obj, sl::kSlitRight, r.right);
}

// What one measurement found.
struct SlitMeasure {
    double width = 0; // board units
    bool ng = false;
    int spread = 0;      // brightness method: the centre line's spread, pixels
    bool colour = false; // measured by the colour method
    long narrow = 0, large = 0;
    // The starting values lie at the far ends, so the first narrow line replaces narrowest through
    // min and the first wide one replaces largest through max.
    float narrowest = 123456790.0f, largest = 0.0f;
};

// ---- Brightness method ----

void slitBrightness(OBJ** obj, GWorldPtr work, const Rect& r, SlitMeasure& m) {
    vImage_Buffer buffer{};
    GWorld2vImage_Buffer(work, r, &buffer);
    vImageBlur(&buffer, 5);

    auto intensity = [&](int x, int y) {
        const UInt8* p = slitPixel(work, x, y);
        return (int(p[1]) + int(p[2]) + int(p[3])) / 3;
    };
    // The mean of three bytes is at most 255, so the index stays inside the 256 bins.
    std::array<long, 256> histogram{};
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) ++histogram[std::size_t(intensity(x, y))];
    // The threshold must be known before the next loop, which overwrites the grey levels it is
    // derived from.
    const int t = slitThreshold(histogram);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            UInt8* p = slitPixel(work, x, y);
            const UInt8 v = (int(p[1]) + int(p[2]) + int(p[3])) / 3 >= t ? 0xFF : 0;
            // All three colour bytes get the same value, which is why the scan below needs to read
            // only byte 1.
            p[1] = p[2] = p[3] = v;
        }

    // Tall rectangles are scanned column by column (top to bottom), wide ones row by row.
    const bool columns = slitHeightOf(r) >= slitWidthOf(r);
    const int lines = columns ? slitWidthOf(r) : slitHeightOf(r);
    const int length = columns ? slitHeightOf(r) : slitWidthOf(r);
    // The image coordinate of the profile's first pixel; it makes the edges found image
    // coordinates too, fit for the stored slit rectangle.
    const int first = columns ? r.top : r.left;
    std::vector<int> widths(std::size_t(lines), 0);
    std::vector<SlitEdges> edges(static_cast<std::size_t>(lines));
    std::vector<UInt8> profile(static_cast<std::size_t>(length));
    for (int i = 0; i < lines; ++i) {
        for (int k = 0; k < length; ++k)
            profile[std::size_t(k)] = columns ? slitPixel(work, r.left + i, r.top + k)[1]
                                              : slitPixel(work, r.left + k, r.top + i)[1];
        const SlitEdges e = slitEdgesOf(profile.data(), length, first);
        // A line without both edges keeps width 0 and sorts to the low end in slitTrimmedMean,
        // where the trimming can discard it.
        if (e.p != 0 && e.q != 0) {
            widths[std::size_t(i)] = e.q - e.p;
            edges[std::size_t(i)] = e;
        }
    }
    // Here the lines are trimmed by position, leaving out the outer fifth on each side of the
    // rectangle, whereas slitTrimmedMean trims the same widths by size.
    const int drop = int(lines * kSlitTrim);
    const double w = slitTrimmedMean(widths);
    std::vector<SlitEdges> kept;
    if (lines - 2 * drop > 0) kept.assign(edges.begin() + drop, edges.end() - drop);
    m.spread = slitCentreSpread(kept);

    // Each direction is drawn in by 12 pixels only if at least 2 remain: a side of 26 shrinks to
    // 2, a side of 25 is left whole. The direction measured is then replaced by the mean edges.
    Rect slit = r;
    if (slitWidthOf(r) - 2 * kSlitRectInset >= 2) slit.left += kSlitRectInset, slit.right -= kSlitRectInset;
    if (slitHeightOf(r) - 2 * kSlitRectInset >= 2) slit.top += kSlitRectInset, slit.bottom -= kSlitRectInset;
    if (!kept.empty()) {
        long sp = 0, sq = 0;
        for (const SlitEdges& e : kept) sp += e.p, sq += e.q;
        const short meanP = short(sp / long(kept.size())), meanQ = short(sq / long(kept.size()));
        if (slitWidthOf(r) > slitHeightOf(r))
            slit.left = meanP, slit.right = meanQ;
        else
            slit.top = meanP, slit.bottom = meanQ;
    }
    setSlitRect(obj, slit);

    m.width = slitPixelsToBoard(obj, w);
    (**obj).score = SInt32(m.width);
    // The limits are inclusive. A width of 0 is NG even when the lower limit is 0, because it
    // means that no slit was found.
    const double lo = q7n::obj::get<SInt16>(obj, sl::kMin), hi = q7n::obj::get<SInt16>(obj, sl::kMax);
    m.ng = m.width < lo || m.width > hi || m.width == 0;
}

// ---- Display ----

void slitShow(OBJ** obj, GWorldPtr work, const Rect& r) {
    Rect view = r;
    RectToViewRect(&view, obj);
    auto& overlay = doughnutHooks();
    // When the overlay cannot be opened the display is skipped; the measurement is already done
    // and is not affected.
    if (!overlay.openOverLayTVWin(q7n::inspection::viewZoomState().tvRect)) return;
    vImage_Buffer picture{};
    GWorld2vImage_Buffer(work, r, &picture);
    overlay.drawOverLayTVWin(picture, view, double((**obj).rollAngle));
    Button85();
    delay(mydelayTime ? kSlitTrialTicks : kSlitDisplayTicks);
    overlay.hideOverLayTVWin();
}

// Sets only the code and the message; the NG flag and the score are left to the caller.
void slitJudged(OBJ** obj, SInt16 code, int slot, const char* key) {
    (**obj).ngCode = code;
    char text[256] = {};
    setUniInspectionResultMessage(slot, GetCStringsByKey(key, text));
}

} // namespace

// Finds the grey level that parts dark from bright. After smoothing, the first fall seen from the
// dark end marks the dark peak and the first fall seen from the bright end marks the bright peak;
// the lowest bin between them is the threshold.
int slitThreshold(const std::array<long, 256>& raw) {
    std::array<long, 256> h{};
    for (int m = 0; m < 256; ++m) {
        const int lo = std::max(0, m - kSlitSmoothLow), hi = std::min(255, m + kSlitSmoothHigh);
        long sum = 0;
        for (int k = lo; k <= hi; ++k) sum += raw[std::size_t(k)];
        // Dividing by the bins really summed keeps the cut windows at the ends comparable with
        // full ones. The division is integral, so a window with fewer pixels than bins counts as
        // empty.
        h[std::size_t(m)] = sum / (hi - lo + 1);
    }
    // Bins outside the histogram read as 0, so a peak that reaches bin 255 still shows a fall
    // after it.
    auto bin = [&](int m) { return m >= 0 && m < 256 ? h[std::size_t(m)] : 0L; };
    int low = 0;
    for (int m = 0; m < 256; ++m)
        if (bin(m) > 0 && bin(m + 1) < bin(m)) {
            low = m;
            break;
        }
    int high = 0;
    for (int m = 255; m >= 2; --m)
        if (bin(m) > 0 && bin(m - 1) < bin(m)) {
            high = m;
            break;
        }
    // Without two separate peaks there is no valley. If all 320 pixels have level 100, bins 85 to
    // 116 hold 10 each, low is 116 and high is 85, and the result is 201 / 2 = 100.
    if (low >= high) return (low + high) / 2;
    int valley = low;
    // The strict comparison keeps the darkest of several equally low bins.
    for (int m = low; m < high; ++m)
        if (bin(m) < bin(valley)) valley = m;
    return valley;
}

// The first edge is the last pixel before the first change, the second the first pixel after the
// last change. For 0, 0, 255, 255, 0 starting at 10 they are 11 and 14, so their difference is 3
// for a run of 2 pixels. Changes in between are ignored.
SlitEdges slitEdgesOf(const UInt8* profile, int n, int first) {
    SlitEdges e;
    for (int k = 0; k + 1 < n; ++k)
        if (profile[k] != profile[k + 1]) {
            e.p = first + k;
            break;
        }
    for (int k = n - 1; k > 0; --k)
        if (profile[k] != profile[k - 1]) {
            e.q = first + k;
            break;
        }
    return e;
}

// The list is taken by value, so sorting leaves the caller's line order intact. An empty list
// gives 0, which is judged as not found.
double slitTrimmedMean(std::vector<int> widths) {
    std::qsort(widths.data(), widths.size(), sizeof(int), sortInt);
    const std::size_t n = widths.size();
    const std::size_t drop = std::size_t(double(n) * kSlitTrim);
    if (n <= 2 * drop) return 0;
    double sum = 0;
    for (std::size_t i = drop; i < n - drop; ++i) sum += widths[i];
    return sum / double(n - 2 * drop);
}

// The distance between the outermost line centres: near 0 for a slit that runs straight across the
// scan lines, larger the more it slants or the edges scatter.
int slitCentreSpread(const std::vector<SlitEdges>& edges) {
    if (edges.empty()) return 0;
    int lo = (edges.front().p + edges.front().q) / 2, hi = lo;
    for (const SlitEdges& e : edges) {
        const int c = (e.p + e.q) / 2;
        lo = std::min(lo, c), hi = std::max(hi, c);
    }
    return hi - lo;
}

} // namespace q7n::stampkinds

int sortInt(const void* a, const void* b) {
    const SInt32 x = *static_cast<const SInt32*>(a), y = *static_cast<const SInt32*>(b);
    // Comparing instead of subtracting avoids overflow for values far apart.
    return x < y ? -1 : x > y ? 1 : 0;
}

// Returns true for NG. The width is reset here, but the counts and extremes are only added to, so
// the caller must pass them with their starting values. An early return leaves width 0, which the
// caller reports as not found.
Boolean CheckSlitWidth_Scanning(WindowRef, GWorldPtr work, OBJ** obj, int, double* width, long* narrow,
                                long* large, float* narrowest, float* largest) {
    namespace sl = q7n::obj::slit;
    using namespace q7n::stampkinds;
    // The object owns the handle of the last call's marks. It is freed before the field is
    // cleared, so repeated checks do not pile up handles and an early return leaves no old marks.
    if (Handle old = q7n::obj::pointMem(obj)) DisposeHandle(old);
    (**obj).pointMem = 0;
    *width = 0;
    if (!work) return true;
    const Rect r = (**obj).rect;
    if (slitWidthOf(r) <= 0 || slitHeightOf(r) <= 0) return true;

    const int tolerance = std::clamp<int>(q7n::obj::get<SInt8>(obj, sl::kSpuitP), 0, sl::kSpuitPMax);
    const int red = q7n::obj::get<SInt16>(obj, sl::kSpuitRed);
    const int green = q7n::obj::get<SInt16>(obj, sl::kSpuitGreen);
    const int blue = q7n::obj::get<SInt16>(obj, sl::kSpuitBlue);

    // The seed: the nearest pixel of the picked colour to the centre, searched in rings growing from
    // a 2 × 2 square about the centre until the whole rectangle was seen.
    const int seedLimit = kSlitSeedTolerance * tolerance;
    // Each channel is tested by itself and strictly. At pipette step 1 the limit is 48, so a
    // difference of 6 (36) passes and 7 (49) fails; at step 0 not even an exact match passes.
    auto matches = [&](const UInt8* p) {
        auto sq = [](int d) { return d * d; };
        return sq(p[1] - red) < seedLimit && sq(p[2] - green) < seedLimit && sq(p[3] - blue) < seedLimit;
    };
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    Rect search{short(cy - 1), short(cx - 1), short(cy + 1), short(cx + 1)};
    bool found = false;
    Point seed{};
    for (;;) {
        Rect s = search;
        // The search square may grow past the rectangle, so it is clipped before a pixel is
        // addressed.
        SectRect(&s, &r, &s);
        for (int y = s.top; y < s.bottom && !found; ++y)
            for (int x = s.left; x < s.right; ++x) {
                UInt8* p = slitPixel(work, x, y);
                if (p[0] == 0) continue;
                // The alpha byte serves as the "seen" mark, so each wider square tests only its
                // new ring. This relies on the working copy starting out opaque.
                p[0] = 0;
                if (matches(p)) {
                    found = true;
                    seed = Point{short(y), short(x)};
                    break;
                }
            }
        // The search ends once the clipped square equals the rectangle, that is, when every pixel
        // has been tested.
        if (found || (s.left == r.left && s.right == r.right && s.top == r.top && s.bottom == r.bottom))
            break;
        InsetRect(&search, -1, -1);
    }
    if (!found) return true;

    PixMapHandle pm = GetGWorldPixMap(work);
    CMyFillGroup fill;
    Rect limit = r;
    fill.SetUp(pm, &limit, 0);
    clearPaintedMarks(&fill.pb, r);
    // The picked colour is packed as 0x00RRGGBB: red 200, green 16 and blue 32 give 0x00C81020.
    fill.SetUpFillColor(UInt32(red & 0xFF) << 16 | UInt32(green & 0xFF) << 8 | UInt32(blue & 0xFF),
                        kSlitFillBlue);
    fill.connect8 = 1;
    // The step comes from a signed byte, so the product is at most 127 × 64 = 8128 and fits a
    // short.
    fill.SetGroup(short(kSlitFillTolerance * tolerance));
    fill.resetResult();
    try {
        fill.myFill32(seed.h, seed.v);
    } catch (const unsigned char*) {
        // A fill cut at its nesting limit is measured on what it painted.
    }
    if (fill.count == 0) return true;
    Rect filled = r;
    fill.reportBounds(&filled);
    setSlitRect(obj, filled);

    // Tall rectangles are scanned row by row (left to right), wide ones column by column.
    const bool rows = slitWidthOf(r) < slitHeightOf(r);
    const int lines = rows ? slitHeightOf(r) : slitWidthOf(r);
    const int length = rows ? slitWidthOf(r) : slitHeightOf(r);
    // Pixel k of line i lies at origin + i × lineStep + k × pixelStep.
    const UInt8* origin = slitPixel(work, r.left, r.top);
    // The distance between rows is taken from two addresses, so padding at the end of a row is
    // included.
    const std::ptrdiff_t rowBytes = slitPixel(work, r.left, r.top + 1) - origin;
    const std::ptrdiff_t lineStep = rows ? rowBytes : 4, pixelStep = rows ? 4 : rowBytes;
    constexpr UInt8 kBlue[4] = {0xFF, 0, 0, 0xFF};
    auto isBlue = [&](int line, int k) {
        return std::memcmp(origin + line * lineStep + k * pixelStep, kBlue, 4) == 0;
    };
    // −1 marks a line without blue. Only the outermost blue pixels count, so gaps inside the fill
    // do not change a line's width.
    std::vector<int> firstAt(std::size_t(lines), -1), lastAt(std::size_t(lines), -1);
    for (int i = 0; i < lines; ++i) {
        for (int k = 0; k < length; ++k)
            if (isBlue(i, k)) {
                firstAt[std::size_t(i)] = k;
                break;
            }
        for (int k = length - 1; k >= 0; --k)
            if (isBlue(i, k)) {
                lastAt[std::size_t(i)] = k;
                break;
            }
    }
    auto both = [&](int i) { return firstAt[std::size_t(i)] >= 0 && lastAt[std::size_t(i)] >= 0; };
    // The range to judge is half-open, from the first line with blue to one past the last. With no
    // blue at all, start reaches lines while end stays 0, and the test below returns.
    int start = 0, end = 0;
    while (start < lines && !both(start)) ++start;
    for (int i = lines - 1; i >= start; --i)
        if (both(i)) {
            end = i + 1;
            break;
        }
    if (q7n::obj::get<UInt16>(obj, sl::kOptions) & sl::kRCut) {
        // Half the fill's extent across the slit is cut from both ends, the length of a
        // semicircular end: a fill 20 pixels wide loses 10 lines at each end. A short fill may
        // have nothing left.
        const int half = (rows ? slitWidthOf(filled) : slitHeightOf(filled)) / 2;
        start += half, end -= half;
    }
    if (end <= start) return true;

    std::vector<double> widths(std::size_t(end - start), 0.0);
    for (int i = start; i < end; ++i)
        if (both(i))
            widths[std::size_t(i - start)] =
                slitPixelsToBoard(obj, double(lastAt[std::size_t(i)] - firstAt[std::size_t(i)]));
    if ((q7n::obj::get<UInt16>(obj, sl::kOptions) & sl::kLPF) && widths.size() >= 3) {
        // The means are taken from a copy, so smoothed values do not feed into their neighbours.
        // Raw widths 30, 60, 30 become 45, 40, 45.
        const std::vector<double> raw = widths;
        const std::size_t n = raw.size();
        widths[0] = (raw[0] + raw[1]) / 2;
        widths[n - 1] = (raw[n - 2] + raw[n - 1]) / 2;
        for (std::size_t i = 1; i + 1 < n; ++i) widths[i] = (raw[i - 1] + raw[i] + raw[i + 1]) / 3;
    }

    const double lo = q7n::obj::get<SInt16>(obj, sl::kMin), hi = q7n::obj::get<SInt16>(obj, sl::kMax);
    std::vector<Point> points;
    double sum = 0;
    long counted = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const double w = widths[i];
        // A line without a measurable width is neither a defect nor part of the mean.
        if (w == 0) continue;
        sum += w;
        ++counted;
        if (w >= lo && w <= hi) continue;
        // Marks count lines from the rectangle's top or left edge, not in image coordinates; the
        // other coordinate stays 0.
        const short line = short(start + int(i));
        points.push_back(rows ? Point{line, 0} : Point{0, line});
        if (w < lo) {
            ++*narrow;
            *narrowest = std::min(*narrowest, float(w));
        } else {
            ++*large;
            *largest = std::max(*largest, float(w));
        }
    }
    const double mean = counted ? sum / double(counted) : 0.0;
    *width = mean;
    (**obj).score = SInt32(mean);
    if (!points.empty()) {
        // If the handle is refused the marks are missing, but the verdict stands, as it rests on
        // the list itself. A handle that is stored belongs to the object.
        if (Handle h = NewHandle(Size(points.size() * sizeof(Point)))) {
            std::memcpy(*h, points.data(), points.size() * sizeof(Point));
            (**obj).pointMem = q7n::HandleToId(h);
        }
    }
    // One line outside the limits is enough for NG, even when the mean lies within them.
    return !points.empty() || mean == 0;
}

Boolean CheckSlitWidth(WindowRef, GWorldPtr world, OBJ** obj, int analysis) {
    namespace sl = q7n::obj::slit;
    using namespace q7n::stampkinds;
    if (!obj || !*obj || (**obj).kind != kKindSLIT) return true;
    if (q7n::obj::get<UInt8>(obj, sl::kNewerFormat) != 0) {
        if (!slitVersionOver) {
            slitVersionOver = true;
            ErrorX(q7n::PascalString(kSlitNewerFormat).p());
        }
        // The record's settings cannot be read: the object must not pass unseen.
        q7n::services::markUncheckedNG(obj);
        return true;
    }
    (**obj).flags &= ~kObjFlagNG;
    (**obj).ngCode = 0;
    (**obj).score = 0;

    SlitWorld turned(world ? ForAngleWorld(obj, world, 0, 0) : nullptr);
    // Without a turned copy the picture is measured as it is.
    GWorldPtr source = turned.w ? turned.w : world;
    const Rect r = (**obj).rect;
    SlitWorld work(source ? slitWorkingCopy(source, r) : nullptr);

    SlitMeasure m;
    if (work.w) {
        // Any step other than 0 selects the colour method.
        if (q7n::obj::get<SInt8>(obj, sl::kSpuitP) != 0) {
            m.colour = true;
            m.ng = CheckSlitWidth_Scanning(nullptr, work.w, obj, analysis, &m.width, &m.narrow, &m.large,
                                           &m.narrowest, &m.largest) != 0;
        } else {
            slitBrightness(obj, work.w, r, m);
        }
        if (analysis != 0) slitShow(obj, work.w, r);
    } else {
        m.ng = true;
    }
    // Clamped first because converting a value outside the 16-bit range is not defined; a width of
    // 40000 is stored as 32767. For the colour method this stays the mean, while an NG score below
    // becomes an extreme.
    q7n::obj::set<SInt16>(obj, sl::kAverageW, SInt16(std::clamp(m.width, -32768.0, 32767.0)));

    if (!m.ng) {
        slitJudged(obj, kSlitOK, kSlitSlotOK, kSlitKeyOK);
        return true;
    }
    (**obj).flags |= kObjFlagNG;
    // Tested first, since a width of 0 would otherwise be taken for a narrow slit.
    if (m.width == 0) {
        setSlitRect(obj, Rect{});
        slitJudged(obj, kSlitNGNotFound, kSlitSlotNotFound, kSlitKeyNotFound);
    } else if (!m.colour && m.spread > kSlitMaxCentreSpread) {
        // The score keeps the measured width with its sign reversed, so 250 becomes −250.
        setSlitRect(obj, Rect{});
        slitJudged(obj, kSlitNGNotFound, kSlitSlotNotFound, kSlitKeyNotFound);
        (**obj).score = -(**obj).score;
    } else if (m.colour) {
        // The more frequent fault names the verdict and a tie goes to large. As an NG with a width
        // has at least one bad line, the extreme chosen was really measured.
        if (m.narrow > m.large) {
            slitJudged(obj, kSlitNGNarrow, kSlitSlotNarrow, kSlitKeyNarrow);
            (**obj).score = SInt32(m.narrowest);
        } else {
            slitJudged(obj, kSlitNGLarge, kSlitSlotLarge, kSlitKeyLarge);
            (**obj).score = SInt32(m.largest);
        }
    } else {
        // The width is known to be outside the limits and not 0 here, so one that is not below the
        // minimum is above the maximum.
        const bool narrow = m.width < q7n::obj::get<SInt16>(obj, sl::kMin);
        if (narrow)
            slitJudged(obj, kSlitNGNarrow, kSlitSlotNarrow, kSlitKeyNarrow);
        else
            slitJudged(obj, kSlitNGLarge, kSlitSlotLarge, kSlitKeyLarge);
    }
    return true;
}
