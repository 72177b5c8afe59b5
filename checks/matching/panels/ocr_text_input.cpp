#include "checks/matching/panels/ocr_text_input.h"

// Placeholder bodies: the panel is being built.
void ShowHideOCRTextInput(OBJ**) {}
int OCR_CallFromInLine(char) {
    return 0;
}
SInt16 OCR_CallFromInLine(SInt16 command) {
    return command;
}
void ReleaseOCRTextInput() {}
