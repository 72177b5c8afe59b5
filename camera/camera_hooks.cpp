/*
 * Defines the shared hook bag for converting stage positions to board coordinates.
 */
#include "camera/camera_hooks.h"

Q7N_HOOK_BAG(q7n::camera::BoardPositionHooks)
