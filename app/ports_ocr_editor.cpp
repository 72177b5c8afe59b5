#include "app/ports_ocr.h"

namespace q7n::app {

// Placeholder body: being built.
void registerOCREditorPorts() {}

} // namespace q7n::app
