// The Z axis panel without its window: the values the operator edits (the height of a block or of
// the field of view, the program's standard height, or the axis zero point itself), what each
// control does, the reply handling when the panel closes, and the autofocus sweep that finds the
// sharpest height by itself.
//
// The panel is modal and has one instance (sharedZAxisPanel). Its window (camera/panels) shows the
// values, calls myAction with the tag of the control the operator used, runs the modal loop
// until reply() is non-zero and then calls finish(). While the panel is open the height-edit flag
// of the up-down camera is set, so that every change of the scale moves the camera at once.
//
// Conversions go through camera/z_scale.h only. Heights are 0.01 mm above the side's standard
// height; the panel shows millimetres. Main thread only; the sweep blocks for every move.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/z_scale.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::camera {

// The control tags of the panel.
enum ZAxisPanelTag : long {
    kZPanelOK = 1,
    kZPanelCancel = 2,
    kZPanelSlider = 3,
    kZPanelField = 4,
    kZPanelScale = 5,
    kZPanelAutoFocus = 10,
    kZPanelSettingMenu = 32,
    kZPanelDirection = 41,
    kZPanelShowDirection = 42,
};

// One reading of the sweep, and the summaries it appends when it narrows its range.
struct ZSweepEntry {
    long movePointZ = 0;
    long minPoint = 0;
    long maxPoint = 0;
    long bestPointZ = 0;
    float percent = 0;
};

// The sweep's step sizes by level (3, 1, 0.5 and 0.2 mm).
inline constexpr long kZSweepSteps[4] = {300, 100, 50, 20};

// What the sweep does to the machine: move to a height, measure the edge level there, and whether
// the operator pressed the mouse button (which ends the sweep where the camera stands).
struct ZSweepIO {
    std::function<void(long height)> moveTo;
    std::function<float()> measure;
    std::function<bool()> stopRequested;
};

struct ZSweepResult {
    std::vector<ZSweepEntry> entries;
    long best = 0;
    // Where the camera stands at the end: the best height, or the last tested one when stopped.
    long position = 0;
    bool stopped = false;
};

// The sweep from cur within lo .. hi, starting at step level startLevel (0 or 2) with the level
// startReading read at cur. A complete sweep ends with a move to the best height.
ZSweepResult runZSweep(const ZSweepIO& io, long cur, long lo, long hi, int startLevel, float startReading);

// The number of z-focus stamps of the side whose focus height + offset lies outside
// zero point - stroke .. zero point.
long checkHeightRangeZStamp(long offset);
// The focus target of the live frame under the panel's tag.
Rect getFocusTarget();

// What the panel asks of the main window above this layer. Until it registers there is no main
// window: no point lies in it, and the panel's sounds are silent.
struct ZAxisPanelHooks {
    static constexpr const char* kHookBag = "camera.zAxisPanel";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Whether the mouse stands over the main window (no other window of the program in front).
    Slot<bool(Point point)> PtInMainWin{"PtInMainWin", [](Point) { return false; }};
    // Plays a sound of the system by its name ("Pop", "Tink").
    Slot<void(const char* name)> playSystemSound{"playSystemSound", [](const char*) {}};
};

inline ZAxisPanelHooks& zAxisPanelHooks() {
    return hooks::Hooks<ZAxisPanelHooks>::get();
}

class ZAxisPanel {
public:
    // The value dictionary (mm).
    struct Values {
        float upLevel = 0, min = 0, max = 0;
        float viewLevel = 0, viewMin = 0, viewMax = 0;
        float stdHeight = 0;
        float bestPointZ = 0;
    };

    // Opening without the window: the direction, the flags, the values, and the move of the
    // camera to the shown height. mode bit 0: the program's standard height.
    void open(long height, long mode);
    // Closing: the reply's result stored in result (kNoMovePoint when none), the height-edit flag
    // cleared; the reply (0 for any reply other than 1, 3 and 4).
    short finish(short reply, long* result);

    // The control of the tag was used; where is the control's global position (for its menu).
    void myAction(long tag, Point where = {});
    // The settings menu's items.
    void selectZeroSetting();
    void preOpenZeroSetting();
    void selectMovementLimitSetting();
    void settingMenuAction() {}
    // The factory zero setting (the axis zero point is edited).
    void enterFactoryZeroSetting();
    // The display scale's value back to "UpLevel"; the height it stands for.
    long editAction();
    // "UpLevel" as a height (the zero point read now).
    long movePointZ() const;
    long toggleSliderDirection();
    // One tick of the window's 0.1 s timer.
    void idleTick();

    // The autofocus sweeps: the selected object's rectangle (type 2) or the focus target (type 3);
    // a type on the whole live frame; and the full form (the range flag is not used).
    void autoFocus();
    void autoFocus(int type);
    void autoFocus(int type, Rect rect);
    void autoFocus(int type, Rect rect, long mesh);
    void autoFocus(int type, Rect rect, long mesh, bool rangeEnable);
    // The operator picks a cell of the focus grid on the main window: row | column << 16, or -1
    // when the click was outside it.
    long makeTargetMeshes();

    float value(std::string_view key) const;
    void setValue(std::string_view key, float v);
    const Values& values() const { return values_; }

    short reply() const { return reply_; }
    void setReply(short reply) { reply_ = reply; }
    bool isZeroPointMode() const { return isZeroPointMode_; }
    bool isAdjustmentMode() const { return isAdjustmentMode_; }
    bool isAFEnabled() const { return isAFEnabled_; }
    void setIsAFEnabled(bool enabled) { isAFEnabled_ = enabled; }
    long zAxisStroke() const { return mZAxisStroke; }
    long zAxisZeroPoint() const { return mZAxisZeroPoint; }
    // The board-height shift of the display keys.
    float shift() const { return shift_; }

    // What the window shows.
    std::string title;
    std::string settingText;
    bool settingIconShown = false;
    bool sliderChgButtonShown = false;
    bool settingButtonShown = false;
    bool stdLabelShown = false;
    int expandStatus = 0;
    // The last sweep's readings (the graph's array).
    std::vector<ZSweepEntry> sweepArray;
    // The focus bar of the window (opaque; camera/focus_bar_hooks.h), null when none.
    void* focusBar = nullptr;

    // What the window does for the panel; each may be empty.
    struct View {
        std::function<void()> changed;           // the values or the shown state changed
        std::function<void()> orderOut;          // hide the window for a while
        std::function<void()> orderFront;        // and bring it back
        std::function<void(int state)> expand;   // expandPanel:
        std::function<void()> sweepArrayChanged; // redraw the graph
        std::function<Rect()> liveViewRect;      // the main window's view rectangle (global)
    } view;

private:
    ZAxisFrame frame() const { return ZAxisFrame{mZAxisZeroPoint, mZAxisStroke, standard_}; }
    ZScaleMode scaleMode() const;
    bool reversed() const { return directionState != 0; }
    void setValues(const ZPanelValues& v, bool withStdHeight);
    void moveCamera(long height);
    // "UpLevel" and the display scale for a height the camera went to.
    void showHeight(long height);
    void notify();
    Rect sweepRect(int type, Rect rect, long mesh) const;

    Values values_;
    short reply_ = 0;
    bool isZeroPointMode_ = false;
    bool isAdjustmentMode_ = false;
    bool isAFEnabled_ = false;
    long mZAxisStroke = 0;
    long mZAxisZeroPoint = 0;
    long standard_ = 0;
    float shift_ = 0;
    float boardHeight_ = 0;
    int ticks_ = 0;
};

// The one panel of the process.
ZAxisPanel& sharedZAxisPanel();

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::ZAxisPanelHooks>;
