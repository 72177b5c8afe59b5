// The streamer daemon: holds one TCP connection to the review server for the system, which talks to
// it through its message port (the requests of line/streamer_client.h).
//
// What it keeps: every byte the system handed over, until the server confirms it. The system places
// numbered marks at the end of what it sent ('addM') and releases the data before a mark once the
// server echoed it ('trun'). After a connection drops, and "reconnectTime" seconds later a new one
// is made, the daemon writes again from the oldest byte not yet confirmed: a cut loses no message
// (the server may see a message twice). Unwritten data is held up to 64 MiB, written but unconfirmed
// data up to 256 MiB more; a send beyond that takes what fits (the system retries the rest).
//
// It ends with the process that started it (the parent's id is its argument), on 'quit', and when
// another daemon already holds its port; a port file left by a killed daemon is replaced.
#pragma once

#include <sys/types.h>

namespace q7n::line::daemon {

inline constexpr unsigned long long kMaxUnwritten = 64ull << 20;
inline constexpr unsigned long long kMaxUnconfirmed = 256ull << 20;

// Serves the port until told to quit or the parent is gone; the exit status.
int runStreamerDaemon(pid_t parent);

} // namespace q7n::line::daemon
