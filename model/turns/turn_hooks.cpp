// The Shift key as the selection turns read it, and the bag of their upward calls.
#include "model/turns/turn_hooks.h"

#include "platform/ui/keyboard_mouse.h"

namespace q7n::model {

bool plainShiftKeyDown() {
    return checkKey(1) != 0;
}

} // namespace q7n::model

Q7N_HOOK_BAG(q7n::model::TurnHooks)
