#include "app/ports_ocr.h"

namespace q7n::app {

// Placeholder body: being built.
void registerOCRCheckPorts() {}

} // namespace q7n::app
