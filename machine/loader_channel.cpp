#include "machine/loader_channel.h"

#include "machine/modem_line.h"
#include "platform/base/not_yet.h"

SInt32 gVelkoraInlineType = 0;

void SetVelkoraInlineType(long type) {
    gVelkoraInlineType = SInt32(type);
    clearModemBuffer();
}

long GetVelkoraInlineType() {
    return gVelkoraInlineType;
}

int Ch2Inport(const char*) {
    Q7N_NOT_YET("Ch2Inport");
    return 0;
}

short GetVelkoraInlineSensor() {
    if (gVelkoraInlineType == 0) return 0;
    Q7N_NOT_YET("GetVelkoraInlineSensor");
    return 0;
}
