// A stand-in for the peers on the line, none of which the machine has built: the remote-control
// receiver, the line controller, the result server, the placement line and the hour meter. It is
// registered as each of them for its life; each call runs the function the test gives (by default
// the peer does nothing and holds no button).
#pragma once

#include <functional>

#include "platform/ui/line_peers.h"

namespace q7n::test {

class LinePeersStandIn : public ui::RemoteControlReceiver,
                         public ui::LineController,
                         public ui::ResultServer,
                         public ui::PlacementLine,
                         public ui::HourMeter {
public:
    LinePeersStandIn() {
        ui::remoteControlReceivers().add(this);
        ui::lineControllers().add(this);
        ui::resultServers().add(this);
        ui::placementLines().add(this);
        ui::hourMeters().add(this);
    }
    ~LinePeersStandIn() override {
        ui::remoteControlReceivers().remove(this);
        ui::lineControllers().remove(this);
        ui::resultServers().remove(this);
        ui::placementLines().remove(this);
        ui::hourMeters().remove(this);
    }
    LinePeersStandIn(const LinePeersStandIn&) = delete;
    LinePeersStandIn& operator=(const LinePeersStandIn&) = delete;

    std::function<short()> onSerialButton = [] { return short(0); };
    std::function<void()> onClearSerialButton = [] {};
    std::function<void()> onRemoteAction = [] {};
    std::function<void()> onTcpEvents = [] {};
    std::function<void(unsigned long event)> onLineEvent = [](unsigned long) {};
    std::function<void(short action)> onResultServer = [](short) {};
    std::function<void(long action)> onPlacement = [](long) {};
    std::function<void()> onHourMeter = [] {};

    short serialButton() override { return onSerialButton(); }
    void clearSerialButton() override { onClearSerialButton(); }
    void action() override { onRemoteAction(); }
    void tcpEvents() override { onTcpEvents(); }
    void event(unsigned long event, void*) override { onLineEvent(event); }
    void handleAction(short action, void*) override { onResultServer(action); }
    void boardTransfer(long action) override { onPlacement(action); }
    void idle() override { onHourMeter(); }
};

} // namespace q7n::test
