#include "checks/chip/ic_check.h"

// Placeholder bodies: the owner replaces them.
int Check_IC(WindowRef, GWorldPtr, OBJ**, int) {
    return 1;
}
int Check_IC(OBJ**, vImage_Buffer*, IC_Check_Param*, int) {
    return 1;
}
int getICImageFromWorld(OBJ**, vImage_Buffer*) {
    return 0;
}
int getICImage_vImage_FromWorld(OBJ** obj, vImage_Buffer* out) {
    return getICImageFromWorld(obj, out);
}
int getICImageFromWorld(OBJ**, Rect, GWorldPtr, vImage_Buffer*) {
    return 0;
}
void ZeroAngleCheck_Param(OBJ**, IC_Check_Param*, signed char) {}
void ZeroAngleCheck_Param_angle(short, IC_Check_Param*, signed char) {}
int GetICType_LeadRealPos(OBJ**, LongPoint** places) {
    if (places) *places = nullptr;
    return 0;
}
void ICType_LocateTurn(OBJ**, int) {}
void ICType_StampTurn(OBJ**, int) {}
int ICResizeBodyTrap(OBJ**) {
    return 0;
}
void startUp_IC_DB_Clear() {}

namespace q7n::chip {

int& gICTypeDBSW() {
    static int sw = 0;
    return sw;
}
bool icControllerMade() {
    return false;
}
void makeICController() {}
void update_unihandle(std::optional<std::span<const std::uint8_t>>, OBJ**) {}
std::optional<plist::Array> unihandle2Array(OBJ**) {
    return std::nullopt;
}
void roll_ICTypeObj(OBJ**, int) {}
void roll_ICTypeStamp(OBJ**, int) {}

} // namespace q7n::chip
