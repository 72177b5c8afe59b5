#include "editor/boardview/stamp_paste.h"

namespace q7n::boardview {

void registerStampPaste() {}

} // namespace q7n::boardview
