// The serial port layer: every serial device of the machine is reached through it.
//
// The controller board sits on the controller port (gfNum); the roll printer and the serial
// barcode reader share the second port (gfNum2). The layer finds the USB-serial adapters by their
// device names, opens them as numbered ports, sets bit rate and framing, and offers byte-level
// write, read, bytes-waiting and line-status operations that hide the back end:
// - the terminal-interface driver (serial_driver.h) once it is initialised: the normal case;
// - the USB-direct adapter (usb_serial_direct.h) for port 2005 while gUSBSerialPtr exists;
// - the capture board's serial channel (capture_serial_channel.h) when the driver was never
//   initialised, for ports above 0 while the component is open.
// Without any, an operation does nothing and reports nothing read, nothing waiting, success.
//
// Port numbers: 0 no port; 0x6E00 + slot a driver handle; 2005 the USB-direct adapter; other
// positive values ports of the capture board's channel.
//
// Opening (openRS) lists the ports once per run and tries name patterns in a fixed order
// ("FXLINEUP", "usbserial-", "FTB5QTOG", "SLAB_USBtoUART", "USA28X", "usbserial"), skipping ports
// this layer holds open, so the controller and the second port never get the same device. At most
// trycount + 1 opens go ahead (11 from the start).
//
// Everything runs on the main thread or the cooperative print thread; no locks.
#pragma once

#include <string>

#include "platform/base/mac_types.h"

struct USBSerial_Tag;
struct serialDriverName;

inline constexpr int kSerialPortListSize = 16;
inline constexpr short kUSBDirectSerialPort = 2005;

extern long gfNum;                                // controller port; 0 when none
extern short gfNum2;                              // second port (roll printer or barcode reader); 0 when none
extern short gCLPort;                             // camera-link control port
extern long rsOpenFlag;                           // port of the last successful open; 0 when none is open
extern long gIsSerialFuncLib;                     // the terminal-interface driver is the back end
extern short gPortNum;                            // ports listed; 0 until the first open lists them
extern Str255 gPortNameList[kSerialPortListSize]; // TTY name per listed port
extern Str255 gPortPathList[kSerialPortListSize]; // device path per listed port
extern long gSerialPortUsed[kSerialPortListSize]; // 1 while this layer holds the port open
extern OSType gUSBSerialType;                     // adapter type of the port opened last
extern OSType gIsUSBSerial;                       // adapter type of the generic adapters; 0 when none
extern short gFXLINEUP_Num; // list index of the controller's generic adapter; -1 when none
extern long trycount;       // opens still allowed, minus one
extern short gMyBitRate;    // bit-rate code last set on the controller port
extern long gSerialBaud;    // the controller's bit-rate code chosen at identification

// Adapter types.
inline constexpr OSType kSerialTypeFTDI = FOUR_CHAR_CODE("ftdi");
inline constexpr OSType kSerialTypeKeyspan0 = FOUR_CHAR_CODE("kys0");
inline constexpr OSType kSerialTypeKeyspan1 = FOUR_CHAR_CODE("kys1");
inline constexpr OSType kSerialTypeKeyspan2 = FOUR_CHAR_CODE("kys2");
inline constexpr OSType kSerialTypeUART = FOUR_CHAR_CODE("UART");
inline constexpr OSType kSerialTypePUSA = FOUR_CHAR_CODE("PUSA");

// The line status; only ctsHold is ever set (the device asks the host to stop sending).
struct SerStaRec {
    UInt8 cumErrs;
    UInt8 xOffSent;
    UInt8 rdPend;
    UInt8 wrPend;
    UInt8 ctsHold;
    UInt8 xOffHold;
    UInt8 reserved[2];
};

// One row of the capture board channel's adapter table.
struct USBSerialRow {
    UInt32 firstId;      // 0 ends the table
    char prefix[256];    // device-name prefix
    char format[32];     // how the location is printed
    OSType type;         // adapter type
    UInt32 secondIds[8]; // 0-terminated
};
extern const USBSerialRow gUSBSerials[];

// kind 1 the controller port, 0 the second port; the other arguments have no effect. The port
// number, 0 when nothing was opened.
short openRS(short kind, short, short);
// 0 on success, -1 on a failed write (for the USB-direct adapter the low 16 bits of its result).
short writeRS(short port, long* len, unsigned char* data);
// Reads what is waiting, at most *len bytes, without waiting; *len becomes the count read.
short readRS(short port, long* len, unsigned char* buf);
// *count := bytes waiting (0 when the back end gives no count); returns *count.
long serialGetLen(short port, long* count);
void serStatus(short port, SerStaRec* sta);
void closeRS(short port, short port2);
void setSerialBitRate(short code);
short getSerialBitRate();
void reBootSerial();
void setSerialTryCount(int n);
bool prStr(short port, unsigned char* text, long len);
bool prChr(short port, unsigned char c);
char read1RS();
bool checkCTSHold(short);
bool checkNocumErrs();
bool isUSBSerial();
bool isUSB_DirectSerial();
long getUSBSerialDriverName(char* name, short kind);
void terminatedUSB(USBSerial_Tag* port, void* data);
void SerialPortMonitor();
long waitfor(long ticks);
short findQ7NMainPort(serialDriverName* name, short);
short findPrinterPort(serialDriverName* name, short);
short SerErrorJob(short, SerStaRec*);

namespace q7n::machine {

// The bit rate of a controller bit-rate code (1 38400, 4 19200, 10 and others 9600).
long serialBitRateOfCode(short code);
// The text SerialPortMonitor shows.
std::string serialPortMonitorText();
// The name and device path of a port this layer holds open ("usbserial-FT1 (/dev/ttyUSB0)"); empty
// for any other port.
std::string portDescription(short port);
// The controller port's line hung up (serialLineHungUp): opens its device again, and when that
// succeeds it becomes the controller port with the controller line's framing and bit rate, as
// reBootSerial sets them. While the device is still gone nothing changes and the result is false,
// so that a later try may still find it.
bool reopenHungUpControllerPort();
// Closes one port through its back end and frees its used mark, so that the next open can take
// it again; unlike closeRS it leaves the USB-direct adapter and the adapter types alone (the
// second port closes while the controller's line stays up).
void closeOnePort(short port);
// Puts the layer back to its state before any open: no list, no marks, trycount 10 (tests).
void resetSerialPortsForTest();

} // namespace q7n::machine
