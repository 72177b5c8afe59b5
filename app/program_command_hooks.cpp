// What the program commands and the menus register at start-up: the main window as the program
// files see it (its title after a load or save, its proxy file, its mode, its port), the key
// handling's and the idle step's calls of the commands, and the toolkit's menu calls.
#include "app/app_delegate.h"
#include "app/idle_step.h"
#include "app/main_window_functions.h"
#include "app/menu_dispatch.h"
#include "app/program_commands.h"
#include "files/file_hooks.h"
#include "model/shell_state.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/window_toolkit.h"
#include "ui/shell_port.h"

namespace q7n::app {

namespace {

// The title of a window and, for the main window, the title the operator sees.
void titleWindow(WindowRef window, std::string_view title) {
    hooks::Hooks<WindowToolkitHooks>::get().setWindowTitle(window, title);
    if (window != nullptr && window == gMainWin) mainWindowTitle();
}

} // namespace

void registerProgramCommands() {
    auto& window = hooks::Hooks<files::MainWindowFileHooks>::get();
    window.titleWindow = titleWindow;
    window.setMainWindowProxy = [](WindowRef w, const FSSpec* file) { SetMainWindowProxy(w, file); };
    window.setNSWindowTitle = [](std::string_view, long) { mainWindowTitle(); };
    window.windowSaved = [](WindowRef w, const FSSpec& file) {
        titleWindow(w, std::string(reinterpret_cast<const char*>(file.name + 1), file.name[0]));
        SetMainWindowProxy(w, &file);
    };
    hooks::Hooks<files::InspectionFileHooks>::get().nowRun = [] { return long(gNowRun); };
    hooks::Hooks<files::BoardViewFileHooks>::get().editMode = [] { return gEditMode != 0; };

    auto& shell = ui::shellPort();
    shell.adjustEjectMenu = [] { adjustEjectMenu(); };
}

} // namespace q7n::app
