// The older modal dialogs: placement from the opener's globals, the event pass of Loop, and the
// idle alerts with their alarm.
#include "ui/modal_dialog.h"

#include <string>

#include "machine/camera_kind_flag.h"
#include "machine/machine_hooks.h"
#include "machine/pcb_sensor.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/dialog_items.h"
#include "ui/dialog_filter.h"
#include "ui/dialog_routing.h"
#include "ui/modal_state.h"
#include "ui/shell_port.h"
#include "ui/window_glue.h"

// Set by the opener before it constructs a dialog, since the constructor takes no arguments and
// passes this on as the resource.
SInt16 gAlertDialogResNo = 0;
// {0, 0} asks for no placement and {-1, -1} for centring; any other value is an offset from the
// window's present position, not a screen position. The destructor zeroes it.
Point gAlertDialogPoint{0, 0};
Boolean gAlertNoShow = false;
// The dialog is placed and selected as usual but left invisible. Holds for one construction.
Boolean gAlertShowlater = false;
// Takes precedence over the other placements, and is cleared once a shown dialog has used it.
WindowRef gSheetParentWindow = nullptr;
Boolean gAlertDialogMousePoint = false;

namespace q7n::ui {

namespace {

constexpr short kModalAlertClass = 1;
constexpr short kModalFloatingClass = 5;
constexpr short kModalNestStep = 8;
constexpr short kChoiceScreenResource = 218;
constexpr short kChoiceScreenDefinition = 1043;
constexpr short kRunCommand = 6;
constexpr Rect kAlertIconRect{8, 8, 40, 40};

// 13 is the Return key and 3 the Enter key.
bool isReturnKey(char c) {
    return c == 13 || c == 3;
}

// Centres the whole frame, not the content: on a screen from 0 to 1,024, a frame 300 wide gets
// left edge 362.
void centreOnMainScreen(WindowRef w) {
    const Rect screen = mainScreen();
    const short width = short(w->structure.right - w->structure.left);
    const short height = short(w->structure.bottom - w->structure.top);
    const short left = short(screen.left + (screen.right - screen.left - width) / 2);
    const short top = short(screen.top + (screen.bottom - screen.top - height) / 2);
    OffsetWindow(w, short(left - w->structure.left), short(top - w->structure.top));
}

bool within(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The content's bottom-right corner 2 pixels above and left of the mouse, when all of it then
// lies on the main screen.
void placeAtMouse(WindowRef w) {
    const Point mouse = input::inputState().mouse();
    const Rect c = w->content;
    // With the mouse at 500 and the content's right edge at 300, dh is 198 and the edge lands at
    // 498.
    const short dh = short(mouse.h - 2 - c.right);
    const short dv = short(mouse.v - 2 - c.bottom);
    const Rect moved{short(c.top + dv), short(c.left + dh), short(c.bottom + dv), short(c.right + dh)};
    if (within(moved, mainScreen())) OffsetWindow(w, dh, dv);
}

// Centres the frame across the parent's content and aligns the tops: for content from 100 to 700
// and a frame 200 wide, left is 300.
void placeOverParent(WindowRef w, WindowRef parent) {
    const Rect& p = parent->content;
    const short frameWidth = short(w->structure.right - w->structure.left);
    const short left = short(p.left + (p.right - p.left - frameWidth) / 2);
    OffsetWindow(w, short(left - w->structure.left), short(p.top - w->structure.top));
}

// The first byte is the length and the text follows it; a null pointer gives an empty string.
std::string pascal(const unsigned char* p) {
    return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

} // namespace

// Placement is picked in a fixed order: a set point, then the nesting step, then the mouse; a
// sheet parent overrides them all. The count is raised first, so it includes this dialog when the
// nesting step is worked out.
CModalDialog::CModalDialog() : CDialog(gAlertDialogResNo) {
    ++gAlertDialogCount;
    // Clears an item left from earlier, which would otherwise end Loop after its first event pass.
    gSerialReturnItem = 0;
    if (WindowRef w = fWindow) {
        if (gAlertNoShow) {
            centreOnMainScreen(w);
            w->visible = false;
        } else {
            if (gAlertDialogPoint.h != 0 || gAlertDialogPoint.v != 0) {
                if (gAlertDialogPoint.h == -1 && gAlertDialogPoint.v == -1)
                    centreOnMainScreen(w);
                else
                    OffsetWindow(w, gAlertDialogPoint.h, gAlertDialogPoint.v);
            } else if (gAlertDialogCount >= 2) {
                // The second open dialog moves 8 pixels right and down, the third 16.
                const short step = short((gAlertDialogCount - 1) * kModalNestStep);
                OffsetWindow(w, step, step);
            } else if (gAlertDialogMousePoint) {
                placeAtMouse(w);
            }
            // Every supported system shows a sheet as a floating alert over its parent.
            if (gSheetParentWindow) placeOverParent(w, gSheetParentWindow);
            // SelectWindow sees the floating class; straight afterwards the window becomes an
            // alert.
            w->windowClass = kModalFloatingClass;
            SelectWindow(w);
            w->windowClass = kModalAlertClass;
            if (gSheetParentWindow) {
                gSheetParentWindow = nullptr;
            } else if (fResource == kChoiceScreenResource) {
                centreOnMainScreen(w);
                ChangeDialogProc(kChoiceScreenDefinition);
                setWindowTitleUtf8(w, "Choice Screen");
            }
            gAlertDialogMousePoint = false;
            w->visible = !gAlertShowlater;
            fDialog->defaultItem = 1;
        }
    }
    InitCursor();
    if (fPort) SetPort(fPort);
    // Both flags are cleared even when no window was made, so they cannot affect the next dialog.
    gAlertNoShow = false;
    gAlertShowlater = false;
}

CModalDialog::~CModalDialog() {
    if (gAlertDialogCount > 0) --gAlertDialogCount;
    gAlertDialogPoint = Point{0, 0};
    fResult = -1;
    if (gSheetParentWindow && fWindow) fWindow->visible = false;
}

void CModalDialog::Update(EventRecord& event) {
    const q7n::qd::SavedPort saved(fPort);
    CDialog::Update(event);
}

void CModalDialog::Draw() {}

void CModalDialog::Idle() {}

Boolean CModalDialog::HandleKeyDown(EventRecord& event) {
    if (!fWindow) return false;
    // The window carries the dialog kind while the event is handled, and its former kind is put
    // back before returning. A new early return between the two would leave the wrong kind behind.
    const short kind = GetWindowKind(fWindow);
    SetWindowKind(fWindow, kDialogWindowKind);
    const char c = char(event.message & charCodeMask);
    Boolean answer = false;
    if (isReturnKey(c)) {
        // Set before the call, so an override of HandleItemHit can still replace the result.
        fResult = 1;
        answer = HandleItemHit(1);
    } else if (c == 27) {
        fResult = 2;
        answer = HandleItemHit(2);
    } else {
        DialogPtr found = nullptr;
        // The return value of myDialogSelect is not checked here, so an override of HandleItemHit
        // must cope with -1.
        short item = -1;
        myDialogSelect(&event, &found, &item);
        answer = HandleItemHit(item);
    }
    SetWindowKind(fWindow, kind);
    return answer;
}

void CModalDialog::HandleClick(EventRecord& event) {
    if (!fWindow) return;
    const short kind = GetWindowKind(fWindow);
    SetWindowKind(fWindow, kDialogWindowKind);
    DialogPtr found = nullptr;
    short item = -1;
    int result = 0;
    if (myDialogSelect(&event, &found, &item) && found == fDialog) {
        const Boolean answer = HandleItemHit(item);
        // An override can end the dialog in two ways: by setting fResult, which wins, or by a
        // nonzero answer. With the base version, which does neither, the dialog stays open.
        result = fResult != 0 ? fResult : answer;
    } else {
        // A click that hits no item of this dialog only brings it to the front.
        SelectWindow(fWindow);
    }
    // Only the low byte is kept, so results need to lie in 1 to 255: 256 would become 0 and Loop
    // would go on.
    fResult = short(result & 0xFF);
    SetWindowKind(fWindow, kind);
}

Boolean CModalDialog::HandleItemHit(short) {
    return 0;
}

void CModalDialog::SetParam(const unsigned char*, const unsigned char*, const unsigned char*,
                            const unsigned char*) {}

// Runs event passes until a handler has set fResult. A result that is already there returns at
// once, without another pass.
short CModalDialog::Loop() {
    for (;;) {
        if (fResult != 0) return fResult;
        shellPort().eventLoop2();
        const short code = gSerialReturnItem;
        // A serial item ends the dialog if it is the return code itself or if DetectPCB accepts
        // it. Either way the caller gets kFilterItemReturnCode, not the item.
        if (code != 0 && (code == kFilterItemReturnCode || ::DetectPCB(code))) {
            fResult = kFilterItemReturnCode;
            return fResult;
        }
    }
}

WindowRef CModalDialog::GetWindowPtr() {
    return fWindow;
}

CIdleAlert::CIdleAlert() : CIdleAlert(1000, 2) {}

CIdleAlert::CIdleAlert(short icon, short messageItem) : fIcon(icon), fMessageItem(messageItem) {
    InitCursor();
    // Without a window there is no beep and no alarm.
    if (!fWindow) return;
    fCommand = q7n::ui::activeCommandJob();
    if (fCommand == kRunCommand) q7n::ui::activePauseButton();
    doSGUnPause();
    SysBeep(1);
    alarmAlertOn();
    SelectWindow(fWindow);
}

CIdleAlert::~CIdleAlert() {
    // The alarm lasts as long as the object, so deleting the alert is what silences it.
    alarmAlertOff();
}

void CIdleAlert::Update(EventRecord& event) {
    CModalDialog::Update(event);
    // The icon is drawn after the base update, so that the update cannot cover it.
    Draw();
}

void CIdleAlert::Draw() {
    plotCIcon2(fIcon, &kAlertIconRect);
}

// Replaces the base handling entirely: keys other than these never reach myDialogSelect.
Boolean CIdleAlert::HandleKeyDown(EventRecord& event) {
    const char c = char(event.message & charCodeMask);
    // Escape too: an alarm is acknowledged, never cancelled.
    if (isReturnKey(c) || c == 27) return HandleItemHit(1);
    return false;
}

Boolean CIdleAlert::HandleItemHit(short item) {
    // Items 1 to 3 close the alert with their own number: a click on item 2 sets fResult to 2,
    // which HandleClick keeps and Loop returns. Others, -1 included, are ignored.
    if (item >= 1 && item <= 3) fResult = item;
    return 0;
}

void CIdleAlert::SetParam(const unsigned char* text1, const unsigned char* text2, const unsigned char*,
                          const unsigned char*) {
    if (!fDialog) return;
    // The two texts form one message of at most 255 bytes: 200 and 100 bytes lose the last 45.
    const std::string text = (pascal(text1) + pascal(text2)).substr(0, 255);
    setItemStr(fDialog, fMessageItem, text.c_str());
    Draw();
}

// The first number is the icon that Draw plots, the second the item that receives the message.
CIdleNote::CIdleNote() : CIdleAlert(1001, 2) {}

CIdleCaution2::CIdleCaution2() : CIdleAlert(1002, 3) {}

CIdleCaution2::CIdleCaution2(short messageItem) : CIdleAlert(1002, messageItem) {}

CIdleCaution22::CIdleCaution22() : CIdleCaution2(3) {}

// A button too narrow for its title (16 pixels of margin each side) widens to the left, keeping
// its right edge; when button 1 widened, button 2 first moves left by as much.
void CIdleCaution22::SetParam(const unsigned char* text1, const unsigned char* text2,
                              const unsigned char* text3, const unsigned char* text4) {
    if (fDialog) {
        const unsigned char* titles[2] = {text3, text4};
        short widened = 0;
        for (short button = 1; button <= 2; ++button) {
            const unsigned char* title = titles[button - 1];
            // A null or empty title leaves the button's text and width alone.
            if (!title || title[0] == 0) continue;
            // Button 1 is handled first, so its growth is known here. The move must come before
            // the rectangle is read, or the old position would be written back.
            if (button == 2 && widened > 0) OffsetDialogItem(fDialog, 2, short(-widened), 0);
            Rect r{};
            getDPItemRect(fDialog, button, &r);
            const int slack = (r.right - r.left) - StringWidth(title) - 32;
            if (slack < 0) {
                // Growth is rounded down to an even number: a button 80 wide with a title of 70
                // has slack -22 and grows by 22; a slack of -21 gives 20.
                const short grow = short(2 * (-slack / 2));
                r.left = short(r.left - grow);
                setDPItemRect(fDialog, button, &r);
                if (button == 1) widened = grow;
            }
            setItemStr(fDialog, button, pascal(title).c_str());
        }
    }
    // The message is set after the buttons; the base version checks for a missing dialog itself.
    CIdleAlert::SetParam(text1, text2, text3, text4);
}

CIdleCaution3::CIdleCaution3() : CIdleCaution2(4) {}

long SetMarkPenLiftUpStroke(OBJ** object) {
    return shellPort().Open_SetMarkPenLiftUpStroke(object);
}

} // namespace q7n::ui
