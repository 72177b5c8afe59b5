#include "app/ports_board_map.h"

namespace q7n::app {

void registerMapSetPorts() {}

} // namespace q7n::app
