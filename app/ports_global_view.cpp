#include "app/ports_board_map.h"

namespace q7n::app {

void registerGlobalViewPorts() {}

} // namespace q7n::app
