#include "checks/measure/base_line.h"

#include "model/objects/base_line_fields.h"

namespace q7n::measure {

MatchingOffset& matchingOffset() {
    static MatchingOffset offset;
    return offset;
}

} // namespace q7n::measure

long getPatternMatchingOffset(GWorldPtr, OBJ**, short) {
    return 0;
}
long getBarCodeMatchingOffset(GWorldPtr, OBJ**) {
    return 0;
}
float checkBaseLine(GWorldPtr, OBJ**, Boolean) {
    return 0;
}
double findBaseLine(OBJ**, Rect, vImage_Buffer*, Rect, float* strength) {
    if (strength) *strength = 0;
    return 0;
}
long BaseLine_limitVHResult(OBJ**) {
    return 0;
}
void drawRect2BaseLine(OBJ**) {}
