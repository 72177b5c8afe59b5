// A review server on the loopback interface for the LAN link's tests: it answers the connect with
// its version, echoes connection checks, records every message it received whole (across
// connections), and can be told to send remote keys or raw bytes, to hang up inside a message, and
// to stop listening. Its own thread; the test waits on its records with a deadline.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "line/lan_header.h"
#include "line/tests/loopback_listener.h"

namespace q7n::test {

class LoopbackReviewServer {
public:
    struct Message {
        int type = 0, subType = 0;
        std::string name, body;
        long lengthField = 0;
    };

    LoopbackReviewServer() {
        listener_ = test::listenOnLoopback(port_);
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackReviewServer() {
        stop_ = true;
        thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    LoopbackReviewServer(const LoopbackReviewServer&) = delete;
    LoopbackReviewServer& operator=(const LoopbackReviewServer&) = delete;

    std::uint16_t port() const { return port_; }
    static std::uint32_t address() { return 0x7f000001; }

    // Bytes to send on the current (or next) connection.
    void push(std::string bytes) {
        std::lock_guard<std::mutex> g(mu_);
        outgoing_ += bytes;
    }
    void pushKey(short key) {
        const line::LanHeader h =
            line::makeHeader(1, 3, char(key >> 8), char(key & 0xFF), "", 0, "01234", "1234");
        push(std::string(h.data(), h.size()));
    }
    // Hangs up once after receiving this many more bytes in total.
    void hangUpAfter(std::size_t bytes) {
        std::lock_guard<std::mutex> g(mu_);
        hangUpAt_ = received_ + bytes;
    }
    // Reads at most this many bytes at a time, with a pause between reads.
    void readSlowly(std::size_t chunk) { slowChunk_ = chunk; }
    // Closes the connection and the listener: the server is gone.
    void vanish() {
        gone_ = true;
        std::unique_lock<std::mutex> g(mu_);
        cv_.wait_for(g, std::chrono::seconds(30), [&] { return vanished_; });
    }

    // Waits until pred holds on the records (true), or the deadline passed (false).
    bool waitFor(const std::function<bool(const std::vector<Message>&)>& pred, int seconds = 60) {
        std::unique_lock<std::mutex> g(mu_);
        return cv_.wait_for(g, std::chrono::seconds(seconds), [&] { return pred(messages_); });
    }
    std::vector<Message> messages() {
        std::lock_guard<std::mutex> g(mu_);
        return messages_;
    }
    int connections() {
        std::lock_guard<std::mutex> g(mu_);
        return connections_;
    }
    // Seconds between the hang-up and the connection after it.
    double reconnectDelay() {
        std::lock_guard<std::mutex> g(mu_);
        return reconnectDelay_;
    }

private:
    using Clock = std::chrono::steady_clock;

    void record(const Message& m) {
        std::lock_guard<std::mutex> g(mu_);
        messages_.push_back(m);
        cv_.notify_all();
    }

    // Takes the whole messages at the front of the stream; answers the connect and the checks.
    void parse(std::string& in, int fd) {
        for (;;) {
            if (in.size() < line::kLanHeaderSize) return;
            const auto p = line::parseHeader(std::span<const char>(in.data(), line::kLanHeaderSize));
            if (!p) { // the system never sends a bad header: record it as such
                record(Message{-1, -1, in.substr(0, 80), "", 0});
                in.erase(0, 1);
                continue;
            }
            const bool control = p->type == 1 || p->type == 21 || p->type == 22 || p->type == 23;
            const std::size_t body = control ? 0 : std::size_t(p->length);
            if (in.size() < line::kLanHeaderSize + body) return;
            Message m{p->type, p->subType, p->name, in.substr(line::kLanHeaderSize, body), p->length};
            in.erase(0, line::kLanHeaderSize + body);
            if (p->type == 1 && p->subType == 1) {
                const line::LanHeader r = line::makeHeader(1, 2, ' ', ' ', "", 0, "01234", "1234");
                ::send(fd, r.data(), r.size(), MSG_NOSIGNAL);
            } else if (p->type == 1 && p->subType == 8) {
                const line::LanHeader r = line::connectionCheckHeader(p->length);
                ::send(fd, r.data(), r.size(), MSG_NOSIGNAL);
            }
            record(m);
        }
    }

    void serve(int fd) {
        std::string in;
        char buf[65536];
        while (!stop_ && !gone_) {
            {
                std::lock_guard<std::mutex> g(mu_);
                if (!outgoing_.empty()) {
                    ::send(fd, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL);
                    outgoing_.clear();
                }
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            std::size_t want = sizeof buf;
            if (slowChunk_) want = slowChunk_;
            {
                std::lock_guard<std::mutex> g(mu_);
                if (hangUpAt_ > received_) want = std::min(want, hangUpAt_ - received_);
            }
            const ssize_t n = ::recv(fd, buf, want, 0);
            if (n <= 0) return;
            in.append(buf, std::size_t(n));
            bool hangUp = false;
            {
                std::lock_guard<std::mutex> g(mu_);
                received_ += std::size_t(n);
                if (hangUpAt_ != 0 && received_ >= hangUpAt_) {
                    hangUp = true;
                    hangUpAt_ = 0;
                    hungUpAt_ = Clock::now();
                }
            }
            if (hangUp) return; // what came of the cut message is lost with the connection
            parse(in, fd);
            if (slowChunk_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void run() {
        while (!stop_) {
            if (gone_) {
                ::close(listener_);
                listener_ = -1;
                std::lock_guard<std::mutex> g(mu_);
                vanished_ = true;
                cv_.notify_all();
                return;
            }
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            {
                std::lock_guard<std::mutex> g(mu_);
                if (connections_++ > 0 && hungUpAt_ != Clock::time_point{})
                    reconnectDelay_ = std::chrono::duration<double>(Clock::now() - hungUpAt_).count();
            }
            serve(fd);
            ::close(fd);
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false}, gone_{false};
    std::atomic<std::size_t> slowChunk_{0};
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Message> messages_;
    std::string outgoing_;
    std::size_t received_ = 0, hangUpAt_ = 0;
    int connections_ = 0;
    bool vanished_ = false;
    Clock::time_point hungUpAt_{};
    double reconnectDelay_ = 0;
};

} // namespace q7n::test
