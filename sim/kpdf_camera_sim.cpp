/*
 * Plays the camera's end of a serial control line over a pseudo-terminal. One thread polls the
 * master side, gathers the received bytes in a buffer, has them cut into ENQs and fixed-length
 * frames, and writes the queued answers back. The mode, the stored data and the record are shared
 * with the calling threads under one mutex; the frame handling runs with that mutex already held
 * and must not lock it again.
 */
#include "sim/kpdf_camera_sim.h"

#include "sim/raw_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace q7n::sim {

namespace {

constexpr char kCamENQ = 0x05, kCamACK = 0x06, kCamSTX = 0x02, kCamETX = 0x03, kCamNAK = 0x15;
constexpr std::size_t kCamFrameSize = 18;

int kpdfSimHexOf(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads n hex digits from position at, which the caller must keep inside the string. One bad digit
// makes the whole field -1, which no valid field can equal.
long kpdfSimHexField(const std::string& s, std::size_t at, std::size_t n) {
    long v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int d = kpdfSimHexOf(s[at + i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

std::string kpdfSimHex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

} // namespace

// Only the low eight bits survive, so summing signed characters gives the same result as unsigned
// ones. For the bytes 02 30 03 the sum is 35 hex, its complement ends in CA, and the result is
// "CA".
std::string KpdfCameraSim::checksum(const std::string& bytes) {
    int sum = 0;
    for (char c : bytes) sum += static_cast<signed char>(c);
    return kpdfSimHex(unsigned(~sum) & 0xFF, 2);
}

KpdfCameraSim::KpdfCameraSim(std::string model) : model_(std::move(model)) {
    const RawPty pty = openRawPty(true);
    master_ = pty.master;
    slave_ = pty.slave;
    slavePath_ = pty.slavePath;
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, because run() uses the descriptors set above.
    thread_ = std::thread([this] { run(); });
}

KpdfCameraSim::~KpdfCameraSim() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    std::uint64_t one = 1;
    // Ends the poll at once. Without an eventfd the thread still sees stopping_ when its 100 ms
    // poll times out. The join must come before the closes, as the thread uses the descriptors
    // until it returns.
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    ::close(master_);
    ::close(slave_);
    if (wake_ >= 0) ::close(wake_);
}

void KpdfCameraSim::setMode(Mode m) {
    std::lock_guard lock(mutex_);
    mode_ = m;
}

void KpdfCameraSim::garbleNextReplies(int n) {
    std::lock_guard lock(mutex_);
    garble_ = n;
}

void KpdfCameraSim::setData(int address, unsigned data24) {
    std::lock_guard lock(mutex_);
    // Cut to 24 bits so that a read reply has exactly six digits.
    data_[address] = data24 & 0xFFFFFF;
}

unsigned KpdfCameraSim::data(int address) const {
    std::lock_guard lock(mutex_);
    auto it = data_.find(address);
    // An address never written also reads as 0; hasData() tells the two apart.
    return it == data_.end() ? 0 : it->second;
}

bool KpdfCameraSim::hasData(int address) const {
    std::lock_guard lock(mutex_);
    return data_.count(address) != 0;
}

std::vector<std::string> KpdfCameraSim::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

int KpdfCameraSim::enqCount() const {
    std::lock_guard lock(mutex_);
    return enqs_;
}

void KpdfCameraSim::clearRecord() {
    std::lock_guard lock(mutex_);
    frames_.clear();
    enqs_ = 0;
}

void KpdfCameraSim::run() {
    std::string in, out;
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // Asked for only while output waits; a writable line would otherwise end every poll
        // immediately.
        if (!out.empty()) fds[0].events |= POLLOUT;
        ::poll(fds, 2, 100);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        if (fds[0].revents & POLLIN) {
            char buf[256];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) in.append(buf, std::size_t(n));
        }
        {
            std::lock_guard lock(mutex_);
            handle(in, out);
        }
        if (!out.empty()) {
            const ssize_t n = ::write(master_, out.data(), out.size());
            // A short write keeps the rest for the next round.
            if (n > 0) out.erase(0, std::size_t(n));
        }
    }
}

// Consumes whole messages from the front of the buffer and leaves an incomplete one there until
// more bytes arrive.
void KpdfCameraSim::handle(std::string& in, std::string& out) {
    while (!in.empty()) {
        const char c = in[0];
        if (c == kCamENQ) {
            ++enqs_;
            in.erase(0, 1);
            if (mode_ == Mode::Normal) out += kCamACK;
            if (mode_ == Mode::OlderProtocol) out += kCamNAK;
            continue;
        }
        if (c != kCamSTX) {
            in.erase(0, 1); // the host's ACK after a reply, or noise
            continue;
        }
        // Tested before the frame length, since this six-byte request would otherwise wait for 18
        // bytes. Outside the older protocol it is dropped unanswered.
        if (in.size() >= 6 && in.compare(1, 4, "10RQ") == 0 && in[5] == kCamETX) {
            in.erase(0, 6);
            if (mode_ == Mode::OlderProtocol) out += std::string{kCamSTX, '4', '3', kCamETX};
            continue;
        }
        if (in.size() < kCamFrameSize) return;
        const std::string frame = in.substr(0, kCamFrameSize);
        in.erase(0, kCamFrameSize);
        // Recorded before any check, so frames with a wrong checksum and frames left unanswered
        // appear too.
        frames_.push_back(frame);
        if (mode_ != Mode::Silent && mode_ != Mode::OlderProtocol) answerFrame(frame, out);
    }
}

void KpdfCameraSim::answerFrame(const std::string& frame, std::string& out) {
    // The checksum covers the first 16 bytes, STX through ETX. A frame that fails here gets no
    // answer, not even an ACK.
    if (frame[15] != kCamETX || checksum(frame.substr(0, 16)) != frame.substr(16, 2)) return;
    const long direction = kpdfSimHexField(frame, 1, 2);
    const long category = kpdfSimHexField(frame, 5, 2);
    const long address = kpdfSimHexField(frame, 7, 2);
    const long data24 = kpdfSimHexField(frame, 9, 6);
    if (direction < 0 || category < 0 || address < 0 || data24 < 0) return;
    if (category == 0x90) {
        if (address < 8 || address > 14) return;
        // Address 9 gives i = 2, so the model "KP-FD202SCL-S2" answers with '-' and 'F' as "2D46".
        // Positions past the end of the name give "00".
        const std::size_t i = std::size_t(address - 8) * 2;
        const auto ch = [&](std::size_t k) {
            return k < model_.size() ? unsigned(std::uint8_t(model_[k])) : 0u;
        };
        std::string reply =
            std::string(1, kCamSTX) + "0" + kpdfSimHex(ch(i), 2) + kpdfSimHex(ch(i + 1), 2) + "00" + kCamETX;
        out += reply + checksum(reply);
        return;
    }
    out += kCamACK;
    if (direction == 1) {
        // The address alone is the key, so writes of different categories to one address overwrite
        // each other.
        data_[int(address)] = unsigned(data24);
        return;
    }
    auto it = data_.find(int(address));
    std::string digits = kpdfSimHex(it == data_.end() ? 0u : it->second, 6);
    if (garble_ > 0) {
        --garble_;
        // Replaced before the checksum is computed, so the reply is well framed and only its
        // digits fail to parse.
        digits.replace(0, 2, "ZZ");
    }
    const std::string reply = std::string(1, kCamSTX) + digits + kCamETX;
    out += reply + checksum(reply);
}

} // namespace q7n::sim
