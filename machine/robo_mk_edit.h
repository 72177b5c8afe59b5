// The robot marker editor: the operator walks through the four robot markers at the corners of the
// stage travel. For each one the stage goes to the marker's true corner, the operator adjusts the
// marker's pattern in the marker edit panel, and NEXT searches it in the live picture and records
// where the machine saw it (the machine corner). After the fourth marker and a confirmation the
// corner tables go to the controller and the distortion correction is switched on.
//
// This is the editor without its window: the steps, the buttons by tag (1 NEXT, 2 Cancel), the
// close box and the 0.1 s timer. The window (machine/panels) shows it and hands clicks back
// through the slots below.
//
// Invariants: the whole preference record is copied when the editor opens. Every way out but an
// accepted finish (Cancel, the close box, a failed search, a refused confirmation, main button 7)
// puts that copy back byte for byte and, on a controller of type 1, sends its corner tables again,
// so the controller never keeps the empty tables the editor sent to move uncorrected. While the
// editor is open the main window's buttons 1 to 4 and the menu bar are disabled and the linear
// encoder is off. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "model/markers/marker_record.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::machine {

// The search square of a new marker in stage units; twice as large with the 2x digital zoom on.
inline constexpr long kRoboMKSearchSize = 300;
inline constexpr long kRoboMKSearchSizeZoomed = 600;
// The marker search's setting word of the preference record while the editor searches.
inline constexpr SInt32 kRoboMKSearchSetting = 500;
// The temporary marker object's handle: a copy of the marker record and room for its aid.
inline constexpr long kRoboMKObjectHandleSize = 152;
// The main window's buttons the editor saves and sets: 1 selection, 4 the last it disables, 7 the
// one that closes it.
inline constexpr short kRoboMKButtonCount = 7;

// What the editor asks of the layers above the machine. Until their owners register: no window
// shows (the editor does not open), no marker edit panel is open, no marker pointer is current,
// the live view is empty, pixels and stage units are the same, and nothing is drawn or told.
struct RoboMKEditHooks {
    static constexpr const char* kHookBag = "machine.roboMKEdit";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The editor's window: shown floating, key and in front (false: no window could be made);
    // hidden; its progress indicator (1 to 4) and its NEXT button.
    Slot<bool()> showRoboMKEdit{"showRoboMKEdit", [] { return false; }};
    Slot<void()> hideRoboMKEdit{"hideRoboMKEdit", [] {}};
    Slot<void(short value)> setRoboMKProgress{"setRoboMKProgress", [](short) {}};
    Slot<void(bool enabled)> enableRoboMKNext{"enableRoboMKNext", [](bool) {}};

    // The main window's buttons: enabled or not (their on state is the command row's,
    // platform/ui/command_buttons.h).
    Slot<bool(short button)> buttonEnabled{"buttonEnabled", [](short) { return false; }};
    Slot<void(short button, bool enabled)> enableButton{"enableButton", [](short, bool) {}};
    // Pending updates of the window drawn now (null: every window).
    Slot<void(WindowRef window)> doUpdate{"doUpdate", [](WindowRef) {}};
    // The live view's rectangle in screen pixels.
    Slot<Rect()> liveViewRect{"liveViewRect", [] { return Rect{0, 0, 0, 0}; }};
    // The board overview after move points have changed is told to the board display
    // (model/objects/board_display.h); the board view's selection is asked of the program file
    // shell (files::VariationShellHooks).

    // The marker code's current marker record, its new-marker size, and the markers redrawn.
    Slot<MarkerRec*()> getMkp{"getMkp", []() -> MarkerRec* { return nullptr; }};
    Slot<void(MarkerRec* record)> setMkp{"setMkp", [](MarkerRec*) {}};
    Slot<void(SInt32 size)> setForNewMarkerCm{"setForNewMarkerCm", [](SInt32) {}};
    Slot<void()> updateMarker{"updateMarker", [] {}};
    // The marker edit panel: open or not, closed, and its centring switch.
    Slot<bool()> isOpenedMarkerEditVuzo{"isOpenedMarkerEditVuzo", [] { return false; }};
    Slot<void()> closeMarkerEdit{"closeMarkerEdit", [] {}};
    Slot<void(bool enabled)> setMarkerEditCentring{"setMarkerEditCentring", [](bool) {}};
    // The 2x digital zoom is switched through the stamps' bag (model::PackHooks::DZoom2).
    // The machine capability report is being taken (its markers are searched in lighting world 3).
    Slot<bool()> capabilityReportMode{"capabilityReportMode", [] { return false; }};
};

inline RoboMKEditHooks& roboMKEditHooks() {
    return q7n::hooks::Hooks<RoboMKEditHooks>::get();
}

// The marker edit panel is open. One writer: the panel (the program editing tools' marker
// setting, editor/tools/panels/marker_setting_panel.h), when it opens and when it closes.
inline bool gMarkerEditOpened = false;

// Closes the marker edit panel when it is open: the marker code's edits of marker objects end it.
inline void closeOpenedMarkerEdit() {
    if (gMarkerEditOpened) roboMKEditHooks().closeMarkerEdit();
}

class RoboMKEdit {
public:
    RoboMKEdit() = default;
    ~RoboMKEdit();
    RoboMKEdit(const RoboMKEdit&) = delete;
    RoboMKEdit& operator=(const RoboMKEdit&) = delete;

    // Opens the editor for the object (null: none) and starts marker 0; false when the window could
    // not be shown or the first step could not start (everything put back).
    bool open_RoboMKEdit(OBJ** obj);
    // A control by tag: 1 NEXT, 2 Cancel; the text fields and other tags do nothing.
    void myAction(short tag);
    // The window's close box: closes like Cancel.
    void closeBox();
    // One pass of the 0.1 s timer while the editor is open.
    void timerLoop();

    // The step start and end of marker `step`, and the finish after the fourth.
    bool NewDistortionCorrection();
    bool NewDistortionCorrection2();
    bool NewDistortionCorrection3();

    // The offsets added to the next true corner and, at the finish, to the robot rectangle.
    void setOffsets(SInt32 x, SInt32 y) {
        offsetX_ = x;
        offsetY_ = y;
    }
    bool isOpen() const { return open_; }
    bool timerRunning() const { return timer_; }
    long step() const { return step_; }
    short progress() const { return progress_; }
    bool nextEnabled() const { return nextEnabled_; }
    const MarkerRec& marker() const { return mk_; }
    // The temporary marker object of the step in work (null between steps).
    OBJ** markerObject() const { return gSelObjMem_; }

private:
    // Every way out but an accepted finish: the record as it was at opening, its tables sent
    // again, the editor closed.
    void abandon();
    void restorePrefers();
    void close();
    void disposeMarkerObject(OBJ** obj);
    void enableNext(bool on);

    bool open_ = false;
    bool timer_ = false;
    OBJ** selobj_ = nullptr;
    short progress_ = 0;
    bool nextEnabled_ = false;
    MarkerRec mk_{};
    std::vector<std::uint8_t> savePrefers_;
    SInt32 offsetX_ = 0;
    SInt32 offsetY_ = 0;
    long step_ = 0;
    Handle bmh_ = nullptr;
    UInt32 saveHd_ = 0;
    OBJ** saveOh_ = nullptr;
    OBJ** gSelObjMem_ = nullptr;
    OBJ** tempHead_ = nullptr;
    MarkerRec* saveMkp_ = nullptr;
    long markerNumber_ = 0;
    bool savedButtons_ = false;
    short buttonHilite_[kRoboMKButtonCount] = {};
    bool buttonEnabled_[kRoboMKButtonCount] = {};
};

// The editor, made on first use by Open_RoboMKEdit (null before).
extern RoboMKEdit* gRoboMKEdit;
// Makes the editor once and opens it for the object.
Boolean Open_RoboMKEdit(OBJ** obj);

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::RoboMKEditHooks>;
