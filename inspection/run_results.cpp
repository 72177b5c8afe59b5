// Clearing results, the retry setting, offsets, the inspect rectangle, the world flush and the
// break poll of the run.
#include "inspection/run_results.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "camera/live_capture.h"
#include "checks/matching/barcode_strings.h"
#include "checks/matching/ocr_texts.h"
#include "files/variation_menu.h"
#include "inspection/block_queue.h"
#include "inspection/board_listeners.h"
#include "inspection/board_position.h"
#include "inspection/cellaid/cell_aid_run.h"
#include "inspection/markers/position_aid.h"
#include "inspection/review_port.h"
#include "inspection/run_state.h"
#include "machine/command_channel.h"
#include "machine/loader_channel.h"
#include "machine/machine_hooks.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_judge_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/temp_hide.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "model/stamps/pack_build.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_judge.h"
#include "model/turns/turn_geometry.h"
#include "platform/base/not_yet.h"
#include "platform/system/clock.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/line_peers.h"
#include "review/review_windows.h"
#include "review/side_camera.h"

SInt16 Analysis = 0;
UInt8 gCheckAllNGs = 0;
SInt32 gBarcodeCheckCount = 0;
UInt8 gNeedReadingBarcode = 0;

Q7N_HOOK_BAG(q7n::inspection::RunResultHooks)

namespace {

using q7n::inspection::runResultHooks;
namespace obj = q7n::obj;

// Configuration entries of the run.
constexpr std::size_t kConfigRetriesOn = 3;
constexpr std::size_t kConfigRunSetting = 41;

// Flag word bits cleared or read here.
constexpr UInt32 kFlagInspectMark = 0x10;    // bit 4: left out of the inspect rectangle
constexpr UInt32 kFlagFirstPhase = 0x400000; // bit 22: judged in the first-object phase
constexpr UInt32 kFlagBit28 = 0x10000000;    // bit 28
constexpr UInt16 kGroupFlagsCleared = 0x580; // group flags bits 7, 8 and 10
constexpr UInt8 kRunFlagShowAgain = 0x8;     // run flags bit 3: hidden for the run only
constexpr UInt32 kFlagShowAgain = 0x80001;   // flags bits 0 and 19

// Places in the record of the results cleared per board.
constexpr std::size_t kObjHueStep = 72;        // SInt16; cell-aid objects keep results there
constexpr std::size_t kObjSaturationStep = 74; // SInt16
constexpr std::size_t kObjAveragingLow = 76;   // UInt8: low byte of the averaging word
constexpr std::size_t kObjRunFlags = 219;      // UInt8
constexpr long kUniversalPerRun = 1000;        // kind 24's per-run attachment

// Preference words of the review-server image mode and the double-sided code rule.
constexpr std::size_t kPrefReviewMode = 1574;           // 2: NG images go to the review server
constexpr std::size_t kPrefReviewServer = 854;          // not 0: a review server is set
constexpr std::size_t kPrefReviewFolder = 1510;         // not 0: its image folder is set
constexpr std::size_t kPrefLoopCaptureForReview = 1974; // bits 0 and 1: at least one loop capture
constexpr std::size_t kPrefKeepOffsets = 1986;          // byte: bit 0 keeps the offsets between boards
constexpr std::size_t kPrefCodeBothSides = 2123;        // byte: bit 2 clears the other side's code object
constexpr UInt8 kCustomerDoubleSidedCode = 12;

SInt16 prefWord(std::size_t offset) {
    return q7n::prefs::read<SInt16>(offset);
}

bool reviewImageMode() {
    return prefWord(kPrefReviewMode) == 2 && prefWord(kPrefReviewServer) != 0 &&
           ::review_IsAvailable() != 0 && prefWord(kPrefReviewLanLink) != 0 &&
           prefWord(kPrefLanCellMode) != 0 && prefWord(kPrefReviewFolder) != 0 &&
           (q7n::prefs::read<UInt8>(kPrefNGCellsToOverlay) & 0x2) == 0;
}

template <class F> void forSide(F f) {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) f(o);
}

bool isCodeObject(OBJ** o) {
    if (isBarcodeObject(o)) return true;
    return (**o).kind == kKindPACK && obj::get<SInt16>(o, kObjBarcodePack) != 0;
}

} // namespace

namespace q7n::inspection {

RetrySetting retrySettingFrom(SInt32 setting, SInt32 hiSpeed, SInt32 retriesOn) {
    RetrySetting r{std::max<SInt32>(setting, 1), 0, 0};
    r.tryCount = SInt16(r.setting % 100);
    r.loopCapture = hiSpeed == 2 ? 0 : r.setting / 100;
    // A setting without retries gets one on the next board; this one stays without.
    if (r.setting % 100 == 0) ++r.setting;
    if (retriesOn == 0) r.tryCount = 0;
    return r;
}

namespace {
bool gPolled = false;
std::uint32_t gLastPoll = 0;
} // namespace

void resetBreakPoll() {
    gPolled = false;
}

} // namespace q7n::inspection

long loopCaptureFrom(unsigned long setting) {
    return myConfig[kConfigHiSpeed] == 2 ? 0 : long(setting / 100);
}

// The angle measurement's offset belongs to the board just judged. The judgement counter's byte
// (+194) is left alone: the same byte marks the objects that count as set up (0) and the pictures
// taken by a FireWire camera, which a new board must not undo.
void q7n::inspection::clearJudgeResults(OBJ** o) {
    if (!o || !*o) return;
    q7n::obj::set<SInt16>(o, q7n::obj::judge::kAngleMeasureOffset, 0);
}

void clearFinshInObj(OBJ** o) {
    if (!o || !*o) return;
    const bool keepVerdict =
        gIsEuroOnlyStampMode != 0 && ((**o).flags & (kObjFlagHidden | kObjFlagHiddenForMoment));
    if (!keepVerdict) {
        (**o).inspected = 0;
        (**o).ngCode = 0;
        (**o).flags &= ~kObjFlagNG;
    }
    if (gEditMode == 0 && (obj::get<UInt8>(o, kObjRunFlags) & kRunFlagShowAgain))
        (**o).flags &= ~kFlagShowAgain;
    (**o).flags &= ~(kFlagFirstPhase | kFlagBit28);
    (**o).inspectTime = 0;
    if ((**o).kind == kKindCELLA) {
        obj::set<SInt16>(o, kObjHueStep, 0);
        obj::set<SInt16>(o, kObjSaturationStep, 0);
        obj::set<UInt8>(o, kObjAveragingLow, 0);
    }
    disposeErrPic(o);
    disposePointMemHandle(o);
    (**o).groupFlags = SInt16(UInt16((**o).groupFlags) & ~kGroupFlagsCleared);
    obj::set<SInt16>(o, kObjCellAidTheta, 0);
    q7n::inspection::clearJudgeResults(o);
    // Only an object with a length-measure attachment has measured results to clear.
    if (getUniversalHandle(o, kLengthMeasureTypeUniversal))
        runResultHooks().LengthMeasure_ClearInspectionResult(o);
    // A code object's decoded text and an OCR object's read text belong to the board just judged.
    Barcode_ClearString(o);
    if ((**o).kind == kKindOCR) OCR_ClearInspectionResult(o);
    if ((**o).kind == kKindV45C) disposeUniversalType(o, kUniversalPerRun);
}

void clearInspectionResultOnOppositeSide() {
    gNeedReadingBarcode = 0;
    if (q7n::prefs::read<UInt8>(kPrefCustomerCode) != kCustomerDoubleSidedCode) return;
    if (!(q7n::prefs::read<UInt8>(kPrefCodeBothSides) & 0x4)) return;
    if (gSide != kSideA && gSide != kSideB) return;
    const long other = gSide == kSideA ? kSideB : kSideA;
    for (OBJ** o = getHeadObjSide(other); o; o = obj::next(o)) {
        if (obj::isHidden(o) || !isCodeObject(o)) continue;
        clearFinshInObj(o);
        return;
    }
}

void ClearOffsets() {
    gRazuRuvOffsetX = 0;
    gRazuRuvOffsetY = 0;
    ::clearPosAid();
    ::clearCellAid();
    forSide([](OBJ** o) {
        if (!((**o).kind & 0x8000)) return;
        Handle record = obj::blockMarker(o);
        if (record && *record && GetHandleSize(record) >= 2) {
            const SInt16 zero = 0;
            std::memcpy(*record, &zero, 2);
        }
    });
}

void ClearOffsets_for_start() {
    bool finishedMarker = false;
    forSide([&](OBJ** o) {
        if (((**o).kind & 0x8000) && obj::blockMarker(o) && (**o).inspected) finishedMarker = true;
    });
    if (!finishedMarker) ClearOffsets();
}

long clearFinsh() {
    auto& h = runResultHooks();
    ++clearFinshed;
    gCheckAllNGs = 0;
    gTryTempCount = 0;
    gTryCountForAreaCheck = 0;
    ::PopTempHide();

    OBJ** corner = nullptr;
    forSide([&](OBJ** o) {
        clearFinshInObj(o);
        clearFinshNewGroup(o);
        ClearOKPicture(o);
        if ((**o).kind == kKindKADO) corner = o;
    });
    if (corner) moveToTopObj(corner); // judged first

    if (nowPosAiding() != 0) q7n::hooks::Hooks<q7n::model::PackHooks>::get().clearSelection();
    if (!(q7n::prefs::read<UInt8>(kPrefKeepOffsets) & 0x1)) ClearOffsets();
    clearInspectionResultOnOppositeSide();
    q7n::model::boardDisplay::updateMap();

    const auto r = q7n::inspection::retrySettingFrom(myConfig[kConfigRunSetting], myConfig[kConfigHiSpeed],
                                                     myConfig[kConfigRetriesOn]);
    myConfig[kConfigRunSetting] = r.setting;
    gTryCount = r.tryCount;
    gLoopCapture = r.loopCapture;
    const bool review = reviewImageMode();
    if (review && (prefWord(kPrefLoopCaptureForReview) & 0x3) == 0x3 && gLoopCapture == 0) gLoopCapture = 1;

    gNowReTry = 0;
    invalTv = 1;
    gBarcodeCheckCount = 0;
    if (q7n::inspection::pushBlock(0, 1) == nullptr)
        q7n::inspection::popBlock(); // every visible object is in a block
    q7n::inspection::tellResultsClearing();
    if (review) h.eraseImageBuffer();
    q7n::ui::tellLineEvent(6);
    q7n::inspection::tellResultsCleared(0);
    return 1;
}

long getInspectRect(LongRect* rect, long scale, Boolean all) {
    LongRect r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    long count = 0;
    forSide([](OBJ** o) { (**o).flags |= kFlagInspectMark; });
    forSide([&](OBJ** o) {
        if (obj::isHidden(o) || (!all && !((**o).flags & kObjFlagActiveCell))) return;
        (**o).flags &= ~kFlagInspectMark;
        const LongPoint p = getObjRealLongPoint(o);
        const SInt32 x = SInt32(p.h * scale), y = SInt32(p.v * scale);
        r.left = std::min(r.left, x), r.right = std::max(r.right, x);
        r.top = std::min(r.top, y), r.bottom = std::max(r.bottom, y);
        ++count;
    });
    if (rect) *rect = r;
    return count;
}

Boolean hasZFocusStampAtInspection() {
    return gzFocusCount != 0 || gzAutoFocusCount != 0;
}

Boolean canFlushWorld() {
    if (!(q7n::prefs::read<UInt8>(kPrefNGCellsToOverlay) & 0x2)) return true;
    auto& h = runResultHooks();
    if (!h.canFlushWorldListEdit()) {
        SysBeep(1);
        h.overlayMessage("judge isn't completed", 15);
        return false;
    }
    h.FlushWorldListEdit();
    return true;
}

Boolean inspectBreak(WindowRef window) {
    using namespace q7n::inspection;
    const std::uint32_t now = q7n::time::ticks();
    const std::uint32_t gap = Analysis != 0 ? kBreakPollTicksInAnalysis : kBreakPollTicks;
    if (gPolled && now - gLastPoll < gap) return false;
    gPolled = true;
    gLastPoll = now;

    (void)window; // the stop button and the keys are the main window's, whichever port judges
    auto& shell = q7n::hooks::Hooks<q7n::machine::ShellHooks>::get();
    if (shell.stopButtonPressed()) {
        if (gVelkoraInlineType != 0)
            sendVelkoraInlineFrame("B"); // waits for the conveyor's next send time
        else
            writeErrorSignal(true);
        q7n::ui::activePauseButton();
        FlushEvents(mDownMask | mUpMask, 0);
        return true;
    }
    const bool down = Button();
    if (Analysis == 1 && down && runResultHooks().analysisButtonClicked()) return true;
    if (!down && Analysis == 2) Analysis = 1;
    if (q7n::review::gNGListViewShown) runResultHooks().ngListViewTakeKey();
    long code = 0;
    return shell.termEvent(&code) != 0;
}

Rect getAidAnalysisRect(const Rect* rect, const Rect* rect2, short angle) {
    if (!rect || !rect2) return Rect{};
    const int w = rect2->right - rect2->left, h = rect2->bottom - rect2->top;
    long x = rect2->left + w / 2, y = rect2->top + h / 2;
    rollPoint4((rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2, angle, &x, &y);
    return Rect{short(y - h / 2), short(x - w / 2), short(y - h / 2 + h), short(x - w / 2 + w)};
}
