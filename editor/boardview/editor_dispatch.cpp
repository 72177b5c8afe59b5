#include "editor/boardview/editor_dispatch.h"

namespace q7n::boardview {

Boolean editObjectFilter(OBJ**, WindowRef, SInt32) {
    return false;
}
void BarCodeEdit(OBJ**) {}
void ResetBarCodeEdit() {}

} // namespace q7n::boardview
