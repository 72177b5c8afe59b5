#include "review/velkora_addin.h"

namespace q7n::review {

// Placeholder bodies: the add-in's availability is being built.
int VelkoraAddin_isHalconAvaiable() {
    return -1;
}
bool VelkoraAddin_isHalconVersionAvaiable(int) {
    return false;
}

} // namespace q7n::review
