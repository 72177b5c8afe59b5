// The capture board's serial channel: the back end of the serial port layer when the
// terminal-interface driver was never initialised. It is reached through private calls of the
// capture board's digitizer component, which the camera path opens; the camera layer sits above
// this one and answers through the slots below. Until it does, no component is open and the
// channel serves nothing.
//
// Each call carries an operation code and a block of four 16-bit words: w1 and w3 are values,
// w0 and w2 the high and low halves of a 32-bit value where a code needs one (the adapter
// look-up); a code that passes memory gets it as the pointer argument.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::machine {

enum CaptureSerialCode : short {
    kCaptureSerialOpen = 1000,    // pointer: the device name (C string); out w1 status, w3 port
    kCaptureSerialClose = 1001,   // w1 port
    kCaptureSerialFraming = 1002, // pointer: the termios settings; w1 port
    kCaptureSerialWrite = 1003,   // pointer: the data; w1 port, w3 length; out w1 bytes written
    kCaptureSerialRead = 1004,    // pointer: the buffer; w1 port, w3 its size; out w1 bytes read
    kCaptureSerialWaiting = 1005, // w1 port; out w1 count
    kCaptureSerialLookUp = 1006,  // w0/w2 second id, w1/w3 first id; out w1/w3 location
    kCaptureSerialStatus = 1007,  // w1 port; out w1 modem lines (0x20 clear to send)
};

struct CaptureSerialHooks {
    static constexpr const char* kHookBag = "machine.captureSerial";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The capture board's digitizer component is open.
    Slot<bool()> componentOpen{"componentOpen", [] { return false; }};
    // One channel call; the words are read and written in place.
    Slot<void(short code, void* pointer, short words[4])> call{"call", [](short, void*, short*) {}};
};

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::CaptureSerialHooks>;
