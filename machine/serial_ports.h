// Stand-in for the serial port layer until its own branch lands: the calls the controller line
// uses, on the terminal-interface driver only.
#pragma once

#include "platform/base/mac_types.h"

extern long gfNum;
extern short gfNum2;
extern short gCLPort;
extern long rsOpenFlag;
extern long gIsSerialFuncLib;
extern OSType gIsUSBSerial;

short openRS(short kind, short, short);
void closeRS(short port, short port2);
short readRS(short port, long* len, unsigned char* buf);
long serialGetLen(short port, long* count);
bool prStr(short port, unsigned char* text, long len);
char read1RS();
