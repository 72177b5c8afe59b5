#include "editor/boardview/exten_buttons.h"

namespace q7n::boardview {

SInt16 extenButton(WindowRef, OBJ**, SInt16 command) {
    return command;
}

} // namespace q7n::boardview
