// Addresses of local (Unix-domain) sockets, shared by the simulators, the event channel and the
// message port.
#pragma once

#include <sys/un.h>

#include <cstddef>
#include <string_view>

namespace q7n {

// Fills address for the socket at path. False when the path is empty or does not fit the
// address (the kernel would otherwise cut it and reach another socket).
bool localSocketAddress(std::string_view path, sockaddr_un& address);

// True when a live process has the socket at address bound: a connection of the given socket
// type succeeds. A socket file left behind by a dead process refuses, and may be replaced.
bool localSocketHeld(const sockaddr_un& address, int type);

// Widens the socket's send buffer so that one packet of the given size fits (a packet of a
// sequenced-packet socket must fit whole), as far as the system's limit allows. False when the
// buffer stays too small for it.
bool localSocketFitPacket(int fd, std::size_t bytes);

} // namespace q7n
