// The inspection step machine.
#include "inspection/run/step_machine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "camera/bulk_trigger.h"
#include "camera/digital_zoom.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "checks/matching/boardview_port.h"
#include "checks/matching/change_pic.h"
#include "checks/matching/ocr_check.h"
#include "checks/measure/area_check.h"
#include "files/variation_menu.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/picture_handles.h"
#include "imaging/tasks/mp_tasks.h"
#include "inspection/angle_world.h"
#include "inspection/block_queue.h"
#include "inspection/cellaid/cell_aid_run.h"
#include "inspection/cellaid/cell_aid_worlds.h"
#include "inspection/check_one.h"
#include "inspection/judge/dispatch.h"
#include "inspection/judgement_watchers.h"
#include "inspection/markers/sub_aid.h"
#include "inspection/ng_pictures.h"
#include "inspection/obj_selection.h"
#include "inspection/object_picture.h"
#include "inspection/review_port.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/cell_order.h"
#include "inspection/run/check_basic.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/end_of_board.h"
#include "inspection/run/first_object.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_queues.h"
#include "inspection/run/service_tools_port.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "inspection/step_pictures.h"
#include "inspection/view_zoom.h"
#include "machine/calibration_port.h"
#include "machine/command_channel.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/roll_printer.h"
#include "machine/stage_moves.h"
#include "model/objects/bad_mark_frame.h"
#include "model/objects/cell_pictures.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/temp_hide.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "model/stamps/pack_judge.h"
#include "platform/log/debug_log.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/snapshot_files.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/line_peers.h"
#include "review/review_windows.h"
#include "review/side_camera.h"

// Inside a namespace of their own: the directory's files are compiled together in batches.
namespace q7n::inspection::step {
namespace {

constexpr UInt32 kFlagNG = 0x8;
constexpr UInt32 kFlagBit7 = 0x80;
constexpr UInt32 kFlagUnfinishedByCheck = 0x100;
constexpr UInt32 kFlagRepeatPass = 0x2000;
constexpr UInt32 kFlagZoomed = 0x100000;
constexpr UInt32 kFlagPassed = 0x2000000;
constexpr UInt32 kFlagBit28 = 0x10000000;
// Exclusion flags: bits 0 to 2 keep an object out of the field walk; bit 3 a Brevander-block object.
constexpr UInt16 kExcludeWalk = 0x7;
constexpr UInt16 kExcludeBrevander = 0x8;
// Second flags word: skipped by a bad mark.
constexpr UInt16 kSkippedByBadMark = 0x10;
constexpr SInt16 kGroupNG = 0x400;

constexpr short kCmdPause = 8;

// The NG-stop flag belongs to the idle step's calls of checkingObj.
unsigned char sNgStop = 0;
std::array<OBJ**, kNGCellListMax + 1> sNGCellList{};
std::size_t sNGCellCount = 0;
std::array<OBJ**, kLinkedListMax> sLinkedList{};
std::size_t sLinkedCount = 0;
// The NG objects the repeat pass judges again, as many as it took up when it began.
long sRepeatObjects = 0;

SInt16 prefWord(std::size_t offset) {
    return q7n::prefs::read<SInt16>(offset);
}
bool finished(OBJ** o) {
    return (**o).inspected != 0;
}
UInt16 exclusion(OBJ** o) {
    return UInt16((**o).blockFlags);
}
bool inCell(OBJ** o, LongPoint cell) {
    return (**o).moveX == cell.h && (**o).moveY == cell.v;
}
bool isNG(OBJ** o) {
    return ((**o).flags & kFlagNG) != 0;
}
void markSkipped(OBJ** o, SInt16 ngCode) {
    (**o).flags204 = UInt16((**o).flags204 | kSkippedByBadMark);
    (**o).flags &= ~kFlagNG;
    (**o).ngCode = ngCode;
}
bool isCodeReading(SInt16 kind) {
    return kind == kKindBCQR || kind == kKindBCDM || kind == kKindBC128 || kind == kKindBC39L;
}
bool stepModeAtNG() {
    return gRunMode != 0 && prefWord(128) == 0;
}
bool stepModePerField() {
    return gRunMode != 0 && prefWord(128) != 0;
}
bool doalCheckByPicture() {
    return (prefWord(1726) & 0x20) != 0;
}
bool ngCellListOn() {
    return (q7n::prefs::read<UInt8>(846) & 0x2) != 0;
}
bool overlayOpen() {
    return q7n::review::gOpenedOverLayWinQ7N;
}

// The members of obj's group that are NG (the object alone when it has no group); only the first
// when firstOnly.
template <class F> void forNGMembers(OBJ** obj, bool firstOnly, F&& f) {
    const SInt16 group = (**obj).groupNo;
    if (group == 0) {
        f(obj);
        return;
    }
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if ((**o).groupNo != group || !isNG(o)) continue;
        f(o);
        if (firstOnly) return;
    }
}

void addToNGCellList(OBJ** o) {
    if (sNGCellCount >= kNGCellListMax) return;
    sNGCellList[sNGCellCount++] = o;
    sNGCellList[sNGCellCount] = nullptr;
}

void addToLinkedList(OBJ** o) {
    if (sLinkedCount >= kLinkedListMax) return;
    sLinkedList[sLinkedCount++] = o;
}

// Whether the point lies inside r (right and bottom edges included, as a frame's corners are).
bool pointIn(double h, double v, const Rect& r) {
    return h >= r.left && h <= r.right && v >= r.top && v <= r.bottom;
}

// Whether the candidate lies inside the local bad mark's rectangle: for a turned mark every corner
// of the candidate's rectangle turned about the mark's centre, otherwise the whole rectangle.
bool insideBadMark(const Rect& cand, const Rect& mark, SInt16 angle) {
    if (angle == 0)
        return cand.left >= mark.left && cand.top >= mark.top && cand.right <= mark.right &&
               cand.bottom <= mark.bottom;
    const double ch = (mark.left + mark.right) * 0.5, cv = (mark.top + mark.bottom) * 0.5;
    const double a = -angle * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const double hs[4] = {double(cand.left), double(cand.right), double(cand.right), double(cand.left)};
    const double vs[4] = {double(cand.top), double(cand.top), double(cand.bottom), double(cand.bottom)};
    for (int i = 0; i < 4; ++i) {
        const double dh = hs[i] - ch, dv = vs[i] - cv;
        if (!pointIn(ch + dh * c - dv * s, cv + dh * s + dv * c, mark)) return false;
    }
    return true;
}

// The end of the board told to the overlay application and the filter editor.
void afterBoardEnded() {
    auto& review = q7n::inspection::reviewPort();
    if (runContFlag != 2 && overlayOpen()) {
        review.pushFlags();
        review.SendMessagePort_PCBDatas();
    }
    q7n::inspection::tellJudged(getHeadObj(), nullptr, Rect{0, 0, 0, 0});
}

Boolean endBoard(WindowRef window) {
    const Boolean r = ::endOfInspects(window);
    afterBoardEnded();
    return r;
}

// Every object that is not hidden passes without inspection.
void passWithoutInspection() {
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (q7n::obj::isHidden(o)) continue;
        (**o).inspected = 1;
        (**o).ngCode = SInt16(-1); // 0xFFFF: not judged
        (**o).score = 0;
        (**o).runWords220[0] = 0;
        (**o).runWords220[1] = 0;
        (**o).flags |= kFlagPassed;
        if ((**o).kind == kKindSOLD) q7n::measure::resetSolderAreaResult(o);
    }
    if (prefWord(1686) & 0x4) {
        q7n::prefs::write<SInt16>(874, 0);
        q7n::prefs::write<SInt16>(1574, 0);
        clearAllObjNotePtr();
    }
}

// A field's block taken up: its number is the pending value and its sub-aid is registered.
long takeBlock(OBJ** first) {
    if (!first) {
        gPendProm = 0;
        return 0;
    }
    const short block = (**first).blockNo;
    ::enableSubAid(0);
    ::registSubAid(block);
    return block;
}

void enterBrevanderPass() {
    if (gBrevanderblockRunCount == 0) {
        gFwGainIndex = 0;
        gBrevanderblockRunCount = 1;
    }
}

void showProgress() {
    long total = 0, ng = 0;
    double average = 0;
    long counted = ::getNGObj(&total, &ng, &average, (prefWord(2030) & 1) ? 2 : 0);
    const long elapsed = long((q7n::time::ticks() - getWorkingTick()) / 60);
    // The repeat pass takes the NG objects up unjudged again, so the board's count would fall back;
    // its line counts the pass's own objects instead, under a name of its own.
    const bool repeating = gNowReTry != 0 && sRepeatObjects > 0;
    if (repeating) {
        counted = std::clamp(sRepeatObjects - (total - counted), 0L, sRepeatObjects);
        total = sRepeatObjects;
    }
    Str255 text{};
    GetIndString(text, 138, repeating ? 54 : 29);
    std::string format(reinterpret_cast<const char*>(text + 1), text[0]);
    // three whole numbers, a real and a whole number
    if (!q7n::res::formatTakes(format, "iiifi"))
        format = repeating ? "NG objects again: %ld of %ld  NG:%ld  %.2f ms  %ld s"
                           : "%ld/%ld  NG:%ld  %.2f ms  %ld s";
    char line[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The mean judgement time in milliseconds, as the result line gives it.
    std::snprintf(line, sizeof line, format.c_str(), counted, total, ng, average * 1000.0, elapsed);
#pragma GCC diagnostic pop
    // The run's message line: the screen shows it, and without a display it is written out, so that
    // whoever watches a headless run sees the board's progress.
    q7n::inspection::shellPort().runMessageLine(line);
}

// The field's rectangle on layer 3 of the view map: red for a field with an NG, blue otherwise,
// framed black; a triangle marks the previous field when it held Brevander-block objects.
void drawFieldOnViewMap(const Rect& viewRect, bool hadNG, bool brevander) {
    const Rect previous = lastViewCellRect;
    lastViewCellRect = viewRect;
    CGContextRef c = ::getCGImageContext(3);
    if (c) {
        const Rect map = ::viewMapRect();
        const double height = double(CGBitmapContextGetHeight(c));
        auto toLayer = [&](const Rect& r) {
            const double left = r.left - map.left, top = r.top - map.top;
            return CGRectMake(left, height - (top + (r.bottom - r.top)), r.right - r.left, r.bottom - r.top);
        };
        const CGRect cr = toLayer(viewRect);
        if (hadNG)
            CGContextSetRGBFillColor(c, 1, 0, 0, 0.5);
        else
            CGContextSetRGBFillColor(c, 0, 0, 1, 0.5);
        CGContextFillRect(c, cr);
        CGContextSetRGBStrokeColor(c, 0, 0, 0, 0.5);
        CGContextStrokeRect(c, cr);
        if (lastCellIsBrevanderBlock) {
            const CGRect p = toLayer(previous);
            CGContextBeginPath(c);
            CGContextMoveToPoint(c, p.origin.x, p.origin.y);
            CGContextAddLineToPoint(c, p.origin.x + p.size.width / 2, p.origin.y + p.size.height);
            CGContextAddLineToPoint(c, p.origin.x + p.size.width, p.origin.y);
            CGContextStrokePath(c);
        }
        CGContextRelease(c);
    }
    lastCellIsBrevanderBlock = brevander ? 1 : 0;
    ::drawLayerItem(3);
}

// The window's clip while an object is judged: clipped to the live view, restored after it.
class FieldClip {
public:
    explicit FieldClip(WindowRef window) : window_(window) {
        CGrafPtr port = GetWindowPort(window_);
        if (!port) return;
        saved_ = NewRgn();
        const q7n::qd::SavedGWorld inWindow(port);
        GetClip(saved_);
    }
    ~FieldClip() {
        if (saved_) DisposeRgn(saved_);
    }
    FieldClip(const FieldClip&) = delete;
    FieldClip& operator=(const FieldClip&) = delete;
    void clipToView() {
        CGrafPtr port = GetWindowPort(window_);
        if (!port) return;
        const q7n::qd::SavedGWorld inWindow(port);
        const Rect tv = q7n::inspection::viewZoomState().tvRect;
        ClipRect(&tv);
    }
    void restore() {
        CGrafPtr port = GetWindowPort(window_);
        if (!port) return;
        const q7n::qd::SavedGWorld inWindow(port);
        SetClip(saved_);
    }

private:
    WindowRef window_;
    RgnHandle saved_ = nullptr;
};

// What one pass of the object loop found in the field.
struct FieldPass {
    long ng = 0;
    long inspected = 0;
    OBJ** firstJudged = nullptr;
    OBJ** loopObj = nullptr;
    OBJ** aidA = nullptr;
    OBJ** aidB = nullptr;
    bool brevander = false;
    Rect viewRect{0, 0, 0, 0};
};

enum class LoopEnd { Done, Return };

// The NG steps of one object; Return with *answer set ends the tick.
LoopEnd handleNG(GWorldPtr world, OBJ** o, LongPoint cell, unsigned long loopCount, unsigned char* ngStop,
                 FieldPass& pass, unsigned char* answer) {
    // The repeat pass judges the object once more; one that stays NG re-learns its picture.
    if (runContFlag == 1 && gNowReTry) {
        const UInt32 oldFlags = (**o).flags;
        const UInt8 oldFinished = (**o).inspected;
        (**o).inspected = 0;
        (**o).flags = (oldFlags & ~kFlagNG) | kFlagRepeatPass;
        checkObjOne(o);
        if (isNG(o)) {
            const Rect keep = (**o).rect;
            (**o).rect = (**o).rect2;
            q7n::inspection::addObjPicture(world, o, 0);
            (**o).rect = keep;
        }
        (**o).flags = oldFlags;
        (**o).inspected = oldFinished;
    }
    const SInt16 kind = (**o).kind;
    SInt16 frameGroup = 0;
    UInt8 frameOn = 0;
    // A target-frame judge: switched on, its group's frames skip what they enclose; switched off,
    // it skips its group's block like a bad mark.
    if (kind == kKindB_NB) targetFrameOf(o, &frameGroup, &frameOn);
    if (kind == kKindB_NB && frameOn) {
        markSkipped(o, 0);
        registErrorPic2(o, world);
        ::TragetFrames_NG_Job(o);
    } else if (kind == kKindBADM || kind == kKindB_NB) {
        markSkipped(o, 0);
        registErrorPic2(o, world);
        const short block = kind == kKindB_NB ? frameGroup : (**o).blockNo;
        if (block != 0 && q7n::inspection::ignoreThisBlock(block, 1) && gPendProm != 0) {
            // The skipped block needs a settled stage: the pending move is awaited now.
            ModemLine line;
            const short arrived = waitPromptOnly(line, getAptpWiatTime(), nullptr);
            gPendProm = 0;
            if (arrived != 1) {
                if (!readErrorSignal()) doError(128, 16);
                *answer = 0;
                return LoopEnd::Return;
            }
        }
    } else if (kind == kKindLBADM) {
        Rect mark = (**o).rect;
        ::setEnclosedBadMark(o, &mark);
        const bool toZoomed = gWorld != gVDWorld && !((**o).flags & kFlagZoomed);
        if (toZoomed) UnZoomToZoomRect(&mark);
        markSkipped(o, 0);
        for (OBJ** c = getHeadObj(); c; c = q7n::obj::next(c)) {
            if (c == o || finished(c) || q7n::obj::isHidden(c) || (exclusion(c) & kExcludeWalk) ||
                !inCell(c, cell))
                continue;
            Rect r = (**c).rect;
            if (toZoomed) UnZoomToZoomRect(&r);
            if (!insideBadMark(r, mark, (**o).rollAngle)) continue;
            (**c).inspected = 1;
            markSkipped(c, 255);
        }
    }
    if (stepModeAtNG()) {
        q7n::inspection::selObj(o);
        q7n::ui::activePauseButton();
        *ngStop = 1;
        *answer = 0;
        return LoopEnd::Return;
    }
    if (kind == kKindBADM) return LoopEnd::Done; // skipped above: never an NG of the field
    ++pass.ng;
    if (myConfig[3] != 0 && !gNowReTry) ::setCellAidNGFlag();
    if (ngCellListOn()) {
        forNGMembers(o, false, [&](OBJ** m) {
            if (prefWord(834) != 0 && m != o && (**o).groupNo != 0) return;
            if ((**m).kind == kKindSOLD && gTryCountForAreaCheck != 0) return;
            addToNGCellList(m);
        });
    }
    if (loopCount != 0 && gLoopCapture != 0) {
        forNGMembers(o, false, [&](OBJ** m) {
            (**m).flags &= ~kFlagNG;
            (**m).inspected = 0;
            if (!pass.loopObj) pass.loopObj = m;
            if ((**m).kind == kKindPACK) SymObject(m, 18, nullptr);
        });
    }
    if (kind == kKindICGAP && ((**o).flags & (kFlagBit7 | kFlagBit28))) {
        OBJ** linked = linkedObjectOf(o);
        if (linked && isNG(linked) && finished(linked)) addToLinkedList(linked);
    }
    auto& review = q7n::inspection::reviewPort();
    const bool toServer = prefWord(1574) == 2 && prefWord(854) && prefWord(1498) && prefWord(1510) &&
                          prefWord(1514) && ::review_IsAvailable() && !ngCellListOn();
    const bool overlay = overlayOpen();
    if ((toServer || overlay) && loopCount == 0 && finished(o) && gTryCount == 0) {
        auto write = [&](OBJ** m) {
            if (overlay)
                review.writeNGCellImage(m);
            else
                review.writeImageBuffer(m);
        };
        if ((**o).groupNo != 0) {
            forNGMembers(o, prefWord(834) != 0, write);
        } else {
            if (pass.aidA || pass.aidB) ::CellAid2ForOutImage(pass.aidA, pass.aidB, 0);
            write(o);
        }
    }
    if (!pass.firstJudged) pass.firstJudged = o;
    if (exclusion(o) & kExcludeBrevander) pass.brevander = true;
    return LoopEnd::Done;
}

// The objects of a field in the loop's order with the worlds they are judged in, for the checks
// computed ahead on the worker pool: known at the loop's first object when each object's world is
// the world of its zoom, or the field itself when no digital zoom switches it between objects.
struct AheadField {
    std::vector<q7n::inspection::basic::FieldObject> objects;
    std::size_t next = 0; // the objects before it have had their turn
};

AheadField fieldForAhead(OBJ** o, GWorldPtr world, LongPoint cell, short zoomNoted) {
    AheadField f;
    const bool ownWorlds = gWorld != gVDWorld;
    if (!q7n::tasks::poolReady() || (!ownWorlds && zoomNoted >= 0)) return f;
    for (OBJ** c = o; c; c = q7n::obj::next(c)) {
        if (finished(c) || q7n::obj::isHidden(c) || (exclusion(c) & kExcludeWalk) || !inCell(c, cell))
            continue;
        GWorldPtr judged = world;
        if (ownWorlds)
            if (GWorldPtr z = q7n::camera::SwitchZoomUnZoomV3(c)) judged = z;
        f.objects.push_back({c, judged});
    }
    return f;
}

// At o's turn, when nothing was computed ahead for it: the objects from o on, as far as they can be
// computed ahead (after the judgement of one that cannot, what it changed is seen by the objects
// after it).
void judgeAheadFrom(AheadField& f, OBJ** o) {
    if (q7n::inspection::basic::computedAhead(o)) return;
    while (f.next < f.objects.size() && f.objects[f.next].obj != o) ++f.next;
    if (f.next < f.objects.size()) q7n::inspection::basic::judgeAhead(std::span(f.objects).subspan(f.next));
}

// One pass over the objects of the side for the field at cell.
LoopEnd objectLoop(WindowRef window, GWorldPtr world, LongPoint cell, unsigned long loopCount,
                   UInt32 changeClass, short zoomNoted, long* remaining, unsigned char* ngStop,
                   FieldPass& pass, unsigned char* answer) {
    FieldClip clip(window);
    // What was computed ahead and not taken when the loop ends, early or not, is forgotten.
    struct AheadDropped {
        ~AheadDropped() { q7n::inspection::basic::dropAhead(); }
    } aheadDropped;
    AheadField ahead;
    bool first = true;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (finished(o) || q7n::obj::isHidden(o) || (exclusion(o) & kExcludeWalk)) continue;
        if (!inCell(o, cell)) {
            if ((**o).kind < 0)
                (**o).inspected = 1;
            else
                ++*remaining;
            continue;
        }
        if (first) {
            WriteCellPicture(o);
            q7n::inspection::setRoboTypeImage(o);
            first = false;
            if (changeClass == 0) ahead = fieldForAhead(o, world, cell, zoomNoted);
        }
        ::RollPrintingThread();
        pass.viewRect = (**o).viewRect;
        GWorldPtr judgeWorld = world;
        if (gWorld != gVDWorld) {
            if (GWorldPtr z = q7n::camera::SwitchZoomUnZoomV3(o)) judgeWorld = z;
        } else if (zoomNoted >= 0) {
            const bool switched = q7n::camera::SwitchZoomUnZoom(o, world);
            if (window && switched && !turboSw) gWorld2gMainWin(world); // the live frame into the live view
        }
        ++pass.inspected;
        if (changeClass != 0) {
            if (!::doChangePictureEdit(judgeWorld, o, long(changeClass))) {
                *answer = 0;
                return LoopEnd::Return;
            }
            continue;
        }
        clip.clipToView();
        const SInt16 kind = (**o).kind;
        if (loopCount != 0 && (isCodeReading(kind) || (kind == kKindPACK && packNoFlash(o)))) {
            (**o).inspected = 1;
            (**o).flags |= kFlagNG;
            clip.restore();
            continue;
        }
        judgeAheadFrom(ahead, o);
        OBJ** judged = checkObjects(window, judgeWorld, o);
        if (kind == kKindCELLA) {
            bool listOn = false, rotationOn = false;
            if (cellAidRoles(o, &listOn, &rotationOn)) {
                if (listOn) pass.aidA = o;
                if (rotationOn) pass.aidB = o;
            }
        }
        if (!judged) {
            clip.restore();
            lastViewCellRect = Rect{0, 0, 0, 0};
            lastCellIsBrevanderBlock = 0;
            runContFlag = 0;
            gPendProm = 0;
            ::clearCellAid();
            *answer = 0;
            return LoopEnd::Return;
        }
        if ((**o).groupNo != 0) {
            if ((**judged).groupFlags & kGroupNG) (**judged).flags |= kFlagNG;
            o = judged;
        }
        clip.restore();
        if ((**o).flags & kFlagUnfinishedByCheck)
            ++*remaining;
        else
            (**o).inspected = 1;
        if (!isNG(o)) {
            if (!pass.firstJudged) pass.firstJudged = o;
            continue;
        }
        if (handleNG(judgeWorld, o, cell, loopCount, ngStop, pass, answer) == LoopEnd::Return)
            return LoopEnd::Return;
    }
    return LoopEnd::Done;
}

// The cell-aid retry of a field whose NG ratio passes the preference's threshold.
void cellAidRetry(LongPoint cell, const FieldPass& pass) {
    const SInt16 bits = prefWord(2034);
    if (!(bits & 1) || gNowReTry || pass.inspected == 0) return;
    SInt16 threshold = prefWord(2038);
    if (threshold <= 0) {
        threshold = 10;
        q7n::prefs::write<SInt16>(2038, threshold);
    }
    if (double(pass.ng) / double(pass.inspected) <= threshold / 100.0) return;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if ((**o).kind != kKindCELLA || !inCell(o, cell)) continue;
        SInt32* flags = cellAidRetryFlags(o);
        if (!flags) continue;
        DebugPrintfWithTime("gTryCount:%d", int(gTryCount));
        if (gTryCount != 0) {
            *flags |= 8;
            if (bits & 2) *flags |= 16;
        }
        DebugPrintfWithTime("flagUP:%ld", long(*flags));
    }
}

} // namespace
} // namespace q7n::inspection::step

using namespace q7n::inspection::step;

OBJ** const* ngCellList() {
    return sNGCellList.data();
}
std::size_t ngCellCount() {
    return sNGCellCount;
}
std::size_t linkedObjectCount() {
    return sLinkedCount;
}

Boolean checkingObj(WindowRef window, short command) {
    const q7n::qd::SavedGWorld saved;
    if (command == kCmdPause || sNgStop) {
        // Nothing left, nothing pending: the paused board is ended.
        const bool noObject = ::getNoInspectArea() == nullptr;
        const bool noBlock =
            noObject && (q7n::inspection::popBlock() == nullptr || gBrevanderblockRunCount != 0);
        bool nothingLeft = noObject && noBlock;
        if (nothingLeft) {
            sRepeatObjects = ::popRetryObj();
            nothingLeft = sRepeatObjects == 0;
        }
        if (nothingLeft) {
            long pending = 0;
            if (gBrevanderblockRunCount == 0) ::CheckFwGainIndexPendeing(&pending, 1);
            if (!pending) ::popBrevanderBlock(&pending, 1);
            if (!pending) {
                enterBrevanderPass();
                ::CheckFwGainIndexPendeing(&pending, 2);
            }
            if (!pending) {
                return ::endOfInspects(window);
            }
        }
    }
    LongPoint local{-1, -1};
    return checkObj(window, gWorld, &local, &sNgStop) != 0;
}

unsigned char checkObj(WindowRef window, GWorldPtr world, LongPoint* lastCell, unsigned char* ngStop) {
    const UInt32 changeClass = ::GetCChangePicClass();
    gZoomRect = q7n::inspection::viewZoomState().tvRect;
    q7n::ui::tellLineEvent(5);
    LongPoint cell{-1, -1};
    *ngStop = 0;
    long remaining = 0;
    OBJ** head = getHeadObj();
    if (!head) return 0;

    OBJ** start = ::getNoInspectArea();
    if (!start) start = q7n::inspection::popBlock();
    if (start) {
        for (OBJ** o = start; o; o = q7n::obj::next(o)) {
            if (!q7n::obj::isHidden(o) && !finished(o) && (**o).blockNo == 0) {
                start = o;
                break;
            }
        }
    }

    if (start) {
        turboSw = changeClass == 0 ? SInt32(isHiSpeedMode()) : 0;
        unsigned long loopCount = 0;
        if (gNowReTry && gLoopCapture && changeClass == 0 &&
            (gRunMode == 0 || q7n::inspection::step::prefWord(128) != 0)) {
            turboSw = 0;
            loopCount = unsigned(gLoopCapture);
        }
        if (gMoreMoreSlowCapture) turboSw = 0;
        hasFirstMovePoint |= 1;
        if (doalCheckByPicture()) setHS_DOALCheckMode(1);

        const unsigned char phase = ::CheckFirstObject(start, window, world);
        if (phase == 4) return endBoard(window);
        if (phase != 2 && phase != 3) return phase;
        if (phase == 2) {
            if (q7n::inspection::step::prefWord(1686) & 1) {
                passWithoutInspection();
            } else {
                OBJ** cellObj = nullptr;
                const signed char moved = ::moveToCell(window, world, start, &cellObj, &cell, loopCount);
                if (moved == 0) {
                    if (q7n::ui::activeCommandJob() == kCmdPause) return 0; // the operator paused
                } else {
                    ::clearCellAid();
                    const short zoomNoted = gNowDZoom2;
                    sNGCellCount = 0;
                    sNGCellList[0] = nullptr;
                    sLinkedCount = 0;
                    FieldPass pass;
                    bool rechecked = false;
                    for (;;) {
                        pass = FieldPass{};
                        remaining = 0;
                        unsigned char answer = 0;
                        if (objectLoop(window, world, cell, loopCount, changeClass, zoomNoted, &remaining,
                                       ngStop, pass, &answer) == LoopEnd::Return)
                            return answer;
                        cellAidRetry(cell, pass);
                        if (doalCheckByPicture() && pass.inspected != 0 &&
                            double(pass.ng) / double(pass.inspected) > 0.8) {
                            // A field almost wholly NG under the DOAL check by picture is judged
                            // once more in the same tick (once: a second pass decides).
                            if (getHS_DOALCheckMode() >= 2 && !rechecked) {
                                rechecked = true;
                                setHS_DOALCheckMode(2);
                                if (!turboSw) doSGIdleIdle();
                                for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
                                    if (!inCell(o, cell) || (exclusion(o) & kExcludeWalk)) continue;
                                    (**o).inspected = 0;
                                    (**o).flags &= ~kFlagNG;
                                    (**o).ngCode = 0;
                                    long zero = 0;
                                    SymObject(o, 4, &zero);
                                }
                                for (std::size_t i = 0; i < sLinkedCount; ++i)
                                    (**sLinkedList[i]).inspected = 0;
                                if (pass.aidA) (**pass.aidA).inspected = 0;
                                DebugPrintfWithTime("goto HS_Recheck");
                                continue;
                            }
                            if (getHS_DOALCheckMode() < 2) setHS_DOALCheckMode(0);
                        }
                        if (pass.loopObj && loopCount != 0 && gLoopCapture != 0) {
                            for (std::size_t i = 0; i < sLinkedCount; ++i) (**sLinkedList[i]).inspected = 0;
                            --loopCount;
                            if (doalCheckByPicture() && getHS_DOALCheckMode() == 0) setHS_DOALCheckMode(1);
                            OBJ** again = nullptr;
                            if (::moveToCell(window, world, pass.loopObj, &again, &cell, loopCount) != 0) {
                                if (pass.aidA) (**pass.aidA).inspected = 0;
                                gRechekStart10 = gRechekStart20 = 1;
                                continue;
                            }
                        }
                        break;
                    }
                    if (stepModePerField()) {
                        *ngStop = 1;
                        q7n::ui::activePauseButton();
                    }
                    if (gTryCount != 0 && pass.ng != 0 && pass.aidA) {
                        if (pass.ng == 1 && isNG(pass.aidA))
                            (**pass.aidA).flags &= ~kFlagNG;
                        else
                            (**pass.aidA).flags |= kFlagNG;
                    }
                    if (!turboSw) {
                        drawFieldOnViewMap(pass.viewRect, pass.ng != 0, pass.brevander);
                        if (gWorld == gVDWorld) {
                            if (pass.firstJudged) q7n::camera::SwitchZoomUnZoom(pass.firstJudged, world);
                            q7n::matching::boardViewPort().drawObj(world);
                            if (window) gWorld2gMainWin(world);
                        }
                        if (!isHiSpeedMode()) showProgress();
                    }
                    *lastCell = cell;
                }
            }
        }
    }

    // The tail: once no object of the side is left in other fields, the deferred queues in turn.
    if (remaining != 0) return 1;
    CBulkTrigger::singleton->exitTriggerMode();
    long pending = 0;
    ::popZfocusObj(&pending);
    if (!pending) ::popZAutofocusObj(&pending);
    if (!pending) pending = takeBlock(q7n::inspection::popBlock());
    if (!pending) pending = takeBlock(q7n::inspection::popZFocusWithBlock());
    if (gTryCount != 0 && !pending) {
        gPendProm = 0;
        pending = ::popRetryObj();
        sRepeatObjects = pending;
        gRechekStart20 = gRechekStart10 = 1;
    }
    if (!pending) ::OCR_ResetInspectionLighting();
    if (gBrevanderblockRunCount == 0 && !pending) ::CheckFwGainIndexPendeing(&pending, 1);
    if (!pending) ::popBrevanderBlock(&pending, 1);
    if (!pending) {
        enterBrevanderPass();
        ::CheckFwGainIndexPendeing(&pending, 2);
    }
    if (pending) return 1;

    auto& calibration = q7n::machine::calibrationPort();
    if (gTryCountForAreaCheck != 0 && ::PushTempHideForNGAreaType() != 0) {
        gTryCount = SInt16(gTryCountForAreaCheck);
        gTryTempCount = gTryCountForAreaCheck;
        gTryCountForAreaCheck = 0;
        gFwGainIndex = 0;
        gBrevanderblockRunCount = 0;
        calibration.ResetTempCalibrate();
        return 1;
    }
    gTryCountForAreaCheck = 0;
    gTryTempCount = 0;
    SwitchWorld(0);
    calibration.ResetTempCalibrate();
    gPendProm = 0;
    if (stepModePerField()) return 1;
    return endBoard(window);
}

OBJ** checkObjects(WindowRef window, GWorldPtr world, OBJ** obj) {
    if ((**obj).groupNo == 0) return ::checkObjOne(window, world, obj) ? obj : nullptr;
    OBJ** found = ::checkObjGroupFind(window, world, obj);
    if (found == obj) return ::checkObjGroup(window, world, obj);
    return found;
}
