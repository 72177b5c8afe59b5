// The main window's object of the window framework. Its one instance is gMainWindowClass
// (model/shell_state.h), made by the main window set-up and deleted at exit.
#pragma once

#include "platform/base/mac_types.h"
#include "ui/window.h"
#include "ui/window_glue.h"

namespace q7n::ui {

class CMainWindow : public CWindow {
public:
    // Built on the base with window resource 0; main mode 0.
    CMainWindow();
    // When gMainWin exists, brings the program list entry of the window's program up to date;
    // saves every memory file; clears gMainWindowClass and gMainWin; releases the main window glue.
    ~CMainWindow() override;

    // Main mode: 0 normal, 1 NC-data teaching, 2 marker editing, 3 pack editing (kept in
    // gMainMode, model/shell_state.h, for the layers below the window).
    SInt32 mainMode() const;
    void setMainMode(SInt32 mode);
    // The object handle chosen in NC teaching.
    Handle ncTeachObject() const { return fNcTeachObject; }
    void setNcTeachObject(Handle object) { fNcTeachObject = object; }

private:
    Handle fNcTeachObject = nullptr;
};

} // namespace q7n::ui
