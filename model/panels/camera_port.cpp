/*
 * Supplies the CameraPort hook bag that the header declares extern.
 */
#include "model/panels/camera_port.h"

Q7N_HOOK_BAG(q7n::model::CameraPort)
