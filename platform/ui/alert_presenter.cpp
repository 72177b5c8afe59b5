#include "platform/ui/alert_presenter.h"

#include "platform/log/debug_log.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/big_error_window.h"

namespace q7n::ui {
namespace {

// No operator to ask: the alert goes to the log and takes its default answer.
class HeadlessPresenter final : public AlertPresenter {
public:
    int runModal(const AlertPanel& panel, ModalSession& session) override {
        DebugPrintfWithTime("[alert] %s", panel.message.c_str());
        if (session.stopped()) return session.code();
        return panel.buttons.empty() ? 1 : panel.buttons.front().code;
    }
    int runErrorWindow(MyErrorWindow& window, ModalSession& session) override {
        DebugPrintfWithTime("[alert] %s", window.view().message().c_str());
        window.okAction();
        return session.code();
    }
};

HeadlessPresenter gHeadless;
AlertPresenter* gPresenter = nullptr;
AlertServices gServices;

} // namespace

void setAlertPresenter(AlertPresenter* presenter) {
    gPresenter = presenter;
}
AlertPresenter& alertPresenter() {
    return gPresenter ? *gPresenter : gHeadless;
}

void setAlertServices(AlertServices services) {
    gServices = std::move(services);
}
const AlertServices& alertServices() {
    return gServices;
}

} // namespace q7n::ui
