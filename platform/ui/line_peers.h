// The peers beside the machine that take their share of the idle step and hear its moments: the
// remote-control receiver, the line controller's link, the customer result server's interface, the
// placement line's interface and the hour meter. Each registers here when it starts and is
// configured and unregisters when it stops; the idle step, the waits, the alerts, the run and the
// machine tell the registered ones. With none registered nothing is called: a machine without
// those peers (none of them is built yet) pays nothing in its idle step.
//
// Every call to a registered peer counts as a call upward (countListenerCall, under
// "linePeers.<peer>.<call>"). Registered, called and unregistered on the main thread.
#pragma once

#include "platform/system/listener_list.h"

namespace q7n::ui {

// The remote-control receiver: a machine button it emulates (0 none) and clearing it, and its own
// part of the idle step.
class RemoteControlReceiver {
public:
    virtual ~RemoteControlReceiver() = default;
    virtual short serialButton() = 0;
    virtual void clearSerialButton() = 0;
    virtual void action() = 0;
};

// The line controller's link: its network events in the idle step, and an event of the machine
// (among them 1 ready, 5 inspecting, 6 a board done, 7 an error, 9 and 10 an alert opened and
// closed).
class LineController {
public:
    virtual ~LineController() = default;
    virtual void tcpEvents() = 0;
    virtual void event(unsigned long event, void* data) = 0;
};

// The customer result server's interface: an action (0 busy, 1 ready, 3 a good board, 4 a bad
// one, 5 the idle step's turn).
class ResultServer {
public:
    virtual ~ResultServer() = default;
    virtual void handleAction(short action, void* data) = 0;
};

// The placement line's interface: an action of the board transfer.
class PlacementLine {
public:
    virtual ~PlacementLine() = default;
    virtual void boardTransfer(long action) = 0;
};

// The hour meter: a tick of the main window's idle timer.
class HourMeter {
public:
    virtual ~HourMeter() = default;
    virtual void idle() = 0;
};

// The registered peers of one kind, in the order they registered.
template <class Peer> using PeerList = q7n::hooks::ListenerList<Peer>;

PeerList<RemoteControlReceiver>& remoteControlReceivers();
PeerList<LineController>& lineControllers();
PeerList<ResultServer>& resultServers();
PeerList<PlacementLine>& placementLines();
PeerList<HourMeter>& hourMeters();

// The button a registered receiver emulates (the first that has one); 0 with none.
short remoteSerialButton();
// Clears the emulated button of every receiver.
void clearRemoteSerialButton();
// The receivers' part of the idle step.
void tellRemoteControlAction();
// The line controllers' part of the idle step, and a line event.
void tellLineTcpEvents();
void tellLineEvent(unsigned long event, void* data = nullptr);
// An action for the result servers.
void tellResultServers(short action, void* data = nullptr);
// An action for the placement lines.
void tellPlacementLines(long action);
// A tick of the idle timer for the hour meters.
void tellHourMeters();

} // namespace q7n::ui
