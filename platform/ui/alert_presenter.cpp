#include "platform/ui/alert_presenter.h"

#include "platform/log/debug_log.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/big_error_window.h"

namespace q7n::ui {
namespace {

// No operator to ask: the alert goes to the log and takes its default answer.
int logRunModal(const AlertPanel& panel, ModalSession& session) {
    DebugPrintfWithTime("[alert] %s", panel.message.c_str());
    if (session.stopped()) return session.code();
    return panel.buttons.empty() ? 1 : panel.buttons.front().code;
}

int logRunErrorWindow(MyErrorWindow& window, ModalSession& session) {
    DebugPrintfWithTime("[alert] %s", window.view().message().c_str());
    window.okAction();
    return session.code();
}

// With this layer in the program the headless alerts reach the log and the error window's OK.
[[maybe_unused]] const bool kHeadlessToLog = [] {
    auto& hooks = q7n::hooks::Hooks<AlertHooks>::get();
    hooks.runModal.setNotConfigured(logRunModal);
    hooks.runErrorWindow.setNotConfigured(logRunErrorWindow);
    return true;
}();

} // namespace

} // namespace q7n::ui

Q7N_HOOK_BAG(q7n::ui::AlertServices)
