#include "app/ports_ic.h"

namespace q7n::app {

void registerICCheckPorts() {}

} // namespace q7n::app
