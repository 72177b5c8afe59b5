#include "files/stamp_library.h"

#include "platform/base/not_yet.h"

long LoadStampLib(const char* /*path*/) {
    Q7N_NOT_YET("LoadStampLib");
    return 0;
}
