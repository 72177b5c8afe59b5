/*
 * A background thread drains the master end of a pseudo-terminal into a byte log, which callers
 * copy or wait on under one mutex. The log is never cleared, so counts run from construction. Hold
 * is only stored and read back: bytes are still recorded while it is set.
 */
#include "sim/printer_sim.h"

#include "sim/raw_pty.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace q7n::sim {

struct SimPrinter::State {
    int master = -1;
    // Kept open so that the master reports no hang-up while nobody else has the slave open.
    int slave = -1;
    std::string path;
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::string bytes;
    std::atomic<bool> hold{false};
    std::atomic<bool> stop{false};
    std::thread thread;

    void run() {
        while (!stop) {
            pollfd p{master, POLLIN, 0};
            // The 10 ms limit bounds how long an idle thread takes to notice stop.
            if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
            char buf[512];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) continue;
            {
                std::lock_guard lock(mutex);
                bytes.append(buf, std::size_t(n));
            }
            arrived.notify_all();
        }
    }
};

SimPrinter::SimPrinter() : state_(std::make_shared<State>()) {
    const RawPty pty = openRawPty(false);
    state_->master = pty.master;
    state_->slave = pty.slave;
    state_->path = pty.slavePath;
    state_->thread = std::thread([s = state_] { s->run(); });
}

SimPrinter::~SimPrinter() {
    state_->stop = true;
    // The thread must end before the descriptor it polls is closed.
    if (state_->thread.joinable()) state_->thread.join();
    ::close(state_->master);
    ::close(state_->slave);
}

const std::string& SimPrinter::slavePath() const {
    return state_->path;
}

std::string SimPrinter::received() const {
    std::lock_guard lock(state_->mutex);
    return state_->bytes;
}

bool SimPrinter::waitForBytes(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // Bytes already logged count, so a satisfied wait returns at once.
    return state_->arrived.wait_for(lock, timeout, [&] { return state_->bytes.size() >= count; });
}

void SimPrinter::setHold(bool hold) {
    state_->hold = hold;
}

bool SimPrinter::holding() const {
    return state_->hold;
}

} // namespace q7n::sim
