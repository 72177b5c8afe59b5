// The filter editor windows' entries in the filter parameters' bags and the layers below.
#include "editor/params/panels/params_panels_registration.h"

#include "editor/params/filter_params_hooks.h"
#include "editor/params/panels/edit_filter.h"

namespace q7n::params {

void registerFilterEditorPanels() {
    // The filter editor's panel for the board editor and the marker settings.
    filterParamsHooks().Open_EidtFilter = [](OBJ** obj, int mode) { return Open_EidtFilter(obj, mode); };
}

} // namespace q7n::params
