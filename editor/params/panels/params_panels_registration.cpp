// The filter editor windows' entries in the filter parameters' bags and the layers below.
#include "editor/params/panels/params_panels_registration.h"

#include "editor/params/filter_params_hooks.h"
#include "editor/params/panels/edit_filter.h"
#include "inspection/shell_port.h"

namespace q7n::params {

void registerFilterEditorPanels() {
    // The filter editor's panel for the board editor and the marker settings.
    filterParamsHooks().Open_EidtFilter = [](OBJ** obj, int mode) { return Open_EidtFilter(obj, mode); };
    // The stamp debugger collects the picture of each object the inspection judges.
    inspection::shellPort().EidtFilter_Collection = [](OBJ** obj, GWorldPtr world, Rect rect) {
        EidtFilter_Collection(obj, world, rect);
    };
}

} // namespace q7n::params
