// The keys and clicks that reach the main window's board view and its older button row, the menu
// command of a command key, the supervisor window and the user levels.
//
// Every call outward goes through MainKeysServices, filled where it is defined with the call the
// shell makes today (or the answer of a machine without that feature); tests replace the bag to
// record what a key or a click did. Main thread only.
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

    // Main mode of the main window: 0 normal, 1 NC teaching, 2 marker editing, 3 pack editing.
    Slot<long()> mainMode{"mainMode", defaultMainMode};
    Slot<long()> userLevel{"userLevel", defaultUserLevel};
    Slot<void(long level)> setUserLevel{"setUserLevel", defaultSetUserLevel};
    // The selected object; null when none.
    Slot<OBJ**()> selectedObject{"selectedObject", defaultSelectedObject};
    // The command row (see command_row.h).
    Slot<short()> findCommandJob{"findCommandJob", defaultFindCommandJob};
    Slot<short()> findCommandJobLast{"findCommandJob_Last", defaultFindCommandJobLast};
    Slot<short(short number)> getHilite{"getHilite", defaultGetHilite};
    Slot<void(short number, short state)> hiliteButton{"hiliteButton", defaultHiliteButton};
    Slot<void(short number, short state)> hiliteGpButton{"hiliteGpButton", defaultHiliteGpButton};
    Slot<short(Point where)> findButton{"findButton", defaultFindButton};
    Slot<void(short number, Rect* r)> getButtonRect{"getButtonRect", defaultGetButtonRect};
    Slot<bool(Point where)> workerClickButton{"workerClickButton", defaultWorkerClickButton};
    // Tracks the mouse on a button: true when it was released on it.
    Slot<bool(short number)> trackButton{"trackButton", defaultTrackButton};
    // The mouse position in the main window and the modifier keys held now.
    Slot<Point()> mouseInWindow{"mouseInWindow", defaultMouseInWindow};
    Slot<Point(Point global)> globalToWindow{"globalToWindow", defaultGlobalToWindow};
    Slot<EventModifiers()> modifiersNow{"modifiersNow", [] { return EventModifiers(0); }};
    // Keys: the NC teaching, the keyboard barcode reader's pending keys, the inspection run.
    Slot<short(EventRecord& event)> NCHandleKeyDown{"NCHandleKeyDown", [](EventRecord&) { return short(0); }};
    Slot<long()> BarCodeKeyCount{"BarCodeKeyCount", [] { return 0L; }};
    Slot<bool()> clearFinsh{"clearFinsh", defaultClearFinsh};
    Slot<void(short mode)> setContRun{"setContRun", defaultSetContRun};
    Slot<void()> resetSelObj{"resetSelObj", [] { Q7N_NOT_YET("resetSelObj"); }};
    Slot<void(OBJ** object)> doCut{"doCut", [](OBJ**) { Q7N_NOT_YET("doCut"); }};
    Slot<void()> doSGIdle{"doSGIdle", [] {}};
    Slot<void(OBJ** object)> editObjectFilter{"editObjectFilter",
                                              [](OBJ**) { Q7N_NOT_YET("editObjectFilter"); }};
    Slot<long(OBJ** object)> getSymbolObjFlag{"getSymbolObjFlag", [](OBJ**) { return 0L; }};
    Slot<void(OBJ** object)> SymObjectClearAnchorKey{"SymObjectClearAnchorKey", [](OBJ**) {}};
    Slot<void(OBJ** object)> SymObjectShiftAnchorKey{"SymObjectShiftAnchorKey", [](OBJ**) {}};
    Slot<void(short keys)> functionKeyJob{"functionKeyJob", [](short) { Q7N_NOT_YET("functionKeyJob"); }};
    Slot<void()> setResetGrid{"setResetGrid", [] {}};
    Slot<void(char arrow)> moveViewByArrowKey{"moveMinimalPichByArrowKey", [](char) {}};
    Slot<void(char arrow)> moveRectByArrowKey{"moveRectMinimalPichByArrowKey", [](char) {}};
    Slot<void()> clearSelection{"selObj", [] {}};
    // Whether a window from the front backwards has a control with the keyboard focus.
    Slot<bool()> focusedControl{"focusedControl", [] { return false; }};
    Slot<void(char c, UInt32 when)> shortCutKeys{"shortCutKeys",
                                                 [](char, UInt32) { Q7N_NOT_YET("shortCutKeys"); }};
    // Clicks: the marker editor, the NC teaching, the board view and the machine.
    Slot<void(Point where, short clicks)> MKHandleMouseDown{"MKHandleMouseDown", [](Point, short) {}};
    Slot<void(Point where, short clicks)> NCHandleMouseDown{"NCHandleMouseDown", [](Point, short) {}};
    Slot<bool(Point where)> mouseUpDownCamButton{"mouseUpDownCamButton", [](Point) { return false; }};
    Slot<void()> swicthUpDownCam{"swicthUpDownCam", [] {}};
    Slot<bool(Point where)> doAdjustMarker{"doAdjustMarker", [](Point) { return false; }};
    Slot<bool(Point where)> walker{"walker", [](Point) { return false; }};
    Slot<bool(Point where, short clicks)> moveRect{"moveRect", [](Point, short) { return false; }};
    Slot<void(Point where)> SwitchWorld{"SwitchWorld", [](Point) {}};
    Slot<Rect()> tvRect{"tvRect", [] { return Rect{}; }};
    Slot<void()> ffDZoom2{"ffDZoom2", [] {}};
    Slot<bool(Point where)> putBlanceRect{"putBlanceRect", [](Point) { return false; }};
    Slot<void(Point where, bool option)> walkRound{"walkRound", [](Point, bool) {}};
    Slot<bool(Point where)> jumpToCell{"jumpToCell", [](Point) { return false; }};
    Slot<void()> sysbeep{"sysbeep", [] {}};
    Slot<void()> StopTriggerSequence{"StopTriggerSequence", [] {}};
    Slot<bool()> doubleSided{"doubleSided", [] { return false; }};
    Slot<bool()> existDataAtOppositeSide{"existDataAtOppositeSide", [] { return false; }};
    Slot<void()> openOppositeSide{"doOpen", [] { Q7N_NOT_YET("doOpen"); }};
    Slot<bool(Point where)> ABContinuousCheckButton{"ABContinuousCheckButton", [](Point) { return false; }};
    Slot<bool(Point where)> ABABsequenceButton{"ABABsequenceButton", [](Point) { return false; }};
    Slot<void(short item)> ReConnectionLAN{"ReConnectionLAN", [](short) {}};
    Slot<bool()> customerSafety{"PELVAR_Safety", [] { return false; }};
    Slot<void(short button, short command)> CommandOperationStopRunEject{
        "CommandOperationStopRunEject", [](short, short) { Q7N_NOT_YET("CommandOperationStopRunEject"); }};
    Slot<bool()> debugCamera{"debugCamera", [] { return false; }};
    Slot<void()> SelectDrawMsgDebugItem{"SelectDrawMsgDebugItem", [] {}};
    Slot<void(long info)> dispInfo{"dispInfo", [](long) {}};
    // The extra barcode's text when one has been read; empty otherwise.
    Slot<std::string()> extraBarcode{"getExtraBarcodeReaded", [] { return std::string(); }};
    Slot<void(const char* text)> messageLine{"messageLine", [](const char*) {}};
    Slot<void()> doGlobalView{"doGlobalView", [] {}};
    Slot<void()> invalidateWindow{"invalidateWindow", [] {}};
    Slot<void()> eraseGlobalDp{"eraseGlobalDp", [] {}};
    Slot<void(short flag)> SwitchSideMain{"SwitchSideMain", defaultSwitchSideMain};
    // Supervisor window and user levels.
    Slot<bool()> isSupervisorMode{"isSupervisorMode", [] { return false; }};
    Slot<void()> openSupervisorWindow{"openSupervisorWindow", [] { Q7N_NOT_YET("openSupervisorWindow"); }};
    // Whether the virtual key code is held now.
    Slot<bool(int code)> keyHeld{"keyHeld", [](int) { return false; }};
    // The password panel: true when the operator typed the master password.
    Slot<bool()> masterPasswordTyped{"masterPasswordTyped", defaultMasterPasswordTyped};
    Slot<void(short layout)> SetMenuBar_Vuzo{"SetMenuBar_Vuzo", defaultSetMenuBar};
    Slot<void(bool movable)> setMainWindowMovable{"setMainWindowMovable", defaultSetMainWindowMovable};
    Slot<void()> raisePrefsChange{"raisePrefsChange", defaultRaisePrefsChange};
    // Preference values the handling reads and writes.
    Slot<long()> magnifierMode{"magnifierMode", defaultMagnifierMode};
    Slot<void(long mode)> setMagnifierMode{"setMagnifierMode", defaultSetMagnifierMode};
    Slot<long()> packOptions{"packOptions", defaultPackOptions};

    static long defaultMainMode();
    static Point defaultMouseInWindow();
    static Point defaultGlobalToWindow(Point global);
    static long defaultUserLevel();
    static void defaultSetUserLevel(long level);
    static OBJ** defaultSelectedObject();
    static short defaultFindCommandJob();
    static short defaultFindCommandJobLast();
    static short defaultGetHilite(short number);
    static void defaultHiliteButton(short number, short state);
    static void defaultHiliteGpButton(short number, short state);
    static short defaultFindButton(Point where);
    static void defaultGetButtonRect(short number, Rect* r);
    static bool defaultWorkerClickButton(Point where);
    static bool defaultTrackButton(short number);
    static bool defaultClearFinsh();
    static void defaultSetContRun(short mode);
    static void defaultSwitchSideMain(short flag);
    static bool defaultMasterPasswordTyped();
    static void defaultSetMenuBar(short layout);
    static void defaultSetMainWindowMovable(bool movable);
    static void defaultRaisePrefsChange();
    static long defaultMagnifierMode();
    static void defaultSetMagnifierMode(long mode);
    static long defaultPackOptions();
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
