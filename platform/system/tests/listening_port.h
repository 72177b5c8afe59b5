// Test double of a companion port: a listening socket under the runtime folder that answers the next
// request with a scripted reply, or never.
#pragma once

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"

namespace q7n::test {

// A listening port under the runtime folder; the caller decides whether it ever answers.
class ListeningPort {
public:
    explicit ListeningPort(const char* name) {
        path_ = msgport::portPath(name).string();
        sockaddr_un address{};
        EXPECT_TRUE(localSocketAddress(path_, address));
        fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
    }
    ~ListeningPort() {
        if (server_.joinable()) server_.join();
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    ListeningPort(const ListeningPort&) = delete;
    ListeningPort& operator=(const ListeningPort&) = delete;

    // Answers the next request with reply (taking the request's packet).
    void answerOnce(std::vector<std::uint8_t> reply) {
        server_ = std::thread([this, reply = std::move(reply)] {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            const ssize_t size = ::recv(c, nullptr, 0, MSG_PEEK | MSG_TRUNC);
            std::vector<std::uint8_t> packet(size > 0 ? std::size_t(size) : 0);
            const ssize_t n = ::recv(c, packet.data(), packet.size(), 0);
            packet.resize(n > 0 ? std::size_t(n) : 0);
            request = std::move(packet);
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(c);
        });
    }
    void join() {
        if (server_.joinable()) server_.join();
    }
    // Closes the listening socket, leaving its file behind as a dead process would.
    void closeKeepingFile() {
        ::close(fd_);
        fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    }

    // The request's Message_Data (after the 32-bit message id).
    std::vector<std::uint8_t> message() const {
        return request.size() < 4 ? std::vector<std::uint8_t>()
                                  : std::vector<std::uint8_t>(request.begin() + 4, request.end());
    }

    std::vector<std::uint8_t> request;

private:
    std::string path_;
    int fd_ = -1;
    std::thread server_;
};

} // namespace q7n::test
