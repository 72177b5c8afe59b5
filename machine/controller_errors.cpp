#include "machine/controller_errors.h"

#include "platform/base/not_yet.h"

short doSDXError(short, const char*) {
    Q7N_NOT_YET("doSDXError");
    return 0;
}
