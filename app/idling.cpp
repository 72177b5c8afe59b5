#include "app/idling.h"

SInt32 gPassMainIdle = 0;
char gSerialIdling_ErrorMessage[256] = {};
UInt8 gCharCode = 0;

namespace q7n::app {

short Idling3(short, char* copy, short) {
    if (copy) copy[0] = 0;
    return 0;
}
short Idling(short mode) {
    return Idling3(mode, nullptr, 0);
}
short Idling2(short mode, char* copy) {
    return Idling3(mode, copy, 0);
}

} // namespace q7n::app
