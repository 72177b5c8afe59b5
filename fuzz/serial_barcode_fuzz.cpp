// The serial barcode reader on the second port, over a scripted port: the input is what the reader
// sends. Its first byte sets the reader: bit 0 multi-block mode (a board code and the single
// boards' codes, comma-separated), bit 1 seven-bit bytes. In the rest the byte 0xFF stands for one
// poll of the reader: the bytes before it have arrived, and the reader takes every code that is
// complete; in multi-block mode each code's block codes are then handed on, as the inspection
// takes them.
//
// Beyond the sanitizers (a code written past its buffer is an overflow under ASan), each input
// must leave these true: the collection stays within its limit and ends with a zero; every code
// handed on is shorter than its room, holds no CR and is text that arrived; every block code is
// shorter than its room, holds no comma, and the blocks are numbered from 1 without gaps.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/scripted_channel.h"
#include "machine/barcode_reader.h"
#include "machine/capture_serial_channel.h"
#include "machine/loader_hooks.h"
#include "machine/serial_driver.h"
#include "machine/serial_ports.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"

namespace {

constexpr std::uint8_t kPoll = 0xFF;
constexpr short kScriptedPort = 9;
constexpr std::size_t kCodeRoom = 256;
constexpr std::size_t kBlockRoom = 256;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "q7n fuzz serial_barcode: %s\n", what);
    std::abort();
}

// The reader's side of the line: the bytes that have arrived and are not yet read.
struct ScriptedPort {
    std::vector<std::uint8_t> waiting;
    std::size_t next = 0;

    std::size_t ready() const { return waiting.size() - next; }
    std::size_t take(std::uint8_t* out, std::size_t room) {
        const std::size_t n = std::min(ready(), room);
        std::memcpy(out, waiting.data() + next, n);
        next += n;
        return n;
    }
};
ScriptedPort gPort;

void channelCall(short code, void* pointer, short words[4]) {
    q7n::fuzz::scriptedChannelCall(gPort, kScriptedPort, code, pointer, words);
}

std::vector<std::string> gCodes;
std::vector<std::pair<long, std::string>> gBlocks;

// Once per process: the scripted port as the second port (opens are counted for a whole run), and
// receivers that keep what the reader hands on.
void openReader() {
    static bool open = false;
    if (open) return;
    open = true;
    if (!gPreH) gPreH = NewHandleClear(long(kPrefersSize));
    // The terminal driver is marked initialised without becoming the back end, so that opening the
    // port takes the capture board's channel: the scripted port, never a device of this host.
    SerialFunc_Init();
    auto& channel = q7n::hooks::Hooks<q7n::machine::CaptureSerialHooks>::get();
    channel.componentOpen = [] { return true; };
    channel.call = channelCall;
    auto& reader = q7n::machine::barcodeReaderHooks();
    reader.SetRollPrinterBarCodeNumber = [](const char* code) { gCodes.emplace_back(code ? code : ""); };
    reader.GetRollPrinterBarCodeNumber = [] { return gCodes.empty() ? std::string() : gCodes.back(); };
    reader.ignoreBlock = [](short block, bool) { gBlocks.emplace_back(block, "EMPTY"); };
    q7n::machine::loaderHooks().addBlockBarCodeNumber = [](std::string_view text, long block) {
        gBlocks.emplace_back(block, std::string(text));
    };
    gBarCodeMode = kBarCodeReaderOn;
    if (OpenBarCodePort() == 0) fail("the scripted port did not open");
}

void checkCollection() {
    const std::size_t limit = (gBarCodeMode & kBarCodeMultiBlock) ? 4000 : 256;
    if (gBarCodeCodePtr < gBarCodeCode || std::size_t(gBarCodeCodePtr - gBarCodeCode) > limit)
        fail("the collection past its limit");
    if (*gBarCodeCodePtr != 0) fail("the collection without its end");
}

void checkCode(const std::string& code, const std::string& arrived) {
    if (code.size() >= kCodeRoom) fail("a code longer than its room");
    if (code.find('\r') != std::string::npos) fail("a code with its CR");
    if (arrived.size() <= 65536 && arrived.find(code) == std::string::npos) fail("a code that never arrived");
}

void checkBlocks() {
    for (std::size_t i = 0; i < gBlocks.size(); ++i) {
        if (gBlocks[i].first != long(i + 1)) fail("block codes numbered with a gap");
        if (gBlocks[i].second.size() >= kBlockRoom) fail("a block code longer than its room");
        if (gBlocks[i].second.find(',') != std::string::npos) fail("a block code with a comma");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    openReader();
    if (size == 0) return 0;
    gBarCodeMode = kBarCodeReaderOn | ((data[0] & 1) ? kBarCodeMultiBlock : 0);
    gBarCodeModeReaderSerials = (data[0] & 2) ? 0x10 : 0;
    gBarCodeCodePtr = gBarCodeCode;
    *gBarCodeCodePtr = 0;
    clearMultiBarcode();
    gPort = ScriptedPort{};
    gCodes.clear();

    std::string arrived;
    for (std::size_t i = 1; i <= size; ++i) {
        if (i < size && data[i] != kPoll) {
            const std::uint8_t c = (data[0] & 2) ? data[i] & 0x7F : data[i];
            gPort.waiting.push_back(data[i]);
            arrived.push_back(char(c));
            continue;
        }
        // One poll: every complete code, one a call.
        for (std::size_t taken = 0; GetBarCodeFromSerialPort(); ++taken) {
            checkCollection();
            if (taken > size) fail("a poll that takes codes without end");
            if (gCodes.empty()) fail("a code taken without being handed on");
            checkCode(gCodes.back(), arrived);
            if (hasMultiBarcode()) {
                if (!(gBarCodeMode & kBarCodeMultiBlock)) fail("a multi-block text kept outside its mode");
                checkCode(setRollPrinterBarcodeNumber_multiBarcode(), arrived);
                gBlocks.clear();
                addMultiBlockBarcode();
                checkBlocks();
                if (hasMultiBarcode()) fail("a multi-block text kept after its blocks were taken");
            }
        }
        checkCollection();
        if (gPort.next != gPort.waiting.size()) fail("bytes left unread after a poll");
    }
    clearMultiBarcode();
    return 0;
}
