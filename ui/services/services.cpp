#include "ui/services/machine_services.h"

Q7N_HOOK_BAG(q7n::services::MachineServices);
