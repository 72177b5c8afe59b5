// The simulators' time: microseconds on the monotonic clock, so that the gaps they measure between
// received frames are real and never go backwards.
#pragma once

#include <cstdint>

namespace q7n::sim {

std::int64_t monotonicMicros();

} // namespace q7n::sim
