/*
 * Builds addresses for Unix-domain sockets, opens listening ports on them and moves whole packets
 * over their connections. Opening a port checks the path first, then clears away a stale socket
 * file, and only then binds and listens, since bind fails on a path that exists. The functions
 * share no state; descriptors go back to the caller, who closes them.
 */
#include "platform/system/local_socket.h"

#include <climits>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>

namespace q7n {

bool localSocketAddress(std::string_view path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // One byte stays free for the closing zero: with Linux's 108-byte sun_path, 107 bytes fit and
    // 108 are refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    address.sun_path[path.size()] = 0;
    return true;
}

bool localSocketHeld(const sockaddr_un& address, int type) {
    const int probe = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool held = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return held;
}

bool localSocketFitPacket(int fd, std::size_t bytes) {
    // Room for the kernel's own bookkeeping of the packet beside its bytes.
    constexpr std::size_t kOverhead = 64 * 1024;
    int size = 0;
    socklen_t length = sizeof size;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &length) != 0) return false;
    if (std::size_t(size) >= bytes + kOverhead) return true;
    // Keeps the sum within an int even after the kernel's doubling.
    if (bytes > std::size_t(INT_MAX / 2) - kOverhead) return false;
    // The kernel doubles what it is asked for and caps it at its limit.
    const int wanted = int(bytes + kOverhead);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
    // The request's own result doesn't matter; the size read back decides. For 200000 bytes 265536
    // are wanted; a limit of 212992 gives 425984, which is enough.
    length = sizeof size;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &length) != 0) return false;
    return std::size_t(size) >= bytes + kOverhead;
}

bool localSocketReceivePacket(int fd, int patienceMs, std::size_t maxBytes,
                              std::vector<std::uint8_t>& packet) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, patienceMs) <= 0) return false;
    // Peeking with MSG_TRUNC yields the packet's full length without consuming it, so an oversized
    // one is refused before any memory is set aside.
    const ssize_t size = ::recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    if (size <= 0 || std::size_t(size) > maxBytes) return false;
    packet.resize(std::size_t(size));
    return ::recv(fd, packet.data(), packet.size(), 0) == size;
}

int openLocalPort(const std::string& path, int backlog, int typeFlags, LocalPortRefusal& refusal) {
    refusal = LocalPortRefusal::None;
    sockaddr_un address{};
    if (!localSocketAddress(path, address)) {
        refusal = LocalPortRefusal::PathTooLong;
        return -1;
    }
    struct stat st {};
    // lstat doesn't follow a symbolic link, so a link counts as a non-socket and stays.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || localSocketHeld(address, SOCK_SEQPACKET)) {
            refusal = LocalPortRefusal::InUse;
            return -1;
        }
        ::unlink(path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | typeFlags, 0);
    if (fd < 0) {
        refusal = LocalPortRefusal::Failed;
        return -1;
    }
    // Only this user may connect: the socket is made without access for others.
    const mode_t oldMask = ::umask(0177);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(oldMask);
    if (!bound || ::listen(fd, backlog) != 0) {
        const int cause = errno;
        ::close(fd);
        // Without a successful bind, the file at path isn't ours to remove.
        if (bound) ::unlink(path.c_str());
        errno = cause;
        refusal = LocalPortRefusal::Failed;
        return -1;
    }
    return fd;
}

} // namespace q7n
