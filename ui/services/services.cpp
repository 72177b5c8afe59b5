#include "platform/base/not_yet.h"
#include "platform/system/system_info.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/services/board_map_services.h"
#include "ui/services/board_view_services.h"
#include "ui/services/calibration_services.h"
#include "ui/services/camera_services.h"
#include "ui/services/chip_services.h"
#include "ui/services/color_services.h"
#include "ui/services/config_services.h"
#include "ui/services/edit_tool_services.h"
#include "ui/services/histogram_services.h"
#include "ui/services/inspection_run_services.h"
#include "ui/services/led_services.h"
#include "ui/services/line_services.h"
#include "ui/services/machine_services.h"
#include "ui/services/matching_services.h"
#include "ui/services/measure_services.h"
#include "ui/services/nc_teach_services.h"
#include "ui/services/platform_services.h"
#include "ui/services/program_services.h"
#include "ui/services/review_services.h"
#include "ui/services/service_tools_services.h"
#include "ui/services/special_stamp_services.h"
#include "ui/services/stamp_editor_services.h"

namespace q7n::services {

bool InspectionRunServices::notYetIniDiffCell() {
    Q7N_NOT_YET("iniDiffCell");
    return false;
}
void InspectionRunServices::notYetAidPosoition(LongPoint*) {
    Q7N_NOT_YET("aidPosoition");
}
void InspectionRunServices::notYetIniPosAid() {
    Q7N_NOT_YET("iniPosAid");
}
short InspectionRunServices::notYetCommandOperation(short operation, short) {
    Q7N_NOT_YET("CommandOperationStopRunEject");
    return operation;
}
bool InspectionRunServices::notYetCheckingObj(WindowRef, short) {
    Q7N_NOT_YET("checkingObj");
    return true;
}
void StampEditorServices::notYetOpenFindSymbol(void*) {
    Q7N_NOT_YET("Open_doFindSymbol");
}
void ReviewServices::notYetInitMessagePort(const char*) {
    Q7N_NOT_YET("initMessagePort");
}
Boolean ConfigServices::notYetOpenConfig() {
    Q7N_NOT_YET("Open_HS_ConfigVuzo_Win");
    return false;
}
void ServiceToolsServices::notYetSetupPrint() {
    Q7N_NOT_YET("setupPrint");
}
void PlatformServices::defaultSetCursor(short number) {
    ::setCursor(number);
}
void PlatformServices::defaultCallStackSymbols() {
    ::CallStackSymbols();
}
void PlatformServices::defaultDoErrorOut2(const unsigned char* text) {
    ::doErrorOut2(text);
}
void ServiceToolsServices::notYetOpenHeatRun() {
    Q7N_NOT_YET("Open_HeatRun");
}

} // namespace q7n::services

Q7N_HOOK_BAG(q7n::services::MachineServices);
Q7N_HOOK_BAG(q7n::services::CameraServices);
Q7N_HOOK_BAG(q7n::services::CalibrationServices);
Q7N_HOOK_BAG(q7n::services::InspectionRunServices);
Q7N_HOOK_BAG(q7n::services::RunShellServices);
Q7N_HOOK_BAG(q7n::services::MatchingServices);
Q7N_HOOK_BAG(q7n::services::ColorServices);
Q7N_HOOK_BAG(q7n::services::HistogramServices);
Q7N_HOOK_BAG(q7n::services::MeasureServices);
Q7N_HOOK_BAG(q7n::services::BoardViewServices);
Q7N_HOOK_BAG(q7n::services::BoardMapServices);
Q7N_HOOK_BAG(q7n::services::StampEditorServices);
Q7N_HOOK_BAG(q7n::services::EditToolServices);
Q7N_HOOK_BAG(q7n::services::ReviewServices);
Q7N_HOOK_BAG(q7n::services::LineServices);
Q7N_HOOK_BAG(q7n::services::ConfigServices);
Q7N_HOOK_BAG(q7n::services::ServiceToolsServices);
Q7N_HOOK_BAG(q7n::services::ProgramServices);
Q7N_HOOK_BAG(q7n::services::LedServices);
Q7N_HOOK_BAG(q7n::services::PlatformServices);
Q7N_HOOK_BAG(q7n::services::ChipServices);
Q7N_HOOK_BAG(q7n::services::SpecialStampServices);
Q7N_HOOK_BAG(q7n::services::NCTeachServices);
