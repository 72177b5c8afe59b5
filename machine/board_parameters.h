// The MMCB board's numbered parameters per axis, and what the system derives from the board's
// identity: the micro-step mode, the maximum speeds, the firmware version marks and the
// development-board mark.
//
// The board lists an axis with "/@<n>9=" (n = 1 to 4 for the axis indexes 0 to 3: X, Y, the third
// axis and the loader width) and answers one line: the echoed command, then every parameter,
// separated by single spaces. Field 1 is parameter 0 (hexadecimal with the suffix H), field k is
// parameter k - 1. A parameter is written with "/@<n>9=<number> <value>" and the axis is kept in
// the board's memory with "/@<n>9=99".
//
// Reading the settings panel's record never stores a guess: a reply that is not a complete
// parameter list (not a list, or cut off before the fields the record needs) is asked for once
// more; a second bad reply reports "Parameter acquisition error." and leaves the record as it was,
// so that a later write cannot send defaults in place of the board's own values.
#pragma once

#include "platform/base/mac_types.h"

// The record the controller board settings panel edits.
struct MMCBParam {
    long phase = 8;        // parameter 0 of X: configuration flags
    UInt8 sJi = 0;         // phase & 0x80
    long cam = 0;          // parameter 21 of X: micro-step division
    long phaseOutRun = 0;  // phase bit 5: motor phase-out while running
    long phaseOutStop = 0; // phase bit 2: motor phase-out while stopped
    long pps = 0;          // parameter 4 of X: maximum X speed, pulses per second
    long pps_y = 0;        // parameter 4 of Y; 0 or less: Y is not read and pps is written for Y
};

extern Boolean gIsMicroStepMMCB;
extern double gMMCBMaxPPS;   // maximum X speed, pulses per second (14,000 until a board says)
extern double gMMCBMaxPPS_Y; // maximum Y speed
extern Boolean gUseMMCBStoredMaxPPS;
extern double gMMCBStoredMaxPPS_X;
extern double gMMCBStoredMaxPPS_Y;
extern long gMMCBVersion; // bit 1 version 1; bits 1 and 2 version 3; bits are never cleared
extern Boolean gIsUnderDevelopmentMMCB;

// The list line last read (the board's text, at most 511 bytes).
inline constexpr int kMMCBLineSize = 512;
extern char gMMCBLine[kMMCBLineSize];

// Field `field` of the parameter list of axis index 0 to 3; 0 on failure or for another axis
// index (then nothing is sent). Waits 60 ticks for the list, then 15 ticks, and clears the receive
// buffer.
long GetMMCBValue(short axis, short field);
// Field `field` of the last list read (field 0 is the start of the line; field 1 hexadecimal); 0
// when the line has fewer fields.
long GetMMCBValueFromBuffer(short field);
// Reads the list of an axis index into gMMCBLine and returns it (empty when none came).
char* GetMMCBStr(short axis);
// Field 11 (plus travel limit) of an axis index.
long readMMCBMoveLimit(short axis);

// True when the record was read; false after "Parameter acquisition error." (record unchanged).
bool readMMCBParam(MMCBParam* p);
// Sends the record; true when every command got its prompt.
bool writeMMCBParam(const MMCBParam* p);
// The flags value written for parameter 0: (phase & 0xff5b) | sJi | run << 5 | stop << 2, with
// bit 6 for the capture back ends 2 and 4.
long mmcbFlagsValue(const MMCBParam& p, long captureKind);

bool isMicroStepMMCB();
// The maximum speed for a board resolution; the board counts as a micro-step board from then on.
void SetMicroStepVersion(float resolution);
// The speed SetMicroStepVersion gives a resolution (before fixed speeds apply).
double microStepMaxPPS(float resolution);
void SetMMCBStoredVersion(bool on);
bool GetMMCBStoredVersion();
void SetMMCBVersion(long bits);
long GetMMCBVersion();
// Fixed maximum speeds when both are positive; otherwise none.
void UseMMCBStoredMaxPPS(double x, double y);
void IsUnderDevelopmentMMCB(bool on);
bool getIsUnderDevelopmentMMCB();

// The controller board settings panel (machine/mmcb_panel.h); its result: 1 OK, 2 Cancel, 10 the
// controller terminal, 11 the command-file window.
int MMCB4Setting(void* window);
int Open_MMCB();

// The board's origin speeds and resolution, read at identification.
extern SInt16 gOriginSlowSpeed;
extern long MMCBOriginXSpeed;
extern long MMCBOriginYSpeed;
extern long MMCBOriginWSpeed;
extern long MMCBOriginXAccelerator;
extern float fMMCBResolution;
void ReadMMCBOriginSpeed();
