#include "checks/matching/ocr_texts.h"

// Placeholder bodies: the texts are being built.
void OCR_GetInspectionResultString(OBJ**, char*, long, Boolean) {}
Boolean OCR_MakeInspectionResultStringForLAN(OBJ**, char*, long, char*, long, char*, long) {
    return false;
}
Boolean OCR_GetInspectionResultStringForLAN(OBJ**, char*, long, char*, long, char*, long) {
    return false;
}
void OCR_ClearInspectionResult(OBJ**) {}
Boolean OCR_GetRecommendStampName(OBJ**, char*) {
    return false;
}

namespace q7n::matching {

int ocrEffectiveDirection(OBJ**) {
    return 0;
}
const char* TempCalibIconTransformer::transformedValue(long value) {
    return value <= 100 ? "145" : "144";
}

} // namespace q7n::matching
