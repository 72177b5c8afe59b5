// The bad-marking sequence at the end of a board: review of the NG places by the operator and
// marking of the board by the pen the stage carries, the marker cap, the per-object marking
// offset and the board-edge marking line.
//
// doBadMarking runs its loop on the main thread and steps the marking thread at every yield; the
// two never run at the same time, so the state below needs no locks.
#pragma once

#include "inspection/marking/ng_points.h"
#include "inspection/marking/review_editor.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

// Kinds of a sequence.
enum BadMarkingKind : short {
    kBadMarkingMark = 1,
    kBadMarkingReviewThenMark = 2,
    kBadMarkingReviewOnly = 3,
    kBadMarkingCorners = 4,
};

// The operator's decision for the current place.
enum ScreenButtonCode : UInt16 {
    kScreenButtonNone = 0,
    kScreenButtonGood = 1,
    kScreenButtonGoodKey = 0x4100,
    kScreenButtonNG = 2,
    kScreenButtonPrevious = 3,
    kScreenButtonNext = 4,
    kScreenButtonEnd = 5,
    kScreenButtonStop = 0xFFFF,
};

extern SInt16 gHasMarkingUnit; // 0 none, 1 marking unit, 2 the unit that announces the review
extern UInt8 gMarkingPosFlag;
extern SInt16 gOverMarking;
extern UInt8 myJob;
extern SInt32 gDeltaX;
extern SInt32 gDeltaY;
extern OBJ** g3DObj;
extern SInt32 gRealCheck3DView; // 1 open the 3D review view for g3DObj, 2 close it
extern OBJ** actualObj;
extern SInt16 last_fwGainIndex;
extern UInt16 screenButton;
extern UInt8 gReviewStopFFlamp;
extern UInt8 nowDoBadMarking;
extern UInt8 showDetailButton;

// The whole end-of-board sequence: review, point marking and edge marking as configured.
Boolean doBadMarking2(WindowRef window, short kind);
// One sequence of the given kind; false when it was broken off.
Boolean doBadMarking(WindowRef window, short kind);
// Opens (true) or closes the marker cap.
Boolean doMarkingCap(Boolean open);

SInt16 hasMarkingUnit();
void setHasMarkingUnit(SInt16 value);
UInt8 getMarkingEdit();
void setMarkingEdit(UInt8 value);

// The time a marking stroke may take: ticks (hundredths x 60 / 100) and seconds.
long getWaitBadMarkingTime();
double getWaitBadMarkingAbsoluteTime();

// Keeps an object's marked place where it was on the board after its rectangle moved.
void updateBadMarkingOffset(OBJ** obj, const Rect* previous);
// Moves the board-edge marking line; false when the edges are not all set.
Boolean offsetMarkingLine(LongPoint delta);

// Returns and clears the main window's wheel deltas (either pointer may be null).
void getMainWindowWheel(SInt32* dx, SInt32* dy);
// The main window's wheel event: axis 0 vertical, 1 horizontal. While a sequence runs a
// non-zero delta wakes the review editor. Always handled.
bool myWheelWindowEventHandler(int axis, SInt32 delta);

namespace q7n::marking {

// Settings of the review and the marking unit that the marking settings panel and the review
// options keep. Until their owner registers, each is off.
struct MarkingOptions {
    bool reviewBeforeMarking = false; // the NG places are reviewed before the edges are marked
    SInt32 reviewOptionBits = 0;      // bit 1: the review is left out, the places are marked
    SInt32 markingCapEnable1 = 0;     // the marker cap is used
    SInt32 markingCapEnable2 = 0;
    bool markGoodToo = false; // a place the operator calls good is marked all the same
    bool debugLog = false;    // the marking's debug lines go to the log
    SInt32 view3DFlags = 0;   // bits 0 and 1: the 3D review view
    SInt32 view3DOptions = 0; // bit 1: no 3D review view during the review
};

// What the sequence and the marking settings ask of the layers above the inspection: the run's
// start mode, the loader's demonstration mode, the review editor, the board view's preview, the 3D
// review view, the OCR text input, the machine-button handler, the NC editor's stage jog, the overlay
// companion and the window toolkit. Until their owners register, the answers are those of a plain run without
// a main window.
struct MarkingHooks {
    static constexpr const char* kHookBag = "inspection.marking";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    Slot<MarkingOptions()> options{"options", [] { return MarkingOptions{}; }};
    // The run's start mode (2: a repeat run) is the run state's own getContRun
    // (inspection/run_state.h).
    // The review editor: opening it over the window, and the operator's command since the last
    // call (0 none); the scripted-command tests answer in its place.
    Slot<void(badNGList* list)> openReviewEditor{"openReviewEditor", openFlaseReportEditor};
    Slot<UInt16(badNGList* list)> reviewCommand{"reviewCommand", getCommandFlaseReportEditor};
    // Restarts the blinking of the solder-ball spots (no solder-ball drawing: nothing).
    Slot<void()> SolderBall_InitDrawResult{"SolderBall_InitDrawResult", [] {}};
    // An object is previewed in the board view through the inspection's shell port
    // (inspection/shell_port.h).
    // The 3D review view: its return point, opening it for an object, closing it.
    Slot<void(LongPoint p)> set3DReturnPoint{"set3DReturnPoint", [](LongPoint) {}};
    Slot<void(OBJ** obj)> open3DReviewView{"open3DReviewView", [](OBJ**) {}};
    Slot<void()> close3DReviewView{"close3DReviewView", [] {}};
    // (The panels that go with the NG list, such as the review's OCR text input, are board
    // listeners: inspection/board_listeners.h.)
    // Records whether the last sequence ended with Stop (1) or not (0); the flag is the result
    // banner's, which lives above the inspection.
    Slot<void(SInt16 stop)> setScreenButtonIsStop{"setScreenButtonIsStop", [](SInt16) {}};
    // A remote-control key read from the controller line during the marking.
    Slot<void(const char* line)> machineButton{"machineButton", [](const char*) {}};
    // The stop (7), run (6) and eject (4) operations on the command of the pass; the command that
    // follows. Without the run the operation asked for is the command.
    Slot<short(short operation, short cmd)> CommandOperationStopRunEject{
        "CommandOperationStopRunEject", [](short operation, short) { return operation; }};

    // The NC editor's stage jog from a drag at the global point of the window (no NC editor:
    // nothing).
    Slot<void(WindowRef window, Point global)> walkRoundForNCEdit{"walkRoundForNCEdit",
                                                                  [](WindowRef, Point) {}};
    // A four-character command ('show') to the overlay companion application when it is open
    // (none open: nothing is sent).
    Slot<void(UInt32 command)> overlayCommand{"overlayCommand", [](UInt32) {}};
    // What the older settings dialog's loop asks of the window toolkit: its select routine for a
    // click or key (true when an item was chosen, which it sets), the window and part under a
    // global point (3 content, 4 drag bar, 6 close box; 0 none), the close box followed until
    // the button is released (true when released inside) and a window dragged from a global
    // point. Without the toolkit there is no window and nothing is chosen.
    Slot<Boolean(const EventRecord* event, DialogPtr* dialog, short* item)> myDialogSelect{
        "myDialogSelect", [](const EventRecord*, DialogPtr* dialog, short* item) {
            if (dialog) *dialog = nullptr;
            if (item) *item = -1;
            return Boolean(false);
        }};
    Slot<short(Point where, WindowRef* window)> FindWindow{"FindWindow", [](Point, WindowRef* window) {
                                                               if (window) *window = nullptr;
                                                               return short(0);
                                                           }};
    Slot<Boolean(WindowRef window, Point where)> TrackGoAway{"TrackGoAway",
                                                             [](WindowRef, Point) { return Boolean(false); }};
    Slot<void(WindowRef window, Point start)> DragReferencedWindow{"DragReferencedWindow",
                                                                   [](WindowRef, Point) {}};
};

inline MarkingHooks& markingHooks() {
    return q7n::hooks::Hooks<MarkingHooks>::get();
}

} // namespace q7n::marking

extern template class q7n::hooks::Hooks<q7n::marking::MarkingHooks>;
