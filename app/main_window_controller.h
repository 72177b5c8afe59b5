// The main window's controller: it loads the main window's layout file and, once the window is
// there, starts the main window (its object and settings, then the operator's log-in and the idle
// timer). Its one instance is myMainWinQ7N.
#pragma once

#include <memory>
#include <string>

#include "platform/toolbox/quickdraw_types.h"

struct OpaqueWindowPtr;

namespace q7n::app {

class WinQ7NController {
public:
    explicit WinQ7NController(std::string layoutName);
    ~WinQ7NController();
    WinQ7NController(const WinQ7NController&) = delete;
    WinQ7NController& operator=(const WinQ7NController&) = delete;

    // The layout file the window is loaded from; empty: no window can be loaded.
    const std::string& layoutName() const { return layoutName_; }
    // Loads the window: the main window (gMainWin) with a port of the layout's size in the depth
    // the system draws in; a loaded window starts the controller (startUpQ7N).
    void loadWindow();
    bool isWindowLoaded() const { return loaded_; }
    // The controller's start-up: builds the main window's object and settings; when a check of it
    // set the quit code, asks the application to terminate.
    void startUpQ7N();
    // Whether the window has the robot layout; none of the layouts is the robot one.
    bool isRoboType() const { return false; }

private:
    std::string layoutName_;
    bool loaded_ = false;
    std::unique_ptr<OpaqueWindowPtr> window_;
    GWorldPtr port_ = nullptr;
};

// Whether the main window has the robot layout (false before the controller exists).
bool isRoboType();

} // namespace q7n::app
