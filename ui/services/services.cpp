#include "ui/services/board_map_services.h"
#include "ui/services/board_view_services.h"
#include "ui/services/calibration_services.h"
#include "ui/services/camera_services.h"
#include "ui/services/inspection_run_services.h"
#include "ui/services/line_services.h"
#include "ui/services/machine_services.h"
#include "ui/services/service_tools_services.h"

Q7N_HOOK_BAG(q7n::services::MachineServices);
Q7N_HOOK_BAG(q7n::services::CameraServices);
Q7N_HOOK_BAG(q7n::services::CalibrationServices);
Q7N_HOOK_BAG(q7n::services::InspectionRunServices);
Q7N_HOOK_BAG(q7n::services::BoardViewServices);
Q7N_HOOK_BAG(q7n::services::BoardMapServices);
Q7N_HOOK_BAG(q7n::services::LineServices);
Q7N_HOOK_BAG(q7n::services::ServiceToolsServices);
