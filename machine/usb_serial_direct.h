// The USB-direct serial adapter: one adapter type driven through its USB bulk pipes instead of a
// device file. The serial port layer serves the port number 2005 through it while the adapter
// object gUSBSerialPtr exists; until a start-up step opens the adapter, nothing creates that
// object and port 2005 is served by the terminal-interface driver like any other number.
#pragma once

#include "platform/base/mac_types.h"

using IOReturn = SInt32;
inline constexpr IOReturn kIOReturnTimeout = IOReturn(0xE00002D6);
inline constexpr IOReturn kIOReturnNotReady = IOReturn(0xE00002D8);

// The adapter object; its contents belong to the adapter driver.
struct USBSerial_Tag;

// The open adapter, or null.
extern USBSerial_Tag* gUSBSerialPtr;

// Writes len bytes to the adapter; 0 or the I/O result.
IOReturn USBSerialSend(USBSerial_Tag* port, char* data, unsigned long len);
// Takes up to *len bytes from the adapter's receive store; *len becomes the count taken.
IOReturn USBSerialRead(USBSerial_Tag* port, char* buf, long* len);
// *count := bytes stored from the adapter.
IOReturn USBSerialGetBuff(USBSerial_Tag* port, long* count);
// Closes the adapter and frees the object; null is ignored.
void USBSerialClose(USBSerial_Tag* port);
