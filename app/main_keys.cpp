// The main window's keys, clicks and user levels.
#include "app/main_keys.h"

#include <cstdio>

#include "app/command_row.h"
#include "app/command_row_services.h"
#include "app/idle_step.h"
#include "app/idling.h"
#include "app/main_window_functions.h"
#include "app/main_window_shell_steps.h"
#include "app/message_line.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/run_results.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/main_window.h"
#include "ui/panels/input_panels.h"

SInt16 aLockCross = 0;
SInt32 gLastProtectMode = 0;

Q7N_HOOK_BAG(q7n::app::MainKeysServices);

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
constexpr SInt16 kKindPack = 14;
constexpr SInt16 kKindEP = 206;
constexpr UInt32 kObjHidden = 1u << 0;
constexpr UInt32 kObjNG = 1u << 3;
constexpr UInt8 kPackAnchorKeys = 1u << 1;
constexpr short kOperatorLevel = 1;
constexpr short kMagnifierIcon = 16;
constexpr int kStopClicksToClearRun = 3;
constexpr int kControlKeyCode = 59;
constexpr int kFirstModifierCode = 32;
constexpr int kLastModifierCode = 63;

// The mouse handling's statics.
int stop_clicks = 0;
UInt8 contentsOfPack = 0;
SInt32 ExtraBarcodeDisp = 2;

// Whatever way the handling leaves, the cross lines may be drawn again afterwards.
struct CrossLock {
    CrossLock() { aLockCross = 1; }
    ~CrossLock() { aLockCross = 0; }
    CrossLock(const CrossLock&) = delete;
    CrossLock& operator=(const CrossLock&) = delete;
};

bool inRect(Point p, const Rect& r) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

void logTrack(const char* format, short item) {
    char line[96];
    std::snprintf(line, sizeof line, format, item);
    ::OutputOperationLog("%s", line);
}

} // namespace

// --- defaults: the calls the shell makes today ---

long MainKeysServices::defaultMainMode() {
    return gMainWindowClass ? gMainWindowClass->mainMode() : 0;
}
Point MainKeysServices::defaultMouseInWindow() {
    Point p{};
    GetMouse(&p);
    return p;
}
Point MainKeysServices::defaultGlobalToWindow(Point global) {
    GlobalToLocal(&global);
    return global;
}
long MainKeysServices::defaultUserLevel() {
    return ::getUserLevel();
}
void MainKeysServices::defaultSetUserLevel(long level) {
    ::setUserLevel(level);
}
OBJ** MainKeysServices::defaultSelectedObject() {
    return gSelObj;
}
short MainKeysServices::defaultFindCommandJob() {
    return app::findCommandJob();
}
short MainKeysServices::defaultFindCommandJobLast() {
    return app::findCommandJob_Last();
}
short MainKeysServices::defaultGetHilite(short number) {
    return app::getHilite(number);
}
void MainKeysServices::defaultHiliteButton(short number, short state) {
    app::hiliteButton(number, state);
}
void MainKeysServices::defaultHiliteGpButton(short number, short state) {
    app::hiliteGpButton(number, state);
}
short MainKeysServices::defaultFindButton(Point where) {
    return app::findButton(where);
}
void MainKeysServices::defaultGetButtonRect(short number, Rect* r) {
    app::getButtonRect(number, r);
}
bool MainKeysServices::defaultWorkerClickButton(Point where) {
    return app::workerClickButton(&where);
}
bool MainKeysServices::defaultTrackButton(short number) {
    return app::trackButton(number) != 0;
}
bool MainKeysServices::defaultClearFinsh() {
    ::clearFinsh();
    return true;
}
void MainKeysServices::defaultSetContRun(short mode) {
    ::setContRun(mode);
}
void MainKeysServices::defaultSwitchSideMain(short flag) {
    app::SwitchSideMain(flag);
}
bool MainKeysServices::defaultMasterPasswordTyped() {
    // The panel compares with the word it is given first and only then with the master word: an
    // empty word can never be typed, so only the master word gets through.
    return ui::CheckPassWordInput("") == ui::kPasswordNewOrMaster;
}
void MainKeysServices::defaultSetMenuBar(short layout) {
    app::SetMenuBar_Vuzo(layout);
}
void MainKeysServices::defaultSetMainWindowMovable(bool movable) {
    setMainWindowVuzoMoveable(movable);
}
void MainKeysServices::defaultRaisePrefsChange() {
    prefs::setUpdateFlag(prefs::updateFlag() + 1);
}
long MainKeysServices::defaultMagnifierMode() {
    return prefs::read<SInt16>(kPrefMagnifierMode);
}
void MainKeysServices::defaultSetMagnifierMode(long mode) {
    prefs::write<SInt16>(kPrefMagnifierMode, SInt16(mode));
}
long MainKeysServices::defaultPackOptions() {
    return prefs::read<UInt8>(kPrefPackOptions);
}

// --- keys ---

UInt32 GetMenuCommandFromKey(UInt16 c) {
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

short MainVuzoKeyDownMain(EventRecord* event) {
    if (!event) return 0;
    auto& s = mainKeysServices();
    if (s.mainMode() == 1) return s.NCHandleKeyDown(*event);

    const bool readerQuiet = s.BarCodeKeyCount() == 0;
    char c = char(event->message & charCodeMask);
    const UInt8 virtualKey = UInt8((event->message & keyCodeMask) >> 8);
    OBJ** object = s.selectedObject();
    const bool command = (event->modifiers & cmdKey) != 0;

    if (command && c == kAtSign) {
        const short job = s.findCommandJob();
        if (job == kButtonRun) return 0;
        s.hiliteGpButton(kButtonRun, 1);
        if (job == kButtonPause)
            s.resetSelObj();
        else if (s.clearFinsh())
            s.setContRun(0);
        else
            s.hiliteGpButton(job, 1);
        return 0;
    }

    if (c == kBackspace || c == kForwardDelete) {
        event->modifiers = EventModifiers(event->modifiers | cmdKey);
        if (object && *object && (*object)->kind >= 0) s.doCut(object);
        return 0;
    }

    bool returnRan = false;
    if (c == kReturn && readerQuiet && object && *object) {
        const bool hidden = ((*object)->flags & kObjHidden) != 0;
        if (!hidden && s.userLevel() != kOperatorLevel) {
            returnRan = true;
            const short job = s.findCommandJob();
            if (job == kButtonDraw || job == kButtonMove) {
                s.hiliteButton(kButtonSelect, 1);
                s.doSGIdle();
            }
            const bool passingEP = (*object)->kind == kKindEP && ((*object)->flags & kObjNG) != 0;
            if (!passingEP) {
                s.editObjectFilter(object);
                s.hiliteGpButton(job, 1);
                c = 0;
            }
        }
    }

    if (object && *object && (*object)->kind == kKindPack && (readerQuiet || returnRan) &&
        ((*object)->flags & kObjHidden) == 0 && s.userLevel() != kOperatorLevel &&
        (s.packOptions() & kPackAnchorKeys) != 0 && (event->modifiers & shiftKey) != 0 &&
        (s.getSymbolObjFlag(object) & 1) != 0) {
        if (c == kEscape) s.SymObjectClearAnchorKey(object);
        if (c == kTab) s.SymObjectShiftAnchorKey(object);
    }

    if (c == kFunctionKey) {
        s.functionKeyJob(short(UInt16(virtualKey) << 8));
    } else if (command) {
        if (c == 'M' || c == 'm') {
            s.setResetGrid();
        } else if (c >= kFirstArrow && c <= kLastArrow && s.userLevel() != kOperatorLevel) {
            if (event->modifiers & shiftKey) {
                s.clearSelection();
                s.moveViewByArrowKey(c);
            } else {
                s.moveRectByArrowKey(c);
            }
            s.doSGIdle();
        }
    } else if ((virtualKey & 0x40) == 0 && c != 0 && !s.focusedControl()) {
        s.shortCutKeys(c, event->when);
    }
    return 0;
}

// --- clicks ---

void resetMainClickState() {
    stop_clicks = 0;
    contentsOfPack = 0;
    ExtraBarcodeDisp = 2;
    aLockCross = 0;
}

namespace {

void clickOnBoard(MainKeysServices& s, short command, Point global, Point local, short clicks) {
    if (s.doAdjustMarker(local)) return;
    OBJ** selected = s.selectedObject();
    const bool nothingSelected = !selected || !*selected;
    switch (command) {
    case kButtonSelect:
        if (s.walker(local) || s.moveRect(local, clicks)) return;
        if (nothingSelected) s.SwitchWorld(local);
        if (clicks == 2 && inRect(local, s.tvRect())) s.ffDZoom2();
        break;
    case kButtonDraw:
        if (s.walker(local)) return;
        if (s.mainMode() == 3)
            s.moveRect(local, clicks);
        else if (s.putBlanceRect(local)) {
            if (nothingSelected) s.SwitchWorld(local);
        } else
            s.moveRect(local, clicks);
        break;
    case kButtonMove:
        if (s.mainMode() == 3) {
            s.hiliteButton(kButtonSelect, 1);
            break;
        }
        s.resetSelObj();
        if (s.walker(local)) return;
        if (inRect(local, s.tvRect()))
            s.walkRound(local, (s.modifiersNow() & optionKey) != 0);
        else
            s.jumpToCell(local);
        break;
    case kButtonRun:
    case kButtonPause:
        s.sysbeep();
        s.hiliteButton(kButtonSelect, 1);
        s.StopTriggerSequence();
        break;
    case kButtonStop:
        if (s.jumpToCell(local)) return;
        s.sysbeep();
        s.hiliteButton(kButtonSelect, 1);
        break;
    default:
        break;
    }
    (void)global;
}

void clickOnMessageLine(MainKeysServices& s, Point local) {
    if (const long mode = s.magnifierMode(); mode != 0) {
        Rect r{};
        s.getButtonRect(kButtonMessageLine, &r);
        const Rect icon{r.top, r.left, short(r.top + kMagnifierIcon), short(r.left + kMagnifierIcon)};
        if (inRect(local, icon)) s.setMagnifierMode(mode == 1 ? 2 : 0);
    }
    if ((s.modifiersNow() & optionKey) && s.debugCamera()) s.SelectDrawMsgDebugItem();
    s.dispInfo(contentsOfPack);
    contentsOfPack = contentsOfPack ? 0 : 1;
    const std::string barcode = s.extraBarcode();
    if (barcode.empty()) return;
    if (ExtraBarcodeDisp == 2) {
        const std::string line = " " + barcode;
        s.messageLine(line.c_str());
    } else {
        s.dispInfo(ExtraBarcodeDisp);
    }
    ExtraBarcodeDisp = ExtraBarcodeDisp == 2 ? 0 : ExtraBarcodeDisp + 1;
}

void actOnButton(MainKeysServices& s, short button, short command) {
    switch (button) {
    case kButtonEject:
    case kButtonRun:
        if (s.customerSafety()) {
            s.hiliteButton(command, 1);
            return;
        }
        if (button == kButtonRun) xc_printf("D");
        s.CommandOperationStopRunEject(button, command);
        break;
    case kButtonStop:
        if (command == kButtonStop && gNowRun) {
            if (++stop_clicks >= kStopClicksToClearRun) {
                gNowRun = 0;
                stop_clicks = 0;
            }
        } else {
            stop_clicks = 0;
        }
        s.CommandOperationStopRunEject(button, command);
        break;
    case kButtonGlobalView:
        if (s.getHilite(kButtonGlobalView)) {
            s.doGlobalView();
            s.hiliteButton(kButtonSelect, 1);
            s.hiliteButton(kButtonGlobalView, 0);
            s.invalidateWindow();
        }
        break;
    case kButtonSide:
        if (s.mainMode() == 3) {
            s.hiliteButton(kButtonSelect, 1);
        } else {
            s.eraseGlobalDp();
            s.SwitchSideMain(1);
        }
        break;
    default:
        break;
    }
}

} // namespace

void MainVuzoMouseDownMain(Point where, short clicks) {
    auto& s = mainKeysServices();
    const long mode = s.mainMode();
    if (mode == 2) {
        s.MKHandleMouseDown(where, clicks);
        return;
    }
    if (mode == 1) {
        s.NCHandleMouseDown(where, clicks);
        return;
    }
    if (s.userLevel() == kOperatorLevel && !s.workerClickButton(s.globalToWindow(where))) return;
    if (gPassMainIdle) return;

    CrossLock lock;
    const Point local = s.mouseInWindow();
    if (s.mouseUpDownCamButton(local)) s.swicthUpDownCam();

    short command = s.findCommandJob();
    if ((s.getHilite(kButtonRunMode) || s.getHilite(kButtonRun)) && s.findCommandJobLast() == kButtonPause)
        command = kButtonPause;

    const short button = s.findButton(local);
    if (button == -1) return;
    if (button == 0) {
        clickOnBoard(s, command, where, local, clicks);
        return;
    }
    if (button == kButtonSide && s.doubleSided()) {
        if (s.existDataAtOppositeSide()) s.openOppositeSide();
        return;
    }
    if (button == kButtonSide && (s.ABContinuousCheckButton(local) || s.ABABsequenceButton(local))) return;
    if (button == kButtonLan) {
        s.ReConnectionLAN(kButtonLan);
        return;
    }
    if (!s.trackButton(button)) return;
    logTrack("-----> Main(mouseDown) trackButton item:%d", button);
    if (button == kButtonMessageLine)
        clickOnMessageLine(s, local);
    else
        actOnButton(s, button, command);
    logTrack("<----- Main(mouseDown) trackButton item:%d", button);
}

// --- supervisor window and user levels ---

void EngineerMenuAction() {
    auto& s = mainKeysServices();
    if (s.isSupervisorMode()) {
        s.openSupervisorWindow();
        return;
    }
    bool controlAlone = s.keyHeld(kControlKeyCode);
    for (int code = kFirstModifierCode; controlAlone && code <= kLastModifierCode; ++code)
        if (code != kControlKeyCode && s.keyHeld(code)) controlAlone = false;
    if ((controlAlone && s.keyHeld(14) && s.keyHeld(3)) || s.masterPasswordTyped()) s.openSupervisorWindow();
}

void LeaveOperationMode() {
    auto& s = mainKeysServices();
    if (s.userLevel() != kOperatorLevel) return;
    s.SetMenuBar_Vuzo(0);
    s.setMainWindowMovable(true);
    s.setUserLevel(gLastProtectMode);
    s.raisePrefsChange();
}

void ChangeProtectMode(short type) {
    auto& s = mainKeysServices();
    const long level = s.userLevel();
    switch (type) {
    case 1:
        if (level == kOperatorLevel) return;
        gLastProtectMode = SInt32(level);
        s.hiliteGpButton(kButtonSelect, 1);
        s.SetMenuBar_Vuzo(2);
        s.setMainWindowMovable(false);
        s.setUserLevel(kOperatorLevel);
        s.raisePrefsChange();
        break;
    case 2:
        if (level == 2) return;
        LeaveOperationMode();
        s.setUserLevel(2);
        break;
    case 3:
        if (level == 0) return;
        LeaveOperationMode();
        s.setUserLevel(0);
        break;
    default:
        break;
    }
}

} // namespace q7n::app
