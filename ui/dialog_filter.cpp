// The modal dialog filter: what it consumes, what it hands to the idle turn, and the alarm that
// brackets an alert's life. State: the redraw flag, the key function and the close-box item are
// process globals of the main thread; each filter's destructor puts the last two back to their
// defaults, so a dialog never inherits another's settings.
#include "ui/dialog_filter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/doors_signals.h"
#include "machine/loader_channel.h"
#include "machine/modem_line.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/dialog_items.h"
#include "ui/shell_port.h"
#include "ui/window.h"

// True makes the filters pass 0 to the idling hook, false makes them pass 1. The filter
// destructors leave it as it is; the constructors that take a dialog set it anew.
Boolean redrawscreenFlagForModalDialogFilter = false;
q7n::ui::KeyDownFunc gKeyDownFunc = nullptr;

namespace q7n::ui {

// Fallback answer for a click in the close box, used when the dialog's cancelItem is 0.
short ModalDialogFilter::s_goAwayItemNo = 0;

namespace {

constexpr char kKeyReturn = 13;
constexpr char kKeyEnter = 3;
constexpr char kKeyEscape = 27;
constexpr short kMinimumGrow = 120;
constexpr short kDragInset = 8;
constexpr short kCloseBoxLeft = 6;
constexpr short kCloseBoxRight = 20;
constexpr short kGrowBoxSize = 15;
constexpr short kModalWindowClass = 3;
constexpr short kErrorStringList = 142;

bool insideRect(const Rect& r, Point p) {
    // The right and bottom edges lie outside: a rectangle from 8 to 40 covers 8 to 39.
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

// Follows the grow box through the framework's tracking; the size never below the minimum nor
// beyond the main screen, whatever the tracking answered.
void growWindow(WindowRef window, Point where) {
    const Rect screen = mainScreen();
    const Rect limits{kMinimumGrow, kMinimumGrow, short(screen.bottom - screen.top),
                      short(screen.right - screen.left)};
    // The answer packs the height in the high word and the width in the low one: 0x012C0190 asks
    // for 300 high and 400 wide. Zero leaves the window alone.
    const SInt32 size = windowFrameworkHooks().growWindow(window, where, limits);
    if (size == 0) return;
    // std::max keeps the upper bound from falling under the lower one on a screen smaller than the
    // minimum, a case std::clamp does not allow.
    const short width = std::clamp(short(size & 0xFFFF), limits.left, std::max(limits.left, limits.right));
    const short height =
        std::clamp(short((size >> 16) & 0xFFFF), limits.top, std::max(limits.top, limits.bottom));
    // StretchWindow is given differences, not sizes: content 420 wide brought to 400 passes -20.
    StretchWindow(window, short(width - (window->content.right - window->content.left)),
                  short(height - (window->content.bottom - window->content.top)));
}

// The mouse is held inside the main screen less a margin, so that a title bar is never dragged
// out of reach.
void dragWindow(WindowRef window, Point from) {
    Rect limit = mainScreen();
    limit.left = short(limit.left + kDragInset);
    limit.top = short(limit.top + kDragInset);
    limit.right = short(limit.right - kDragInset);
    limit.bottom = short(limit.bottom - kDragInset);
    DragReferencedWindow(window, from, &limit);
}

// Turns until the filter answers true, so it needs a filter in order to return. The filter is
// called on every turn, even when the event is still empty, which lets its idle work run without
// input. The null dialog makes it fall back on gFilteredDialog.
void defaultRunner(ModalFilterProc filter, short* item) {
    for (;;) {
        EventRecord event{};
        WaitNextEvent(everyEvent, &event, 6, nullptr);
        short hit = 0;
        if (filter && filter(nullptr, &event, &hit)) {
            *item = hit;
            return;
        }
    }
}

ModalDialogRunner gRunner = defaultRunner;
// The dialog the running filter serves (the run passes none of its own).
DialogRef gFilteredDialog = nullptr;

// The first byte is the length, so at most 255 characters follow; null gives an empty string.
std::string pascalText(ConstStr255Param p) {
    if (!p) return {};
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// The alerts' plain layout when their own item list is missing: OK first, then Cancel when the text is not
// item 2, then texts up to the text item, fitted to a fixed frame centred on the main screen.
DialogRef makeAlertDialog(short textItem) {
    const Rect screen = mainScreen();
    const short w = 420, h = 150;
    // On a 1024 × 768 screen at the origin this gives left 302 and top 206, a third of the free
    // height above the frame.
    const short left = short(screen.left + (screen.right - screen.left - w) / 2);
    const short top = short(screen.top + (screen.bottom - screen.top - h) / 3);
    DialogRef d = newDialog(Rect{top, left, short(top + h), short(left + w)});
    // The buttons must be added before the texts, because myStopNoteAlert names items 1 and 2 as
    // the default and cancel items.
    addItem(d, kButtonDialogItem, Rect{110, 320, 130, 400}, "OK", kControlKindPushButton);
    if (textItem != 2)
        addItem(d, kButtonDialogItem, Rect{110, 220, 130, 300}, "Cancel", kControlKindPushButton);
    while (addItem(d, kStaticTextDialogItem, Rect{10, 60, 100, 410}) < textItem) {
    }
    return d;
}

constexpr Rect kIconRect{8, 8, 40, 40};

} // namespace

short windowPartAt(WindowRef window, Point global) {
    if (!window) return 0;
    const Rect& s = window->structure;
    const Rect& c = window->content;
    if (insideRect(c, global)) {
        // The grow box is the bottom right corner of the content: with right 500 and bottom 400 it
        // takes h 485 to 499 and v 385 to 399.
        if (global.h >= c.right - kGrowBoxSize && global.v >= c.bottom - kGrowBoxSize) return inGrow;
        return inContent;
    }
    // Only the frame above the content counts as the title bar; the side and bottom frame give 0.
    // The close box spans 6 to 19 from the left edge, and a window without one can be dragged
    // there too.
    if (insideRect(s, global) && global.v < c.top) {
        const bool closeBox =
            window->goAwayBox && global.h >= s.left + kCloseBoxLeft && global.h < s.left + kCloseBoxRight;
        return closeBox ? inGoAway : inDrag;
    }
    return 0;
}

void setModalDialogRunner(ModalDialogRunner runner) {
    // Null brings back the default loop, so ModalDialog can call gRunner without a test.
    gRunner = runner ? runner : defaultRunner;
}

DialogRef filteredDialog() {
    return gFilteredDialog;
}

void ModalDialog(ModalFilterProc filter, short* item) {
    gRunner(filter, item);
}

ModalDialogFilter::ModalDialogFilter(DialogRef dialog) : fDialog(dialog), fFilter(MyStdDPFilter) {
    redrawscreenFlagForModalDialogFilter = false;
    if (dialog) SelectWindow(dialogWindow(dialog));
    s_goAwayItemNo = 0;
}

ModalDialogFilter::ModalDialogFilter() {
    gKeyDownFunc = nullptr;
    s_goAwayItemNo = 0;
}

ModalDialogFilter::~ModalDialogFilter() {
    gKeyDownFunc = nullptr;
    s_goAwayItemNo = 0;
}

void ModalDialogFilter::MyModalDialog(void*, short* item) {
    fFlag = 0;
    // Saved for nesting: when a dialog is run from inside another's filter, the outer one is
    // served again once the inner run returns.
    DialogRef saved = gFilteredDialog;
    gFilteredDialog = fDialog;
    short hit = 0;
    ModalDialog(fFilter, &hit);
    gFilteredDialog = saved;
    if (item) *item = hit;
}

void ModalDialogFilter::NoReDrawScreen() {
    redrawscreenFlagForModalDialogFilter = true;
}

void ModalDialogFilter::SetMyUPP(ModalFilterProc proc) {
    // This replaces MyStdDPFilter entirely, so the key function, the close-box item and the idle
    // turn count only as far as proc sees to them itself.
    fFilter = proc;
    fCustom = proc;
}

void ModalDialogFilter::SetMyKeyDownFunc(KeyDownFunc fn) {
    gKeyDownFunc = fn;
}

void ModalDialogFilter::SetGoAwayItemNo(int item) {
    s_goAwayItemNo = short(item);
}

namespace {
void makeModal(DialogRef dialog) {
    if (!dialog) return;
    dialogWindow(dialog)->windowClass = kModalWindowClass;
    SelectWindow(dialogWindow(dialog));
}
} // namespace

ModalDialogFilterFloat::ModalDialogFilterFloat(DialogRef dialog) {
    fDialog = dialog;
    fFilter = MyStdDPFilter;
    makeModal(dialog);
    redrawscreenFlagForModalDialogFilter = false;
}

AlertDialogFilter::AlertDialogFilter(DialogRef dialog) {
    fDialog = dialog;
    fFilter = MyStdDPFilter;
    makeModal(dialog);
    // Alerts idle with 0 from here on, unlike the other filters made with a dialog, which set the
    // flag to false.
    redrawscreenFlagForModalDialogFilter = true;
    // The alarm starts here and ends in the destructor, so leaving the filter's scope in any way
    // switches it off.
    alarmAlertOn();
    SysBeep(1);
}

AlertDialogFilter::~AlertDialogFilter() {
    alarmAlertOff();
}

void alarmAlertOn() {
    // The loader frame depends on the inline type; the error signal is raised either way.
    if (::GetVelkoraInlineType() != 0)
        machine::sendLoaderFrame("\x02"
                                 "RRB\r\n");
    ::writeErrorSignal(true);
}

void alarmAlertOff() {
    if (::GetVelkoraInlineType() != 0)
        machine::sendLoaderFrame("\x02"
                                 "RR0\r\n");
    ::PatrolLightBuzzerOFF();
    ::writeErrorSignal(false);
    ::clearModemBuffer();
}

// True ends the run with *item as its answer. An event that is not consumed goes on to the idle
// turn at the bottom, which can end the run as well; a consumed one returns before it.
Boolean MyStdDPFilter(DialogRef dialog, EventRecord* event, short* item) {
    if (!dialog) dialog = gFilteredDialog;
    if (!event || !item) return false;
    WindowRef window = dialog ? dialogWindow(dialog) : nullptr;
    // Growing, dragging and the redraw answer need a window of the dialog kind; the close box does
    // not ask for it.
    const bool dialogKind = window && GetWindowKind(window) == kDialogWindowKind;
    switch (event->what) {
    case mouseDown:
        switch (windowPartAt(window, event->where)) {
        case inGoAway:
            // A close box released outside itself closes nothing.
            if (!windowFrameworkHooks().trackBox(window, event->where, inGoAway)) break;
            *item = dialog->cancelItem ? dialog->cancelItem : ModalDialogFilter::s_goAwayItemNo;
            return true;
        case inGrow:
            if (!dialogKind) break;
            growWindow(window, event->where);
            *item = kFilterItemResized;
            return true;
        case inDrag:
            if (!dialogKind) break;
            dragWindow(window, event->where);
            *item = kFilterItemDragged;
            return true;
        default:
            break;
        }
        break;
    case keyDown:
    case kFilterAutoKeyEvent: {
        const char c = char(event->message & charCodeMask);
        if (dialog && (c == kKeyReturn || c == kKeyEnter)) {
            *item = dialog->defaultItem;
            return true;
        }
        if (dialog && c == kKeyEscape) {
            *item = dialog->cancelItem;
            return true;
        }
        if (gKeyDownFunc) {
            // Only the low 16 bits count: 0x10000 reads as 0, a key not handled, and 0xFFFF as -1.
            const short r = short(gKeyDownFunc(event) & 0xFFFF);
            if (r != 0) {
                *item = r;
                return true;
            }
        }
        break;
    }
    case kFilterUpdateEvent:
        // An update names its window in the message; 0 is the dialog's own.
        if (dialogKind && event->message == 0) {
            *item = kFilterItemRedrawn;
            return true;
        }
        // Updates of other windows go to the shell, and the idle turn still follows.
        shellPort().eventPass(*event);
        break;
    default:
        break;
    }
    // Zero and positive answers other than kFilterItemReturnCode let the dialog run on. A negative
    // one ends the run and reaches the caller as the item, where myStopNoteAlert can read it as an
    // error code.
    const short r = hooks::Hooks<AlertServices>::get().idling(redrawscreenFlagForModalDialogFilter ? 0 : 1);
    if (r == kFilterItemReturnCode || r < 0) {
        *item = r;
        return true;
    }
    return false;
}

// Takes only Return, Enter and Escape and does no idle work. Escape counts only when the dialog
// has a cancel item, while MyStdDPFilter answers with cancelItem whatever it holds.
Boolean MyModalFilterX(DialogRef dialog, EventRecord* event, short* item) {
    if (!dialog) dialog = gFilteredDialog;
    if (!dialog || !event || !item) return false;
    if (event->what != keyDown && event->what != kFilterAutoKeyEvent) return false;
    const char c = char(event->message & charCodeMask);
    if (c == kKeyReturn || c == kKeyEnter) {
        *item = dialog->defaultItem;
        return true;
    }
    if (c == kKeyEscape && dialog->cancelItem != 0) {
        *item = dialog->cancelItem;
        return true;
    }
    return false;
}

Boolean serialModalFilterX(DialogRef dialog, EventRecord* event, short* item) {
    // The idle turn comes before the event is looked at, on every call. The return code is handed
    // on as item 1, the item an alert's OK button has; other idle answers, negative ones included,
    // are dropped here.
    if (hooks::Hooks<AlertServices>::get().idling(redrawscreenFlagForModalDialogFilter ? 0 : 1) ==
        kFilterItemReturnCode) {
        if (item) *item = 1;
        return true;
    }
    return MyModalFilterX(dialog, event, item);
}

short myStopNoteAlert(short resourceNumber, short iconNumber, ConstStr255Param text, short textItem) {
    const q7n::qd::SavedPort saved;
    // An alert never fails to show for want of its item list: the plain layout stands in.
    DialogRef dialog = getNewDialog(resourceNumber, nullptr, nullptr);
    if (!dialog) dialog = makeAlertDialog(textItem);
    dialog->defaultItem = 1;
    // With the text in item 2 there is no Cancel button to name, so cancelItem is set only for
    // other layouts.
    if (textItem != 2) dialog->cancelItem = 2;
    setItemStr(dialog, textItem, pascalText(text).c_str());
    SelectWindow(dialogWindow(dialog));
    plotCIcon2(iconNumber, &kIconRect);

    short result = 0;
    {
        AlertDialogFilter filter(dialog);
        bool forced = false;
        short item = 0;
        // One run of the filter may end for a reason that does not close the alert, such as a
        // redraw or an idle error, so the dialog is run again until a button or the return code
        // comes back.
        while (item != 1 && item != 2 && item != kFilterItemReturnCode) {
            filter.MyModalDialog(nullptr, &item);
            if (item == kFilterItemRedrawn) {
                plotCIcon2(iconNumber, &kIconRect);
            } else if (item < kFilterItemRedrawn) {
                // The code picks the string one place further on: -20 gives e = 20 and string 21.
                // Numbers past 255 are not looked up, and an empty string falls back on the
                // shell's own message, cut to 255 bytes.
                const int e = -item;
                Str255 s{};
                if (e + 1 <= 255) GetIndString(s, kErrorStringList, short(e + 1));
                std::string message = pascalText(s);
                if (message.empty()) message = std::string(shellPort().idlingErrorMessage().substr(0, 255));
                setItemStr(dialog, textItem, message.c_str());
                // The number is stored as well as drawn, so a later redraw shows the changed icon
                // and not the first one.
                iconNumber = 1000;
                plotCIcon2(iconNumber, &kIconRect);
                // A control in item 3 is a second button: the alert now only acknowledges.
                if (ControlRef second = getItemControlHandle(dialog, 2);
                    second && getItemControlHandle(dialog, 3))
                    second->visible = false;
                // The operator still acknowledges the error; the alert then answers 67.
                forced = true;
            }
        }
        // After an error the button pressed no longer decides the answer. The dialog is disposed
        // of while the filter still lives; the alarm goes off at the closing brace just after.
        result = forced ? short(kFilterItemReturnCode) : item;
        ::disposeDialog(dialog);
    }
    return result;
}

short myStopAlert(short resourceNumber, ConstStr255Param text) {
    return myStopNoteAlert(resourceNumber, 1000, text, 2);
}

short myNoteAlert(short resourceNumber, ConstStr255Param text) {
    return myStopNoteAlert(resourceNumber, 1001, text, 2);
}

short myCaution(short resourceNumber, ConstStr255Param text1, ConstStr255Param text2) {
    // The length byte of a Str255 holds at most 255: texts of 200 and 100 characters keep the
    // first whole and 55 of the second.
    std::string joined = (pascalText(text1) + pascalText(text2)).substr(0, 255);
    Str255 p{};
    p[0] = static_cast<unsigned char>(joined.size());
    std::memcpy(p + 1, joined.data(), joined.size());
    // Text item 3 leaves item 2 to the Cancel button, so this alert can answer 2 as well as 1.
    return myStopNoteAlert(resourceNumber, 1002, p, 3);
}

Boolean doGVResultSet() {
    return shellPort().setGVResultSet_Vuzo() != 0;
}

} // namespace q7n::ui
