#include "editor/boardview/view_navigation.h"

Q7N_HOOK_BAG(q7n::boardview::NavigationHooks)

namespace q7n::boardview {

SInt16 gObjHitPart = 0;
Boolean gPitchMoved = false;
SInt16 gDeltaCusMem = 0;
UInt32 gLastPichMoveTick = 0;

SInt16 GetWalkFrameNo(Point) {
    return 0;
}
SInt16 limitCheck(SInt16 code) {
    return code;
}
SInt16 moveScreenPich(SInt16) {
    return 0;
}
SInt16 adjustWalkCus(Point, Boolean) {
    return 0;
}
SInt16 walker2(Point, Boolean) {
    return 0;
}
SInt16 walker(Point) {
    return 0;
}
Boolean outWindowWalkerSub(Point, const Rect*) {
    return false;
}
Boolean outWindowWalkerSub2(Point*, const Rect*) {
    return false;
}
Boolean outWindowWalker(Point, const Rect*) {
    return false;
}
void adjustObjCus(SInt16, Point) {}
void walkRound(WindowRef, Point, SInt32) {}
void expandScreen(Point, double, double) {}

} // namespace q7n::boardview
