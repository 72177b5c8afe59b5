#include "machine/stage_moves.h"

#include "platform/base/not_yet.h"

LongPoint realPos{0, 0};
SInt16 gMyPosition = 0;

bool Aptp(long, long) {
    Q7N_NOT_YET("Aptp");
    return false;
}

bool AptpNoAid(long, long, void (*)()) {
    Q7N_NOT_YET("AptpNoAid");
    return false;
}
