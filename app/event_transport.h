// How the application's events reach it on this system, and where they are handled.
//
// - The private events arrive as datagrams (app/event_datagram.h) on a socket of the runtime
//   folder, readable and writable by this user only. A datagram that is refused is logged with
//   its reason and changes nothing.
// - SIGTERM and SIGINT are the quit event. Their handler only notes the signal (a flag and one
//   byte on a pipe); the quit itself runs on the main thread like every other event.
// - The file arguments of the command line become one open-documents event, delivered on the
//   run loop once it runs.
//
// Everything that arrived is handled on the main thread by pumpEventTransport, which a repeating
// run-loop timer calls, in arrival order: datagrams first, then the signals noted meanwhile. A
// quit event ends the application: the idle is blocked for good, exitAppl runs and the event
// loop ends with status 0.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace q7n::app {

// "<runtime folder>/Q7NX_OLT.events".
std::filesystem::path eventSocketPath();

// Opens the socket and the signal pipe, installs the signal handlers and the reading timer;
// true when open (or already open). A socket that another live process holds is left alone (the
// transport stays closed); a stale one is replaced.
bool openEventTransport();
// Closes the socket (removing its file) and the pipe, puts the signals' earlier handlers back and
// stops the timer.
void closeEventTransport();
bool eventTransportOpen();

// Handles everything that has arrived; the number of events handled.
int pumpEventTransport();

// Posts one open-documents event with these paths, delivered on the run loop's next round;
// nothing for an empty list.
void postOpenDocuments(std::vector<std::string> paths);
// The same for the process arguments after the program's name.
void postLaunchArguments(int argc, char** argv);

// True once a quit event has ended the application.
bool terminatedByQuitEvent();

} // namespace q7n::app
