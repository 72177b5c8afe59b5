// The one instance of the group operations' upward calls.
#include "model/objects/group_hooks.h"

Q7N_HOOK_BAG(q7n::model::GroupHooks)
