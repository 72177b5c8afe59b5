// A test's end of the simulated line: the slave path opened as the system opens a serial port,
// read with poll and generous time-outs.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace q7n::sim::test {

class PtyClient {
public:
    // Opens the path read-write without making it the controlling terminal; raw: sets raw mode
    // with XON/XOFF (VMIN 0, VTIME 0) as the serial driver does, otherwise leaves the terminal as
    // found.
    explicit PtyClient(const std::string& path, bool raw = true);
    ~PtyClient();
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    int fd() const { return fd_; }
    bool write(std::string_view bytes);

    // Collects bytes until what was collected ends with `tail` or the time-out passes.
    std::string readUntil(std::string_view tail, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Collects bytes until `count` bytes arrived or the time-out passes.
    std::string readCount(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Sends a command and returns the answer up to and including its prompt.
    std::string command(std::string_view bytes, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // The line is hung up: poll reports POLLHUP or POLLERR within the time-out.
    bool seesHangUp(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    int fd_ = -1;
};

} // namespace q7n::sim::test
