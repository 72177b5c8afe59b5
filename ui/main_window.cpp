/*
 * Ties the main window's globals to the life of its object. The destructor needs gMainWin for the
 * title, so it updates the program entry and saves the memory files before clearing the globals
 * and releasing the glue.
 */
#include "ui/main_window.h"

#include <string>

#include "files/program_list.h"
#include "model/shell_state.h"
#include "ui/window_glue.h"

namespace q7n::ui {

CMainWindow::CMainWindow() : CWindow(0) {
    gMainMode = 0;
}

CMainWindow::~CMainWindow() {
    if (gMainWin != nullptr) {
        const std::string title = windowTitleUtf8(gMainWin).value_or(std::string());
        UpdateProg(title.c_str());
    }
    SaveAllMemFiles();
    gMainWindowClass = nullptr;
    gMainWin = nullptr;
    gMainMode = 0;
    deallocMainWindow();
}

SInt32 CMainWindow::mainMode() const {
    return gMainMode;
}

void CMainWindow::setMainMode(SInt32 mode) {
    gMainMode = mode;
}

} // namespace q7n::ui
