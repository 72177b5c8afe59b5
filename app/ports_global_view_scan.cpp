#include "app/ports_board_map.h"

namespace q7n::app {

void registerGlobalViewScanPorts() {}

} // namespace q7n::app
