#include "platform/system/local_socket.h"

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

} // namespace q7n
