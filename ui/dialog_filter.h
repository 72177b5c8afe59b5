// The filter that keeps the machine alive while an older modal dialog waits, the alarm that an
// alert raises while it is shown, and the stop, note and caution alerts built on them.
//
// Every event the filter does not consume runs one turn of the wait-loop idle through the shell
// hooks; the controller's return code (67) or an error code of that turn ends the dialog. The
// alarm is raised for exactly the life of an AlertDialogFilter (or an idle alert): error signal
// on, and with the in-line loader the frame "RRB" on opening and "RR0" on closing, both through
// the machine layer's one loader-frame sender, which keeps its 28 ms spacing.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/toolbox/events.h"
#include "ui/window.h"

namespace q7n::ui {

// Items the filter reports besides the dialog's own.
enum : short {
    kFilterItemRedrawn = -1, // drawn for an update event
    kFilterItemDragged = -2,
    kFilterItemResized = -3,
    kFilterItemReturnCode = 67, // the controller's return code
};

// Event kinds the filter tells apart beyond those of the toolbox layer.
enum : EventKind {
    kFilterAutoKeyEvent = 5,
    kFilterUpdateEvent = 6,
};

// The part (inContent, inDrag, inGrow, inGoAway) of the dialog's window at the global point
// (inNoWindow when outside): the close box lies 6 to 20 pixels into the title bar when the window
// has one, the grow box is the content's bottom-right 15 by 15 pixels (dialogs resize here,
// unlike in the window walk).
short windowPartAt(WindowRef window, Point global);

// The filter procedure handed to the dialog run; true when it set the item.
using ModalFilterProc = Boolean (*)(DialogRef dialog, EventRecord* event, short* item);
// A key function consulted for keys the filter does not handle; its low 16 bits become the item.
using KeyDownFunc = unsigned long (*)(EventRecord* event);

// The dialog run itself: hands each event of the event source to the filter until it reports an
// item. A test may replace it (a scripted run); null restores this one.
using ModalDialogRunner = void (*)(ModalFilterProc filter, short* item);
void setModalDialogRunner(ModalDialogRunner runner);
void ModalDialog(ModalFilterProc filter, short* item);
// The dialog whose filter runs now (null outside a run).
DialogRef filteredDialog();

class ModalDialogFilter {
public:
    explicit ModalDialogFilter(DialogRef dialog);
    ModalDialogFilter();
    ModalDialogFilter(const ModalDialogFilter&) = delete;
    ModalDialogFilter& operator=(const ModalDialogFilter&) = delete;
    virtual ~ModalDialogFilter();

    // Clears the flag byte and runs the dialog with the filter procedure; stores the item hit.
    virtual void MyModalDialog(void* unused, short* item);
    // The idle turns then run without redrawing the screen.
    virtual void NoReDrawScreen();
    virtual void SetMyUPP(ModalFilterProc proc);
    virtual void SetMyKeyDownFunc(KeyDownFunc fn);

    static void SetGoAwayItemNo(int item);
    // Reported for a close-box click when the dialog has no cancel item; 0 by default.
    static short s_goAwayItemNo;

    DialogRef dialog() const { return fDialog; }
    ModalFilterProc filterProc() const { return fFilter; }

protected:
    DialogRef fDialog = nullptr;
    ModalFilterProc fFilter = nullptr;
    ModalFilterProc fCustom = nullptr;
    UInt8 fFlag = 0;
};

// A dialog that floats: its window becomes modal and the idle turns redraw the screen.
class ModalDialogFilterFloat : public ModalDialogFilter {
public:
    explicit ModalDialogFilterFloat(DialogRef dialog);
};

// An alert: its window becomes modal, the screen is not redrawn, and the alarm is on while the
// filter lives.
class AlertDialogFilter : public ModalDialogFilter {
public:
    explicit AlertDialogFilter(DialogRef dialog);
    ~AlertDialogFilter() override;
};

// The alarm of the alerts: error signal on and "RRB" to the in-line loader; off sends "RR0",
// switches the buzzer and the error signal off and drops the controller's pending input.
void alarmAlertOn();
void alarmAlertOff();

// The standard filter of the older modal dialogs.
Boolean MyStdDPFilter(DialogRef dialog, EventRecord* event, short* item);

// The toolkit's standard filter: Return and Enter give the default item, Escape the cancel item.
Boolean MyModalFilterX(DialogRef dialog, EventRecord* event, short* item);
// One idle turn first; the controller's return code answers item 1, else the standard filter.
Boolean serialModalFilterX(DialogRef dialog, EventRecord* event, short* item);

// Alerts with an icon (1000 stop, 1001 note, 1002 caution) and a Pascal text; 1, 2 or 67.
short myStopNoteAlert(short resourceNumber, short iconNumber, ConstStr255Param text, short textItem);
short myStopAlert(short resourceNumber, ConstStr255Param text);
short myNoteAlert(short resourceNumber, ConstStr255Param text);
// The two texts joined, cut to 255 characters.
short myCaution(short resourceNumber, ConstStr255Param text1, ConstStr255Param text2);

// Opens the global view's result settings panel; true when it was confirmed.
Boolean doGVResultSet();

} // namespace q7n::ui

// True: the idle turns of the filter run without redrawing the screen.
extern Boolean redrawscreenFlagForModalDialogFilter;
extern q7n::ui::KeyDownFunc gKeyDownFunc;
