#include "ui/main_window.h"

#include <string>

#include "files/program_list.h"
#include "model/shell_state.h"
#include "platform/toolbox/window_toolkit.h"

namespace q7n::ui {

CMainWindow::CMainWindow() : CWindow(0) {}

CMainWindow::~CMainWindow() {
    if (gMainWin != nullptr) {
        std::string title = hooks::Hooks<WindowToolkitHooks>::get().windowTitle(gMainWin);
        UpdateProg(title.c_str());
    }
    SaveAllMemFiles();
    gMainWindowClass = nullptr;
    gMainWin = nullptr;
    deallocMainWindow();
}

} // namespace q7n::ui
