// The global view window's entries in the global view's port.
#include "editor/globalview/panels/globalview_panels_registration.h"

#include "editor/globalview/global_view_port.h"
#include "editor/globalview/panels/global_view_dialog.h"

namespace q7n::globalview {

void registerGlobalViewPanels() {
    // An object cut in the editor: the open window forgets its blink list and redraws without it.
    globalViewPort().DisposeBlink = [] {
        if (gCGlobalView == nullptr) return false;
        gCGlobalView->DisposeBlink();
        gCGlobalView->Draw();
        return true;
    };
}

} // namespace q7n::globalview
