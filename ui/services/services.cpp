/*
 * Defines the matching and board-view hook bags, one macro line each.
 */
#include "ui/services/board_view_services.h"
#include "ui/services/matching_services.h"

Q7N_HOOK_BAG(q7n::services::MatchingServices);
Q7N_HOOK_BAG(q7n::services::BoardViewServices);
