#include "app/ports_chip.h"

namespace q7n::app {

void registerChipRecordPorts() {}

void registerChipCheckPorts() {}

} // namespace q7n::app
