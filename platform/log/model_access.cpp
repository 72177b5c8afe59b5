/*
 * Supplies the default list head, which reports the absent object store and returns null.
 */
#include "platform/log/model_access.h"

#include "platform/base/not_yet.h"

namespace q7n::log {

Handle ModelAccess::noObjectStore(long) {
    Q7N_NOT_YET("InvestigateUniversalHandleOf: object store");
    return nullptr;
}

} // namespace q7n::log

Q7N_HOOK_BAG(q7n::log::ModelAccess)
