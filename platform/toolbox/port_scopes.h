// Scope guards of the current drawing port: drawing code that switches to another port or offscreen
// world puts the caller's back on every way out, early returns included.
#pragma once

#include "platform/toolbox/quickdraw.h"

namespace q7n::qd {

// Keeps the current world and device, switches to world (when not null, with no device of its own)
// and brings the kept ones back.
class SavedGWorld {
public:
    explicit SavedGWorld(CGrafPtr world = nullptr) {
        GetGWorld(&port_, &device_);
        if (world) SetGWorld(world, nullptr);
    }
    ~SavedGWorld() { SetGWorld(port_, device_); }
    SavedGWorld(const SavedGWorld&) = delete;
    SavedGWorld& operator=(const SavedGWorld&) = delete;

private:
    CGrafPtr port_ = nullptr;
    GDHandle device_ = nullptr;
};

// What SavedPort does at its end when no port was current at its start: put "no port" back, so
// that drawing after the scope goes nowhere as before it; or leave the port current then as it is,
// for scopes into the main window whose callers go on drawing there without choosing a port.
enum class IfNoneWasCurrent { putBackNone, leaveAsIs };

// Keeps the current port, switches to port (when not null) and brings the kept one back. A window's
// port is given as `window ? window->port : nullptr`; switched() tells whether there was one to draw in.
class SavedPort {
public:
    explicit SavedPort(GrafPtr port = nullptr, IfNoneWasCurrent ifNone = IfNoneWasCurrent::putBackNone)
        : switched_(port != nullptr), ifNone_(ifNone) {
        GetPort(&saved_);
        if (port) SetPort(port);
    }
    ~SavedPort() {
        if (saved_ || ifNone_ == IfNoneWasCurrent::putBackNone) SetPort(saved_);
    }
    SavedPort(const SavedPort&) = delete;
    SavedPort& operator=(const SavedPort&) = delete;

    bool switched() const { return switched_; }

private:
    GrafPtr saved_ = nullptr;
    bool switched_ = false;
    IfNoneWasCurrent ifNone_ = IfNoneWasCurrent::putBackNone;
};

} // namespace q7n::qd
