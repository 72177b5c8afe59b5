#include "editor/boardview/recheck_message.h"

namespace q7n::boardview {

void rechekResultMessage(OBJ**) {}
void drawXYMeter(long, long) {}

} // namespace q7n::boardview
