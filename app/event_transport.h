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
//
// The run-loop timer does not fire while a nested loop waits inside another timer's round (the
// result banner inside the idle step, an alert, a modal wait), so the signals are also watched by
// the Qt event loops themselves (QuitSignalWatch): the pipe is a socket notifier, which every
// loop serves at every depth. While the Qt loops run, a quit is done in two steps so that nothing
// is torn down under code that still waits on the stack: the quit event runs at once (gQuit is set,
// which ends the banner and the waits that watch it) and every running event loop is asked to end;
// the termination (exitAppl) runs once the top level has control again (finishQuitEvent).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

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
// nothing for an empty list. `afterwards`, when given, is told the paths once the event has been
// handled.
void postOpenDocuments(std::vector<std::string> paths,
                       std::function<void(const std::vector<std::string>&)> afterwards = {});
// The same for the process arguments after the program's name.
void postLaunchArguments(int argc, char** argv,
                         std::function<void(const std::vector<std::string>&)> afterwards = {});

// True once a quit event has ended the application.
bool terminatedByQuitEvent();

// The read end of the signal pipe, readable once a signal came; -1 while the transport is closed.
int signalWakeFd();
// Handles the signals noted meanwhile (not the datagrams), from a loop at any depth; 1 when a quit
// event ran.
int pumpSignals();
// How a quit asks every running event loop to end. While it is set, the termination waits for
// finishQuitEvent; unset (no toolkit loop runs), the termination follows the quit event at once.
void setEndAllLoops(std::function<void()> endAllLoops);
// True while a quit event ran and its termination waits for the top level.
bool quitWaitsForTopLevel();
// Runs the termination a quit event left to the top level; true when it ran.
bool finishQuitEvent();

// While it lives (one at a time, after the Qt application object is made and the transport is
// open), the Qt event loops notice the quit signals at every depth and a quit ends all of them
// (QCoreApplication::exit, which also makes nested loops started afterwards return at once).
class QuitSignalWatch {
public:
    QuitSignalWatch();
    ~QuitSignalWatch();
    QuitSignalWatch(const QuitSignalWatch&) = delete;
    QuitSignalWatch& operator=(const QuitSignalWatch&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace q7n::app
