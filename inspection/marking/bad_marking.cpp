// The bad-marking sequence. doBadMarking owns the list and the thread for one sequence: it builds
// the list, starts the marking thread, and runs its own loop on the main thread, stepping the
// thread once per pass, until the thread sets threadEnd.
#include "inspection/marking/bad_marking.h"

#include <cstdlib>

#include "camera/digital_zoom.h"
#include "camera/doal_lighting.h"
#include "camera/live_capture.h"
#include "camera/up_down_cam.h"
#include "inspection/board_view_port.h"
#include "inspection/marker_kernels.h"
#include "inspection/markers/position_aid.h"
#include "inspection/marking/marking_prefs.h"
#include "inspection/marking/marking_thread.h"
#include "inspection/results/result_text.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "machine/command_channel.h"
#include "machine/controller_errors.h"
#include "machine/controller_identity.h"
#include "machine/fixed_positions.h"
#include "machine/linear_encoder.h"
#include "machine/machine_events.h"
#include "model/objects/obj_lists.h"
#include "model/shell_state.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/services/cooperative_threads.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/ui/keyboard_mouse.h"

// The marking's settings by name.
using namespace q7n::marking;

Q7N_HOOK_BAG(q7n::marking::MarkingHooks)

SInt16 gHasMarkingUnit = 0;
UInt8 gMarkingPosFlag = 0;
SInt16 gOverMarking = 0;
UInt8 myJob = 0;
SInt32 gDeltaX = 0;
SInt32 gDeltaY = 0;
OBJ** g3DObj = nullptr;
SInt32 gRealCheck3DView = 0;
OBJ** actualObj = nullptr;
SInt16 last_fwGainIndex = 0;
UInt16 screenButton = 0;
UInt8 gReviewStopFFlamp = 0;
UInt8 nowDoBadMarking = 0;
UInt8 showDetailButton = 0;

namespace {

void alert(const char* text) {
    doStopAlert2(q7n::PascalString(text).bytes);
}

// The four corners of the board edges for the kind that marks them; a corner whose mask bit is
// clear stays (0, 0) and is skipped. Mask 0 marks the first corner alone.
badNGList* cornerList(WindowRef window, SInt32 mask) {
    const int count = mask == 0 ? 1 : 4;
    badNGList* list = newBadNGList(window, count);
    if (!list) return nullptr;
    const LongRect r = q7n::marking::configEdgeRect();
    const LongPoint corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    for (int i = 0; i < count; ++i)
        if (mask == 0 || (mask & (1 << i))) {
            list->entries[i].x = corners[i].h;
            list->entries[i].y = corners[i].v;
        }
    return list;
}

// The up-down camera for the object now under review: the cell's manual focus stamp, else its
// autofocus stamp, else the block's own height (1 when it keeps 0) or the zero point.
void focusForPicture(OBJ** o) {
    if (!o || gHasUpDownCam == 0) return;
    const LongPoint cell{(**o).moveX, (**o).moveY};
    if (zFocusUpDownCell(cell, 1) != 0) return;
    if (zAutoFocusUpDownCell(cell, 3, o) != 0) return;
    if ((**o).blockNo == 0) {
        moveUpDownCamZeroPoint(0);
    } else if ((**o).blockFlags & kObjBlockSpecial) {
        const SInt32 h = (**o).zMovePoint;
        moveUpDownCam2(h == 0 ? 1 : h, 0);
    } else {
        moveUpDownCam2(0, 0);
    }
}

// The main loop's share of a pass after the thread moved on to another place: a fresh picture of
// the place for the review.
void freshPicture(badNGList* list) {
    if (list->result != kMarkingMoveError) focusForPicture(list->currentObject);
    capture();
    AdjustPositionWithEncoder();
    list->newPicture |= 1;
}

void showErrorText() {
    if (gSDXErrorBuf[0] == 0) return;
    const short code = short(std::atoi(gSDXErrorBuf));
    doSDXError(code, gSDXErrorBuf);
    gSDXErrorBuf[0] = 0;
}

void serve3DRequest() {
    if (gRealCheck3DView == 1) markingHooks().open3DReviewView(g3DObj);
    if (gRealCheck3DView == 2) markingHooks().close3DReviewView();
    gRealCheck3DView = 0;
    g3DObj = nullptr;
}

bool isReviewKind(SInt32 kind) {
    return kind == kBadMarkingReviewThenMark || kind == kBadMarkingReviewOnly;
}

// The automatic review: after four rounds without a decision the place is judged NG. The count
// holds while a repeat run is within 120 ticks of the last automatic decision, or a demonstration
// 3D object within 300.
struct AutoReview {
    int rounds = 0;
    UInt32 lastTick = 0;

    void pass(badNGList* list) {
        if ((pref(kPrefAutoReviewMode) & 0xFF) == 0) return;
        const UInt32 now = q7n::time::ticks();
        const bool hold = (::getContRun() == 2 && now - lastTick < 120) ||
                          (isDemoDe3DView(list->currentObject) && now - lastTick < 300);
        rounds = hold ? 0 : rounds + 1;
        if (rounds >= 4 && screenButton == kScreenButtonNone) {
            screenButton = kScreenButtonNG;
            if (markingHooks().options().debugLog) DebugPrintfWithTime("screenButton = kScreenButtonNG");
            lastTick = now;
            rounds = 0;
        }
    }
};

void giveOwedReviewEnd(badNGList* list) {
    if (list && list->reviewSignalPending) {
        eventOut(20);
        list->reviewSignalPending = 0;
    }
}

// The hidden bad-mark and marking-position objects between the review and the edge marking.
bool isMarkKind(SInt16 kind) {
    return kind == kKindBADM || kind == kKindLBADM || kind == kKindB_NB || kind == kKindMKNG ||
           kind == kKindMKOK || kind == kKindMKAW;
}

void hideMarkObjects() {
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
        if (isMarkKind((**o).kind)) (**o).flags |= kObjFlagHidden;
}

void showMarkObjects() {
    // An object whose undo mark is 1 was deleted and is only kept for the undo: it stays hidden.
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
        if (isMarkKind((**o).kind) && ((**o).flags & kObjFlagHidden) && (**o).undoMark != 1)
            (**o).flags &= ~kObjFlagHidden;
}

} // namespace

Boolean doMarkingCap(Boolean open) {
    const q7n::marking::MarkingOptions o = markingHooks().options();
    if (o.markingCapEnable1 == 0 && o.markingCapEnable2 == 0 && getControlerType() == 3) return true;
    if (!movePenHomePosition(nullptr)) return true;
    return eventOut(open ? 13 : 15);
}

Boolean doBadMarking(WindowRef window, short kind) {
    myJob = 1;
    last_fwGainIndex = 0;
    SInt32 markMode = 1;
    if (kind != kBadMarkingReviewOnly) {
        if (hasMarkingUnit() == 0 || (kind != kBadMarkingCorners && myConfig[kConfigMarkingMode] == 0) ||
            (kind != kBadMarkingCorners && myConfig[kConfigMarkingMode] == 2 &&
             !q7n::marking::allEdgesSet())) {
            myJob = 0;
            return true;
        }
        if (kind != kBadMarkingCorners) markMode = myConfig[kConfigMarkingMode];
        if (!doMarkingCap(true)) {
            myJob = 0;
            return false;
        }
    }
    *get_threadEnd() = 0;

    badNGList* list = nullptr;
    if (kind == kBadMarkingCorners) {
        list = cornerList(window, myConfig[kConfigEdgeMask]);
        if (list) {
            list->edgeMask = myConfig[kConfigEdgeMask];
            list->markMode = 1;
            g4ConerMaked = 1;
        }
    } else {
        list = pref(kPrefReviewAllObjects) != 0 ? getOkNgPoint(window)
                                                : getNgPoint(window, markMode, kind == kBadMarkingMark);
        if (list) {
            list->markMode = markMode;
            list->edgeMask = myConfig[kConfigEdgeMask];
        }
    }

    Thread thread{0, nullptr};
    if (list) {
        list->markerOffsetX = pref(kPrefMarkerOffsetX);
        list->markerOffsetY = pref(kPrefMarkerOffsetY);
        list->edgeRect = q7n::marking::configEdgeRect();
        list->reviewKind = kind;
        if (kind == kBadMarkingMark && checkTooManyNgs(getBadMarkingNum())) remakeNgPoint(list);
        if (isReviewKind(kind)) {
            screenButton = kScreenButtonNone;
            markingHooks().openReviewEditor(list);
        }
        abandonMarkingThread(); // one left by a caller that disposed of its thread early
        *get_threadEnd() = 0;
        if (newThread(&thread, markingThread, list) != 0) *get_threadEnd() = 1;
        showDetailButton = 1;
        nowDoBadMarking = 1;
        list->firstShow = 1;
        list->sendPicturePending = 1;
        markingHooks().SolderBall_InitDrawResult();

        AutoReview autoReview;
        autoReview.lastTick = q7n::time::ticks();
        OBJ** previewed = nullptr;
        bool pictureUpdated = false;
        // While marking without review the cursor turns between two pictures every 16 ticks.
        UInt32 cursorTick = q7n::time::ticks();
        short cursor = 169;
        while (!*get_threadEnd()) {
            // A quit under way (a signal or the menu) breaks the sequence off: the review of
            // every place left would hold the quit far beyond its patience, and nobody is there
            // to answer it.
            if (gQuit != 0) {
                list->result = kMarkingBreak;
                break;
            }
            if (isReviewKind(list->reviewKind)) {
                screenButton = markingHooks().reviewCommand(list);
                if (screenButton != kScreenButtonNone) {
                    actualObj = list->currentObject;
                } else if (list->currentObject != previewed) {
                    previewed = list->currentObject;
                    q7n::inspection::shellPort().preViewPicWdPic(previewed);
                }
            }
            if (pictureUpdated) {
                pictureUpdated = false;
                if (pref(kPrefReviewAllObjects) != 0) drawCommentMsg(list->currentObject);
            }
            if (screenButton == kScreenButtonEnd && list->reviewKind != kBadMarkingReviewThenMark)
                *get_threadEnd() = 1;
            autoReview.pass(list);
            giveOwedReviewEnd(list);
            if ((list->reviewKind == kBadMarkingMark || list->reviewKind == kBadMarkingCorners) &&
                q7n::time::ticks() - cursorTick >= 16) {
                cursorTick = q7n::time::ticks();
                cursor = cursor == 168 ? 169 : 168;
                ::setCursor(cursor);
            }
            const UInt16 before = screenButton;
            q7n::threads::stepCooperativeThreads();
            showErrorText();
            serve3DRequest();
            if (screenButton != before) {
                if (markingHooks().options().debugLog) DebugPrintfWithTime("doBadMarking:buttonChanged");
                freshPicture(list);
                pictureUpdated = true;
            }
        }
    }

    // The end, with or without a list.
    giveOwedReviewEnd(list);
    disposeThread(&thread);
    abandonMarkingThread();
    resetSubAid();
    SInt32 result = kMarkingFinished;
    if (list) {
        result = list->result;
        switch (result) {
        case kMarkingStrokeError:
            alert("Marking Error");
            break;
        case kMarkingMoveError:
            alert("Moving Error");
            break;
        case kMarkingMachineButton:
            if (kind != kBadMarkingReviewOnly) alert("FindSerialEvent");
            break;
        case kMarkingStopButton:
            if (markingHooks().options().debugLog) DebugPrintfWithTime("ngListPtr->result == stop button");
            break;
        default:
            break;
        }
        disposeBadNGListPtr(list);
    }
    gOverMarking = 0;
    // The cap closes whatever the outcome; a sequence that was broken off answers false all the
    // same, so that the callers skip the marking that would follow it.
    bool capClosed = true;
    if (kind != kBadMarkingReviewOnly) capClosed = doMarkingCap(false);
    const bool answer = result == kMarkingFinished && capClosed;
    ::setCursor(0);
    q7n::camera::DZoom2(0);
    nowDoBadMarking = 0;
    if (gHasUpDownCam != 0 && gHasUpDownCam != 3) moveUpDownCam(0);
    myJob = 0;
    const bool stop = screenButton == kScreenButtonStop;
    markingHooks().setScreenButtonIsStop(stop ? 1 : 0);
    if (stop) markingHooks().CommandOperationStopRunEject(7, 6);
    return answer;
}

Boolean doBadMarking2(WindowRef window, short kind) {
    const SInt32 mode = myConfig[kConfigMarkingMode];
    const q7n::marking::MarkingOptions o = markingHooks().options();
    const SInt16 overMarking = SInt16(pref(kPrefOverMarking));
    const bool reviewThenEdges = o.reviewBeforeMarking && (mode == 2 || mode == 3) &&
                                 (kind == kBadMarkingMark || kind == kBadMarkingReviewThenMark) &&
                                 (mode == 3 || !(o.reviewOptionBits & 2));
    Boolean r = true;
    bool showAgain = true;
    // Cleared on both ways: a flag left from the last board's corners would otherwise skip this
    // board's edge marking after its review.
    g4ConerMaked = 0;
    if (reviewThenEdges) {
        myConfig[kConfigMarkingMode] = 1;
        gOverMarking = overMarking;
        const short first = (o.reviewOptionBits & 2) ? short(kBadMarkingMark)
                                                     : (mode == 2 ? short(kBadMarkingReviewOnly) : kind);
        r = doBadMarking(window, first);
        gOverMarking = 0;
        if (!r || g4ConerMaked) {
            showAgain = false;
        } else {
            hideMarkObjects();
            myConfig[kConfigMarkingMode] = 2;
            r = doBadMarking(window, kBadMarkingMark);
        }
    } else {
        if (mode & 1) gOverMarking = overMarking;
        if ((mode & 1) && !o.reviewBeforeMarking) myConfig[kConfigMarkingMode] = 1;
        r = doBadMarking(window, kind);
        if (mode == 3 && !o.reviewBeforeMarking && r && !g4ConerMaked) {
            myConfig[kConfigMarkingMode] = 2;
            r = doBadMarking(window, kBadMarkingMark);
        }
    }
    if (showAgain) showMarkObjects();
    gOverMarking = 0;
    myConfig[kConfigMarkingMode] = mode;
    ::SwitchWorld(UInt8(0));
    return r;
}

SInt16 hasMarkingUnit() {
    return gHasMarkingUnit;
}
void setHasMarkingUnit(SInt16 value) {
    gHasMarkingUnit = value;
}
UInt8 getMarkingEdit() {
    return gMarkingPosFlag;
}
void setMarkingEdit(UInt8 value) {
    gMarkingPosFlag = value;
}

long getWaitBadMarkingTime() {
    return long(pref(kPrefBadMarkingWaitTime)) * 60 / 100;
}

double getWaitBadMarkingAbsoluteTime() {
    return double(pref(kPrefBadMarkingWaitTime)) / 100.0;
}

namespace {

SInt32 resolutionOrDefault() {
    const SInt32 r = pref(kPrefResolution);
    return r == 0 ? 200 : r;
}

long realToPixel(long a) {
    return long(static_cast<long long>(a) * resolutionOrDefault() / 1000);
}

long pixelToReal(long a) {
    return long(static_cast<long long>(a) * 1000 / resolutionOrDefault());
}

} // namespace

void updateBadMarkingOffset(OBJ** obj, const Rect* previous) {
    if (!obj || !previous || ((**obj).badMarkX == 0 && (**obj).badMarkY == 0)) return;
    const Rect& now = (**obj).rect;
    const long prevH = (previous->left + previous->right) / 2, prevV = (previous->top + previous->bottom) / 2;
    const long nowH = (now.left + now.right) / 2, nowV = (now.top + now.bottom) / 2;
    (**obj).badMarkX = SInt16(pixelToReal(realToPixel((**obj).badMarkX) + prevH - nowH));
    (**obj).badMarkY = SInt16(pixelToReal(realToPixel((**obj).badMarkY) + prevV - nowV));
}

Boolean offsetMarkingLine(LongPoint delta) {
    if (!q7n::marking::allEdgesSet()) return false;
    myConfig[kConfigEdgeLeft] += delta.h;
    myConfig[kConfigEdgeRight] += delta.h;
    myConfig[kConfigEdgeTop] += delta.v;
    myConfig[kConfigEdgeBottom] += delta.v;
    ++upedconfig;
    return true;
}

void getMainWindowWheel(SInt32* dx, SInt32* dy) {
    if (dx) *dx = gDeltaX;
    if (dy) *dy = gDeltaY;
    gDeltaX = gDeltaY = 0;
}

bool myWheelWindowEventHandler(int axis, SInt32 delta) {
    gDeltaX = gDeltaY = 0;
    if (axis == 0)
        gDeltaY = delta;
    else
        gDeltaX = delta;
    return true;
}
