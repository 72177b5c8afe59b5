// The first-object phase of a board.
#include "inspection/run/first_object.h"

#include <cstdlib>
#include <vector>

#include "camera/ab_continuous_check.h"
#include "camera/camera_hooks.h"
#include "camera/camera_kind.h"
#include "camera/digital_zoom.h"
#include "camera/doal_lighting.h"
#include "camera/field_capture.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/shell_port.h"
#include "camera/up_down_cam.h"
#include "checks/matching/code39.h"
#include "checks/measure/corner_reference.h"
#include "inspection/block_queue.h"
#include "inspection/board_view_port.h"
#include "inspection/check_one.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "inspection/markers/sub_aid.h"
#include "inspection/ng_pictures.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/cell_order.h"
#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/run_queues.h"
#include "inspection/run/service_tools_port.h"
#include "inspection/run/step_machine.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "machine/barcode_reader.h"
#include "machine/calibration_port.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/side_lamp.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/clock.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::inspection {
namespace {

// Set by the judgements and read through isNG. The barcode and bad-mark steps clear it again, so
// that their own failure does not stay on the object as an NG.
constexpr UInt32 kFlagNG = 0x8;
constexpr UInt32 kFlagZoomed = 0x100000;
constexpr UInt32 kFlagFirstPhase = 0x400000;
// Exclusion flags: bits 1 and 2 keep a bad mark out of this phase.
constexpr UInt16 kExcludeBadMark = 0x6;
// Second flags word: skipped by a bad mark.
constexpr UInt16 kSkippedByBadMark = 0x10;
// Target-frame judges collected at once; a side with more is worked off over further ticks.
constexpr std::size_t kTargetFrameJudgesMax = 1024;

// The world shown in the main window.
void showWorld(GWorldPtr world) {
    // A null world draws nothing and leaves the window as it is.
    if (world) gWorld2gMainWin(world);
}
// The debug buffer approved and the window's buttons refreshed.
void refreshWindow() {
    q7n::camera::shellPort().approvalDebugBuffer();
    Button85();
}
// The world a zoomed object is judged in (the board world when it has none of its own).
GWorldPtr zoomedWorld(OBJ** obj, GWorldPtr world) {
    GWorldPtr own = q7n::camera::SwitchZoomUnZoomV3(obj);
    return own ? own : world;
}
// An error alert that is logged too.
void errorOut(const std::string& text) {
    const q7n::PascalString p(text);
    ::doErrorOut2(p.p());
}

FirstObjectHooks& hooks() {
    return firstObjectHooks();
}
// The prompt of the pipelined move, awaited for the move time; false when it did not come.
bool waitPendingMove() {
    // Only the answer 1 counts as the prompt; every other result is treated as not come. The
    // received line itself is dropped.
    ModemLine line;
    return ::waitPromptOnly(line, getAptpWiatTime(), delayPromAndSGIdle) == 1;
}
// Reads the Code 39 barcode of the object; false when unreadable. The reader fills a whole text
// of its own size.
bool readBarcode39(OBJ** obj, std::string* text) {
    char read[CBarCode::kTextSize] = {};
    const bool ok = ::ReadBarcode39(obj, read) != 0;
    // Ends the text inside the buffer even if the reader filled all of it, so the copy into the
    // string cannot run past the end. The text is handed back on a failed read too, so callers
    // must go by the result.
    read[CBarCode::kTextSize - 1] = 0;
    *text = read;
    return ok;
}
SInt16 prefWord(std::size_t offset) {
    return q7n::prefs::read<SInt16>(offset);
}
bool isNG(OBJ** o) {
    return ((**o).flags & kFlagNG) != 0;
}
bool finished(OBJ** o) {
    return (**o).inspected != 0;
}
bool zoomed(OBJ** o) {
    return ((**o).flags & kFlagZoomed) != 0;
}
LongPoint positionOf(OBJ** o) {
    return LongPoint{(**o).moveX, (**o).moveY};
}
// The group is written whenever targetFrameOf answers, even with the switch off, and stays
// untouched when it does not. Callers therefore preset it to 0 and must still test the result.
bool targetFrameOn(OBJ** o, SInt16* group = nullptr) {
    SInt16 g = 0;
    UInt8 on = 0;
    if (!::targetFrameOf(o, &g, &on)) return false;
    if (group) *group = g;
    return on != 0;
}
// The kind the phase sees: a target-frame judge whose switch is off is an ordinary object.
SInt16 phaseKind(OBJ** o) {
    // For example, a kKindB_NB object with its switch off becomes kKindRECT, so CheckFirstObject
    // skips the prelude and returns 2, leaving it to the field inspection.
    const SInt16 kind = (**o).kind;
    if (kind == kKindB_NB && !targetFrameOn(o)) return kKindRECT;
    return kind;
}
bool badMarksFirst() {
    return (q7n::prefs::read<UInt8>(1826) & 0x4) != 0;
}
void idleTwice() {
    doSGIdleIdle();
    doSGIdleIdle();
}

// The Z axis and the object's DOAL world before a bad mark or a side check is captured: the Z
// axis goes first unless it follows the move.
void prepareZAndWorld(OBJ** o) {
    // Counterpart of zFollows: gMMCBIsTHT decides which of the two moves the Z axis, so a caller
    // needs both, this one before the move and capture and zFollows after it. Dropping either
    // leaves one kind of machine without its Z move.
    if (!gMMCBIsTHT) ::zFocusUpDownCell(positionOf(o), 1);
    ::SwitchWorld(UInt8((**o).worldNo));
}
void zFollows(OBJ** o) {
    if (gMMCBIsTHT) ::zFocusUpDownCell(positionOf(o), 1);
}

// Gets the machine ready for the kinds this phase handles itself. It may turn k from a bad mark
// into kKindRECT, which sends the object to the field inspection, so the caller must choose its
// case by k afterwards. It returns 0 only when the prompt of a pending move did not come.
unsigned char prelude(OBJ** start, SInt16* k) {
    if (*k == kKindBADM) {
        if (!badMarksFirst()) {
            *k = kKindRECT;
        } else if (gHasSideCamera != 2) {
            // The next object of the same block decides: if it is a kKindMarker1, the mark is
            // judged now; if it is anything else, it is left to the fields. With no next object,
            // or one of another block, k stays kKindBADM.
            OBJ** following = q7n::obj::next(start);
            if (following && (**following).blockNo == (**start).blockNo)
                *k = (**following).kind == kKindMarker1 ? SInt16(kKindBADM) : SInt16(kKindRECT);
        }
    }
    // The prompt of the earlier move has to be collected before this phase sends its own moves.
    // gPendProm is cleared only once the prompt has come, so after a failed wait it still stands
    // as pending.
    if (*k != kKindRECT && gPendProm == '>') {
        if (!waitPendingMove()) return 0;
        gPendProm = 0;
    }
    // The position is changed together with the event, so later ticks do not send event 9 again
    // for the same stay at 4.
    if (gMyPosition == 4) {
        gMyPosition = 9;
        ::eventOut(9);
    }
    const long lamp = q7n::machine::gSideLampOnOff;
    // The lamp is switched only while no prompt is outstanding. Two captures and an idle step then
    // pass before the phase goes on to its own pictures.
    if (!gPendProm && (lamp == 1 || lamp == 2) && !gMMCBIs198_RGB) {
        q7n::machine::setSideLamp(0);
        capture();
        capture();
        doSGIdleIdle();
    }
    return 1;
}

unsigned char barcode(OBJ** start, WindowRef) {
    q7n::camera::DZoom2(0);
    ::SwitchWorld(UInt8((**start).worldNo));
    // A failed move returns before the object is touched, so it remains uninspected. An unreadable
    // barcode, in contrast, is marked inspected below and also returns 0, so the phase does not
    // come back to it.
    if (!q7n::camera::Aptp((**start).moveX, (**start).moveY)) return 0;
    std::string text;
    const bool read = readBarcode39(start, &text);
    if (read) q7n::machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber(text.c_str());
    (**start).flags = ((**start).flags | kFlagFirstPhase) & ~kFlagNG;
    (**start).inspected = 1;
    if (!read) {
        // A nonzero answer here ends the tick without the event and the alert; otherwise the
        // preference at 970 decides whether they are given.
        if (::readErrorSignal()) return 0;
        if (prefWord(970) != 0) {
            ::eventOut(5);
            errorOut("Barcode read error!");
        }
        return 0;
    }
    q7n::model::boardDisplay::drawMsg(text);
    return 1;
}

unsigned char badMarkFirst(OBJ** mark, WindowRef window, GWorldPtr world) {
    // Result 2 hands the tick to the field inspection. It covers a mark outside any block (block
    // 0), one excluded by its flags, and one finished or hidden; blockFlags 0x4, for example,
    // gives 0x4 & 0x6 = 0x4 and is left out.
    if ((**mark).blockNo == 0 || (UInt16((**mark).blockFlags) & kExcludeBadMark) || finished(mark) ||
        q7n::obj::isHidden(mark))
        return 2;
    prepareZAndWorld(mark);
    if (!q7n::camera::moveAndCaptre(window, world, positionOf(mark), Boolean(zoomed(mark)))) return 0;
    zFollows(mark);
    q7n::camera::DZoom2(zoomed(mark) ? 1 : 0);
    idleTwice();
    showWorld(world);
    // The same world is used for the judgement and for the error picture, so the registered
    // picture shows what was judged.
    GWorldPtr judged = zoomedWorld(mark, world);
    // A judgement the operator broke off stops the tick, as in the field loop.
    if (!::checkObjects(window, judged, mark)) return 0;
    (**mark).inspected = 1;
    ::SwitchWorld(0);
    // An NG mark drops its block instead of failing the board: the block is ignored, the mark is
    // flagged as skipped, and its own NG bit and code are cleared. The picture is registered
    // before that, while both are still set.
    if (isNG(mark)) {
        ::registErrorPic(mark, judged);
        q7n::inspection::ignoreThisBlock((**mark).blockNo, 1);
        (**mark).flags204 = UInt16((**mark).flags204 | kSkippedByBadMark);
        (**mark).flags &= ~kFlagNG;
        (**mark).ngCode = 0;
    }
    return 1;
}

// Builds the position aid from a marker and then decides whether the run stays with the present
// objects or calls popBlock. Sub aid is switched off first and registered for the marker's block
// only after the marker has passed. Results are those of CheckFirstObject: 0 stopped, 1 done, 3
// nothing follows, 4 marker NG.
unsigned char masterMarker(OBJ** marker, WindowRef window, GWorldPtr world) {
    ::enableSubAid(0);
    if (!::makePosAid(window, world, marker, UInt8(turboSw == 0 ? 1 : 0))) return 0;
    if (isNG(marker)) return 4;
    const SInt16 block = (**marker).blockNo;
    ::registSubAid(block);
    OBJ** n = q7n::obj::next(marker);
    if (!n) return 3;
    if (block != 0) {
        // A block's marker may be followed by one kKindMarker2, which is stepped over. If the
        // object after it is of the same block, that block still has work and no pop is made; with
        // marker and second marker in block 3 and the next object in block 4, popBlock is called.
        if ((**n).kind == kKindMarker2) {
            n = q7n::obj::next(n);
            if (!n) return 3;
        }
        if ((**n).blockNo == block) return 1;
        q7n::inspection::popBlock();
        return 1;
    }
    // Board markers (block 0) can be followed by a run of second and third markers. One NG among
    // them gives 4, and a list that ends with them gives 3.
    while ((**n).kind == kKindMarker2 || (**n).kind == kKindMarker3) {
        if (isNG(n)) return 4;
        n = q7n::obj::next(n);
        if (!n) return 3;
    }
    // Blocks wait until the objects outside them are done: one visible, unfinished object of block
    // 0 is enough to stay, and only without any is popBlock called.
    for (OBJ** o = n; o; o = q7n::obj::next(o))
        if (!q7n::obj::isHidden(o) && !finished(o) && (**o).blockNo == 0) return 1;
    q7n::inspection::popBlock();
    return 1;
}

unsigned char targetFramesPass(WindowRef window, GWorldPtr world) {
    std::vector<OBJ**> judges;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        SInt16 group = 0;
        // Leaving out finished judges is what lets a later pass go on with those beyond the limit.
        if ((**o).kind != kKindB_NB || finished(o) || !targetFrameOn(o, &group) || group == 0) continue;
        judges.push_back(o);
        if (judges.size() == kTargetFrameJudgesMax) {
            ::ErrorX(q7n::PascalString("TargetFrame is max 1024").p());
            break;
        }
    }
    if (!judges.empty()) std::qsort(judges.data(), judges.size(), sizeof(OBJ**), xysort);
    bool first = true;
    LongPoint last{};
    for (OBJ** o : judges) {
        ::SwitchWorld(UInt8((**o).worldNo));
        const LongPoint p = positionOf(o);
        // Consecutive judges at one position share a single move and capture. Positions (100,200),
        // (100,200), (300,200) make two moves for three judges.
        if (first || p.h != last.h || p.v != last.v) {
            if (!q7n::camera::moveAndCaptre(window, world, p, Boolean(zoomed(o)))) {
                runContFlag = 0;
                return 0;
            }
            idleTwice();
        }
        first = false;
        last = p;
        (**o).flags |= kFlagFirstPhase;
        // A judge counts as inspected only after its judgement and, when NG, its frames are
        // through. Stopping here therefore keeps the judges already done and leaves this one for a
        // later pass.
        if (!::checkObjOne(o)) return 0;
        if (isNG(o)) ::TragetFrames_NG_Job(o);
        (**o).inspected = 1;
    }
    return 1;
}

unsigned char afterSideCheck(WindowRef window, GWorldPtr world) {
    // The list head is fetched anew because sideCheck may have switched sides, and the tick's
    // start object then belongs to the other side's list. A leading kKindKADO object is stepped
    // over to reach the side-check object.
    OBJ** head = getHeadObj();
    if (head && (**head).kind == kKindKADO) head = q7n::obj::next(head);
    if (!head) return 0;
    (**head).inspected = 1;
    OBJ** n = q7n::obj::next(head);
    if (!n) return 0;
    // When only block objects follow the side check, the object to go on with comes from popBlock;
    // an empty answer stops the tick.
    if ((**n).blockNo != 0) {
        n = q7n::inspection::popBlock();
        if (!n) return 0;
    }
    if ((**n).kind != kKindMarker1) return 1;
    if (::inspectBreak(window)) return 0;
    // The marker search runs in the same tick, and its result, including 3 and 4, is passed on
    // unchanged.
    return masterMarker(n, window, world);
}

// The end of a side check that found no right side: the side the board started with again, and
// either the board ended as NG or the run stopped with the message.
unsigned char sideCheckMessage(short index, long startSide) {
    auto& h = hooks();
    // The text is built before gSide is put back, because messages 5 and 6 name the side just
    // tried. Starting on A, switching to B and finding its check object hidden gives message 6
    // with "B", and only then does gSide return to A.
    const std::string text = sideMessage(index, gSide);
    gSide = startSide;
    ::switchMarker(startSide);
    h.showSideButton(startSide);
    ::clearFinsh();
    runContFlag = 0;
    // With bit 0x20 set, the first side-check object of the restored side carries the NG and
    // result 4 ends the board. Without it, the error signal is switched on and off, the message is
    // shown and the tick stops.
    if (prefWord(2066) & 0x20) {
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
            if ((**o).kind == kKindIcon133 || (**o).kind == kKindIcon134) {
                (**o).flags |= kFlagNG;
                break;
            }
        }
        return 4;
    }
    ::writeErrorSignal(true);
    ::writeErrorSignal(false);
    errorOut(text);
    return 0;
}

} // namespace

std::string sideMessage(short index, long side) {
    Str255 raw{};
    GetIndString(raw, 133, index);
    // The first byte of a Str255 is its length, so the characters start at raw + 1.
    std::string text(reinterpret_cast<const char*>(raw + 1), raw[0]);
    if (index == 5 || index == 6) {
        const auto at = text.find("%s");
        if (at != std::string::npos) text.replace(at, 2, side == 0 ? "A" : "B");
    }
    return text;
}

} // namespace q7n::inspection

Q7N_HOOK_BAG(q7n::inspection::FirstObjectHooks)

using q7n::inspection::firstObjectHooks;

unsigned char CheckFirstObject(OBJ** start, WindowRef window, GWorldPtr world) {
    using namespace q7n::inspection;
    if (!start) return 2;
    SInt16 k = phaseKind(start);
    // Only these kinds go through the prelude. For the others a pending prompt is left alone, so
    // the field inspection still finds it.
    switch (k) {
    case kKindMarker2:
    case kKindMarker1:
    case kKindBADM:
    case kKindBC39:
    case kKindIcon133:
    case kKindIcon134:
    case kKindKADO:
    case kKindB_NB:
        if (!prelude(start, &k)) return 0;
        break;
    default:
        break;
    }
    // Switches on k, not on the object's kind, since phaseKind and prelude may both have changed
    // it.
    switch (k) {
    case kKindBC39:
        return barcode(start, window);
    case kKindIcon133:
    case kKindIcon134: {
        const unsigned char r = sideCheck(window, world, start);
        if (r != 1) return r;
        return afterSideCheck(window, world);
    }
    case kKindBADM:
        return (**start).kind == kKindBADM ? badMarkFirst(start, window, world) : 2;
    case kKindMarker1:
        return masterMarker(start, window, world);
    case kKindKADO:
        return ::CheckRazuRuv(start, window, world) != 0 ? 1 : 0;
    case kKindB_NB:
        return targetFramesPass(window, world);
    case kKindPTPCB:
        return 1;
    default:
        // Bad marks and target-frame judges turned into kKindRECT also arrive here.
        return 2;
    }
}

unsigned char sideCheck(WindowRef window, GWorldPtr world, OBJ** obj) {
    using namespace q7n::inspection;
    auto& h = firstObjectHooks();
    // The sum picks the check kind of the current side, which relies on the two kinds being
    // numbered in side order. No object, another kind, or a finished or hidden one means there is
    // nothing to check, and the side passes as right.
    if (!obj || (**obj).kind != kKindIcon133 + gSide || finished(obj) || q7n::obj::isHidden(obj)) return 1;
    const long startSide = gSide;
    int passes = 0;
    OBJ** check = obj;
    for (;;) {
        // From the second pass on, the object comes from the other side's list and has to be
        // tested again: message 5 when that list gives none, message 6 when its first object is
        // hidden or not the check of that side.
        if (passes > 0) {
            if (!check) return sideCheckMessage(5, startSide);
            if ((**check).kind != kKindIcon133 + gSide || q7n::obj::isHidden(check))
                return sideCheckMessage(6, startSide);
        }
        prepareZAndWorld(check);
        if (!q7n::camera::moveAndCaptre(window, world, positionOf(check), Boolean(zoomed(check)))) {
            runContFlag = 0;
            return 0;
        }
        zFollows(check);
        (**check).flags |= kFlagFirstPhase;
        idleTwice();
        // The length of one idle step, in microseconds, is measured and given to reCapture_Frame
        // with the frame rate before the picture is judged.
        const auto before = q7n::time::microseconds();
        doSGIdleIdle();
        q7n::camera::reCapture_Frame(UInt32(q7n::time::microseconds() - before), float(gFrameRate));
        showWorld(world);
        refreshWindow();
        (**check).inspected = 0;
        if (!::checkObjOne(check)) {
            q7n::model::boardDisplay::drawMsg("User stop");
            runContFlag = 0;
            return 1;
        }
        // A pass without NG settles the side, and gSide stays at whichever side was showing, even
        // if it was switched on the way.
        if (!isNG(check)) return 1;
        // With the preference at 1106 set, the other side is not tried, so the first NG already
        // ends the check, with message 7.
        if (prefWord(1106) != 0) return sideCheckMessage(passes > 0 ? 6 : 7, startSide);
        // When the A/B continuous check is active, an NG on side B does not lead back to side A.
        if (ABContinuousCheckSide() >= 0 && gSide == kSideB) return sideCheckMessage(5, startSide);
        ::clearFinsh();
        // The markers follow gSide, and the position aid is cleared because it was made for the
        // side being left. The head is fetched only after switchMarker, so that it comes from the
        // new side's list.
        gSide = gSide == kSideA ? kSideB : kSideA;
        ::switchMarker(gSide);
        ::clearPosAid();
        h.showSideButton(gSide);
        ::clearFinsh();
        ::CleanUpStartTimeObjs();
        check = getHeadObj();
        if (check && (**check).kind == kKindKADO) {
            // A leading kKindKADO object of the new side has to pass before its side check is
            // reached; if it fails, the tick stops with the new side still selected.
            if (::CheckRazuRuv(check, window, world) == 0) return 0;
            check = q7n::obj::next(check);
        }
        // Bounds the loop to one try per side: the first NG makes passes 1 and goes round again,
        // the second makes it 2 and ends with message 6.
        if (++passes >= 2) return sideCheckMessage(prefWord(1106) != 0 ? 7 : 6, startSide);
    }
}

unsigned char TargetFramePass(WindowRef window, GWorldPtr world) {
    return q7n::inspection::targetFramesPass(window, world);
}
