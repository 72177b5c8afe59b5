// The keys and clicks that reach the main window's board view and its older button row, the menu
// command of a command key, the supervisor window and the user levels.
//
// The command row, the selection, the user level, the preferences and the run are called
// directly; MainKeysServices asks what the parts of the machine not built yet would do (the NC
// teaching, the marker and object editors, the double-sided and A/B sequences, the LAN link, the
// supervisor window), each slot answering as the machine does without that part. Main thread only.
#pragma once

#include <string>

#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

struct OBJ;

// Set while a click in the main window is handled: the board view leaves out its cross lines.
extern SInt16 aLockCross;
// The user level to return to when operator mode ends.
extern SInt32 gLastProtectMode;

namespace q7n::app {

struct MainKeysServices {
    static constexpr const char* kHookBag = "app.mainKeys";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The modifier keys held now.
    Slot<EventModifiers()> modifiersNow{"modifiersNow", [] { return EventModifiers(0); }};
    // Keys: the NC teaching, the object editors.
    Slot<short(EventRecord& event)> NCHandleKeyDown{"NCHandleKeyDown", [](EventRecord&) { return short(0); }};
    Slot<void(OBJ** object)> doCut{"doCut", [](OBJ**) { Q7N_NOT_YET("doCut"); }};
    Slot<void(OBJ** object)> editObjectFilter{"editObjectFilter",
                                              [](OBJ**) { Q7N_NOT_YET("editObjectFilter"); }};
    Slot<long(OBJ** object)> getSymbolObjFlag{"getSymbolObjFlag", [](OBJ**) { return 0L; }};
    Slot<void(OBJ** object)> SymObjectClearAnchorKey{"SymObjectClearAnchorKey", [](OBJ**) {}};
    Slot<void(OBJ** object)> SymObjectShiftAnchorKey{"SymObjectShiftAnchorKey", [](OBJ**) {}};
    Slot<void(char arrow)> moveRectByArrowKey{"moveRectMinimalPichByArrowKey", [](char) {}};
    // Whether a window from the front backwards has a control with the keyboard focus.
    Slot<bool()> focusedControl{"focusedControl", [] { return false; }};
    // Clicks: the NC teaching, the board view and the machine.
    Slot<void(Point where, short clicks)> NCHandleMouseDown{"NCHandleMouseDown", [](Point, short) {}};
    Slot<bool(Point where)> mouseUpDownCamButton{"mouseUpDownCamButton", [](Point) { return false; }};
    Slot<void()> swicthUpDownCam{"swicthUpDownCam", [] {}};
    // A click on the marker buttons of the board view; true when it took the click.
    Slot<bool(Point where)> doAdjustMarker{"doAdjustMarker", [](Point) { return false; }};
    Slot<bool(Point where)> walker{"walker", [](Point) { return false; }};
    Slot<bool(Point where, short clicks)> moveRect{"moveRect", [](Point, short) { return false; }};
    Slot<bool(Point where)> putBlanceRect{"putBlanceRect", [](Point) { return false; }};
    Slot<void(Point where, bool option)> walkRound{"walkRound", [](Point, bool) {}};
    Slot<bool(Point where)> jumpToCell{"jumpToCell", [](Point) { return false; }};
    // A click on the board while the run's commands are on stops the trigger sequence. Every
    // click on the command row is handed to the main window at the pointer's place, which the
    // row's own buttons do not follow off screen; until the main window's click knows the button
    // the row already served, it stops nothing (stopping it there halts the board).
    Slot<void()> boardClickStopsTrigger{"boardClickStopsTrigger", [] {}};
    Slot<bool()> doubleSided{"doubleSided", [] { return false; }};
    Slot<bool()> existDataAtOppositeSide{"existDataAtOppositeSide", [] { return false; }};
    Slot<void()> openOppositeSide{"doOpen", [] { Q7N_NOT_YET("doOpen"); }};
    Slot<bool(Point where)> ABContinuousCheckButton{"ABContinuousCheckButton", [](Point) { return false; }};
    Slot<bool(Point where)> ABABsequenceButton{"ABABsequenceButton", [](Point) { return false; }};
    Slot<void(short item)> ReConnectionLAN{"ReConnectionLAN", [](short) {}};
    Slot<bool()> customerSafety{"PELVAR_Safety", [] { return false; }};
    Slot<bool()> debugCamera{"debugCamera", [] { return false; }};
    Slot<void()> SelectDrawMsgDebugItem{"SelectDrawMsgDebugItem", [] {}};
    Slot<void()> invalidateWindow{"invalidateWindow", [] {}};
    // Supervisor window and user levels.
    Slot<bool()> isSupervisorMode{"isSupervisorMode", [] { return false; }};
    Slot<void()> openSupervisorWindow{"openSupervisorWindow", [] { Q7N_NOT_YET("openSupervisorWindow"); }};
    // The password panel: true when the operator typed the master password.
    Slot<bool()> masterPasswordTyped{"masterPasswordTyped", defaultMasterPasswordTyped};
    Slot<void(bool movable)> setMainWindowMovable{"setMainWindowMovable", defaultSetMainWindowMovable};

    static bool defaultMasterPasswordTyped();
    static void defaultSetMainWindowMovable(bool movable);
};

inline MainKeysServices& mainKeysServices() {
    return hooks::Hooks<MainKeysServices>::get();
}

// The key handling of the main window; the record's modifiers may be changed. Answers 0.
short MainVuzoKeyDownMain(EventRecord* event);
// The four-character menu command of an upper-case letter; 0 for anything else.
UInt32 GetMenuCommandFromKey(UInt16 c);
// A click on the main window: global point, click count less one.
void MainVuzoMouseDownMain(Point where, short clicks);
// Opens the supervisor window when allowed.
void EngineerMenuAction();
// 1 operator, 2 programmer, 3 supervisor; anything else changes nothing.
void ChangeProtectMode(short type);
// Ends operator mode (only at level 1).
void LeaveOperationMode();

// Tests: the mouse handling's statics back to their start values.
void resetMainClickState();

} // namespace q7n::app

extern template class q7n::hooks::Hooks<q7n::app::MainKeysServices>;
