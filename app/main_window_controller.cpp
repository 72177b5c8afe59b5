#include "app/main_window_controller.h"

#include <cstring>

#include "app/app_delegate.h"
#include "app/main_window_setup.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/ui/dialog_items.h"
#include "ui/services/shell_state.h"

namespace q7n::app {

namespace {

struct LayoutSize {
    const char* name;
    short width;
    short height;
};

// The main window's content size of each layout.
constexpr LayoutSize kLayoutSizes[] = {
    {"VGA", 640, 480},    {"SXGA", 1280, 1024}, {"UXGA", 1600, 1200}, {"FHD", 1920, 1080},
    {"FHD2", 1920, 1080}, {"QXGA", 2048, 1536}, {"5M", 2560, 1920},
};

LayoutSize layoutSize(const std::string& name) {
    for (const LayoutSize& s : kLayoutSizes) {
        if (name == s.name) return s;
    }
    return {"", 0, 0};
}

} // namespace

WinQ7NController::WinQ7NController(std::string layoutName) : layoutName_(std::move(layoutName)) {}

WinQ7NController::~WinQ7NController() {
    if (window_ != nullptr) {
        hooks::Hooks<qd::MainWindowHooks>::get().windowPort = [](WindowRef) -> CGrafPtr { return nullptr; };
        if (gMainWin == window_.get()) gMainWin = nullptr;
    }
    if (port_ != nullptr) QDDisposeGWorld(port_);
}

void WinQ7NController::loadWindow() {
    const LayoutSize size = layoutSize(layoutName_);
    if (size.width == 0) return;
    window_ = std::make_unique<OpaqueWindowPtr>();
    window_->content = Rect{0, 0, size.height, size.width};
    window_->structure = Rect{short(-window_->titleBarHeight), 0, size.height, size.width};
    Rect bounds{0, 0, size.height, size.width};
    if (QDNewGWorld(&port_, requiredMainWindowDepth(), &bounds, nullptr, nullptr, 0) != 0) port_ = nullptr;
    WindowRef window = window_.get();
    GWorldPtr port = port_;
    hooks::Hooks<qd::MainWindowHooks>::get().windowPort = [window, port](WindowRef w) -> CGrafPtr {
        return w == window ? port : nullptr;
    };
    gMainWin = window;
    loaded_ = true;
    startUpQ7N();
}

void WinQ7NController::startUpQ7N() {
    CMainVuzoWindow();
    if (gQuit != 0) terminateApplication();
}

bool isRoboType() {
    return myMainWinQ7N != nullptr && myMainWinQ7N->isRoboType();
}

} // namespace q7n::app
