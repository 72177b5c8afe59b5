// The drawing of an OCR object: its read characters' boxes, the review's arrow and the direction
// icon.
#include "checks/matching/ocr_texts.h"

// Placeholder body: the drawing is being built.
void OCR_DrawObject(OBJ**, const Rect*, short, short, short, short) {}
