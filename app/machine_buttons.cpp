// Button lines of the controller, remote-control keys and controller errors, turned into the
// commands of the button row. The letter and the error report come from the machine layer's one
// event-line reader.
#include "app/machine_buttons.h"
#include "inspection/run/run_state.h"

#include <QWidget>

#include <span>
#include <string>
#include <string_view>

#include "app/command_row.h"
#include "app/command_row_services.h"
#include "app/message_line.h"
#include "app/unbuilt_port.h"
#include "editor/boardview/obj_selection.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/run_results.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/fixed_positions.h"
#include "machine/machine_events.h"
#include "machine/modem_line.h"
#include "machine/origin_return.h"
#include "machine/pcb_sensor.h"
#include "model/settings/prefers.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::app {

namespace {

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

// The remote-control receiver, which emulates the machine's keys (it answers the alerts' watch
// too); the key it holds, 0 none.
ui::AlertServices& remoteReceiver() {
    return hooks::Hooks<ui::AlertServices>::get();
}
char remoteButton() {
    return char(remoteReceiver().RemoteControlReceiver_SerialButton());
}

bool enabled(short number) {
    QWidget* b = getButton(number);
    return b != nullptr && b->isEnabled();
}

bool inlineLoader() {
    return commandRowServices().inlineType() != 0;
}

bool barcodeNumberCheck() {
    return (prefs::read<UInt8>(kPrefBarcodeNumberCheck) & 0x80) != 0;
}

short stopKey(short command) {
    auto& s = commandRowServices();
    s.forwardToRemoteClient('C');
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
            s.stageY() >= s.boardPutY())
            return command;
        ::clearFinsh();
        activeStopButton();
        s.setLightWorld(0);
        s.resetTempCalibration();
        if (inlineLoader()) machine::sendLoaderFrame(kLoaderStopIdle);
        if (s.upDownCameraType() != 2) {
            drawMsg(gMMCBIs198 != 0 && gMMCBIsP2 == 0 ? "A table works." : "Close a door");
            s.CloseDoor();
        }
    }
    s.clearContinuousRun();
    boardMapPort().closeGlobalDp();
    return findCommandJob();
}

short startKey(short command) {
    auto& s = commandRowServices();
    const bool running = command == kButtonRun;
    if (inlineLoader()) {
        if (running) return kButtonRun;
        if (command == kButtonPause) {
            activeRunButton();
            boardview::resetSelObj();
            ::eventOut(6);
            ::eventOut(23);
            s.forwardToRemoteClient('G');
            if (s.someObjectInspected()) return kButtonPause;
            ::clearFinsh();
            ::setContRun(0);
            return kButtonPause;
        }
        s.ActiveLoaderButton(1, 1);
        return command;
    }
    if (running) return findCommandJob();
    activeRunButton();
    if (command == kButtonPause && (!barcodeNumberCheck() || s.inspectedMarksDiffer())) {
        // The paused run goes on where it stopped.
        if (s.PCBCheckAvailable(false)) ::eventOut(6);
        boardview::resetSelObj();
        clearFinshed = 0;
        return findCommandJob();
    }
    if (::canFlushWorld()) {
        s.forwardToRemoteClient('G');
        ::clearFinsh();
        ::setContRun(0);
    } else {
        activeStopButton();
    }
    clearFinshed = 0;
    return findCommandJob();
}

short pauseKey(short command) {
    auto& s = commandRowServices();
    const bool running = command == kButtonRun;
    if (running && inlineLoader()) return kButtonRun;
    s.forwardToRemoteClient('P');
    if (running) {
        activePauseButton();
        return kButtonRun;
    }
    s.setLightWorld(0);
    activeStopButton();
    ::movePCBPutPosition(nullptr);
    boardMapPort().closeGlobalDp();
    s.sideCamView(6);
    return findCommandJob();
}

short originKey(short command, bool fromRemote) {
    auto& s = commandRowServices();
    if (command == kButtonRun) return kButtonRun;
    if (!fromRemote) s.forwardToRemoteClient('Z');
    s.setLightWorld(0);
    activeStopButton();
    ::gotoOrigin(true);
    boardMapPort().closeGlobalDp();
    return findCommandJob();
}

} // namespace

short serialButton(const char* line, short command) {
    auto& s = commandRowServices();
    char letter = 0;
    bool fromRemote = false;
    if (const char key = remoteButton(); key != 0) {
        letter = key;
        fromRemote = true;
        remoteReceiver().RemoteControlReceiver_ClearSerialButton();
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
            s.doSDXError(b.code, b.text.c_str());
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
    auto& s = commandRowServices();
    char line[257] = {};
    bool whole = false;
    if (const char key = remoteButton(); key != 0) {
        line[0] = '>';
        line[1] = kRemoteLead;
        line[2] = key;
        whole = true;
        remoteReceiver().RemoteControlReceiver_ClearSerialButton();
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
        return s.doSDXError(b.code, b.text.c_str()) == 0 ? '!' : 0;
    }
    gSerialEvent = 0;
    switch (b.letter) {
    case 'P':
        if (inlineLoader()) return 0;
        if (prompt != nullptr && *prompt == '?') *prompt = 'P';
        if ((gMachineFlags & 0x40) != 0) return 0;
        s.StopTriggerSequence();
        activePauseButton();
        return 'P';
    case 'C':
        s.forwardToRemoteClient('C');
        if (inlineLoader())
            machine::sendLoaderFrame(kLoaderStopDuringRun);
        else
            ::writeErrorSignal(true);
        s.StopTriggerSequence();
        activePauseButton();
        if (prompt != nullptr && *prompt == '?') *prompt = 'C';
        return 0;
    default:
        return 0;
    }
}

} // namespace q7n::app
