// The colour pipette on the main window's live view: the operator clicks on an object's picture,
// drags away from the click, and while the button is held every pixel of the object whose colour
// lies within the drag's tolerance of the averaged colour under the click is painted over the
// view; on release the averaged colour, the tolerance and the click stay for the editor to store.
//
// SpuitTracker is the tool's state between the press, each move and the release, without any
// window: it owns the object's picture copy, the quadrilateral's mask and the overlay for one
// sampling, and turns each mouse position into a sample and a painted overlay. SpuitColor runs
// one sampling on the input-state service (press, moves, release as the event filter feeds them;
// scripted in tests) and shows each step in layer 2 of the main view.
#pragma once

#include <cstdint>
#include <vector>

#include "checks/color/spuit_color.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::color {

// The pipette's cursors; none chosen means kSpuitCursor.
inline constexpr short kSpuitCursorNone = 0;
inline constexpr short kSpuitCursor = 1;     // "SpuitCursor"
inline constexpr short kSpuitCursorPlus = 2; // "SpuitCursor+", while a new colour is added

// What the pipette asks of the layers above it. Unset: no cursor of its own is shown, and the
// object's rectangle is shown where it lies in the picture.
struct SpuitHooks {
    static constexpr const char* kHookBag = "checks.color.spuit";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Shows the pipette's cursor (kSpuitCursor or kSpuitCursorPlus).
    Slot<void(short cursor)> setSpuitCursor{"setSpuitCursor", [](short) {}};
    // The rectangle of picture pixels of an object of the zoom attribute converted in place to
    // where the live view shows it.
    Slot<void(Rect* rect, short zoomed)> Spuit_RectToViewRect{"Spuit_RectToViewRect", [](Rect*, short) {}};
};

SpuitHooks& spuitHooks();

// Makes the main window's port current for its lifetime; the caller's port and the arrow cursor
// come back at its end. The pipettes of the editors keep one while they track a drag.
class SpuitMainPort {
public:
    SpuitMainPort();
    ~SpuitMainPort();
    SpuitMainPort(const SpuitMainPort&) = delete;
    SpuitMainPort& operator=(const SpuitMainPort&) = delete;

private:
    q7n::qd::SavedPort saved_;
};

// Shows a pipette's overlay over the live view: the 32-bit overlay (premultiplied, clear where
// nothing is painted) drawn into the view's layer at `view` (window coordinates), clipped to
// clip and to the live view rectangle tv. Nothing when they do not meet.
void showSpuitOverlay(const vImage_Buffer& overlay, Rect view, Rect clip, Rect tv);

// The scale from view pixels to image pixels: for a zoomed object 2 when the digital zoom is off
// and 1 otherwise; for a normal object 0.5 when the digital zoom is on and 1 otherwise; 1 for any
// other zoom value. digitalZoom is getNowDZoom2's answer (1 on, 0 off).
double spuitViewScale(int zoom, short digitalZoom);

// One sample: the averaged colour, the tolerance range, the range circle and the sample square
// (window coordinates, normalised).
struct SpuitSample {
    int red = 0, green = 0, blue = 0, range = 0;
    Rect circle{}, square{};
};

// One sampling from press to release. start is given the object's rectangle as shown (work, the
// bounding rectangle of a turned object), its quadrilateral, the view rectangle the work rectangle
// is shown in, the scale, and the picture copy of work (32-bit words, width x height; empty when
// no picture of that kind exists, and then no move samples).
class SpuitTracker {
public:
    void start(Point click, Rect work, const Point corners[4], Rect viewRect, double scale,
               std::vector<UInt8> source, long width, long height, const SpuitProc* proc, UInt32 paint,
               int option);
    // A mouse position in window coordinates. False when it takes no sample: the position did not
    // change since the last one processed (the click's at first), no picture, or the sample square
    // lies outside the object. A sample paints the overlay (cleared again by clearOverlay).
    bool move(Point mouse);
    void clearOverlay();

    const SpuitSample& sample() const { return sample_; }
    const vImage_Buffer& overlay() const { return overlay_; }
    bool hasPicture() const { return !source_.empty(); }
    Point click() const { return click_; }
    Rect work() const { return work_; }
    Rect viewRect() const { return viewRect_; }

private:
    Point click_{}, last_{};
    Rect work_{}, viewRect_{};
    double scale_ = 1;
    const SpuitProc* proc_ = nullptr;
    UInt32 paint_ = 0;
    std::vector<UInt8> source_, mask_, overlayPixels_;
    vImage_Buffer sourceBuf_{}, maskBuf_{}, overlay_{};
    SpuitSample sample_{};
};

// The pipette object the editors make for one sampling.
class SpuitColor {
public:
    SpuitColor() = default;

    // Modal: waits for the click on the live view, follows the drag until the button is released.
    // True when at least one sample was taken. rect is the object's rectangle in image coordinates,
    // angle its turn in degrees, kind the lighting picture sampled, zoom the object's zoom
    // attribute; option bit 4 blurs the picture (kernel 7) first.
    bool spuitInRect(Rect rect, int angle, int kind, bool zoom, int option);
    // The same sampling without the live view: the press at click and the release at release, both
    // in the picture's own coordinates, as a view showing the picture at its own scale samples it.
    // True when the release took a sample.
    bool spuitInPicture(Rect rect, int angle, int kind, bool zoom, int option, Point click, Point release);
    // Modal: the colour of the one pixel clicked in the work world; always false. Option bit 4
    // reads a blurred copy, bit 1 keeps that copy to rect.
    bool spuitAtPoint(Rect rect, int option);
    // Rows per parallel job of a buffer.
    static int getStripHeightOf(const vImage_Buffer* buffer) { return ::getStripHeightOf(buffer); }
    // The swatch of the sampled colour.
    SpuitSwatch colorImage() const {
        return makeSpuitColorImage2(float(red_) / 255, float(green_) / 255, float(blue_) / 255, 0);
    }

    int red() const { return red_; }
    int green() const { return green_; }
    int blue() const { return blue_; }
    int point_x() const { return point_x_; }
    int point_y() const { return point_y_; }
    int range() const { return range_; }
    int amp() const { return amp_; }
    void setAmp(int amp) { amp_ = amp; }
    const SpuitProc* myProc() const { return myProc_; }
    void setMyProc(const SpuitProc* proc) { myProc_ = proc; }
    UInt32 paintColor() const { return paintColor_; }
    void setPaintColor(UInt32 paint) { paintColor_ = paint; }
    short cursor() const { return cursor_; }
    void setCursor(short cursor) { cursor_ = cursor; }

private:
    // The click in window coordinates, whether the main window was under it, and the live view.
    struct SpuitClick {
        Point at{};
        bool clicked = false, inMain = false;
        Rect tv{};
    };
    // Shows the cursor, waits for the click and clears the sample's fields. No click when the
    // button was down on entry.
    SpuitClick takeClick();
    bool waitClick(Point* click, bool* inMain) const;
    // The tracker started on the object's picture of the lighting kind for a click shown in
    // viewRect at the scale.
    void startTracker(SpuitTracker& tracker, Point click, Rect rect, int angle, int kind, bool zoom,
                      int option, bool viewIsPicture, double scale) const;
    void show(const SpuitTracker& tracker, Rect tv) const;

    int red_ = 0, green_ = 0, blue_ = 0, point_x_ = 0, point_y_ = 0, range_ = 0;
    int amp_ = 16;
    const SpuitProc* myProc_ = nullptr;
    short cursor_ = kSpuitCursorNone;
    UInt32 paintColor_ = 0x00FFFFFFu;
};

} // namespace q7n::color

extern template class q7n::hooks::Hooks<q7n::color::SpuitHooks>;
