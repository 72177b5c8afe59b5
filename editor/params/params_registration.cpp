// The filter parameters' entries in the bags of the layers below.
#include "editor/params/params_registration.h"

namespace q7n::params {

void registerFilterParams() {}

} // namespace q7n::params
