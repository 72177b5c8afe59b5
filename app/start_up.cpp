#include "app/start_up.h"

#include "app/start_up_list.h"

#include <cstdlib>

namespace q7n::app {

int vuzo_main(int, char**) {
    registerStartUp();
    return 0;
}

SInt16 initAppl() {
    return 0;
}

void myBeginExit(ConstStr255Param) {
    std::exit(0);
}

void preLoadResource() {}

short initAppl2() {
    return 1;
}

} // namespace q7n::app
