#include "platform/ui/line_peers.h"

namespace q7n::ui {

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
    for (RemoteControlReceiver* r : remoteControlReceivers().all()) {
        q7n::hooks::countListenerCall("linePeers.remoteControl.serialButton");
        if (const short button = r->serialButton(); button != 0) return button;
    }
    return 0;
}

void clearRemoteSerialButton() {
    remoteControlReceivers().tell("linePeers.remoteControl.clearSerialButton",
                                  [](RemoteControlReceiver& r) { r.clearSerialButton(); });
}

void tellRemoteControlAction() {
    remoteControlReceivers().tell("linePeers.remoteControl.action",
                                  [](RemoteControlReceiver& r) { r.action(); });
}

void tellLineTcpEvents() {
    lineControllers().tell("linePeers.lineController.tcpEvents", [](LineController& c) { c.tcpEvents(); });
}

void tellLineEvent(unsigned long event, void* data) {
    lineControllers().tell("linePeers.lineController.event",
                           [&](LineController& c) { c.event(event, data); });
}

void tellResultServers(short action, void* data) {
    resultServers().tell("linePeers.resultServer.handleAction",
                         [&](ResultServer& s) { s.handleAction(action, data); });
}

void tellPlacementLines(long action) {
    placementLines().tell("linePeers.placementLine.handleAction",
                          [&](PlacementLine& p) { p.boardTransfer(action); });
}

void tellHourMeters() {
    hourMeters().tell("linePeers.hourMeter.idle", [](HourMeter& m) { m.idle(); });
}

} // namespace q7n::ui
