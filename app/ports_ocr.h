// What the OCR objects' check, texts, editor and text input answer to the layers below them.
#pragma once

namespace q7n::app {

// The run's functions the OCR check asks of the inspection and the review-server link.
void registerOCRCheckPorts();
// The stamp-name proposal of OCR objects.
void registerOCRTextPorts();
// The OCR setting editor's object, filter set and debug log, asked by the check.
void registerOCREditorPorts();
// The NG review's OCR text input.
void registerOCRTextInputPorts();

} // namespace q7n::app
