#include "machine/extra_axis_unit.h"

#include "platform/base/not_yet.h"

bool ePI04M_ErrorMessage(short, char* text, long size, const char*) {
    Q7N_NOT_YET("ePI04M_ErrorMessage");
    if (text && size > 0) text[0] = 0;
    return false;
}
