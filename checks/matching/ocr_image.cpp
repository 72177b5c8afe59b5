// The OCR picture of one filter set: the object's area of the right lighting, found again by its
// pictures, grey-filtered, turned into reading direction and binarised.
#include "checks/matching/ocr_check.h"

// Placeholder bodies: the picture preparation is being built.
void OCR_BinaryFilter(vImage_Buffer*, float) {}

namespace q7n::matching {

OCRImageStatus prepareOCRImage(WindowRef, GWorldPtr, OBJ**, const plist::Dict&, const plist::Dict&, int,
                               OCRImage*) {
    return OCRImageStatus::NoWorld;
}
void freeOCRImage(OCRImage*) {}

} // namespace q7n::matching
