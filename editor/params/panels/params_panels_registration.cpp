// The filter editor windows' entries in the filter parameters' bags and the layers below.
#include "editor/params/panels/params_panels_registration.h"

namespace q7n::params {

void registerFilterEditorPanels() {}

} // namespace q7n::params
