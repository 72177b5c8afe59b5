#include "editor/boardview/object_state.h"

namespace q7n::boardview {

void registerObjectState() {}

} // namespace q7n::boardview
