#include "platform/base/not_yet.h"
#include "platform/system/system_info.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/services/board_map_services.h"
#include "ui/services/board_view_services.h"
#include "ui/services/camera_services.h"
#include "ui/services/inspection_run_services.h"
#include "ui/services/matching_services.h"
#include "ui/services/platform_services.h"
#include "ui/services/program_services.h"
#include "ui/services/review_services.h"
#include "ui/services/service_tools_services.h"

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
void ReviewServices::notYetInitMessagePort(const char*) {
    Q7N_NOT_YET("initMessagePort");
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

Q7N_HOOK_BAG(q7n::services::CameraServices);
Q7N_HOOK_BAG(q7n::services::InspectionRunServices);
Q7N_HOOK_BAG(q7n::services::RunShellServices);
Q7N_HOOK_BAG(q7n::services::MatchingServices);
Q7N_HOOK_BAG(q7n::services::BoardViewServices);
Q7N_HOOK_BAG(q7n::services::BoardMapServices);
Q7N_HOOK_BAG(q7n::services::ReviewServices);
Q7N_HOOK_BAG(q7n::services::ServiceToolsServices);
Q7N_HOOK_BAG(q7n::services::ProgramServices);
Q7N_HOOK_BAG(q7n::services::PlatformServices);
