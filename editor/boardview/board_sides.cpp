#include "editor/boardview/board_sides.h"

namespace q7n::boardview {

void registerBoardSides() {}

} // namespace q7n::boardview
