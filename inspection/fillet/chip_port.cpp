/*
 * Names ChipPort to the hook-bag macro; its header declares the template extern.
 */
#include "inspection/fillet/chip_port.h"

Q7N_HOOK_BAG(q7n::inspection::fillet::ChipPort)
