// What the application shell asks of the inspection run, alignment and NG marking. The run layer
// fills the bag at start-up; until then each entry answers as a machine without a marking unit.
#pragma once

#include <string>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::services {

struct InspectionRunServices {
    static constexpr const char* kHookBag = "services.inspectionRun";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The marking-unit flag.
    Slot<long()> hasMarkingUnit{"hasMarkingUnit", [] { return 0L; }};
    Slot<void(long flag)> setHasMarkingUnit{"setHasMarkingUnit", [](long) {}};
    // The bad-marking edit mode.
    Slot<void(Boolean on)> setMarkingEdit{"setMarkingEdit", [](Boolean) {}};
    // Creates the difference cells of the run; false when they cannot be made (the start ends).
    Slot<bool()> iniDiffCell{"iniDiffCell", notYetIniDiffCell};
    // Disposes of the difference cells (none made: nothing to do).
    Slot<void()> disposeDCell{"disposeDCell", [] {}};
    // Re-initialises the position aid.
    Slot<void()> iniPosAid{"iniPosAid", notYetIniPosAid};
    // Removes the robot parameters (none kept: nothing to do).
    Slot<void()> removeRobotParam{"removeRobotParam", [] {}};

    // Board position to machine position by the current position aid; the stage distortion
    // correction applied and removed. Without the run layer no aid is set up and a point stays.
    Slot<void(LongPoint* p)> aidPosoition{"aidPosoition", notYetAidPosoition};
    // The stage distortion correction by the robot markers' corner tables; without the run layer
    // no calibration is known and a point stays where it is.
    Slot<void(LongPoint* p)> aidDistortion{"aidDistortion", [](LongPoint*) {}};
    Slot<void(LongPoint* p)> UnAidDistortion{"UnAidDistortion", [](LongPoint*) {}};

    static void notYetAidPosoition(LongPoint* p);
    static bool notYetIniDiffCell();
    static void notYetIniPosAid();
    static short notYetCommandOperation(short operation, short cmd);
    static bool notYetCheckingObj(WindowRef window, short cmd);
    // The stop (7), run (6) and eject (4) operations on the command of the pass; the command that
    // follows. Without the run layer the operation asked for is the command.
    Slot<short(short operation, short cmd)> CommandOperationStopRunEject{"CommandOperationStopRunEject",
                                                                         notYetCommandOperation};
    // Whether the image worlds may be flushed for a run.
    Slot<bool()> canFlushWorld{"canFlushWorld", [] { return true; }};
    // Whether the run's set-up is still busy.
    Slot<bool()> setContRun_Busy{"setContRun_Busy", [] { return false; }};
    // Clears the finished results of the last board; starts a run (0: a new board); the operator's
    // break of a waiting run (0 go on). Without the run layer there is nothing to clear or start.
    Slot<void()> clearFinsh{"clearFinsh", [] {}};
    Slot<void(short mode)> setContRun{"setContRun", [](short) {}};
    Slot<short()> inspectBreak{"inspectBreak", [] { return short(0); }};
    // One step of the running inspection; true when the run has ended (without the run layer
    // there is nothing to run, so it ends at once).
    Slot<bool(WindowRef window, short cmd)> checkingObj{"checkingObj", notYetCheckingObj};
};

inline InspectionRunServices& inspectionRunServices() {
    return hooks::Hooks<InspectionRunServices>::get();
}

// What the inspection run asks of the application shell: the step toggle of the command row and
// the shell's own steps at a field and at the end of a board. The shell fills the bag at start-up;
// until then the step toggle is off.
// One place of the board's NG point list as the screen lists it: the place in stage units, the
// kind name of the object (GetObjTypeName) and its NG code.
struct NgPlaceShown {
    long x = 0;
    long y = 0;
    std::string kind;
    int ngCode = 0;
    long number = 0;  // the object's number, as the board view labels it
    std::string name; // the object's name
};

// What the screen shows at the end of a board: the result line of the message line, the verdict
// of the OK/NG banner and the board's NG point list.
struct BoardEndShown {
    std::string resultLine;
    bool ok = true;
    std::vector<NgPlaceShown> places;
};

struct RunShellServices {
    static constexpr const char* kHookBag = "services.runShell";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The end of a board as the screen shows it, handed over once the board is judged, its NG
    // point list made and its result line written, before the banner waits. The shell mirrors it
    // where no screen shows it (without a display: on standard output); unset, nothing.
    Slot<void(const BoardEndShown& shown)> showBoardEnd{"showBoardEnd", [](const BoardEndShown&) {}};

    // The step toggle of the command row (gRunMode); refused in high-speed mode.
    Slot<SInt32()> runMode{"runMode", [] { return SInt32(0); }};
    // Shows a text on the main window's message line.
    Slot<void(const char* text)> messageLine{"messageLine", [](const char*) {}};
    // The robot-type image of the first object of a field (no robot layout: nothing).
    Slot<void(OBJ** obj)> setRoboTypeImage{"setRoboTypeImage", [](OBJ**) {}};
    // The filter editor's statistics: after each object's judgement with the world and the
    // judged rectangle, at the end of a board with the first object and no world (no filter
    // editor open: nothing).
    Slot<void(OBJ** obj, GWorldPtr world, Rect rect)> EidtFilter_Collection{"EidtFilter_Collection",
                                                                            [](OBJ**, GWorldPtr, Rect) {}};
    // The pause button of the command row is on (the operator stopped the judgement).
    Slot<bool()> pauseButtonOn{"pauseButtonOn", [] { return false; }};
    // Shows the object's pictures in the preview window; nothing without the main window.
    Slot<void(OBJ** obj)> preViewPicWdPic{"preViewPicWdPic", [](OBJ**) {}};
    // The analysis overlay window over the TV picture: whether it is open and shown, and hiding
    // it; whether the analysis was started from the stamp debugger panel. Without the window
    // there is nothing to hide.
    Slot<bool()> overlayTVWindowShown{"overlayTVWindowShown", [] { return false; }};
    Slot<void()> hideOverlayTVWindow{"hideOverlayTVWindow", [] {}};
    Slot<bool()> analyzeFromVuzo{"analyzeFromVuzo", [] { return false; }};
    // A stamp is being debugged in the stamp debugger (no debugger: never).
    Slot<bool()> debuggingStamp{"debuggingStamp", [] { return false; }};
};

inline RunShellServices& runShellServices() {
    return hooks::Hooks<RunShellServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::InspectionRunServices>;
extern template class q7n::hooks::Hooks<q7n::services::RunShellServices>;
