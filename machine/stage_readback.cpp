#include "machine/stage_readback.h"

#include <cerrno>
#include <cstdlib>

#include "machine/command_channel.h"
#include "machine/modem_line.h"

int readRawRoboPosition(int values[4]) {
    clearModemBuffer();
    sendDatas("E\r\n");
    char line[256] = {};
    const short r = waitProm(line, 60, delayProm);
    int n = 0;
    const char* p = line;
    while (r == 1 && n < 4 && *p) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE || v < -2147483647L - 1 || v > 2147483647L) break;
        values[n++] = int(v);
        p = end;
        while (*p == ' ') ++p;
        if (*p != ',') break;
        ++p;
    }
    clearModemBuffer();
    return r == 1 ? n : -1;
}

bool getRealRoboPosition(int* x, int* y, int* z, int* w) {
    int values[4] = {};
    const int n = readRawRoboPosition(values);
    int* out[4] = {x, y, z, w};
    for (int i = 0; i < n; ++i)
        if (out[i]) *out[i] = values[i];
    return n >= 0;
}
