/*
 * Plays a barcode reader on the master end of a pseudo-terminal, while the program under test
 * opens the slave path. One thread does all the reading and writing of the line: it collects bytes
 * into commands ending in CR and answers from a queue of codes. The public calls only touch the
 * shared state under its mutex, so bytes to send wait there until the thread's next round.
 */
#include "sim/barcode_sim.h"

#include "sim/raw_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace q7n::sim {

struct SimBarcodeReader::State {
    int master = -1;
    int slave = -1;
    std::string path;
    mutable std::mutex mutex;
    std::deque<std::string> codes;
    std::vector<std::string> commands;
    std::string partial;
    bool beam = false;
    std::atomic<bool> stop{false};
    std::thread thread;

    std::string outgoing; // bytes still to go out, written by the reader's thread

    void write(const std::string& bytes) {
        std::lock_guard lock(mutex);
        outgoing += bytes;
    }

    // Writes as much of what waits as the line takes now (the system may not be reading yet).
    void flush() {
        std::lock_guard lock(mutex);
        if (outgoing.empty()) return;
        const ssize_t n = ::write(master, outgoing.data(), outgoing.size());
        // A partial write removes only what went out; the rest, or everything after a failed
        // write, waits for the next round.
        if (n > 0) outgoing.erase(0, std::size_t(n));
    }

    // With "A1" and "B2" queued, "LON\r" sends "A1\r" and leaves "B2"; with no code queued it gets
    // no answer.
    void command(const std::string& text) {
        std::string answer;
        {
            std::lock_guard lock(mutex);
            commands.push_back(text);
            if (text == "TEST1\r") beam = true;
            if (text == "QUIT\r") beam = false;
            if (text == "LON\r" && !codes.empty()) {
                answer = codes.front() + "\r";
                codes.pop_front();
            }
        }
        // Sent after the lock is released, since write takes the same non-recursive mutex and
        // would deadlock.
        if (!answer.empty()) write(answer);
    }

    void run() {
        while (!stop) {
            flush();
            pollfd p{master, POLLIN, 0};
            // The 2 ms limit bounds how long queued bytes or a stop request wait on a silent line.
            if (::poll(&p, 1, 2) <= 0 || !(p.revents & POLLIN)) continue;
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) continue;
            for (ssize_t i = 0; i < n; ++i) {
                // Kept across reads, so a command may arrive in pieces, or several in one read.
                partial += buf[i];
                if (buf[i] == '\r') {
                    command(partial);
                    partial.clear();
                }
            }
        }
    }
};

SimBarcodeReader::SimBarcodeReader() : state_(std::make_shared<State>()) {
    const RawPty pty = openRawPty(true);
    state_->master = pty.master;
    state_->slave = pty.slave;
    state_->path = pty.slavePath;
    // Started last, when the descriptors are set; the thread's own pointer keeps the state alive.
    state_->thread = std::thread([s = state_] { s->run(); });
}

SimBarcodeReader::~SimBarcodeReader() {
    state_->stop = true;
    // Joined before the descriptors close, so the thread never uses a closed one.
    if (state_->thread.joinable()) state_->thread.join();
    ::close(state_->master);
    ::close(state_->slave);
}

const std::string& SimBarcodeReader::slavePath() const {
    // Needs no lock: the path is set before the thread starts and not changed afterwards.
    return state_->path;
}

void SimBarcodeReader::send(const std::string& bytes) {
    state_->write(bytes);
}

void SimBarcodeReader::queueCode(const std::string& code) {
    std::lock_guard lock(state_->mutex);
    state_->codes.push_back(code);
}

std::vector<std::string> SimBarcodeReader::commands() const {
    std::lock_guard lock(state_->mutex);
    // A copy, with each command still ending in its CR.
    return state_->commands;
}

bool SimBarcodeReader::beamOn() const {
    std::lock_guard lock(state_->mutex);
    return state_->beam;
}

} // namespace q7n::sim
