#include "ui/main_window.h"

#include "ui/services/shell_state.h"

namespace q7n::ui {

CMainWindow::CMainWindow() : CWindow(0) {}

CMainWindow::~CMainWindow() {
    gMainWindowClass = nullptr;
    gMainWin = nullptr;
}

} // namespace q7n::ui
