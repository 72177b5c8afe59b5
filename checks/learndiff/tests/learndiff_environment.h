// The learned-difference tests' shared set-up: pool kernels registered as at start-up, and the
// lines sent to the log since the run began.
#pragma once

#include <string>
#include <vector>

namespace q7n::learndiff::test {

std::vector<std::string> loggedLines();

} // namespace q7n::learndiff::test
