#include "app/ports_board_map.h"

namespace q7n::app {

void registerCellRecordPorts() {}

} // namespace q7n::app
