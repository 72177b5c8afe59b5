/*
 * Reads the steady clock in microseconds, so wall-time changes do not affect it.
 */
#include "sim/sim_clock.h"

#include <chrono>

namespace q7n::sim {

std::int64_t monotonicMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace q7n::sim
