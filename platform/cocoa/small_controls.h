// Small interface pieces of the newer panels, headless: the drag feedback of trackRect_Vuzo, the
// cover views of windows whose controls ignore clicks while inactive, the slider with its own
// knob images and label, the placing of a setting window beside its object, the poof effect,
// the mask pattern, and the look rules of the image button cell, the coloured button and the
// table column with an image header.
//
// The window toolkit shows them through SmallControlHooks (feedback window, poof, setting windows)
// and draws the slider, the buttons and the cover views from the models here. Until it registers,
// the feedback window and the poof show nothing and a setting window is not known (nothing
// happens).
//
// Coordinates: QuickDraw points are global (v downwards from the main screen's top) or local to
// the current port, as each function says; screen frames have y upwards from the main screen's
// bottom, so y = main screen height - v.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cocoa/bitmap_image.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

struct NSWindow;

namespace q7n::cocoa {

struct SmallControlHooks {
    static constexpr const char* kHookBag = "platform.smallControls";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The drag feedback window: opened at a screen frame with alpha 0.5 showing a copy of the
    // dragged pixels (content, 32-bit, kept only during the call) or a grey frame (null); moved;
    // closed.
    Slot<void(NSRect frame, GWorldPtr content)> openFeedback{"openFeedback", [](NSRect, GWorldPtr) {}};
    Slot<void(NSPoint origin)> moveFeedback{"moveFeedback", [](NSPoint) {}};
    Slot<void()> closeFeedback{"closeFeedback", [] {}};
    // The port of a window of the window model (null when it has none).
    Slot<CGrafPtr(WindowRef window)> windowPort{"windowPort", [](WindowRef) -> CGrafPtr { return nullptr; }};
    // The poof effect at a screen point.
    Slot<void(NSPoint screen)> poof{"poof", [](NSPoint) {}};
    // A setting window: its minimum size and frame, and the calls that place and show it.
    Slot<NSSize(NSWindow* window)> minSize{"minSize", [](NSWindow*) { return NSSize{}; }};
    Slot<NSRect(NSWindow* window)> frame{"frame", [](NSWindow*) { return NSRect{}; }};
    Slot<void(NSWindow* window, NSRect frame, bool display, bool animate)> setFrame{
        "setFrame", [](NSWindow*, NSRect, bool, bool) {}};
    Slot<void(NSWindow* window, float alpha)> setAlpha{"setAlpha", [](NSWindow*, float) {}};
    Slot<void(NSWindow* window, int level)> setLevel{"setLevel", [](NSWindow*, int) {}};
    Slot<void(NSWindow* window, void* owner)> makeKeyAndOrderFront{"makeKeyAndOrderFront",
                                                                   [](NSWindow*, void*) {}};
};

inline constexpr int kFloatingWindowLevel = 5;
inline constexpr int kTornOffMenuWindowLevel = 6;

// The main screen's height and width (0 without a screen).
float mainScreenHeight();

// One drag of trackRect_Vuzo as a state machine over the input-state service: made when the
// button went down, stepped once a poll until the button is up.
class TrackRectDrag {
public:
    using Callback = void (*)(Point local);
    // rect in the current port's coordinates; window: its pixels in rect are shown dragged.
    TrackRectDrag(const Rect& rect, Callback callback, WindowRef window);
    ~TrackRectDrag();
    TrackRectDrag(const TrackRectDrag&) = delete;
    TrackRectDrag& operator=(const TrackRectDrag&) = delete;

    // Reads the mouse; false once the button is up (the feedback is closed then).
    bool step();
    // The last mouse position read, local to the current port.
    Point result() const;
    NSRect feedbackFrame() const { return frame_; }

private:
    void finish();
    Callback callback_;
    Point start_{};  // global
    Point last_{};   // global
    NSRect frame_{}; // the feedback window, screen coordinates
    NSPoint origin0_{};
    bool open_ = false;
};

// The cover views of WindowTableActive and PanelTableActive: while the window is not key, each
// content view (its own and each open drawer's) carries a view that takes the clicks.
class TableActiveCovers {
public:
    // Drawer state "open".
    static constexpr int kDrawerOpen = 2;
    // What a cover lies over: -1 the window's content, n >= 0 drawer n.
    const std::vector<int>& covers() const { return covers_; }
    // The drawers' states, kept by the window.
    void setDrawerStates(std::vector<int> states) { drawers_ = std::move(states); }
    void awakeFromNib();
    void becomeKeyWindow();
    void resignKeyWindow();
    std::function<void()> changed;

private:
    void note() {
        if (changed) changed();
    }
    std::vector<int> covers_;
    std::vector<int> drawers_;
};

// The slider cell with its own knob images and label.
class MyNSSliderCell {
public:
    MyNSSliderCell();
    // The knobs "knob.tif" (active), "knob1.tif" (pressed), "knob2.tif" (inactive or disabled);
    // null when the image is missing.
    const NSImagePtr& knobImage() const { return knob_; }
    const NSImagePtr& knobImage1() const { return knob1_; }
    const NSImagePtr& knobImage2() const { return knob2_; }
    NSSize knobSize() const;

    double doubleValue() const { return value_; }
    void setDoubleValue(double v) { value_ = v; }
    int intValue() const;
    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    void setMinValue(double v) { min_ = v; }
    void setMaxValue(double v) { max_ = v; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool c) { continuous_ = c; }
    int numberOfTickMarks() const { return ticks_; }
    void setNumberOfTickMarks(int n) { ticks_ = n; }

    void setUpperChar(std::string s) { upper_ = std::move(s); }
    void setLowerChar(std::string s) { lower_ = std::move(s); }
    int forPicSelSlider() const { return picSel_; }
    void setForPicSelSlider(int v) { picSel_ = v; }
    // Whether the pressed knob was drawn last.
    UInt8 Highlighted() const { return highlighted_; }

    // The label: the value to the nearest integer (halves away from zero), + 1 for the picture
    // selection slider with a maximum; -16 and 15 show the lower and upper labels when set.
    std::string valueString() const;
    // The value becomes the nearest integer, halves away from zero.
    void roundNumber();

    struct KnobLook {
        int image = 0; // 0 knobImage, 1 knobImage1, 2 knobImage2
        bool greyLabel = false;
    };
    // Which knob and label colour drawKnob uses; sets the highlighted flag.
    KnobLook drawKnob(bool windowIsKey, bool floatingPanel, bool pressed);
    // The knob rectangle for the system's knob rect r in a control of width controlWidth: the knob
    // image's size, placed so that the wider image travels the whole track.
    NSRect knobRectFlipped(NSRect r, float controlWidth) const;

private:
    NSImagePtr knob_, knob1_, knob2_;
    double value_ = 0, min_ = 0, max_ = 1;
    bool enabled_ = true, continuous_ = true;
    int ticks_ = 0;
    std::string upper_, lower_;
    UInt8 highlighted_ = 0;
    int picSel_ = 0;
};

// A slider that reports the mouse's release to its delegate.
class MySlider {
public:
    // Told when the mouse is released over the slider (the event's location in the window).
    using Delegate = std::function<void(MySlider* slider, NSPoint location)>;

    MySlider();
    // Takes over the old cell's settings with a MyNSSliderCell; the frame's height becomes the
    // knob's height + 3.
    void MySliderInit(void* target);
    void sizeToFit() {}
    void setUpperChar(std::string s) { cell_->setUpperChar(std::move(s)); }
    void setLowerChar(std::string s) { cell_->setLowerChar(std::move(s)); }
    // After the system's tracking: with a delegate, a mouse-up at the same place follows.
    void mouseDown(NSPoint location);
    void mouseUp(NSPoint location);
    void setDelegate(Delegate d) { delegate_ = std::move(d); }
    NSSize relativePosition() const { return relative_; }
    void setRelativePosition(NSSize s) { relative_ = s; }
    int forPicSelSlider() const { return picSel_; }
    void setForPicSelSlider(int v) { picSel_ = v; }

    MyNSSliderCell& cell() { return *cell_; }
    NSRect frame() const { return frame_; }
    void setFrame(NSRect f) { frame_ = f; }
    void* target() const { return target_; }

private:
    std::unique_ptr<MyNSSliderCell> cell_;
    Delegate delegate_;
    NSSize relative_{};
    int picSel_ = 0;
    NSRect frame_{};
    void* target_ = nullptr;
};

// Start and end frames of a setting window opened beside an object O (screen frame) for the
// window's minimum size and current frame F.
struct ObjSideFrames {
    NSRect start{};
    NSRect final{};
};
ObjSideFrames objSideFrames(NSRect object, NSSize minSize, NSRect current);

// The image button cell: a dark veil over the image while highlighted or on.
inline bool imageButtonVeiled(bool highlighted, bool stateOn) {
    return highlighted || stateOn;
}
inline constexpr float kImageButtonVeilAlpha = 0.3f;
// The coloured button's background and border.
inline constexpr Color kPirnButtonBackground{0.7f, 0.8f, 0.9f, 1.0f};
inline constexpr Color kPirnButtonBorder{0, 0, 0, 0.2f};
inline constexpr float kPirnButtonBorderWidth = 2;
// The table column whose header is an image, and the image.
inline constexpr const char* kImageHeaderColumn = "IC_search_column";
inline constexpr const char* kImageHeaderImage = "2000.tif";
// The image of the header of a column (empty for a column that keeps its header).
std::string MyTableColumnHeaderImage(const std::string& identifier);

// A named image of the resources' images folder; null when missing or unreadable.
NSImagePtr namedImage(const std::string& name);

} // namespace q7n::cocoa

extern template class q7n::hooks::Hooks<q7n::cocoa::SmallControlHooks>;

// The live-view area in the main window's coordinates: top-left (20, 20), the size of the live
// view; empty until set. One writer: the main window (app/main_window_controller.cpp) as it lays
// out its live view, and the start-up (app/program/main.cpp), which places it before that layout.
extern Rect tvRect;
// The width of that area in pixels (the camera view's width).
inline short tvRectWidth() {
    return short(tvRect.right - tvRect.left);
}

// Drags a feedback window of rect (current port coordinates) with the mouse until the button is
// up, calling back with each new local position; returns the local position at release.
Point trackRect_Vuzo(const Rect& rect, q7n::cocoa::TrackRectDrag::Callback callback, WindowRef window);
void poofAnimation_vuzo();
void poofAnimation_vuzo(Point global);
// Opens the setting window beside the object (rect in the board window's port); nothing when a
// pointer is null or the rect is empty.
void showWindow_by_objSide(void* owner, NSWindow* window, WindowRef boardWindow, const Rect& rect);
int getMainScreenWidth();
// A 4 x 4 pattern: a diagonal of half-transparent black pixels on a transparent ground.
NSImagePtr makeMaskPat();
