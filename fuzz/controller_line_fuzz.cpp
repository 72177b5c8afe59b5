// The controller line and the command waits over a scripted port: the input is what the board
// sends, and the system runs the waits of a board's work against it (a command that wants its
// prompt, a data reply and its prompt, the end of a move, the idle step's line reads, the
// polling of loader frames).
//
// The input is the board's bytes in the order they come; the byte 0xFF stands for a pause of five
// ticks, after which the bytes behind it arrive. Time runs on a clock of the target's own that
// moves only when the system waits, so that a wait that times out costs nothing.
//
// Beyond the sanitizers (a line written past its buffer is a stack overflow under ASan), each
// input must leave these true: every wait ends within its ticks; every line handed over ends
// within its buffer; the unread data stays within the line buffer; and a wait for the prompt alone
// never succeeds more often than the board sent prompts (a garbage line never stands for one).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/scripted_channel.h"
#include "machine/capture_serial_channel.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/loader_channel.h"
#include "machine/modem_line.h"
#include "machine/serial_driver.h"
#include "platform/system/clock.h"

namespace {

constexpr std::uint8_t kPause = 0xFF;
constexpr std::int64_t kPauseMicros = 5 * 1'000'000 / 60;
constexpr short kScriptedPort = 7;

// The clock of the target: it moves when the system sleeps and on nothing else.
class ScriptClock final : public q7n::time::Clock {
public:
    std::int64_t wallMicros() override { return 1'700'000'000'000'000 + now_; }
    std::int64_t monotonicMicros() override { return now_; }
    std::int32_t utcOffsetSeconds(std::int64_t) override { return 0; }
    void sleepMicros(std::int64_t us) override {
        if (us > 0) now_ += us;
    }

private:
    std::int64_t now_ = 1'000'000'000; // far from tick 0, which reads as "no loader frame pending"
};

ScriptClock gClock;

// The board's side of the line: bytes, each due at its time.
struct ScriptedPort {
    std::vector<std::uint8_t> bytes;
    std::vector<std::int64_t> due;
    std::size_t next = 0;
    std::size_t prompts = 0; // '>' bytes handed to the system so far

    std::size_t ready() const {
        std::size_t n = next;
        while (n < bytes.size() && due[n] <= gClock.monotonicMicros()) ++n;
        return n - next;
    }
    std::size_t take(std::uint8_t* out, std::size_t room) {
        const std::size_t n = std::min(ready(), room);
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = bytes[next + i];
            if (out[i] == '>') ++prompts;
        }
        next += n;
        return n;
    }
};

ScriptedPort gPort;

void channelCall(short code, void* pointer, short words[4]) {
    q7n::fuzz::scriptedChannelCall(gPort, kScriptedPort, code, pointer, words);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "q7n fuzz controller_line: %s\n", what);
    std::abort();
}

// Once per process: the clock, the scripted port as the controller line, receivers that only
// count (the error handler and the loader are other targets' concern).
void openLine() {
    static bool open = false;
    if (open) return;
    open = true;
    q7n::time::setClock(&gClock);
    // The terminal driver is marked initialised without becoming the back end, so that opening
    // the line takes the capture board's channel: the scripted port, never a device of this host.
    SerialFunc_Init();
    auto& channel = q7n::hooks::Hooks<q7n::machine::CaptureSerialHooks>::get();
    channel.componentOpen = [] { return true; };
    channel.call = channelCall;
    if (newModemPort(kModemBufferSize, 0) != 0) fail("the scripted port did not open");
}

void load(const std::uint8_t* data, std::size_t size) {
    gPort = ScriptedPort{};
    std::int64_t at = gClock.monotonicMicros();
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == kPause) {
            at += kPauseMicros;
            continue;
        }
        gPort.bytes.push_back(data[i]);
        gPort.due.push_back(at);
    }
}

void resetLine() {
    gPort = ScriptedPort{};
    clearModemBuffer();
    gRemoveModemBuffer[0] = 0;
    gNowReciveContB = 0;
    gSerialEvent = 0;
    gPendProm = 0;
    errorEvent = 0;
    gIsSDXError = 0;
    gCallFromThread = 0;
    gSendCommand = 1;
    gContType = 2;
    gVelkoraInlineType = 0;
}

void checkLine(const ModemLine& line) {
    if (::strnlen(line.data(), ModemLine::kBytes) >= ModemLine::kBytes) fail("a line without its end");
    if (q7n::machine::modemUnreadLength() > std::size_t(kModemBufferSize))
        fail("unread data past the buffer");
}

std::size_t gPromptSuccesses = 0;

// One wait, timed on the target's clock; its last pass may run into the tick after its limit. A
// wait that took an error report also ran the machine's error handler, whose status queries and
// alerts take their own time.
template <class Wait> short wait(ModemLine& line, long ticks, bool promptOnly, Wait&& run) {
    const std::uint32_t start = q7n::time::ticks();
    const short r = run();
    if (r < 0 || r > 1) fail("a wait answered neither 0 nor 1");
    if (gIsSDXError == 0 && std::uint32_t(q7n::time::ticks() - start) > std::uint32_t(ticks) + 1)
        fail("a wait outlasted its ticks");
    checkLine(line);
    if (promptOnly && r == 1 && ++gPromptSuccesses > gPort.prompts)
        fail("a prompt wait ended without a prompt");
    return r;
}

void boardWork() {
    ModemLine line;
    // A command that wants only its prompt.
    wait(line, 30, true, [&] { return sendToRobot("O24\r", 30); });
    // A data reply, then its prompt.
    q7n::machine::dropLeadingPrompts();
    sendDatas("E\r\n");
    wait(line, 30, false, [&] { return waitProm(line, 30, delayProm); });
    wait(line, 10, true, [&] { return waitPromptOnly(line, 10, delayProm); });
    // The end of a move.
    q7n::machine::dropLeadingPrompts();
    sendDatas("J100,200\r\n");
    wait(line, 60, true, [&] { return waitPromptOnly(line, 60, delayProm); });
    // The idle step between commands: lines, and a bare prompt cut.
    for (int i = 0; i < 16; ++i) {
        const bool whole = GetModemLine(line);
        checkLine(line);
        if (!whole) {
            if (line[0] == '>') cutPrompt(line.c_str());
            break;
        }
    }
    // Polling for loader frames, and a reader that allows longer lines.
    for (int i = 0; i < 4; ++i) GetModemLen();
    char wide[512];
    GetModemLineWithMaxLen(wide, int(sizeof wide) - 1);
    if (::strnlen(wide, sizeof wide) >= sizeof wide) fail("a wide line without its end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    openLine();
    resetLine();
    load(data, size);
    gPromptSuccesses = 0;
    for (int round = 0; round < 3; ++round) boardWork();
    resetLine();
    return 0;
}
