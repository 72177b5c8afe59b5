// The fillet editor's entry, waiting for its panel.
#include "editor/params/panels/fillet_edit_vuzo.h"

#include "platform/base/not_yet.h"

namespace q7n::params {

bool Open_FilletEditVuzo(OBJ** /*obj*/, int /*options*/) {
    Q7N_NOT_YET("Open_FilletEditVuzo");
    return false;
}

} // namespace q7n::params
