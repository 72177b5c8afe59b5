#include "checks/chip/ic_body.h"

namespace q7n::chip {

// Placeholder bodies: the owner replaces them.
int bodyTurnModeA(int) {
    return 2;
}
int bodyTurnModeB(int) {
    return 2;
}
void update_unihandle_ICBody(OBJ**, std::span<const std::uint8_t>) {}
std::optional<plist::Array> bodyTrapsOf(OBJ**) {
    return std::nullopt;
}
void dietBodyParam(plist::Dict&, bool) {}
int matchOR(plist::Array&, std::size_t, int ng) {
    return ng;
}
int checkBody(OBJ**, const vImage_Buffer*, Rect) {
    return 0;
}
bool get_kindOfWorld_forBody(OBJ**, const plist::Dict&, vImage_Buffer*) {
    return false;
}
void drawBodyResult2ctx(CGContextRef, OBJ**, float, float, CGSize, int) {}
void drawBodyBody(CGContextRef, OBJ**, float, float, CGSize, int) {}
int checkBodyTrapSize(plist::Array&, CGRect, short) {
    return 0;
}
int BodyTrapReSize(plist::Dict&, CGRect, short, float, float) {
    return 0;
}
int resizeObjBodyTrap(OBJ**, int) {
    return 0;
}
void rollBodyTraps(plist::Array&, int, int, int) {}

} // namespace q7n::chip
