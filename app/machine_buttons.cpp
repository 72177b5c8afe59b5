// Button lines of the controller, remote-control keys and controller errors, turned into the
// commands of the button row. The letter and the error report come from the machine layer's one
// event-line reader.
#include "app/machine_buttons.h"
#include "editor/globalview/panels/global_view_flow.h"
#include "inspection/run_state.h"

#include <QWidget>

#include <span>
#include <string>
#include <string_view>

#include "app/command_row.h"
#include "app/message_line.h"
#include "app/unbuilt_port.h"
#include "camera/bulk_trigger.h"
#include "camera/doal_lighting.h"
#include "editor/boardview/obj_selection.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_arming.h"
#include "inspection/run_results.h"
#include "machine/calibration_port.h"
#include "machine/command_channel.h"
#include "machine/controller_errors.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/doors_signals.h"
#include "machine/fixed_positions.h"
#include "machine/line_links.h"
#include "machine/loader_channel.h"
#include "machine/loader_panel.h"
#include "machine/machine_events.h"
#include "machine/modem_line.h"
#include "machine/origin_return.h"
#include "machine/pcb_sensor.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/line_peers.h"

namespace q7n::app {

namespace {

constexpr UInt16 kRemoteKeyPacket = 3;

// Forwards a key letter to a connected remote-control client (packet 3, 0, letter).
void forwardToRemoteClient(char letter) {
    if (!machine::lineLinks().remoteControlConnected) return;
    linePort().RemoteControl_SendPacketNoWait(kRemoteKeyPacket, 0, &letter, 1);
}

// The inspected marks of the current side's objects: whether some object carries one, and
// whether they differ between objects.
bool someObjectInspected() {
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o))
        if ((**o).inspected != 0) return true;
    return false;
}

bool inspectedMarksDiffer() {
    OBJ** first = getHeadObj();
    if (first == nullptr) return false;
    for (OBJ** o = obj::next(first); o != nullptr; o = obj::next(o))
        if ((**o).inspected != (**first).inspected) return true;
    return false;
}

constexpr char kRemoteLead = '^';

struct ButtonLine {
    char letter = 0;
    bool isError = false;
    short code = 0;
    std::string text;
};

// Reads what follows the prompt: one lead byte, then an optional unit digit and the letter, or
// '!' and the error report. The machine's reader knows the controller's event byte; a remote
// key's lead byte reads the same.
ButtonLine readButtonLine(std::string_view afterPrompt) {
    ButtonLine b;
    if (afterPrompt.empty()) return b;
    std::string line(afterPrompt);
    line[0] = kControllerEventByte;
    const machine::EventLine e = machine::parseEventLine(line);
    if (e.unit == 0 && e.letter == '!') {
        b.isError = true;
        b.code = short(e.code);
        b.text = e.text;
    } else {
        b.letter = e.letter;
    }
    return b;
}

// The button whose enabled state lets the letter through.
short gateOf(char letter) {
    if (letter == 'C') return kButtonStop;
    if (letter == 'P') return kButtonPause;
    return kButtonRun;
}

// The key the remote-control receiver holds (it emulates the machine's keys and answers the
// alerts' watch too), 0 none.
char remoteButton() {
    return char(ui::remoteSerialButton());
}

bool enabled(short number) {
    QWidget* b = getButton(number);
    return b != nullptr && b->isEnabled();
}

bool inlineLoader() {
    return ::GetVelkoraInlineType() != 0;
}

bool barcodeNumberCheck() {
    return (prefs::read<UInt8>(kPrefBarcodeNumberCheck) & 0x80) != 0;
}

short stopKey(short command) {
    forwardToRemoteClient('C');
    if (command == kButtonRun) {
        if (inlineLoader())
            machine::sendLoaderFrame(kLoaderStopDuringRun);
        else
            ::writeErrorSignal(true);
        activePauseButton();
    } else {
        // The desktop board without loader and with a door: a stop with the table out at the put
        // position would close the door on the operator's hand.
        if (gMMCBIsMQ7NF != 0 && !inlineLoader() && (gMachineFlags & 0x50) == 0x40 &&
            realPos.v >= prefs::read<SInt32>(kPrefBoardPutY))
            return command;
        ::clearFinsh();
        activeStopButton();
        ::SwitchWorld(0);
        machine::calibrationPort().ResetTempCalibrate();
        if (inlineLoader()) machine::sendLoaderFrame(kLoaderStopIdle);
        if (machine::upDownCameraType() != 2) {
            drawMsg(gMMCBIs198 != 0 && gMMCBIsP2 == 0 ? "A table works." : "Close a door");
            ::CloseDoor();
        }
    }
    resetContRun();
    closeGlobalDp();
    return findCommandJob();
}

short startKey(short command) {
    const bool running = command == kButtonRun;
    if (inlineLoader()) {
        if (running) return kButtonRun;
        if (command == kButtonPause) {
            activeRunButton();
            boardview::resetSelObj();
            ::eventOut(6);
            ::eventOut(23);
            forwardToRemoteClient('G');
            if (someObjectInspected()) return kButtonPause;
            ::clearFinsh();
            ::setContRun(0);
            return kButtonPause;
        }
        ::ActiveLoaderButton(1, 1);
        return command;
    }
    if (running) return findCommandJob();
    // The counting build counts the board's slot calls from here to its verdict.
    hooks::resetSlotCallCounts();
    activeRunButton();
    if (command == kButtonPause && (!barcodeNumberCheck() || inspectedMarksDiffer())) {
        // The paused run goes on where it stopped.
        if (::PCBCheckAvailable(false)) ::eventOut(6);
        boardview::resetSelObj();
        clearFinshed = 0;
        return findCommandJob();
    }
    if (::canFlushWorld()) {
        forwardToRemoteClient('G');
        ::clearFinsh();
        ::setContRun(0);
    } else {
        activeStopButton();
    }
    clearFinshed = 0;
    return findCommandJob();
}

short pauseKey(short command) {
    const bool running = command == kButtonRun;
    if (running && inlineLoader()) return kButtonRun;
    forwardToRemoteClient('P');
    if (running) {
        activePauseButton();
        return kButtonRun;
    }
    ::SwitchWorld(0);
    activeStopButton();
    ::movePCBPutPosition(nullptr);
    closeGlobalDp();
    cameraPort().sideCamView(6);
    return findCommandJob();
}

short originKey(short command, bool fromRemote) {
    if (command == kButtonRun) return kButtonRun;
    if (!fromRemote) forwardToRemoteClient('Z');
    ::SwitchWorld(0);
    activeStopButton();
    ::gotoOrigin(true);
    closeGlobalDp();
    return findCommandJob();
}

} // namespace

short serialButton(const char* line, short command) {
    char letter = 0;
    bool fromRemote = false;
    if (const char key = remoteButton(); key != 0) {
        letter = key;
        fromRemote = true;
        ui::clearRemoteSerialButton();
    } else {
        if (gSerialEvent == 0) {
            if (line != nullptr) drawMsg(line);
            return command;
        }
        std::string_view text = line != nullptr ? std::string_view(line) : std::string_view{};
        if (command == kButtonRun && gPendProm == '>' && !text.empty() && text[0] == '>') gPendProm = '<';
        if (!text.empty() && text[0] == '>') text.remove_prefix(1);
        const ButtonLine b = readButtonLine(text);
        if (b.isError) {
            gSerialEvent = 0;
            ::doSDXError(b.code, b.text.c_str());
            return kButtonStop;
        }
        letter = b.letter;
        command = findCommandJob();
        // During a run the event stays pending for the run's own wait.
        if (command != kButtonRun) gSerialEvent = 0;
    }
    ::setCursor(0);
    if (!enabled(gateOf(letter))) letter = 0;
    switch (letter) {
    case 'A':
    case 'B':
        ::DetectPCB(letter);
        return command;
    case 'C':
        return stopKey(command);
    case 'G':
        return startKey(command);
    case 'P':
        return pauseKey(command);
    case 'Z':
        return originKey(command, fromRemote);
    default:
        return command;
    }
}

char termEvent(SInt32* prompt) {
    char line[257] = {};
    bool whole = false;
    if (const char key = remoteButton(); key != 0) {
        line[0] = '>';
        line[1] = kRemoteLead;
        line[2] = key;
        whole = true;
        ui::clearRemoteSerialButton();
    } else {
        if (::GetModemLen() == 0) return 0;
        whole = ::GetModemLine(std::span<char, ModemLine::kBytes>(line));
        line[256] = 0;
    }
    std::string_view text(line);
    if (!text.empty() && text[0] == '>') {
        text.remove_prefix(1);
        if (prompt != nullptr && *prompt == '>') *prompt = '<';
    }
    if (!whole) return 0;
    const ButtonLine b = readButtonLine(text);
    if (b.isError) {
        gSerialEvent = 0;
        return ::doSDXError(b.code, b.text.c_str()) == 0 ? '!' : 0;
    }
    gSerialEvent = 0;
    switch (b.letter) {
    case 'P':
        if (inlineLoader()) return 0;
        if (prompt != nullptr && *prompt == '?') *prompt = 'P';
        if ((gMachineFlags & 0x40) != 0) return 0;
        ::StopTriggerSequence();
        activePauseButton();
        return 'P';
    case 'C':
        forwardToRemoteClient('C');
        if (inlineLoader())
            machine::sendLoaderFrame(kLoaderStopDuringRun);
        else
            ::writeErrorSignal(true);
        ::StopTriggerSequence();
        activePauseButton();
        if (prompt != nullptr && *prompt == '?') *prompt = 'C';
        return 0;
    default:
        return 0;
    }
}

} // namespace q7n::app
