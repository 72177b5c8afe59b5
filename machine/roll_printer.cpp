// The roll printer (see roll_printer.h for its guarantees).
//
// Invariants: nowRollPrintting is 1 exactly while the print thread still has bytes to send;
// printPos indexes the byte of rollPrintWriteBuffer the thread sends next and never passes the
// buffer's terminating 0; the buffer always holds a terminated text.

#include "machine/roll_printer.h"

#include <cstring>
#include <string>

#include "machine/barcode_reader.h"
#include "machine/serial_ports.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/alert_hook.h"
#include "platform/ui/alerts.h"

char rollPrintWriteBuffer[kRollPrintBufferSize] = {};
UInt8 nowRollPrintting = 0;
Thread gRollPrinttingThread = {0, nullptr};
UInt8 gAlreadyPrinterOpen = 0;
UInt8 nowRollPrinttingMem = 0;
Thread gLAN_Thread = {0, nullptr};

Q7N_HOOK_BAG(q7n::machine::RollPrinterHooks)

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr short kPrinterNotReadyList = 129;
constexpr short kPrinterNotReadyIndex = 64;

std::size_t printPos = 0;
// Restarts at 0 with every new print, so the first pass counts as 1, which is odd, and may send at
// once.
UInt32 printPasses = 0;
ThreadEntry printEntry = doThreadRollPrint;

void printerStopAlert(const char* text) {
    Str255 p;
    q7n::toPascal(text, p);
    doStopAlert2(p);
}

void endPrint() {
    nowRollPrintting = 0;
}

// A non-null answer keeps the print thread stepping.
void* keepGoing() {
    return &printPos;
}

} // namespace

namespace q7n::machine {

// Bytes 0xA1 to 0xDF fall between the two ranges: they are single-byte half-width katakana and go
// out unconverted.
bool isShiftJISLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

void setRollPrintEntryForTest(ThreadEntry entry) {
    printEntry = entry;
}

void resetRollPrinterForTest() {
    // Disposed of first, so no thread is left to step through the state cleared below.
    disposeThread(&gRollPrinttingThread);
    rollPrintWriteBuffer[0] = 0;
    nowRollPrintting = 0;
    nowRollPrinttingMem = 0;
    gAlreadyPrinterOpen = 0;
    printPos = 0;
    printPasses = 0;
    printEntry = doThreadRollPrint;
}

} // namespace q7n::machine

unsigned short sjis2jis(const char* pair) {
    unsigned hi = static_cast<unsigned char>(pair[0]);
    unsigned lo = static_cast<unsigned char>(pair[1]);
    // Each lead byte covers two JIS rows. 0x82 0xA0 gives 0x82 - 0x71 = 0x11, then 0x11 * 2 + 1 =
    // 0x23, the odd row of the pair.
    hi -= hi <= 0x9F ? 0x71 : 0xB1;
    hi = hi * 2 + 1;
    // Shift_JIS skips 0x7F as a second byte, so higher values close up by one. 0xA0 becomes 0x9F,
    // which is at least 0x9E and so belongs to the even row: 0x9F - 0x7D = 0x22, row 0x24, result
    // 0x2422.
    if (lo > 0x7F) --lo;
    if (lo >= 0x9E) {
        lo -= 0x7D;
        ++hi;
    } else {
        lo -= 0x1F;
    }
    return static_cast<unsigned short>(((hi & 0xFF) << 8) | (lo & 0xFF));
}

unsigned short jis2sjis(const char* pair) {
    unsigned hi = static_cast<unsigned char>(pair[0]);
    unsigned lo = static_cast<unsigned char>(pair[1]);
    // The reverse split: an odd row takes the lower second bytes, stepping over 0x7F, and an even
    // row the upper ones. 0x24 0x22 is even, so 0x22 + 0x7E = 0xA0, and the lead byte is 0x12 +
    // 0x70 = 0x82.
    if (hi & 1)
        lo += lo <= 0x5F ? 0x1F : 0x20;
    else
        lo += 0x7E;
    hi = ((hi + 1) >> 1) + (hi <= 0x5E ? 0x70 : 0xB0);
    return static_cast<unsigned short>(((hi & 0xFF) << 8) | (lo & 0xFF));
}

short openPrinterPort() {
    // Cleared before the attempt, so a failed open (0 returned) leaves the port marked as not
    // open.
    gAlreadyPrinterOpen = 0;
    gfNum2 = openRS(0, 0, 0);
    if (gfNum2 != 0) gAlreadyPrinterOpen = 1;
    return gfNum2;
}

bool closePrinterPort() {
    const bool wasOpen = gfNum2 != 0;
    if (wasOpen) {
        q7n::machine::closeOnePort(gfNum2);
        gfNum2 = 0;
    }
    gAlreadyPrinterOpen = 0;
    return wasOpen;
}

bool doPrintOutPortB(const char* text) {
    if (!text) return false;
    if (q7n::machine::rollPrinterHooks().printUSBminPrinter(text)) return true;
    // With the reader on and the other-route bit clear, the text is refused without an alert and
    // the port is left alone.
    if ((gBarCodeMode & kBarCodeReaderOn) && !(gBarCodeMode & kBarCodeOtherRoute)) return false;
    if (!gAlreadyPrinterOpen) {
        gfNum2 = openRS(0, 0, 0);
        if (gfNum2 == 0) return false;
        gAlreadyPrinterOpen = 1;
    }
    // Checked even while a print runs, so a held line refuses new text instead of appending it.
    if (checkCTSHold(0)) {
        doNote(kPrinterNotReadyList, kPrinterNotReadyIndex);
        return false;
    }
    const std::size_t len = std::strlen(text);
    if (nowRollPrintting) {
        const std::size_t waiting = std::strlen(rollPrintWriteBuffer);
        // Sent bytes stay in the buffer and still count; room returns only when the whole print
        // ends. With 4,000 bytes there, 95 more fit and 96 are refused.
        if (waiting + len > kRollPrintBufferSize - 1) {
            printerStopAlert("Printer buffer full!");
            return false;
        }
        // The copy starts on the old terminator and brings its own, so the running thread reads
        // straight on into the new text.
        std::memcpy(rollPrintWriteBuffer + waiting, text, len + 1);
        return true;
    }
    if (len > kRollPrintBufferSize - 1) {
        printerStopAlert("Printer buffer full!");
        return false;
    }
    std::memcpy(rollPrintWriteBuffer, text, len + 1);
    // A thread that ended and was not yet disposed of must not be lost under the new one.
    disposeThread(&gRollPrinttingThread);
    printPos = 0;
    printPasses = 0;
    if (newThread(&gRollPrinttingThread, printEntry, nullptr) != 0) {
        // Nothing will print the text: the caller must hear that it was not queued.
        printerStopAlert("NewThread Error");
        return false;
    }
    nowRollPrintting = 1;
    return true;
}

void* doThreadRollPrint(void*) {
    const auto* buf = reinterpret_cast<const unsigned char*>(rollPrintWriteBuffer);
    if (printPos >= kRollPrintBufferSize || buf[printPos] == 0) {
        endPrint();
        return nullptr;
    }
    ++printPasses;
    SerStaRec sta;
    serStatus(gfNum2, &sta);
    // Odd passes send and even ones only yield. A held line leaves printPos unchanged, so the same
    // byte is tried again on a later odd pass.
    if (printPasses % 2 == 0 || sta.ctsHold) return keepGoing();

    const unsigned char c = buf[printPos];
    // A lead byte just before the end has no second byte: it goes out alone.
    if (q7n::machine::isShiftJISLead(c) && printPos + 1 < kRollPrintBufferSize && buf[printPos + 1] != 0) {
        const unsigned short jis = sjis2jis(rollPrintWriteBuffer + printPos);
        // The whole sequence leaves in one pass: 0x82 0xA0 goes out as 1B 4B 24 22 1B 48.
        prChr(gfNum2, kEsc);
        prChr(gfNum2, 'K');
        prChr(gfNum2, static_cast<unsigned char>(jis >> 8));
        prChr(gfNum2, static_cast<unsigned char>(jis & 0xFF));
        prChr(gfNum2, kEsc);
        prChr(gfNum2, 'H');
        printPos += 2;
    } else {
        // A failed send ends the print; the unsent rest is overwritten by the next text.
        if (!prChr(gfNum2, c)) {
            endPrint();
            return nullptr;
        }
        ++printPos;
    }
    // Ends in the pass that sent the last byte; text appended before this pass has already moved
    // the terminator on.
    if (buf[printPos] == 0) {
        endPrint();
        return nullptr;
    }
    return keepGoing();
}

bool RollPrintingThread() {
    if (gLAN_Thread.threadId != 0) q7n::threads::stepCooperativeThreads();
    if (!nowRollPrintting) return false;
    nowRollPrinttingMem = 1;
    q7n::threads::stepCooperativeThreads();
    // The thread only clears the flag when it ends; its disposal happens here, after the step has
    // returned. This call still answers true, the next one false.
    if (!nowRollPrintting) disposeThread(&gRollPrinttingThread);
    return true;
}
