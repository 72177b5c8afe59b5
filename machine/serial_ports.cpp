#include "machine/serial_ports.h"

#include "machine/serial_driver.h"

long gfNum = 0;
short gfNum2 = 0;
short gCLPort = 0;
long rsOpenFlag = 0;
long gIsSerialFuncLib = 0;
OSType gIsUSBSerial = 0;

short openRS(short, short, short) {
    Str255 names[16];
    Str255 paths[16];
    short count = 16;
    SerialFunc_GetSerialPortList(names, paths, &count);
    if (count <= 0) return 0;
    short h = 0;
    if (SerialFunc_OpenSerialDriver(paths[0], &h) != 0) return 0;
    rsOpenFlag = h;
    return h;
}

void closeRS(short port, short port2) {
    if (port) SerialFunc_CloseDriver(port);
    if (port2) SerialFunc_CloseDriver(port2);
    gIsUSBSerial = 0;
}

short readRS(short port, long* len, unsigned char* buf) {
    SerialFunc_Read(port, buf, len, 0);
    return 0;
}

long serialGetLen(short port, long* count) {
    *count = 0;
    SerialFunc_SerGetBuf(port, count);
    return *count;
}

bool prStr(short port, unsigned char* text, long len) {
    long n = len;
    return SerialFunc_Send(port, text, &n) == 0 && n >= 0;
}

char read1RS() {
    if (rsOpenFlag == 0 || gfNum == 0) return 0;
    unsigned char c = 0;
    long n = 1;
    SerialFunc_Read(short(gfNum), &c, &n, 0);
    return n == 1 ? char(c) : 0;
}
