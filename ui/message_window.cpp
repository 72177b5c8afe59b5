// The message windows. The warning keeps no platform window: the idle step drives it directly,
// and its area is kept in main-window coordinates, the right and bottom edges outside.
#include "ui/message_window.h"

#include <cstring>

#include "inspection/shell_port.h"
#include "machine/modem_line.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/shell_state.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/dialog_items.h"
#include "ui/shell_port.h"

q7n::ui::WarningMessage* gWarningMessageClass = nullptr;

namespace q7n::ui {

namespace {

constexpr std::uint32_t kWarningLifeTicks = 1800;
constexpr short kWarningReach = 240;
constexpr EventKind kWarningAutoKey = 5;

// The mouse in the main window's content coordinates.
Point mouseInMainWindow() {
    Point p = input::inputState().mouse();
    if (gMainWin) {
        p.h = short(p.h - gMainWin->content.left);
        p.v = short(p.v - gMainWin->content.top);
    }
    return p;
}

bool insideArea(const Rect& r, Point p) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

// Deletes the warning from inside its own operation and stops the window walk.
void dropSelf(WarningMessage* self) {
    delete self;
    gClassDeleted = true;
}

} // namespace

CWindowDummy::CWindowDummy() = default;

CWindowDummy::CWindowDummy(short windowResource) : CWindow() {
    // Resource 0 names no window; the message windows live without one.
    (void)windowResource;
}

CWindowDummy::~CWindowDummy() = default;

CMessage::CMessage() : CWindowDummy(0) {
    fCreated = time::ticks();
    fLastDrawn = fCreated;
}

CMessage::~CMessage() {
    q7n::model::boardDisplay::drawMsg("");
}

void CMessage::Update(EventRecord&) {
    Draw();
}

void CMessage::Draw() {
    shellPort().drawMsgBlink(fText, 12);
}

void CMessage::Idle() {
    const std::uint32_t now = time::ticks();
    if (now - fLastDrawn > fInterval) {
        ++fCount;
        fLastDrawn = now;
        Draw();
    }
}

void CMessage::SetMessage(const char* text) {
    if (!text) text = "";
    std::strncpy(fText, text, sizeof fText - 1);
    fText[sizeof fText - 1] = 0;
}

void CMessage::SetBringTick(unsigned long ticks) {
    fInterval = std::uint32_t(ticks);
}

WarningMessage::WarningMessage() : fStop(time::ticks() + kWarningLifeTicks) {
    if (gMainWin) {
        const Point m = mouseInMainWindow();
        fArea = Rect{short(m.v - kWarningReach), short(m.h - kWarningReach), short(m.v + kWarningReach),
                     short(m.h + kWarningReach)};
    }
}

WarningMessage::~WarningMessage() {
    if (gWarningMessageClass == this) {
        gWarningMessageClass = nullptr;
        q7n::inspection::setWarningMessageShown(false);
    }
}

void WarningMessage::Idle() {
    CMessage::Idle();
    if (gMainWin && !insideArea(fArea, mouseInMainWindow())) {
        dropSelf(this);
        return;
    }
    // Signed difference, so that the tick counter wrapping does not end a fresh warning.
    if (std::int32_t(time::ticks() - fStop) > 0) dropSelf(this);
}

void WarningMessage::HandlePlayer(EventRecord& event) {
    switch (event.what) {
    case mouseDown:
    case mouseUp:
    case keyDown:
    case kWarningAutoKey:
        dropSelf(this);
        return;
    default:
        break;
    }
    if (fStopOnSerial && ::GetModemLen() > 0) dropSelf(this);
}

void WarningMessage::SetStopTick(long ticks) {
    fStop = std::uint32_t(time::ticks() + std::uint32_t(ticks));
}

WarningMessage* OpenWarningMessage(const char* text) {
    CloseWarningMessage();
    auto* w = new WarningMessage();
    gWarningMessageClass = w;
    q7n::inspection::setWarningMessageShown(true);
    w->SetMessage(text);
    return w;
}

void CloseWarningMessage() {
    delete gWarningMessageClass;
    gWarningMessageClass = nullptr;
}

WarningMessage* WarningMessageIdle() {
    if (gWarningMessageClass) gWarningMessageClass->Idle();
    return gWarningMessageClass;
}

void WarningMessage_Idle() {
    WarningMessageIdle();
}

WarningMessage* IsVisibleWarningMessage() {
    return gWarningMessageClass;
}

void SetStopMessageTick(long ticks) {
    if (gWarningMessageClass) gWarningMessageClass->SetStopTick(ticks);
}

void SetSerialStop() {
    if (gWarningMessageClass) gWarningMessageClass->SetSerialStop();
}

} // namespace q7n::ui
