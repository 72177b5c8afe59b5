/*
 * Defines the two shared open-state flags; both start out false.
 */
#include "review/review_windows.h"

namespace q7n::review {

bool gOpenedOverLayWinQ7N = false;
bool gNGListViewShown = false;

} // namespace q7n::review
