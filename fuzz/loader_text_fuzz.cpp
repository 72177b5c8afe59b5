// Texts of the in-line loader and the board barcode readers, with the recent-file list they choose
// programs from. The first byte sets the machine: bit 0 an in-line loader with a barcode reader,
// bit 1 barcode reading on (the line's reader on a machine without a loader, and the
// keyboard-type reader), bit 2 the loader's text
// monitor open. The rest is one loader text a line: each goes through the loader's parser as the
// controller line hands it over (after STX), and through a keyboard-type reader as fast keys ended
// by Return; every barcode either leaves behind is looked up in the recent-file list and checked
// against the numbers of its records, as a program change by barcode does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "files/barcode_change.h"
#include "files/recent_files.h"
#include "fuzz/fuzz_support.h"
#include "machine/loader_channel.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"

namespace {

// Numbers as production gives them: wildcards of program selection ("*") and lists of the
// product-number check (",", "?" and a closing "*").
constexpr const char* kNumbers[] = {"12*4", "AB*", "*", "ABC,12?4*", "X-100", "1*3*5*", "??", "A,,B"};

void makeRecentList() {
    DisposeRecentListClass();
    int i = 0;
    for (const char* number : kNumbers) {
        RecentParamStruct r{};
        std::snprintf(r.fullPath, sizeof r.fullPath, "/programs/P%d", i);
        std::snprintf(r.number, sizeof r.number, "%s", number);
        r.date_time = UInt32(3'700'000'000u + unsigned(i++));
        r.reserve[0] = kRecentLayoutMark;
        AddRecentList(&r);
    }
}

void lookUp(const char* code) {
    int wildcards = 0;
    if (const RecentNode* node = GetRecentNodeFromBarcode(code, &wildcards))
        q7n::files::numberFits(node->param.number, code);
    for (const char* number : kNumbers) q7n::files::numberFits(number, code);
}

// The code a keyboard-type reader finished last.
std::string gTyped;

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kReturn = 0x0D;
// Barcode reading on, by a keyboard-type reader; the loader's parser takes bit 0 as reading on for a
// machine without in-line loader.
constexpr std::size_t kPrefBarcodeReading = 1530;
constexpr SInt32 kBarcodeOnKeyboard = 0x1 | 0x8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    static const bool prepared = [] {
        if (!gPreH) gPreH = NewHandleClear(long(kPrefersSize));
        makeRecentList();
        q7n::hooks::Hooks<q7n::files::BarcodeInputHooks>::get().setBoardBarcode =
            [](const std::string& code) { gTyped = code; };
        return true;
    }();
    (void)prepared;
    if (size == 0) return 0;
    const std::uint8_t machine = data[0];
    gVelkoraInlineType = (machine & 1) ? 0x021 : 0;
    q7n::prefs::write<SInt32>(kPrefBarcodeReading, (machine & 2) ? kBarcodeOnKeyboard : 0);
    gTTYCh2Enable = (machine & 4) ? 1 : 0;
    gInLineBarcodeStr[0] = 0;
    gExtraBarcodeStr[0] = 0;
    q7n::files::resetBarcodeKeyboard();

    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::uint32_t when = 1000;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // The line buffer hands over one text without its line end, NUL-terminated.
        std::string text(1, char(kStx));
        text.append(line.substr(0, line.find('\0')));
        Ch2Inport(text.c_str());
        lookUp(gInLineBarcodeStr);
        lookUp(gExtraBarcodeStr);

        // The same text typed by a keyboard-type reader, key after key within a tick.
        gTyped.clear();
        for (char c : line) SetBarCodeKeyCode(std::uint8_t(c), when++);
        SetBarCodeKeyCode(kReturn, when++);
        lookUp(gTyped.c_str());
        lookUp(gGetBarCodeKeyUSBStr_());
        when += 60;
    }
    return 0;
}
