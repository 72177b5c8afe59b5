// A scripted operator for alert tests: answers each panel with the button the test queued, after
// letting the run loop's timers fire for a number of 0.1 s rounds on a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/run_loop.h"
#include "platform/ui/alert_presenter.h"
#include "platform/ui/big_error_window.h"
#include "tests/support/test_support.h"

namespace q7n::test {

class ScriptedAlertPresenter : public ui::AlertPresenter {
public:
    struct Answer {
        int button = 0; // index into the panel's buttons
        int rounds = 0; // 0.1 s rounds of the run loop before the answer
    };

    // Registers itself for its lifetime; the clock is advanced between rounds.
    explicit ScriptedAlertPresenter(FakeClock& clock) : clock_(clock) { ui::setAlertPresenter(this); }
    ~ScriptedAlertPresenter() override { ui::setAlertPresenter(nullptr); }
    ScriptedAlertPresenter(const ScriptedAlertPresenter&) = delete;
    ScriptedAlertPresenter& operator=(const ScriptedAlertPresenter&) = delete;

    void answer(int button, int rounds = 0) { answers_.push_back({button, rounds}); }
    // Called when a panel appears (to look at the state of the program while it is open).
    std::function<void(const ui::AlertPanel&)> onShow;

    std::vector<ui::AlertPanel> shown;
    std::vector<std::string> errorWindowMessages;

    int runModal(const ui::AlertPanel& panel, ui::ModalSession& session) override {
        shown.push_back(panel);
        if (onShow) onShow(panel);
        Answer a;
        if (!answers_.empty()) {
            a = answers_.front();
            answers_.pop_front();
        }
        for (int round = 0;; ++round) {
            runloop::RunLoop::main().fireDueTimers();
            if (session.stopped()) return session.code();
            if (round >= a.rounds) break;
            clock_.advanceMicros(100'000);
        }
        if (a.button < 0 || a.button >= int(panel.buttons.size())) {
            ADD_FAILURE() << "no button " << a.button << " on the panel \"" << panel.message << "\"";
            return 0;
        }
        return panel.buttons[std::size_t(a.button)].code;
    }

    int runErrorWindow(ui::MyErrorWindow& window, ui::ModalSession& session) override {
        errorWindowMessages.push_back(window.view().message());
        runloop::RunLoop::main().fireDueTimers();
        window.okAction();
        return session.code();
    }

private:
    FakeClock& clock_;
    std::deque<Answer> answers_;
};

} // namespace q7n::test
