#include "app/ports_board_map.h"

namespace q7n::app {

void registerHdImagePorts() {}

} // namespace q7n::app
