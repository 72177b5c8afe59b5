/*
 * Thin wrappers that swap a value in place through byte_order.h and hand the same pointer back for
 * chaining.
 */
#include "platform/system/byte_swaps.h"

#include "platform/system/byte_order.h"

void* reversShort(void* p) {
    q7n::swapField16(p);
    return p;
}

void* reversLong(void* p) {
    q7n::swapField32(p);
    return p;
}

void* reversLongLong(void* p) {
    q7n::swapField64(p);
    return p;
}

void* reversShort_ENDIAN_(void* p) {
    return p;
}
void* reversLong_ENDIAN_(void* p) {
    return p;
}
