/*
 * Defines the wanted-world byte, which starts at 0, white light.
 */
#include "machine/wanted_world.h"

UInt8 gWantsWorld = 0;
