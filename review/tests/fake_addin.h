// Test double of the code-reading add-in: listed as a running "VelkoraAddin" in a process table of
// the test's own and listening on the add-in's port, it answers every request with the dictionary
// its answer function gives (framed as the add-in frames its replies) and keeps the requests it
// got. Also the test environment that asks the add-in's availability once, with such an add-in
// present, for a test program whose code reading decodes with the add-in.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/cocoa/bitmap_image.h"
#include "platform/services/running_processes.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"
#include "platform/system/property_list.h"
#include "platform/system/typed_stream.h"
#include "review/velkora_addin.h"
#include "tests/support/test_support.h"

namespace q7n::test {

class FakeAddin {
public:
    // The reply dictionary of a request (its unarchived dictionary); none: the add-in closes the
    // connection without a reply.
    using Answer = std::function<std::optional<plist::Dict>(const plist::Dict& request)>;

    // The process table is root/"fake-addin-proc"; with useTable clear the caller has made it the
    // table already (so that the add-in can appear while the system looks).
    FakeAddin(const std::filesystem::path& root, Answer answer, const std::string& process = "VelkoraAddin",
              bool useTable = true)
        : answer_(std::move(answer)) {
        table_ = tableOf(root);
        std::filesystem::create_directories(table_ / "4343");
        std::filesystem::create_symlink("/opt/addin/" + process + ".app/Contents/MacOS/" + process,
                                        table_ / "4343" / "exe");
        if (useTable) setProcessTableRoot(table_);
        path_ = msgport::portPath(review::kVelkoraAddinPortName).string();
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
        sockaddr_un address{};
        EXPECT_TRUE(localSocketAddress(path_, address));
        fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        server_ = std::thread([this] { serve(); });
    }
    static std::filesystem::path tableOf(const std::filesystem::path& root) {
        return root / "fake-addin-proc";
    }

    // An add-in that decodes every code as text (an empty text: nothing read) and can read codes.
    static Answer decoding(std::string text) {
        return [text = std::move(text)](const plist::Dict& request) -> std::optional<plist::Dict> {
            const plist::Value whole(request);
            const plist::Value* id = whole.find("messageId");
            if (id && id->number() == 1.0) return plist::Dict{{"isHalconExist", plist::Value(true)}};
            return plist::Dict{{"decode_text", plist::Value(text)}};
        };
    }
    ~FakeAddin() {
        stop_ = true;
        server_.join();
        ::close(fd_);
        ::unlink(path_.c_str());
        std::filesystem::remove_all(table_);
        setProcessTableRoot("/proc");
    }
    FakeAddin(const FakeAddin&) = delete;
    FakeAddin& operator=(const FakeAddin&) = delete;

    // The dictionaries of the requests received so far.
    std::vector<plist::Dict> requests() const {
        std::lock_guard lock(mu_);
        return requests_;
    }
    // The picture a request carried (its `image`), decoded; none without one.
    static std::shared_ptr<NSBitmapImageRep> picture(const plist::Dict& request) {
        const plist::Value whole(request);
        const plist::Value* image = whole.find("image");
        if (!image || !image->image()) return nullptr;
        std::string error;
        return cocoa::decodeTiff(image->image()->tiff, &error);
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            const ssize_t size = ::recv(c, nullptr, 0, MSG_PEEK | MSG_TRUNC);
            std::vector<std::uint8_t> packet(size > 0 ? std::size_t(size) : 0);
            const ssize_t n = ::recv(c, packet.data(), packet.size(), 0);
            packet.resize(n > 0 ? std::size_t(n) : 0);
            // The message id, then 'ocr_', the length and the archived dictionary.
            std::optional<plist::Dict> reply;
            if (packet.size() > 12)
                if (auto request = typedstream::unarchive(std::span(packet).subspan(12));
                    request && request->dict()) {
                    {
                        std::lock_guard lock(mu_);
                        requests_.push_back(*request->dict());
                    }
                    reply = answer_(*request->dict());
                }
            if (reply) {
                std::vector<std::uint8_t> framed(8, 0);
                const auto payload = typedstream::archive(plist::Value(*reply));
                framed.insert(framed.end(), payload.begin(), payload.end());
                ::send(c, framed.data(), framed.size(), MSG_NOSIGNAL);
            }
            ::close(c);
        }
    }

    Answer answer_;
    std::filesystem::path table_;
    std::string path_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    mutable std::mutex mu_;
    std::vector<plist::Dict> requests_;
    std::thread server_;
};

// Asks the add-in's availability once for the whole test program, with an add-in present that can
// read codes: the answer is kept for the life of the process, as on a machine with the add-in.
class AddinPresentEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        TempRoot root;
        FakeAddin addin(root.path(), FakeAddin::decoding(""));
        EXPECT_EQ(review::VelkoraAddin_isHalconAvaiable(), 1);
    }
};

} // namespace q7n::test
