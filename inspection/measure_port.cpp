/*
 * Supplies the one instantiation of the slot bag that the header declares extern.
 */
#include "inspection/measure_port.h"

Q7N_HOOK_BAG(q7n::inspection::MeasurePort)
