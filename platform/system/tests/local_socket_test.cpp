#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/system/local_socket.h"
#include "tests/support/test_support.h"

namespace {

TEST(LocalSocket, AddressRefusesPathsTheKernelWouldCut) {
    const std::size_t room = sizeof(sockaddr_un::sun_path);
    struct Case {
        std::string path;
        bool fits;
    } cases[] = {
        {"", false},
        {"/tmp/a", true},
        {"/" + std::string(room - 2, 'x'), true}, // the terminator just fits
        {"/" + std::string(room - 1, 'x'), false},
    };
    for (const auto& c : cases) {
        sockaddr_un address;
        std::memset(&address, 0x55, sizeof address);
        EXPECT_EQ(q7n::localSocketAddress(c.path, address), c.fits) << c.path.size();
        if (c.fits) {
            EXPECT_EQ(address.sun_family, AF_UNIX);
            EXPECT_STREQ(address.sun_path, c.path.c_str());
        }
    }
}

TEST(LocalSocket, HeldOnlyWhileABoundSocketListens) {
    q7n::test::TempRoot root;
    const std::string path = (root.path() / "held.sock").string();
    sockaddr_un address;
    ASSERT_TRUE(q7n::localSocketAddress(path, address));
    EXPECT_FALSE(q7n::localSocketHeld(address, SOCK_DGRAM)); // no file at all

    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(q7n::localSocketHeld(address, SOCK_DGRAM));
    EXPECT_FALSE(q7n::localSocketHeld(address, SOCK_SEQPACKET)); // another kind of socket

    ::close(fd); // the file stays behind, as after a crash
    EXPECT_FALSE(q7n::localSocketHeld(address, SOCK_DGRAM));
}

TEST(LocalSocket, APortOpensOverWhatADeadProcessLeftButNeverOverALiveOneOrAFile) {
    using q7n::LocalPortRefusal;
    q7n::test::TempRoot root;
    const std::string path = (root.path() / "port").string();
    LocalPortRefusal refusal{};

    const int first = q7n::openLocalPort(path, 4, SOCK_NONBLOCK, refusal);
    ASSERT_GE(first, 0);
    EXPECT_EQ(refusal, LocalPortRefusal::None);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // this user only

    // A second owner while the first listens: refused, and the first still holds its port.
    EXPECT_EQ(q7n::openLocalPort(path, 4, 0, refusal), -1);
    EXPECT_EQ(refusal, LocalPortRefusal::InUse);
    sockaddr_un address;
    ASSERT_TRUE(q7n::localSocketAddress(path, address));
    EXPECT_TRUE(q7n::localSocketHeld(address, SOCK_SEQPACKET));

    // The first owner gone without removing its file, as after a crash: the port is taken over.
    ::close(first);
    const int second = q7n::openLocalPort(path, 4, 0, refusal);
    EXPECT_GE(second, 0);
    EXPECT_TRUE(q7n::localSocketHeld(address, SOCK_SEQPACKET));
    ::close(second);

    // Something else under that name is left as it is.
    const std::string file = (root.path() / "file").string();
    std::ofstream(file) << "keep";
    EXPECT_EQ(q7n::openLocalPort(file, 4, 0, refusal), -1);
    EXPECT_EQ(refusal, LocalPortRefusal::InUse);
    std::string kept;
    std::ifstream(file) >> kept;
    EXPECT_EQ(kept, "keep");

    EXPECT_EQ(q7n::openLocalPort("/" + std::string(sizeof(sockaddr_un::sun_path), 'x'), 4, 0, refusal), -1);
    EXPECT_EQ(refusal, LocalPortRefusal::PathTooLong);
}

} // namespace
