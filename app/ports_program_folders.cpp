#include "app/ports_board_map.h"

namespace q7n::app {

void registerProgramFolderPorts() {}

} // namespace q7n::app
