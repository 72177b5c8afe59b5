// The input-state service: the keys, mouse button, mouse position, button events and cursor that
// the older code polls (GetKeys, Button, StillDown, GetMouse) instead of waiting for events.
//
// One application-wide event filter of the window toolkit feeds it through InputFeed as events
// arrive; tests feed it from a script. Polling loops call poll() once a round, which runs the
// registered pump: the application processes its pending window-system events there (so that a
// loop waiting for the button sees it change), a test applies the scripted input that is due on
// its fake clock. Without a pump nothing changes while a loop spins, which is why every loop of
// the system that polls also sleeps on the clock.
//
// Positions are global (screen) coordinates, v downwards from the top of the main screen.
// Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "platform/base/mac_types.h"
#include "platform/toolbox/events.h"

// The toolbox's key map: 128 key states, key code k at bit k mod 8 of byte k / 8, read by the
// system as four big-endian 32-bit words.
using KeyMap = UInt32[4];

namespace q7n::input {

inline constexpr int kKeyCount = 128;

// What the event filter calls.
class InputFeed {
public:
    virtual ~InputFeed() = default;
    // A key went down or up (virtual key code 0 … 127; others are ignored).
    virtual void keyPressed(int keyCode) = 0;
    virtual void keyReleased(int keyCode) = 0;
    // The left mouse button went down or up at a global position; each is also queued as a
    // mouse-down or mouse-up event for the calls that take events.
    virtual void buttonPressed(Point global) = 0;
    virtual void buttonReleased(Point global) = 0;
    virtual void mouseMoved(Point global) = 0;
    // The keyboard's current script (0 Roman).
    virtual void keyboardScriptChanged(short script) = 0;
    // Focus left the application: every key and the button count as released.
    virtual void allReleased() = 0;
};

// What the window toolkit does for the service: show a numbered cursor, move the mouse, switch
// the keyboard to the Roman script. Each is optional.
struct InputHooks {
    std::function<void(short cursorNumber)> showCursor;
    std::function<void(Point global)> moveMouse;
    std::function<void()> selectRomanScript;
};

struct ButtonEvent {
    EventKind what = nullEvent; // mouseDown or mouseUp
    Point where{};              // global
    UInt32 when = 0;            // ticks
};

class InputState final : public InputFeed {
public:
    void keyPressed(int keyCode) override;
    void keyReleased(int keyCode) override;
    void buttonPressed(Point global) override;
    void buttonReleased(Point global) override;
    void mouseMoved(Point global) override;
    void keyboardScriptChanged(short script) override;
    void allReleased() override;

    bool keyDown(int keyCode) const;
    // The 32-bit group of keys 32n … 32n + 31 as the big-endian word the system reads: key k at
    // bit 8 × (3 − b) + j with b = (k − 32n) / 8 and j = k mod 8.
    UInt32 keyGroup(int n) const;
    void getKeys(KeyMap keys) const;
    bool button() const { return button_; }
    Point mouse() const { return mouse_; }
    short keyboardScript() const { return script_; }

    // The button events not yet taken, oldest first.
    bool takeButtonEvent(ButtonEvent* out);
    bool hasButtonEvent() const { return !events_.empty(); }
    // The kind of the oldest button event not yet taken, left in place; nullEvent when none waits.
    EventKind nextButtonEventKind() const {
        return events_.empty() ? EventKind(nullEvent) : events_.front().what;
    }
    // Takes the oldest pending event of the kind, leaving the others; false when none waits.
    bool takeFirstButtonEvent(EventKind what);
    // Removes pending mouse-down and mouse-up events.
    void flushButtonEvents() { events_.clear(); }

    // The cursor number shown last (0 the arrow), shown through the hook.
    void showCursor(short number);
    short shownCursor() const { return cursor_; }
    // Moves the mouse (through the hook) and takes the position as the new one.
    void moveMouse(Point global);
    // Asks the toolkit to select the Roman keyboard script; the script becomes 0.
    void selectRoman();

    // Runs the pump once.
    void poll();
    void setPump(std::function<void()> pump) { pump_ = std::move(pump); }
    void setHooks(InputHooks hooks) { hooks_ = std::move(hooks); }
    // Back to the start state: nothing held, mouse at (0, 0), arrow cursor, no pump, no hooks.
    void reset();

private:
    UInt8 keys_[kKeyCount / 8] = {};
    bool button_ = false;
    Point mouse_{};
    short script_ = 0;
    short cursor_ = 0;
    std::deque<ButtonEvent> events_;
    std::function<void()> pump_;
    InputHooks hooks_;
};

// The one service of the process.
InputState& inputState();

} // namespace q7n::input

// The toolbox's polled input, on the service.
void GetKeys(KeyMap theKeys);
Boolean Button();
// The button is still down since the press that is being handled.
Boolean StillDown();
Boolean WaitMouseUp();
// The mouse position in the current port's local coordinates.
void GetMouse(Point* mouseLoc);
// Removes pending events of the mask (only mouse-down and mouse-up are kept here).
void FlushEvents(EventMask whichMask, EventMask stopMask);
