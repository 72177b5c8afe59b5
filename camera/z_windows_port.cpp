/*
 * Provides the single hook bag instantiation that the header declares extern.
 */
#include "camera/z_windows_port.h"

Q7N_HOOK_BAG(q7n::camera::ZWindowsPort)
