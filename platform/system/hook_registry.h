// The registry of hook bags read whole: beside the start-up list of unset slots
// (hooks::unsetHookSlots in hooks.h), the slots an owner filled, so that a list of slots said to
// stay unset can be checked against the running program both ways.
#pragma once

#include <string>
#include <vector>

namespace q7n::hooks {

// "bag.slot" for every registered slot that an owner (or a test) filled, in registration order.
std::vector<std::string> filledHookSlots();

} // namespace q7n::hooks
