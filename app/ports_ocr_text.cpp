// The OCR objects' answers to the layers below them: the stamp name an OCR object proposes when a
// stamp is made from it, and the board view's arrow the NG review's OCR drawing points with.
#include "app/ports_ocr.h"
#include "checks/matching/ocr_check.h"
#include "checks/matching/ocr_texts.h"
#include "editor/boardview/find_areas.h"
#include "model/stamps/stamp_life_hooks.h"

namespace q7n::app {

void registerOCRTextPorts() {
    hooks::Hooks<model::StampLifeHooks>::get().ocrRecommendStampName = [](OBJ** obj, char* name) {
        return OCR_GetRecommendStampName(obj, name) != 0;
    };
    matching::ocrRunHooks().drawArrow = [](Point at, short angle, short distance, float scale) {
        boardview::drawArrow2(at, angle, distance, scale);
    };
}

} // namespace q7n::app
