#include "machine/origin_return.h"

#include "platform/base/not_yet.h"

UInt8 needGotoOrigin = 1;

short gotoOrigin(bool) {
    Q7N_NOT_YET("gotoOrigin");
    return 0;
}

bool MMCBOriginSuccessSignal(bool) {
    Q7N_NOT_YET("MMCBOriginSuccessSignal");
    return false;
}
