#include "editor/boardview/panels/boardview_panels_registration.h"

#include "editor/boardview/panels/position_save_panel.h"

namespace q7n::boardview {

void registerBoardViewPanels() {
    // The position data export's save panel.
    registerPositionSavePanel();
}

} // namespace q7n::boardview
