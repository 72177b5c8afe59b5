/*
 * Judges how alike two pictures of a fillet are by the profile of the lamp colour along their rows
 * (X) and columns (Y). computeAxis sums each line, smooths the sums and scales them to the peak;
 * subAxis turns the difference of two profiles into a percentage, and spectrumSub averages the
 * axes and takes off a peak penalty. direction_, set in the constructor, decides which axes
 * spectrumRed fills, and the comparisons skip an axis without values. The emphasis goes into the
 * stored values, so it must be set before spectrumRed. The find functions slide a profile along
 * another world.
 */
#include "checks/color/fillet_spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "checks/color/color_hooks.h"
#include "imaging/pixels/side_led.h"
#include "imaging/tasks/world_copies.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/marks.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/string_wrappers.h"

namespace {

// Where the analyser reads the object and the preference record.
constexpr std::size_t kObjOrientationWord = 66; // UInt16: top bit, along the shorter side
constexpr std::size_t kObjSpectrumWord = 74;    // low byte peak emphasis 0-3, high byte volume weight 0-3
constexpr UInt32 kFlagOrientation = 0x04000000; // flags bit 26: the orientation is set
enum : std::size_t {
    kPrefSpectrumOptions = 1626, // bit 0 the view draws the difference, bit 1 just-peak, bit 2 judge-peak
    kPrefVolumeWeight1 = 1630,   // percent, for settings 1, 2 and 3
    kPrefVolumeWeight2 = 1634,
    kPrefVolumeWeight3 = 1638,
};
// These are bit numbers used as shift counts, not masks.
enum : unsigned { kOptionDrawDifference = 0, kOptionJustPeak = 1, kOptionJudgePeak = 2 };
// Levels of both depths are brought to 0 .. 31, so this is the most that one pixel can add to a
// line sum.
constexpr long kSpectrumLevelMax = 31;
constexpr int kShiftKeyCode = 56;

// The check view's colours: the picture's spectra, the capture's, and the shown value's by the
// test it failed first (or passed).
constexpr RGBColor kViewPicture{0, 0, 0xFFFF};
constexpr RGBColor kViewCapture{0xFFFF, 0, 0};
constexpr RGBColor kViewBelowSimilarity{0xBDC0, 0x6000, 0};
constexpr RGBColor kViewBelowPeak{0xFFFF, 0, 0xFFFF};
constexpr RGBColor kViewBelowVolume{0xFFFF, 0xFFFF, 0};
constexpr RGBColor kViewGood{0, 0xFFFF, 0};

long spectrumWidth(const Rect& r) {
    return r.right - r.left;
}
long spectrumHeight(const Rect& r) {
    return r.bottom - r.top;
}

// The lamp-colour levels of a world: red, or blue with blue side lamps; 0 outside the world.
class SpectrumLevels {
public:
    // Without a pixel map or pixels base_ stays null, and every level then reads as 0.
    explicit SpectrumLevels(GWorldPtr world) {
        PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
        if (!pm || !*pm || !(**pm).baseAddr) return;
        base_ = reinterpret_cast<const UInt8*>((**pm).baseAddr);
        bounds_ = (**pm).bounds;
        // The top two bits of rowBytes are flags, not part of the row length.
        rowBytes_ = (**pm).rowBytes & 0x3FFF;
        depth_ = (**pm).pixelSize;
        blue_ = gSideLedIsBlue != 0;
    }
    long at(long h, long v) const {
        if (!base_ || h < bounds_.left || h >= bounds_.right || v < bounds_.top || v >= bounds_.bottom)
            return 0;
        const UInt8* row = base_ + (v - bounds_.top) * rowBytes_;
        const long x = h - bounds_.left;
        // The bytes of a 32-bit pixel are alpha, red, green, blue. Dropping three bits puts its
        // levels on the 5-bit scale of 16-bit worlds, so 255 counts as 31.
        if (depth_ == 32) return row[x * 4 + (blue_ ? 3 : 1)] >> 3;
        if (depth_ != 16) return 0;
        // 16-bit pixels are stored high byte first, with red in bits 10-14 and blue in bits 0-4.
        const UInt16 w = UInt16(row[2 * x] << 8 | row[2 * x + 1]);
        return blue_ ? (w & 31) : ((w >> 10) & 31);
    }
    // The sum of line i of r: row top + i across r, or column left + i down r.
    long line(const Rect& r, bool rows, long i) const {
        long sum = 0;
        if (rows)
            for (long h = r.left; h < r.right; ++h) sum += at(h, r.top + i);
        else
            for (long v = r.top; v < r.bottom; ++v) sum += at(r.left + i, v);
        return sum;
    }

private:
    const UInt8* base_ = nullptr;
    Rect bounds_{0, 0, 0, 0};
    long rowBytes_ = 0;
    short depth_ = 0;
    bool blue_ = false;
};

} // namespace

SpectrumRed::SpectrumRed() {
    Init();
}

// Besides storing its arguments, this paints on the caller's world when the object has a mask. The
// world is kept only as a pointer, so it must live until the spectra have been computed.
SpectrumRed::SpectrumRed(GWorldPtr world, OBJ** obj, Rect rect) {
    Init();
    rect_ = rect;
    world_ = world;
    width_ = spectrumWidth(rect);
    height_ = spectrumHeight(rect);
    size_ = width_ * height_;
    if (!obj || !*obj) return;
    if ((**obj).flags & kFlagOrientation) {
        // -1 selects the row sums only, 1 the column sums only, and 0, kept when no orientation is
        // set, both. A rectangle 40 wide and 20 high gets 1, a profile of 40 columns, with the bit
        // clear, and -1, a profile of 20 rows, with it set. A square gets 1 and -1 in the same
        // way.
        const bool shorter = (q7n::obj::get<UInt16>(obj, kObjOrientationWord) & 0x8000) != 0;
        if (!shorter)
            direction_ = width_ < height_ ? -1 : 1;
        else
            direction_ = height_ <= width_ ? -1 : 1;
    }
    RgnHandle mask = q7n::obj::maskRgn(obj);
    if (!mask || !world) return;
    // The part outside the mask adds no colour.
    RgnHandle outside = NewRgn(), inside = NewRgn();
    // The mapping below changes the region, so it works on a copy and the object's own mask stays
    // as it is.
    CopyRgn(mask, inside);
    const Rect own = (**obj).rect;
    // The mask lies in the coordinates of the object's rectangle, while rect may have another
    // place and size, such as the bounds of a cut-out world.
    MapRgn(inside, &own, &rect);
    RectRgn(outside, &rect);
    DiffRgn(outside, inside, outside);
    const q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    PaintRgn(outside);
    DisposeRgn(outside);
    DisposeRgn(inside);
}

void SpectrumRed::Init() {
    x_ = Axis{};
    y_ = Axis{};
    width_ = height_ = size_ = 0;
    justPeak_ = judgePeak_ = findVolume_ = 0;
    rect_ = Rect{0, 0, 0, 0};
    world_ = nullptr;
    direction_ = 0;
    shadeLoop_ = 2;
    emphasis_ = 1;
    lineScale_ = 1.0;
    paint_ = RGBColor{0, 0, 0xFFFF};
    xSign_ = ySign_ = 1;
    wrap_ = 1;
    plotMode_ = 0;
    absDifference_ = 0;
}

void SpectrumRed::SetRedWorld(GWorldPtr world) {
    world_ = world;
    x_.values.clear();
    y_.values.clear();
    x_.difference = y_.difference = 0;
}

short SpectrumRed::spectrumRed() {
    if (direction_ != 1) spectrumRedX();
    if (direction_ != -1) spectrumRedY();
    return direction_;
}

void SpectrumRed::spectrumRedX() {
    computeAxis(true);
}

void SpectrumRed::spectrumRedY() {
    computeAxis(false);
}

// Each emphasis step multiplies by u / peak, which pushes low lines down and keeps the peak. With
// u = 50, peak = 100 and scale = 40, no emphasis gives 20 and one step gives 25 * 40 / 100 = 10,
// while the peak line gives 40 either way. The caller must rule out a peak of 0.
long SpectrumRed::normalised(long u, long peak, long scale) const {
    const double r = double(u) / double(peak);
    long v = u;
    for (short e = 0; e < emphasis_; ++e) v = long(std::trunc(double(v) * r));
    return v * scale / peak;
}

void SpectrumRed::computeAxis(bool rows) {
    Axis& a = rows ? x_ : y_;
    // The row profile has one sample per row and is scaled to the width, the column profile the
    // other way round, so a peak is as long as the line it sums.
    const long n = rows ? height_ : width_, scale = rows ? width_ : height_;
    if (n <= 0) return;
    const SpectrumLevels levels(world_);
    std::vector<long> s(std::size_t(n), 0);
    for (long i = 0; i < n; ++i) {
        s[std::size_t(i)] = levels.line(rect_, rows, i);
        a.raw += s[std::size_t(i)];
    }
    a.peak = a.peakIndex = 0;
    for (short loop = 0; loop < shadeLoop_; ++loop) {
        // Each pass reads its neighbours from this copy; reading s would mix in samples already
        // smoothed. One pass turns 0, 30, 0 into 15, 10, 15.
        const std::vector<long> c = s;
        if (n > 1) // a single sample has no neighbour and keeps its value
            for (long i = 0; i < n; ++i) {
                const auto k = std::size_t(i);
                if (i == 0)
                    s[k] = (s[0] + c[1]) / 2;
                else if (i == n - 1)
                    s[k] = (s[k] + c[k - 1]) / 2;
                else
                    s[k] = (c[k - 1] + c[k + 1] + s[k]) / 3;
            }
        // Smoothing lowers and can move the peak, so it is looked up again after each pass. Of
        // equal samples the first one counts.
        a.peak = a.peakIndex = 0;
        for (long i = 0; i < n; ++i)
            if (s[std::size_t(i)] > a.peak) {
                a.peak = s[std::size_t(i)];
                a.peakIndex = i;
            }
    }
    a.total = 0;
    // A completely dark area has no peak to divide by; its samples stay 0, and so does the total.
    if (a.peak != 0)
        for (long& u : s) {
            u = normalised(u, a.peak, scale);
            a.total += u;
        }
    a.values = std::move(s);
}

long SpectrumRed::find(bool rows, GWorldPtr searchWorld, Rect searchRect, long limit) {
    Axis& a = rows ? x_ : y_;
    const long len = rows ? height_ : width_, scale = rows ? width_ : height_;
    const long span = rows ? spectrumHeight(searchRect) : spectrumWidth(searchRect);
    a.difference = 0;
    if (a.values.empty()) computeAxis(rows);
    // The table is built once per axis and then kept, so a later call with another limit only
    // scans it again.
    if (a.table.empty()) {
        // Each shift's window of the search world's line sums (samples past the search area count
        // 0), then its raw total and its weight.
        a.n = span - len > 0 ? span - len : 1;
        a.span = std::max(span, 0L);
        const SpectrumLevels levels(searchWorld);
        std::vector<long> sums(std::size_t(a.span), 0);
        for (long j = 0; j < a.span; ++j) sums[std::size_t(j)] = levels.line(searchRect, rows, j);
        // One row of the table holds the len samples of a window, followed by its raw sum and its
        // weight.
        const long stride = std::max(len, 0L) + 2;
        a.table.assign(std::size_t(a.n * stride), 0);
        for (long k = 0; k < a.n; ++k) {
            long* w = a.table.data() + k * stride;
            long raw = 0, peak = 0;
            for (long j = 0; j < len; ++j) {
                w[j] = k + j < a.span ? sums[std::size_t(k + j)] : 0;
                raw += w[j];
                peak = std::max(peak, w[j]);
            }
            // Each window is scaled to its own peak, as the reference profile is, so the
            // comparison sees the shape and not the overall brightness.
            if (peak != 0)
                for (long j = 0; j < len; ++j) w[j] = normalised(w[j], peak, scale);
            w[len] = raw;
            // Favours small shifts: 100 percent in the middle and 5 more for each step away. With
            // 20 shifts, k = 10 weighs 100 and k = 0 weighs 150.
            w[len + 1] = 100 + 5 * std::labs(a.n / 2 - k);
        }
    }
    const long stride = std::max(len, 0L) + 2;
    // True for the axis that direction_ leaves out. It is searched by the amount of colour instead
    // of the profile.
    const bool byVolume = rows ? direction_ == 1 : direction_ == -1;
    long best = limit, bestIndex = 0;
    for (long k = 0; k < a.n; ++k) {
        const long* w = a.table.data() + k * stride;
        const long raw = w[len], weight = w[len + 1];
        long score = 0;
        if (byVolume) {
            // The colour missing from a fully lit rectangle of the analyser's size, so the
            // brightest window scores lowest.
            score = kSpectrumLevelMax * size_ - raw;
        } else {
            for (long j = 0; j < len && j < long(a.values.size()); ++j)
                score += std::labs(w[j] - a.values[std::size_t(j)]);
            const long lo = std::min(a.raw, raw), hi = std::max(a.raw, raw);
            // a completely dark area has no volume to compare
            if (findVolume_ != 0 && lo > 0)
                score += long(std::trunc(double(findVolume_) * double(hi) / double(lo)));
        }
        score = long(std::trunc(double(weight) / 100.0 * double(score)));
        // Only a score strictly below the best so far moves the index, so the first of equal
        // shifts wins and a score equal to limit finds nothing.
        if (score < best) bestIndex = k;
        if (score <= best) best = score;
    }
    // A difference of limit + 1 says that no shift scored below limit. The returned shift is then
    // just that of index 0, so callers must look at the difference before using it.
    a.difference = best == limit ? best + 1 : best;
    // The shift is counted from the middle of the range: with 8 shifts, index 5 means 1 and index
    // 2 means -2.
    return bestIndex - a.n / 2;
}

long SpectrumRed::FindBySpectrumX(GWorldPtr searchWorld, Rect searchRect, long limit) {
    return find(true, searchWorld, searchRect, limit);
}

long SpectrumRed::FindBySpectrumY(GWorldPtr searchWorld, Rect searchRect, long limit) {
    return find(false, searchWorld, searchRect, limit);
}

void SpectrumRed::GetDiffXY(long* dx, long* dy) const {
    long a = x_.difference, b = y_.difference;
    // On the axis searched by volume, difference is the missing colour of the best window. At
    // weight 100 the sum gives the gap between the two volumes: for a full sum of 3100, a window
    // of 2000 misses 1100, and an own volume of 2100 gives |1100 + 2100 - 3100| = 100.
    if (direction_ == 1) a = std::labs(a + x_.raw - kSpectrumLevelMax * size_);
    if (direction_ == -1) b = std::labs(b + y_.raw - kSpectrumLevelMax * size_);
    if (dx) *dx = a;
    if (dy) *dy = b;
}

void SpectrumRed::GetDiff2Percent(long* px, long* py) const {
    long dx = 0, dy = 0;
    GetDiffXY(&dx, &dy);
    // The first case also covers a total of 0, which would otherwise be divided by.
    const auto percent = [](long total, long d) { return d >= total ? 0L : (total - d) * 100 / total; };
    if (px) *px = percent(x_.total, dx);
    if (py) *py = percent(y_.total, dy);
}

long SpectrumRed::subAxis(const SpectrumRed& other, bool rows) const {
    const Axis& a = rows ? x_ : y_;
    const Axis& b = rows ? other.x_ : other.y_;
    if (a.values.empty() || b.values.empty()) return 0;
    const long total = (a.total + b.total) / 2;
    const auto na = long(a.values.size()), nb = long(b.values.size());
    // With justPeak_ both walks start at their own peak, so profiles that are merely shifted still
    // match. The indices wrap round, and each own sample is compared once.
    long i = justPeak_ ? a.peakIndex : 0, j = justPeak_ ? b.peakIndex : 0, s = 0;
    for (long step = 0; step < na; ++step) {
        s += std::labs(a.values[std::size_t(i % na)] - b.values[std::size_t(j % nb)]);
        i = (i + 1) % na;
        j = (j + 1) % nb;
    }
    // Totals averaging 200 with differences of 50 give 75 percent. Differences that reach the
    // average give 0, which also keeps a total of 0 out of the division.
    return s < total ? (total - s) * 100 / total : 0;
}

long SpectrumRed::spectrumSubX(const SpectrumRed& other) const {
    return subAxis(other, true);
}

long SpectrumRed::spectrumSubY(const SpectrumRed& other) const {
    return subAxis(other, false);
}

long SpectrumRed::spectrumPeakSub(const SpectrumRed& other) const {
    if (!judgePeak_) return 0;
    long sum = 0, count = 0;
    if (!x_.values.empty() && !other.x_.values.empty() && height_ > 0) {
        // A shift by the whole length would cost 25 points; peaks 8 rows apart in a height of 40
        // cost 5.
        sum += std::labs(x_.peakIndex - other.x_.peakIndex) * 25 / height_;
        ++count;
    }
    if (!y_.values.empty() && !other.y_.values.empty() && width_ > 0) {
        sum += std::labs(y_.peakIndex - other.y_.peakIndex) * 25 / width_;
        ++count;
    }
    return count ? sum / count : 0;
}

long SpectrumRed::spectrumSub(const SpectrumRed& other) const {
    long sum = 0, count = 0;
    if (!x_.values.empty() && !other.x_.values.empty()) {
        sum += spectrumSubX(other);
        ++count;
    }
    if (!y_.values.empty() && !other.y_.values.empty()) {
        sum += spectrumSubY(other);
        ++count;
    }
    if (count == 0) return 0;
    // The peak penalty is taken off the mean of the compared axes, and the result stops at 0.
    return std::max(0L, sum / count - spectrumPeakSub(other));
}

void SpectrumRed::DrawDirection(Rect rect) {
    const Rect tv = ::tvRect;
    // Bars normally run outwards from rect. When another width of rect would reach the right edge
    // of tvRect, they are turned back inwards: with that edge at 640, a rect from 300 to 480 gives
    // 660 and so -1.
    xSign_ = 2L * rect.right - rect.left >= tv.right ? -1 : 1;
    ySign_ = 2L * rect.bottom - rect.top >= tv.bottom ? -1 : 1;
}

void SpectrumRed::drawAxis(const Rect& rect, const SpectrumRed* other, bool rows) const {
    const Axis& own = rows ? x_ : y_;
    const Axis& shown = other ? (rows ? other->x_ : other->y_) : own;
    const long n = rows ? height_ : width_;
    const long lines = rows ? spectrumHeight(rect) : spectrumWidth(rect);
    const bool difference = other && absDifference_ != 0;
    if (shown.values.empty() || n <= 0 || lines <= 0 || (difference && own.values.empty())) return;
    const auto count = long(shown.values.size());
    long first = 0;
    if (other && justPeak_) first = ((shown.peakIndex - own.peakIndex) % count + count) % count;
    // Profile samples per drawn line. 20 samples over 40 lines give 0.5, so each sample is drawn
    // twice and its length is doubled below to match.
    const double step = double(n) / double(lines);
    const short sign = rows ? xSign_ : ySign_;
    // where the bars start: out of the right (bottom) edge, or the left (top) one when turned back
    const long base = rows ? (sign == -1 ? rect.left : rect.right) : (sign == -1 ? rect.top : rect.bottom);

    RGBColor old;
    GetForeColor(&old);
    RGBForeColor(&paint_);
    double accumulated = 0.0;
    for (long line = 0; line < lines; ++line) {
        const auto i = long(accumulated);
        accumulated += step;
        long j = first + i;
        if (j >= count) {
            if (!wrap_) break;
            j %= count;
        }
        // The summed steps can reach n through rounding, so the index is checked again.
        if (i >= n) break;
        long value = shown.values[std::size_t(j)];
        if (difference) {
            if (i >= long(own.values.size())) break;
            value = std::labs(own.values[std::size_t(i)] - value);
        }
        const auto length = long(std::trunc(std::trunc(double(sign * value) / step) * lineScale_));
        const long across = (rows ? rect.top : rect.left) + line;
        const auto h0 = short(rows ? base : across), v0 = short(rows ? across : base);
        const auto h1 = short(rows ? base + length : across), v1 = short(rows ? across : base + length);
        // Mode 1 joins the bar ends into one curve, whose first point is only moved to; otherwise
        // each line is a bar of its own.
        if (plotMode_ == 1) {
            if (line == 0)
                MoveTo(h1, v1);
            else
                LineTo(h1, v1);
        } else {
            MoveTo(h0, v0);
            LineTo(h1, v1);
        }
    }
    RGBForeColor(&old);
}

void SpectrumRed::DrawX(Rect rect) {
    drawAxis(rect, nullptr, true);
}

void SpectrumRed::DrawY(Rect rect) {
    drawAxis(rect, nullptr, false);
}

void SpectrumRed::DrawX(Rect rect, const SpectrumRed& other) {
    drawAxis(rect, &other, true);
}

void SpectrumRed::DrawY(Rect rect, const SpectrumRed& other) {
    drawAxis(rect, &other, false);
}

void SpectrumRed::DrawXY(Rect rect) {
    // Chooses the signs that DrawX and DrawY use. Called on their own, those two keep the signs
    // already set.
    DrawDirection(rect);
    DrawX(rect);
    DrawY(rect);
}

void SpectrumRed::DrawXY(Rect rect, const SpectrumRed& other) {
    DrawDirection(rect);
    DrawX(rect, other);
    DrawY(rect, other);
}

void SpectrumRed::DrawAbsSubXY(Rect rect, const SpectrumRed& other) {
    const short saved = absDifference_;
    absDifference_ = 1;
    DrawXY(rect, other);
    absDifference_ = saved;
}

void SpectrumRed::Draw() {
    DrawXY(rect_);
}

namespace {

// What the check and its view read of the object and the preferences.
struct CheckSettings {
    UInt32 options = 0; // the spectrum options
    short emphasis = 0; // the peak emphasis count
    long weight = 0;    // the volume weight, percent
};

CheckSettings checkSettings(OBJ** obj) {
    CheckSettings s;
    s.options = UInt32(q7n::prefs::read<SInt32>(kPrefSpectrumOptions));
    const UInt16 word = obj && *obj ? q7n::obj::get<UInt16>(obj, kObjSpectrumWord) : 0;
    const auto emphasisByte = long(word & 0xFF), weightByte = long(word >> 8);
    // Settings 0 and 1 both mean no emphasis, 2 means one step and 3 means two.
    s.emphasis = short(emphasisByte == 0 ? 0 : emphasisByte - 1);
    // Applies to values other than 1, 2 and 3, which take their percentage from the preferences; 0
    // gives 0 and so switches the volume test off.
    s.weight = 5 * weightByte;
    if (weightByte == 3) s.weight = q7n::prefs::read<SInt32>(kPrefVolumeWeight3);
    if (weightByte == 2) s.weight = q7n::prefs::read<SInt32>(kPrefVolumeWeight2);
    if (weightByte == 1) s.weight = q7n::prefs::read<SInt32>(kPrefVolumeWeight1);
    return s;
}

// The capture side's analyser: the peak switches of the options and the emphasis.
void setUpCapture(SpectrumRed& a, const CheckSettings& s) {
    a.SetJustPeak((s.options >> kOptionJustPeak) & 1);
    a.SetJudgePeak((s.options >> kOptionJudgePeak) & 1);
    a.SetPeakx2(s.emphasis);
}

// The signed colour-volume deviation of a against b (negative for too little colour); amplify
// scales it by the area beyond 256 pixels.
long volumeDeviation(const CheckSettings& s, const SpectrumRed& a, const SpectrumRed& b, bool amplify) {
    const long volumeA = a.GetSpectrumRedCount(), volumeB = b.GetSpectrumRedCount();
    // a picture without colour gives no volume to compare with
    if (s.weight == 0 || volumeB == 0) return 0;
    // Volumes of 900 and 1000 give h = 90 and m = 10, and a weight of 50 percent makes the result
    // -5. Amplified for an area of 512 pixels, m becomes 20 and the result -10.
    const long h = long(std::trunc(double(volumeA) / double(volumeB) * 100.0));
    long m = std::labs(h - 100);
    if (amplify && a.GetSize() > 256) m = long(std::trunc(double(m) * double(a.GetSize()) / 256.0));
    const long g = long(std::trunc(double(s.weight) / 100.0 * double(m)));
    return h < 100 ? -g : g;
}

Rect boundsOf(GWorldPtr world) {
    PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
    return pm && *pm ? (**pm).bounds : Rect{0, 0, 0, 0};
}

} // namespace

std::pair<long, long> FilletSpectrumCheck(OBJ** obj, GWorldPtr worldA, GWorldPtr worldB, Rect rect,
                                          long threshold) {
    const CheckSettings settings = checkSettings(obj);
    SpectrumRed a(worldA, obj, rect);
    setUpCapture(a, settings);
    a.spectrumRed();
    SpectrumRed b(worldB, obj, rect);
    // The comparison reads the peak switches from the analyser it is called on, here a, so b needs
    // only the same emphasis.
    b.SetPeakx2(settings.emphasis);
    b.spectrumRed();
    const long e = a.spectrumSub(b), f = a.spectrumPeakSub(b);
    return {e - f, volumeDeviation(settings, a, b, threshold + 20 < e - f)};
}

long FilletSpectrumCheckView(OBJ** obj, GWorldPtr worldA, GWorldPtr worldB, Rect rect, long threshold) {
    const CheckSettings settings = checkSettings(obj);
    // The spectra cover the whole of each world; rect only says where they are drawn.
    SpectrumRed a(worldA, obj, boundsOf(worldA));
    setUpCapture(a, settings);
    a.spectrumRed();
    if (!worldB) {
        a.DrawXY(rect);
        return 0;
    }
    SpectrumRed b(worldB, obj, boundsOf(worldB));
    b.SetPeakx2(settings.emphasis);
    b.spectrumRed();
    const long e = a.spectrumSub(b), f = a.spectrumPeakSub(b);
    const long g = std::labs(volumeDeviation(settings, a, b, threshold + 20 < e));

    // The picture's bars go down first, so the capture's curve stays visible on top of them.
    b.SetPaintColor(kViewPicture);
    b.SetPlotMode(0);
    b.DrawXY(rect);
    a.SetPaintColor(kViewCapture);
    a.SetPlotMode(1);
    if ((settings.options >> kOptionDrawDifference) & 1)
        a.DrawAbsSubXY(rect, b);
    else
        a.DrawXY(rect);

    long shown = e;
    RGBColor colour = kViewBelowSimilarity;
    // The tests run in order, and the first one failed sets the colour. With threshold 70, e = 85,
    // f = 5 and g = 20, similarity passes, 80 passes the peak test, and 65 is shown in the colour
    // for volume.
    if (e >= threshold) {
        shown = std::max(0L, e - f);
        colour = kViewBelowPeak;
        if (e - f >= threshold) {
            shown = std::max(0L, e - g);
            colour = shown < threshold ? kViewBelowVolume : kViewGood;
        }
    }
    char text[64];
    if (q7n::input::inputState().keyDown(kShiftKeyCode))
        std::snprintf(text, sizeof text, "%ld(%ld)", e, g);
    else
        std::snprintf(text, sizeof text, "%ld", shown);
    Str255 p;
    CopyCStringToPascal(text, p);
    Rect box = rect;
    const Point at = centerText(&box, p);
    RGBForeColor(&colour);
    MoveTo(at.h, at.v);
    DrawString(p);
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    return shown;
}

void FilletSpectrumForEdit(OBJ** obj, GWorldPtr world, Rect rect, Rect xPanel, Rect yPanel) {
    PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
    if (!pm || !*pm || EmptyRect(&rect)) return;
    // The object's filters run on a copy of its area, which then replaces the area.
    const Rect area{0, 0, short(rect.bottom - rect.top), short(rect.right - rect.left)};
    GWorldPtr work = nullptr;
    // If no copy can be made, the filters are left out and the unfiltered area is analysed.
    if (NewGWorld(&work, (**pm).pixelSize, &area, nullptr, nullptr, 0) == noErr && work) {
        CopyGWorldWithRect(world, &rect, work, &area);
        q7n::color::colorHooks().filtering(work, area, nullptr, obj, 0);
        CopyGWorldWithRect(work, &area, world, &rect);
        DisposeGWorld(work);
    }
    const CheckSettings settings = checkSettings(obj);
    SpectrumRed s(world, obj, rect);
    setUpCapture(s, settings);
    s.spectrumRed();

    const q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    // Each spectrum fills its panel: the X bars start at the panel's left edge, the Y bars at its
    // top edge.
    const short panelWidth = short(xPanel.right - xPanel.left),
                panelHeight = short(yPanel.bottom - yPanel.top);
    Rect xr{rect.top, xPanel.left, rect.bottom, xPanel.right};
    // DrawX starts its bars at the right edge of its rectangle, because Init left the sign at 1.
    // Moving the rectangle left by its own width puts that edge on the panel's left edge.
    OffsetRect(&xr, short(-panelWidth), 0);
    // A peak bar is as long as the area is wide, so this ratio stretches it across the panel: a
    // width of 50 and a panel of 100 give a scale of 2.
    s.SetLineScale(double(panelWidth) / double(rect.right - rect.left));
    s.DrawX(xr);
    Rect yr{yPanel.top, rect.left, yPanel.bottom, rect.right};
    OffsetRect(&yr, 0, short(-panelHeight));
    s.SetLineScale(double(panelHeight) / double(rect.bottom - rect.top));
    s.DrawY(yr);
}
