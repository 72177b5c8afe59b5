// The volume settings' entry, waiting for its panel.
#include "editor/params/panels/volume_setting.h"

#include "platform/base/not_yet.h"

namespace q7n::params {

bool VolumeSettingVuzo(QWidget* /*parent*/, OBJ** /*obj*/) {
    Q7N_NOT_YET("VolumeSettingVuzo");
    return false;
}

} // namespace q7n::params
