// A stand-in for the main window's command row: registered for its life, each call runs the
// function the test gives (by default the row switches nothing on and no command is active).
#pragma once

#include <functional>

#include "platform/ui/command_buttons.h"

namespace q7n::test {

class CommandButtonsStandIn : public ui::CommandButtons {
public:
    CommandButtonsStandIn() { ui::commandButtons().add(this); }
    ~CommandButtonsStandIn() override { ui::commandButtons().remove(this); }
    CommandButtonsStandIn(const CommandButtonsStandIn&) = delete;
    CommandButtonsStandIn& operator=(const CommandButtonsStandIn&) = delete;

    std::function<void()> onRun = [] {};
    std::function<void()> onStop = [] {};
    std::function<void()> onPause = [] {};
    std::function<short()> onCommandJob = [] { return short(0); };
    std::function<short(short number)> onGetHilite = [](short) { return short(0); };
    std::function<void(short number, short state)> onHilite = [](short, short) {};

    void activeRunButton() override { onRun(); }
    void activeStopButton() override { onStop(); }
    void activePauseButton() override { onPause(); }
    short activeCommandJob() override { return onCommandJob(); }
    short getHilite(short number) override { return onGetHilite(number); }
    void hiliteButton(short number, short state) override { onHilite(number, state); }
};

} // namespace q7n::test
