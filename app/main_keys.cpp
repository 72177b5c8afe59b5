// The main window's keys, clicks and user levels.
#include "app/main_keys.h"

#include <cstdio>

#include "app/command_row.h"
#include "app/idle_step.h"
#include "app/idling.h"
#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/main_window_shell_steps.h"
#include "app/message_line.h"
#include "app/program_commands.h"
#include "app/unbuilt_port.h"
#include "camera/ab_continuous_check.h"
#include "camera/camera_kind.h"
#include "camera/live_view_step.h"
#include "camera/up_down_button.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/board_sides.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/cell_map.h"
#include "editor/boardview/draw_new_objects.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/key_moves.h"
#include "editor/boardview/mouse_down.h"
#include "editor/boardview/nc_placement.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/object_state.h"
#include "editor/boardview/view_navigation.h"
#include "editor/globalview/panels/global_view_flow.h"
#include "files/barcode_change.h"
#include "files/program_file.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/run/cell_order.h"
#include "inspection/run/run_arming.h"
#include "inspection/run_results.h"
#include "machine/loader_channel.h"
#include "machine/machine_hooks.h"
#include "machine/stage_moves.h"
#include "model/objects/info_line.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "model/stamps/pack_record.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/sounds.h"
#include "ui/main_window.h"
#include "ui/panels/input_panels.h"

// Turns key presses and clicks in the main window into edits, command-button changes and
// user-level switches. Both the key and the click entry first check the main mode, since some
// modes hand the whole event to another handler; the rest is decided by the active command, the
// selected object and the user level. A handled click holds aLockCross through a scope guard,
// while small statics carry the stop-click count and the next message-line display from one click
// to the next. The level functions share gLastProtectMode, written on entering operator mode and
// read back on leaving it.
SInt16 aLockCross = 0;
SInt32 gLastProtectMode = 0;

namespace q7n::app {

namespace {

constexpr char kAtSign = 64;
constexpr char kBackspace = 8;
constexpr char kForwardDelete = 127;
constexpr char kReturn = 13;
constexpr char kEscape = 27;
constexpr char kTab = 9;
constexpr char kFunctionKey = 16;
constexpr char kFirstArrow = 28;
constexpr char kLastArrow = 31;
constexpr UInt32 kObjHidden = 1u << 0;
constexpr UInt32 kObjNG = 1u << 3;
constexpr UInt8 kPackAnchorKeys = 1u << 1;
constexpr short kOperatorLevel = 1;
constexpr short kMagnifierIcon = 16;
constexpr int kStopClicksToClearRun = 3;
constexpr int kCommandKeyCode = 55;
constexpr int kShiftKeyCode = 56;
constexpr int kOptionKeyCode = 58;
constexpr int kControlKeyCode = 59;
// The range EngineerMenuAction scans for keys other than Control. Codes 3 and 14, which it wants
// held as well, lie below the range and so do not spoil the test.
constexpr int kFirstModifierCode = 32;
constexpr int kLastModifierCode = 63;

// The mouse handling's statics.
int stop_clicks = 0;
// Passed to dispInfo and flipped between 0 and 1 by each message-line click.
UInt8 contentsOfPack = 0;
// Step of the extra barcode display, cycling 2, 0, 1: at 2 the barcode text is drawn, at 0 and 1
// the value goes to dispInfo.
SInt32 ExtraBarcodeDisp = 2;

// Whatever way the handling leaves, the cross lines may be drawn again afterwards.
struct CrossLock {
    // The lock is a plain flag, not a count, so guards must not be nested: the inner one's end
    // would release the outer one too.
    CrossLock() { aLockCross = 1; }
    ~CrossLock() { aLockCross = 0; }
    CrossLock(const CrossLock&) = delete;
    CrossLock& operator=(const CrossLock&) = delete;
};

// The right and bottom edges are outside: in a rectangle from 0 to 16, 15 hits and 16 misses.
bool inRect(Point p, const Rect& r) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

// The format must take exactly one int, to which item is promoted. Text beyond 95 characters is
// cut off.
void logTrack(const char* format, short item) {
    char line[96];
    std::snprintf(line, sizeof line, format, item);
    ::OutputOperationLog("%s", line);
}

// Tells the preference panels that the preferences changed.
void raisePrefsChange() {
    prefs::setUpdateFlag(prefs::updateFlag() + 1);
}

// The modifier keys held now.
EventModifiers modifiersNow() {
    // Reads the key state rather than an event record, because the click handlers receive only a
    // point and a click count.
    const auto& keys = input::inputState();
    EventModifiers held = 0;
    if (keys.keyDown(kCommandKeyCode)) held |= cmdKey;
    if (keys.keyDown(kShiftKeyCode)) held |= shiftKey;
    if (keys.keyDown(kOptionKeyCode)) held |= optionKey;
    if (keys.keyDown(kControlKeyCode)) held |= controlKey;
    return held;
}

// Whether a window from the front backwards has a control with the keyboard focus.
bool focusedControl() {
    // The key handler uses this to leave plain letters to a text field instead of treating them as
    // shortcuts.
    for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w))
        if (w->focus != nullptr) return true;
    return false;
}

// The capture cameras that draw the message line's debug items: a USB3 camera, or a capture
// board's camera of kind 2, 4 or 8.
bool debugCamera() {
    return isUSB3Video != 0 || isPCIVideo == 2 || isPCIVideo == 4 || isPCIVideo == 8;
}

} // namespace

bool masterPasswordTyped() {
    // Only the answer 1 counts; any other result of the panel is taken as no password.
    return ui::CheckMasterPassWordInput() == 1;
}

// --- keys ---

UInt32 GetMenuCommandFromKey(UInt16 c) {
    // Each code must have four characters, so the shorter words carry a trailing space.
    switch (c) {
    case 'A':
        return FOUR_CHAR_CODE("sall");
    case 'C':
        return FOUR_CHAR_CODE("copy");
    case 'N':
        return FOUR_CHAR_CODE("new ");
    case 'O':
        return FOUR_CHAR_CODE("open");
    case 'P':
        return FOUR_CHAR_CODE("prnt");
    case 'Q':
        return FOUR_CHAR_CODE("quit");
    case 'S':
        return FOUR_CHAR_CODE("save");
    case 'V':
        return FOUR_CHAR_CODE("past");
    case 'W':
        return FOUR_CHAR_CODE("clos");
    case 'X':
        return FOUR_CHAR_CODE("cut ");
    case 'Z':
        return FOUR_CHAR_CODE("undo");
    default:
        return 0;
    }
}

// The steps run in a fixed order: main mode 1, Command-@, deletion, Return, anchor keys, then
// function, command and letter keys. Some steps return, others let the key fall through, and
// Return sets c to 0 once it has been used.
short MainVuzoKeyDownMain(EventRecord* event) {
    if (!event) return 0;
    if (GetMainMode() == 1) return boardview::NCHandleKeyDown(*event);

    // A Return that ends a code the keyboard barcode reader is typing belongs to the reader.
    const bool readerQuiet = ::BarCodeKeyCount() == 0;
    // The character is in the low byte of message and the key code in the next one: 0x240D gives
    // character 13 and key code 0x24.
    char c = char(event->message & charCodeMask);
    const UInt8 virtualKey = UInt8((event->message & keyCodeMask) >> 8);
    OBJ** object = gSelObj;
    const bool command = (event->modifiers & cmdKey) != 0;

    if (command && c == kAtSign) {
        const short job = findCommandJob();
        // With Run already active the key does nothing. From Pause only the selection is dropped
        // and the finish marks are not cleared here; from any other command they are cleared and
        // the continue state is set to 0.
        if (job == kButtonRun) return 0;
        hiliteGpButton(kButtonRun, 1);
        if (job == kButtonPause) {
            boardview::resetSelObj();
        } else {
            // Clearing the finish marks always succeeds, so the run is armed at once.
            ::clearFinsh();
            ::setContRun(0);
        }
        return 0;
    }

    if (c == kBackspace || c == kForwardDelete) {
        // The Command bit is written into the caller's record, so the caller sees it after the
        // return. Both deletion keys end here even with nothing selected, and so never reach the
        // shortcuts.
        event->modifiers = EventModifiers(event->modifiers | cmdKey);
        if (object && *object && (*object)->kind >= 0) boardview::doCut(object);
        return 0;
    }

    bool returnRan = false;
    // Return opens the editor of the selected object, provided it is not hidden and the level is
    // not operator.
    if (c == kReturn && readerQuiet && object && *object) {
        const bool hidden = ((*object)->flags & kObjHidden) != 0;
        if (!hidden && ::getUserLevel() != kOperatorLevel) {
            returnRan = true;
            const short job = findCommandJob();
            // Draw and Move give way to Select, with one idle pass, before the editor opens; the
            // earlier command is highlighted again after it.
            if (job == kButtonDraw || job == kButtonMove) {
                hiliteButton(kButtonSelect, 1);
                ::doSGIdle();
            }
            // An object of this kind with the NG bit set does not open the editor. c stays 13, so
            // the Return goes on to the later steps.
            const bool passingEP = (*object)->kind == kKindEP && ((*object)->flags & kObjNG) != 0;
            if (!passingEP) {
                boardview::editObjectFilter(object, gMainWin, 0);
                hiliteGpButton(job, 1);
                // Marks the key as used: the shortcut branch at the end skips a zero character.
                c = 0;
            }
        }
    }

    if (object && *object && (*object)->kind == kKindPACK && (readerQuiet || returnRan) &&
        ((*object)->flags & kObjHidden) == 0 && ::getUserLevel() != kOperatorLevel &&
        (prefs::read<UInt8>(kPrefPackOptions) & kPackAnchorKeys) != 0 && (event->modifiers & shiftKey) != 0 &&
        (getSymbolObjFlag(object) & 1) != 0) {
        // Shift-Escape and Shift-Tab reach this point only for a visible pack whose anchor option
        // is on. c is kept, so the key still passes through the steps below.
        if (c == kEscape) SymObjectClearAnchorKey(object);
        if (c == kTab) SymObjectShiftAnchorKey(object);
    }

    if (c == kFunctionKey) {
        // functionKeyJob takes the key code in the high byte: 0x7A is passed as 0x7A00.
        functionKeyJob(short(UInt16(virtualKey) << 8));
    } else if (command) {
        if (c == 'M' || c == 'm') {
            boardview::setResetGrid();
        } else if (c >= kFirstArrow && c <= kLastArrow && ::getUserLevel() != kOperatorLevel) {
            // With Shift the selection is dropped before the arrow is handled; without it the
            // selection is kept and the other move function runs. At operator level the arrows do
            // nothing here.
            if (event->modifiers & shiftKey) {
                boardview::selObj(nullptr);
                ::moveMinimalPichByArrowKey(c);
            } else {
                boardview::moveRectMinimalPichByArrowKey(c);
            }
            ::doSGIdle();
        }
    } else if ((virtualKey & 0x40) == 0 && c != 0 && !focusedControl()) {
        // Key codes with bit 0x40 set, such as 0x41, never get here, and neither do keys typed
        // while a control has the focus.
        shortCutKeys(c, event->when);
    }
    return 0;
}

// --- clicks ---

void resetMainClickState() {
    // These repeat the start values of the declarations above, so a change there must be made here
    // too.
    stop_clicks = 0;
    contentsOfPack = 0;
    ExtraBarcodeDisp = 2;
    aLockCross = 0;
}

namespace {

void clickOnBoard(short command, Point global, Point local, short clicks) {
    // Marker adjustment has first call on the click; when it takes it, the active command is not
    // looked at.
    if (doAdjustMarker(gMainWin, local)) return;
    OBJ** selected = gSelObj;
    // Taken before the calls below, which may change the selection, so it describes the state at
    // the moment of the click.
    const bool nothingSelected = !selected || !*selected;
    switch (command) {
    case kButtonSelect:
        if (boardview::walker(local) != 0 ||
            boardview::moveRect(gMainWin, local, static_cast<unsigned char>(clicks), 1))
            return;
        // With nothing selected the lighting goes back to the board's own world.
        if (nothingSelected) boardview::SwitchWorld(nullptr, local);
        // Reached only when neither walker nor moveRect took the click; the second of two clicks
        // must also fall inside tvRect.
        if (clicks == 2 && inRect(local, ::tvRect)) boardview::ffDZoom2();
        break;
    case kButtonDraw:
        if (boardview::walker(local) != 0) return;
        // In mode 3 no new rectangle is placed and the click only moves. Otherwise placing is
        // tried first, and moving is the fallback when putBlanceRect answers false.
        if (GetMainMode() == 3)
            boardview::moveRect(gMainWin, local, static_cast<unsigned char>(clicks), 1);
        else if (boardview::putBlanceRect(gMainWin, local)) {
            if (nothingSelected) boardview::SwitchWorld(nullptr, local);
        } else
            boardview::moveRect(gMainWin, local, static_cast<unsigned char>(clicks), 1);
        break;
    case kButtonMove:
        if (GetMainMode() == 3) {
            hiliteButton(kButtonSelect, 1);
            break;
        }
        // The selection is dropped before walker is asked, so it is gone even when walker takes
        // the click.
        boardview::resetSelObj();
        if (boardview::walker(local) != 0) return;
        // Inside tvRect the click walks the view, with Option passed as 1; anywhere else it is
        // tried as a jump to a cell.
        if (inRect(local, ::tvRect))
            boardview::walkRound(gMainWin, local, (modifiersNow() & optionKey) != 0 ? 1 : 0);
        else
            boardview::jumpToCell(gMainWin, local);
        break;
    case kButtonRun:
    case kButtonPause:
        ::sysbeep();
        // A board click during Run or Pause is refused with a beep, makes Select the active
        // command and tells the camera port.
        hiliteButton(kButtonSelect, 1);
        cameraPort().boardClickStopsTrigger();
        break;
    case kButtonStop:
        // While stopped, a jump to a cell is still allowed; only a click that hits none beeps and
        // returns to Select.
        if (boardview::jumpToCell(gMainWin, local)) return;
        ::sysbeep();
        hiliteButton(kButtonSelect, 1);
        break;
    default:
        break;
    }
    (void)global;
}

void clickOnMessageLine(Point local) {
    // A click on the icon steps the mode from 1 to 2 and from 2 to 0. At 0 the test is skipped, so
    // clicks here cannot turn it on again. The click then goes on to the text handling below.
    if (const SInt16 mode = prefs::read<SInt16>(kPrefMagnifierMode); mode != 0) {
        Rect r{};
        getButtonRect(kButtonMessageLine, &r);
        // The members run top, left, bottom, right: a line at top 100, left 40 gives an icon
        // square down to 116 and across to 56.
        const Rect icon{r.top, r.left, short(r.top + kMagnifierIcon), short(r.left + kMagnifierIcon)};
        if (inRect(local, icon)) prefs::write<SInt16>(kPrefMagnifierMode, mode == 1 ? 2 : 0);
    }
    if ((modifiersNow() & optionKey) && debugCamera()) boardview::SelectDrawMsgDebugItem();
    ::dispInfo(gMainWin, contentsOfPack);
    // Flipped after dispInfo has used it, so successive clicks pass 0, 1, 0.
    contentsOfPack = contentsOfPack ? 0 : 1;
    // The extra barcode's text when one has been read.
    const std::string barcode =
        ::getExtraBarcodeReaded() ? std::string(::GetgExtraBarcodeStr()) : std::string();
    // Leaves before the step below, so the display cycle stands still until a barcode has been
    // read.
    if (barcode.empty()) return;
    if (ExtraBarcodeDisp == 2) {
        const std::string line = " " + barcode;
        drawMsg(line);
    } else {
        ::dispInfo(gMainWin, UInt8(ExtraBarcodeDisp));
    }
    // Starting from 2, the first click draws the barcode, the second calls dispInfo with 0, the
    // third with 1, and the fourth draws the barcode again.
    ExtraBarcodeDisp = ExtraBarcodeDisp == 2 ? 0 : ExtraBarcodeDisp + 1;
}

void actOnButton(short button, short command) {
    switch (button) {
    case kButtonEject:
    case kButtonRun:
        // A nonzero answer blocks both Eject and Run: the highlight goes back to the command that
        // was active and no operation is started.
        if (boardview::PELVAR_Safety() != 0) {
            hiliteButton(command, 1);
            return;
        }
        if (button == kButtonRun) xc_printf("D");
        ::CommandOperationStopRunEject(button, command);
        break;
    case kButtonStop:
        // Only clicks made while Stop is already active and gNowRun is set are counted. The third
        // clears gNowRun and the count before the stop operation runs; a Stop click in any other
        // state starts the count afresh.
        if (command == kButtonStop && gNowRun) {
            if (++stop_clicks >= kStopClicksToClearRun) {
                gNowRun = 0;
                stop_clicks = 0;
            }
        } else {
            stop_clicks = 0;
        }
        ::CommandOperationStopRunEject(button, command);
        break;
    case kButtonGlobalView:
        // Acts only if the button is highlighted once tracking has ended. Afterwards Select
        // becomes active and this button's own highlight is taken off.
        if (getHilite(kButtonGlobalView)) {
            doGlobalView();
            hiliteButton(kButtonSelect, 1);
            hiliteButton(kButtonGlobalView, 0);
            invalidateMainWindow();
        }
        break;
    case kButtonSide:
        // In mode 3 the side is not switched; the click only returns to Select.
        if (GetMainMode() == 3) {
            hiliteButton(kButtonSelect, 1);
        } else {
            eraseGlobalDp();
            SwitchSideMain(1);
        }
        break;
    default:
        break;
    }
}

} // namespace

void MainVuzoMouseDownMain(Point where, short clicks) {
    // Modes 2 and 1 take the whole click, before the operator check and without the cross-line
    // lock.
    const long mode = GetMainMode();
    if (mode == 2) {
        ::MKHandleMouseDown(where, clicks);
        return;
    }
    if (mode == 1) {
        boardview::NCHandleMouseDown(where, clicks);
        return;
    }
    if (::getUserLevel() == kOperatorLevel) {
        // A copy is converted, because where must stay global for clickOnBoard. At operator level
        // a click that workerClickButton refuses ends here.
        Point inWindow = where;
        GlobalToLocal(&inWindow);
        if (!workerClickButton(&inWindow)) return;
    }
    if (gPassMainIdle) return;

    // Declared after the early exits above; from here on, every return clears aLockCross through
    // the destructor.
    CrossLock lock;
    Point local{};
    // Buttons are found from the pointer's position now, not from where.
    GetMouse(&local);
    // The camera switch does not end the click; it is still matched against the buttons below.
    if (::mouseUpDownCamButton(local)) ::swicthUpDownCam();

    short command = findCommandJob();
    // With a run button highlighted and Pause as the last command, the click is handled as during
    // Pause, whatever findCommandJob answered.
    if ((getHilite(kButtonRunMode) || getHilite(kButtonRun)) && findCommandJob_Last() == kButtonPause)
        command = kButtonPause;

    const short button = findButton(local);
    // -1 means nothing was hit; 0 means the board area rather than a button.
    if (button == -1) return;
    if (button == 0) {
        clickOnBoard(command, where, local, clicks);
        return;
    }
    if (button == kButtonSide && gIsDoubleSideModel != 0) {
        // The other side's program, when it exists, is opened in place of this one.
        FSSpec other = gFs;
        if (existDataAtOppositeSide(&other) == 1) doOpen(gMainWin, &other);
        return;
    }
    // Asked in this order, and the second only if the first declines; whichever accepts uses up
    // the click. If both decline, the side button is tracked like the others.
    if (button == kButtonSide && (ABContinuousCheckButton() || boardview::ABABsequenceButton())) return;
    if (button == kButtonLan) {
        linePort().ReConnectionLAN(kButtonLan);
        return;
    }
    // An answer of 0 ends the click with no action and no log entry.
    if (trackButton(button) == 0) return;
    logTrack("-----> Main(mouseDown) trackButton item:%d", button);
    if (button == kButtonMessageLine)
        clickOnMessageLine(local);
    else
        actOnButton(button, command);
    // Early returns inside the two handlers still come back here, so each opening log line gets
    // its closing one.
    logTrack("<----- Main(mouseDown) trackButton item:%d", button);
}

// --- supervisor window and user levels ---

void EngineerMenuAction() {
    auto& s = serviceToolsPort();
    if (s.isSupervisorMode()) {
        s.openSupervisorWindow();
        return;
    }
    auto& keys = input::inputState();
    // Refreshes the key state first, as the checks below read what is held at this moment.
    keys.poll();
    bool controlAlone = keys.keyDown(kControlKeyCode);
    for (int code = kFirstModifierCode; controlAlone && code <= kLastModifierCode; ++code)
        if (code != kControlKeyCode && keys.keyDown(code)) controlAlone = false;
    // The password panel is called only when the held keys do not match, because the second
    // operand is then evaluated.
    if ((controlAlone && keys.keyDown(14) && keys.keyDown(3)) || masterPasswordTyped())
        s.openSupervisorWindow();
}

void LeaveOperationMode() {
    if (::getUserLevel() != kOperatorLevel) return;
    SetMenuBar_Vuzo(0);
    setMainWindowVuzoMoveable(true);
    ::setUserLevel(gLastProtectMode);
    raisePrefsChange();
}

void ChangeProtectMode(short type) {
    // The type is not the level: types 1, 2 and 3 set levels 1, 2 and 0.
    const long level = ::getUserLevel();
    switch (type) {
    case 1:
        // Without this return a second request would save level 1 as the level to go back to, and
        // operator mode could not be left through LeaveOperationMode.
        if (level == kOperatorLevel) return;
        gLastProtectMode = SInt32(level);
        hiliteGpButton(kButtonSelect, 1);
        SetMenuBar_Vuzo(2);
        setMainWindowVuzoMoveable(false);
        ::setUserLevel(kOperatorLevel);
        raisePrefsChange();
        break;
    case 2:
        if (level == 2) return;
        // Run first to restore the menu bar and the movable window; outside operator mode it does
        // nothing. With a saved level of 0, a change from operator to type 2 passes through levels
        // 1, 0 and 2.
        LeaveOperationMode();
        ::setUserLevel(2);
        break;
    case 3:
        if (level == 0) return;
        LeaveOperationMode();
        ::setUserLevel(0);
        break;
    default:
        break;
    }
}

} // namespace q7n::app
