// The USB-direct serial adapter: one adapter type (vendor 0x0B93, product 0x0002) driven through
// its USB bulk pipes instead of a device file. The serial port layer serves the port number 2005
// through it while the adapter object gUSBSerialPtr exists; startUSBDirectSerial creates that
// object at start-up when the adapter is plugged in.
//
// The adapter keeps a 1,024-byte receive store: a fill reads from the IN pipe into its free part,
// a read takes bytes from its front. Once the device is gone (its removal was reported, or a read
// failed) the adapter is marked removed and every transfer fails with kIOReturnNotReady; the
// serial layer then closes the controller line, and the adapter is never reopened.
//
// The USB operations come from the bus of usb_direct_bus.h (libusb in the system). Everything
// runs on the main thread; the removal notification arrives from the main run loop's timers.
// gBusyUSBSerialGetBuff and gInUseThread are plain flags that keep the service tools' poll
// (USBSerialCheck) and the serial layer's reads from filling the store at the same time.
#pragma once

#include "platform/base/mac_types.h"

using IOReturn = SInt32;
inline constexpr IOReturn kIOReturnSuccess = 0;
inline constexpr IOReturn kIOReturnError = IOReturn(0xE00002BC);
inline constexpr IOReturn kIOReturnNoMemory = IOReturn(0xE00002BD);
inline constexpr IOReturn kIOReturnNoDevice = IOReturn(0xE00002C0);
inline constexpr IOReturn kIOReturnNotPrivileged = IOReturn(0xE00002C1);
inline constexpr IOReturn kIOReturnBadArgument = IOReturn(0xE00002C2);
inline constexpr IOReturn kIOReturnExclusiveAccess = IOReturn(0xE00002C5);
inline constexpr IOReturn kIOReturnUnsupported = IOReturn(0xE00002C7);
inline constexpr IOReturn kIOReturnNotOpen = IOReturn(0xE00002CD);
inline constexpr IOReturn kIOReturnTimeout = IOReturn(0xE00002D6);
inline constexpr IOReturn kIOReturnNotReady = IOReturn(0xE00002D8);
inline constexpr IOReturn kIOReturnOverrun = IOReturn(0xE00002E8);
inline constexpr IOReturn kIOReturnNotFound = IOReturn(0xE00002F0);

inline constexpr UInt16 kUSBDirectSerialVendor = 0x0B93;
inline constexpr UInt16 kUSBDirectSerialProduct = 0x0002;
inline constexpr long kUSBSerialStoreSize = 1024;

// The adapter object; its contents belong to the adapter driver.
struct USBSerial_Tag;
using USBSerialTerminatedProc = void (*)(USBSerial_Tag* port, void* data);

// The open adapter, or null.
extern USBSerial_Tag* gUSBSerialPtr;
// A fill of the receive store is running.
extern Boolean gBusyUSBSerialGetBuff;
// A caller outside the serial layer's read path is filling the store; that path must not.
extern Boolean gInUseThread;

// Finds and opens the adapter: null when it is absent or cannot be opened.
USBSerial_Tag* USBSerialOpen();
// Closes the interface and the device, ends the removal watch and frees the object; null is
// ignored.
void USBSerialClose(USBSerial_Tag* port);
// Writes len bytes to the OUT pipe (time-out 1000 ms); 0 or the I/O result. A removed adapter
// answers kIOReturnNotReady without a transfer; one without pipes kIOReturnNotOpen.
IOReturn USBSerialSend(USBSerial_Tag* port, char* data, unsigned long len);
// Takes up to *len bytes from the receive store, filling it first when it holds fewer; *len
// becomes the count taken (0 when the fill failed, whose result is returned).
IOReturn USBSerialRead(USBSerial_Tag* port, char* buf, long* len);
// *count := 0; unless gInUseThread is set, fills the receive store and sets *count to the bytes
// stored. 0 or the fill's result.
IOReturn USBSerialGetBuff(USBSerial_Tag* port, long* count);
// For the service tools: when gUSBSerialPtr exists and no fill is running, fills the store and
// returns the count stored, *first being the first stored byte (0 when none); else 0.
long USBSerialCheck(char* first);
// One read of up to *len bytes from the IN pipe, waiting without limit; *len becomes the count.
IOReturn USBSerialReadImmediate(USBSerial_Tag* port, char* buf, unsigned long* len);
// One read of up to *len bytes waiting at most ticks × 1000 / 60 ms; *len becomes the count.
IOReturn USBSerialReadWithTO(USBSerial_Tag* port, char* buf, unsigned long* len, short ticks);
// Stores the removal callback and its user data; kIOReturnBadArgument without object or callback.
IOReturn USBSerialSetTerminatedNotifer(USBSerial_Tag* port, USBSerialTerminatedProc callback, void* data);

// The steps of the opening and closing.
IOReturn USBSerialAddTerminatedNotification(USBSerial_Tag* port);
IOReturn USBSerialOpenDevice(USBSerial_Tag* port);
IOReturn USBSerialOpenInterface(USBSerial_Tag* port);
IOReturn USBSerialOpenPipes(USBSerial_Tag* port, UInt8 pipeCount);
void USBSerialCloseDevice(USBSerial_Tag* port);
void USBSerialCloseInterface(USBSerial_Tag* port);
// The device behind the adapter (reference) is gone: marks it removed and calls its removal
// callback. The callback may free the adapter.
void USBSerialRawDeviceRemoved(void* reference);

// The start-up step before the controller line opens: when no adapter is open, opens it
// (gUSBSerialPtr) and registers terminatedUSB for its removal with the user data 0x1234. True
// when an adapter is open afterwards.
bool startUSBDirectSerial();

namespace q7n::machine {

// What the adapter holds, for tests and the monitors.
long usbSerialStoredCount(const USBSerial_Tag* port);
bool usbSerialRemoved(const USBSerial_Tag* port);
// The pipe references in use (0: none).
UInt8 usbSerialInPipe(const USBSerial_Tag* port);
UInt8 usbSerialOutPipe(const USBSerial_Tag* port);

} // namespace q7n::machine
