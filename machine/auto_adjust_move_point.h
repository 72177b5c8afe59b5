// The automatic move-point adjustment: every camera field of the current side is visited, its
// objects are searched in the live picture by their own pictures or marker patterns, and the move
// point of the whole field is shifted by the median of the offsets found. A modal window
// ("AutoAdjustMovePoint") starts and stops the run, shows its progress and the last offset, switches
// the standard-plate correction and can hand every position over to the NC re-registration.
//
// The run keeps these promises:
//  - a hidden object is never grouped, searched, moved or counted;
//  - a field none of whose objects is found keeps its move point, and its objects are marked NG
//    (result byte 1, NG flag);
//  - a field whose stage move failed is left as it was, and the walk starts again from the head;
//  - each object's find-margin word (+78) and rectangle are put back after its search, whatever
//    the search did with them;
//  - every object's work field (+88) is clear again when the run ends or is stopped;
//  - a side without objects ends at once, touching nothing.
//
// The window's logic lives here, without the window: the window in machine/panels shows the state
// of the shared controller and hands its clicks to it. While the run goes on it polls the mouse
// before every object; the application's event pump answers that poll, so that a click on STOP or
// Cancel reaches the controller in the middle of the run. Main thread only.
#pragma once

#include <string>

#include "imaging/pixels/live_view_worlds.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// Set to stop a running adjustment; checked before every object.
extern UInt8 autoAdjustMovePointBreak;
// 1 while the adjustment searches an object's picture; the chip picture search reads it. Written
// only by the adjustment.
extern SInt16 gFrom_chipPartsTest;

namespace q7n::machine {

// The find-margin word's value while the adjustment searches (two ASCII "0").
inline constexpr UInt16 kAutoAdjustSearchMargins = 12336;
// The acceptance level handed to the picture search, and the lowest score that counts as found.
inline constexpr long kAutoAdjustAcceptLevel = 30;
inline constexpr long kAutoAdjustFoundScore = 31;
// The score a marker found by its pattern counts with.
inline constexpr long kAutoAdjustMarkerScore = 50;
// The offset pair of an object that was not found.
inline constexpr float kAutoAdjustNotFound = 1234567.0f;
// The modal run's end code of Cancel, the close box and the NC re-registration.
inline constexpr int kAutoAdjustCancelCode = 2;
// Tags of the window's controls.
enum AutoAdjustTag : int {
    kAutoAdjustStartTag = 1,
    kAutoAdjustCancelTag = 2,
    kAutoAdjustProgressTag = 3,
    kAutoAdjustMessageTag = 4,
    kAutoAdjustPosUpdateTag = 101,
    kAutoAdjustStdPaletteTag = 200,
};

class AutoAdjustMovePointView;

// What the adjustment asks of the camera path, the inspection run and the board view above the
// machine. Until they register the machine has no camera (no move and capture succeeds, the
// search world is the board world), no offsets to clear, no map to redraw and no window.
struct AutoAdjustHooks {
    static constexpr const char* kHookBag = "machine.autoAdjustMovePoint";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Moves the stage to the board point and grabs a frame; false (nothing grabbed) when the move
    // failed.
    Slot<bool(LongPoint target)> moveAndCaptre{"moveAndCaptre", [](LongPoint) { return false; }};
    // The picture of a lighting world kind (0 the plain one) at the zoom (1 the 2x digital zoom).
    Slot<GWorldPtr(UInt8 kind, UInt8 zoom)> GetTargetWorld{"GetTargetWorld",
                                                           [](UInt8, UInt8) { return gWorld; }};
    // Clears the board's measured offsets (corner reference, position aid, cell aid, markers).
    Slot<void()> ClearOffsets{"ClearOffsets", [] {}};
    // The adjustment's window, made on first use; null without the window toolkit.
    Slot<AutoAdjustMovePointView*()> window{"window", []() -> AutoAdjustMovePointView* { return nullptr; }};
};

inline AutoAdjustHooks& autoAdjustHooks() {
    return q7n::hooks::Hooks<AutoAdjustHooks>::get();
}

// What the controller asks of its window. The window reads the controller's state when told that
// it changed.
class AutoAdjustMovePointView {
public:
    virtual ~AutoAdjustMovePointView() = default;
    // The controller's state changed: show it at once.
    virtual void changed() = 0;
    // Shows the window floating, in front and key, and runs it modally until endModal; the code.
    virtual int runModal() = 0;
    virtual void endModal(int code) = 0;
    virtual void orderOut() = 0;
};

// The window's controller: one shared instance (sharedAutoAdjustMovePoint).
class AutoAdjustMovePoint {
public:
    // 0 without a window; otherwise the modal run's end code.
    int open_AutoAdjustMovePoint_Win();

    // START/STOP.
    void mOK();
    void mCancel();
    // Tag 200: the check box's value becomes the correction switch; tag 101: every object goes
    // to the NC re-registration and the modal run ends with 2.
    void myAction(int tag, long value = 0);
    // The close box: refused (false) while the adjustment runs; otherwise ends the modal run.
    bool windowShouldClose();

    bool running() const { return startTitle_ == "STOP"; }
    // Sets the stop flag when running; whether it did.
    bool stop();

    void setProgressMax(long max);
    void setProgressValue(long value);
    void setMessage(const char* text);

    // The state the window shows.
    const std::string& startTitle() const { return startTitle_; }
    long progressMax() const { return progressMax_; }
    long progressValue() const { return progressValue_; }
    const std::string& message() const { return message_; }
    bool posUpdateEnabled() const { return posUpdateEnabled_; }
    bool stdPaletteChecked() const { return stdPaletteChecked_; }
    bool stdPaletteEnabled() const { return stdPaletteEnabled_; }
    // The modal run is going on.
    bool isOpen() const { return open_; }

private:
    void changed();

    std::string startTitle_ = "START";
    std::string message_;
    long progressMax_ = 0;
    long progressValue_ = 0;
    bool posUpdateEnabled_ = false;
    bool stdPaletteChecked_ = false;
    bool stdPaletteEnabled_ = false;
    bool open_ = false;
};

AutoAdjustMovePoint& sharedAutoAdjustMovePoint();

// The adjustment over the current side, reporting to the shared controller.
void autoAdjustMovePoint();

// The median of a group's offsets along one axis, as the adjustment takes it: the values sorted
// by a comparison that counts differences below one stage unit as equal, the one at index n / 2
// (n the group's size, found or not); when that is the not-found mark, the average of the found
// ones.
float autoAdjustMedian(const float* values, int n, float average);

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::AutoAdjustHooks>;

// Creates the shared controller on first use and opens the window; 0 without a window.
int Open_AutoAdjustMovePoint_Win(void* = nullptr);
