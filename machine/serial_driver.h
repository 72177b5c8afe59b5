// The serial port driver on the terminal interface: the normal back end of the serial port layer.
//
// It lists the machine's serial devices, opens a device file by its TTY name or its path, sets
// speed and framing through termios, and reads, writes, counts waiting bytes and reads the modem
// lines. Up to 10 devices are open at once; callers know each by a 16-bit handle 0x6E00 + slot.
//
// Invariants:
// - A handle is valid when its high byte is 0x6E, its slot is below 10 and the slot is open;
//   every operation answers -1 for any other handle and touches nothing.
// - An open slot holds the descriptor (never 0, so that 0 marks a slot record that was never
//   filled) and the terminal settings found at open, which the close puts back.
// - An open that fails leaves no slot used and no descriptor open.
//
// Results are 16-bit: 0 success, -1 invalid handle or failure, -50 for a slot whose descriptor is
// 0, otherwise the errno of the failed call.
//
// Waits count ticks of 1/60 s on the clock in use (platform/system/clock.h) and poll the line in
// steps of 1 ms, so that a test's fake clock governs every time-out.
//
// The listing: configured (name, path) pairs first (the user default kSerialPortsKey, or pairs set
// by a test), then the USB serial devices under /sys/class/tty (ttyUSB*, ttyACM*), named from their
// USB ids as the serial port layer's name patterns expect:
//   FTDI (0403)                "usbserial-" + the adapter's serial number
//   Silicon Labs CP210x (10C4) "SLAB_USBtoUART"
//   Keyspan USA-28X (06CD)     "USA28X" + location + "P1.1" / "P2.2" by the port of the adapter
//   Prolific PL2303 (067B)     "usbserial"
//   any other                  "usbmodem" + serial number (or the kernel name)
// A name already listed gets a count appended ("SLAB_USBtoUART2"), so every name opens one port.
#pragma once

#include <termios.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/mac_types.h"

inline constexpr short kSerialHandleBase = 0x6E00;
inline constexpr int kSerialSlotCount = 10;

// One open device: its descriptor and the settings found when it was opened.
struct SerialFuncRec {
    short fd;
    termios saved;
};

extern Boolean gSerialRefUsed[kSerialSlotCount]; // 1 while the slot is open
extern Boolean gSerialInitialized;               // set by the first SerialFunc_Init
extern SerialFuncRec gSerialFunc[kSerialSlotCount];

// First call: marks the driver initialised, clears every slot mark and answers 0; later calls
// answer -1 and change nothing.
short SerialFunc_Init();

// Lists the serial ports: names[i] the TTY name, paths[i] the device path, both length-prefixed.
// *count is the capacity on entry and the number listed on return, which is also the result.
short SerialFunc_GetSerialPortList(Str255 names[], Str255 paths[], short* count);

// Opens a device by TTY name (a listed name; otherwise the text is tried as a path) or by path
// (text beginning with '/'), length-prefixed. Raw input with a read time-out of one second.
// 0 and *handle on success, -1 on failure.
short SerialFunc_OpenSerialDriver(const unsigned char* nameOrPath, short* handle);

// Writes *len bytes in one write; *len becomes the count written (or -1). 0 for a valid handle.
short SerialFunc_Send(short handle, unsigned char* data, long* len);

// Reads up to *len bytes, waiting at most `ticks` for each byte; *len becomes the count read.
// 0 when all were read, 1 when a wait ended first, the line hung up or a read failed.
short SerialFunc_Read(short handle, unsigned char* buf, long* len, short ticks);

// *count := bytes waiting to be read.
short SerialFunc_SerGetBuf(short handle, long* count);

// *bits := the modem lines: 0x20 clear to send, 0x100 data set ready (0 when unreadable).
short SerialFunc_GetStatus(short handle, long* bits);

// Input and output speed, keeping the other settings.
short SerialFunc_SetBaudRate(short handle, long rate);

// Replaces the settings: raw, `rate`, parity 'E'/'e' even, 'O'/'o' odd, else none; 5 to 8 data
// bits (others give 5); stopBits 2 gives two; flow 'x' XON/XOFF (0x11/0x13), 'c' hardware
// (RTS/CTS), anything else none ('d', DTR input flow, has no counterpart here).
short SerialFunc_SetParam(short handle, long rate, char parity, short dataBits, short stopBits, char flow);

// Discards output not yet sent.
short SerialFunc_Flush(short handle);

// Puts back the settings found at open, closes the device and frees the slot. An invalid handle
// (a second close among them) does nothing.
void SerialFunc_CloseDriver(short handle);

// Slot table: the first free slot, marked used (-1 when all are used); freeing a valid handle's
// slot; the slot of a valid handle (-1 otherwise).
short GetNewTable();
void DisposeTable(short handle);
short GetRefToTableNo(short handle);

// Key of the user defaults holding the configured ports: an array of dictionaries with the
// strings "name" and "path". A pair naming the simulator's pseudo-terminal makes it the
// controller line through the same code as a real adapter.
inline constexpr const char* kSerialPortsKey = "SerialPorts";

namespace q7n::machine {

struct SerialPortEntry {
    std::string name; // TTY name, as the serial port layer's patterns see it
    std::string path; // device path
    bool operator==(const SerialPortEntry&) const = default;
};

// Where the listing looks. Tests point the roots at a fake tree built in a temporary folder.
struct SerialListingRoots {
    std::filesystem::path sysfsTty = "/sys/class/tty";
    std::filesystem::path dev = "/dev";
};

// The USB serial devices found under roots.sysfsTty, named as described above, paths under
// roots.dev, in the order of their kernel names (ttyACM before ttyUSB, each by number).
std::vector<SerialPortEntry> listUsbSerialPorts(const SerialListingRoots& roots);

// The configured pairs of the user defaults; entries without both strings are skipped.
std::vector<SerialPortEntry> configuredSerialPorts();

// Everything SerialFunc_GetSerialPortList lists: configured pairs, then the USB devices.
std::vector<SerialPortEntry> listSerialPorts();

// The settings SerialFunc_SetParam applies; false for a bit rate termios does not know.
bool serialParamSettings(long rate, char parity, short dataBits, short stopBits, char flow, termios* out);

// The far side of the line of a valid handle hung up or the device is gone (the descriptor reports
// POLLHUP or POLLERR, a read met its end, or a read or write failed with EIO): true from then on
// until the slot closes, since such a descriptor never carries bytes again. False for an invalid
// handle.
bool serialLineHungUp(short handle);

// Replaces the roots of the listing (tests); the default roots are the machine's own.
void setSerialListingRoots(SerialListingRoots roots);
SerialListingRoots serialListingRoots();

// Puts the serial port layer back to its start state, closes every open slot and forgets the
// initialisation (tests).
void resetSerialDriverForTest();

} // namespace q7n::machine
