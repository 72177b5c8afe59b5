// The pipette's tool on the live view. The tracker owns its three buffers for one sampling only
// (made at the press, freed with the tracker) and clears the overlay between updates rather than
// making it again. SpuitColor runs on the main thread; only the paint pass runs in strips.
#include "checks/color/spuit_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "camera/digital_zoom.h"
#include "camera/doal_worlds.h"
#include "camera/live_view_step.h"
#include "camera/z_axis_panel.h"
#include "checks/matching/filters.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/snapshot_files.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"

// Samples the average colour under a press, turns the length of the drag into a tolerance, and
// paints the matching pixels over the live view. SpuitColor waits for the click, copies the
// object's picture into a SpuitTracker and feeds it mouse positions; each accepted move repaints
// the overlay, which show draws before it is cleared. The tracker's start must come before move,
// since it builds the buffers that move reads. Results stay in SpuitColor's fields after the
// tracker is gone. The single-point variant reads gWorld and needs no tracker.
Q7N_HOOK_BAG(q7n::color::SpuitHooks)

namespace q7n::color {

namespace {

// The button is polled once a tick; every 120 ticks one pending button event is taken as well,
// so that a stale event cannot hold the wait.
constexpr std::uint32_t kDrainTicks = 120;
constexpr UInt32 kMaskWord = 0xFFFFFFFFu;

Rect normalised(Rect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

bool pointInMain(Point global) {
    return camera::zAxisPanelHooks().PtInMainWin(global);
}

} // namespace

SpuitHooks& spuitHooks() {
    return hooks::Hooks<SpuitHooks>::get();
}

SpuitMainPort::SpuitMainPort()
    : saved_(gMainWin ? GetWindowPort(gMainWin) : nullptr, q7n::qd::IfNoneWasCurrent::leaveAsIs) {}

SpuitMainPort::~SpuitMainPort() {
    // This body runs before saved_ is destroyed, so the cursor is reset first and the caller's
    // port comes back afterwards.
    setCursor(0);
}

void showSpuitOverlay(const vImage_Buffer& o, Rect view, Rect clip, Rect tv) {
    Rect visible{}, shown{};
    if (!o.data || !SectRect(&view, &tv, &visible) || !SectRect(&visible, &clip, &shown)) return;
    if (CGContextRef c = getCGImageContext(2)) {
        // The layer's y grows upwards from the bottom of the live view.
        const auto flip = [&](const Rect& r) {
            // With tv from 100 to 500 vertically, a rectangle from 150 to 200 gets y = 500 - 200 =
            // 300 and height 50.
            return CGRect{{CGFloat(r.left - tv.left), CGFloat(tv.bottom - r.bottom)},
                          {CGFloat(r.right - r.left), CGFloat(r.bottom - r.top)}};
        };
        if (CGImageRef image =
                cg::createImageOver(o.data, long(o.width), long(o.height), 8, 32, o.rowBytes,
                                    kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big, nullptr)) {
            CGContextSaveGState(c);
            // Only the clip shrinks to the visible part; the image is still drawn into the whole
            // view rectangle, so a partly hidden overlay keeps its scale and position.
            CGContextClipToRect(c, flip(shown));
            CGContextDrawImage(c, flip(view), image);
            CGContextRestoreGState(c);
            CGImageRelease(image);
        }
        CGContextRelease(c);
    }
    drawLayerItem(2);
}

double spuitViewScale(int zoom, short digitalZoom) {
    if (zoom == 1) return digitalZoom == 0 ? 2.0 : 1.0;
    if (zoom == 0) return digitalZoom == 1 ? 0.5 : 1.0;
    return 1.0;
}

// ---- The tracker --------------------------------------------------------------------------------

void SpuitTracker::start(Point click, Rect work, const Point corners[4], Rect viewRect, double scale,
                         std::vector<UInt8> source, long width, long height, const SpuitProc* proc,
                         UInt32 paint, int option) {
    click_ = last_ = click;
    work_ = work;
    viewRect_ = viewRect;
    scale_ = scale;
    proc_ = proc;
    paint_ = paint;
    sample_ = SpuitSample{};
    source_ = std::move(source);
    mask_.clear();
    overlayPixels_.clear();
    sourceBuf_ = maskBuf_ = overlay_ = vImage_Buffer{};
    // A missing or too short picture leaves source_ empty, which is how hasPicture and move know
    // that there is nothing to sample.
    if (source_.empty() || width <= 0 || height <= 0 || source_.size() < std::size_t(width * height) * 4) {
        source_.clear();
        return;
    }
    const std::size_t rowBytes = std::size_t(width) * 4;
    // The descriptors point into the vectors, so the vectors must keep their size and storage
    // until the next start. Rows are packed: a width of 100 gives 400 bytes.
    sourceBuf_ = vImage_Buffer{source_.data(), vImagePixelCount(height), vImagePixelCount(width), rowBytes};
    mask_.assign(source_.size(), 0);
    overlayPixels_.assign(source_.size(), 0);
    maskBuf_ = vImage_Buffer{mask_.data(), vImagePixelCount(height), vImagePixelCount(width), rowBytes};
    overlay_ =
        vImage_Buffer{overlayPixels_.data(), vImagePixelCount(height), vImagePixelCount(width), rowBytes};
    Point inside[4];
    quadrilateralInBuffer(corners, work, width, height, inside);
    fillQuadrilateral(&maskBuf_, inside, kMaskWord);
    if (option & 4) vImageBlur(&sourceBuf_, 7);
}

bool SpuitTracker::move(Point mouse) {
    if (mouse.h == last_.h && mouse.v == last_.v) return false;
    // Recorded before the checks that can fail, so a refused position is not tried again until the
    // mouse moves.
    last_ = mouse;
    if (source_.empty()) return false;
    const int dh = mouse.h - click_.h, dv = mouse.v - click_.v;
    // A drag of 30 across and 40 down gives dist 50: a circle 100 wide and a sample square of side
    // 5 starting 2 pixels left of and above the click.
    const int dist = int(std::rint(std::sqrt(double(dh) * dh + double(dv) * dv)));
    const Rect circle = normalised(
        Rect{short(click_.v - dist), short(click_.h - dist), short(click_.v + dist), short(click_.h + dist)});
    const Rect square = normalised(spuitSampleSquare(click_, dist));

    // The square carried from the view rectangle onto the object's rectangle, kept inside it and
    // made relative to its origin.
    const double vw = viewRect_.right - viewRect_.left, vh = viewRect_.bottom - viewRect_.top;
    const double ww = work_.right - work_.left, wh = work_.bottom - work_.top;
    if (vw <= 0 || vh <= 0) return false;
    // If the view is 200 wide and the work rectangle 400, a square 50 pixels from the view's left
    // edge lands 100 from the work's left, and a side of 5 becomes 10.
    double x0 = work_.left + (square.left - viewRect_.left) * ww / vw;
    double y0 = work_.top + (square.top - viewRect_.top) * wh / vh;
    double x1 = x0 + (square.right - square.left) * ww / vw;
    double y1 = y0 + (square.bottom - square.top) * wh / vh;
    x0 = std::max<double>(x0, work_.left), y0 = std::max<double>(y0, work_.top);
    x1 = std::min<double>(x1, work_.right), y1 = std::min<double>(y1, work_.bottom);
    if (x1 <= x0 || y1 <= y0) return false;
    int r = 0, g = 0, b = 0;
    // The copy starts at the work rectangle's corner, so that origin is subtracted. A failure
    // returns before the overlay and sample_ change.
    if (!spuitAverage(&sourceBuf_, float(x0 - work_.left), float(y0 - work_.top), float(x1 - x0),
                      float(y1 - y0), &r, &g, &b))
        return false;

    // For dist 50 the circle is 100 by 100: scale 1 gives range 100 and a tolerance of 0.5, scale
    // 2 gives range 200 and 1.0.
    const int range = spuitRangeOf(circle.right - circle.left, circle.bottom - circle.top, scale_);
    // The paint pass writes matching pixels only, so paint from a wider earlier tolerance would
    // otherwise remain.
    clearOverlay();
    spuitPaintPass(&sourceBuf_, &maskBuf_, &overlay_, spuitReferenceOf(r, g, b, proc_), range, proc_, paint_);
    sample_ = SpuitSample{r, g, b, range, circle, square};
    return true;
}

void SpuitTracker::clearOverlay() {
    std::fill(overlayPixels_.begin(), overlayPixels_.end(), UInt8(0));
}

// ---- The pipette --------------------------------------------------------------------------------

SpuitColor::SpuitClick SpuitColor::takeClick() {
    SpuitClick c;
    c.tv = ::tvRect;
    spuitHooks().setSpuitCursor(cursor_ == kSpuitCursorNone ? kSpuitCursor : cursor_);
    c.clicked = waitClick(&c.at, &c.inMain);
    // Cleared whether or not a click came, so a cancelled sampling reads as zeros, not as the
    // previous result.
    red_ = green_ = blue_ = point_x_ = point_y_ = range_ = 0;
    return c;
}

bool SpuitColor::waitClick(Point* click, bool* inMain) const {
    auto& input = input::inputState();
    if (Button()) return false;
    std::uint32_t drained = time::ticks();
    for (;;) {
        // The position is read before the button, so the point returned comes from the pass that
        // saw the press. GetMouse answers in the current port's coordinates, so callers must hold
        // a SpuitMainPort.
        GetMouse(click);
        *inMain = pointInMain(input.mouse());
        if (Button()) return true;
        if (time::ticks() - drained >= kDrainTicks) {
            ButtonX();
            drained = time::ticks();
        }
        time::sleepTicks(1);
    }
}

void SpuitColor::show(const SpuitTracker& tracker, Rect tv) const {
    doSGIdle();
    if (tracker.hasPicture()) showSpuitOverlay(tracker.overlay(), tracker.viewRect(), tv, tv);
    Rect circle = tracker.sample().circle, clipped{};
    if (SectRect(&circle, &tv, &clipped) && clipped.right - clipped.left >= 2 &&
        clipped.bottom - clipped.top >= 2) {
        Rect square = tracker.sample().square;
        FrameOval(&circle);
        FrameOval(&square);
    }
}

void SpuitColor::startTracker(SpuitTracker& tracker, Point click, Rect rect, int angle, int kind, bool zoom,
                              int option, bool viewIsPicture, double scale) const {
    Rect work{};
    Point corners[4];
    spuitQuadrilateral(rect, short(angle), &work, corners);
    vImage_Buffer copy{};
    std::vector<UInt8> source;
    long width = 0, height = 0;
    if (GetTarget_vImageBuffer(UInt8(kind), UInt8(zoom ? 1 : 0), work, 0, &copy) && copy.data) {
        // Takes over the malloc'd copy so that it is freed on leaving the block, even when the
        // resize throws.
        const std::unique_ptr<void, decltype(&std::free)> owner(copy.data, &std::free);
        width = long(copy.width), height = long(copy.height);
        source.resize(std::size_t(width * height) * 4);
        // Rows are repacked without padding because the tracker takes width * 4 as its row length,
        // while copy.rowBytes may be larger.
        for (long y = 0; y < height; ++y)
            std::copy_n(static_cast<const UInt8*>(copy.data) + std::size_t(y) * copy.rowBytes,
                        std::size_t(width) * 4, source.data() + std::size_t(y * width) * 4);
    }
    Rect view = work;
    if (!viewIsPicture) spuitHooks().Spuit_RectToViewRect(&view, short(zoom ? 1 : 0));
    tracker.start(click, work, corners, view, scale, std::move(source), width, height, myProc_, paintColor_,
                  option);
}

bool SpuitColor::spuitInRect(Rect rect, int angle, int kind, bool zoom, int option) {
    SpuitMainPort port;
    const SpuitClick c = takeClick();
    const Point click = c.at;
    const Rect tv = c.tv;
    if (!c.clicked || !c.inMain || !PtInRect(click, &tv)) return false;

    doSGIdleIdle();
    const double z = spuitViewScale(zoom ? 1 : 0, camera::getNowDZoom2());
    SpuitTracker tracker;
    startTracker(tracker, click, rect, angle, kind, zoom, option, false, z);

    bool result = false;
    // Refused moves just wait a tick, so after the first sample the fields keep the last accepted
    // one. A release without movement returns false.
    while (ButtonX()) {
        Point mouse{};
        GetMouse(&mouse);
        if (!tracker.move(mouse)) {
            time::sleepTicks(1);
            continue;
        }
        show(tracker, tv);
        const SpuitSample& s = tracker.sample();
        red_ = s.red, green_ = s.green, blue_ = s.blue, range_ = s.range;
        // Measured from the bounding rectangle of the turned object, not from rect; at angle 0 the
        // two are the same.
        point_x_ = click.h - tracker.work().left;
        point_y_ = click.v - tracker.work().top;
        tracker.clearOverlay();
        result = true;
    }
    return result;
}

bool SpuitColor::spuitInPicture(Rect rect, int angle, int kind, bool zoom, int option, Point click,
                                Point release) {
    red_ = green_ = blue_ = point_x_ = point_y_ = range_ = 0;
    SpuitTracker tracker;
    // With the picture as its own view, the view and work rectangles are equal, so move's mapping
    // changes nothing.
    startTracker(tracker, click, rect, angle, kind, zoom, option, true, 1.0);
    if (!tracker.move(release)) return false;
    const SpuitSample& s = tracker.sample();
    red_ = s.red, green_ = s.green, blue_ = s.blue, range_ = s.range;
    point_x_ = click.h - tracker.work().left;
    point_y_ = click.v - tracker.work().top;
    return true;
}

bool SpuitColor::spuitAtPoint(Rect rect, int option) {
    SpuitMainPort port;
    const SpuitClick c = takeClick();
    if (!c.clicked) return false;
    // Set before the main-window test, so a click outside it still leaves its point while the
    // colour stays zero.
    point_x_ = c.at.h - rect.left;
    point_y_ = c.at.v - rect.top;
    // The main window's visible part under the mouse: no other window of the program in front.
    if (!c.inMain) return false;
    doSGIdleIdle();
    SpuitPointSample sample;
    ::spuitAtPoint(gWorld, rect, c.tv, c.at, option, &sample);
    red_ = sample.red, green_ = sample.green, blue_ = sample.blue;
    return false;
}

} // namespace q7n::color
