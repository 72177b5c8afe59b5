#include "checks/chip/ic_drawing.h"

namespace q7n::chip {

// Placeholder bodies: the owner replaces them.
int drawLeadGapResult2ctx(CGContextRef, const plist::Dict&, CGPoint, CGSize, int*, int, int) {
    return 0;
}
int drawLeadGapResult(vImage_Buffer*, const plist::Dict&, int*) {
    return 0;
}
int drawForLeadRect(CGRect, int, CGPoint*) {
    return 0;
}
CGRect getLeadPartRect(CGRect lead, int, float, float) {
    return lead;
}
void drawForLeadArea(CGRect, int, float, CGContextRef) {}
void overDrawLeadImage(std::span<const std::uint8_t>, const IC_Check_Param*, vImage_Buffer*) {}

} // namespace q7n::chip

void DrawICType(OBJ**, Rect, int, int, int, int) {}
