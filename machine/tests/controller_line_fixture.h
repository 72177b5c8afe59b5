// A controller line on a pseudo-terminal: the test plays the controller board on the master side,
// the system opens the slave through its ordinary port listing (a configured pair), and time runs
// on a fake clock. Loader texts and error reports go to the machine's own receivers: the texts are
// read back from the CH2 monitor, the reports from the handler's log lines and its alerts. The
// shell's and camera's answers are recorded or scripted through their hook bags.
#pragma once

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/cache/sleep_queue.h"
#include "imaging/filters/red_world.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/loader_channel.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/serial_driver.h"
#include "machine/serial_ports.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/user_defaults.h"
#include "platform/ui/alert_services.h"
#include "tests/support/test_support.h"

namespace q7n::test {

// The board's end of a pseudo-terminal.
class BoardEnd {
public:
    BoardEnd() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        path_ = name;
    }
    ~BoardEnd() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    BoardEnd(const BoardEnd&) = delete;
    BoardEnd& operator=(const BoardEnd&) = delete;

    const std::string& path() const { return path_; }

    // Bytes the system has not read yet on its side.
    int waiting() const {
        int n = 0;
        ::ioctl(slave_, FIONREAD, &n);
        return n;
    }
    // Sends bytes and returns once they are readable on the system's side (the terminal layer
    // hands them over asynchronously).
    void send(const std::string& bytes) const {
        const int before = waiting();
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        for (int i = 0; i < 2000 && waiting() < before + int(bytes.size()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(waiting(), before + int(bytes.size()));
    }
    // Everything the system wrote so far (waits briefly for bytes in flight).
    std::string received() const {
        std::string out;
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) break;
            char buf[512];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, std::size_t(n));
        }
        return out;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

inline void configureControllerPort(const std::string& name, const std::string& path) {
    plist::Array a;
    plist::Dict d;
    d["name"] = plist::Value(name);
    d["path"] = plist::Value(path);
    a.push_back(plist::Value(std::move(d)));
    UserDefaults::standard().set(kSerialPortsKey, plist::Value(std::move(a)));
}

// The machine's state of the controller line put back between tests.
inline void resetControllerLineState() {
    gSerialEvent = 0;
    gTTYCh2Enable = 0;
    gCh2Inport_buffer[0] = 0;
    gRemoveModemBuffer[0] = 0;
    gNowReciveContB = 0;
    putModemPortAddCR = 0;
    gPendProm = 0;
    gSerialMonitorEnable = 0;
    gSerialMonitorReadBuffer[0] = 0;
    gSerialMonitorReadBufferPtr = 0;
    gSendCommand = 1;
    errorEvent = 0;
    gIsSDXError = 0;
    gCallFromThread = 0;
    gSDXErrorBuf[0] = 0;
    move_now_on = 0;
    move_end_time = 0;
    ch2microsec = 0;
    gContType = 2;
    gMMCBIs198 = 0;
    gIsLowCostModel = 0;
    gMMCBIsMQ7NF = 0;
    gMMCBIsP2 = 0;
    gMachineFlags = 0;
    gFDesktopEject = false;
    gVelkoraInlineType = 0;
}

// The loader texts the machine's receiver takes are kept by the CH2 monitor, opened here.
inline void watchLoaderTexts() {
    gTTYCh2Enable = 1;
    gCh2Inport_buffer[0] = 0;
}

// The loader texts received since watchLoaderTexts, oldest first.
inline std::vector<std::string> loaderTexts() {
    std::vector<std::string> texts;
    std::string text;
    for (const char* c = gCh2Inport_buffer; *c != 0; ++c) {
        if (*c != '\r') {
            text += *c;
            continue;
        }
        texts.push_back(text);
        text.clear();
    }
    return texts;
}

// The error reports the handler took, as "code[reported code]" from its lines in the log.
inline std::vector<std::string> handledErrorsIn(const std::string& log) {
    static constexpr std::string_view kLead = "[SDXError] error code:";
    std::vector<std::string> handled;
    for (std::size_t at = log.find(kLead); at != std::string::npos; at = log.find(kLead, at + 1)) {
        const std::size_t from = at + kLead.size();
        handled.push_back(log.substr(from, log.find_first_of("\r\n", from) - from));
    }
    return handled;
}

// Alerts are recorded; a caution (the error handler's offer of an origin return) is declined.
inline void declineCautions(std::vector<std::string>& alerts) {
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&alerts](const ui::AlertPanel& panel, ui::ModalSession&) {
        alerts.push_back(panel.message);
        if (panel.buttons.size() > 1) return panel.buttons[1].code;
        return panel.buttons.empty() ? 1 : panel.buttons[0].code;
    };
}

class ControllerLineTest : public ::testing::Test {
protected:
    // A board end that does not answer must not be sent to its origin. Set before the fixtures
    // built on this one make their own alert recorders.
    ControllerLineTest() { declineCautions(alerts); }
    void SetUp() override {
        clock.advanceSeconds(10); // tick 0 would read as "no frame pending"
        Debug_Close();            // the log opens again under this test's root
        resetControllerLineState();
        machine::resetSerialDriverForTest();
        configureControllerPort("usbserial-FXLINEUP", board.path());
        watchLoaderTexts();
        ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
        gIsUSBSerial = 0; // exact bytes on the wire unless a case asks for the FTDI extra CR
    }
    void TearDown() override {
        CloseModemPort();
        machine::resetSerialDriverForTest();
        resetControllerLineState();
        Debug_Close();
    }

    // The error reports the handler took, as "code[reported code]".
    std::vector<std::string> handledErrors() { return handledErrorsIn(readLog()); }

    // The log as written so far.
    std::string readLog() {
        Debug_Close();
        std::ifstream in(root.path() / "Library/Logs/LogQ7N.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string takeLine(bool* complete = nullptr) {
        char line[257];
        bool ok = GetModemLine(line);
        if (complete) *complete = ok;
        return line;
    }

    TempRoot root;
    FakeClock clock;
    BoardEnd board;
    hooks::Hooks<machine::ShellHooks>::Scoped shell;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<ui::AlertServices>::Scoped pauseButtonScope;
    hooks::Hooks<cache::SleepHooks>::Scoped stopButtonScope;
    hooks::Hooks<filters::RedWorldHooks>::Scoped frameGrabScope;
    hooks::Hooks<machine::CameraKindHooks>::Scoped camera;
    hooks::Hooks<machine::SerialMonitorHooks>::Scoped monitor;
    std::vector<std::string> alerts;
};

} // namespace q7n::test
