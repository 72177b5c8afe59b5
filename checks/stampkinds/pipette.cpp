// The pipettes' tracker and their entry functions. Invariants of the tracker between moves: the
// drawing copy A (and the blurred copy C) equals its clean copy, alpha 0 everywhere, so that the
// seed fill's paint marks (the top bit of the alpha byte) start clear on every move; the preview
// holds only what the last sampling movement selected. Main thread only.
#include "checks/stampkinds/pipette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/digital_zoom.h"
#include "camera/live_view_step.h"
#include "camera/z_axis_panel.h"
#include "checks/color/solder_bridge.h"
#include "checks/color/spuit_tool.h"
#include "checks/matching/filters.h"
#include "imaging/fill/seed_fill.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/pick_fields.h"
#include "model/objects/slit_width_fields.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rotation.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::stampkinds {

namespace {

// The button is polled once a tick while waiting for the press; every 120 ticks the main window
// is asked as well, which keeps its events flowing.
constexpr std::uint32_t kPipetteDrainTicks = 120;
// The fill tolerance of 32-bit pixels per unit of a 16-bit one: the fill compares squared channel
// differences, and a widened 5-bit channel is 8 times as large.
constexpr long kPipetteWide16 = 64;

// The drag may run in any direction: a press at h 80, v 50 and a mouse at h 30, v 20 give left 30,
// top 20, right 80, bottom 50. A drag along a single row or column gives an empty rectangle, which
// then yields no mean.
Rect pipetteNormalised(Point a, Point b) {
    return Rect{short(std::min(a.v, b.v)), short(std::min(a.h, b.h)), short(std::max(a.v, b.v)),
                short(std::max(a.h, b.h))};
}

bool pipetteEmpty(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

Rect pipetteSect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
           std::min(a.right, b.right)};
    // Disjoint inputs give an all-zero rectangle instead of one with crossed edges, so widths and
    // heights computed from the result are not negative.
    if (pipetteEmpty(r)) return Rect{};
    return r;
}

// The point is taken as long so that a rotated sample point, or an offset between two rectangles,
// is compared without first being narrowed to short.
bool pipetteIn(const Rect& r, long h, long v) {
    return h >= r.left && h < r.right && v >= r.top && v < r.bottom;
}

// Here x and y count from the copy's own top left, not from the window, and rows follow each other
// without padding. There is no range check: callers test the point, or loop within `inside`,
// beforehand.
UInt8* pipettePixel(std::vector<UInt8>& pixels, long width, long x, long y) {
    return pixels.data() + std::size_t(y * width + x) * 4;
}
const UInt8* pipettePixel(const std::vector<UInt8>& pixels, long width, long x, long y) {
    return pixels.data() + std::size_t(y * width + x) * 4;
}

vImage_Buffer pipetteBufferOver(std::vector<UInt8>& pixels, long width, long height) {
    // The buffer borrows the vector's storage, so it holds only until the vector reallocates. An
    // empty vector gives a zeroed buffer with no data pointer.
    if (pixels.empty()) return vImage_Buffer{};
    return vImage_Buffer{pixels.data(), vImagePixelCount(height), vImagePixelCount(width),
                         std::size_t(width) * 4};
}

// The stored word of an opaque preview colour, bytes alpha, red, green, blue.
void pipettePut(UInt8* p, UInt32 paint) {
    // Storing byte by byte keeps alpha first in memory whatever the machine's byte order:
    // 0xFFFFFF00 becomes FF, FF, FF, 00.
    p[0] = UInt8(paint >> 24), p[1] = UInt8(paint >> 16), p[2] = UInt8(paint >> 8), p[3] = UInt8(paint);
}

} // namespace

// ---- Geometry -----------------------------------------------------------------------------------

PipetteRects pipetteRects(Point press, Point now, bool circular) {
    if (!circular) {
        const Rect r = pipetteNormalised(press, now);
        return PipetteRects{r, r};
    }
    // For a press at (100, 100) dragged 30 across and 40 down, r is 50 and k is 5: the outline
    // runs from 50 to 150 both ways and the sample from 98 to 103, so the press is the sample's
    // middle pixel.
    const double dh = double(now.h) - press.h, dv = double(now.v) - press.v;
    const int r = int(std::lround(std::sqrt(dh * dh + dv * dv)));
    // The lower bound keeps a circular sample at one pixel, the press itself, for drags shorter
    // than 20. Even a mouse brought back to the press, with r = 0 and an empty outline, still
    // samples.
    const int k = std::max(1, r / 10);
    const Rect outline{short(press.v - r), short(press.h - r), short(press.v + r), short(press.h + r)};
    const short top = short(press.v - k / 2), left = short(press.h - k / 2);
    return PipetteRects{outline, Rect{top, left, short(top + k), short(left + k)}};
}

int pipettePickSize(Rect outline, bool circular, short digitalZoom) {
    const long w = std::max(0, outline.right - outline.left), h = std::max(0, outline.bottom - outline.top);
    int size = 0;
    // The floor of 1 covers the empty outline of a zero radius, which would otherwise give size 0.
    if (circular)
        size = int(std::sqrt(double(std::max(1L, w / 2)) * double(std::max(1L, h / 2))));
    else
        size = int(std::sqrt(double(w) * double(h)));
    // The root is truncated before the doubling: a 30 x 40 rectangle has root 34.6, so the answer
    // is 34, or 68 with the zoom at state 0, not 69.
    return digitalZoom == 0 ? 2 * size : size;
}

int slitPipetteTolerance(Rect sample, short digitalZoom) {
    const long w = std::max(0, sample.right - sample.left), h = std::max(0, sample.bottom - sample.top);
    int e = int(std::sqrt(double(w) * double(h)));
    if (digitalZoom == 0) e *= 2;
    // A 100 x 100 sample doubled to 200 is cut to 127 here. The lower bound matters as well,
    // because a stored 0 means that the object has no tolerance yet.
    return std::clamp(e, 1, obj::slit::kSpuitPMax);
}

// ---- Colour rules -------------------------------------------------------------------------------

bool pipetteChannelsWithin(PipetteColour p, PipetteColour m, long limit) {
    // The limit is compared with squares, channel by channel and not as a sum: a limit of 576 lets
    // each channel differ by up to 24.
    const auto sq = [](long d) { return d * d; };
    return sq(p.red - m.red) <= limit && sq(p.green - m.green) <= limit && sq(p.blue - m.blue) <= limit;
}

// The mean is converted once here and each pixel is compared against it later. Size 20 gives a
// tolerance of 0.1, which for hue means 18 degrees.
PipetteHslRule::PipetteHslRule(PipetteColour mean, int size) : tolerance_(float(size) / 200.0f) {
    grey_ = scratch_rgb2hsl(float(mean.red) / 255.0f, float(mean.green) / 255.0f, float(mean.blue) / 255.0f,
                            &h_, &s_, &l_);
}

bool PipetteHslRule::matches(PipetteColour p) const {
    float h = 0, s = 0, l = 0;
    // The conversion's grey answer is dropped for the pixel: only a grey mean switches the hue
    // test off, so a grey pixel is still compared by hue when the mean is coloured.
    scratch_rgb2hsl(float(p.red) / 255.0f, float(p.green) / 255.0f, float(p.blue) / 255.0f, &h, &s, &l);
    if (std::fabs(s - s_) > tolerance_ || std::fabs(l - l_) > tolerance_) return false;
    if (grey_) return true;
    float d = std::fabs(h - h_);
    // Hue is a circle: 350 against 10 differs by 340, which folds to 20 degrees, or 0.111, and so
    // passes from size 23 on.
    if (d > 180.0f) d = 360.0f - d;
    return d / 180.0f <= tolerance_;
}

// ---- Working images -----------------------------------------------------------------------------

PipetteImage pipetteCopyOf(GWorldPtr world, Rect area) {
    PipetteImage out;
    out.area = pipetteEmpty(area) ? Rect{} : area;
    // The pixels are sized and zeroed before the world is looked at. The early returns below
    // therefore still give a black copy of the full area with an empty `inside`; a press on it can
    // be accepted, but no movement will find a mean.
    out.pixels.assign(std::size_t(out.width() * out.height()) * 4, 0);
    if (!world || out.pixels.empty()) return out;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm) return out;
    const int depth = GetPixDepth(pm);
    if (depth != 16 && depth != 32) return out;
    const Rect bounds = (**pm).bounds;
    // Limiting the loops to the overlap keeps both the offset into the world and the offset into
    // the copy from going negative or past the end.
    out.inside = pipetteSect(out.area, bounds);
    out.from16 = depth == 16;
    const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    const std::size_t rowBytes = std::size_t(GetPixRowBytes(pm));
    for (long y = out.inside.top; y < out.inside.bottom; ++y) {
        const UInt8* row = base + std::size_t(y - bounds.top) * rowBytes;
        for (long x = out.inside.left; x < out.inside.right; ++x) {
            UInt8* q = pipettePixel(out.pixels, out.width(), x - out.area.left, y - out.area.top);
            if (out.from16) {
                const UInt8* p = row + 2 * std::size_t(x - bounds.left);
                const unsigned v = unsigned(p[0]) << 8 | p[1]; // 1-5-5-5, stored high byte first
                // The mask of 31 also drops the unused top bit. The widest channel becomes 31 * 8
                // = 248, so white from a 16-bit world reads as 248 and not 255.
                q[1] = UInt8(((v >> 10) & 31) * 8), q[2] = UInt8(((v >> 5) & 31) * 8),
                q[3] = UInt8((v & 31) * 8);
            } else {
                const UInt8* p = row + 4 * std::size_t(x - bounds.left);
                // The source's first byte is left behind on purpose of the layout: alpha stays 0
                // in the copy, as the fill's marks require.
                q[1] = p[1], q[2] = p[2], q[3] = p[3];
            }
        }
    }
    return out;
}

PipetteImage pipetteCopyOf(const vImage_Buffer& buffer, Point origin, Rect area) {
    PipetteImage out;
    out.area = pipetteEmpty(area) ? Rect{} : area;
    out.pixels.assign(std::size_t(out.width() * out.height()) * 4, 0);
    if (!buffer.data || out.pixels.empty()) return out;
    // The buffer's extent is expressed in window coordinates so that it can be intersected with
    // the area. `from16` stays false on this path, so the colour pick's tolerance will use the
    // setup's factor.
    const Rect bounds{origin.v, origin.h, short(origin.v + long(buffer.height)),
                      short(origin.h + long(buffer.width))};
    out.inside = pipetteSect(out.area, bounds);
    for (long y = out.inside.top; y < out.inside.bottom; ++y) {
        const auto* row =
            static_cast<const UInt8*>(buffer.data) + std::size_t(y - origin.v) * buffer.rowBytes;
        for (long x = out.inside.left; x < out.inside.right; ++x) {
            const UInt8* p = row + 4 * std::size_t(x - origin.h);
            UInt8* q = pipettePixel(out.pixels, out.width(), x - out.area.left, y - out.area.top);
            q[1] = p[1], q[2] = p[2], q[3] = p[3];
        }
    }
    return out;
}

namespace {

// The mean over pixels laid out as a copy over `area` whose board pixels lie in `inside`.
std::optional<PipetteColour> pipetteMeanOver(const std::vector<UInt8>& pixels, Rect area, Rect inside,
                                             Rect sample, short angle) {
    if (pipetteEmpty(sample) || pipetteEmpty(inside)) return std::nullopt;
    const double ch = (sample.left + sample.right) / 2.0, cv = (sample.top + sample.bottom) / 2.0;
    long r = 0, g = 0, b = 0, n = 0;
    for (long y = sample.top; y < sample.bottom; ++y)
        for (long x = sample.left; x < sample.right; ++x) {
            long px = x, py = y;
            // The rotated point is rounded to the nearest pixel without interpolation, so at some
            // angles one board pixel may be counted twice and a neighbour not at all.
            if (angle != 0) {
                DoublePoint p{double(y), double(x)};
                fRollPoint(ch, cv, -double(angle), &p);
                px = std::lround(p.h), py = std::lround(p.v);
            }
            // Testing against `inside` rather than the area keeps the black filler beyond the
            // board world from darkening the mean. The row width below still comes from the area,
            // because that is how the pixels are laid out.
            if (!pipetteIn(inside, px, py)) continue;
            const UInt8* q = pipettePixel(pixels, area.right - area.left, px - area.left, py - area.top);
            r += q[1], g += q[2], b += q[3], ++n;
        }
    // A sample can be non-empty and still lie wholly off the board pixels; this also guards the
    // divisions below.
    if (n == 0) return std::nullopt;
    return PipetteColour{int(r / n), int(g / n), int(b / n)};
}

} // namespace

std::optional<PipetteColour> pipetteMean(const PipetteImage& image, Rect sample, short angle) {
    return pipetteMeanOver(image.pixels, image.area, image.inside, sample, angle);
}

// ---- The tracker --------------------------------------------------------------------------------

bool PipetteTracker::press(Point at, PipetteImage image, const PipetteSetup& setup) {
    // State is reset before the checks, so a refused press also ends any earlier pick, and `move`
    // then returns false.
    pressed_ = picked_ = false;
    last_ = PipetteMove{};
    setup_ = setup;
    // The slit pipette takes any press on the board view (its sample is kept to the area later);
    // the colour pick only a press inside its working area.
    if (pipetteEmpty(image.area) || (!setup.slit && !pipetteIn(image.area, at.h, at.v))) return false;
    image_ = std::move(image);
    const long w = image_.width(), h = image_.height();
    // This has to come before the clean copy is taken, since that copy is what restores the image
    // after each fill.
    for (std::size_t i = 0; i < image_.pixels.size(); i += 4) image_.pixels[i] = 0;
    clean_ = image_.pixels;
    blurred_.clear(), blurredClean_.clear();
    // The mode bits overlap between the two pipettes, so they are read together with `slit`. A
    // non-empty `blurred_` afterwards serves as the flag that sampling and comparing use the
    // blurred copy.
    if (!setup.slit && (setup.mode & kPickBlurred)) {
        blurred_ = image_.pixels;
        vImage_Buffer blurred = pipetteBufferOver(blurred_, w, h);
        vImageBlur(&blurred, 7);
        // Whatever the blur leaves in the alpha bytes is cleared, or it could be taken for a fill
        // mark.
        for (std::size_t i = 0; i < blurred_.size(); i += 4) blurred_[i] = 0;
        blurredClean_ = blurred_;
    }
    overlay_.assign(image_.pixels.size(), 0);
    // The buffer is made only after the overlay has its final size, since `assign` may move the
    // storage.
    previewBuf_ = pipetteBufferOver(overlay_, w, h);
    press_ = lastAt_ = at;
    pressed_ = true;
    return true;
}

bool PipetteTracker::move(Point at) {
    if (!pressed_ || (at.h == lastAt_.h && at.v == lastAt_.v)) return false;
    lastAt_ = at;
    const bool circular = !setup_.slit && (setup_.mode & kPickCircle);
    last_ = PipetteMove{};
    last_.rects = pipetteRects(press_, at, circular);
    // Clearing in place, without a resize, keeps the preview buffer's pointer valid.
    std::fill(overlay_.begin(), overlay_.end(), UInt8(0));
    Rect sample = last_.rects.sample;
    // Only this local sample is clipped; the rectangles in `last_` stay as dragged. The slit
    // tolerance therefore follows the clipped sample, while the colour pick's size follows the
    // full outline.
    if (setup_.mode & 1) sample = pipetteSect(sample, image_.area); // kPickInObject, kSlitPickInObject
    const std::optional<PipetteColour> mean = pipetteMeanOver(
        blurred_.empty() ? image_.pixels : blurred_, image_.area, image_.inside, sample, setup_.angle);
    // True without a sample means that the position was handled: `sampled` is false, the colour is
    // zero and the overlay is empty.
    if (!mean) return true;
    last_.sampled = true;
    last_.colour = *mean;
    last_.size = setup_.slit ? slitPipetteTolerance(sample, setup_.digitalZoom)
                             : pipettePickSize(last_.rects.outline, circular, setup_.digitalZoom);
    paintPreview(*mean, last_.size);
    picked_ = true;
    return true;
}

bool PipetteTracker::paintedAt(Point at) const {
    if (!pressed_ || !pipetteIn(image_.area, at.h, at.v)) return false;
    return pipettePixel(overlay_, image_.width(), at.h - image_.area.left, at.v - image_.area.top)[0] == 0xFF;
}

std::vector<UInt8> PipetteTracker::shownPixels() const {
    std::vector<UInt8> out(clean_.size(), 0);
    const long w = image_.width();
    for (long y = image_.inside.top; y < image_.inside.bottom; ++y)
        for (long x = image_.inside.left; x < image_.inside.right; ++x) {
            const long lx = x - image_.area.left, ly = y - image_.area.top;
            const UInt8* painted = pipettePixel(overlay_, w, lx, ly);
            UInt8* q = pipettePixel(out, w, lx, ly);
            std::memcpy(q, painted[0] == 0xFF ? painted : pipettePixel(clean_, w, lx, ly), 4);
            // The clean copy carries alpha 0, so the pixel is made opaque here for both sources.
            q[0] = 0xFF;
        }
    return out;
}

void PipetteTracker::paintPreview(PipetteColour mean, int size) {
    const long w = image_.width();
    // The board's part is shifted into the copy's coordinates: with the area starting at 100 and
    // the board at 120, the loops start at 20.
    const Rect inside{
        short(image_.inside.top - image_.area.top), short(image_.inside.left - image_.area.left),
        short(image_.inside.bottom - image_.area.top), short(image_.inside.right - image_.area.left)};
    const UInt32 paint = (!setup_.slit && (setup_.mode & kPickByHsl) && setup_.variant != 0)
                             ? kPipettePaintYellow
                             : kPipettePaintBlue;
    const std::vector<UInt8>& source = blurred_.empty() ? image_.pixels : blurred_;
    const auto colourAt = [&](long x, long y) {
        const UInt8* p = pipettePixel(source, w, x, y);
        return PipetteColour{p[1], p[2], p[3]};
    };
    // Every pixel of the area that the rule selects.
    const auto paintWhere = [&](auto&& rule) {
        for (long y = inside.top; y < inside.bottom; ++y)
            for (long x = inside.left; x < inside.right; ++x)
                if (rule(x, y)) pipettePut(pipettePixel(overlay_, w, x, y), paint);
    };
    // The region connected to the press in `target` within the tolerance of the mean; what the
    // fill marked goes into the preview and the copy is made clean again.
    const auto fillFrom = [&](std::vector<UInt8>& target, const std::vector<UInt8>& clean, long tolerance) {
        const long sh = press_.h - image_.area.left, sv = press_.v - image_.area.top;
        // A slit press may lie outside the area or off the board pixels; there is then no seed and
        // nothing is painted, though the mean still stands.
        if (!pipetteIn(inside, sh, sv)) return;
        vImage_Buffer buffer = pipetteBufferOver(target, w, image_.height());
        CMyFillGroup fill;
        Rect limit = inside;
        fill.SetUp(&buffer, &limit, false);
        // The fill takes a short, so large picks saturate: 64 * 600 = 38400 becomes 32767.
        fill.SetGroup(short(std::clamp(tolerance, 0L, 32767L)));
        // The mean is packed with alpha 0, like the words of the copy: 10, 20, 30 gives
        // 0x000A141E.
        const UInt32 colour = UInt32(mean.red) << 16 | UInt32(mean.green) << 8 | UInt32(mean.blue);
        fill.SetUpFillColor(colour, kPipettePaintBlue);
        try {
            fill.myFillColor(&limit, sh, sv, long(kPipettePaintBlue), long(colour));
        } catch (const unsigned char*) {
            // A region too deep for the fill: the preview shows the part painted before the cut.
        }
        for (long y = inside.top; y < inside.bottom; ++y)
            for (long x = inside.left; x < inside.right; ++x)
                if (pipettePixel(target, w, x, y)[0] & 0x80)
                    pipettePut(pipettePixel(overlay_, w, x, y), paint);
        // The next movement samples this same vector, so without the restore the mean would
        // include the blue paint and old marks would reappear in the next preview. This runs after
        // an aborted fill too.
        target = clean;
    };

    if (setup_.slit) {
        const long limit = kPipetteWide16 * size;
        if (setup_.mode & kSlitPickAllSimilar)
            paintWhere([&](long x, long y) { return pipetteChannelsWithin(colourAt(x, y), mean, limit); });
        else
            fillFrom(image_.pixels, clean_, limit);
        return;
    }
    // Size 10 gives 640 from a 16-bit world, or 25 per channel under the channel rule; from a
    // 32-bit one with factor 16 it gives 160, or 12 per channel. The factor plays no part for 16
    // bits.
    const long tolerance = image_.from16 ? kPipetteWide16 * size : long(size) * setup_.factor;
    // The order decides when several bits are set: hue first, then blurred, then channel. With the
    // blurred bit also set, the hue rule still compares blurred pixels, because `colourAt` reads
    // the source chosen above.
    if (setup_.mode & kPickByHsl) {
        const PipetteHslRule rule(mean, size);
        paintWhere([&](long x, long y) { return rule.matches(colourAt(x, y)); });
    } else if (setup_.mode & kPickBlurred) {
        fillFrom(blurred_, blurredClean_, tolerance);
    } else if (setup_.mode & kPickByChannel) {
        paintWhere([&](long x, long y) { return pipetteChannelsWithin(colourAt(x, y), mean, tolerance); });
    } else {
        fillFrom(image_.pixels, clean_, tolerance);
    }
}

void pipetteStore(OBJ** obj, const PipetteSetup& setup, Point press, const PipetteMove& move) {
    namespace pick = obj::pick;
    namespace slit = obj::slit;
    if (!obj || !*obj) return;
    for (std::size_t at : {pick::kRed, pick::kGreen, pick::kBlue}) obj::set<SInt16>(obj, at, 0);
    // The whole options field is replaced, not merged. The test must precede the tolerance write
    // below, which stores at least 1, so later movements of the drag leave the options alone.
    if (setup.slit && obj::get<SInt8>(obj, slit::kSpuitP) == 0)
        obj::set<UInt16>(obj, slit::kOptions, UInt16(slit::kLPF | slit::kRCut));
    if (!move.sampled) return;
    obj::set<SInt16>(obj, pick::kRed, SInt16(move.colour.red));
    obj::set<SInt16>(obj, pick::kGreen, SInt16(move.colour.green));
    obj::set<SInt16>(obj, pick::kBlue, SInt16(move.colour.blue));
    if (setup.slit) {
        obj::set<SInt8>(obj, slit::kSpuitP, SInt8(std::clamp(move.size, 1, slit::kSpuitPMax)));
        return;
    }
    obj::set<SInt16>(obj, pick::kSize, SInt16(move.size));
    // The offset is taken from the view rectangle captured at the press: a press at h 300 on an
    // object whose left edge is 250 stores 50.
    obj::set<SInt16>(obj, pick::kPressH, SInt16(press.h - setup.objectView.left));
    obj::set<SInt16>(obj, pick::kPressV, SInt16(press.v - setup.objectView.top));
}

namespace {

Rect pipetteBoardView() {
    return ::tvRect;
}

// Waits for the press, showing the pipette cursor while the mouse is over the board view of the
// main window and the arrow elsewhere; the press point in window coordinates.
Point pipetteWaitPress(Rect tv) {
    auto& input = input::inputState();
    std::uint32_t drained = time::ticks();
    for (;;) {
        // GetMouse answers in the current port's coordinates, so the entry functions set up the
        // port before waiting here.
        Point mouse{};
        GetMouse(&mouse);
        const bool over = camera::zAxisPanelHooks().PtInMainWin(input.mouse()) && PtInRect(mouse, &tv);
        const short cursor = over ? kPipetteCursor : 0;
        if (getCursorType() != cursor) setCursor(cursor);
        // Any press ends the wait, wherever it falls; the callers decide whether it counts.
        if (Button()) return mouse;
        // Unsigned subtraction keeps the interval right when the tick counter wraps.
        if (time::ticks() - drained >= kPipetteDrainTicks) {
            ButtonX();
            drained = time::ticks();
        }
        time::sleepTicks(1);
    }
}

// Shows a movement: the preview over the working area, clipped to `clip`, and the pick's outline
// when enough of it lies on the board view.
void pipetteShow(const PipetteTracker& t, Rect tv, Rect clip) {
    // The buffer below points into this vector, which must outlive the overlay call.
    std::vector<UInt8> shown = t.shownPixels();
    const Rect a = t.area();
    const vImage_Buffer buffer{shown.data(), vImagePixelCount(a.bottom - a.top),
                               vImagePixelCount(a.right - a.left), std::size_t(a.right - a.left) * 4};
    color::showSpuitOverlay(buffer, a, clip, tv);
    const PipetteMove& m = t.lastMove();
    const Rect outline = pipetteSect(m.rects.outline, tv);
    if (t.setup().slit) {
        Rect frame = m.rects.sample;
        // Repeats the clipping that `move` applied to its own sample, so that the frame shows the
        // rectangle really averaged.
        if (t.setup().mode & kSlitPickInObject) frame = pipetteSect(frame, t.area());
        if (pipetteEmpty(frame)) return;
        if (t.setup().angle != 0)
            FrameRectAngle(frame, short(-t.setup().angle));
        else
            FrameRect(&frame);
        return;
    }
    // The clipped outline serves only for this size test; the shapes below are drawn from the
    // unclipped rectangles.
    if (outline.right - outline.left < 2 || outline.bottom - outline.top < 2) return;
    Rect r = m.rects.outline, s = m.rects.sample;
    if (t.setup().mode & kPickCircle) {
        FrameOval(&r);
        FrameOval(&s);
    } else if (t.setup().angle != 0) {
        FrameRectAngle(r, short(-t.setup().angle));
    } else {
        FrameRect(&r);
    }
}

// Follows the drag until the release: each movement is written into the object and shown.
void pipetteTrack(OBJ** obj, PipetteTracker& t, Rect tv, Rect clip) {
    // The mouse is not read again once the button is up, so the last movement handled inside the
    // loop is the one that stays in the object.
    while (ButtonX()) {
        Point mouse{};
        GetMouse(&mouse);
        if (!t.move(mouse)) {
            time::sleepTicks(1);
            continue;
        }
        // Called for movements without a sample as well, which clears the object's colour; the
        // view is redrawn only for those that sampled.
        pipetteStore(obj, t.setup(), t.pressPoint(), t.lastMove());
        if (t.lastMove().sampled) pipetteShow(t, tv, clip);
    }
}

// Keeps the current port's drawing inside a rectangle for its lifetime; the clip comes back after.
class PipetteClip {
public:
    explicit PipetteClip(Rect r) {
        GrafPtr port = nullptr;
        GetPort(&port);
        // Without a port or a region the clip is left as it was, and the null handle tells the
        // destructor to do nothing.
        if (!port || !(saved_ = NewRgn())) return;
        GetClip(saved_);
        ClipRect(&r);
    }
    ~PipetteClip() {
        if (!saved_) return;
        // SetClip copies the region into the current port, so it can be disposed of right after.
        // The same port must still be current as at construction.
        SetClip(saved_);
        DisposeRgn(saved_);
    }
    PipetteClip(const PipetteClip&) = delete;
    PipetteClip& operator=(const PipetteClip&) = delete;

private:
    RgnHandle saved_ = nullptr;
};

// Reads the object once, so the angle, zoom and view rectangle stay fixed for the whole drag. The
// caller must have checked the handle.
PipetteSetup pipetteSetupOf(OBJ** obj, bool slit, int mode, int factor) {
    PipetteSetup s;
    s.slit = slit;
    s.mode = mode;
    s.factor = factor;
    s.angle = (**obj).rollAngle;
    s.digitalZoom = camera::getNowDZoom2();
    s.objectView = (**obj).viewRect;
    s.variant = obj::get<SInt16>(obj, kObjScratchVariant);
    return s;
}

} // namespace

} // namespace q7n::stampkinds

using namespace q7n::stampkinds;

short get_spuit_color(OBJ** obj, short mode) {
    if (!obj || !*obj) return 0;
    q7n::color::SpuitMainPort port;
    const auto hasTolerance = [&] { return short(q7n::obj::get<SInt8>(obj, q7n::obj::slit::kSpuitP) != 0); };
    const Rect tv = pipetteBoardView();
    const Point press = pipetteWaitPress(tv);
    if (!PtInRect(press, &tv)) return hasTolerance();
    doSGIdleIdle();
    Rect area = tv;
    if (mode & kSlitPickInObject) {
        const Rect view = (**obj).viewRect;
        area = pipetteSect(tv, view);
    }
    PipetteTracker tracker;
    // The factor is 0 because the slit pipette's preview does not use it. An empty overlap of the
    // object and the board view is refused here and answers 0.
    if (!tracker.press(press, pipetteCopyOf(gWorld, area), pipetteSetupOf(obj, true, mode, 0))) return 0;
    pipetteTrack(obj, tracker, tv, tv);
    return tracker.picked() ? 1 : 0;
}

short get_spuit_color2(OBJ** obj, short mode, short f) {
    if (!obj || !*obj) return 0;
    q7n::color::SpuitMainPort port;
    const auto hasSize = [&] { return short(q7n::obj::get<SInt16>(obj, q7n::obj::pick::kSize) != 0); };
    if (Button()) return hasSize();
    const Rect tv = pipetteBoardView();
    const Rect view = (**obj).viewRect;
    const Rect area = (mode & kPickInObject) ? pipetteSect(tv, view) : tv;
    const Point press = pipetteWaitPress(tv);
    // The area is tested only after the wait, so even with an empty area the function waits for a
    // press before it answers.
    if (pipetteEmpty(area) || !PtInRect(press, &area)) return hasSize();
    PipetteTracker tracker;
    if (!tracker.press(press, pipetteCopyOf(gWorld, area), pipetteSetupOf(obj, false, mode, f)))
        return hasSize();
    // The preview and the outline stay on the object's rectangle.
    const PipetteClip clip(view);
    pipetteTrack(obj, tracker, tv, pipetteSect(tv, view));
    return tracker.picked() ? 1 : 0;
}
