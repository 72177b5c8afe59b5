// A pseudo-terminal in raw mode for a simulated serial device: the system opens the slave path as
// it would open a real device file, the simulator reads and writes the master.
#pragma once

#include <string>

namespace q7n::sim {

struct RawPty {
    int master = -1;
    int slave = -1;
    std::string slavePath;
};

// Opens one; throws std::system_error when the system has none to give. Both ends are closed on
// exec; the master does not block when asked.
RawPty openRawPty(bool nonBlockingMaster);

} // namespace q7n::sim
