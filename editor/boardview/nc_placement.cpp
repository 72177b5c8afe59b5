#include "editor/boardview/nc_placement.h"

#include "platform/base/not_yet.h"

namespace q7n::boardview {

Boolean JointShape(Boolean) {
    Q7N_NOT_YET("JointShape");
    return false;
}

} // namespace q7n::boardview
