// The scripted operator of the alert tests (platform/system/tests/scripted_presenter.h), who also
// closes the large error window with its OK button.
#pragma once

#include <string>
#include <vector>

#include "platform/system/tests/scripted_presenter.h"
#include "platform/ui/big_error_window.h"

namespace q7n::test {

class ScriptedAlertPresenter : public ScriptedOperator {
public:
    explicit ScriptedAlertPresenter(FakeClock& clock) : ScriptedOperator(clock) {
        hooks::Hooks<ui::AlertHooks>::get().runErrorWindow = [this](ui::MyErrorWindow& window,
                                                                    ui::ModalSession& session) {
            return runErrorWindow(window, session);
        };
    }

    std::vector<std::string> errorWindowMessages;

    int runErrorWindow(ui::MyErrorWindow& window, ui::ModalSession& session) {
        errorWindowMessages.push_back(window.view().message());
        runloop::RunLoop::main().fireDueTimers();
        window.okAction();
        return session.code();
    }
};

} // namespace q7n::test
