// The roll printer: a USB mini printer when one is attached, else a serial printer on the second
// port, which it shares with the serial barcode reader.
//
// A text is copied into one 4,096-byte buffer and sent by a cooperative print thread, one byte per
// two of its passes, so that a slow printer never holds up the main thread; while the printer
// holds the line the thread only yields, and no byte is lost. A text printed while a print runs is
// appended and printed after it, as long as the buffer has room. Shift_JIS characters go out in
// the printer's two-byte mode: ESC 'K', the JIS code high byte first, ESC 'H'.
//
// The thread runs only when the main thread yields (RollPrintingThread), so the buffer and flags
// need no locks.
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"
#include "platform/services/cooperative_threads.h"
#include "platform/system/hooks.h"

inline constexpr std::size_t kRollPrintBufferSize = 4096;

extern char rollPrintWriteBuffer[kRollPrintBufferSize]; // text waiting to be printed
extern UInt8 nowRollPrintting;                          // the print thread is running
extern Thread gRollPrinttingThread;
extern UInt8 gAlreadyPrinterOpen; // the second port was opened for the printer
extern UInt8 nowRollPrinttingMem;
// The LAN link's network thread, stepped with the printer's turns while it runs. Its one writer
// is the LAN link, which starts and disposes of it; no link starts one yet, so it stays empty.
extern Thread gLAN_Thread;

// True when the text was printed or queued.
bool doPrintOutPortB(const char* text);
// Lets the print thread run and disposes of it once it has ended; true while printing ran.
bool RollPrintingThread();
short openPrinterPort();
// True when a second port was open (and is now closed).
bool closePrinterPort();
void* doThreadRollPrint(void*);
// A two-byte Shift_JIS character to its JIS X 0208 code and back (high byte first).
unsigned short sjis2jis(const char* pair);
unsigned short jis2sjis(const char* pair);

namespace q7n::machine {

// What the printer asks of the layers above: the USB mini printer. Until it registers there is
// no USB printer and the serial printer is used.
struct RollPrinterHooks {
    static constexpr const char* kHookBag = "machine.rollPrinter";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    Slot<bool(const char* text)> printUSBminPrinter{"printUSBminPrinter", [](const char*) { return false; }};
};

inline RollPrinterHooks& rollPrinterHooks() {
    return q7n::hooks::Hooks<RollPrinterHooks>::get();
}

// A Shift_JIS lead byte (0x81 to 0x9F, 0xE0 to 0xFC).
bool isShiftJISLead(unsigned char c);

// The entry the next print thread starts with (tests: null to see a thread that cannot start).
void setRollPrintEntryForTest(ThreadEntry entry);
// Puts the printer's state back to its start (tests): disposes of a running thread, and the
// print thread's entry is doThreadRollPrint again.
void resetRollPrinterForTest();

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::RollPrinterHooks>;
