/*
 * Keeps one process-wide list for each kind of peer and passes the program's calls on to whoever
 * is registered in it. The tell functions go through tellAll, each under a fixed call name, and
 * bring nothing back. remoteSerialButton is the exception: it asks the receivers and carries an
 * answer out.
 */
#include "platform/ui/line_peers.h"

namespace q7n::ui {

// The list is built on the first call, so a peer can register even during static initialisation,
// whatever the order of the source files.
PeerList<RemoteControlReceiver>& remoteControlReceivers() {
    static PeerList<RemoteControlReceiver> peers;
    return peers;
}

PeerList<LineController>& lineControllers() {
    static PeerList<LineController> peers;
    return peers;
}

PeerList<ResultServer>& resultServers() {
    static PeerList<ResultServer> peers;
    return peers;
}

PeerList<PlacementLine>& placementLines() {
    static PeerList<PlacementLine> peers;
    return peers;
}

PeerList<HourMeter>& hourMeters() {
    static PeerList<HourMeter> peers;
    return peers;
}

short remoteSerialButton() {
    short button = 0;
    remoteControlReceivers().anyAnswers("linePeers.remoteControl.serialButton",
                                        [&](RemoteControlReceiver& r) {
                                            // The captured variable carries the number out, while
                                            // the returned bool ends the search at the first
                                            // non-zero button. A receiver answering 0 lets the
                                            // next be asked, so 0 remains only when none has a
                                            // button.
                                            button = r.serialButton();
                                            return button != 0;
                                        });
    return button;
}

void clearRemoteSerialButton() {
    remoteControlReceivers().tellAll("linePeers.remoteControl.clearSerialButton",
                                     [](RemoteControlReceiver& r) { r.clearSerialButton(); });
}

void tellRemoteControlAction() {
    remoteControlReceivers().tellAll("linePeers.remoteControl.action",
                                     [](RemoteControlReceiver& r) { r.action(); });
}

void tellLineTcpEvents() {
    lineControllers().tellAll("linePeers.lineController.tcpEvents", [](LineController& c) { c.tcpEvents(); });
}

void tellLineEvent(unsigned long event, void* data) {
    lineControllers().tellAll("linePeers.lineController.event",
                              [&](LineController& c) { c.event(event, data); });
}

void tellResultServers(short action, void* data) {
    resultServers().tellAll("linePeers.resultServer.handleAction",
                            [&](ResultServer& s) { s.handleAction(action, data); });
}

void tellPlacementLines(long action) {
    placementLines().tellAll("linePeers.placementLine.handleAction",
                             [&](PlacementLine& p) { p.boardTransfer(action); });
}

void tellHourMeters() {
    hourMeters().tellAll("linePeers.hourMeter.idle", [](HourMeter& m) { m.idle(); });
}

} // namespace q7n::ui
