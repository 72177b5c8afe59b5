// A scripted operator for alert tests: answers each panel with the button the test queued, after
// letting the run loop's timers fire for a number of 0.1 s rounds on a fake clock. It fills the
// one alert seam for its lifetime.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/alert_hook.h"
#include "platform/system/run_loop.h"
#include "tests/support/test_support.h"

namespace q7n::test {

class ScriptedOperator {
public:
    struct Answer {
        int button = 0; // index into the panel's buttons
        int rounds = 0; // 0.1 s rounds of the run loop before the answer
    };

    // Registers itself for its lifetime; the clock is advanced between rounds.
    explicit ScriptedOperator(FakeClock& clock) : clock_(clock) {
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession& session) {
            return runModal(panel, session);
        };
    }
    ScriptedOperator(const ScriptedOperator&) = delete;
    ScriptedOperator& operator=(const ScriptedOperator&) = delete;

    void answer(int button, int rounds = 0) { answers_.push_back({button, rounds}); }
    // Called when a panel appears (to look at the state of the program while it is open).
    std::function<void(const ui::AlertPanel&)> onShow;

    std::vector<ui::AlertPanel> shown;

    int runModal(const ui::AlertPanel& panel, ui::ModalSession& session) {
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

private:
    hooks::Hooks<ui::AlertHooks>::Scoped restore_;
    FakeClock& clock_;
    std::deque<Answer> answers_;
};

} // namespace q7n::test
