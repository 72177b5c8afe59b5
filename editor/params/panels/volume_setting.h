// The volume (brightness) check settings: the small modal panel that sets an object's standard
// brightness, its allowed range and its colour emphasis. Only its entry is here until the panel
// itself is built; the filter editor's volume button opens it.
#pragma once

#include <QWidget>

#include "model/objects/obj_record.h"

namespace q7n::params {

// Runs the volume settings for the object over the parent window (null: none); true when the
// panel ran (false while the panel is not built).
bool VolumeSettingVuzo(QWidget* parent, OBJ** obj);

} // namespace q7n::params
