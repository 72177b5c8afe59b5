#include "app/quit.h"

#include "ui/services/shell_state.h"

namespace q7n::app {

Boolean preQuitProgram(SInt16) {
    return true;
}

void QuitProgram(SInt16 code) {
    gQuit = code;
}

void exitAppl() {}

} // namespace q7n::app
