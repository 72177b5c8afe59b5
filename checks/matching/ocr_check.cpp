#include "checks/matching/ocr_check.h"

#include "checks/matching/ocr_param.h"

Q7N_HOOK_BAG(q7n::matching::OCRRunHooks)
Q7N_HOOK_BAG(q7n::matching::OCREditorHooks)

// Placeholder bodies: the check is being built.
short isOCRAvaiable() {
    return 0;
}
bool isLotAutoPreservationAvailable() {
    return false;
}
short OCR_HasKeyInput() {
    return 0;
}
void OCR_setKeyInput(short) {}
Boolean CheckOCR(WindowRef, GWorldPtr, OBJ**, int) {
    return false;
}
Boolean OCR_KeyInput(OBJ**) {
    return false;
}
Boolean OCR_SetToBarcode(OBJ**) {
    return false;
}
Boolean OCR_SetInspectionLighting(OBJ**, SInt16) {
    return false;
}
void OCR_ResetInspectionLighting() {}

namespace q7n::matching {

OCRJudgement judgeOCRResults(const plist::Dict&, const std::optional<plist::Array>&) {
    return {};
}
std::uint64_t ocrCandidateDistance(std::string_view, std::string_view) {
    return 0;
}
bool ocrEditorOpenOn(OBJ** obj) {
    return obj != nullptr && ocrEditorHooks().current_obj() == obj;
}

} // namespace q7n::matching
