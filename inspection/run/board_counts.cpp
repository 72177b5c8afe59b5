// The board counts and the services of a board's end.
#include "inspection/run/board_counts.h"

#include "checks/learndiff/ep_check.h"
#include "machine/barcode_reader.h"
#include "model/objects/obj_count_fields.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "camera/ab_continuous_check.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/field_capture.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_listeners.h"
#include "inspection/check_one.h"
#include "inspection/judge/dispatch.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/service_tools_port.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "machine/calibration_port.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/side_lamp.h"
#include "machine/side_white_led.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "platform/base/not_yet.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/command_buttons.h"

namespace q7n::inspection {
namespace {

// Bits of the object's first flags word. A passed object counts as passed only while its NG bit is
// clear.
constexpr UInt32 kFlagNG = 0x8;
constexpr UInt32 kFlagPassed = 0x2000000;
// Second flags word: skipped by a bad mark; an EP object's learning waits for the board's end.
constexpr UInt16 kSkippedByBadMark = 0x10;
constexpr UInt16 kLearningPending = 0x1000;
// Exclusion flags: bit 0 keeps an object out of the block counts.
constexpr UInt16 kExcludeFromBlocks = 0x1;
// Compared with the low byte of the code only, so a category in the high byte does not matter.
constexpr SInt16 kSkippedCode = 255;
// The world selected again once the barcode of the opposite side has opened its program.
constexpr long kBarcodeDoalWorld = 0;

SInt16 prefWord(std::size_t offset) {
    return q7n::prefs::read<SInt16>(offset);
}
bool isNG(OBJ** o) {
    return ((**o).flags & kFlagNG) != 0;
}
// Only finished objects have a time that may enter the average.
bool finished(OBJ** o) {
    return (**o).inspected != 0;
}
bool isCodeReading(SInt16 kind) {
    return kind == kKindBCQR || kind == kKindBCDM || kind == kKindBC128 || kind == kKindBC39L;
}
// Kinds whose objects may be passed without inspection and are counted as such.
constexpr std::array kPassableKinds{kKindRECT,  kKindOVAL,   kKindRGN,  kKindPlain3, kKindPOLY,
                                    kKindICGAP, kKindST05,   kKindSOLD, kKindPACK,   kKindHISTs,
                                    kKindDONUT, kKindSLIT,   kKindSCRA, kKindMatrix, kKindANGLE,
                                    kKindCHIP,  kKindICType, kKindOCR,  kKindSBRG};
bool passableKind(SInt16 kind) {
    return std::find(kPassableKinds.begin(), kPassableKinds.end(), kind) != kPassableKinds.end();
}

// One walk over the side fills this. total and ng may count pack entries, whereas timed counts the
// finished objects whose times are in micros, so the average divides by timed and not by total.
struct Counts {
    long total = 0;
    long ng = 0;
    long passed = 0;
    long overLimit = 0;
    long timed = 0;
    double micros = 0;
};

// The NG count an NG pack adds when none of its children is NG.
long packOwnNG(OBJ** pack, bool anyReview) {
    const SInt16 code = (**pack).ngCode;
    // Codes 22 and 26 are matched on the low byte, 109 and 128 on the whole word. Code 22 while
    // review counts gives 2, and a code outside these four without review gives 0.
    const UInt8 low = UInt8(code & 0xFF);
    long n = 0;
    if (low == 22 || low == 26) ++n;
    if (code == 109 || code == 128) ++n;
    if (anyReview) ++n;
    return n;
}

// Both counters walk the side the same way; the final count adds the passed objects and the pass
// counters, and clears the children's NG of a good pack on any mode (the plain count on mode 1).
Counts countBoard(unsigned char mode, bool final) {
    Counts c;
    const SInt16 review = prefWord(1686);
    // The final count accepts any bit of this word, the plain count only bit 2.
    const bool reviewCounts = final ? review != 0 : (review & 0x4) != 0;
    const bool clearChildren = final ? mode != 0 : mode == 1;
    const SInt32 limit = prefWord(1938);
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (!isCountedObject(o) || !isTargetObjectOfSeparatedInspection(o)) continue;
        // The bit is removed from the object itself, so it stays off after the count.
        if (final && (**o).kind == kKindV45) (**o).flags &= ~kFlagPassed;
        // A pack without a record falls into the branch for single objects and counts as one.
        SymbolObjUni** rec = (**o).kind == kKindPACK ? q7n::pack::record(o) : nullptr;
        if (rec) {
            const long entries = q7n::pack::packEntries(rec);
            // A pack of 4 entries with 2 NG children adds 4 and 2 to the counts; in mode 2 it adds
            // 1 and 1.
            c.total += mode == 2 ? 1 : entries;
            long ngChildren = 0;
            for (long i = 0; i < entries; ++i) {
                OBJ** child = q7n::pack::instance(rec, i);
                // A missing child is skipped here, but its entry is already in the total.
                if (!child) continue;
                if (isNG(child)) ++ngChildren;
                if (finished(child)) {
                    c.micros += double((**child).inspectTime);
                    ++c.timed;
                }
            }
            // The pack's own NG matters only when no child is NG, so one failure is not counted
            // twice.
            if (ngChildren != 0)
                c.ng += mode == 2 ? 1 : ngChildren;
            else if (isNG(o))
                c.ng += packOwnNG(o, reviewCounts);
            // Done after the children were counted, so this count still includes their NG and the
            // next one over the same side does not.
            if (clearChildren && !isNG(o)) {
                for (long i = 0; i < entries; ++i)
                    if (OBJ** child = q7n::pack::instance(rec, i)) (**child).flags &= ~kFlagNG;
            }
        } else {
            ++c.total;
            if (isNG(o)) ++c.ng;
            if (finished(o)) {
                c.micros += double((**o).inspectTime);
                ++c.timed;
            }
        }
        if (!final) continue;
        // Kept in the object from board to board. An object not passed this time keeps its counter
        // and can still be over the limit.
        SInt32 passes = q7n::obj::get<SInt32>(o, q7n::obj::count::kPassCounter);
        if (passableKind((**o).kind) && ((**o).flags & kFlagPassed) && !isNG(o)) {
            ++c.passed;
            // Raised before the comparison below: with a limit of 10, a counter of 9 becomes 10
            // and is over the limit on this very board. Each final count raises it again.
            q7n::obj::set<SInt32>(o, q7n::obj::count::kPassCounter, ++passes);
        }
        // A limit of 0 is no limit set: no object is over it.
        if (limit > 0 && passes >= limit) ++c.overLimit;
    }
    return c;
}

double averageSeconds(const Counts& c) {
    // Times are in microseconds: 4 objects with 2,000,000 together give 0.5 seconds. With nothing
    // timed the answer is 0 and there is no division.
    return c.timed != 0 ? c.micros / (double(c.timed) * 1000000.0) : 0.0;
}

// Runs before SwitchSide in both directions, so the view is erased while the old side is still
// current.
void showGlobalViewOnce() {
    auto& h = boardCountHooks();
    if (!h.globalViewShown()) return;
    h.wakeGlobalView(30);
    h.eraseGlobalView();
}

// The keys are the English texts themselves, so a key without a translation is still readable.
std::string localized(std::string_view key) {
    return q7n::res::localizedString(key).value_or(std::string(key));
}

// The side lamp off for the next side: the free flash on the RGB board with a second DOAL, else
// the side lamp.
void sideLampOff() {
    if (gMMCBIs198_RGB && gHasDOAL2)
        ::SIDE_WLED_FF_OFF();
    else
        q7n::machine::setSideLamp(0);
}

// An alert with one text (localised already).
void alertText(const std::string& text) {
    const q7n::PascalString p(text);
    ::ErrorX(p.p());
}

// Hands the answer back, so that each exit of changeProgramWithBCSOnOppositeSide logs and returns
// in one step.
short logBarcodeChange(short answer) {
    DebugPrintfWithTime("[Vintaro] changeProgramWithBCSOnOppositeSide:%d", int(answer));
    return answer;
}

} // namespace

// Decides for all the counters here what an object is, so a change shifts totals, NG counts and
// block counts together. Word 2066 opens further kinds: bit 0x1 those from -3 to -1, 0x8 code
// readings and no-flash packs, 0x20 the two icon kinds.
bool isCountedObject(OBJ** o) {
    if (!o || q7n::obj::isHidden(o)) return false;
    const SInt16 kind = (**o).kind;
    const SInt16 rule = prefWord(2066);
    if (kind == kKindPACK && !(rule & 0x8) && packNoFlash(o)) return false;
    // Settles the whole range 0 to 31, so the tests below only see kinds outside it.
    if (kind >= 0 && kind <= 31) return kind != kKindBADM;
    if (kind == kKindSLBL || kind == kKindFLXD || kind == kKindEP) return true;
    if (kind >= -3 && kind <= -1) return (rule & 0x1) != 0;
    if (kind == kKindIcon133 || kind == kKindIcon134) return (rule & 0x20) != 0;
    if (isCodeReading(kind)) return (rule & 0x8) != 0;
    return false;
}

// Changes only the side number; the side button's highlight is left to the caller.
void BoardCountHooks::defaultSwitchSide(short side) {
    gSide = side;
}
} // namespace q7n::inspection

Q7N_HOOK_BAG(q7n::inspection::BoardCountHooks)

using q7n::inspection::boardCountHooks;

// Returns the number of timed objects, not the total. Any output pointer may be null. In mode 1
// the count also clears the children's NG in good packs, so it is not a pure query.
long getNGObj(long* total, long* ng, double* average, unsigned char mode) {
    const auto c = q7n::inspection::countBoard(mode, false);
    if (total) *total = c.total;
    if (ng) *ng = c.ng;
    if (average) *average = q7n::inspection::averageSeconds(c);
    return c.timed;
}

// Call it once for each board: it raises the pass counters stored in the objects, and a second
// call would count the same passes again.
long getNGObj_final(long* total, long* ng, long* passed, long* overLimit, double* average,
                    unsigned char mode) {
    const auto c = q7n::inspection::countBoard(mode, true);
    if (total) *total = c.total;
    if (ng) *ng = c.ng;
    if (passed) *passed = c.passed;
    if (overLimit) *overLimit = c.overLimit;
    if (average) *average = q7n::inspection::averageSeconds(c);
    return c.timed;
}

// Adds to what the arrays hold, so the caller must zero them first and give each kBlockCountSlots
// elements. The index is the block number, and slot 0 is left untouched.
void numberOfBlockNG(unsigned long* objects, unsigned long* ngs) {
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        const SInt16 block = (**o).blockNo;
        // Only the blocks the arrays hold: 0 is no block, and a damaged or foreign number must not
        // write outside them.
        if (block <= 0 || block >= kBlockCountSlots) continue;
        if (UInt16((**o).blockFlags) & q7n::inspection::kExcludeFromBlocks) continue;
        if (!q7n::inspection::isCountedObject(o)) continue;
        objects[block] += 1;
        ngs[block] += q7n::inspection::isNG(o) ? 1 : 0;
    }
}

// A block can only have NG objects if it has objects, so equal numbers mean that every block in
// use has at least one. With 3 blocks in use and 2 having NG the answer is false; with no block in
// use it is 0 against 0 and true.
Boolean AllBlockIsNGForVosk() {
    unsigned long objects[kBlockCountSlots] = {};
    unsigned long ngs[kBlockCountSlots] = {};
    numberOfBlockNG(objects, ngs);
    int withObjects = 0, withNG = 0;
    for (int b = 1; b < kBlockCountSlots; ++b) {
        if (objects[b] != 0) ++withObjects;
        if (ngs[b] != 0) ++withNG;
    }
    return withObjects == withNG;
}

// Byte 2049 must be 2 here and 12 in isUsingBCSonBSideforChansingProgram, so the two modes exclude
// each other.
Boolean OutputNGSignal_OnlyAllBlockNG() {
    return q7n::prefs::read<UInt8>(2049) == 2 && (q7n::inspection::prefWord(2122) & 0x4) != 0;
}

// True means that the run goes on with side B of the same board. Coming from side B, it returns to
// side A and answers false, which ends the pair.
Boolean SwitchNextSide() {
    auto& h = boardCountHooks();
    if (!IsABContinuousCheckMode()) return false;
    if (gSide == kSideB) {
        q7n::inspection::showGlobalViewOnce();
        h.SwitchSide(0);
        return false;
    }
    q7n::machine::calibrationPort().ResetTempCalibrate();
    q7n::inspection::sideLampOff();
    // Stays false when side B has no objects. The side is then not switched, but the calibration
    // reset, the lamp off and the event 32 happen all the same.
    Boolean goesOn = false;
    if (getHeadObjSide(kSideB)) {
        q7n::inspection::showGlobalViewOnce();
        h.SwitchSide(1);
        clearFinsh();
        h.lightRunButton();
        ::setContRun(0);
        clearFinshed = 0;
        goesOn = true;
    }
    ::eventOut(32);
    return goesOn;
}

// Settles what was put off during the run, by kind: bad marks that caused skipping become NG,
// pending learnings are judged, and the B_FM and marking kinds are set back to not inspected. It
// changes the objects, so what is counted before and after it can differ.
short RemoveFlagsForInspectionEnd() {
    using namespace q7n::inspection;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        const SInt16 kind = (**o).kind;
        // A copy taken before any change. For the remaining kinds both the skip bit and a code
        // with low byte 255 are needed; the object then goes back to code 0 and not inspected.
        UInt16 second = (**o).flags204;
        if (kind == kKindBADM || kind == kKindLBADM || kind == kKindB_NB) {
            if (second & kSkippedByBadMark) {
                (**o).flags204 = UInt16(second & ~kSkippedByBadMark);
                (**o).flags |= kFlagNG;
            }
        } else if (kind == kKindEP) {
            if (second & kLearningPending) {
                // The learning is judged only now. Success clears the code, failure sets NG, and
                // the pending bit goes in both cases. The flags word is read afresh for that, so
                // bits changed during the call are kept.
                if (q7n::learndiff::validLearn(o, 0))
                    (**o).ngCode = 0;
                else
                    (**o).flags |= kFlagNG;
                (**o).flags204 = UInt16((**o).flags204 & ~kLearningPending);
            }
        } else if (kind == kKindB_FM || kind == kKindMKNG || kind == kKindMKOK || kind == kKindMKAW) {
            (**o).inspected = 0;
        } else if ((second & kSkippedByBadMark) && UInt8((**o).ngCode & 0xFF) == kSkippedCode) {
            (**o).flags204 = UInt16(second & ~kSkippedByBadMark);
            (**o).ngCode = 0;
            (**o).inspected = 0;
        }
    }
    return 0;
}

Boolean isUsingBCSonBSideforChansingProgram() {
    return q7n::prefs::read<UInt8>(2049) == 12 && (q7n::inspection::prefWord(2122) & 0x400) != 0;
}

// Any side other than 0 gives 0.
int getOppositeSide(int side) {
    return side == 0 ? 1 : 0;
}

// Answers 1 when the run was started and -1 when it was not, -2 when opening the file answered 2,
// -3 without a barcode stamp and -4 for an empty number. 0 covers the mode being off, a barcode
// already handled, and a failed capture or check.
short changeProgramWithBCSOnOppositeSide(short mode) {
    using q7n::inspection::localized;
    using q7n::inspection::logBarcodeChange;
    auto& h = boardCountHooks();
    if (!isUsingBCSonBSideforChansingProgram() || gNeedReadingBarcode) return logBarcodeChange(0);
    OBJ** code = nullptr;
    // The first visible match in list order is used, so further barcode stamps on that side have
    // no effect. A no-flash pack also qualifies.
    for (OBJ** o = getHeadObjSide(getOppositeSide(int(gSide))); o; o = q7n::obj::next(o)) {
        if (q7n::obj::isHidden(o)) continue;
        if (isBarcodeObject(o) || ((**o).kind == kKindPACK && packNoFlash(o))) {
            code = o;
            break;
        }
    }
    if (!code) {
        q7n::inspection::alertText(localized("Please create barcode stamp on opposite side"));
        return logBarcodeChange(-3);
    }
    ::SwitchWorld(UInt8((**code).worldNo));
    // The same zoom choice goes into the capture and into the target world; if they differed, the
    // check would look at a different image from the one just taken.
    const bool zoomed = ((**code).flags & kObjFlagZoomed) != 0;
    if (!q7n::camera::moveAndCaptre(nullptr, gWorld, LongPoint{(**code).moveX, (**code).moveY},
                                    Boolean(zoomed)))
        return logBarcodeChange(0);
    GWorldPtr target = GetTargetWorld((**code).worldNo, zoomed ? 1 : 0);
    if (!::checkObjOne(nullptr, target, code)) return logBarcodeChange(0);
    // Fetched only after the check succeeded. The number can still be empty then, which is
    // reported as a reading problem and not as a missing stamp.
    const std::string number = q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber();
    if (number.empty()) {
        q7n::inspection::alertText(localized(
            "Barcode stamp could not be read correctly. Please confirm the setting of barcode stamp."));
        return logBarcodeChange(-4);
    }
    if (h.doOpenFileFromBarcode() == 2) return logBarcodeChange(-2);
    // Set only after the program was opened, so that earlier failures leave the next call free to
    // try again. While it is set, a further call ends at the first test with 0.
    gNeedReadingBarcode = 1;
    ::SwitchWorld(UInt8(q7n::inspection::kBarcodeDoalWorld));
    h.lightRunButton();
    return logBarcodeChange(::setContRun_(mode) ? 1 : -1);
}

// Ends with the result line for the board. Mode 0 counts every pack entry and leaves the
// children's NG bits alone.
void ejectMoveTips() {
    q7n::inspection::registPast();
    ::countUpQFBSObj();
    q7n::ui::activeStopButton();
    long total = 0, ng = 0;
    double average = 0;
    getNGObj(&total, &ng, &average, 0);
    // A tick is a sixtieth of a second, and the division drops the rest: 150 ticks are shown as 2
    // seconds.
    const long elapsed = long((q7n::time::ticks() - getWorkingTick()) / 60);
    Str255 text{};
    GetIndString(text, 138, 11);
    // Str255 keeps its length in byte 0 and has no terminator, so the text is built from the
    // length.
    std::string format(reinterpret_cast<const char*>(text + 1), text[0]);
    // The format comes from a resource and goes straight into snprintf, so it must take two
    // integers, a floating-point value and an integer in that order. An average of 0.0125 seconds
    // is passed as 12.5 and appears as 12.50 ms in the built-in format.
    if (!q7n::res::formatTakes(format, "iifi")) format = "%ld objects  NG:%ld  %.2f ms per object  %ld s";
    char line[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The mean judgement time in milliseconds, as the result line gives it.
    std::snprintf(line, sizeof line, format.c_str(), total, ng, average * 1000.0, elapsed);
#pragma GCC diagnostic pop
    q7n::model::boardDisplay::drawMsg(line);
}

short makeVR_Auto() {
    return 0;
}

void FWAutoCalib2(unsigned char) {}
