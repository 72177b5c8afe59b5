// The input-state service and the toolbox's polled-input calls on it.
#include "platform/toolbox/input_state.h"

#include "platform/system/clock.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::input {

void InputState::keyPressed(int keyCode) {
    if (keyCode < 0 || keyCode >= kKeyCount) return;
    // Key 58 is bit 2 of byte 7: 58 / 8 = 7, 58 mod 8 = 2.
    keys_[keyCode / 8] = UInt8(keys_[keyCode / 8] | (1u << (keyCode % 8)));
}

void InputState::keyReleased(int keyCode) {
    if (keyCode < 0 || keyCode >= kKeyCount) return;
    keys_[keyCode / 8] = UInt8(keys_[keyCode / 8] & ~(1u << (keyCode % 8)));
}

void InputState::buttonPressed(Point global) {
    mouse_ = global;
    button_ = true;
    // The queued event is separate from button_: taking or flushing it leaves the polled state as
    // it is.
    events_.push_back(ButtonEvent{mouseDown, global, time::ticks()});
}

void InputState::buttonReleased(Point global) {
    mouse_ = global;
    button_ = false;
    events_.push_back(ButtonEvent{mouseUp, global, time::ticks()});
}

void InputState::mouseMoved(Point global) {
    mouse_ = global;
}

void InputState::keyboardScriptChanged(short script) {
    script_ = script;
}

// Queues no mouse-up and keeps pending events, so only polled state shows this release.
void InputState::allReleased() {
    for (auto& b : keys_) b = 0;
    button_ = false;
}

bool InputState::keyDown(int keyCode) const {
    // The range test comes first, so a code outside the map reads as up and never indexes keys_.
    return keyCode >= 0 && keyCode < kKeyCount && (keys_[keyCode / 8] >> (keyCode % 8)) & 1u;
}

UInt32 InputState::keyGroup(int n) const {
    if (n < 0 || n > 3) return 0;
    const UInt8* b = keys_ + n * 4;
    // Built by shifts, so the value is the same on any byte order: key 37 is in group 1, byte 0,
    // bit 5, hence bit 29 of the word.
    return UInt32(b[0]) << 24 | UInt32(b[1]) << 16 | UInt32(b[2]) << 8 | b[3];
}

void InputState::getKeys(KeyMap keys) const {
    // In memory exactly as the toolbox laid the map out: byte k / 8 holds key k.
    auto* out = reinterpret_cast<UInt8*>(keys);
    for (int i = 0; i < kKeyCount / 8; ++i) out[i] = keys_[i];
}

bool InputState::takeButtonEvent(ButtonEvent* out) {
    if (events_.empty()) return false;
    // A null out still removes the oldest event.
    if (out) *out = events_.front();
    events_.pop_front();
    return true;
}

bool InputState::takeFirstButtonEvent(EventKind what) {
    for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (it->what == what) {
            // Erasing invalidates the iterator, so the loop must end here.
            events_.erase(it);
            return true;
        }
    }
    return false;
}

void InputState::showCursor(short number) {
    cursor_ = number;
    if (hooks_.showCursor) hooks_.showCursor(number);
}

void InputState::moveMouse(Point global) {
    // Set before the hook runs, so a position the hook feeds back through mouseMoved is the one
    // that stays.
    mouse_ = global;
    if (hooks_.moveMouse) hooks_.moveMouse(global);
}

void InputState::selectRoman() {
    if (hooks_.selectRomanScript) hooks_.selectRomanScript();
    // Set after the hook, so the script ends as 0 even if the hook reports another one meanwhile.
    script_ = 0;
}

void InputState::poll() {
    if (pump_) pump_();
}

void InputState::reset() {
    *this = InputState{};
}

InputState& inputState() {
    static InputState state;
    return state;
}

} // namespace q7n::input

void GetKeys(KeyMap theKeys) {
    auto& s = q7n::input::inputState();
    // Polling comes before the null test: the pump runs even when no map is wanted.
    s.poll();
    if (theKeys) s.getKeys(theKeys);
}

Boolean Button() {
    auto& s = q7n::input::inputState();
    s.poll();
    return s.button();
}

Boolean StillDown() {
    return Button();
}

Boolean WaitMouseUp() {
    return Button();
}

void GetMouse(Point* mouseLoc) {
    // Unlike GetKeys, a null pointer returns before the pump runs.
    if (!mouseLoc) return;
    auto& s = q7n::input::inputState();
    s.poll();
    *mouseLoc = s.mouse();
    // Converts in place by the port current after the poll.
    GlobalToLocal(mouseLoc);
}

void FlushEvents(EventMask whichMask, EventMask) {
    if (whichMask & (mDownMask | mUpMask)) q7n::input::inputState().flushButtonEvents();
}
