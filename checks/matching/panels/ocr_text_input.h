// The OCR text input: a small floating panel over the board view's preview in which the operator,
// while reviewing NG points, corrects the text read from an OCR object of the read process.
#pragma once

#include "platform/base/mac_types.h"

struct OBJ;

// Shows the panel for the NG point's object, or hides it.
void ShowHideOCRTextInput(OBJ** obj);
// A key forwarded by the review: 1 when the visible panel took it.
int OCR_CallFromInLine(char c);
// A click forwarded by the review: 0 when it lay inside the visible panel, else command.
SInt16 OCR_CallFromInLine(SInt16 command);
// Closes the panel when the NG list is disposed.
void ReleaseOCRTextInput();
