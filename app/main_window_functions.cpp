#include "app/main_window_functions.h"

#include "platform/base/not_yet.h"

namespace q7n::app {

short open_In_FullPath(const char*) {
    Q7N_NOT_YET("open_In_FullPath");
    return 0;
}

} // namespace q7n::app
