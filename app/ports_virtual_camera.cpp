#include "app/ports_board_map.h"

namespace q7n::app {

void registerVirtualCameraPort() {}

} // namespace q7n::app
