// The teaching code's entries in the bags of the board view, the stamp code and the editors.
#include "teach/teach_registration.h"

namespace q7n::teach {

void registerTeach() {}

} // namespace q7n::teach
