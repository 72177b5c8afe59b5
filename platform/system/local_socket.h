// Addresses of local (Unix-domain) sockets, shared by the simulators, the event channel and the
// message port.
#pragma once

#include <sys/un.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// Reads the one packet a connection of a port's owner brings, waiting up to patienceMs for it.
// False when none came in time, or it was empty, larger than maxBytes, or not read whole.
bool localSocketReceivePacket(int fd, int patienceMs, std::size_t maxBytes,
                              std::vector<std::uint8_t>& packet);

// Why a named port did not open.
enum class LocalPortRefusal { None, PathTooLong, InUse, Failed };

// Opens the listening sequenced-packet socket of a named port at path, open to this user only,
// with typeFlags (SOCK_NONBLOCK, ...) added to its type. A file at path that is no socket, or a
// socket a live process holds, is left alone; one a dead process left behind is replaced. The
// socket's descriptor, or -1 with the reason in refusal (errno tells a failure's cause).
int openLocalPort(const std::string& path, int backlog, int typeFlags, LocalPortRefusal& refusal);

} // namespace q7n
