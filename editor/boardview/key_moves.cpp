#include "editor/boardview/key_moves.h"

namespace q7n::boardview {

void registerKeyMoves() {}

} // namespace q7n::boardview
