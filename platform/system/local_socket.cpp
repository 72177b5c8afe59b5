#include "platform/system/local_socket.h"

#include <climits>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace q7n {

bool localSocketAddress(std::string_view path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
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
    if (bytes > std::size_t(INT_MAX / 2) - kOverhead) return false;
    // The kernel doubles what it is asked for and caps it at its limit.
    const int wanted = int(bytes + kOverhead);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
    length = sizeof size;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &length) != 0) return false;
    return std::size_t(size) >= bytes + kOverhead;
}

} // namespace q7n
