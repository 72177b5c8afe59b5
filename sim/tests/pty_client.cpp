/*
 * Exchanges raw bytes with a terminal device, with every wait for input bounded by a deadline. The
 * constructor sets up the descriptor that all other calls share. Reads wait in poll and hand back
 * whatever had arrived when time ran out, so a short result is how a caller learns of a time-out
 * or a closed line. Writing has no time limit.
 */
#include "pty_client.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace q7n::sim::test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative time-out as waiting forever.
int remainingMs(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

PtyClient::PtyClient(const std::string& path, bool raw) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0 && raw) {
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        t.c_iflag |= IXON | IXOFF; // the controller line runs with XON/XOFF
        // With both at 0 a read returns at once even when nothing is there, which leaves the
        // waiting to poll.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(fd_, TCSANOW, &t);
    }
}

PtyClient::~PtyClient() {
    if (fd_ >= 0) ::close(fd_);
}

bool PtyClient::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string PtyClient::readUntil(std::string_view tail, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    std::string got;
    while (!(got.size() >= tail.size() && got.ends_with(tail))) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(end)) <= 0) break;
        // A hang-up can wake poll without any data to read.
        if (!(p.revents & POLLIN)) break;
        char c;
        // One byte at a time, so that nothing past the tail is taken from the line.
        ssize_t n = ::read(fd_, &c, 1);
        if (n <= 0) break;
        got += c;
    }
    return got;
}

std::string PtyClient::readCount(std::size_t count, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    std::string got;
    while (got.size() < count) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(end)) <= 0) break;
        if (!(p.revents & POLLIN)) break;
        char buf[256];
        // Capped at what is still missing, so later bytes stay in the line for the next call.
        ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - got.size()));
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

std::string PtyClient::command(std::string_view bytes, std::chrono::milliseconds timeout) {
    if (!write(bytes)) return {};
    // Stops at the first prompt, so one left over from an earlier command would be taken as this
    // answer.
    return readUntil(">", timeout);
}

bool PtyClient::seesHangUp(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, remainingMs(end));
        if (r <= 0) return false;
        if (p.revents & (POLLHUP | POLLERR)) return true;
        // Pending input is read and thrown away, otherwise poll would keep returning at once for
        // it.
        char buf[256];
        if (::read(fd_, buf, sizeof buf) <= 0) return false;
    }
}

} // namespace q7n::sim::test
