#include "app/start_up_list.h"

namespace q7n::app {

void registerStartUp() {}

} // namespace q7n::app
