// Arming a run, and the run, stop and eject commands.
//
// setContRun_ is one ordered list of checks and preparations; the first refusal lights the stop
// button and ends it with false, leaving the objects as they were unless a step says otherwise.
// Everything runs on the main thread; full_block_timer_idle keeps the idle timer from re-entering
// the idle step while arming shows alerts and pumps events.
#include "inspection/run/run_arming.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "camera/ab_continuous_check.h"
#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/up_down_cam.h"
#include "camera/z_focus.h"
#include "checks/chip/ic_check.h"
#include "checks/color/replace_colour_edit.h"
#include "checks/learndiff/hist_board.h"
#include "checks/led/lot_control.h"
#include "checks/measure/angle_link.h"
#include "checks/measure/solder_ball_check.h"
#include "files/barcode_change.h"
#include "files/program_file.h"
#include "files/variation_menu.h"
#include "inspection/board_listeners.h"
#include "inspection/judge/code_reading.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/obj_selection.h"
#include "inspection/review_port.h"
#include "inspection/run/ab_sequence.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/cell_order.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_queues.h"
#include "inspection/run/service_tools_port.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "machine/barcode_reader.h"
#include "machine/barcode_wait.h"
#include "machine/calibration_port.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/fixed_positions.h"
#include "machine/lighting_state.h"
#include "machine/line_links.h"
#include "machine/loader_channel.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/origin_return.h"
#include "machine/pcb_sensor.h"
#include "machine/run_flag.h"
#include "machine/side_lamp.h"
#include "machine/side_white_led.h"
#include "model/obj_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_lists.h"
#include "model/objects/temp_hide.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_judge.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/toolbox/events.h"
#include "platform/ui/alerts.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/line_peers.h"
#include "review/review_windows.h"
#include "review/side_camera.h"

// Pressed buttons enter through CommandOperationStopRunEject, and its run branch calls setContRun,
// which wraps the checks and preparations of arm_ in a busy flag and an idle block. arm_ settles
// the links and the board barcode first, then resets the run state, then has CleanUpStartTimeObjs
// rewrite the objects' inspected, deferred and exclusion marks. The count that walk returns
// decides whether there is anything to run: zero refuses. The passes share their results through
// globals such as gFwGainIndex and the block and focus counters, so the reset has to come before
// the walk and the controller events after it.
UInt8 setContRun_Busy = 0;
SInt32 gRunCount = 0;
// Seconds, compared at 60 ticks each: 90 gives 5,400 ticks, and until time::ticks() reaches that,
// arm_ refuses with the start-up alert.
SInt32 gStartupWait = 90;
// The highest reconnect count already reported. If it is 2 and the review link now says 3, arm_
// stores 3, shows the LAN message and refuses; the next request, still at 3, passes this check.
SInt32 lastReconnectedCount = 0;
double debugstarttime = 0;
SInt32 gSideCamTimeOut = 0;
// 1 for a run armed in mode 2 with Shift held on a machine where gHasDOAL is set; every other run
// that gets past the link checks sets it back to 0.
SInt32 gDOAL_Demo_Mode = 0;
SInt32 gSpentTime = 0;
UInt8 gDrawCellByBlueAtLeastOneFinsh = 0;
bool gFWGainOver = false;
SInt8 gMyUseShutter2 = 0;
bool gSideCameraInspection = false;

Q7N_HOOK_BAG(q7n::inspection::ArmingHooks)

namespace q7n::inspection::arming {
namespace {

constexpr short kCmdEject = 4;
constexpr short kCmdRun = 6;
constexpr short kCmdStop = 7;
// Compared with the previous command only. Passed as the command itself it falls to the default
// case, which returns 0.
constexpr short kCmdPause = 8;

constexpr UInt32 kFlagHidden = 0x1;
constexpr UInt32 kFlagBit7 = 0x80;
constexpr UInt32 kFlagNG = 0x8;
constexpr UInt32 kFlagFillet = 0x200;
constexpr UInt32 kFlagHiddenForRun = 0x80001; // bits 0 and 19
constexpr UInt32 kFlagBit22 = 0x400000;
// With inspected = 1 this bit marks an object as held back, not finished. startFirstSetup looks
// for both marks together and clears both to release the object.
constexpr UInt32 kFlagDeferred = 0x800000;
constexpr UInt32 kFlagBit25 = 0x2000000;
constexpr UInt32 kFlagBits27And28 = 0x18000000;
constexpr UInt32 kFlagBit31 = 0x80000000u;
constexpr UInt16 kExcludeBlockHidden = 0x1;
// Set on an object of a numbered block when startFirstSetup reopens it.
constexpr UInt16 kExcludeReopenedByBlock = 0x2;
constexpr UInt16 kExcludeSkipped = 0x4;
constexpr UInt16 kExcludeBrevander = 0x8;
constexpr UInt16 kExcludeWaitingZ = 0x10;
constexpr UInt8 kVariationMark = 0x8;
constexpr int kLastSetup = 8;

constexpr char kNetworkCuts[] = "Network cuts,not possible to start.";
constexpr char kLanDisconnected[] =
    "Disconnection of the LAN was detected. Please check the connection of HUB and LAN cable.";
constexpr char kCheckAllNGs[] = "Do you check all NG's?";
constexpr char kStopPressed[] = "Stop button is pressed.";
// The literal is split because a hex escape swallows every hex digit after it: "\x02C" would be
// the single byte 0x2C instead of byte 2 followed by the letter C.
constexpr char kStopFrame[] = "\x02"
                              "C\r\n";

ArmingHooks& arm() {
    return armingHooks();
}
// The line's list of block barcodes; the board's own barcode goes in as well.
files::BarcodeInputHooks& blockBarcodes() {
    return hooks::Hooks<files::BarcodeInputHooks>::get();
}
// A controller event; 1 when it succeeded.
long controllerEvent(long event) {
    return ::eventOut(event);
}
SInt16 prefWord(std::size_t offset) {
    return prefs::read<SInt16>(offset);
}
UInt8 prefByte(std::size_t offset) {
    return prefs::read<UInt8>(offset);
}
bool optionHeld() {
    return checkKey(kKeyMaskOption) != 0;
}
bool commandHeld() {
    return checkKey(kKeyMaskCommand) != 0;
}
bool shiftHeld() {
    return checkKey(kKeyMaskShift) != 0;
}
bool hidden(OBJ** o) {
    return obj::isHidden(o);
}
// blockFlags is stored signed. Reading it as UInt16 keeps a set top bit from spreading into the
// upper bits when the value is widened for masking.
UInt16 exclusion(OBJ** o) {
    return UInt16((**o).blockFlags);
}
void setExclusion(OBJ** o, UInt16 v) {
    (**o).blockFlags = SInt16(v);
}
// The next object is read after f returns, so f must not remove the object it is given from the
// list.
template <class F> void forSide(F&& f) {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) f(o);
}
void stopLit() {
    q7n::ui::activeStopButton();
}
std::string barcodeNumber() {
    return q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber();
}
void setBarcodeNumber(const std::string& code) {
    q7n::machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber(code.c_str());
}
// The board barcode from the wild-match number (which is used up), else from the multi-barcode
// set.
void refillBarcode() {
    std::string code = inspection::wildMatchNumber();
    if (!code.empty())
        inspection::clearWildMatchNumber();
    else
        code = ::setRollPrinterBarcodeNumber_multiBarcode();
    // The number may still be empty here, so barcodeReady tests it again after a refill before it
    // asks at the keyboard.
    setBarcodeNumber(code);
}
bool barcodeRequired() {
    // All three bits (0, 1 and 5) must be set: 0x23 passes, 0x21 does not. programChangeByBarcode
    // shares bit 0 but needs bit 2 instead of 1 and 5, so 0x27 turns both on.
    return (prefByte(1530) & 0x23) == 0x23;
}
bool fileMatchOn() {
    return (prefByte(1530) & 0x80) != 0;
}
bool programChangeByBarcode() {
    return (prefByte(1530) & 0x5) == 0x5;
}
std::string localised(const char* key) {
    // The key is the English text itself, so a missing resource still gives a readable message.
    return res::localizedString(key).value_or(key);
}
void showNetworkCuts() {
    const std::string text = localised(kNetworkCuts);
    // The modal alert needs both a non-zero word 1542 and bit 1 of word 1546. Otherwise the
    // warning window is used, with a stop message time of 600 ticks, which is ten seconds.
    if (prefWord(1542) && (prefWord(1546) & 0x2)) {
        alerts::toolkitMessage(text, ui::AlertStyle::Critical);
    } else {
        q7n::inspection::shellPort().OpenWarningMessage(text.c_str());
        q7n::inspection::shellPort().SetStopMessageTick(600);
    }
}

// Counted, setup-deferred and moved objects of the side as the walk found them.
struct StartCounts {
    // Work the run can expect, with a pack counted by its children. Zero at the end of the walk
    // makes arm_ refuse.
    long count = 0;
    // Held objects and pack children that need a camera setup. When this equals count, nothing can
    // be inspected under the normal setup and the first setup has to start at once.
    long setupDeferred = 0;
    long moved = 0;
    // Raised when a pack's children cannot be made. It ends the walk and turns the result into 0;
    // objects visited earlier keep the marks they were given.
    bool stopped = false;
};

bool isBrevander(OBJ** o) {
    // The bit counts only inside a numbered block. In block 0 prepareObject clears the whole
    // exclusion word anyway.
    return (**o).blockNo != 0 && (exclusion(o) & kExcludeBrevander);
}

// Sets inspected although nothing has been judged, which takes the object out of the open ones;
// the deferred bit is what tells it from a finished object. It is also used for Brevander objects
// and for packs with no child ready to inspect.
void holdForSetup(OBJ** o) {
    (**o).inspected = 1;
    (**o).flags = ((**o).flags & ~kFlagBit22) | kFlagDeferred;
}

// The kind-199 cell Z-focus object of the object's field, when there is one.
OBJ** zFocusOfCell(OBJ** o, const std::vector<OBJ**>& cells) {
    for (OBJ** z : cells)
        if (z != o && (**z).moveX == (**o).moveX && (**z).moveY == (**o).moveY) return z;
    return nullptr;
}

// Prepares one object for the run and adds it to the totals. The order matters: hiding comes
// before counting, and the old deferred and waiting marks are cleared before the setup, Brevander
// and Z-focus steps set them afresh. Doing the clearing later would release objects that have just
// been held.
void prepareObject(OBJ** o, StartCounts& c, const std::vector<OBJ**>& zCells, bool typeThree,
                   bool sideCameraMode) {
    // The variation mark becomes hidden bits before the hidden test, so a marked object is dropped
    // from the count in this same pass.
    if (obj::get<UInt8>(o, kObjVariationByte) & kVariationMark) (**o).flags |= kFlagHiddenForRun;
    if (hidden(o)) return;
    const SInt16 kind = (**o).kind;
    if (kind == kKindV45 || (kind == kKindV45C && !sideCameraMode)) {
        if (!(exclusion(o) & kExcludeBlockHidden)) {
            // Counted although it is marked inspected, so a board holding nothing but these kinds
            // still gives a count above zero and is not refused as empty.
            ++c.count;
            (**o).inspected = 1;
            (**o).flags &= ~kFlagBit22;
        }
    } else if (kind == kKindV45C) {
        // In side camera mode this kind is counted too, but its inspected mark is left as it was.
        ++c.count;
    } else if (kind == kKindB_FM || (kind >= 200 && kind <= 203)) {
        (**o).inspected = 1;
        (**o).flags &= ~kFlagBit22;
    } else if (!(**o).inspected) {
        // Objects already inspected add nothing. A pack adds its children instead of itself: one
        // with 12 children adds 12, which keeps count comparable with setupDeferred, where
        // children are counted too.
        c.count += kind == kKindPACK ? SymObject(o, kSymCount, nullptr) : 1;
        (**o).flags &= ~kFlagBit31;
    }
    (**o).flags &= ~kFlagDeferred;
    if ((**o).gainSet != 0) {
        holdForSetup(o);
        ++c.setupDeferred;
    }
    setExclusion(o, exclusion(o) & ~kExcludeWaitingZ);
    if (isBrevander(o)) {
        holdForSetup(o);
        setExclusion(o, exclusion(o) | kExcludeWaitingZ);
        // Goes up once per held object, not once per block.
        ++gBrevanderBlockCount;
    }
    if (typeThree) {
        if (kind == kKindZFocus) {
            // A cell is special when it holds a marker, a side-check stamp or, with bit 2 of byte
            // 1826 on, a bad-block stamp.
            const bool special = existMarkerInCell(o) || existSideCheckStampInCell(0, o) ||
                                 ((prefByte(1826) & 0x4) && existBadBlockStampInCell(0, o));
            // In an ordinary cell, or in any numbered block, the Z-focus object is closed here. In
            // a special cell of block 0 it keeps its state, and so does one carrying the skipped
            // bit.
            if (!(exclusion(o) & kExcludeSkipped) && (!special || (**o).blockNo != 0)) (**o).inspected = 1;
        } else if (zFocusOfCell(o, zCells)) {
            const bool marker = existMarkerInCell(o) != 0;
            const bool special = marker || existSideCheckStampInCell(0, o) ||
                                 ((prefByte(1826) & 0x4) && existBadBlockStampInCell(0, o));
            // An object sharing its field with a Z-focus object is held back, except in a special
            // cell. A marker cell is held after all when the object is in a numbered block; a cell
            // that is special through a stamp alone is not, whatever the block.
            if (!special || (marker && (**o).blockNo != 0)) {
                (**o).inspected = 1;
                (**o).flags |= kFlagDeferred;
                // The cell's focus type, as the Z-focus flags give it: 2 autofocus, else Z focus.
                const UInt8 flag = obj::get<UInt8>(o, kObjZFocusFlag);
                const bool autofocus = (flag & 0x3) == 2;
                // Only the two low bits hold the focus type, and the others must survive: 0x13
                // becomes 0x11, while 0x12 already means autofocus and stays.
                if (!autofocus) obj::set<UInt8>(o, kObjZFocusFlag, UInt8((flag & ~0x3) | 1));
                // Counts the held objects, not the cells, so two objects in one field add 2.
                ++(autofocus ? gzAutoFocusCount : gzFocusCount);
            }
        }
    }
    (**o).flags &= ~kFlagBits27And28;
    if ((**o).flags & kFlagFillet) gHasFilletObj = 1;
    // A chip's field is captured in the DOAL flip-flop for the worlds its measurement reads.
    if ((**o).worldNo != 0 || kind == kKindCHIP) gHasKindOfWorldObj = 1;
    if (kind == kKindPACK) {
        if (SymObject(o, kSymMake, nullptr) == -1) {
            c.stopped = true;
            return;
        }
        // The pack's own flags say nothing of its children, so they are asked separately. One
        // child with a fillet or a world of its own is enough to raise the board-wide flag.
        if (SymObject(o, kSymFilletFirst, nullptr) != 0) gHasFilletObj = 1;
        if (SymObject(o, kSymCountWorlds, nullptr) != 0) gHasKindOfWorldObj = 1;
        const long children = SymObject(o, kSymCount, nullptr);
        SInt32 normal = 0;
        // Asking with setup 0 gives the children that need no camera setup, and the rest are
        // deferred: 12 children of which 9 are normal give 3.
        const long withSetup = children - SymObject(o, kSymCountGain, &normal);
        c.setupDeferred += withSetup;
        // A mixed pack stays open so that its normal children can be inspected first. It is held
        // as a whole when it has no children or all of them wait for a setup.
        if (children == 0 || withSetup == children) holdForSetup(o);
    }
    if ((**o).blockNo == 0) (**o).blockFlags = 0;
    (**o).flags &= ~kFlagBit25;
    if (prefByte(1986) & 0x2) {
        const float h = float((**o).rect.left + (**o).rect.right) / 2;
        const float v = float((**o).rect.top + (**o).rect.bottom) / 2;
        // A stored centre of 0, 0 stands for "not recorded yet"; the present centre is then taken
        // as the original and no move is reported.
        if ((**o).originalCentreX != 0 || (**o).originalCentreY != 0) {
            // The cast drops the fraction, so a shift below one whole unit is no move: 100.5
            // against 100.0 gives 0, 101.0 gives 1.
            if (long(h - (**o).originalCentreX) != 0 || long(v - (**o).originalCentreY) != 0) ++c.moved;
        } else {
            (**o).originalCentreX = h;
            (**o).originalCentreY = v;
        }
    }
}

// Has to use the same limit as the count in prepareObject, or the objects handled after the prompt
// would differ from the number shown in it.
bool movedObject(OBJ** o) {
    if ((**o).originalCentreX == 0 && (**o).originalCentreY == 0) return false;
    const float h = float((**o).rect.left + (**o).rect.right) / 2;
    const float v = float((**o).rect.top + (**o).rect.bottom) / 2;
    return long(h - (**o).originalCentreX) != 0 || long(v - (**o).originalCentreY) != 0;
}

// Every counted object waits for a camera setup: the first setup index with such objects starts.
void startFirstSetup() {
    // Starts at the index after the current one. With objects for setup 3 alone, 1 and 2 find
    // nothing and 3 is started; if no setup up to 8 has any, the index ends at 9 and nothing is
    // reopened.
    for (++gFwGainIndex; gFwGainIndex <= kLastSetup; ++gFwGainIndex) {
        long found = 0;
        forSide([&](OBJ** o) {
            if (hidden(o)) return;
            SInt32 index = gFwGainIndex;
            // Both marks are needed, since an object that was really finished has inspected
            // without the deferred bit.
            const bool own = (**o).gainSet == index && (**o).inspected && ((**o).flags & kFlagDeferred);
            const bool children = (**o).kind == kKindPACK && SymObject(o, kSymGainPending, &index) != 0;
            if (!own && !children) return;
            if (children) {
                SInt32 zero = 0;
                SymObject(o, kSymGainPass, &zero);
            }
            (**o).flags &= ~kFlagDeferred;
            (**o).inspected = 0;
            if ((**o).blockNo != 0) setExclusion(o, exclusion(o) | kExcludeReopenedByBlock);
            ++found;
        });
        if (!found) continue;
        // Runs after the reopening pass, so bit 7 goes to the objects that remain closed and not
        // to those just released for this setup.
        forSide([](OBJ** o) {
            if ((**o).inspected) (**o).flags |= kFlagBit7;
        });
        hooks::Hooks<machine::MachineEventHooks>::get().SetTempCalibrate(gFwGainIndex);
        return;
    }
}

// Must run before CleanUpStartTimeObjs. Called after it, this would wipe the setup index that
// startFirstSetup chose and the flags the walk raised for fillets and worlds.
void resetRunState() {
    gTryCountForAreaCheck = 0;
    gTryTempCount = 0;
    gWorkingTick = gWorkingTick2 = time::ticks();
    gPendProm = 0;
    gTTLInspectTime = 0;
    gFwGainIndex = 0;
    gHasFilletObj = 0;
    gSpentTime = 0;
    gHasKindOfWorldObj = 0;
    gHasCellAid2 = 0;
    gBrevanderblockRunCount = 0;
    gSendSolderRate = 0;
    gSolderAreaOrigin = 0;
    gSolderAreaResult = 0;
    gSideCamTimeOut = 0;
    debugstarttime = double(time::microseconds()) / 1e6;
}

// Steps 11 to 15: the board barcode. False refuses.
bool barcodeReady() {
    auto& h = arm();
    // A match that succeeds below raises the counter, so later requests skip the file match until
    // the counter is zero again.
    if (gBarcodeCheckCount == 0) {
        if (prefWord(2046) & 0x2) DebugPrintfWithTime("btqv:gBarcodeCheckCount:%d", int(gBarcodeCheckCount));
        const std::string code = barcodeNumber();
        // With this link an empty code is still put to the file match and goes on if that accepts
        // it. Without the link an empty code skips the match here and is dealt with by the
        // barcode-required step.
        if (machine::lineLinks().btqV && fileMatchOn() && code.empty()) {
            if (!::MatchNumberOfFile(code.c_str())) {
                setBarcodeNumber("");
                DebugPrintfWithTime("SetRollPrinterBarCodeNumber:8b");
                return false;
            }
            DebugPrintfWithTime("!!!btqv:no barcode,but no error!!!");
            ++gBarcodeCheckCount;
        } else if (fileMatchOn() && !code.empty()) {
            if (!::MatchNumberOfFile(code.c_str())) {
                setBarcodeNumber("");
                DebugPrintfWithTime("SetRollPrinterBarCodeNumber:8");
                return false;
            }
            ++gBarcodeCheckCount;
        }
    }
    if (ABContinuousCheckSide() != 1 && barcodeRequired()) {
        if (barcodeNumber().empty()) refillBarcode();
        if (barcodeNumber().empty()) {
            // Asked at the keyboard: what is typed names the next board; this request ends here.
            h.clearLastBarcodeNumber();
            ::getBarCode_Keyboard();
            std::string typed = barcodeNumber();
            auto& line = inspection::codeReadingHooks();
            if (line.getMESEnable()) {
                if (line.getMESMode()) {
                    char order[256] = {};
                    // Zero or less rejects the typed code and clears the order ID, 1 keeps the
                    // code and stores the order ID, and 2 keeps the code but switches the MES mode
                    // off.
                    const short r = line.checkTORVA(typed.c_str(), order);
                    if (r <= 0) {
                        typed.clear();
                        line.SetTorvaOrderID("");
                    } else if (r == 1) {
                        line.SetTorvaOrderID(order);
                    } else if (r == 2) {
                        line.setMESMode(0);
                    }
                } else if (!line.checkMES(typed.c_str())) {
                    typed.clear();
                }
                setBarcodeNumber(typed);
            }
            if (!typed.empty() && fileMatchOn() && !::MatchNumberOfFile(typed.c_str())) {
                setBarcodeNumber("");
                DebugPrintfWithTime("SetRollPrinterBarCodeNumber:6");
                ++gBarcodeCheckCount;
            }
            return false;
        }
    } else {
        DebugPrintfWithTime("SetRollPrinterBarCodeNumber:5");
        setBarcodeNumber("");
        // No barcode is demanded on this path. The old number is dropped first so that it cannot
        // pass to this board, and a waiting one is then taken up unless the extra barcode read is
        // on.
        if (inspection::extraBarcodeRead())
            h.clearLastBarcodeNumber();
        else
            refillBarcode();
    }
    if (machine::lineLinks().qmbBarcodeReading) {
        if (!h.BarcodeReading_CheckBarcode()) return false;
    } else {
        inspection::clearBlockBarcodes();
    }
    // The listeners are told before the Dova step below blanks the number, so they receive the
    // code settled so far.
    inspection::tellInspectionStarting(barcodeNumber().c_str());
    // The Dova link's own inquiry supplies the in-line barcode: after it answered, the numbers
    // read here are dropped. Without the link the board keeps the number it was armed with.
    if (machine::lineLinks().dovaLink) {
        if (!h.dovaInlineBarcodeInquiry()) return false;
        setBarcodeNumber("");
        h.clearLastBarcodeNumber();
        inspection::clearBarcodeSheetString();
    }
    ab::setABABPanelBarcode();
    if (const std::string code = barcodeNumber(); !code.empty()) blockBarcodes().addBlockBarcode(code);

    if ((prefs::read<UInt32>(2122) & 0x1) && (prefByte(1531) & 0x2)) {
        std::string code, fixture;
        const long r = h.xml_read_autostart(&code, &fixture);
        // 0 refuses the run. -1 goes on and takes the fixture as the barcode if there is one. 1
        // goes on with the file's barcode, after an optional program change.
        if (r == 0) return false;
        if (r == -1 && !fixture.empty()) setBarcodeNumber(fixture);
        if (r == 1) {
            if (programChangeByBarcode() && q7n::inspection::boardCountHooks().doOpenFileFromBarcode() == 2)
                return false;
            q7n::ui::activeRunButton();
            if (barcodeRequired() && barcodeNumber().empty()) refillBarcode();
            // Written after the refill so that a code from the file wins over one waiting from
            // elsewhere.
            if (!code.empty()) setBarcodeNumber(code);
        }
    }

    ::addMultiBlockBarcode();
    if (machine::lineLinks().btqJM) {
        if (h.multiBarcodeCount() > 1) {
            std::string last;
            // Blocks 1 to 127 are tried and those without a code are skipped. Every code found
            // must match the file, and the last is added to the list once more: with codes in
            // blocks 1 and 3, both are matched and that of block 3 is added.
            for (short block = 1; block < 128; ++block) {
                std::string code;
                if (!h.blockBarcode(block, &code)) continue;
                DebugPrintfWithTime("[BTQ_isEnabledBTQJM] BLOCK[%d] code:%s", int(block), code.c_str());
                if (!::MatchNumberOfFile(code.c_str())) return false;
                last = code;
            }
            if (!last.empty()) blockBarcodes().addBlockBarcode(last);
        } else {
            DebugPrintfWithTime("[BTQ_isEnabledBTQJM] no multi barcode");
        }
        if (h.BTQ_resetRequest() != 0) return false;
    }
    return true;
}

// The steps of setContRun_ up to the controller events; false refuses.
bool arm_(short mode) {
    auto& h = arm();
    debugstarttime = double(time::microseconds()) / 1e6;
    gSideCamTimeOut = 0;
    if (prefWord(2046) & 0x2) {
        DebugPrintfWithTime(" *** setContRun:%d ***", int(mode));
        DebugPrintfWithTime("----->setContRun(%d)", int(mode));
    }
    clearDelayInspectionFlag();
    if (!::PCBCheckAvailable(true) || !::TRXLW_canInspectionStart()) return false;
    // While a retry count is standing, arming is granted here. The barcode, the objects,
    // runContFlag and the controller are left as they are; just the board and lot checks above
    // have been made.
    if (gTryTempCount != 0) return true;
    if (!(prefWord(1110) == 1 && gSide == 0)) inspection::clearBarcodeSheetString();
    ::Send_Angle_Measure_Clear();
    ::startUp_IC_DB_Clear();
    if (time::ticks() < std::uint32_t(60 * gStartupWait)) {
        ::HS_AngleCamErrorAlert(kAngleCamErrorStartUpWait);
        return false;
    }
    auto& line = inspection::linePort();
    if (!inspection::connectionPasses(1)) {
        line.RemoveLAN();
        showNetworkCuts();
        DebugPrintfWithTime("[TCPIP] CheckConnectionLAN error");
        return false;
    }
    if (prefWord(1498) && prefWord(1542) && !h.reviewLinkUp()) {
        showNetworkCuts();
        DebugPrintfWithTime("[TCPIP] LAN isn't connected with ZQH");
        return false;
    }
    if (prefWord(1546) & 0x2) {
        const long now = h.reviewReconnectedCount();
        if (now > lastReconnectedCount) {
            DebugPrintfWithTime("[TCPIP] ReconnectedCount %d->%d", int(lastReconnectedCount), int(now));
            lastReconnectedCount = SInt32(now);
            alerts::toolkitMessage(localised(kLanDisconnected), ui::AlertStyle::Critical);
            return false;
        }
    }
    if (q7n::inspection::warningMessageShown()) q7n::inspection::shellPort().CloseWarningMessage();
    runContFlag = mode;
    // Any answer but 1 sets the run flag back to 0, yet arming carries on with the steps below.
    if (mode == 1 && doCaution(129, 14) != 1) runContFlag = 0;
    if (gFWGainOver && (prefByte(898) & 0x1)) {
        // The first button, "OK", refuses the run; "Start" goes on in spite of the gain warning.
        if (doCaution5(localised("GainOver").c_str(), "OK", "Start", "") == 1) return false;
    }
    if (prefWord(1498) && h.reviewLinkUp() && !q7n::review::gOpenedOverLayWinQ7N) h.Send_013();
    ::moveUpDownCam(0);
    gDOAL_Demo_Mode = (mode == 2 && shiftHeld() && gHasDOAL != 0) ? 1 : 0;
    ::closeEditorsForArming();
    q7n::inspection::selObj(nullptr);

    // Comes before any step that changes object marks, so a barcode refusal leaves a paused
    // board's results intact.
    if (!barcodeReady()) return false;

    ::ResetFerrodineDisplay();
    ::PopTempHide();
    if (prefWord(1574) == 2) runResultHooks().eraseImageBuffer();
    ab::SwitchABAB();
    resetRunState();
    inspection::tellBoardArming();

    const long count = CleanUpStartTimeObjs();
    if (prefWord(2046) & 0x2) DebugPrintfWithTime("      CleanUpStartTimeObjs(%d)", int(count));
    // Zero also comes back when the operator chose "Stop" at the moved-objects prompt or a pack
    // could not be made. A single-sided model shows an error; a double-sided one tells the
    // connected partner instead, after a pause of 1 ms.
    if (count == 0) {
        if (gIsDoubleSideModel == 0) {
            doError(140, 6);
        } else if (machine::lineLinks().remoteControlConnected) {
            time::sleepMicros(1000);
            q7n::inspection::codeReadingHooks().RemoteControl_SendPacket(7, 4);
        }
        return false;
    }
    ::arrangeForSloderBallType();
    ClearOffsets_for_start();
    if (!controllerEvent(25)) return false;
    // Unlike events 25 and 6, a failure of this one does not refuse the run.
    controllerEvent(23);
    inspection::tellControllerTookBoard();
    if (gTryCount != 0) gTryCountForAreaCheck = prefWord(1398);
    gSolderAreaResult = 0;
    gCheckAllNGs = 0;
    if (checkKey_ok()) {
        if (doCaution5(kCheckAllNGs, "OK", "Cancel", "") == 1) gCheckAllNGs = 1;
        q7n::ui::activeRunButton();
    }
    auto& events = hooks::Hooks<machine::MachineEventHooks>::get();
    // Read before the reset and put back once event 6 has succeeded, so the user's chosen setup
    // survives arming. If event 6 fails, the reset state remains.
    const long userSetup = events.GetUserTempGainNumber();
    q7n::machine::calibrationPort().ResetTempCalibrate();
    moveUpDownCamZeroPoint(0);
    if (config::get<SInt8>(kConfigSecondShutter) != gMyUseShutter2) h.switchForUseShutter();
    if (gExtraBarcodeEraceReserve == 0) q7n::inspection::shellPort().runMessageLine("");
    // Counted before event 6, so a run refused by that event or by the program change after it
    // still makes notFirstRun true.
    ++gRunCount;

    if (controllerEvent(6) != 1) return false;
    if (userSetup > 0) events.SetTempCalibrate(userSetup);
    bool markerFinished = false;
    forSide([&](OBJ** o) {
        // Negative kinds are the markers. If one is already finished, the offsets are kept for the
        // objects still to come; otherwise they are cleared and start afresh.
        if ((**o).kind < 0 && (**o).inspected) markerFinished = true;
    });
    if (!markerFinished) ClearOffsets();
    inspection::tellBoardArmed();
    if (::changeProgramWithBCSOnOppositeSide(mode) < 0) return false;
    ui::tellLineEvent(5);
    return true;
}

} // namespace
} // namespace q7n::inspection::arming

namespace ar = q7n::inspection::arming;

Boolean notFirstRun() {
    return gRunCount != 0;
}

void closeEditorsForArming() {
    q7n::inspection::tellArmingStarts();
    q7n::color::CloseReplaceColorEditClass();
    q7n::learndiff::clear_HistDeAnalyze();
}

void turboSwOff() {
    turboSw = 0;
}

void removeRobotParam() {}

// The one place where a refusal lights the stop button, so each early return in arm_ needs nothing
// but false. It does not block the idle timer; setContRun does that around it.
Boolean setContRun_(short mode) {
    if (ar::arm_(mode)) return true;
    ar::stopLit();
    return false;
}

Boolean setContRun(short mode) {
    ar::arm().xc_printf("A");
    setContRun_Busy = 1;
    ++full_block_timer_idle;
    const Boolean armed = setContRun_(mode);
    // The block is a counter so that it can nest. The test keeps it from dropping below zero if
    // something called during arming has already reset it.
    if (full_block_timer_idle > 0) --full_block_timer_idle;
    setContRun_Busy = 0;
    return armed;
}

long CleanUpStartTimeObjs() {
    using namespace q7n::inspection::arming;
    zFocusFlagUpdateAll(0);
    // Collected before the main walk because an object may stand in the list ahead of the Z-focus
    // object of its field.
    std::vector<OBJ**> zCells;
    forSide([&](OBJ** o) {
        if ((**o).kind == kKindZFocus) zCells.push_back(o);
    });
    // prepareObject can only raise these flags and counters, so they start from zero here even
    // when the function is called without resetRunState.
    gHasFilletObj = 0;
    gFwGainIndex = 0;
    gHasKindOfWorldObj = 0;
    gHasCellAid2 = 0;
    gBrevanderblockRunCount = 0;
    gzFocusCount = 0;
    gzAutoFocusCount = 0;
    gBrevanderBlockCount = 0;

    const bool typeThree = ::getHasUpDownCam() == 3;
    const bool sideCamera = gSideCameraInspection;
    StartCounts c;
    for (OBJ** o = getHeadObj(); o && !c.stopped; o = q7n::obj::next(o))
        prepareObject(o, c, zCells, typeThree, sideCamera);
    if (c.stopped) return 0;

    // With 5 counted and 5 deferred nothing could start, so the first setup is opened now. With 5
    // and 4, the one normal object goes first and the others stay held.
    if (c.count != 0 && c.count == c.setupDeferred) startFirstSetup();
    // Nothing but held Brevander objects is left. With the type-three camera they stay held and
    // are just counted; otherwise they are reopened and popBrevanderBlock supplies the count.
    if (c.count == 0 && gBrevanderBlockCount != 0) {
        if (typeThree) {
            forSide([&](OBJ** o) {
                if (!hidden(o) && isBrevander(o) && (exclusion(o) & kExcludeWaitingZ)) ++c.count;
            });
        } else {
            forSide([](OBJ** o) {
                if (hidden(o) || !isBrevander(o)) return;
                (**o).inspected = 0;
                (**o).flags |= kFlagDeferred;
            });
            long n = 0;
            popBrevanderBlock(&n, 0);
            c.count = n;
        }
    }
    if (c.moved != 0) {
        char text[256];
        std::snprintf(text, sizeof text, "%s (%ld)", localised("different from the original").c_str(),
                      c.moved);
        const short answer = doCaution5(text, "Return it to the original.", "Stop", "Update position");
        if (answer == 3) {
            forSide([](OBJ** o) {
                if (hidden(o)) return;
                (**o).originalCentreX = float((**o).rect.left + (**o).rect.right) / 2;
                (**o).originalCentreY = float((**o).rect.top + (**o).rect.bottom) / 2;
            });
            ++upeddata;
        } else if (answer == 2) {
            // "Stop" marks the moved objects inspected and NG, so they stand out on the map, and
            // sets the count to 0, which makes arm_ refuse.
            forSide([](OBJ** o) {
                if (!movedObject(o)) return;
                (**o).inspected = 1;
                (**o).flags |= kFlagNG;
            });
            c.count = 0;
            q7n::model::boardDisplay::updateMap();
        } else {
            // Reached by the first button and by any answer other than 2 or 3.
            forSide([](OBJ** o) {
                if (!movedObject(o)) return;
                const float h = float((**o).rect.left + (**o).rect.right) / 2;
                const float v = float((**o).rect.top + (**o).rect.bottom) / 2;
                // The offset is rounded to whole units. From 117.5 back to 120.0 the difference of
                // 2.5 becomes 3 and the centre lands on 120.5, which the fraction-dropping test no
                // longer counts as moved.
                q7n::model::OffsetObj(o, long(std::lround((**o).originalCentreX - h)),
                                      long(std::lround((**o).originalCentreY - v)));
            });
        }
    }
    return c.count;
}

// Returns the command when it was handled, even if a move or an arming inside it failed, and 0 for
// an unknown one. previous is the command in force before, which lets stop tell a first press
// during a run from a later one.
short CommandOperationStopRunEject(short command, short previous) {
    using namespace q7n::inspection::arming;
    auto& h = arm();
    switch (command) {
    case kCmdEject: {
        q7n::inspection::selObj(nullptr);
        if (!h.whiteLedOffAtEject()) {
            ::SwitchWorld(0);
        } else {
            if (gWantsWorld != 0) {
                if (gDOAL_FF_Stat != 0) {
                    ::sendToRobot("O-21\r");
                    // The RGB type has a second flip-flop output to put out. Both commands are
                    // sent only while gDOAL_FF_Stat says the mode is on.
                    if (q7n::camera::isRGBDOAL2()) ::sendToRobot("O-23\r");
                }
                if (::IsSideWLEDSimultaneousLighting() != 0) ::SIDE_WLED_FF_OFF();
                gDOAL_FF_Stat = 0;
            }
            // The RGB board's side lamp runs in the flip-flop mode: clearing the mode puts it out.
            if (q7n::camera::isRGBDOAL2())
                gSideLampFF_Mode = false;
            else
                q7n::machine::setSideLamp(0);
        }
        SInt32 tool = h.gEjectTool();
        // 0 means that no tool is set: Option then picks the origin move and a plain press the
        // default put position.
        if (tool == 0) tool = optionHeld() ? 3 : 1;
        switch (tool) {
        case 2:
            gotoUserHomePosition(nullptr);
            break;
        case 3:
            q7n::inspection::codeReadingHooks().RemoteControl_SendPacket(3, 90);
            // With the remote control connected the packet alone is sent and no origin move is
            // made here.
            if (!q7n::machine::lineLinks().remoteControlConnected) ::gotoOrigin(true);
            break;
        case 5:
            if (!gotoPCBWithSetPos()) DebugPrintfWithTime("no gotoPCBWithSetPos");
            break;
        default:
            q7n::inspection::codeReadingHooks().RemoteControl_SendPacket(3, 80);
            ::movePCBPutPosition(nullptr);
            break;
        }
        h.unlightEjectButton();
        return command;
    }
    case kCmdRun: {
        h.xc_printf("R");
        gDrawCellByBlueAtLeastOneFinsh = 0;
        const bool stepLit = gRunMode != 0;
        const bool stopWhenDone = !(previous == kCmdPause && (prefWord(128) != 0 || stepLit));
        // A non-null result is taken as an object still to be inspected, in spite of how the name
        // reads.
        if (::HasNoFinishObj() != nullptr) {
            short mode = 0;
            // Option gives mode 1 and Option with Command mode 2; Command alone stays at 0.
            if (optionHeld()) mode = commandHeld() ? 2 : 1;
            if (canFlushWorld()) {
                long counted = 0, done = 0;
                forSide([&](OBJ** o) {
                    if (hidden(o)) return;
                    const SInt16 k = (**o).kind;
                    // Kinds up to 31, which takes in the negative markers, 134 to 136 and 204 to
                    // 208 decide whether the board has been started. Others, such as the Z-focus
                    // kind 199, do not, as arming may mark them inspected by itself.
                    if (!(k <= 31 || (k >= 134 && k <= 136) || (k >= 204 && k <= 208))) return;
                    ++counted;
                    if ((**o).inspected || (exclusion(o) & kExcludeSkipped)) ++done;
                });
                bool armIt = false;
                if (clearFinshed) {
                    char text[64];
                    std::snprintf(text, sizeof text, " clearFinsh %d finsh %ld ", int(clearFinshed), done);
                    h.xc_printf(text);
                    // Used up here, so one clearing arms one run. Left standing, it would make the
                    // next run command arm a paused board again instead of resuming it.
                    clearFinshed = 0;
                    armIt = true;
                } else if (done == 0) {
                    armIt = true;
                }
                // A board with finished objects and no clearing since is a paused one: it goes on.
                if (armIt) {
                    q7n::inspection::codeReadingHooks().RemoteControl_SendPacket(3, 71);
                    setContRun(mode);
                }
                // Uses the totals taken before arming. A board with none of the counted kinds
                // compares 0 with 0 and lights the stop button too, unless step mode is on.
                if (counted == done && !stepLit) stopLit();
            } else {
                stopLit();
            }
        } else if (stopWhenDone) {
            stopLit();
            h.xc_printf("s");
        }
        return command;
    }
    case kCmdStop: {
        h.xc_printf("S");
        gDrawCellByBlueAtLeastOneFinsh = 0;
        // During a run, stop means pause: the finished marks are kept so that the run command can
        // resume. The final stop, which clears them, is the branch further down.
        if (previous == kCmdRun || h.JobIsLastRun() || h.isScreenButtonIsStop() || gNowRun != 0) {
            const short screen = h.isScreenButtonIsStop();
            if (screen == 0) {
                q7n::inspection::codeReadingHooks().RemoteControl_SendPacket(3, 67);
                q7n::ui::activePauseButton();
            } else if (screen == 7) {
                stopLit();
            }
            if (h.runButtonTimer() == 0) ::writeErrorSignal(true);
            q7n::model::boardDisplay::updateMap();
            // These two requests are dropped so that the next stop press is not taken for a pause
            // again on their account.
            h.clearJobIsLastRun();
            h.clearScreenButtonIsStop();
            return command;
        }
        if ((prefWord(2046) & 0x8) && !q7n::files::possibleAutoDeal()) {
            bool anyFinished = false;
            forSide([&](OBJ** o) {
                if (!hidden(o) && (**o).inspected) anyFinished = true;
            });
            // Asked just when a visible object is finished, because stopping would throw its
            // result away. The first button, "Cancel", relights the previous command and leaves
            // the board as it was.
            if (anyFinished && doCaution5(kStopPressed, "Cancel", "OK", "") == 1) {
                h.lightCommandButton(previous);
                return command;
            }
        }
        // The run flag, the lighting and the calibration are reset only if the finished marks
        // could be cleared. Otherwise the stop button is lit and the board stays as it is.
        if (clearFinsh()) {
            runContFlag = 0;
            if (gVelkoraInlineType != 0) q7n::machine::sendLoaderFrame(kStopFrame);
            ::SwitchWorld(0);
            q7n::machine::calibrationPort().ResetTempCalibrate();
        } else {
            stopLit();
        }
        q7n::inspection::codeReadingHooks().RemoteControl_SendPacket(3, 67);
        return command;
    }
    default:
        return 0;
    }
}
