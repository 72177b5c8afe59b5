#include "machine/machine_registration.h"

namespace q7n::machine {

void registerServices() {}

} // namespace q7n::machine
