// The end of a board: totals and the result line, the per-side counters, the review and the
// marking, the result to the line, the servers and the printer, the banner, the next side, the
// delayed inspection and the repeat run.
//
// Runs once per board on the main thread, called by the step machine when nothing is left to
// inspect; never re-entered. The board's counts live in one BoardEnd for the call. Every call that
// leaves the run goes through EndOfBoardHooks or the services bags, so a machine without a feature
// passes its step unchanged.
#include "inspection/run/end_of_board.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "camera/ab_continuous_check.h"
#include "camera/bulk_trigger.h"
#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "camera/up_down_cam.h"
#include "checks/led/lot_control.h"
#include "checks/measure/angle_link.h"
#include "checks/measure/length_measure.h"
#include "files/inspection_name.h"
#include "files/variation_menu.h"
#include "inspection/block_queue.h"
#include "inspection/board_listeners.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/markers/position_aid.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/review_port.h"
#include "inspection/run/ab_sequence.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/board_result.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run/end_of_result_line.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_arming.h" // gSpentTime
#include "inspection/run/service_tools_port.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "machine/barcode_reader.h"
#include "machine/barcode_wait.h"
#include "machine/calibration_port.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/doors_signals.h"
#include "machine/fixed_positions.h"
#include "machine/line_links.h"
#include "machine/loader_channel.h"
#include "machine/loader_hooks.h"
#include "machine/loader_panel.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/origin_return.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/temp_hide.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/qfbs_rules.h"
#include "platform/base/not_yet.h"
#include "platform/cocoa/text_print.h"
#include "platform/log/debug_log.h"
#include "platform/qd/view_ports.h"
#include "platform/services/machine_info.h"
#include "platform/system/clock.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/date_wrappers.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/sound.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/line_peers.h"
#include "platform/ui/sounds.h"
#include "review/review_windows.h"

char gBarCodeNumberForCell[kBarCodeNumberForCellSize] = {};
UInt8 gHaveToDataSend = 0;
UInt8 gHaveToDataPrint = 0;

Q7N_HOOK_BAG(q7n::inspection::EndOfBoardHooks)

namespace {
// A controller event; 1 when it succeeded.
long controllerEvent(long event) {
    return ::eventOut(event);
}
} // namespace

namespace {

namespace obj = q7n::obj;
using q7n::inspection::endOfBoardHooks;

// Configuration entries.
constexpr std::size_t kConfigPrint = 6;            // print the results
constexpr std::size_t kConfigGlobalView = 7;       // global view of the results
constexpr std::size_t kConfigMarkingMode = 23;     // 0 off, 1 or 2 on
constexpr std::size_t kConfigReviewNoMarking = 42; // 1: review without marking
constexpr std::size_t kConfigBoards = 32;          // + side: boards inspected
constexpr std::size_t kConfigJudged = 34;          // + side: objects judged
constexpr std::size_t kConfigNGObjects = 36;       // + side: NG objects
constexpr std::size_t kConfigNGBoards = 38;        // + side: NG boards

// Preference words (offsets in the stored record).
constexpr std::size_t kPrefRollPrintCount = 100;
constexpr std::size_t kPrefLineStopCount = 746;
constexpr std::size_t kPrefGlobalViewWish = 758;
constexpr std::size_t kPrefMarkReference = 782;
constexpr std::size_t kPrefNGCellList = 846; // byte: bit 1 the NG cell list; word 2: no inspection info
constexpr std::size_t kPrefReviewOnPC = 854;
constexpr std::size_t kPrefClearNGCategory = 874;
constexpr std::size_t kPrefSideAStays = 1106;
constexpr std::size_t kPrefNGEjectMode = 1282;
constexpr std::size_t kPrefInlineResult = 1290;
constexpr std::size_t kPrefNGEject = 1302;
constexpr std::size_t kPrefReviewLan = 1498;
constexpr std::size_t kPrefReviewFolder = 1510;
constexpr std::size_t kPrefReviewImages = 1514;
constexpr std::size_t kPrefBarcodeRules = 1530;
constexpr std::size_t kPrefReviewImageMode = 1574;
constexpr std::size_t kPrefLoaderCounterOn = 1674;
constexpr std::size_t kPrefLoaderLimit = 1678;
constexpr std::size_t kPrefLoaderCounter = 1682;
constexpr std::size_t kPrefVisualReview = 1686; // bit 0 pass without inspection, bit 2 notes
constexpr std::size_t kPrefPrintPassed = 1922;
constexpr std::size_t kPrefFalseNG = 1930;
constexpr std::size_t kPrefSuspendAutoRun = 1962;
constexpr std::size_t kPrefBadMarksKeepGood = 1982;
constexpr std::size_t kPrefCountPacksOnce = 2030;
constexpr std::size_t kPrefLanSkip = 2046;
constexpr std::size_t kPrefSerialPrinter = 2114;
constexpr std::size_t kPrefAutoStart = 2122;

// Barcode rules (1530): required before inspection; program change by barcode; a barcode object
// read by the reader (bits 3, 1, 0 reading 0, 1, 1).
constexpr UInt16 kBarcodeRequired = 0x23;
constexpr UInt16 kBarcodeChangesProgram = 0x5;
constexpr UInt16 kBarcodeObjectMask = 0xB;
constexpr UInt16 kBarcodeObjectRule = 0x3;
constexpr UInt16 kBarcodeRuleBit1 = 0x2;

// Object flag bits used here besides those of the model.
constexpr UInt32 kFlagBarcodeNg = 0x800000;        // bit 23
constexpr UInt32 kFlagPassed = 0x2000000;          // bit 25
constexpr UInt32 kFlagGoodByReview = 0x8000000;    // bit 27
constexpr UInt16 kSecondFlagLearnPending = 0x1000; // +204 bit 12

// A finished value of objects set aside during a marking pass, and of marks already made.
constexpr UInt8 kFinishedMarked = 2;
constexpr UInt8 kFinishedHidden = 3;

// The machine flag of the automatic run.
constexpr SInt32 kMachineFlagAutoRun = 0x40;

// Machine events.
constexpr long kEventOK = 1;
constexpr long kEventNG = 2;
constexpr long kEventEjected = 7;
constexpr long kEventLineStop = 12;
constexpr long kEventNGPosition = 26;
constexpr long kEventPut = 29;
constexpr long kEventABSide = 32;

// Sounds of a good and an NG board.
constexpr short kSoundOK = 128;
constexpr short kSoundNG = 129;

constexpr long kBarcodeWaitTicks = 216'000; // one hour
constexpr long kEjectWaitTicks = 5'184'000; // 24 hours
constexpr long kPlcWaitSeconds = 10;

constexpr const char* kBarcodeReadError = "?Bar-code read Error!";

SInt16 prefWord(std::size_t offset) {
    return q7n::prefs::read<SInt16>(offset);
}
bool prefBit(std::size_t offset, int bit) {
    return (UInt16(prefWord(offset)) >> bit) & 1;
}
bool ngCellList() {
    return (q7n::prefs::read<UInt8>(kPrefNGCellList) & 0x2) != 0;
}
bool passWithoutInspection() {
    return prefBit(kPrefVisualReview, 0);
}
bool inLine() {
    return gVelkoraInlineType != 0;
}
bool reviewLanUp() {
    return prefWord(kPrefReviewLan) != 0 && gConnected == 1;
}

std::string barcodeNumber() {
    return q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber();
}
void setBarcodeNumber(const char* text) {
    q7n::machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber(text);
}
// The barcode number is forgotten when a barcode is required for every board, so that the next
// board cannot go under this one's number.
void clearRequiredBarcode() {
    const UInt16 rules = UInt16(prefWord(kPrefBarcodeRules));
    if ((rules & kBarcodeRequired) == kBarcodeRequired ||
        (rules & kBarcodeChangesProgram) == kBarcodeChangesProgram)
        setBarcodeNumber("");
}
void clearNotesWhenConfigured() {
    if (prefBit(kPrefVisualReview, 2)) clearAllObjNotePtr();
}
void addBoardBarcode() {
    q7n::machine::loaderHooks().addBlockBarCodeNumber(barcodeNumber(), -1);
}

bool isMarkKind(SInt16 kind) {
    return kind == kKindMKNG || kind == kKindMKOK || kind == kKindMKAW;
}
bool isCountedKind(SInt16 kind) {
    return (kind >= 0 && kind <= 31) || (kind >= 134 && kind <= 136) || kind == kKindEP;
}
// Kinds the inversion test leaves good: markers, cell aids, helpers, side checks, marks and
// code-reading kinds.
bool keepsGoodInInversion(SInt16 kind) {
    return (kind >= -3 && kind <= -1) || kind == kKindCELLA || kind == kKindSOLDM || kind == kKindPlain12 ||
           kind == kKindCAPT || (kind >= 128 && kind <= 131) || kind == kKindB_FM ||
           (kind >= 200 && kind <= 205) || kind == kKindBC128 || kind == kKindBC39L;
}

template <class F> void forSide(F f) {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) f(o);
}

struct BoardEnd {
    WindowRef window = nullptr;
    SInt16 startMode = 0; // the start mode the board ran in (step 5 drops mode 1)
    long side = 0;        // 0 side A, 1 side B
    long total = 0;
    long ng = 0;
    long passed = 0;
    long overLimit = 0;
    double average = 0;
    long marks = 0; // mark objects of kinds MKNG, MKOK and MKAW
    OBJ** barcodeObj = nullptr;
    bool stopRequested = false;
    bool falseNGFinal = false;
    short lineStop = 0; // 0 none, 1 stop, 2 loader count limit, 3 LAN lost
    short ngEject = 0;
    short hold = 0;
    bool moved = false;
    short q = -1; // A/B continuous check: -1 not in that mode, 0 first side, 1 second side
    bool signalled = false;
    long controllerType = -1;
    std::string resultLine;
};

void showResultLine(const BoardEnd& b) {
    q7n::inspection::shellPort().runMessageLine(b.resultLine.c_str());
}

// The answer of a board whose review or marking was broken off: the barcode is not kept for the
// next board and the run marks are turned into the board's results.
Boolean brokenOff() {
    clearRequiredBarcode();
    RemoveFlagsForInspectionEnd();
    return false;
}

// An NG object of the inversion test becomes good, as a good judgement leaves it.
void turnGood(OBJ** o) {
    (**o).flags &= ~kObjFlagNG;
    (**o).ngCode = 0;
    (**o).score = 100;
    disposeErrPic(o);
    disposePointMemHandle(o);
}

// Steps 1 and 2: what the checks report at the end, and the inversion test.
void closeChecks() {
    CBulkTrigger::singleton->exitTriggerMode();
    gWorkingTick2 = q7n::time::ticks();
    ::Send_Angle_Measure_Result();
    if (::getHasUpDownCam() != 3) ::moveUpDownCamZeroPoint(0);
    ::LengthMeasure_InspectionObjects();
    const UInt16 rules = UInt16(prefWord(kPrefBarcodeRules));
    if ((rules & kBarcodeRequired) == kBarcodeRequired)
        std::snprintf(gBarCodeNumberForCell, sizeof gBarCodeNumberForCell, "%s", barcodeNumber().c_str());
    else
        gBarCodeNumberForCell[0] = 0;
    gMoreMoreSlowCapture = 0;
    q7n::inspection::tellBoardEnding();
    ::PopTempHide();
    gTryCountForAreaCheck = 0;
    gTryTempCount = 0;

    if (!gCheckAllNGs) return;
    forSide([](OBJ** o) {
        if ((**o).flags & kObjFlagNG) {
            turnGood(o);
            // The children of an NG pack are turned around as well.
            if (SymbolObjUni** rec = q7n::pack::record(o)) {
                for (long i = 0, n = q7n::pack::packEntries(rec); i < n; ++i) {
                    OBJ** child = q7n::pack::instance(rec, i);
                    if (!child || !*child) continue;
                    if ((**child).flags & kObjFlagNG)
                        turnGood(child);
                    else
                        (**child).flags |= kObjFlagNG;
                }
            }
        } else if ((**o).inspected && !keepsGoodInInversion((**o).kind)) {
            (**o).flags |= kObjFlagNG;
        }
    });
}

// Step 3: the totals and the result line.
void countAndShow(BoardEnd& b) {
    ::resetSubAid();
    q7n::ui::activeStopButton();
    ::getNGObj(&b.total, &b.ng, &b.average, prefBit(kPrefCountPacksOnce, 0) ? 2 : 0);
    if (!passWithoutInspection()) q7n::inspection::tellBoardCounted(b.ng);
    const UInt32 elapsed = q7n::time::ticks() - gWorkingTick;
    gSpentTime = SInt32(elapsed / 60);
    b.resultLine = q7n::inspection::makeResultLine(b.total, b.ng, b.average, elapsed,
                                                   getExtraBarcodeReaded() ? barcodeNumber() : std::string());
    showResultLine(b);
    q7n::inspection::registPast();
}

// Step 4: the per-side counters and the objects' own totals.
void countObjects(BoardEnd& b) {
    const UInt16 rules = UInt16(prefWord(kPrefBarcodeRules));
    const bool barcodeByReader = gHasBarcodeReader != 0 && (rules & kBarcodeObjectMask) == kBarcodeObjectRule;
    const bool clearCategory = prefWord(kPrefClearNGCategory) != 0;
    forSide([&](OBJ** o) {
        if (!obj::isHidden(o)) {
            const SInt16 kind = (**o).kind;
            const bool ng = ((**o).flags & kObjFlagNG) != 0;
            if (isCountedKind(kind)) {
                ++myConfig[kConfigJudged + b.side];
                ttlCheckUp(o, 1);
                (**o).flags204 &= UInt16(~kSecondFlagLearnPending);
                if (kind == kKindEP && !ng) (**o).flags204 |= kSecondFlagLearnPending;
                if (ng) {
                    ++myConfig[kConfigNGObjects + b.side];
                    ttlNgkUp(o, 1);
                }
            }
            if (isMarkKind(kind)) ++b.marks;
            if (kind == kKindBCIL && barcodeByReader) b.barcodeObj = o;
            if (kind == kKindV45) {
                if ((**o).blockFlags & 0x7) {
                    if ((**o).blockFlags & kObjBlockSkipped) (**o).inspected = 0;
                } else if (obj::get<UInt8>(o, kObjSideCamResult) == 0 && !ng) {
                    (**o).flags |= kObjFlagNG;
                    ++b.ng;
                }
            }
        }
        if (clearCategory) (**o).ngCode = SInt16(UInt16((**o).ngCode) & 0x00FF);
        if ((**o).flags & kFlagGoodByReview) {
            (**o).flags &= ~(kObjFlagNG | kFlagPassed);
            (**o).ngCode = 0;
            disposeErrPic(o);
        }
        SymObject(o, kSymNgPicture, nullptr);
        (**o).flags &= ~kFlagBarcodeNg;
    });
}

// Step 5: the run's per-board state and the board counter.
void closeRunState(BoardEnd& b) {
    turboSw = 0;
    if (runContFlag == 1) runContFlag = 0;
    lastViewCellRect = Rect{0, 0, 0, 0};
    lastCellIsBrevanderBlock = 0;
    endOfBoardHooks().brankPreViewPic();
    ++myConfig[kConfigBoards + b.side];
    ++upedconfig;
    // A board passed without inspection was not judged: it must never leave as good.
    if (passWithoutInspection()) b.ng = 1;
}

// Step 7: the operator's review before marking; false when it was broken off.
bool review(BoardEnd& b) {
    if (b.ng == 0) return true;
    auto& h = endOfBoardHooks();
    auto& line = q7n::inspection::linePort();
    const bool reviewOnPC = prefWord(kPrefReviewOnPC) != 0 && !line.isWorldListEdit();
    b.controllerType = ::getControlerType();
    const bool markingOn = myConfig[kConfigMarkingMode] != 0;
    const SInt16 unit = hasMarkingUnit();
    short m = reviewOnPC ? 3 : 0;
    if (unit == 2 && markingOn) m = short(reviewOnPC + 1);
    if (myConfig[kConfigReviewNoMarking] == 1) {
        if (m == 1)
            m = 0;
        else if (m == 2)
            m = 3;
    }
    const bool reviewServer = prefWord(kPrefReviewImageMode) == 2 && prefWord(kPrefReviewOnPC) != 0 &&
                              prefWord(kPrefReviewLan) != 0 && prefWord(kPrefReviewFolder) != 0 &&
                              prefWord(kPrefReviewImages) != 0 && gConnected == 1 && !ngCellList();
    bool run = m != 0;
    if (reviewServer) {
        h.SendImageBuffer();
        run = markingOn && unit == 2;
        m = 1;
    }
    if (!run) return true;
    doSGIdleIdle();
    q7n::ui::activeRunButton();
    const Boolean ok = ::doBadMarking2(b.window, m);
    q7n::ui::activeStopButton();
    if (reviewOnPC) q7n::inspection::serviceToolsPort().reWriteOKPast(getHeadObj());
    if (ok) return true;
    clearNotesWhenConfigured();
    return false;
}

// Steps 9a and 11: marking with the board's mark objects. The NG objects are set aside (finished
// 3) so that only the chosen marks are marked; everything is put back whatever the marking
// answered. markingOff: the pass of a machine whose marking is off (marks stay finished 2).
Boolean markWithMarkObjects(BoardEnd& b, bool markingOff) {
    const bool ngBoard = b.ng > 0;
    long marked = 0;
    forSide([&](OBJ** o) {
        if (obj::isHidden(o)) return;
        const SInt16 kind = (**o).kind;
        if (!isMarkKind(kind)) {
            if ((**o).flags & kObjFlagNG) {
                (**o).flags &= ~kObjFlagNG;
                (**o).inspected = kFinishedHidden;
            }
            return;
        }
        if ((**o).inspected == kFinishedMarked) return;
        bool mark = false;
        if (kind == kKindMKAW) {
            mark = true;
        } else if (kind == kKindMKOK) {
            const short in = q7n::inspection::blockInMark(o);
            mark = in == 1 || (in == 0 && !ngBoard);
        } else {
            const short in = q7n::inspection::blockInMark(o);
            if (in == -1) {
                mark = true;
            } else if (in == 0 && ngBoard) {
                const short in2 = q7n::inspection::blockInMark2(o);
                mark = in2 == 0 || in2 == -1;
            }
        }
        if (!mark) return;
        (**o).flags |= kObjFlagNG;
        (**o).kind = SInt16(-kind);
        if (markingOff) (**o).inspected = kFinishedMarked;
        ++marked;
    });

    Boolean ok = true;
    const SInt32 savedMode = myConfig[kConfigMarkingMode];
    if (marked > 0) {
        myConfig[kConfigMarkingMode] = 1;
        const SInt16 savedReference = prefWord(kPrefMarkReference);
        q7n::prefs::write<SInt16>(kPrefMarkReference, 0);
        ok = ::doBadMarking(b.window, kBadMarkingMark);
        q7n::prefs::write<SInt16>(kPrefMarkReference, savedReference);
    }
    forSide([&](OBJ** o) {
        const SInt16 kind = (**o).kind;
        if (kind <= -kKindMKNG && kind >= -kKindMKAW) (**o).kind = SInt16(-kind);
        if (isMarkKind((**o).kind)) {
            const SInt16 k = (**o).kind;
            const bool loses =
                !markingOff || k == kKindMKAW || (k == kKindMKOK && !ngBoard) || (k == kKindMKNG && ngBoard);
            if (loses) (**o).flags &= ~kObjFlagNG;
        } else if ((**o).inspected == kFinishedHidden) {
            (**o).flags |= kObjFlagNG;
            (**o).inspected = 1;
        }
    });
    myConfig[kConfigMarkingMode] = savedMode;
    return ok;
}

// Steps 9 to 11: marking with the marking unit; false when it was broken off.
bool marking(BoardEnd& b) {
    const bool markingOn = myConfig[kConfigMarkingMode] != 0;
    const SInt16 unit = hasMarkingUnit();
    if (unit != 0 && markingOn) {
        if (b.marks > 0) {
            if (!markWithMarkObjects(b, false)) return false;
        } else if (myConfig[kConfigMarkingMode] == 2 && myConfig[kConfigReviewNoMarking] == 1) {
            if (!::doBadMarking(b.window, kBadMarkingCorners)) return false;
        }
    }
    if (b.ng > 0 && markingOn && unit == 1 && myConfig[kConfigReviewNoMarking] != 1) {
        q7n::ui::activeRunButton();
        const Boolean ok = ::doBadMarking(b.window, kBadMarkingMark);
        q7n::ui::activeStopButton();
        if (!ok) return false;
    }
    if (!markingOn && unit != 0 && b.marks > 0) markWithMarkObjects(b, true);
    return true;
}

// Step 12: a barcode object whose code cannot be read names the board's barcode as the error.
void readBarcodeObject(const BoardEnd& b) {
    if (!b.barcodeObj || ::ReadBarCode(b.barcodeObj)) return;
    setBarcodeNumber(kBarcodeReadError);
    q7n::inspection::shellPort().runMessageLine(kBarcodeReadError);
    auto& loader = q7n::machine::loaderHooks();
    loader.SendErrorStrings(kBarcodeReadError);
    SysBeep(1);
    delay(60);
    loader.SendErrorStrings("");
}

// Steps 13 to 15: line stop, NG eject and the hold of an A/B continuous check.
void lineStopAndEject(BoardEnd& b) {
    RemoveFlagsForInspectionEnd();
    bool stop = prefWord(kPrefLineStopCount) != 0 && ::countUpQFBSObj() != 0;
    if (q7n::inspection::countUpTendencyNG()) {
        Str255 text;
        CopyCStringToPascal("NG number limit reached", text);
        ErrorX(text);
        stop = true;
    }
    if (stop || b.stopRequested) b.lineStop = 1;
    if (prefBit(kPrefLoaderCounterOn, 0)) {
        const SInt16 counter = SInt16(prefWord(kPrefLoaderCounter) + 1);
        q7n::prefs::write<SInt16>(kPrefLoaderCounter, counter);
        ::DrawLoaderWin();
        if (counter >= prefWord(kPrefLoaderLimit)) b.lineStop = 2;
    }

    if (inLine() && b.ng > 0 && prefWord(kPrefNGEject) != 0 && prefBit(kPrefInlineResult, 0))
        b.ngEject = (gVelkoraInlineType & 0x10) ? 0 : 1;
    if (prefBit(kPrefNGEjectMode, 2) && inLine() && b.lineStop == 0 && ::getHasUpDownCam() != 1)
        b.ngEject = 2;

    b.q = ABContinuousCheckSide();
    b.hold = b.q == 0 ? 1 : b.ngEject;
    if (b.q == -1) controllerEvent(kEventABSide);
}

// Step 16: NG bad marks make a good board NG unless the preference keeps it good.
void badMarksCount(BoardEnd& b) {
    if (b.ng != 0 || prefWord(kPrefBadMarksKeepGood) != 0) return;
    forSide([&](OBJ** o) {
        if (obj::isHidden(o) || (**o).kind != kKindBADM || !((**o).flags & kObjFlagNG)) return;
        if ((**o).blockFlags & kObjBlockPending) return;
        ++b.ng;
    });
}

long resultEvent(bool ng) {
    if (!ng) return kEventOK;
    return OutputNGSignal_OnlyAllBlockNG() && !AllBlockIsNGForVosk() ? kEventOK : kEventNG;
}

void sendMES(bool ok) {
    const std::string code = barcodeNumber();
    q7n::inspection::tellBoardResult(code.c_str(), ok ? 1 : 0);
}

// Step 20: the result handshake with the in-line conveyor; false when the trace system refused.
bool inLineResult(BoardEnd& b) {
    if (!(prefBit(kPrefInlineResult, 0) && inLine() && b.moved)) return true;
    auto& h = endOfBoardHooks();
    auto& line = q7n::inspection::linePort();
    bool ok = b.ng == 0;
    if (gIsDoubleSideModel && q7n::machine::lineLinks().remoteControlConnected &&
        line.remotePartnerInspectionState() == 2)
        ok = false;
    if (line.BTQ_sendInspectionResult(ok) != 0 || line.BTQ_receiveInspectionResult() != 0 ||
        line.BTQ_TCPInspectionEnd() != 0)
        return false;
    const bool lanSkip = reviewLanUp() && prefBit(kPrefLanSkip, 6);
    if (b.ngEject == 1) {
        if (::movePCBPutPositionForNG_Y()) controllerEvent(kEventNGPosition);
    } else if (b.ngEject == 2) {
        q7n::machine::sendLoaderFrame("\x02P\r\n");
        controllerEvent(kEventPut);
        ::movePCBPutPosition(nullptr);
    }
    if (gVelkoraInlineType & 0x2) delay(6);
    if (b.lineStop == 0 && reviewLanUp() && ::getHasUpDownCam() == 1 && line.CheckConnectionLAN(0) != 0) {
        line.RemoveLAN();
        q7n::ui::activeStopButton();
        b.lineStop = 3;
    }
    if (b.lineStop != 0) {
        ::movePCBPutPosition(nullptr);
        ::StopLoader(static_cast<unsigned char>(b.lineStop));
        ::setContRun(0);
    } else {
        h.writeHoldViewTitle();
        sendMES(ok);
        if (!ok) doSound(kSoundNG);
        controllerEvent(resultEvent(!ok));
        delay(8);
        controllerEvent(kEventPut);
        if (!lanSkip) {
            const char answer = ::WaitVelkoraInlineCommandForEject("OUT", kEjectWaitTicks);
            if (answer == 'E' || answer == 'e' || answer == 'C') {
                controllerEvent(kEventEjected);
                q7n::ui::tellPlacementLines(5);
            } else {
                if (answer == 1) showResultLine(b);
                if ((answer == 'P' || answer == 1) && b.ngEject != 0) ::movePCBPutPosition(nullptr);
                controllerEvent(kEventEjected);
                q7n::ui::tellPlacementLines(4);
            }
        }
    }
    b.signalled = true;
    return true;
}

// Step 21: the closing every board shares, and the board's own barcode when none was read.
void commonClosing(BoardEnd& b) {
    auto& line = q7n::inspection::linePort();
    auto& tools = q7n::inspection::serviceToolsPort();
    q7n::ui::tellPlacementLines(8);
    FlushEvents(everyEvent, 0);
    ::SwitchWorld(0);
    q7n::machine::calibrationPort().ResetTempCalibrate();

    if (!(UInt16(prefWord(kPrefBarcodeRules)) & kBarcodeRuleBit1) && barcodeNumber().empty()) {
        if (b.side == 1) {
            tools.clearRollPrinterBarCodeSheetStr();
        } else if (tools.GetRollPrinterBarCodeSheetStr().empty()) {
            char computer[256] = {};
            GetComputerName(computer);
            const std::string name = q7n::files::GetInspectionName(gMainWin, 2);
            char code[16];
            std::snprintf(code, sizeof code, "%010u", Get_myHash(computer, name.c_str()));
            setBarcodeNumber(code);
            addBoardBarcode();
        }
    }
    q7n::inspection::tellBoardEnded(barcodeNumber().c_str());
    const std::string number = barcodeNumber();
    if (!number.empty()) {
        const std::string serial = q7n::machine::loaderHooks().BarcodeToSerialCode(number);
        if (serial != number) setBarcodeNumber(serial.c_str());
    }
    q7n::hooks::Hooks<q7n::machine::OriginHooks>::get().xml_remove_autostart(0);
    if (prefBit(kPrefAutoStart, 7)) line.xml_write_autostart();
    if (q7n::machine::lineLinks().tamoInterface) q7n::ui::tellResultServers(b.ng > 0 ? 4 : 3);
    if (getExtraBarcodeError() && b.ng == 0) b.ng = 1;
}

// The result frame of the trace system's variant V and the PLC's answer.
void signalPlc(bool ng) {
    if (!IsBTQ_V_SettingFlag(1)) return;
    const char* word = ng ? "INSPNG" : "INSPOK";
    Write2Log(word);
    q7n::machine::sendLoaderFrame((std::string("\x02") + word + "\r\n").c_str());
    const short answer = ::WaitVelkoraInlineCommandForBTQ_V(kPlcWaitSeconds);
    Write2LogPrintf("plcresult:%d", answer);
    if (answer != 2) return;
    ::PatrolLightBuzzerON();
    char text[256];
    GetCStringsByKey(ng ? "Send NG Timeout" : "Send OK Timeout", text);
    Str255 message;
    Str255 stop;
    CopyCStringToPascal(text, message);
    CopyCStringToPascal("Stop", stop);
    CautionX_hasSerialFilter(message, stop, nullptr);
    ::PatrolLightBuzzerOFF();
}

// The board's result to the line when nothing signalled it yet; the first side of an A/B
// continuous check signals nothing (its result comes with the second side).
void signalResult(BoardEnd& b) {
    if (b.signalled || b.q == 0) return;
    const bool ng = b.ng > 0;
    doSound(ng ? kSoundNG : kSoundOK);
    long event = resultEvent(ng);
    if (ng && b.lineStop != 0 && (b.controllerType == 3 || inLine())) event = kEventLineStop;
    controllerEvent(event);
    signalPlc(ng);
    sendMES(!ng);
}

void updateInspectionInfo(const BoardEnd& b) {
    doSGIdleIdle();
    if (prefWord(kPrefNGCellList) != 2)
        q7n::inspection::tellBoardFigures(b.total > 0 ? double(b.passed) / double(b.total) : 0);
}

void serialCodePrint() {
    auto& tools = q7n::inspection::serviceToolsPort();
    if (prefBit(kPrefSerialPrinter, 0) && tools.hasUSBminPrinter()) tools.doPrintSerialCode();
}

// Lot end, barcode hand-over, the result line and the loader's message: the tail both results
// share.
void closeOutputs(const BoardEnd& b) {
    ::TRXLW_AutoLotEndAction();
    std::snprintf(gBarCodeNumberForCell, sizeof gBarCodeNumberForCell, "%s", barcodeNumber().c_str());
    setBarcodeNumber("");
    showResultLine(b);
    ::StopLoaderMsg(static_cast<unsigned char>(b.lineStop));
    DebugPrintfWithTime(">>>inspection end Time = %f", double(q7n::time::ticks() - gWorkingTick) / 60.0);
    q7n::ui::tellLineEvent(6);
}

std::string listText(short list, short index, long value) {
    const std::string format = getSTR_ByID_ITEM(list, index);
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), value);
    return text;
}

// Step 24 and the end of step 22: the next side, the delayed inspection and the repeat run.
// Answers the board's answer.
Boolean nextBoard(const BoardEnd& b, bool ngBoard) {
    auto& line = q7n::inspection::linePort();
    if (ngBoard) {
        if (SwitchNextSide()) return true;
        line.BarcodeReading_Reset();
        clearNotesWhenConfigured();
        if (::doDelayInspection()) return true;
        // Only a repeat run goes on; the next side, the reset and the delayed inspection were
        // just tried and are not asked twice.
        if (runContFlag != 2) return false;
        setInLineBarcodeStr("");
    } else {
        setInLineBarcodeStr("");
        if (SwitchNextSide()) return true;
        line.BarcodeReading_Reset();
        ::doDelayInspection();
    }
    if (b.moved && runContFlag == 2) {
        if (q7n::inspection::boardCountHooks().globalViewShown()) {
            q7n::inspection::boardCountHooks().wakeGlobalView(120);
            q7n::inspection::boardCountHooks().eraseGlobalView();
        }
        q7n::inspection::reviewPort().SendMessagePort_PCBDatas();
        clearFinsh();
        q7n::ui::activeRunButton();
        ::setContRun(2);
        if (canFlushWorld()) {
            q7n::ui::activeRunButton();
        } else {
            ::setContRun(0);
            q7n::ui::activeStopButton();
        }
        clearFinshed = 0;
    }
    return true;
}

// Step 22: an NG board.
Boolean ngBoardEnd(BoardEnd& b) {
    auto& h = endOfBoardHooks();
    auto& line = q7n::inspection::linePort();
    auto& tools = q7n::inspection::serviceToolsPort();
    ++myConfig[kConfigNGBoards + b.side];
    signalResult(b);
    updateInspectionInfo(b);
    const char reader = ::WaitBarCodeReader(kBarcodeWaitTicks);
    if (reader == 'C' || reader == 'P') return false;
    if (reader == 0) addBoardBarcode();
    if (ngCellList() && line.SetNewNGCellList(1) != 0) return false;
    q7n::inspection::shellPort().showBoardEnd(q7n::inspection::boardEndOfSide(b.resultLine, true));

    if (b.startMode == 1) {
        q7n::inspection::shellPort().runMessageLine(listText(128, 29, b.ng).c_str());
    } else {
        DateTimeRec date;
        GetTime(&date);
        if (prefWord(kPrefReviewFolder) != 0 && reviewLanUp()) {
            if (ngCellList()) {
                gHaveToDataSend = 1;
            } else {
                if (!b.barcodeObj && barcodeNumber().empty()) {
                    if (::WaitBarCodeReader(kBarcodeWaitTicks) == 0) addBoardBarcode();
                }
                tools.doPrintToRollPaper(gMainWin, 2, 32000, b.side, &date);
            }
        }
        if (myConfig[kConfigPrint] != 0) {
            const SInt16 count = prefWord(kPrefRollPrintCount);
            if (ngCellList())
                gHaveToDataPrint = 1;
            else if (count > 1)
                tools.doPrintToRollPaper(gMainWin, 1, count, b.side, &date);
            else
                h.doPrint(b.window, 0);
        } else {
            serialCodePrint();
        }
        closeOutputs(b);
        if (b.falseNGFinal) h.Draw_FalseNG_final(b.overLimit);
        if (b.q < 0 && myConfig[kConfigGlobalView] != 0) {
            clearNotesWhenConfigured();
            long total = 0, ng = 0;
            double average = 0;
            ::getNGObj(&total, &ng, &average, 2);
            const std::string text = listText(133, 8, b.ng);
            if (b.hold) q7n::inspection::boardCountHooks().eraseGlobalView();
            h.doGlobalView(b.window, text.c_str(), 0);
            h.invalidatePreview();
        } else {
            q7n::inspection::boardCountHooks().eraseGlobalView();
            if (!line.isWorldListEdit() && !q7n::review::gOpenedOverLayWinQ7N)
                q7n::inspection::boardViewPort().dispInspectResult(b.window, 0, b.q < 0 ? 0 : 30, b.q >= 0);
        }
    }
    return nextBoard(b, true);
}

// Step 23: a good board.
Boolean goodBoardEnd(BoardEnd& b) {
    auto& h = endOfBoardHooks();
    auto& line = q7n::inspection::linePort();
    auto& tools = q7n::inspection::serviceToolsPort();
    signalResult(b);
    updateInspectionInfo(b);
    q7n::inspection::shellPort().showBoardEnd(q7n::inspection::boardEndOfSide(b.resultLine, false));
    if (b.startMode == 1) {
        Str255 text;
        CopyCStringToPascal(getSTR_ByID_ITEM(128, 30).c_str(), text);
        ErrorX(text);
    } else {
        const bool globalViewWish = q7n::inspection::boardCountHooks().globalViewShown() ||
                                    (myConfig[kConfigGlobalView] != 0 && prefWord(kPrefGlobalViewWish) != 0);
        if (prefWord(kPrefReviewFolder) != 0 && reviewLanUp()) {
            if (!(ngCellList() && !line.isWorldListEditEmpty())) {
                if (::WaitBarCodeReader(kBarcodeWaitTicks) == 0) addBoardBarcode();
                if (ngCellList() && line.SetNewNGCellList(0) != 0) return false;
                if (!line.isWorldListEdit()) tools.doPrintToRollPaper(b.window, 2, 32000, b.side, nullptr);
            } else {
                gHaveToDataSend = 1;
            }
        }
        if (myConfig[kConfigPrint] != 0 && b.passed > 0) {
            const SInt16 count = prefWord(kPrefRollPrintCount);
            if (prefBit(kPrefVisualReview, 2) && count == 1) {
                h.doPrint(b.window, 0);
            } else if (prefBit(kPrefPrintPassed, 0) && count >= 2) {
                DateTimeRec date;
                GetTime(&date);
                tools.doPrintToRollPaper(gMainWin, 1, count, b.side, &date);
            } else {
                serialCodePrint();
            }
        }
        closeOutputs(b);
        if (b.lineStop == 2 && (b.controllerType == 3 || inLine())) controllerEvent(kEventLineStop);
        if (b.falseNGFinal) h.Draw_FalseNG_final(b.overLimit);
        if (b.q < 0 && globalViewWish) {
            clearNotesWhenConfigured();
            const std::string text = listText(133, 8, 0);
            if (getGVNoErase(nullptr) != 2) {
                if (b.hold) q7n::inspection::boardCountHooks().eraseGlobalView();
                h.doGlobalView(b.window, text.c_str(), 0);
            }
        } else {
            q7n::inspection::boardCountHooks().eraseGlobalView();
            if (line.isWorldListEdit())
                line.SetWorldListOK();
            else if (!q7n::review::gOpenedOverLayWinQ7N)
                q7n::inspection::boardViewPort().dispInspectResult(b.window, 1, b.q < 0 ? 0 : 30, b.q >= 0);
        }
    }
    clearNotesWhenConfigured();
    return nextBoard(b, false);
}

} // namespace

Boolean endOfInspects(WindowRef window) {
    auto& h = endOfBoardHooks();
    auto& line = q7n::inspection::linePort();
    BoardEnd b;
    b.window = window;
    b.startMode = runContFlag;
    b.side = gSide == kSideB ? 1 : 0;

    closeChecks();
    countAndShow(b);
    countObjects(b);
    closeRunState(b);
    if (gIsDoubleSideModel && prefWord(kPrefReviewOnPC) != 0 && !ngCellList() &&
        prefWord(kPrefReviewImageMode) == 0)
        line.RemoteControl_WaitInspection(b.ng, 1);
    if (!review(b)) return brokenOff();

    // Step 8: the objects passed without inspection and the false-NG check.
    long total = 0, ng = 0;
    double average = 0;
    getNGObj_final(&total, &ng, &b.passed, &b.overLimit, &average, 2);
    b.falseNGFinal = (UInt16(prefWord(kPrefFalseNG)) & 0x9) == 0x9 && b.overLimit > 0;
    if (b.controllerType < 0) b.controllerType = ::getControlerType();
    if (b.falseNGFinal && prefWord(kPrefLineStopCount) != 0 && (b.controllerType == 3 || inLine()))
        b.stopRequested = true;
    showResultLine(b);

    if (!marking(b)) return brokenOff();
    readBarcodeObject(b);
    lineStopAndEject(b);
    badMarksCount(b);

    // Step 17: the partner of a double-sided model, and the placement line.
    if (gIsDoubleSideModel && line.RemoteControl_WaitInspection(b.ng, 0) < 0) return false;
    q7n::ui::tellPlacementLines(7);

    // Step 18: the board to the put position unless it is held or side A stays; the automatic run
    // waits while the board moves.
    if (!b.hold) {
        const bool suspend =
            ((gMachineFlags & kMachineFlagAutoRun) || gMMCBIs198) && prefWord(kPrefSuspendAutoRun) == 1;
        const SInt32 saved = gMachineFlags & kMachineFlagAutoRun;
        if (suspend) gMachineFlags &= ~kMachineFlagAutoRun;
        if (!(b.side == 0 && prefWord(kPrefSideAStays) == 2)) b.moved = ::movePCBPutPosition(nullptr);
        if (suspend) gMachineFlags |= saved;
    }

    // Step 19: hour meter, board map, stamp list, LED-line limits, the A/B panel, the Dova link.
    const UInt32 now = q7n::time::ticks();
    q7n::inspection::tellHourMeterLap((now - gWorkingTick) * 16, UInt32(gTTLInspectTime) / 1000,
                                      (now - gWorkingTick2) * 16);
    q7n::model::boardDisplay::updateMap();
    doSGIdleIdle();
    q7n::inspection::tellBoardTotalsUp();
    ::TRXLW_checkNumberOfNG();
    if (q7n::inspection::ab::keepsSideABarcodes()) h.prepareABABBarcode();
    q7n::inspection::ab::SwitchNextABAB();
    if (q7n::inspection::tellTakesBoardResult(b.ng > 0 ? 1 : 0)) return false;

    if (!inLineResult(b)) return false;
    commonClosing(b);
    return b.ng > 0 ? ngBoardEnd(b) : goodBoardEnd(b);
}
