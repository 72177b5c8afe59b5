// The simulated digitiser against a scripted far end: garbled answers, a segment name or size that
// cannot be right, a frame geometry out of range, and silence. Each ends in a clear failure, never
// a hang or a read outside the segment.
#include "camera/sim_camera_wire.h"
#include "camera/sim_digitiser.h"
#include "imaging/sharedmem/sharemem.h"
#include "platform/toolbox/quickdraw.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace q7n::camera {
namespace {

using namespace std::chrono_literals;
namespace wire = simwire;

// Answers each request of one connection with what `answer` makes of it (nothing: silence).
class ScriptedServer {
public:
    using Answer = std::function<bool(const wire::Request&, std::string& bytes)>;
    // The socket is bound and listening before the thread starts, so a client may connect as soon
    // as the constructor returns. One thread serves one connection; a second client would never be
    // accepted.
    explicit ScriptedServer(Answer answer) : answer_(std::move(answer)) {
        // The process id and this counter together give every server its own socket path, also
        // when several test processes run side by side.
        static int n = 0;
        path_ = (std::filesystem::temp_directory_path() /
                 ("q7n-scripted-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
                    .string();
        // A seqpacket socket keeps message boundaries: one recv takes one request and one send is
        // one answer, so a five-byte answer arrives as a short packet and not as the start of a
        // longer one.
        listen_ = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
        ::unlink(path_.c_str());
        EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(listen_, 1), 0);
        thread_ = std::thread([this] {
            const int c = ::accept(listen_, nullptr, nullptr);
            if (c < 0) return;
            wire::Request q;
            while (::recv(c, &q, sizeof q, 0) > 0) {
                std::string bytes;
                // With MSG_NOSIGNAL a client that has already hung up makes send fail instead of
                // raising SIGPIPE, which would end the whole test program.
                if (answer_(q, bytes)) (void)::send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            }
            ::close(c);
        });
    }
    // The shutdown wakes a thread still waiting in accept. A thread already in recv ends only when
    // the client closes its end, so the client must go first; the tests ensure this by declaring
    // the digitiser after the server.
    ~ScriptedServer() {
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        ::unlink(path_.c_str());
        if (thread_.joinable()) thread_.join();
    }
    const std::string& path() const { return path_; }

private:
    // Runs on the server's thread, so whatever it captures by reference must outlive the server.
    Answer answer_;
    std::string path_;
    int listen_ = -1;
    std::thread thread_;
};

std::string bytesOf(const wire::Reply& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// A Hello answer naming a real segment of the full size.
struct Segment {
    // The name depends on the process id alone, so only one Segment may be alive in a process at a
    // time.
    std::string name = "/q7nScriptedCamera." + std::to_string(::getpid());
    Segment() { EXPECT_EQ(createSharedMemory(name.c_str(), wire::kSegmentSize), 0); }
    ~Segment() { sharemem_unlink(name.c_str()); }
    // Echoes the request's sequence number and is valid in every field. Each case below spoils one
    // thing in it, so a refusal can be put down to that one thing.
    wire::Reply hello(const wire::Request& q) const {
        wire::Reply r;
        r.seq = q.seq;
        r.width = 640;
        r.height = 480;
        std::snprintf(r.segment, sizeof r.segment, "%s", name.c_str());
        r.segmentSize = wire::kSegmentSize;
        return r;
    }
};

TEST(SimDigitiser, AnOpeningAnswerThatCannotBeRightIsRefused) {
    Segment segment;
    struct Case {
        const char* what;
        std::function<std::string(const wire::Request&)> answer;
    } cases[] = {
        {"a short answer", [](const wire::Request&) { return std::string("hello"); }},
        {"another magic",
         [&](const wire::Request& q) {
             wire::Reply r = segment.hello(q);
             r.magic = 0x12345678;
             return bytesOf(r);
         }},
        {"a name with a folder",
         [&](const wire::Request& q) {
             wire::Reply r = segment.hello(q);
             std::snprintf(r.segment, sizeof r.segment, "/dev/shm/x");
             return bytesOf(r);
         }},
        {"a name that is not terminated",
         [&](const wire::Request& q) {
             // The field is filled to its last byte with no terminating zero, while the leading
             // slash keeps the start of the name plausible.
             wire::Reply r = segment.hello(q);
             std::memset(r.segment, 'x', sizeof r.segment);
             r.segment[0] = '/';
             return bytesOf(r);
         }},
        {"a segment too small for a frame",
         [&](const wire::Request& q) {
             // A 640 by 480 frame has 307200 pixels, so 4096 bytes could not hold it even at one
             // byte per pixel.
             wire::Reply r = segment.hello(q);
             r.segmentSize = 4096;
             return bytesOf(r);
         }},
        {"a segment that is not there",
         [&](const wire::Request& q) {
             // The name is well formed here, so the failure has to come from opening the segment
             // and not from checking the text.
             wire::Reply r = segment.hello(q);
             std::snprintf(r.segment, sizeof r.segment, "/q7nNoSuchSegment.%d", int(::getpid()));
             return bytesOf(r);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer server([&](const wire::Request& q, std::string& bytes) {
            bytes = c.answer(q);
            return true;
        });
        SimDigitiser d(server.path(), 500ms);
        EXPECT_NE(d.open(), 0);
        EXPECT_FALSE(d.connected());
    }
}

TEST(SimDigitiser, AFrameOutsideTheSegmentOrSilenceGivesNoFrame) {
    Segment segment;
    struct Case {
        const char* what;
        std::uint32_t width, height;
        bool answer;
        GrabResult want;
    } cases[] = {
        {"wider than the segment holds", 5000, 480, true, GrabResult::noFrame},
        {"taller than the segment holds", 640, 100000, true, GrabResult::noFrame},
        {"empty", 0, 0, true, GrabResult::noFrame},
        {"silence", 640, 480, false, GrabResult::notResponding},
        {"a good frame", 640, 480, true, GrabResult::frame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer server([&](const wire::Request& q, std::string& bytes) {
            wire::Reply r = segment.hello(q);
            // Only the grab is answered with the case's geometry. The opening keeps the valid 640
            // by 480, otherwise open would fail before the grab is reached.
            if (q.op == std::uint32_t(wire::Op::Grab)) {
                if (!c.answer) return false;
                r.width = c.width;
                r.height = c.height;
            }
            bytes = bytesOf(r);
            return true;
        });
        SimDigitiser d(server.path(), 500ms);
        ASSERT_EQ(d.open(), 0);
        GWorldPtr w = nullptr;
        Rect bounds{0, 0, 480, 640};
        ASSERT_EQ(NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0), noErr);
        // The grab may wait 300 ms. The limit of 2 s leaves room for a slow machine and still
        // catches a wait that ignores the timeout.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(d.grab(w, 300ms), c.want);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        DisposeGWorld(w);
    }
}

TEST(SimDigitiser, NobodyListeningFailsAtOnce) {
    SimDigitiser d((std::filesystem::temp_directory_path() / "q7n-nobody-here.sock").string());
    EXPECT_NE(d.open(), 0);
    GWorldPtr w = nullptr;
    EXPECT_EQ(d.grab(w, 5s), GrabResult::gone);
    // Starts at a value other than zero, so that the zero afterwards proves the failed read wrote
    // its result.
    UInt32 v = 7;
    EXPECT_EQ(d.readRegister(0x100, &v), kDigitiserFailed);
    EXPECT_EQ(v, 0u);
    // 200 characters do not fit into sun_path, which holds 108 on Linux, so this path can never be
    // a socket address.
    SimDigitiser tooLong(std::string(200, 'x'));
    EXPECT_NE(tooLong.open(), 0);
}

} // namespace
} // namespace q7n::camera
