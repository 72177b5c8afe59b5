/*
 * Supplies the definition of the PicturePort hook bag, which its header declares extern.
 */
#include "checks/matching/picture_port.h"

Q7N_HOOK_BAG(q7n::matching::PicturePort)
