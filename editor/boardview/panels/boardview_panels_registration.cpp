#include "editor/boardview/panels/boardview_panels_registration.h"

namespace q7n::boardview {

void registerBoardViewPanels() {}

} // namespace q7n::boardview
