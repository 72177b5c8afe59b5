/*
 * Supplies the hook bag that the header declares as extern template.
 */
#include "inspection/board_view_port.h"

Q7N_HOOK_BAG(q7n::inspection::BoardViewPort)
