// The deferred re-inspection queues of a board.
//
// Invariants the steps keep between ticks:
//  - flags bit 23 marks an object that the present pass does not take: a step sets it on what it
//    skips and clears it on what it re-opens;
//  - exclusion bit 1 marks a block object already re-opened by a block step;
//  - gFwGainIndex names the camera setup whose objects were re-opened last (0 before the first);
//  - each step re-opens the objects of one pass only and adds their number to *count, so that the
//    step machine stops at the first step that found work and the cell walk takes them next tick.
#include "inspection/run/run_queues.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera/live_view_step.h"
#include "camera/up_down_cam.h"
#include "checks/matching/change_pic.h"
#include "checks/matching/ocr_check.h"
#include "files/variation_menu.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/block_queue.h"
#include "inspection/judge/dispatch.h"
#include "inspection/markers/sub_aid.h"
#include "inspection/obj_selection.h"
#include "inspection/reposition.h"
#include "inspection/run/cell_order.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/view_zoom.h"
#include "machine/calibration_port.h"
#include "machine/machine_events.h"
#include "model/obj_moves.h"
#include "model/objects/obj_lists.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "model/stamps/pack_judge.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alert_forwarders.h"

// Zero makes brevanderStep return at once. A type-3 up-down camera counts it down object by
// object, while with another camera the first step clears it whole.
SInt32 gBrevanderBlockCount = 0;

namespace q7n::inspection::queues {
namespace {

constexpr UInt32 kFlagSelected = 0x4;
constexpr UInt32 kFlagNG = 0x8;
constexpr UInt32 kFlagPlacementPoint = 0x100;
constexpr UInt32 kFlagZoomed = 0x100000;
constexpr UInt32 kFlagBit22 = 0x400000;
constexpr UInt32 kFlagDeferred = 0x800000;
// Covers bits 0 to 2, so it includes the mark of a block step: an object re-opened by its block is
// also left out of the retry and of the picture-change walk.
constexpr UInt16 kExcludeWalk = 0x7;
constexpr UInt16 kExcludeReopenedByBlock = 0x2;
constexpr UInt16 kExcludeBrevander = 0x8;
constexpr UInt16 kExcludeWaitingZ = 0x10;
// Same value as kExcludeWaitingZ but for another word: this one belongs to flags204, the kExclude
// bits to blockFlags.
constexpr UInt16 kSkippedByBadMark = 0x10;
constexpr UInt16 kKeepOutOfSetups = 0x800;
constexpr SInt16 kGroupFlagsForRepeat = 0x180;
constexpr UInt8 kDeferralMask = 0x3;
constexpr int kLastSetup = 8;
// Built by shifts because the value of a multi-character literal is left to the implementation;
// here 'F' is certain to be the top byte.
constexpr UInt32 kChangePictureClass = UInt32('F') << 24 | UInt32('A') << 16 | UInt32('R') << 8 | UInt32('P');
// Configuration entries of the retry setting: retries allowed, and the setting itself.
constexpr std::size_t kConfigRetriesAllowed = 3;
constexpr std::size_t kConfigRetrySetting = 41;

template <class F> void forSide(F&& f) {
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) f(o);
}
bool hidden(OBJ** o) {
    return q7n::obj::isHidden(o);
}
UInt16 exclusion(OBJ** o) {
    return UInt16((**o).blockFlags);
}
void setExclusion(OBJ** o, UInt16 v) {
    (**o).blockFlags = SInt16(v);
}
bool deferred(OBJ** o) {
    return ((**o).flags & kFlagDeferred) != 0;
}
UInt8 deferralKind(OBJ** o) {
    return q7n::obj::get<UInt8>(o, kObjZFocusFlag) & kDeferralMask;
}
// Leaves the NG flag as it is; a caller that wants it gone must clear it itself.
void reopen(OBJ** o) {
    (**o).inspected = 0;
    (**o).flags &= ~(kFlagBit22 | kFlagDeferred);
}
bool isNG(OBJ** o) {
    return ((**o).flags & kFlagNG) != 0;
}
bool isPack(OBJ** o) {
    return (**o).kind == kKindPACK;
}
bool typeThreeUpDownCam() {
    return ::getHasUpDownCam() == 3;
}

// Objects deferred by a focus check of the given kind and taken back at the present camera setup.
void popDeferredFocus(long* count, SInt32 pending, UInt8 kind) {
    if (pending == 0) return;
    forSide([&](OBJ** o) {
        // The whole exclusion word must be zero, so an object carrying a block mark is left to the
        // block steps even when its deferral kind and setup match.
        if (hidden(o) || deferralKind(o) != kind || !deferred(o) || exclusion(o) != 0 ||
            (**o).gainSet != gFwGainIndex)
            return;
        reopen(o);
        ++*count;
    });
}

// The sub-aid of the block that follows: the next pending block, else the next Z-focus block.
void registerNextBlock() {
    OBJ** b = q7n::inspection::popBlock();
    if (!b) b = q7n::inspection::popZFocusWithBlock();
    if (b) ::registSubAid((**b).blockNo);
}

// Children of a pack with a camera setup other than the normal one.
long packChildrenWithSetup(OBJ** pack) {
    // Total less the children at setup 0: with 10 children, 4 of them normal, the answer is 6.
    const long all = SymObject(pack, kSymCount, nullptr);
    SInt32 zero = 0;
    return all - SymObject(pack, kSymCountGain, &zero);
}

// Type 2 refuses hidden objects at all times, the other types only in edit mode. It also takes a
// pack that is not deferred itself, since the pack is asked about its pending setups later.
bool eligibleForSetups(OBJ** o, int type) {
    if (hidden(o) && gEditMode) return false;
    const bool brevander = (exclusion(o) & kExcludeBrevander) != 0;
    switch (type) {
    case 1:
        return !brevander;
    case 2:
        return (**o).blockNo != 0 && !hidden(o) && brevander && (isPack(o) || deferred(o));
    default:
        return true;
    }
}

std::string setupName(SInt16 setup) {
    // Setups count from 1 and the stored names from 0, so setup 1 reads name 0 and setup 8 name 7;
    // 0 or 9 gives the normal name.
    if (setup < 1 || setup > kLastSetup) return "Normal setups";
    return q7n::config::customSetName(std::size_t(setup - 1));
}

// A rectangle in the board world's coordinates: an unzoomed object's rectangle is brought to the
// zoomed frame when the board world is not the live frame.
Rect inBoardWorld(OBJ** o) {
    Rect r = (**o).rect;
    if (gWorld != gVDWorld && !((**o).flags & kFlagZoomed)) UnZoomToZoomRect(&r);
    return r;
}

void markSkipped(OBJ** o, SInt16 code) {
    (**o).flags204 = UInt16((**o).flags204 | kSkippedByBadMark);
    (**o).flags &= ~kFlagNG;
    (**o).ngCode = code;
}

} // namespace

// Also called when a setup or Brevander step has found work, so the objects just re-opened start
// with a fresh number of retries instead of what the pass before left over.
void loadRetrySetting() {
    const auto r = retrySettingFrom(myConfig[kConfigRetrySetting], myConfig[kConfigHiSpeed],
                                    myConfig[kConfigRetriesAllowed]);
    myConfig[kConfigRetrySetting] = r.setting;
    gLoopCapture = r.loopCapture;
    gTryCount = r.tryCount;
    if (gTryTempCount != 0 && myConfig[kConfigRetriesAllowed] != 0) gTryCount = SInt16(gTryTempCount);
    gNowReTry = 0;
}

namespace {

void zFocusStep(long* count) {
    popDeferredFocus(count, gzFocusCount, 1);
}

void autofocusStep(long* count) {
    popDeferredFocus(count, gzAutoFocusCount, 2);
}

// Works in two walks with refCon as the mark between them: the first re-opens NG objects and marks
// packs, the second clears the NG flag of the marked packs once the NG blocks have been queued. A
// retry is used up even when the walk finds nothing to repeat.
long retryStep() {
    // Old values must go first, because a leftover 1 would make the last walk clear the NG flag of
    // an object that was not re-opened here.
    q7n::model::ClearObjRefcon();
    if (gTryCount == 0) return 0;
    --gTryCount;
    long count = 0;
    OBJ** first = nullptr;
    forSide([&](OBJ** o) {
        if (!isNG(o) || hidden(o) || deferred(o) || (exclusion(o) & kExcludeWalk)) return;
        (**o).inspected = 0;
        // A pack for which packNoFlash answers true is still re-opened and counted, but its
        // children get no gain pass and its NG flag stays.
        if (!(isPack(o) && packNoFlash(o))) {
            SInt32 zero = 0;
            SymObject(o, kSymGainPass, &zero);
            if (isPack(o) && isNG(o)) (**o).refCon = 1;
        }
        (**o).flags &= ~kFlagBit22;
        (**o).groupFlags = SInt16((**o).groupFlags & ~kGroupFlagsForRepeat);
        if (!first) first = o;
        ++count;
    });
    if (count == 0) return 0;
    gNowReTry = 1;
    ::enableSubAid(0);
    // Must run before the walk below, while the marked packs still carry their NG flag.
    q7n::inspection::pushNGBlock();
    // The first re-opened object decides which block is taken off the queue and registered; block
    // 0 means it belongs to none.
    if (const short block = (**first).blockNo; block != 0) {
        q7n::inspection::popNGBlock(block);
        ::registSubAid(block);
    }
    forSide([](OBJ** o) {
        if ((**o).refCon != 1) return;
        (**o).flags &= ~kFlagNG;
        (**o).refCon = 0;
    });
    return count;
}

// Looks for the next setup with work, re-opens its objects and switches the calibration to it. The
// index stays between calls and only climbs here: from 2, with work only at 5, it tries 3 and 4,
// stops at 5, and the next call begins at 6.
void cameraSetupStep(long* count, int type) {
    long found = 0;
    OBJ** first = nullptr;
    SInt16 setup = 0;
    for (++gFwGainIndex; gFwGainIndex <= kLastSetup; ++gFwGainIndex) {
        const SInt16 index = SInt16(gFwGainIndex);
        forSide([&](OBJ** o) {
            if (!eligibleForSetups(o, type)) return;
            // An OCR object is asked about its lighting only while uninspected or NG. The deferred
            // flag set here counts at once in the test below.
            if ((**o).kind == kKindOCR && (!(**o).inspected || isNG(o)) &&
                ::OCR_SetInspectionLighting(o, index))
                (**o).flags |= kFlagDeferred;
            long use = 0;
            // An object that was finished while deferred comes back at its own setup without being
            // asked; the others, packs included, must answer for themselves.
            if ((**o).gainSet == index && deferred(o) && !((**o).flags204 & kKeepOutOfSetups) &&
                (**o).inspected) {
                use = index;
            } else {
                SInt32 asked = gFwGainIndex;
                const long answer = SymObject(o, kSymGainPending, &asked);
                // Tested on the whole answer, while the next test reads only its low byte. An
                // answer of 256 therefore starts the children's gain pass and still leaves the
                // pack deferred.
                if (isPack(o) && answer != 0) {
                    SInt32 zero = 0;
                    SymObject(o, kSymGainPass, &zero);
                }
                if ((answer & 0xFF) == 0) {
                    (**o).flags |= kFlagDeferred;
                    return;
                }
                use = answer;
            }
            (**o).flags &= ~kFlagDeferred;
            (**o).inspected = 0;
            if (type == 2 && (exclusion(o) & kExcludeWaitingZ)) {
                (**o).flags &= ~(kFlagBit22 | kFlagDeferred);
                setExclusion(o, exclusion(o) & ~kExcludeWaitingZ);
            }
            // With this bit set the object no longer passes the focus steps, which want an
            // exclusion of zero, nor the retry.
            if ((**o).blockNo != 0) setExclusion(o, exclusion(o) | kExcludeReopenedByBlock);
            ++found;
            if (!first) {
                first = o;
                // Holds the answer of the first object, not the loop index; this is the value
                // given to SetTempCalibrate for the whole pass.
                setup = SInt16(use);
            }
        });
        // Going on to a further setup would re-open objects that need another calibration in the
        // same pass.
        if (found) break;
    }
    if (!found) return;
    *count += found;
    loadRetrySetting();
    q7n::hooks::Hooks<q7n::machine::MachineEventHooks>::get().SetTempCalibrate(setup);
    ::doSGIdle(nullptr, 0);
    if ((**first).blockNo != 0) registerNextBlock();
}

// Re-opens deferred Brevander objects, split by type: 1 takes those at the normal setup, 2 those
// with a setup of their own. Without a type-3 camera one call takes them all; with it, one block
// is taken and the rest wait for later calls.
void brevanderStep(long* count, int type) {
    if (gBrevanderBlockCount == 0) return;
    const bool typeThree = typeThreeUpDownCam();
    // Cleared before the walk, so a later call ends at the test above until the count is set
    // again.
    if (!typeThree) gBrevanderBlockCount = 0;
    long found = 0;
    OBJ** first = nullptr;
    forSide([&](OBJ** o) {
        bool eligible = !hidden(o) && (**o).blockNo != 0 && (exclusion(o) & kExcludeBrevander) && deferred(o);
        if (eligible && isPack(o)) {
            const long all = SymObject(o, kSymCount, nullptr);
            if (all == 0) {
                DebugPrintfWithTime("no pack uni handle");
            } else {
                const long withSetup = packChildrenWithSetup(o);
                // A mixed pack passes both types: with 10 children, 4 having a setup, neither this
                // test nor the next one refuses it. Only 10 of 10 fails type 1 and 0 of 10 fails
                // type 2.
                if (type == 1 && withSetup == all) eligible = false;
                if (type == 2 && withSetup == 0) eligible = false;
            }
        } else if (eligible) {
            if (type == 1 && (**o).gainSet != 0) eligible = false;
            if (type == 2 && (**o).gainSet == 0) eligible = false;
        }
        // Deferring what is turned down, ordinary objects included, keeps the coming pass to the
        // objects re-opened here.
        if (!eligible) {
            (**o).flags |= kFlagDeferred;
            return;
        }
        if (typeThree) {
            // One block per step: only the objects of the first block still waiting for its Z pass.
            if (!(exclusion(o) & kExcludeWaitingZ)) return;
            // Objects of other blocks may simply return: being eligible means they are deferred
            // already, and they keep their waiting bit for a later call.
            if (first && (**o).blockNo != (**first).blockNo) return;
            setExclusion(o, exclusion(o) & ~kExcludeWaitingZ);
            // Counts objects, not blocks: from 5, a block of two leaves 3. The floor at 0 keeps
            // the count from going negative.
            gBrevanderBlockCount = std::max<SInt32>(0, gBrevanderBlockCount - 1);
        }
        reopen(o);
        setExclusion(o, exclusion(o) | kExcludeReopenedByBlock);
        ++found;
        if (!first) first = o;
    });
    if (!found) return;
    *count += found;
    const long height = (**first).zMovePoint;
    // A height below the present one causes no move: at 50, a block at 30 stays at 50. Height 0 is
    // sent as 1.
    if (height >= ::getCurrentMovePointZ()) ::moveUpDownCam(height == 0 ? 1 : height);
    loadRetrySetting();
    q7n::machine::calibrationPort().ResetTempCalibrate();
    ::doSGIdle(nullptr, 0);
    registerNextBlock();
}

// Either output pointer may be null, and neither output is written when the answer is false.
bool targetFrame(OBJ** obj, SInt16* group, UInt8* on) {
    if (!obj || ((**obj).kind != kKindB_NB && (**obj).kind != kKindB_FM)) return false;
    if (group) *group = q7n::obj::get<SInt16>(obj, kObjBadBlockLink);
    if (on) *on = q7n::obj::get<UInt8>(obj, kObjBadBlockLinkKept);
    return true;
}

void targetFramesStep(OBJ** judge) {
    SInt16 group = 0;
    if (!judge || (**judge).kind != kKindB_NB || !targetFrame(judge, &group, nullptr) || group == 0) return;
    markSkipped(judge, 0);
    forSide([&](OBJ** frame) {
        SInt16 frameGroup = 0;
        if ((**frame).kind != kKindB_FM || hidden(frame)) return;
        if (!targetFrame(frame, &frameGroup, nullptr) || frameGroup != group) return;
        const Rect bounds = inBoardWorld(frame);
        forSide([&](OBJ** o) {
            // Rectangles are compared only between objects with the same move position as the
            // frame.
            if ((**o).moveX != (**frame).moveX || (**o).moveY != (**frame).moveY) return;
            // Objects already inspected keep their result, and frames are never skipped by another
            // frame, so each frame of the group still gets its turn.
            if (hidden(o) || (**o).inspected || (**o).kind == kKindB_FM) return;
            const Rect r = inBoardWorld(o);
            if (!RectInRect(&r, &bounds)) return;
            (**o).inspected = 1;
            markSkipped(o, 255);
        });
    });
}

Boolean changePictureEdit(OBJ** obj, long mode) {
    if (!obj || mode == 0) return false;
    bool unusable = false;
    // One placement point or empty rectangle anywhere on the side refuses the edit, even if it
    // lies at another position, and nothing has been changed by then.
    forSide([&](OBJ** o) {
        if (((**o).flags & kFlagPlacementPoint) || EmptyRect(&(**o).rect)) unusable = true;
    });
    if (unusable) {
        doError(128, 1);
        return false;
    }
    if (UInt32(mode) != kChangePictureClass) return true;
    const std::string name = setupName((**obj).gainSet);
    const SInt32 h = (**obj).moveX, v = (**obj).moveY;
    // Starts at the given object, so objects earlier in the list are not taken even at the same
    // position.
    for (OBJ** o = obj; o; o = q7n::obj::next(o)) {
        if ((**o).moveX != h || (**o).moveY != v) continue;
        if ((**o).inspected || hidden(o) || (exclusion(o) & kExcludeWalk)) continue;
        (**o).inspected = 1;
        // Each object reached here is finished, but only these kinds are selected and so take part
        // in the repositioning below.
        switch ((**o).kind) {
        case kKindRECT:
        case kKindOVAL:
        case kKindRGN:
        case kKindPOLY:
        case kKindCELLA:
        case kKindBADM:
        case kKindPACK:
        case kKindHISTs:
        case kKindLEDPackage:
            (**o).flags |= kFlagSelected;
            break;
        default:
            break;
        }
    }
    const Boolean result = q7n::inspection::RepositionSelectObjs();
    long done = 0, all = 0;
    forSide([&](OBJ** o) {
        ++all;
        if ((**o).inspected) ++done;
    });
    ::DrawProgress_FullAutoRePos(int(done), int(all), name.c_str());
    q7n::inspection::selObj(nullptr);
    // Leaves retryStep nothing to repeat until loadRetrySetting fills the count again.
    gTryCount = 0;
    return result;
}

} // namespace
} // namespace q7n::inspection::queues

namespace rq = q7n::inspection::queues;

// This and the functions below give the steps their global names; the steps themselves are in an
// unnamed namespace and cannot be called from elsewhere.
void popZfocusObj(long* count) {
    rq::zFocusStep(count);
}
void popZAutofocusObj(long* count) {
    rq::autofocusStep(count);
}
long popRetryObj() {
    return rq::retryStep();
}
void CheckFwGainIndexPendeing(long* count, int type) {
    rq::cameraSetupStep(count, type);
}
void popBrevanderBlock(long* count, int type) {
    rq::brevanderStep(count, type);
}
bool targetFrameOf(OBJ** obj, SInt16* group, UInt8* on) {
    return rq::targetFrame(obj, group, on);
}
void TragetFrames_NG_Job(OBJ** judge) {
    rq::targetFramesStep(judge);
}
Boolean doChangePictureEdit(GWorldPtr, OBJ** obj, long mode) {
    return rq::changePictureEdit(obj, mode);
}
