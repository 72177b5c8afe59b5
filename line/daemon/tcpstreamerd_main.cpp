// tcpstreamerd PARENT-PID: the review server's streamer daemon (see streamer_daemon.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "line/daemon/streamer_daemon.h"

// Runs the streamer daemon and returns its exit status. With no argument, or one that strtol reads
// as 0, parent is 0 and the daemon is not tied to the life of any process.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: tcpstreamerd [PARENT-PID]\n"
                    "Holds the review server's TCP connection for the inspection system and ends with it.\n");
        return 0;
    }
    if (argc > 2) {
        std::fprintf(stderr, "tcpstreamerd: wrong command line; see tcpstreamerd --help\n");
        return 2;
    }
    const long parent = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
    return q7n::line::daemon::runStreamerDaemon(pid_t(parent));
}
