// Test double of the angle-measurement program: a listening port at the program's port path
// that takes every request (answering it with an empty reply, as the program does), keeps the
// Message_Data it carried, and sends the replies a script gives for it to the system's own port.
// It runs on a thread of its own and never touches the system's state: its replies reach the
// system only through the system's port, as the real program's do.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "checks/measure/angle_protocol.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"

namespace q7n::test {

class ScriptedAngleProgram {
public:
    using Bytes = std::vector<std::uint8_t>;
    // The replies to one received Message_Data (none: the program stays silent).
    using Script = std::function<std::vector<Bytes>(const Bytes& message)>;

    explicit ScriptedAngleProgram(Script script = {}) : script_(std::move(script)) {
        path_ = msgport::portPath(angle::kProgramPortName).string();
        sockaddr_un address{};
        EXPECT_TRUE(localSocketAddress(path_, address));
        ::unlink(path_.c_str());
        fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 128), 0);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedAngleProgram() { stop(); }
    ScriptedAngleProgram(const ScriptedAngleProgram&) = delete;
    ScriptedAngleProgram& operator=(const ScriptedAngleProgram&) = delete;

    // Ends the program: its port goes, as when the process ends.
    void stop() {
        if (!thread_.joinable()) return;
        stopping_ = true;
        thread_.join();
        ::close(fd_);
        ::unlink(path_.c_str());
    }

    // Waits (real time, generously) until count messages have come; the messages so far.
    std::vector<Bytes> waitForMessages(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return messages_.size() >= count; });
        return messages_;
    }
    std::vector<Bytes> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        messages_.clear();
    }
    void setScript(Script script) {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
    }

    // Sends one Message_Data to the system's port as the program does (one packet: the id
    // 'data', then the bytes), without waiting for the system to take it.
    static void sendToSystem(const Bytes& message) {
        const std::string path = msgport::portPath(angle::kSystemPortName).string();
        sockaddr_un address{};
        if (!localSocketAddress(path, address)) return;
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            localSocketFitPacket(fd, message.size() + 4);
            Bytes packet(4 + message.size());
            const std::uint32_t id = angle::kMessageIdData;
            std::memcpy(packet.data(), &id, 4);
            if (!message.empty()) std::memcpy(packet.data() + 4, message.data(), message.size());
            [[maybe_unused]] const ssize_t sent = ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
        }
        ::close(fd);
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            const ssize_t size = ::recv(c, nullptr, 0, MSG_PEEK | MSG_TRUNC);
            Bytes packet(size > 0 ? std::size_t(size) : 0);
            const ssize_t n = ::recv(c, packet.data(), packet.size(), 0);
            // The empty answer; the sender asked for none and may be gone already.
            ::send(c, nullptr, 0, MSG_NOSIGNAL);
            ::close(c);
            if (n < 4) continue;
            const Bytes message(packet.begin() + 4, packet.begin() + n);
            Script script;
            {
                std::lock_guard lock(mutex_);
                messages_.push_back(message);
                script = script_;
            }
            changed_.notify_all();
            if (script)
                for (const Bytes& reply : script(message)) sendToSystem(reply);
        }
    }

    std::string path_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Bytes> messages_;
    Script script_;
};

} // namespace q7n::test
