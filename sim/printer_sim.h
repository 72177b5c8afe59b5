// A serial roll printer on a pseudo-terminal: the system opens the slave path as the second port;
// the printer records every byte it receives.
//
// Its hold state is what the line's status tells the system while the printer wants no more
// bytes. A pseudo-terminal carries no modem lines, so a test hands the hold to the system through
// its double of the status query, reading holding().
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace q7n::sim {

class SimPrinter {
public:
    SimPrinter();
    ~SimPrinter();
    SimPrinter(const SimPrinter&) = delete;
    SimPrinter& operator=(const SimPrinter&) = delete;

    const std::string& slavePath() const;
    // Bytes received so far.
    std::string received() const;
    // Blocks until at least `count` bytes were received; false on time-out.
    bool waitForBytes(std::size_t count, std::chrono::milliseconds timeout) const;
    void setHold(bool hold);
    bool holding() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace q7n::sim
