// The end of a board as the run hands it to the shell: the result line of the message line, the
// verdict of the OK/NG banner and the board's NG point list.
#pragma once

#include <string_view>

#include "inspection/board_result.h"

namespace q7n::inspection {

// The end of the board of the current side: the result line, the verdict and the side's NG point
// list (getNgPoint), each place with its object's kind name, NG code (the low byte: the high byte
// holds the operator's review category), number and name.
BoardResult boardEndOfSide(std::string_view resultLine, bool ng);

} // namespace q7n::inspection
