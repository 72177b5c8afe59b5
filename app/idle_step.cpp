// The central idle step. Its calls out of the shell are plain calls of the layers below, go to the
// peers on the line that registered (platform/ui/line_peers.h), or go through the ports of
// subsystems not built yet; controller lines come from the machine layer's one line reader and
// loader frames go through its one sender, which alone keeps them 28 ms apart.
//
// Invariants:
//  - a pass never runs inside another (inPass): the live view's redraw may run the step;
//  - the run interlock drains clearFinshed by at most one per 1/30 s of absolute time;
//  - remote keys are polled at most every 31 ticks;
//  - a loader frame goes out only on a change of the working command into or out of pause;
//  - the measurement companion starts at pass 29 and the deferred start-up runs at pass 30, once
//    each per run of the application.
#include "app/idle_step.h"

#include "editor/globalview/global_view_port.h"
#include "inspection/run_state.h"
#include "line/lan_link.h"
#include "machine/barcode_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>
#include <string>

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/idling.h"
#include "app/inspection_info.h"
#include "app/machine_buttons.h"
#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/message_line.h"
#include "app/program_commands.h"
#include "app/shell_operations.h"
#include "app/start_up.h"
#include "app/unbuilt_port.h"
#include "calibration/fw_calib_auto.h"
#include "calibration/panels/fw_calib_vuzo.h"
#include "camera/bulk_trigger.h"
#include "camera/doal_window.h"
#include "camera/doal_worlds.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "checks/led/lot_control.h"
#include "checks/matching/barcode_gray_editor.h"
#include "checks/measure/angle_link.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/nc_placement.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/result_banner.h"
#include "editor/boardview/view_navigation.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/screen_map.h"
#include "editor/params/panels/edit_filter.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "files/barcode_change.h"
#include "files/program_save.h"
#include "imaging/cache/sleep_queue.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/judge/code_reading.h"
#include "inspection/markers/editor_port.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/service_tools_port.h"
#include "inspection/run/step_machine.h"
#include "inspection/run_results.h"
#include "machine/aging_test.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/lighting_state.h"
#include "machine/line_links.h"
#include "machine/linear_encoder.h"
#include "machine/loader_channel.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/panels/suggest_calib.h"
#include "machine/pcb_sensor.h"
#include "machine/robo_mk_edit.h"
#include "machine/roll_printer.h"
#include "machine/stage_moves.h"
#include "model/objects/undo.h"
#include "model/panels/stamp_dock.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "platform/base/pascal_strings.h"
#include "platform/cocoa/progress_window.h"
#include "platform/log/debug_log.h"
#include "platform/qd/view_ports.h"
#include "platform/services/system_watch.h"
#include "platform/system/clock.h"
#include "platform/system/hooks.h"
#include "platform/system/system_info.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/line_peers.h"
#include "review/message_port.h"
#include "review/side_camera.h"
#include "ui/dialog_routing.h"
#include "ui/message_window.h"
#include "ui/modal_state.h"
#include "ui/shell_port.h"

SInt32 gPassSerial = 0;
SInt32 gIdleCount = 0;
// A deadline in spite of its name: startUpWaitAndCount compares it with the current tick count and
// sets it back to 0 when it closes the wait window.
UInt32 gReviewWaitStart = 0;
SInt32 gSideCamWindowOpenDisable = 0;

namespace q7n::app {

namespace {

// The first refused Run drains at once, because interlockTime starts at 0. With clearFinshed at 3
// the count falls to 2 in that pass, to 1 after about 33 ms and to 0 after about 67 ms, and the
// next pass may run.
constexpr double kInterlockDrainSeconds = 0.0333;
// A tick is 1/60 s, so 31 ticks are a little over half a second.
constexpr UInt32 kRemoteKeyPollTicks = 31;
// The pending event kind that cancels a run starting in this pass.
constexpr short kKeyUpEvent = 4;
// These are macOS virtual key codes, which stand for key positions and not for characters.
constexpr int kKeyTab = 48;
constexpr int kKeyCommand = 55;
constexpr int kKeyOption = 58;
// The hex escape ends at R because R is no hex digit. A text starting with A to F or a digit would
// be swallowed into the escape and would have to be split into two literals.
constexpr char kLoaderEnterPause[] = "\x02RGB\r\n";
constexpr char kLoaderLeavePause[] = "\x02RG0\r\n";
// The same two bytes as kRemoteKeyRun, 0x14 and 'G' (0x47). The board sensor's button is passed to
// serialButton in this form, so it takes the same path as a controller line.
constexpr char kStartButtonLine[] = "\x14G";
constexpr const char* kNoRobotText = "A robot was not connected, or  communication disorder happened.";
// This text is the key that showMemoryLimit looks up, so rewording it changes the lookup and not
// just the message.
constexpr const char* kMemoryLimitKey = "It approaches a limit of the memory that use is possible.";

struct StepState {
    short beforJob2 = 0;
    double interlockTime = 0;
    // When the stopped machine last asked whether a scheduled calibration is due.
    double calibrationAsked = -1e9;
    UInt32 sLANCheckTick = 0;
    bool lanChecked = false;
    short lastButton = 0;
    // -1 means not decided yet; the first startUpWaitAndCount settles it as 0 or 1 and it stays so
    // until a reset.
    int hasartraycam = -1;
    bool autoOpenDone = false;
    bool measureLaunched = false;
    bool deferredDone = false;
    bool inPass = false;
};
StepState st;
long passCount = 0;

SInt32 prefWord(std::size_t offset) {
    return prefs::read<SInt32>(offset);
}

double absoluteSeconds() {
    return double(time::microseconds()) / 1e6;
}

// gConnected has three states here: 1 is connected, 0 is set after a failed attempt, and -1 is the
// value at which deferredStartUp makes the attempt. Comparing with 1 keeps -1 from passing as
// connected.
bool lanLinkConnected() {
    return prefWord(kPrefReviewLanLink) != 0 && gConnected == 1;
}

// The barcode read last, as the program's barcode reader leaves it with the roll printer's
// number; true when a code was read.
bool readBarcode(char* barcode) {
    // The number is copied even when GetBarCode reports nothing, so callers must go by the result
    // and not by the text. The buffer needs at least 256 bytes: up to 255 characters and the
    // terminator; longer codes are cut.
    const bool read = ::GetBarCode() != 0;
    const std::string code = q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber();
    const std::size_t n = std::min<std::size_t>(code.size(), 255);
    std::memcpy(barcode, code.data(), n);
    barcode[n] = 0;
    return read;
}

// Whether a barcode number fits the loaded program (or the operator chose to go on).
bool numberMatchesFile(const char* number) {
    return ::MatchNumberOfFile(number) >= 0;
}

void arrowUnlessHistogramKey() {
    if (!learndiff::Is_VuzoHistDe_KeyWindow()) setCursor(0);
}

// A stopped machine asks once a minute; the calibration itself knows whether one is due.
void askScheduledCalibration() {
    constexpr double kAskSeconds = 60;
    const double now = absoluteSeconds();
    if (now - st.calibrationAsked < kAskSeconds) return;
    st.calibrationAsked = now;
    calibration::FWAutoCalib(1);
}

// Remote keys of the LAN link and the remote-control receiver.
void pollRemoteKeys(short cmd, short& job) {
    const bool lanKeys = prefWord(kPrefLanRemoteKeys) != 0 && lanLinkConnected();
    if (!machine::lineLinks().remoteControl && !lanKeys) return;
    const UInt32 now = time::ticks();
    // lanChecked lets the very first poll through whatever the tick count is. The unsigned
    // subtraction survives a wrap of the counter: from 0xFFFFFFF0 to 0x0000000F gives 31, which is
    // due.
    if (st.lanChecked && now - st.sLANCheckTick < kRemoteKeyPollTicks) return;
    st.lanChecked = true;
    // The time is stored before the key is known, so a poll that finds nothing also starts a new
    // 31-tick interval.
    st.sLANCheckTick = now;
    // A key from GetTCPIPChar takes precedence over one waiting in gLanCommandKey. Handling either
    // empties gLanCommandKey, so a press is acted on once.
    short key = boardview::bannerHooks().GetTCPIPChar();
    if (key == 0) key = gLanCommandKey;
    if (key == 0) return;
    gLanCommandKey = 0;
    switch (key) {
    case kRemoteKeyStop:
        activeStopButton();
        job = ::CommandOperationStopRunEject(kJobStop, cmd);
        break;
    case kRemoteKeyPause:
        // Kept as the machine has always done it: the remote pause key presses Pause and then runs
        // the eject operation (4), not a pause.
        activePauseButton();
        job = ::CommandOperationStopRunEject(kJobEject, cmd);
        break;
    case kRemoteKeyRun:
        // A run is accepted only when canFlushWorld answers nonzero. Otherwise the key acts as a
        // stop, and job is set directly without CommandOperationStopRunEject.
        if (::canFlushWorld() != 0) {
            activeRunButton();
            job = ::CommandOperationStopRunEject(kJobRun, cmd);
        } else {
            activeStopButton();
            job = kJobStop;
        }
        break;
    default:
        break;
    }
}

void readControllerLine(short& job) {
    // The order of the tests matters: singleton is dereferenced without a null check, but only
    // when no inner loop holds the controller line.
    if (gPassSerial != 0 || CBulkTrigger::singleton->nowTriggerMode()) return;
    char line[ModemLine::kBytes] = {};
    // Zeroed so that the prompt test below reads a defined byte when GetModemLine returns false
    // without having written anything.
    if (GetModemLine(std::span<char, ModemLine::kBytes>(line, ModemLine::kBytes)))
        job = serialButton(line, job);
    else if (line[0] == '>')
        cutPrompt(line);
    if (PCBSensor_PushedStartButton()) {
        SerialEventOccurs();
        job = serialButton(kStartButtonLine, job);
    }
    if (ui::remoteSerialButton() != 0) serialButton(nullptr, job);
}

// No run request: the encoder, the live view and the board sensor's message.
void stoppedLiveView(short job) {
    const bool aging = machine::gAgingRunning != 0;
    bool written = false;
    // The encoder command goes out before the live view's step, and the camera offset is set after
    // it, only if a command was really written.
    if (gMyPosition != 4 && !aging) written = WriteEncoderCommand();
    if (!aging) doSGIdle(gMainWin, job);
    if (written) {
        // Holding Tab while the message line's debug item is on turns the argument to false.
        short flag = 1;
        if (gDrawMsgDebugItem != 0 && input::inputState().keyDown(kKeyTab)) flag = 0;
        SetCameraOffsetWithReading(flag != 0);
    }
    PCBSensor_ShowPCBInspectionStartMessage();
}

void clearRollPrinterNumber(const char* logText) {
    // The text is passed as an argument and not as the format, so a percent sign in it is printed
    // as it stands.
    OutputOperationLog("%s", logText);
    q7n::machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber("");
}

// The verdict comes back through the barcode reader's stored number and not through a return
// value: a refusal empties that number, and barcodeStep reads it again afterwards. With gIsTorva
// at 1 checkTORVA decides, below 1 checkMES does, and above 1 nothing is checked.
void checkBarcodeWithMES(const char* barcode) {
    auto& line = inspection::codeReadingHooks();
    if (gIsTorva > 1) return;
    if (!line.getMESEnable() || !line.getMESMode()) return;
    if (gIsTorva == 1) {
        char order[256] = {};
        const short result = line.checkTORVA(barcode, order);
        // Ends the text inside the buffer even if checkTORVA filled it to the last byte.
        order[255] = 0;
        if (result <= 0) {
            q7n::machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber("");
            line.SetTorvaOrderID("");
        } else if (result == 1) {
            line.SetTorvaOrderID(order);
        } else if (result == 2) {
            // Result 2 switches the MES mode off, so later barcodes return at the mode test above.
            // The barcode number itself is kept, unlike for a result of 0 or less.
            line.setMESMode(0);
            line.SetTorvaOrderID("");
        }
    } else if (line.checkMES(barcode) == 0) {
        q7n::machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber("");
    }
}

// The barcode steps; true when a program was opened and the rest of the pass is skipped.
bool barcodeStep(short& job) {
    // The low bits choose what a barcode does. 3 takes it as a number, or as a program change
    // while Command and Option are held; 5 and 7 make it a program change without keys; with bit 0
    // clear neither happens.
    const SInt32 bits = prefWord(kPrefBarcodePort);
    const bool bits01 = (bits & 0x3) == 0x3;
    const bool bits02 = (bits & 0x5) == 0x5;
    bool programChange = false;
    if (bits01) {
        const auto& in = input::inputState();
        if (bits02 || (in.keyDown(kKeyCommand) && in.keyDown(kKeyOption))) {
            programChange = true;
        } else if ((bits & 0x8) == 0 && !isOpenBarcodeReaderOffsetEdit()) {
            char barcode[257] = {};
            if (readBarcode(barcode)) {
                barcode[256] = 0;
                checkBarcodeWithMES(barcode);
                // Read again because the MES check may just have emptied it; the copy in barcode
                // would still hold the refused code. The file match is asked only when bit 0x80 is
                // set.
                const std::string number = q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber();
                if (!number.empty() && ((bits & 0x80) == 0 || numberMatchesFile(number.c_str())))
                    serviceToolsPort().SetBarCodeNumber_wildMatch(number.c_str());
            }
            // Cleared whether or not a code was read, so that a number is not left over for the
            // next pass.
            clearRollPrinterNumber("SetRollPrinterBarCodeNumber:15");
        }
    } else if (bits02) {
        programChange = true;
    }
    if (programChange) {
        if (isOpenBarcodeReaderOffsetEdit()) return false;
        char barcode[257] = {};
        if (!readBarcode(barcode)) return false;
        // job goes in by address, so opening a program may change it. Only an answer of 1 counts
        // as opened and makes mainPart leave early.
        return doOpenFileFromBarcodeWithPcbWidth(&job, 0) == 1;
    }
    if ((bits & 0x23) == 0x23) {
        char barcode[257] = {};
        readBarcode(barcode);
    }
    return false;
}

// Opens, serves or closes the stamp dock. The dock closes as soon as one condition fails, for
// instance when the window is no longer active or the job turns to Stop.
void stampDockStep(bool active, short& job) {
    const bool wanted = active && (prefWord(kPrefStampDockOptions) & 0x4) != 0 && job != kJobStop &&
                        job != kJobPause && camera::isOpendDOALWin() == nullptr && getUserLevel() != 1;
    if (!wanted) {
        if (GetMyDockWindow()) OpenCloseMyDock(0);
        return;
    }
    static constexpr char kShortcuts[] = {'1', '4', '5', '6', '7'};
    // Answers 1 to 5 pick a shortcut by position, so 2 gives '4' and 5 gives '7'. Higher answers
    // are passed on less one, so 6 calls switchStampMyDock(5).
    const short answer = OpenCloseMyDock(1);
    if (answer >= 1 && answer <= 5)
        shortCutKeys(kShortcuts[answer - 1], 0);
    else if (answer > 5)
        switchStampMyDock(short(answer - 1));
    // While the dock is open the job becomes kJobDock, which commandStep sends to its default
    // branch; the edit tools therefore rest in this pass.
    if (GetMyDockWindow()) job = kJobDock;
}

void loaderStep(short job) {
    if (job != st.lastButton && GetVelkoraInlineType() != 0) {
        if (job == kJobPause)
            machine::sendLoaderFrame(kLoaderEnterPause);
        else if (st.lastButton == kJobPause)
            machine::sendLoaderFrame(kLoaderLeavePause);
    }
    // Stored even when no frame may be sent, so that a later change of the inline type alone does
    // not look like a change of job. Going from Pause (8) to Run (6) sends the leave frame; Stop
    // to Run sends none.
    st.lastButton = job;
}

// The selected object's stamp number and filter state; false when nothing is selected.
bool selectedStampState(SInt16* stampNumber, SInt16* filterState) {
    // A handle: both the handle and the pointer it leads to can be null. The outputs are left
    // untouched on false, so callers give them a value first.
    OBJ** selected = gSelObj;
    if (selected == nullptr || *selected == nullptr) return false;
    *stampNumber = (**selected).stampNo;
    *filterState = (**selected).changeBits;
    return true;
}

// Whether the selected object is judged in a lighting world of its own: a selected object whose
// kind is neither 0 nor 32 and whose world byte is set.
bool selectedHasLightingWorld() {
    OBJ** selected = gSelObj;
    if (selected == nullptr || *selected == nullptr) return false;
    const SInt16 kind = (**selected).kind;
    return kind != kKindRECT && kind != kKindPlain32 && (**selected).worldNo != 0;
}

// active is also true while the marker editor is open, which is why the front window is tested
// again here before the mouse is used.
void editToolStep(short job, bool active, Point mouse) {
    if (active && frontIsMainWindow() && PtInMainWin(mouse)) {
        boardview::adjustObjCus(job, mouse);
        if (gHasDOAL != 0) {
            short part = 0;
            // While the QR picture editor is open, a selected object with its own world decides
            // which world is shown. In the other cases it is the object under the mouse.
            if (::isOpenQRPicEdit() && selectedHasLightingWorld())
                boardview::SwitchWorld(gSelObj, mouse);
            else
                boardview::SwitchWorld(boardview::findObj(mouse, &part), mouse);
        }
    } else {
        if (!learndiff::Is_VuzoHistDe_KeyWindow() && gCursorUse == 0) setCursor(0);
        // Clears the hit once the mouse is outside or the window inactive, so later code does not
        // work on an object no longer pointed at.
        gHitObj = nullptr;
    }
    reviewPort().Is_VuzoShowHide_KeyWindow();
    params::Idle_EidtFilter(gSelObj);
}

void showMemoryLimit() {
    char text[256] = {};
    GetCStringsByKey(kMemoryLimitKey, text);
    // Limits the length to 255, the most a Pascal string's length byte can hold; with that byte
    // the text just fills the 256 bytes below.
    text[255] = 0;
    Write2LogPrintf("%s\n", text);
    unsigned char pascal[256] = {};
    const std::size_t n = std::strlen(text);
    pascal[0] = static_cast<unsigned char>(n);
    std::memcpy(pascal + 1, text, n);
    doErrorOut2(pascal);
}

void runStep(short cmd) {
    if (isRoboType()) {
        auto& tools = serviceToolsPort();
        if (tools.RobotLogIn() && tools.Robot_Execution()) return;
        activeStopButton();
        ErrorX(PascalString(kNoRobotText).p());
        return;
    }
    Close_progress_Win4WaitSideCam();
    if (gVirtual_size_Limit != 0) {
        activeStopButton();
        showMemoryLimit();
        freeMem();
        return;
    }
    if (cmd != kJobRun && ::HS_isReviewAlive() != 0) ::HS_control4View(6);
    if (!learndiff::Is_VuzoHistDe_KeyWindow() && gCursorUse != 0) {
        gCursorUse = 0;
        setCursor(0);
    }
    if (!PCBCheckAvailable(true) || gPassRunIdle != 0) return;
    gNowRun = 1;
    toOffScreen(0);
    if (setContRun_Busy != 0) CallStackSymbols();
    if (checkingObj(gMainWin, cmd)) return;
    toOnScreen(gMainWin);
    invalTv = 1;
    if (findCommandJob() != kJobPause) hiliteGpButton(1, 1);
    invalidateMainWindow();
}

void commandStep(short cmd, short job, bool active, Point mouse) {
    switch (job) {
    case kJobSelect:
    case kJobDraw:
    case kJobMove:
        editToolStep(job, active, mouse);
        break;
    case kJobRun:
        runStep(cmd);
        break;
    case kJobStop:
        globalview::doCheckLampLifeInterval(1);
        askScheduledCalibration();
        break;
    case kJobPause:
        break;
    default:
        arrowUnlessHistogramKey();
        break;
    }
}

// Steps 6 to 31; false when a program opened by barcode ends the pass's main part early.
void mainPart() {

    if (gSleepWakeUp) gSleepWakeUp = false;
    if (config::get<SInt8>(kConfigSecondShutter) != gMyUseShutter2 &&
        calibration::IsOpenedFWCalib() == nullptr)
        switchForUseShutter();

    // The pass draws into the main window; a port that was current comes back at its end, and with
    // none the window's stays current for what draws after the pass.
    const qd::SavedPort port(gMainWin ? GetWindowPort(gMainWin) : nullptr, qd::IfNoneWasCurrent::leaveAsIs);
    short cmd = findCommandJob();
    short job = cmd;

    // A Run request while the interlock counter lasts becomes Stop; the counter drains by one at
    // most every 1/30 s.
    if (cmd == kJobRun && st.beforJob2 != kJobRun && clearFinshed != 0) {
        job = cmd = kJobStop;
        char text[64];
        std::snprintf(text, sizeof text, " *** Interlock VuzoMainIdle %d ***", int(clearFinshed));
        xc_printf("%s", text);
        const double now = absoluteSeconds();
        if (now > st.interlockTime) {
            --clearFinshed;
            st.interlockTime = now + kInterlockDrainSeconds;
        }
    }
    st.beforJob2 = job;

    auto& line = linePort();
    ui::tellLineTcpEvents();
    ui::tellResultServers(5);
    if (prefWord(kPrefLanCellMode) != 0 && lanLinkConnected()) reviewPort().NewCellMode_Idle();

    pollRemoteKeys(cmd, job);

    if (checkRemoteContol(prefWord(kPrefStampDockOptions)) == -41 && job == kJobRun) activePauseButton();

    readControllerLine(job);

    const Point mouse = mouseInMainWindow();

    bool active = false;
    bool toRemoteAction = false;
    if (cmd == kJobRun && job == kJobNone) {
        toOnScreen(gMainWin);
        invalTv = 1;
        activeStopButton();
        clearRollPrinterNumber("SetRollPrinterBarCodeNumber:16");
        job = kJobStop;
        stoppedLiveView(job);
    } else if (job == kJobRun) {
        if (cmd != kJobRun) {
            doSGIdle(gMainWin, kJobRun);
            clearModemBuffer();
            doSGIdle(gMainWin, job);
            clearModemBuffer();
            if (nextEventKind() == kKeyUpEvent) job = kJobNone;
        }
        if (GetMyDockWindow()) OpenCloseMyDock(0);
        toRemoteAction = true;
    } else {
        stoppedLiveView(job);
    }

    if (!toRemoteAction) {
        if (job != kJobPause && barcodeStep(job)) {
            return;
        }
        active = mainWindowIsActive() || machine::roboMKEditHooks().isOpenedMarkerEditVuzo();
        stampDockStep(active, job);
        if (const short key = short(getMenuShortcutKey()); key != 0) runShortcutMenuKey(char(key));
        TRXLW_inspectionStartTimeout();
    }

    ui::tellRemoteControlAction();
    loaderStep(job);

    gNowRun = 0;
    gSideCamWindowOpenDisable = 0;
    if (gSideLampFF_Mode && camera::isOpendDOALWin() == nullptr) gNowRun = 1;

    commandStep(cmd, job, active, mouse);

    if (::RollPrintingThread())
        for (int i = 0; i < 3; ++i) ::RollPrintingThread();
    writeErrorSignal(false);
    if ((prefs::read<UInt8>(kPrefNGCellsToOverlay) & 0x2) != 0 && line.SetNewNGCellList2())
        reviewPort().ErrorWorldListEdit();
    globalview::EscapeEuroStampList();
}

void connectLanLink() {
    // The link shows its own failures (the TCP/IP window's texts) and leaves the state 0.
    if (::ConnectionLAN() == 0) return;
    gConnected = 0;
    DrawLANStatICon();
}

void deferredStartUp() {
    auto& review = reviewPort();
    auto& line = linePort();
    drawMsg("", 0);
    setNumOfQTBuffersIs2();
    if (const long speed = ::hs_radientSpeedCheck(); speed == 0) {
        Write2LogPrintf("hs_radientSpeedCheck:%d\n", int(speed));
        ::HSShutDownMsg();
    }
    if (prefWord(kPrefReviewLanLink) != 0 && gConnected == -1) connectLanLink();
    CheckRemoteControlFuncInit();
    review.WriteOverLayWinParam();
    if ((prefs::read<UInt8>(kPrefNGCellsToOverlay) & 0x2) != 0)
        globalview::globalViewPort().openOverLayWinQ7N_Window();
    if (prefWord(kPrefReopenLastProgram) != 0 && !st.autoOpenDone) {
        st.autoOpenDone = true;
        loadFirstLoad();
    }
    inspection::codeReadingHooks().has_iQ7N();
    if (shouldShowInspectionInfo()) ShowInspectionInfo(1);
    TRXLW_openLotControlWindow();
    line.WVD_Startup();
    line.VoskOpenController();
    ui::tellLineEvent(1);
    line.showBarcodeReadingWindow();
    SelectDOALWorld(gVDWorld);
    ::Send_Angle_Measure_WindowOrder(0);
}

// Step 32: the start-up wait, the pass count and what follows it.
void startUpWaitAndCount() {
    if (st.hasartraycam < 0) st.hasartraycam = gHasSideCamera == 2 ? 1 : 0;
    gStartupWait = (st.hasartraycam != 0 && gUseAngleCam != 0) ? 60 : 90;

    const UInt32 now = time::ticks();
    const UInt32 waitTicks = UInt32(gStartupWait) * 60;
    // The tick count itself is compared with the wait. For 90 s the limit is 5400 ticks, so at
    // tick 3000 the message gives 40 seconds. gIdleCount stands still until then.
    if (now > waitTicks) {
        ++gIdleCount;
        if (gExtraBarcodeEraceReserve > 0) ++gExtraBarcodeEraceReserve;
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "Wait to the initialization for %ld seconds.",
                      long((waitTicks - now) / 60));
        drawMsg(text, 12);
    }
    if (gExtraBarcodeEraceReserve >= 6) drawMsg("", 0);
    doAutoSave();
    if ((prefWord(kPrefReviewWaitOptions) & (1 << 12)) != 0 && gReviewWaitStart != 0 &&
        now > gReviewWaitStart) {
        gReviewWaitStart = 0;
        Close_progress_Win4WaitSideCam();
    }
    if (gIdleCount == 30 && !st.deferredDone) {
        st.deferredDone = true;
        deferredStartUp();
    }
}

// Steps 33 to 35, which run on every pass.
void closingSteps() {
    // The mark is needed because a pass under an alert runs this step without counting, so
    // gIdleCount can stay at 29 for many passes.
    if (gIdleCount == 29 && !st.measureLaunched) {
        st.measureLaunched = true;
        ::Launch_measurementq7n();
    }
    machine::SuggestCalib_Idle();
    ui::WarningMessage_Idle();

    SInt16 stamp = 0;
    SInt16 filter = 0;
    // The preview is left alone with nothing selected, after a pass marked as running, and for
    // stamp number 0.
    if (!selectedStampState(&stamp, &filter) || gNowRun != 0 || stamp == 0) return;
    if (filter != 0 && gGoldStampDrawed == 0) {
        updateDropFrame(1);
        gGoldStampDrawed = 1;
    } else if (filter == 0 && gGoldStampDrawed != 0) {
        updateDropFrame(1);
    }
}

void passBody() {
    if (gNowRun == 0) Stamp_palette_event(0);
    review::arrival_OLWQ7N_Flash();

    // An open alert replaces the mode steps, the main part and the start-up count, so the start-up
    // does not move on beneath it.
    if (gAlertDialogCount != 0) {
        gSerialReturnItem = Idling3(1, nullptr, 0);
        closingSteps();
        return;
    }
    const long mode = GetMainMode();
    if (mode == 2)
        MKIdle();
    else if (mode == 1)
        boardview::NCIdle();
    // Modes 1 and 2 have idle steps of their own in place of the main part; the start-up count and
    // autosave go on in them all the same.
    if (mode != 1 && mode != 2 && gPassMainIdle == 0) mainPart();
    startUpWaitAndCount();
    closingSteps();
}

} // namespace

void CocoaMainWindowIdle() {
    if (st.inPass) return;
    st.inPass = true;
    ++passCount;
    // Clears the flag on every way out, an exception included. A nested call returns before this
    // object exists, so it cannot clear the outer pass's flag.
    struct Leave {
        ~Leave() { st.inPass = false; }
    } leave;
    passBody();
}

long idlePassCount() {
    return passCount;
}

void resetIdleStepState() {
    // passCount and globals such as gIdleCount lie outside the struct and keep their values.
    st = StepState{};
}

} // namespace q7n::app
