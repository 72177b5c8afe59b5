#include "sim/raw_pty.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>

#include <cerrno>
#include <system_error>

namespace q7n::sim {

RawPty openRawPty(bool nonBlockingMaster) {
    RawPty pty;
    char name[256] = {};
    if (::openpty(&pty.master, &pty.slave, name, nullptr, nullptr) != 0)
        throw std::system_error(errno, std::generic_category(), "openpty");
    pty.slavePath = name;
    ::fcntl(pty.master, F_SETFD, FD_CLOEXEC);
    ::fcntl(pty.slave, F_SETFD, FD_CLOEXEC);
    // Bytes pass as they are, both ways: both ends share the one terminal setting.
    termios raw{};
    if (::tcgetattr(pty.slave, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(pty.slave, TCSANOW, &raw);
    }
    if (nonBlockingMaster) ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    return pty;
}

} // namespace q7n::sim
