// The marking thread, written as a coroutine: every `co_await Yield{}` hands control back to
// doBadMarking's loop, and the next step of the cooperative thread resumes it there. The
// coroutine frame lives from the first step to the end of the thread (or abandonMarkingThread);
// one marking thread runs at a time.
#include "inspection/marking/marking_thread.h"

#include <algorithm>
#include <coroutine>
#include <cstdlib>
#include <exception>
#include <vector>

#include "camera/digital_zoom.h"
#include "camera/live_capture.h"
#include "camera/up_down_cam.h"
#include "checks/matching/template_diff.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/picture_worlds.h"
#include "inspection/board_position.h"
#include "inspection/board_view_port.h"
#include "inspection/marker_kernels.h"
#include "inspection/markers/position_aid.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/marking/marking_prefs.h"
#include "inspection/view_zoom.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/loader_channel.h"
#include "machine/machine_events.h"
#include "machine/modem_line.h"
#include "machine/run_port.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/group_editing.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/ui/sounds.h"

// The marking's settings by name.
using namespace q7n::marking;

namespace {

// The handle is the only link to the coroutine frame and this struct has no destructor, so the
// frame is freed by whoever keeps the handle. markingThread moves it into gTask and dropTask
// destroys it.
struct MarkingTask {
    struct promise_type {
        MarkingTask get_return_object() {
            return MarkingTask{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        // The body does not run when runMarking is called, only at the first resume, so
        // markingThread can store the handle and the list before any marking happens.
        std::suspend_always initial_suspend() noexcept { return {}; }
        // The finished coroutine stays suspended here instead of freeing its frame, which is what
        // lets markingThread still ask done() after the last resume and then destroy the frame
        // itself.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

// Back to the main-thread loop until the next step.
using Yield = std::suspend_always;

std::coroutine_handle<MarkingTask::promise_type> gTask;
// The list the suspended coroutine works on, held only for comparison: markingThread starts over
// when it is handed a different pointer. The coroutine keeps reading the list between steps, so
// the list must outlive it.
badNGList* gTaskList = nullptr;

constexpr SInt32 kSkipDistance = 20; // a mark this close to the last one in x and y is left out
constexpr SInt32 kRunGap = 1000;     // places further apart end a run of short strokes
constexpr SInt32 kOverMarkStep = 30; // the over-marking strokes above and below the mark
constexpr long kStrokeEvent = 11;
constexpr long kShortStrokeEvent = 22;
constexpr long kStrokeDelayTicks = 30;
constexpr short kMarkSound = 130;
// Bit 12 of the edit flags (+204) of an EP object: its last picture is to be learned as good.
constexpr UInt16 kLearnPending = 0x1000;

bool debugOn() {
    return markingHooks().options().debugLog;
}

unsigned millis() {
    return unsigned(q7n::time::microseconds() / 1000);
}

// The sign of the kind is dropped before the range test, so a negated kind still counts. The test
// relies on the marking position kinds being numbered without a foreign kind between kKindMKNG and
// kKindMKAW.
bool isMarkingPositionObject(OBJ** o) {
    if (!o) return false;
    const int kind = std::abs(int((**o).kind));
    return kind >= kKindMKNG && kind <= kKindMKAW;
}

// Raises the end flag that the main-thread loops poll. The list's result has to be set before this
// call, since a loop may read it once the flag is up.
void finish() {
    gReviewStopFFlamp = 0;
    *get_threadEnd() = 1;
}

// A failed move ends the thread: a break when the machine's error signal is up, else a moving
// error.
bool moveTo(badNGList* list, LongPoint t) {
    if (AptpX(t.h, t.v)) return true;
    list->result = readErrorSignal() ? kMarkingBreak : kMarkingMoveError;
    return false;
}

// The digital zoom for an object: on for a zoomed object that fits into the camera picture (any
// zoomed object when the board image is the live frame), off otherwise.
void zoomFor(OBJ** o) {
    bool on = false;
    if (o && ((**o).flags & kObjFlagZoomed)) {
        const q7n::inspection::ViewZoomState v = q7n::inspection::viewZoomState();
        const Rect& r = (**o).rect;
        const bool fits = r.left >= v.tvRect.left && r.top >= v.tvRect.top && r.right <= v.tvRect.right &&
                          r.bottom <= v.tvRect.bottom;
        on = !v.twoWorlds || fits;
    }
    q7n::camera::DZoom2(on ? 1 : 0);
}

// EP and SLBL objects are visited at their stored move position; for the other kinds the point is
// computed from the object. The object must not be null.
LongPoint reviewTarget(OBJ** o) {
    if ((**o).kind == kKindEP || (**o).kind == kKindSLBL) return LongPoint{(**o).moveX, (**o).moveY};
    return getObjRealLongPoint(o);
}

// The up-down camera at the place under review: the cell's manual focus stamp, else its
// autofocus stamp, else the height of the object's block.
void focusForReview(OBJ** o) {
    if (gMMCBIsTHT) return;
    const LongPoint cell{(**o).moveX, (**o).moveY};
    if (zFocusUpDownCell(cell, 3) != 0) return;
    if (zAutoFocusUpDownCell(cell, 6, o) != 0) return;
    cellUpDownCame(o);
}

// Both low bits of view3DFlags are needed, so 3 passes and 1 or 2 does not. Bit 1 of view3DOptions
// switches the view off again whatever the flags say.
bool threeDReview(OBJ** o) {
    const q7n::marking::MarkingOptions opt = markingHooks().options();
    return (opt.view3DFlags & 3) == 3 && q7n::obj::get<UInt8>(o, kObj3DInspection) != 0 &&
           !(opt.view3DOptions & 2);
}

// A side-view object (V45C) with stored pictures and a search margin: its pictures are found in the
// board image around it (stopping at a level of 0.85), and the found offset, in stage units, is
// how far the stage must follow. False when nothing was found.
bool view45Offset(OBJ** o, LongPoint* delta) {
    const UInt16 margins = (**o).searchMargins;
    if ((**o).kind != kKindV45C || (**o).picNum <= 0 || margins == 0 || !gWorld) return false;
    const Rect rect = (**o).rect;
    const short depth = GetPixDepth(GetGWorldPixMap(gWorld));
    const long n = std::min<long>((**o).picNum, q7n::obj::picSlotCapacity(o));
    std::vector<GWorldPtr> worlds;
    // Empty slots and pictures that give no world are skipped, so an index into worlds is not
    // necessarily a picture slot number.
    for (long i = 0; i < n; ++i)
        if (PicHandle pic = q7n::obj::picSlot(o, int(i)))
            if (GWorldPtr w = GetPictureWorld(pic, rect, depth)) worlds.push_back(w);
    if (worlds.empty()) return false;
    // The null entry ends the array for the search. It also makes worlds one longer than the
    // number of pictures, which the check on best below takes into account.
    worlds.push_back(nullptr);
    // The low byte is the horizontal margin and the high byte the vertical one: 0x0A14 widens the
    // search by 20 pixels left and right and by 10 above and below.
    const short mh = short(margins & 0xFF), mv = short(margins >> 8);
    Rect search{short(rect.top - mv), short(rect.left - mh), short(rect.bottom + mv), short(rect.right + mh)};
    Rect pattern = rect;
    std::vector<Point> offsets(worlds.size(), Point{0, 0});
    short best = -1;
    const int level = cvVecFind16_Scale(gWorld, worlds.data(), &search, &pattern, offsets.data(), &best,
                                        float(getFindScale(&pattern)), 0.85f);
    // The worlds were created for this search alone and are released before any of the returns
    // below; the offsets live in their own vector and stay valid.
    for (GWorldPtr w : worlds)
        if (w) DisposeGWorld(w);
    // With three pictures worlds holds four entries, so best may be 0 to 2; 3 would be the closing
    // null and is refused like a failed search.
    if (level <= -100 || best < 0 || std::size_t(best) + 1 >= worlds.size()) return false;
    const Point found = offsets[std::size_t(best)];
    const bool zoomed = ((**o).flags & kObjFlagZoomed) != 0;
    SInt32 resolution = pref(kPrefResolution);
    if (resolution == 0) resolution = 200;
    // Turns pixels into stage units, a zoomed pixel counting half as much. An offset of 10 at
    // resolution 200 gives 10 * 1000 / 200 = 50 units, or 25 when zoomed. The division drops any
    // fraction, so a small offset can come out as 0 and then reads as nothing found.
    const long scale = zoomed ? 500 : 1000;
    delta->h = SInt32(long(found.h) * scale / resolution);
    delta->v = SInt32(long(found.v) * scale / resolution);
    return delta->h != 0 || delta->v != 0;
}

// Moves to the place under review and asks the main loop for the 3D view it wants. False when the
// move failed (the list's result says why).
bool reviewStep(badNGList* list, const NGPointEntry& e, int j) {
    // Counted before the move, so a place whose move fails is included. The Previous branch of
    // runMarking depends on this increment when it takes 2 off.
    list->position += 1;
    OBJ** o = e.object;
    if (!o) return moveTo(list, LongPoint{e.x, e.y});
    updateSubAid(o);
    LongPoint target = reviewTarget(o);
    zoomFor(o);
    focusForReview(o);
    // For a PACK the 3D view may belong to a child with a 3D defect. Only the view follows that
    // child; the stage target, zoom and focus stay those of the pack.
    OBJ** shown = o;
    if (threeDReview(o)) {
        markingHooks().set3DReturnPoint(target);
        if ((**o).kind == kKindPACK)
            if (OBJ** child = check3DNGinPack(o)) shown = child;
    }
    if (!moveTo(list, target)) return false;
    if (debugOn())
        DebugPrintfWithTime(" >>APTP3D:%d,%d,type:%d,i:%d: %u", int(target.h), int(target.v), int((**o).kind),
                            j, millis());
    if (isOpening3DView(shown) || isDemoDe3DView(shown)) {
        // The 87 ms wait comes before the grab, and the grab before g3DObj is set, so the picture
        // is already taken when the main loop is told which object to show.
        q7n::time::sleepMicros(87'000);
        capture();
        const int code = UInt16((**shown).ngCode) & 0xFF;
        g3DObj = shown;
        // Only the low byte of the code counts: 57, 58 and 59 ask for view 1, any other code for
        // view 2.
        gRealCheck3DView = code >= 57 && code <= 59 ? 1 : 2;
    } else {
        gRealCheck3DView = 2;
    }
    LongPoint delta{0, 0};
    // The search runs after the first move. The offset found is subtracted from the target and the
    // stage moves a second time: a target of 5000 with an offset of 50 goes to 4950.
    if (view45Offset(o, &delta)) {
        target.h -= delta.h;
        target.v -= delta.v;
        if (debugOn())
            DebugPrintfWithTime(" >>AptpX view45:%d,%d %u", int(target.h), int(target.v), millis());
        if (!moveTo(list, target)) return false;
    }
    return true;
}

// Over-marking: short strokes 30 units above and below the mark, then back onto it.
bool overMark(badNGList* list, LongPoint t) {
    // For a mark at v = 4000 the short strokes fall at 3970 and 4030, then the stage returns to
    // 4000. The stroke on the mark itself is left to the caller, which is why the last move must
    // succeed too.
    for (SInt32 dy : {-kOverMarkStep, kOverMarkStep}) {
        const LongPoint p{t.h, t.v + dy};
        if (!moveTo(list, p)) return false;
        if (debugOn()) DebugPrintfWithTime(" >>AptpX(%d):%d,%d %u", 1282, int(p.h), int(p.v), millis());
        if (!eventOut(kShortStrokeEvent)) {
            list->result = kMarkingStrokeError;
            return false;
        }
    }
    return moveTo(list, t);
}

// A machine-button line waiting on the controller line; a remote-control key goes to the button
// handler.
bool machineButtonWaiting() {
    if (GetModemLenLen() <= 1) return false;
    char line[257] = {};
    if (!GetModemLine(line)) return false;
    // Leading prompt characters are skipped, so ">>^" is seen as a line starting with '^'. Such a
    // line is handed on and answered with false, because it must not end the marking.
    const char* text = line;
    while (*text == '>') ++text;
    if (*text == '^') {
        markingHooks().machineButton(text);
        return false;
    }
    const q7n::machine::EventLine ev = q7n::machine::parseEventLine(text);
    // Only a well-formed event that is not an error and carries a letter counts as a button; other
    // lines leave the marking running.
    return ev.isEvent && !ev.isError && ev.letter != 0;
}

enum class Decision { Good, NG, Previous, Next, End, Stop, Other };

bool letterModeOn() {
    return pref(kPrefTenKeyLetterMode) == 2 && pref(kPrefAutoReviewMode) != 1;
}

Decision decisionOf(UInt16 code) {
    // Tested before the named buttons, so in letter mode the 26 codes 0x5C01 to 0x5C1A all mean
    // NG. Outside it only 0x5C01 of these gets that meaning from the range test below.
    if (letterModeOn() && code >= 0x5C01 && code <= 0x5C1A) return Decision::NG;
    switch (code) {
    case kScreenButtonGood:
    case kScreenButtonGoodKey:
        return Decision::Good;
    case kScreenButtonNG:
        return Decision::NG;
    case kScreenButtonPrevious:
        return Decision::Previous;
    case kScreenButtonNext:
        return Decision::Next;
    case kScreenButtonEnd:
        return Decision::End;
    case kScreenButtonStop:
        return Decision::Stop;
    default:
        // Takes the codes from 0x5200 to 0x5C00 whose low byte is 0: 0x5300 is NG, while 0x5301
        // falls through to Other.
        if ((code >= 0x5200 && code <= 0x5C00 && (code & 0xFF) == 0) || code == 0x5C01) return Decision::NG;
        return Decision::Other;
    }
}

void judgeGood(OBJ** o) {
    (**o).flags &= ~kObjFlagNG;
    (**o).ngCount = 0;
    // The object's own NG flag is already cleared when the group is handled. Objects outside a
    // group, with number 0, are judged alone.
    if (pref(kPrefGroupJudgement) != 0 && (**o).groupNo != 0) SetGroupOK(o);
}

void judgeNG(OBJ** o, UInt16 code) {
    // Tests the NG flag before it is set below, so the group is only touched when the object
    // changes from good to NG; repeating the judgement does not spread it again.
    if (pref(kPrefGroupJudgement) != 0 && (**o).groupNo != 0 && !q7n::marking::hasNGFlag(o)) {
        OBJ **first = nullptr, **last = nullptr;
        if (GetGroupObj(o, &first, &last) > 0)
            for (OBJ** m = first; m; m = q7n::obj::next(m)) {
                // Only members that hold an error picture become NG; the others keep their state.
                if ((**m).errPic != 0) (**m).flags |= kObjFlagNG;
                if (m == last) break;
            }
    }
    (**o).flags |= kObjFlagNG;
    if ((**o).kind == kKindEP) (**o).flags204 &= UInt16(~kLearnPending); // the defect is not learned
    SetTenKeyResult(o, code);
}

// The coordinate an edge pass holds constant. With both flags false, as in a pass over the places
// themselves, the mark follows the entry in x and y.
struct Pass {
    bool fixX = false, fixY = false;
    SInt32 x = 0, y = 0;
};

// Sorts the entries for edge pass i (0 top, 1 right, 2 bottom, 3 left) and gives the fixed
// coordinate of its marks.
Pass edgePass(badNGList* list, int i, LongRect edge, SInt32 offX, SInt32 offY) {
    Pass p;
    const bool horizontal = i == 0 || i == 2;
    // Reorders the list's own entries, so indexes from an earlier pass no longer name the same
    // place. Along the top and bottom the marks run in x order, along the sides in y order, and
    // equal places keep their order.
    std::stable_sort(list->entries, list->entries + list->pointCount,
                     [horizontal](const NGPointEntry& a, const NGPointEntry& b) {
                         return (horizontal ? compareLongPointX(&a, &b) : compareLongPointY(&a, &b)) < 0;
                     });
    switch (i) {
    case 0:
        p.fixY = true;
        // The marker offset is included here, so runMarking must not add it again to a fixed
        // coordinate: an edge at 500 with an offset of 30 puts the whole row at 530.
        p.y = edge.top + offY;
        break;
    case 1:
        p.fixX = true;
        p.x = edge.right + offX;
        break;
    case 2:
        p.fixY = true;
        p.y = edge.bottom + offY;
        break;
    default:
        p.fixX = true;
        p.x = edge.left + offX;
        break;
    }
    return p;
}

// One pass goes over the places themselves in mode 1, or one pass per chosen edge in mode 2. For
// each entry it reviews if asked, marks if judged so, then looks for a machine button. Every early
// exit sets the result before finish(), which tells the waiting loop. Count, mode, edges and
// offsets are read once at the start, so changing them in the list later has no effect, while
// reviewKind is read afresh for each entry.
MarkingTask runMarking(badNGList* list) {
    const SInt32 count = list->pointCount;
    const SInt32 markMode = list->markMode;
    const SInt32 edgeMask = list->edgeMask;
    const SInt32 offX = list->markerOffsetX, offY = list->markerOffsetY;
    const LongRect edge = list->edgeRect;
    gReviewStopFFlamp = 0;
    LongPoint last{0, 0};
    list->result = kMarkingFinished;
    gSDXErrorBuf[0] = 0;
    const int passes = markMode == 2 ? 4 : 1;
    int sorts = 0;
    for (int pass = 0; pass < passes; ++pass) {
        Pass fixed;
        if (markMode == 1) {
            sortNgPoints(list, pref(kPrefNgSortKey));
        } else {
            // Bit n of the mask selects edge n: a mask of 5 (bits 0 and 2) runs top and bottom and
            // skips both sides.
            if (!(edgeMask & (1 << pass))) continue;
            fixed = edgePass(list, pass, edge, offX, offY);
        }
        // Counts the passes really run, not the edge number. With a mask of 6 the first pass is
        // edge 1 but sorts is 1, so the review still takes place, and only in that pass.
        ++sorts;
        for (int j = 0; j < count;) {
            list->passNumber = sorts;
            const NGPointEntry e = list->entries[j];
            OBJ** o = e.object;
            list->currentObject = o;
            bool mark = o ? q7n::marking::hasNGFlag(o) : true;
            const SInt32 kind = list->reviewKind;
            if (sorts == 1 && (kind == kBadMarkingReviewThenMark || kind == kBadMarkingReviewOnly)) {
                if (!reviewStep(list, e, j)) {
                    finish();
                    co_return;
                }
                // Cleared after the stage has arrived, so a press made during the move does not
                // judge a place the operator has not yet seen. The coroutine then yields until
                // another part stores a code.
                screenButton = kScreenButtonNone;
                while (screenButton == kScreenButtonNone) co_await Yield{};
                const UInt16 code = screenButton;
                Decision d = decisionOf(code);
                // At either end of the list there is no entry to step to, so the press becomes
                // Other and j stays within 0 to count - 1.
                if (d == Decision::Previous && j == 0) d = Decision::Other;
                if (d == Decision::Next && j == count - 1) d = Decision::Other;
                switch (d) {
                case Decision::Good:
                    if (o) judgeGood(o);
                    mark = markingHooks().options().markGoodToo && hasMarkingUnit() != 0;
                    break;
                case Decision::NG:
                    if (o) judgeNG(o, code);
                    // NG sets the object's state in any case; a mark also needs a marking unit and
                    // a review that is followed by marking.
                    mark = hasMarkingUnit() != 0 && kind != kBadMarkingReviewOnly;
                    break;
                case Decision::Previous:
                    --j;
                    // Two are taken off because reviewStep adds one again: from position 5 this
                    // gives 3, and the place before is shown as 4.
                    list->position -= 2;
                    screenButton = kScreenButtonNone;
                    continue;
                case Decision::Next:
                    ++j;
                    screenButton = kScreenButtonNone;
                    continue;
                case Decision::End:
                    if (kind != kBadMarkingReviewThenMark) {
                        finish();
                        co_return;
                    }
                    // Since reviewKind is read again for each entry, the later ones skip the
                    // review and are marked by their NG flag. This entry is marked whatever its
                    // flag says.
                    list->reviewKind = kBadMarkingMark; // the rest is marked without review
                    mark = true;
                    break;
                case Decision::Stop:
                    list->result = kMarkingStopButton;
                    finish();
                    co_return;
                case Decision::Other:
                    mark = true;
                    break;
                }
                screenButton = kScreenButtonNone;
            } else {
                // Without a review there is still one yield per entry, so the main loop can run
                // the camera and events between marks.
                co_await Yield{};
            }

            // An entry at exactly (0, 0) holds no place to mark and is passed over; an entry with
            // only one zero coordinate is still marked.
            if (mark && !(e.x == 0 && e.y == 0)) {
                LongPoint t{fixed.fixX ? fixed.x : e.x + offX, fixed.fixY ? fixed.y : e.y + offY};
                // Left out only when both distances are 20 or less: after a mark at (1000, 2000),
                // (1015, 2020) is skipped and (1021, 2000) is marked. The comparison uses the
                // final targets, so it also catches places that fall together on an edge, and it
                // carries over between passes.
                if (std::abs(t.h - last.h) > kSkipDistance || std::abs(t.v - last.v) > kSkipDistance) {
                    zoomFor(o);
                    const bool type2 = getControlerType() == 2;
                    const bool positionObject = type2 && isMarkingPositionObject(o);
                    bool lastOfRun = true;
                    if (positionObject) {
                        if (GetVelkoraInlineType() == 0)
                            t = reachableMarkingTarget(t, LongPoint{offX, offY}, pref(kPrefStageExtentX),
                                                       pref(kPrefStageExtentY));
                        if (j + 1 < count) {
                            const NGPointEntry& n = list->entries[j + 1];
                            // A next place exactly 1000 away still belongs to the run, 1001 ends
                            // it. The list's last entry keeps true, so a run closes with the
                            // normal stroke and the places before it get the short one.
                            lastOfRun = std::abs(n.x - e.x) > kRunGap || std::abs(n.y - e.y) > kRunGap;
                        }
                    }
                    if (!moveTo(list, t)) {
                        finish();
                        co_return;
                    }
                    if (debugOn())
                        DebugPrintfWithTime(" >>AptpX(%d):%d,%d %u", 1234, int(t.h), int(t.v), millis());
                    // A review without marking still moves the stage here but makes no stroke.
                    // reviewKind is read from the list because End may have changed it since the
                    // entry began.
                    if (list->reviewKind != kBadMarkingReviewOnly) {
                        const long stroke = positionObject && !lastOfRun ? kShortStrokeEvent : kStrokeEvent;
                        if (type2 && gOverMarking && !overMark(list, t)) {
                            finish();
                            co_return;
                        }
                        capture();
                        doSound(kMarkSound);
                        delay(kStrokeDelayTicks);
                        if (!eventOut(stroke)) {
                            list->result = kMarkingStrokeError;
                            finish();
                            co_return;
                        }
                    }
                    // Asked after the stroke, so the mark in progress is completed before a break
                    // ends the thread.
                    if (q7n::machine::runPort().inspectBreak() != 0) {
                        list->result = kMarkingBreak;
                        finish();
                        co_return;
                    }
                    // Set only once the move and any stroke have succeeded, so skipped entries do
                    // not shift the point that later ones are measured from.
                    last = t;
                }
            }
            if (machineButtonWaiting()) {
                list->result = kMarkingMachineButton;
                finish();
                co_return;
            }
            ++j;
        }
    }
    list->result = kMarkingFinished;
    finish();
}

// Destroying the frame is only allowed while the coroutine is suspended. The handle is cleared
// with it, since a handle to a destroyed frame may not be resumed or asked for done().
void dropTask() {
    if (gTask) gTask.destroy();
    gTask = {};
    gTaskList = nullptr;
}

} // namespace

// A marker offset narrows the range on the side it points from, with an extra margin horizontally
// only. For an extent of 40000 and an offset of 500, left becomes 500 + 2000 = 2500, so 2400 is
// out of reach; for 50000 and -500, right becomes 48500. The limits themselves are within reach,
// and a point outside is answered with (-10000, -10000).
LongPoint reachableMarkingTarget(LongPoint target, LongPoint markerOffset, SInt32 extentX, SInt32 extentY) {
    const long margin = extentX < 45000 ? 2000 : 1000;
    long left = 0, right = extentX, top = 0, bottom = extentY;
    if (markerOffset.h > 0) left += markerOffset.h + margin;
    if (markerOffset.h < 0) right -= -long(markerOffset.h) + margin;
    if (markerOffset.v > 0) top += markerOffset.v;
    if (markerOffset.v < 0) bottom -= -long(markerOffset.v);
    if (target.h < left || target.h > right || target.v < top || target.v > bottom)
        return LongPoint{-10000, -10000};
    return target;
}

// One call is one step: it resumes the coroutine up to its next yield and returns the argument
// while there is more to do, or null once it has ended. A new list drops a coroutine still
// suspended on the old one without raising the end flag. A null list raises the flag at once, so a
// loop waiting for the end does not hang.
void* markingThread(void* argument) {
    auto* list = static_cast<badNGList*>(argument);
    if (!list) {
        finish();
        return nullptr;
    }
    if (!gTask || gTaskList != list) {
        dropTask();
        gTask = runMarking(list).handle;
        gTaskList = list;
    }
    gTask.resume();
    if (!gTask.done()) return argument;
    dropTask();
    return nullptr;
}

// Does nothing when no thread is running, so the end flag is not raised then. It must be called
// from outside the coroutine, between two steps, because it destroys the frame.
void abandonMarkingThread() {
    if (!gTask) return;
    dropTask();
    finish();
}
