// The camera-link control port, the CTXN channel and the frame grabber's serial functions that
// camera control (camera/kpdf_protocol.h) talks through.
//
// Without a camera control line the grabber's serial functions are fixed answers: each returns 0
// and changes nothing (no byte goes out or comes in, counts and buffers stay as the caller set
// them, the open gives no port number), and the control port is never opened, so camera control
// always sees an idle, silent line and ends every exchange at its handshake.
//
// A camera control line is configured by the user default kCameraControlLineKey: a string naming
// the device (a path such as "/dev/ttyUSB1", or a TTY name the serial port listing knows). Then
// opening the control port opens that device through the terminal-interface driver
// (serial_driver.h) at 9600 bit/s, 8 data bits, no parity, one stop bit, no flow control; gCLPort
// holds its driver handle, and the grabber's serial functions send, read (waiting at most the
// ticks they are given for each byte), count and close on it. A device that cannot be opened
// leaves the port closed, as without a line.
//
// Main thread only; one exchange at a time.
#pragma once

#include <string>

#include "platform/base/mac_types.h"

// User default naming the camera control line's device; absent or empty: no line.
inline constexpr const char* kCameraControlLineKey = "cameraControlLine";

extern Boolean gSerialOpened; // the CTXN channel is open

// Selects the terminal-interface driver as the serial back end (gIsSerialFuncLib := 1), opens the
// configured line when the port is not open yet, and answers gCLPort (0: no port).
short OpenCLControlPort();
// When the port is open: marks the CTXN channel closed and closes the line. gCLPort := 0.
void CloseCLControlPort();
// True when the port is open and all `len` bytes went out; without a port false, nothing sent.
bool SendCLControl(char* data, long len);
// Bytes waiting on the port; 0 without a port.
long GetCLModemLen();
// 0; nothing is read.
short RecvCLControl(char* buf);
// Discards what is waiting on the port; 0.
short ClearCLControl();
// *reply := empty; when the port is open, waits 15 ticks; 0.
short RecvCLControlLoop(char* reply);

// When not open: selects the terminal-interface driver and, when the port is open, marks the
// channel open.
void OpenCTXN();
// When the port is open, marks the channel closed; gCLPort := 0, and the adapter type
// (gUSBSerialType) and rsOpenFlag are cleared.
void CloseCTXN();
// Does nothing.
void PutCTXN(char* data, int len);

// The frame grabber's serial functions (signatures as the terminal-interface driver's). `port` is
// the number OpenSerialDriver gave; any other number answers 0 and changes nothing.
short PCISerialFunc_Init();
// Opens the control port; *port := its number when one opened (otherwise left as it was).
short PCISerialFunc_OpenSerialDriver(const unsigned char* name, short* port);
// Sends *len bytes; *len becomes the count sent. On the line: 0 when all went out, else -1.
short PCISerialFunc_Send(short port, unsigned char* data, long* len, short ticks);
// Reads *len bytes waiting at most `ticks` for each; *len becomes the count read. On the line: 0
// when all came, 1 when a wait ended first.
short PCISerialFunc_Read(short port, unsigned char* buf, long* len, short ticks);
short PCISerialFunc_SerGetBuf(short port, long* count);
short PCISerialFunc_GetStatus(short port, long* bits);
short PCISerialFunc_SetBaudRate(short port, long rate);
short PCISerialFunc_SetParam(short port, long rate, char parity, short dataBits, short stopBits, char flow);
void PCISerialFunc_CloseDriver(short port);

namespace q7n::machine {

// The configured camera control line's device, or empty.
std::string cameraControlLine();
// Closes the port and clears the CTXN mark (tests).
void resetCameraLinkPortForTest();

} // namespace q7n::machine
