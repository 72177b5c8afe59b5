// The review editor: its controls live in the window model of platform/ui, its input comes from
// the classic event calls, the machine's terminal reader and the remote links, and its answer is
// one screen-button code per call.
#include "inspection/marking/review_editor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera/live_capture.h"
#include "camera/up_down_cam.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/marking/marking_prefs.h"
#include "inspection/marking/recheck_drawing.h"
#include "inspection/object_picture.h"
#include "inspection/results/result_text.h"
#include "inspection/shell_port.h"
#include "inspection/view_zoom.h"
#include "machine/linear_encoder.h"
#include "machine/loader_channel.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "model/objects/obj_info.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "platform/base/not_yet.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/sounds.h"

// Runs the operator's review of the NG places in a list. openFlaseReportEditor resets the module
// state, builds the buttons and offscreen worlds and must come first; getCommandFlaseReportEditor
// is then called again and again, and disposeReviewEditorParts takes the controls away. Each
// working call draws the current object, sets the buttons to match it, takes at most one event and
// hands it to the mouse, key, key-up or idle handler, whose code passes a last gate for Good. The
// handlers share gEditor, the two-key flags and the time of the last judgement, and rely on the
// drawing of the same call for what can be clicked. What outlasts one call for a place lives in
// the badNGList.
Q7N_HOOK_BAG(q7n::marking::ReviewEditorHooks)

using namespace q7n::marking;

// Bit 0 is set by the letter o and bit 1 by k; only 3, both letters typed, lets Good through under
// the two-key rule. The bits stay until a judgement uses them or another button or key resets
// them.
UInt8 okCombinationFlag = 0;
// Bit 0 is set by the letter n and bit 1 by g, with 3 needed for NG under the two-key rule.
UInt8 ngCombinationFlag = 0;
// Lets Good become active for an object that drawVerificationWindow otherwise holds back. A key
// press sets it when the hook allowsGoodClick agrees, and the next judgement or step clears it.
UInt8 allowToClickGoodFlag = 0;
// Time of the last judgement in microseconds, despite the name; 0 means none yet, so the first one
// is not delayed.
UInt64 msec1 = 0;
// Derived from the display scale on each drawing of the editor: 1, 2 or 4.
float gReview_ZoomRatio = 2.0f;
// 1 while review pictures go to the remote partner. It is decided anew by sendReviewPicture, and
// SendErrorToLAN does nothing while it is 0.
UInt8 gNowRemoConMode = 0;

namespace {

// Event kinds beyond those of the toolbox header.
constexpr EventKind kEditorKeyUp = 4;
constexpr EventKind kEditorAutoKey = 5;
constexpr EventKind kEditorUpdate = 6;
constexpr EventKind kEditorActivate = 8;
constexpr EventKind kEditorOsEvent = 15;
// The mouse-moved message of an operating-system event and its resume flag.
constexpr UInt32 kEditorMouseMovedMessage = 0xFA;
constexpr UInt32 kEditorResumeFlag = 1;

constexpr short kReminderSound = 130;
constexpr short kWatchIconOn = 192;
constexpr short kWatchIconTinted = 193;
// The pixel at this picture's top-left corner becomes the overlay's key colour, so that corner has
// to show the background.
constexpr short kOverlayPicture = 3100;
// Stands in for a key code when a letter was typed as an NG code. Real key codes leave the low
// byte 0, so the 1 there keeps it apart from them; it is also the code returned for A, 0x5BC0 +
// 0x41.
constexpr UInt16 kLetterKeyCode = 0x5C01;
// Key codes sit in the high byte, as in an event message: keypad 0 is 0x52 and keypad 9 is 0x5C.
constexpr UInt16 kKeypadFirst = 0x5200;
constexpr UInt16 kKeypadLast = 0x5C00;
// Bit 12 of an EP object's edit flags: its picture is to be learned as good.
constexpr UInt16 kEditorLearnRequest = 0x1000;
constexpr UInt8 kHistogramFilterBit = 0x4;

const RGBColor kGoodTint{0, 0, 0xFFFF};
const RGBColor kNGTint{0xFFFF, 0, 0};
const RGBColor kPlainTint{0, 0, 0};

// Module state of one review.
struct EditorState {
    // Counts the strong wheel movements, of which only every second one steps the picture.
    SInt32 scrollCount = 0;
    // Mouse position at the last idle pass that checked it; a difference counts as operator
    // activity.
    Point lastPt{};
    bool firstIdleDone = false;
    // Result of the last DrawOnscreenButton call. A click trusts it instead of testing the
    // button's rectangle again, so it has to be false whenever the button is not drawn.
    bool hoverOnscreenButton = false;
    Rect scaleRect{};
    float scale = 1.0f;
    // The object shown by the previous call; the camera is not focused again while this stays the
    // same.
    OBJ** focusedFor = nullptr;
    WindowRef window = nullptr;    // the window of the open editor
    UInt32 pendingRecoveryKey = 0; // the overlay application's recovery key, the next call's key
};
EditorState gEditor;

ReviewEditorOptions editorOptions() {
    return reviewEditorOptions();
}

bool reviewDebug() {
    return markingHooks().options().debugLog;
}

// Only bit 2 of the setting selects the group judgement; idleCommand takes any non-zero value as a
// reason to show the comment.
bool groupJudgementMode() {
    return (pref(kPrefReviewAllObjects) & 4) != 0;
}

// 255 is the toolbox's highlight value for a disabled control. A null control counts as inactive,
// so callers need no check of their own before they ask.
bool isActive(ControlRef c) {
    return c && c->hilite != 255;
}

void setActive(ControlRef c, bool on) {
    if (!c) return;
    c->hilite = on ? 0 : 255;
    Draw1Control(c);
}

void setTitle(ControlRef c, const char* title) {
    if (!c || c->text == title) return;
    c->text = title;
    Draw1Control(c);
}

Point windowOrigin(WindowRef w) {
    return w ? Point{w->content.top, w->content.left} : Point{0, 0};
}

// Events carry global positions while control bounds and the camera rectangle are in window
// coordinates. With the content's corner at v 100, h 50, a click at v 130, h 90 becomes v 30, h
// 40.
Point toLocal(WindowRef w, Point global) {
    const Point o = windowOrigin(w);
    return Point{short(global.v - o.v), short(global.h - o.h)};
}

// The right and bottom edges are outside, so two buttons that share an edge, as Good and NG do,
// are never both hit.
bool inRect(Point p, const Rect& r) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

Rect cameraRect() {
    return q7n::inspection::viewZoomState().tvRect;
}

void eraseIn(WindowRef w, const Rect& r) {
    q7n::qd::SavedPort port(w ? w->port : nullptr);
    // Draws only when the port was really switched; without a window the erase would otherwise
    // land in whatever port is current.
    if (port.switched()) EraseRect(&r);
}

void paintCamera(WindowRef w) {
    q7n::qd::SavedPort port(w ? w->port : nullptr);
    if (!port.switched()) return;
    const Rect r = cameraRect();
    PaintRect(&r);
}

// The command holds the screen-button code: mouseDownCommand switches on it and blendControlButton
// picks the tint by it. The value range 0 to 1 serves flushControlButton, which flashes the button
// through its value.
ControlRef makeButton(WindowRef w, const Rect& r, const char* title, UInt32 command, short fontSize) {
    ControlRef c = q7n::ui::newControl(w, kControlKindBevelButton, r);
    c->minimum = 0;
    c->maximum = 1;
    c->text = title;
    c->command = command;
    c->style.flags = kControlUseSizeMask;
    c->style.font = 0;  // the system font
    c->style.style = 1; // bold
    c->style.size = fontSize;
    return c;
}

// A third of the height, rounded up, but at least 12: height 60 gives 19.8 and so 20, height 30
// gives 10 and so 12.
short buttonFont(short height) {
    return short(std::max(12, int(std::ceil(0.33 * height))));
}

bool isEPObject(OBJ** o) {
    return o && (**o).kind == kKindEP;
}

bool hasHistogramFilter(OBJ** o) {
    return o && ((**o).filterByte76 & kHistogramFilterBit) != 0;
}

// Positions count from 1, so with five places position 5 is the last.
bool atLastPlace(const badNGList* list) {
    return list->position >= list->pointCount;
}

// The up-down camera for the place: the cell's manual focus stamp, else its autofocus stamp,
// else the block's own height (1 when it keeps 0), else height 0.
void editorFocusCamera(OBJ** o) {
    if (!o || gHasUpDownCam == 0) return;
    const LongPoint cell{(**o).moveX, (**o).moveY};
    if (zFocusUpDownCell(cell, 1) != 0) return;
    if (zAutoFocusUpDownCell(cell, 3, o) != 0) return;
    if ((**o).blockFlags & kObjBlockSpecial) {
        const SInt32 h = (**o).zMovePoint;
        moveUpDownCam2(h == 0 ? 1 : h, 0);
    } else {
        moveUpDownCam2(0, 0);
    }
}

// The review picture to the remote partner (remote review mode only).
void sendReviewPicture(badNGList* list, int pass) {
    const ReviewEditorOptions o = editorOptions();
    if (!o.remoteReviewEnabled) return;
    // Decided at each send, so a lost link also switches off the error texts until a later send
    // finds it again.
    gNowRemoConMode = (o.lanEnabled && reviewEditorHooks().lanConnected()) ? 1 : 0;
    if (!gNowRemoConMode) return;
    OBJ** obj = list->currentObject;
    const SInt32 id = obj ? SInt32(getObjNumber(obj)) : 0;
    if (reviewDebug()) DebugPrintfWithTime("gSendPicID%d:%ld", pass, long(id));
    // The object is drawn once more so that the picture sent shows the current state. The pop-up's
    // rectangle goes into a local here, which leaves the one used for clicks untouched.
    Rect scale{};
    DrawResultForObjRecheking(list, &scale);
    const bool whole = o.sendWholeWindow == 1;
    reviewEditorHooks().sendPicture(id, whole, obj);
    if (reviewDebug())
        DebugPrintfWithTime(whole ? "SendWindowPicture:%d %u" : "SendSimpleWindow:%d %u", pass,
                            unsigned(q7n::time::microseconds() / 1000));
    if (reviewEditorHooks().view3DOpen()) markingHooks().open3DReviewView(obj);
}

void redrawEditor(badNGList* list) {
    for (ControlRef c :
         {list->progressBar, list->goodButton, list->ngButton, list->previousButton, list->nextButton})
        if (c) Draw1Control(c);
    // The tint is mixed into the pixels already there, so it has to follow the drawing of the
    // controls.
    blendControlButton(list->goodButton);
    blendControlButton(list->ngButton);
    q7n::inspection::shellPort().preViewPicWdPic(list->currentObject);
}

// A judgement key or Good click that comes sooner than the interval after the last judgement
// waits for the rest of it and is dropped; true when dropped.
bool tooSoon(SInt32 interval) {
    // The interval is in microseconds and must be positive here, since it is compared unsigned;
    // keyDownCommand turns -1 into 500000 first. With 500000 and the last judgement 200000 ago,
    // the call sleeps for 300000 and reports the press as dropped.
    const UInt64 now = q7n::time::microseconds();
    bool dropped = false;
    if (msec1 != 0 && now - msec1 < UInt64(interval)) {
        ::setCursor(4); // the watch
        q7n::time::sleepMicros(std::int64_t(UInt64(interval) - (now - msec1)));
        ::setCursor(0);
        dropped = true;
    }
    // Stamped after the sleep, so a dropped press starts a full new interval too.
    msec1 = q7n::time::microseconds();
    return dropped;
}

// The two-key rule: without both keys the message is shown and nothing is decided.
bool twoKeysGiven(UInt8& flag, const char* message) {
    // A refusal leaves the flag as it is, so the missing letter can still follow: o alone gives 1
    // and is refused, then k gives 3 and Good passes. Success sets the flag back to 0, and the
    // next judgement needs both letters again.
    if ((editorOptions().twoKeyConfirm & 1) && flag != 3) {
        reviewEditorHooks().reviewOverlayMessage(message);
        return false;
    }
    flag = 0;
    return true;
}

UInt16 decideByGroupJudgement(OBJ** o) {
    // A negative record means the group has no decision yet, 0 means good, and any other value is
    // taken as NG.
    const short record = reviewEditorHooks().groupJudgeRecord(o);
    if (record < 0) return kScreenButtonNone;
    return record == 0 ? kScreenButtonGood : kScreenButtonNG;
}

UInt16 nextDecision(badNGList* list) {
    // Next drops half-typed letter pairs. Under the two-key rule it decides nothing, in a group
    // judgement it returns the group's Good or NG, and otherwise it is a plain step onward.
    okCombinationFlag = ngCombinationFlag = allowToClickGoodFlag = 0;
    if (editorOptions().twoKeyConfirm & 1) return kScreenButtonNone;
    if (groupJudgementMode()) return decideByGroupJudgement(list->currentObject);
    return kScreenButtonNext;
}

// A button the operator pressed; released outside it only the tint is renewed.
ControlRef trackedControl(badNGList* list, Point local) {
    ControlRef hit = nullptr;
    for (ControlRef c : {list->goodButton, list->ngButton, list->previousButton, list->nextButton})
        if (c && c->visible && isActive(c) && inRect(local, c->bounds)) hit = c;
    if (!hit) return nullptr;
    hit->hilite = kControlButtonPart;
    Draw1Control(hit);
    Point release = local;
    // By the time the event is handled the mouse button may already be up; the press position then
    // counts as the release, and the click is accepted.
    if (q7n::input::inputState().button()) {
        while (StillDown()) q7n::time::sleepTicks(1);
        release = toLocal(list->window, q7n::input::inputState().mouse());
    }
    hit->hilite = 0;
    Draw1Control(hit);
    // Letting go outside the button cancels the press, so an operator can still back out while
    // holding the mouse down.
    if (!inRect(release, hit->bounds)) {
        blendControlButton(hit);
        return nullptr;
    }
    return hit;
}

// The frame of the NG picture, turned by the object's angle where the object is turned.
bool inPictureFrame(OBJ** o, Point local) {
    if (EmptyRect(&gPicFrame)) return false;
    if (o && (**o).rollAngle != 0 && (**o).kind != 15) {
        // The frame is drawn turned, so the click is turned back about its centre and tested
        // against the upright rectangle. For a frame 40 wide and 20 high at 0,0 and a roll angle
        // of 90, the click h 20, v 25 becomes h 5, v 10 and hits, although it lies below the
        // upright frame.
        const double a = -double((**o).rollAngle) * 3.14159265358979323846 / 180.0;
        const double ch = (gPicFrame.left + gPicFrame.right) / 2.0,
                     cv = (gPicFrame.top + gPicFrame.bottom) / 2.0;
        const double dh = local.h - ch, dv = local.v - cv;
        // The point turned back by the frame's turn lies in the upright frame.
        const double h = ch + dh * std::cos(-a) - dv * std::sin(-a);
        const double v = cv + dh * std::sin(-a) + dv * std::cos(-a);
        return h >= gPicFrame.left && h < gPicFrame.right && v >= gPicFrame.top && v < gPicFrame.bottom;
    }
    return inRect(local, gPicFrame);
}

// The scale pop-up: smaller or bigger result texts, 9..48.
void scalePopUp(Point global) {
    const ReviewEditorOptions o = editorOptions();
    // A leading parenthesis is the Menu Manager's sign for a disabled item, so the size cannot be
    // taken below 9 or above 48 from the menu.
    std::vector<std::string> items{o.resultTextSize < 10 ? "(small" : "small",
                                   o.resultTextSize > 47 ? "(big" : "big"};
    const short chosen =
        q7n::hooks::Hooks<q7n::ui::UiInputHooks>::get().popUpTextMenu(items, global, 0, false);
    if (chosen == 0) return;
    // Item 1 makes the text smaller and the other one bigger. The clamp also pulls in a stored
    // value that lies outside the range: 60 becomes 48 whichever item is chosen.
    const SInt32 size = std::clamp(o.resultTextSize + (chosen == 1 ? -1 : 1), SInt32(9), SInt32(48));
    q7n::prefs::write<SInt32>(kPrefResultTextSize, size);
}

// The tests run from the special areas to the ordinary buttons, and the first match ends the call.
// Several of these areas lie inside a larger one that is tested later, so a change of order
// changes what a click does.
UInt16 mouseDownCommand(badNGList* list, const EventRecord& e) {
    WindowRef w = list->window;
    const Point local = toLocal(w, e.where);
    OBJ** o = list->currentObject;
    // A click on the stored picture steps to the next one, with Shift to the one before. It
    // returns before the activity time is touched and decides nothing about the place.
    if (inPictureFrame(o, local)) {
        updatePicNo(o, (e.modifiers & shiftKey) ? -1 : 1);
        return kScreenButtonNone;
    }
    // The flag is cleared with the event, so 20 goes out once per announced review, at the first
    // click or key that gets this far.
    if (list->reviewSignalPending) {
        eventOut(20);
        list->reviewSignalPending = 0;
    }
    // Asked before the buttons, so a pressed stop button wins over a click on Good.
    if (q7n::hooks::Hooks<q7n::machine::ShellHooks>::get().stopButtonPressed()) return kScreenButtonStop;
    if (reviewEditorHooks().lanReconnectLit()) reviewEditorHooks().reconnectLan();
    // The on-screen button belongs to the camera view, so it is handled before the camera test
    // below, which swallows clicks. An EP object takes the learning branch even when its histogram
    // bit is set, which matches the text shown on the button.
    if (gEditor.hoverOnscreenButton && o) {
        if (hasHistogramFilter(o) && !isEPObject(o)) {
            reviewEditorHooks().HistogramAutoAdjust(o);
            return kScreenButtonGood;
        }
        if (isEPObject(o)) {
            (**o).flags204 |= kEditorLearnRequest;
            return kScreenButtonGood;
        }
    }
    if (!EmptyRect(&gEditor.scaleRect) && inRect(local, gEditor.scaleRect)) {
        scalePopUp(e.where);
        return kScreenButtonNone;
    }
    const Rect camera = cameraRect();
    if (inRect(local, camera)) {
        // The camera view's clicks belong to the 3D view's corner square and to the magnifier
        // (and in a group judgement to the stage jog), none of which is built yet.
        Q7N_NOT_YET("reviewMagnifier");
        return kScreenButtonNone;
    }
    // The review settings behind the little square at Good's lower-left corner.
    if (list->goodEnabled && list->goodButton) {
        const Rect& g = list->goodButton->bounds;
        // The square lies inside Good and must be tested before trackedControl, or the click would
        // judge the place. For Good with left 0 and bottom 100 it covers h 5 to 21 and v 79 to 95.
        const Rect square{short(g.bottom - 16 - 5), short(g.left + 5), short(g.bottom - 5),
                          short(g.left + 21)};
        if (inRect(local, square)) {
            reviewEditorHooks().openReviewSettings();
            redrawEditor(list);
            list->goodEnabled = 0;
            list->lastActivityTick = q7n::time::ticks();
            return kScreenButtonNone;
        }
    }
    if (groupJudgementMode() && reviewEditorHooks().groupJudgeClick(local)) return kScreenButtonNone;
    ControlRef hit = trackedControl(list, local);
    if (!hit) {
        if (!reviewEditorHooks().ocrClick(local)) blendControlButton(list->goodButton);
        list->lastActivityTick = q7n::time::ticks();
        return kScreenButtonNone;
    }
    UInt16 code = kScreenButtonNone;
    switch (hit->command) {
    case kScreenButtonGood:
        blendControlButton(hit);
        // A press of Good discards a half-typed n and g, so an NG pair cannot be completed across
        // another decision; the NG case does the same for o and k.
        allowToClickGoodFlag = ngCombinationFlag = 0;
        if (twoKeysGiven(okCombinationFlag, "+ok key")) code = kScreenButtonGood;
        break;
    case kScreenButtonNG:
        blendControlButton(hit);
        allowToClickGoodFlag = okCombinationFlag = 0;
        if (twoKeysGiven(ngCombinationFlag, "+ng key")) code = kScreenButtonNG;
        break;
    case kScreenButtonPrevious:
        okCombinationFlag = ngCombinationFlag = allowToClickGoodFlag = 0;
        code = kScreenButtonPrevious;
        break;
    case kScreenButtonNext:
        code = nextDecision(list);
        break;
    default:
        break;
    }
    if (code == kScreenButtonGood) {
        const SInt32 interval = editorOptions().minJudgeInterval;
        // With -1 there is no wait: the pointer jumps to the NG button, so a second click in the
        // same spot does not hit Good. With the window at v 100, h 50 and NG from h 0 to 200 with
        // top 80, it lands at v 183, h 150 in global coordinates.
        if (interval == -1 && list->ngButton) {
            const Point o2 = windowOrigin(w);
            q7n::input::inputState().moveMouse(
                Point{short(o2.v + list->ngButton->bounds.top + 3),
                      short(o2.h + (list->ngButton->bounds.left + list->ngButton->bounds.right) / 2)});
        } else if (interval != 0 && !reviewEditorHooks().drawVerificationWindow(o) && !atLastPlace(list)) {
            // Objects with a verification window and the last place are not held up; for them only
            // the time of the judgement is noted.
            if (tooSoon(interval)) code = kScreenButtonNone;
        } else {
            msec1 = q7n::time::microseconds();
        }
    }
    list->lastActivityTick = q7n::time::ticks();
    return code;
}

bool isArrow(UInt8 c, UInt8 keyCode, UInt8 arrowChar, UInt8 arrowKey) {
    // Key codes are consulted only when the event brings no character, as with remote keys that
    // carry just a code.
    return c == arrowChar || (c == 0 && keyCode == arrowKey);
}

// The keypad code of a main-keyboard digit key, by key code whatever the modifiers.
UInt16 keypadOfDigitKey(UInt16 t) {
    // The codes of the top row do not follow the digits: 5 is 0x17 and 6 is 0x16. On the keypad
    // 0x5A is left out, so 8 and 9 become 0x5B and 0x5C. Any other code comes back unchanged.
    switch (t) {
    case 0x1D00:
        return 0x5200;
    case 0x1200:
        return 0x5300;
    case 0x1300:
        return 0x5400;
    case 0x1400:
        return 0x5500;
    case 0x1500:
        return 0x5600;
    case 0x1700:
        return 0x5700;
    case 0x1600:
        return 0x5800;
    case 0x1A00:
        return 0x5900;
    case 0x1C00:
        return 0x5B00;
    case 0x1900:
        return 0x5C00;
    default:
        return t;
    }
}

UInt16 goodKey(badNGList* list) {
    allowToClickGoodFlag = ngCombinationFlag = 0;
    // In a group judgement the single place is not judged by key; the answer comes through
    // nextDecision.
    if (groupJudgementMode()) return kScreenButtonNone;
    if (!twoKeysGiven(okCombinationFlag, "+ok key")) return kScreenButtonNone;
    flushControlButton(list->goodButton);
    return kScreenButtonGood;
}

// An event is read in three ways: as a character for the commands, as a key code for the arrows,
// and as the value t for an NG code. The handled commands return early; what is left at the end
// can only be a digit or, in letter mode 2, a letter.
UInt16 keyDownCommand(badNGList* list, const EventRecord& e) {
    if (reviewDebug()) DebugPrintfWithTime("keydown:%d", int(e.message & charCodeMask));
    if (list->reviewSignalPending) {
        eventOut(20);
        list->reviewSignalPending = 0;
    }
    UInt8 c = UInt8(e.message & charCodeMask);
    const UInt8 keyCode = UInt8((e.message & keyCodeMask) >> 8);
    UInt16 t = UInt16(e.message & keyCodeMask);
    UInt8 letter = 0;
    const SInt32 letterMode = pref(kPrefTenKeyLetterMode);
    const SInt32 autoReview = pref(kPrefAutoReviewMode);
    const ReviewEditorOptions o = editorOptions();
    auto& h = reviewEditorHooks();
    bool characters = true;
    // In letter mode 2 a letter is an NG code by itself, so it skips the character commands and
    // does not count towards the two-key pairs.
    if (letterMode == 2 && std::isalpha(c)) {
        t = kLetterKeyCode;
        letter = UInt8(std::toupper(c));
        characters = false;
    }
    // A key taken by the OCR hook is emptied, so its letter or digit cannot also turn into an NG
    // code.
    if (c != 0 && h.ocrKey(char(c))) t = letter = c = 0;
    if (h.allowsGoodClick()) allowToClickGoodFlag = 1;
    UInt16 code = kScreenButtonNone;
    list->lastActivityTick = q7n::time::ticks();
    // Letters are collected before the commands are tested, and the flags last over several calls,
    // so o and k need not be held down together.
    if (characters && c != 0) {
        switch (std::tolower(c)) {
        case 'n':
            ngCombinationFlag |= 1;
            break;
        case 'g':
            ngCombinationFlag |= 2;
            break;
        case 'o':
            okCombinationFlag |= 1;
            break;
        case 'k':
            okCombinationFlag |= 2;
            break;
        default:
            break;
        }
    }
    if (!characters) {
        t = keypadOfDigitKey(t);
    } else {
        const bool up = isArrow(c, keyCode, 0x1E, 0x7E);
        const bool goodChar = c == ',' || c == '.';
        // Only the keys that mean Good wait for the interval. Automatic tracing, objects with a
        // verification window and the last place are exempt.
        if ((up || goodChar) && o.minJudgeInterval != 0 && !h.autoTraceOn() &&
            !h.drawVerificationWindow(list->currentObject) && !atLastPlace(list)) {
            // The setting -1 moves the pointer for mouse clicks, which does not help against a
            // repeated key; keys wait half a second instead.
            if (tooSoon(o.minJudgeInterval == -1 ? 500000 : o.minJudgeInterval)) return kScreenButtonNone;
        }
        if (c == 0x1B) {
            // Escape ends the whole review from any place, and the remote partner is told so with
            // the key's character 27.
            h.clearRecovery();
            h.reviewCancelled();
            DebugPrintfWithTime("The actual check mode was canceled by a user.\n");
            h.tellRemotePartner(8, 0, 27);
            return kScreenButtonEnd;
        }
        if (isArrow(c, keyCode, 0x1C, 0x7B)) {
            okCombinationFlag = ngCombinationFlag = allowToClickGoodFlag = 0;
            // An active button flashes as if it had been clicked. When it is not active, the
            // list's own flag still decides whether the step is possible.
            if (isActive(list->previousButton)) {
                flushControlButton(list->previousButton);
                return kScreenButtonPrevious;
            }
            return list->previousEnabled ? kScreenButtonPrevious : kScreenButtonNone;
        }
        if (isArrow(c, keyCode, 0x1D, 0x7C)) {
            if (isActive(list->nextButton)) {
                flushControlButton(list->nextButton);
                return nextDecision(list);
            }
            okCombinationFlag = ngCombinationFlag = allowToClickGoodFlag = 0;
            if (o.twoKeyConfirm & 1) return kScreenButtonNone;
            return list->nextEnabled ? kScreenButtonNext : kScreenButtonNone;
        }
        if (up) return goodKey(list);
        // Down is NG. Here, too, the other side's half-typed pair is dropped before the two-key
        // rule is applied.
        if (isArrow(c, keyCode, 0x1F, 0x7D)) {
            h.clearRecovery();
            allowToClickGoodFlag = okCombinationFlag = 0;
            if (groupJudgementMode()) return kScreenButtonNone;
            if (!twoKeysGiven(ngCombinationFlag, "+ng key")) return kScreenButtonNone;
            flushControlButton(list->ngButton);
            blendControlButton(list->ngButton);
            return kScreenButtonNG;
        }
        // Space switches the 3D view while that is open; otherwise it shows or hides the on-screen
        // button, which takes effect at the next drawing.
        if (c == ' ') {
            if (h.view3DOpen())
                h.switch3DView();
            else
                showDetailButton = showDetailButton ? 0 : 1;
            return kScreenButtonNone;
        }
        if (goodChar) {
            // Comma and full stop mean Good only when the low byte of the automatic review mode is
            // not 1 and the letter mode is not 0; the up arrow has no such condition.
            if ((autoReview & 0xFF) == 1 || letterMode == 0) return kScreenButtonNone;
            return goodKey(list);
        }
        if (c == '\t') {
            q7n::prefs::write<SInt32>(kPrefTabToggle, o.tabToggle ? 0 : 1);
            return kScreenButtonNone;
        }
        if ((c == 'q' || c == 'Q') && (e.modifiers & cmdKey)) return kScreenButtonEnd;
        t = keypadOfDigitKey(t);
    }
    // A zero low byte is required so that only pure key codes pass. The main 5 key, 0x1700, has
    // become 0x5700 by now and is returned as the NG code of keypad 5.
    if ((t >= kKeypadFirst && t <= kKeypadLast && (t & 0xFF) == 0) || t == kLetterKeyCode) {
        allowToClickGoodFlag = 0;
        if (!twoKeysGiven(ngCombinationFlag, "+ng key")) return kScreenButtonNone;
        if ((autoReview & 0xFF) != 1 && letterMode != 0) {
            // Letters follow directly after keypad 9's 0x5C00: A gives 0x5C01 and Z gives 0x5C1A,
            // so the caller can tell which key was chosen.
            code = letter ? UInt16(0x5BC0 + letter) : t;
            flushControlButton(list->ngButton);
            blendControlButton(list->ngButton);
        }
    }
    return code;
}

UInt16 keyUpCommand(badNGList* list, const EventRecord& e) {
    const UInt8 c = UInt8(e.message & charCodeMask);
    if ((c == 'q' || c == 'Q') && (e.modifiers & cmdKey)) return kScreenButtonEnd;
    SInt32 d = 0;
    // The wheel is read here as well: a negative movement steps forward through the stored
    // pictures and a positive one back. Movements of 2 or more act only every second time, so -3
    // three times in a row gives one step; a movement of 1 acts at once and resets the count.
    getMainWindowWheel(nullptr, &d);
    if (d == 0) return kScreenButtonNone;
    const short step = d < 0 ? 1 : -1;
    if (std::abs(d) < 2) {
        gEditor.scrollCount = 0;
        updatePicNo(list->currentObject, step);
    } else if (++gEditor.scrollCount % 2 == 0) {
        updatePicNo(list->currentObject, step);
    }
    return kScreenButtonNone;
}

// The idle pass: the first picture, the reminder, the terminal buttons, Shift and Option.
UInt16 idleCommand(badNGList* list) {
    const ReviewEditorOptions o = editorOptions();
    const UInt32 now = q7n::time::ticks();
    // Done once per opened editor. Setting the activity time to non-zero also ends the first-look
    // work in getCommandFlaseReportEditor, which captures the picture for as long as the time is
    // 0.
    if (!gEditor.firstIdleDone) {
        gEditor.firstIdleDone = true;
        list->lastActivityTick = list->lastReminderTick = now;
        doSound(kReminderSound);
        sendReviewPicture(list, 1);
        if (pref(kPrefReviewAllObjects) != 0) drawCommentMsg(list->currentObject);
    }
    if (o.reminderInterval != 0) {
        const Point mouse = q7n::input::inputState().mouse();
        if (mouse.h != gEditor.lastPt.h || mouse.v != gEditor.lastPt.v) {
            gEditor.lastPt = mouse;
            list->lastActivityTick = now;
        }
        // The setting is in seconds and a tick is a sixtieth of one: 30 means more than 1800 ticks
        // without a key, click or mouse movement. After that the sound repeats at most every 121
        // ticks, about two seconds.
        if (now - list->lastActivityTick > UInt32(o.reminderInterval) * 60 &&
            now - list->lastReminderTick >= 121) {
            doSound(kReminderSound);
            list->lastReminderTick = now;
        }
    }
    // Preset to a character that matches none of the tests, so a terminal without input cannot
    // trigger anything.
    long code = '?';
    const short key = q7n::hooks::Hooks<q7n::machine::ShellHooks>::get().termEvent(&code);
    if (key == '!' || code == 'C') {
        q7n::ui::activeStopButton();
        if (reviewDebug()) DebugPrintfWithTime("[C!]");
        return kScreenButtonStop;
    }
    if (key == 'P' || code == 'P') {
        if (reviewDebug()) DebugPrintfWithTime("[P]");
        return kScreenButtonEnd;
    }
    const bool shift = checkKey(0x1) != 0;
    if (shift && isActive(list->goodButton)) {
        // The flag makes the title change only when Shift goes down or up, not on every idle pass.
        // It is read again once Good has been accepted and then also stores or learns the picture.
        if (!list->goodPlusPicture) {
            list->goodPlusPicture = 1;
            setTitle(list->goodButton, isEPObject(list->currentObject) ? "Good + Learn" : "Good + Pic.");
        }
    } else if (!shift && list->goodPlusPicture) {
        // Needs no active Good button, unlike the branch above, so the flag cannot stay set when
        // Good is disabled while Shift is held.
        list->goodPlusPicture = 0;
        setTitle(list->goodButton, "Good");
    }
    if (checkKey(0x4) != 0 && getUserLevel() > 1 && list->goodButton) {
        list->watchIconShown = list->watchIconShown ? 0 : 1;
        if (list->watchIconShown) {
            PlotWatchIcon(kWatchIconOn, list->goodButton);
            q7n::qd::SavedPort port(list->window ? list->window->port : nullptr);
            if (port.switched()) {
                const Rect& g = list->goodButton->bounds;
                const Rect r{short(g.bottom - 19), short(g.left + 5), short(g.bottom - 3),
                             short(g.left + 21)};
                // In blend mode this colour is the weight of the new paint: 0x5555 is a third, so
                // the blue is laid thinly over the icon.
                const RGBColor grey{0x5555, 0x5555, 0x5555};
                OpColor(&grey);
                PenMode(32); // blend
                RGBForeColor(&kGoodTint);
                PaintOval(&r);
                PenMode(8);
            }
        } else {
            Draw1Control(list->goodButton);
            blendControlButton(list->goodButton);
        }
        // Waits up to a second for the key to be let go, polling so that the release is noticed.
        // Without it one press would switch the icon back and forth on each idle pass.
        for (int i = 0; i < 60 && checkKey(0x4) != 0; ++i) {
            q7n::time::sleepTicks(1);
            q7n::input::inputState().poll();
        }
    }
    return kScreenButtonNone;
}

// Good with the picture: an EP object is to be learned, any other gets the current image among
// its pictures unless a fresh check passes it now.
void goodWithPicture(badNGList* list) {
    OBJ** o = list->currentObject;
    if (!o) return;
    if (isEPObject(o)) {
        (**o).flags204 |= kEditorLearnRequest;
        return;
    }
    const ReviewEditorOptions opt = editorOptions();
    capture();
    // These three values are overwritten below and put back at the end on both paths. A return
    // added in between would leave the object at the camera's centre with its result cleared.
    const Rect saved = (**o).rect;
    const UInt32 savedFlags = (**o).flags;
    const UInt8 savedInspected = (**o).inspected;
    const Rect cam = cameraRect();
    const short w = short(saved.right - saved.left), h = short(saved.bottom - saved.top);
    // The capture shows the object in the middle of the camera view, so its rectangle is moved
    // there at the same size. In a view from 0 to 640, an object 100 wide gets left 270.
    const short left = short((cam.left + cam.right - w) / 2), top = short((cam.top + cam.bottom - h) / 2);
    (**o).rect = Rect{top, left, short(top + h), short(left + w)};
    bool store = true;
    if (opt.relearnOnGood) {
        (**o).flags &= ~kObjFlag180;
        (**o).inspected = 0;
        // The fresh check needs the old result cleared first. When it passes, the object already
        // accepts this image, so nothing is stored and Good only flashes green.
        if (reviewEditorHooks().recheckForGood(o)) {
            store = false;
            const RGBColor green{0, 0xFFFF, 0};
            blendControlButton(list->goodButton, &green);
            q7n::time::sleepTicks(3);
            blendControlButton(list->goodButton);
        }
    }
    if (store) {
        q7n::inspection::addObjPicture(gWorld, o, false);
        if (opt.relearnOnGood) reviewEditorHooks().copyPicturesToStamp(o);
    }
    (**o).rect = saved;
    (**o).flags = savedFlags;
    (**o).inspected = savedInspected;
}

// The next event, with the remote keys made key-down events; false when none waits.
bool nextEditorEvent(EventRecord& e) {
    // The order is the priority: the kept recovery key, then remote keys, then the event queue.
    // Each source is turned into an ordinary event, so the key handler need not know where a key
    // came from.
    if (gEditor.pendingRecoveryKey != 0) {
        e = EventRecord{};
        e.what = keyDown;
        e.message = gEditor.pendingRecoveryKey;
        e.when = q7n::time::ticks();
        gEditor.pendingRecoveryKey = 0;
        return true;
    }
    UInt16 remote = UInt16(q7n::hooks::Hooks<q7n::ui::AlertServices>::get().remoteKey());
    if (remote == 0) remote = reviewEditorHooks().remoteControlKey();
    if (remote != 0) {
        // During automatic review or tracing remote keys are used up without effect, except
        // Escape, which can still end it.
        const bool automatic = (pref(kPrefAutoReviewMode) & 0xFF) != 0 || reviewEditorHooks().autoTraceOn();
        if (automatic && (remote & 0xFF) != 0x1B) {
            DebugPrintfWithTime("remote keydown! at autotrace ");
        } else {
            // These codes arrive with an empty character byte, while keyDownCommand looks for
            // commands in that byte; 0x4100 becomes a full stop and can then mean Good. Other
            // codes pass unchanged, so 0x5700 still counts as keypad 5.
            switch (remote) {
            case 0x4100:
                remote = '.';
                break;
            case 0x5F00:
                remote = ',';
                break;
            case 0x2D00:
                remote = '-';
                break;
            case 0x2100:
                remote = '[';
                break;
            case 0x1E00:
                remote = ']';
                break;
            default:
                break;
            }
            e = EventRecord{};
            e.what = keyDown;
            e.message = remote;
            e.when = q7n::time::ticks();
            return true;
        }
    }
    return GetNextEvent(everyEvent, &e) != 0;
}

} // namespace

namespace q7n::marking {

ReviewEditorLayout reviewEditorLayout(const Rect& r) {
    ReviewEditorLayout l{};
    // Good and NG each get two fifths of what the 16-pixel progress bar leaves. For a rectangle
    // 216 high that is 80 each and 40 for the bottom row; the division comes first, so leftover
    // pixels go to the bottom row.
    const short h = short((r.bottom - r.top - 16) / 5 * 2);
    const short mid = short((r.left + r.right) / 2);
    l.progress = Rect{r.top, r.left, short(r.top + 16), r.right};
    l.good = Rect{short(r.top + 16), r.left, short(r.top + 16 + h), r.right};
    l.ng = Rect{l.good.bottom, r.left, short(l.good.bottom + h), r.right};
    l.previous = Rect{l.ng.bottom, r.left, r.bottom, mid};
    l.next = Rect{l.ng.bottom, mid, r.bottom, r.right};
    l.goodFont = buttonFont(h);
    l.previousFont = buttonFont(short(l.previous.bottom - l.previous.top));
    return l;
}

ReviewEditorOptions reviewEditorOptions() {
    ReviewEditorOptions o;
    // In seconds; 0 switches the reminder off.
    o.reminderInterval = pref(kPrefReminderInterval);
    // In microseconds; 0 means no wait, and -1 sends the pointer to NG after a click on Good.
    o.minJudgeInterval = pref(kPrefMinJudgeInterval);
    o.twoKeyConfirm = pref(kPrefTwoKeyConfirm);
    o.relearnOnGood = pref(kPrefRelearnOnGood) != 0;
    o.reviewOverlay = pref(kPrefReviewOverlay) != 0;
    o.reviewWorkImage = pref(kPrefReviewWorkImage) != 0;
    o.remoteReviewEnabled = pref(kPrefRemoteReview) != 0;
    o.lanEnabled = pref(kPrefReviewLanLink) != 0;
    o.sendWholeWindow = pref(kPrefSendWholeWindow);
    o.resultTextSize = pref(kPrefResultTextSize);
    o.tabToggle = pref(kPrefTabToggle) != 0;
    o.customerMode = pref(kPrefReviewCustomerMode);
    return o;
}

} // namespace q7n::marking

OSErr openFlaseReportEditor(badNGList* list) {
    auto& h = reviewEditorHooks();
    // Remote keys that came in before the review opened must not judge its first place.
    h.clearRemoteKeys();
    gEditor = EditorState{};
    gEditor.window = list ? list->window : nullptr;
    okCombinationFlag = ngCombinationFlag = allowToClickGoodFlag = 0;
    if (!list) return noErr;
    const ReviewEditorOptions o = editorOptions();
    // The review is announced to the controller; the review-ended event is then owed.
    const long event =
        (gHasMarkingUnit != 2 && GetVelkoraInlineType() != 0 && (pref(kPrefAutoReviewMode) & 0xFF) != 0) ? 33
                                                                                                         : 19;
    // The debt is noted only when the event was accepted; the first click or key then pays it with
    // event 20.
    if (eventOut(event)) list->reviewSignalPending = 1;

    WindowRef w = list->window;
    Rect r = ::viewMapRect();
    eraseIn(w, r);
    InsetRect(&r, 1, 1);
    // Without a window or with an empty area no buttons are made. The list's control pointers may
    // therefore be null, and the code that uses them checks for that.
    if (w && !EmptyRect(&r)) {
        const ReviewEditorLayout l = reviewEditorLayout(r);
        list->progressBar = newProgressBarControl(w, &l.progress);
        if (list->progressBar) {
            list->progressBar->minimum = 0;
            list->progressBar->maximum = list->pointCount;
            // Starts at 0 while places count from 1, so the first call finds a difference and sets
            // Previous and Next for the first place.
            list->progressBar->value = 0;
        }
        list->goodButton = makeButton(w, l.good, "Good", kScreenButtonGood, l.goodFont);
        list->ngButton = makeButton(w, l.ng, "NG", kScreenButtonNG, l.goodFont);
        list->previousButton = makeButton(w, l.previous, "Previous", kScreenButtonPrevious, l.previousFont);
        list->nextButton = makeButton(w, l.next, "N e x t", kScreenButtonNext, l.previousFont);
        blendControlButton(list->goodButton);
        blendControlButton(list->ngButton);
        setActive(list->previousButton, false);
        Rect both = l.good;
        UnionRect(&l.good, &l.ng, &both);
        const Point origin = windowOrigin(w);
        // The group judgement gets the joint area of Good and NG in global coordinates, so the
        // window's corner is added.
        OffsetRect(&both, origin.h, origin.v);
        h.openGroupJudge(both);
    }
    list->editorOpened = 1;
    list->goodEnabled = 1;
    list->editorOpened2 = 1;
    list->previousEnabled = 0;
    list->nextEnabled = 1;

    const Rect cam = cameraRect();
    const short depth = w ? getScreenDepth(w) : 32;
    if (o.reviewOverlay && !(markingHooks().options().view3DOptions & 2)) {
        if (PicHandle pic = GetPicture(kOverlayPicture)) {
            Rect frame{};
            QDGetPictureBounds(pic, &frame);
            // The frame is moved to 0,0 so that the picture's corner is the pixel read as key
            // colour below.
            OffsetRect(&frame, short(-frame.left), short(-frame.top));
            // A world that the list already holds is kept and not made again; the work worlds
            // below follow the same rule.
            if (!list->overlayWorld &&
                NewGWorld(&list->overlayWorld, depth, &frame, nullptr, nullptr, 0) == noErr) {
                // Makes the overlay world current, so both the drawing and the pixel read below
                // refer to it and not to the window.
                const q7n::qd::SavedGWorld saved(list->overlayWorld);
                DrawPicture(pic, &frame);
                GetCPixel(0, 0, &list->overlayKeyColor);
            }
        }
        if (!list->workWorld && !EmptyRect(&cam)) {
            Rect b = cam;
            OffsetRect(&b, short(-b.left), short(-b.top));
            NewGWorld(&list->workWorld, depth, &b, nullptr, nullptr, 0);
        }
    }
    // The work image needs the same world without the overlay; it is made here only if the overlay
    // branch has not done so.
    if (o.reviewWorkImage && !list->workWorld && !EmptyRect(&cam)) {
        Rect b = cam;
        OffsetRect(&b, short(-b.left), short(-b.top));
        NewGWorld(&list->workWorld, depth, &b, nullptr, nullptr, 0);
    }
    q7n::input::inputState().selectRoman();
    return noErr;
}

// The order in here matters: the picture and button states are brought up to date first, so a
// click or key is judged against the object the operator sees.
UInt16 getCommandFlaseReportEditor(badNGList* list) {
    if (!list) return kScreenButtonNone;
    auto& h = reviewEditorHooks();
    WindowRef w = list->window;
    // Only pass 1 is a review with the operator; any other pass paints over the camera view and
    // takes no input.
    if (list->passNumber != 1) {
        paintCamera(w);
        return kScreenButtonNone;
    }
    OBJ** o = list->currentObject;
    // An activity time of 0 marks a place that nobody has reacted to yet; it gets a fresh picture,
    // and further down the camera's focus.
    if (list->lastActivityTick == 0) {
        capture();
        AdjustPositionWithEncoder();
        list->newPicture |= 1;
    }
    h.groupJudgeObject(o);
    h.ocrObject(o);
    if (o && gEditor.focusedFor != o && list->lastActivityTick == 0) editorFocusCamera(o);
    gEditor.focusedFor = o;

    gEditor.scale = DrawResultForObjRecheking(list, &gEditor.scaleRect);
    const float s = gEditor.scale;
    // A zoomed object gets twice the ratio from a scale of 1.5 on: 1.6 gives 4 instead of 2.
    // Between 0.5 and 1 it gets 1, and any other scale gives 2.
    if (o && ((**o).flags & kObjFlagZoomed))
        gReview_ZoomRatio = (s > 0.5f && s < 1.0f) ? 1.0f : (s >= 1.5f ? 4.0f : 2.0f);
    else
        gReview_ZoomRatio = s >= 1.5f ? 2.0f : 1.0f;

    if (getUserLevel() > 1 && showDetailButton && o) {
        const char* text = "";
        std::string localized;
        if (hasHistogramFilter(o)) {
            localized = q7n::res::localizedString("Histogram, automatic adjustment")
                            .value_or("Histogram, automatic adjustment");
            text = localized.c_str();
        }
        // Comes second so that its text replaces the histogram text when both apply, as the click
        // handler also prefers learning for an EP object. The string lives outside both blocks
        // because text points into it.
        if (isEPObject(o)) {
            localized = q7n::res::localizedString("Learn Extra part data").value_or("Learn Extra part data");
            text = localized.c_str();
        }
        gEditor.hoverOnscreenButton = DrawOnscreenButton(text);
    } else {
        gEditor.hoverOnscreenButton = false;
    }

    const bool verification = h.drawVerificationWindow(o);
    // An object with a verification window keeps Good off until a key press has set the permission
    // flag.
    const bool goodOn = !verification || allowToClickGoodFlag;
    // Redrawn only on a change. The tint comes after the activation, since an inactive button is
    // not tinted.
    if (goodOn != isActive(list->goodButton) && list->goodButton) {
        setActive(list->goodButton, goodOn);
        if (goodOn) blendControlButton(list->goodButton);
    }
    // Kept apart from the button's look because keys also produce Good; the gate at the end reads
    // this flag.
    list->goodEnabled = goodOn ? 1 : 0;

    // The bar's value doubles as the memory of the last place shown, so this block runs only after
    // a move to another place.
    if (list->progressBar && list->progressBar->value != list->position) {
        list->progressBar->value = list->position;
        Draw1Control(list->progressBar);
        list->previousEnabled = list->position > 1;
        list->nextEnabled = list->position < list->pointCount;
        setActive(list->previousButton, list->previousEnabled);
        if (groupJudgementMode()) {
            setTitle(list->nextButton, atLastPlace(list) ? "E n d" : "N e x t");
            setActive(list->nextButton, h.groupJudgeComplete(o));
        } else {
            setActive(list->nextButton, list->nextEnabled);
        }
    }

    if (list->sendPicturePending) {
        sendReviewPicture(list, 2);
        list->sendPicturePending = 0;
    }

    EventRecord e{};
    UInt16 code = kScreenButtonNone;
    if (nextEditorEvent(e)) {
        switch (e.what) {
        case mouseDown:
            code = mouseDownCommand(list, e);
            break;
        case keyDown:
        case kEditorAutoKey:
            code = keyDownCommand(list, e);
            break;
        case kEditorKeyUp:
            code = keyUpCommand(list, e);
            break;
        case kEditorUpdate:
        case kEditorOsEvent:
            // Mouse movements arrive as the same kind of event; without this exit each of them
            // would erase and redraw the whole editor.
            if (e.what == kEditorOsEvent && ((e.message >> 24) & 0xFF) == kEditorMouseMovedMessage) break;
            q7n::hooks::Hooks<q7n::ui::UiInputHooks>::get().handleUpdate(e);
            eraseIn(w, ::viewMapRect());
            if (e.what == kEditorOsEvent && (e.message & kEditorResumeFlag) && w) SelectWindow(w);
            redrawEditor(list);
            break;
        case kEditorActivate:
            markingHooks().overlayCommand(FOUR_CHAR_CODE("show"));
            break;
        default:
            break;
        }
    } else {
        // The first pass without an event sends the window one made-up update, so it is drawn even
        // if no real one arrives.
        if (list->firstShow) {
            EventRecord update{};
            update.what = kEditorUpdate;
            update.message = w ? windowEventMessage(w) : 0;
            q7n::hooks::Hooks<q7n::ui::UiInputHooks>::get().handleUpdate(update);
            list->firstShow = 0;
        }
        code = idleCommand(list);
    }

    // The last gate for Good, whether it came from a click, a key or the remote link: with
    // customer mode 3 the password must be accepted, and Good must be enabled for this object. NG
    // and the other codes are not held back.
    if (code == kScreenButtonGood &&
        ((editorOptions().customerMode == 3 && h.goodPasswordRefused()) || !list->goodEnabled))
        code = kScreenButtonNone;
    // Input that piled up during this call belongs to the picture just judged and must not decide
    // the next place.
    FlushEvents(everyEvent, 0);
    // The overlay application's recovery key comes back as the next call's key-down event.
    if (const UInt32 recovery = h.recoveryKey(); recovery != 0) {
        DebugPrintfWithTime("Recovery Key PostEvent msg = %x", unsigned(recovery));
        // Kept in the module state and not in the event queue, which the next flush would empty.
        gEditor.pendingRecoveryKey = recovery;
    }
    // Runs after the gate, so a refused Good neither stores a picture nor asks for learning.
    if (code == kScreenButtonGood && list->goodPlusPicture) goodWithPicture(list);
    return code;
}

void disposeReviewEditorParts(badNGList* list) {
    if (!list) return;
    for (ControlRef* c :
         {&list->progressBar, &list->goodButton, &list->ngButton, &list->previousButton, &list->nextButton}) {
        // The pointers are cleared with the controls, so a second call finds nothing left to
        // dispose of.
        if (*c) q7n::ui::disposeControl(*c);
        *c = nullptr;
    }
    list->editorOpened = list->editorOpened2 = 0;
    // The review is over: errors no longer go to the partner, and the window may go away.
    if (gEditor.window == list->window) gEditor.window = nullptr;
    gNowRemoConMode = 0;
}

namespace {

// A placeholder picture: version 2 (0x0011 0x02FF 0x0C00 and version -1 or -2 from byte 10) with
// bit 0 of byte 39 set.
bool isPlaceholderPicture(PicHandle p) {
    // The length is checked first because byte 39 is read below.
    if (!p || !*p || GetHandleSize(reinterpret_cast<Handle>(p)) < 40) return false;
    const auto* b = reinterpret_cast<const UInt8*>(*p);
    // Joins the bytes with the high one first, as picture data stores them, whatever the order of
    // the machine.
    auto word = [b](int at) { return UInt16((b[at] << 8) | b[at + 1]); };
    const UInt16 version = word(16);
    return word(10) == 0x0011 && word(12) == 0x02FF && word(14) == 0x0C00 &&
           (version == 0xFFFF || version == 0xFFFE) && (b[39] & 1) != 0;
}

PicHandle shownPicture(OBJ** o, int i) {
    if (i < 0 || i >= q7n::obj::picSlotCapacity(o)) return nullptr;
    return q7n::obj::picSlot(o, i);
}

} // namespace

void updatePicNo(OBJ** obj, short step) {
    if (!obj) return;
    // The object's own count may exceed the slots it really has, so the smaller number limits the
    // search.
    const int count = std::min<int>((**obj).picNum, int(q7n::obj::picSlotCapacity(obj)));
    int lowest = -1, highest = -1;
    for (int i = 0; i < count; ++i) {
        PicHandle p = shownPicture(obj, i);
        if (!p || isPlaceholderPicture(p)) continue;
        if (lowest < 0) lowest = i;
        highest = i;
    }
    // With no usable picture the shown index stays as it is.
    if (lowest < 0) return;
    int n = gPicNo;
    for (int guard = 0; guard <= count; ++guard) {
        // Steps over empty slots and placeholders and stops at the ends without wrapping. With
        // usable pictures in slots 1 and 3 only, a step forward from 1 passes 2 and ends at 3, and
        // another step stays at 3.
        const int next = std::clamp(n + step, lowest, highest);
        n = next;
        // The lowest and highest are real pictures, so the steps end at the latest there.
        PicHandle p = shownPicture(obj, n);
        if (p && !isPlaceholderPicture(p)) break;
    }
    gPicNo = SInt16(n);
}

void blendControlButton(ControlRef control) {
    if (!control) return;
    const RGBColor* c = control->command == kScreenButtonGood ? &kGoodTint
                        : control->command == kScreenButtonNG ? &kNGTint
                                                              : &kPlainTint;
    blendControlButton(control, c);
}

void blendControlButton(ControlRef control, const RGBColor* colour) {
    if (!control || !colour || !isActive(control)) return;
    // The icon is plotted before the paint, so the tint is mixed over it as well.
    if (control->command == kScreenButtonGood) PlotWatchIcon(kWatchIconTinted, control);
    q7n::qd::SavedPort port(control->window ? control->window->port : nullptr);
    if (!port.switched()) return;
    Rect r = control->bounds;
    InsetRect(&r, 2, 2);
    // The blend weight: about half the tint and half of what the button already shows, so the
    // title stays readable.
    const RGBColor half{0x8000, 0x8000, 0x8000};
    OpColor(&half);
    PenMode(32); // blend
    RGBForeColor(colour);
    PaintRect(&r);
    PenMode(8);
    const SInt32 interval = editorOptions().minJudgeInterval;
    // Good also shows its waiting time in seconds, 500000 as 0.5, or a note that the pointer will
    // jump to NG.
    if (control->command == kScreenButtonGood && interval != 0) {
        char text[32];
        if (interval == -1)
            std::snprintf(text, sizeof text, "To cursor NG");
        else
            std::snprintf(text, sizeof text, "%0.1f", double(interval) / 1000000.0);
        const RGBColor light{0xE000, 0xE000, 0xE000};
        RGBForeColor(&light);
        TextSize(9);
        MoveTo(short(control->bounds.left + 24), short(control->bounds.bottom - 5));
        DrawText(text, 0, short(std::strlen(text)));
    }
    const RGBColor black{0, 0, 0};
    // Sets the drawing colour back to black, so later drawing in this window does not come out in
    // the tint.
    RGBForeColor(&black);
}

// Shows the button pressed for three ticks, a twentieth of a second, to confirm a key press. The
// call blocks that long, and the last drawing is a plain one, so the NG paths blend the tint again
// afterwards.
void flushControlButton(ControlRef control) {
    if (!control) return;
    control->value = 1;
    Draw1Control(control);
    q7n::time::sleepTicks(3);
    control->value = 0;
    Draw1Control(control);
}

void PlotWatchIcon(short iconId, ControlRef control) {
    if (!control) return;
    q7n::qd::SavedPort port(control->window ? control->window->port : nullptr);
    if (!port.switched()) return;
    const Rect& b = control->bounds;
    // A square of 16 pixels at the button's lower left: for left 0 and bottom 100 it covers h 5 to
    // 21 and v 81 to 97. idleCommand paints its oval over the same square, so the two have to
    // change together.
    const Rect r{short(b.bottom - 16 - 3), short(b.left + 5), short(b.bottom - 3), short(b.left + 21)};
    plotCIcon2(iconId, &r);
}

void SendErrorToLAN(const char* text) {
    // The partner gets the error as a picture of the window: the text replaces the camera view and
    // the whole window is sent, with no object and the number 0. The camera view keeps the text
    // until something draws there again.
    if (!gNowRemoConMode || !text) return;
    WindowRef w = gEditor.window;
    const Rect cam = cameraRect();
    {
        q7n::qd::SavedPort port(w ? w->port : nullptr);
        if (port.switched()) {
            EraseRect(&cam);
            MoveTo(short(cam.left + 10), short(cam.top + 48));
            DrawText(text, 0, short(std::strlen(text)));
        }
    }
    reviewEditorHooks().sendPicture(0, true, nullptr);
}
