// Windows that only carry a message: a dummy window behind all others, a message that blinks in
// the main window's message line, and the single transient warning.
//
// The warning goes away on any click or key, when the mouse leaves the 480-pixel square centred
// where it appeared, or 1,800 ticks after it appeared. There is at most one; gWarningMessageClass
// names it and is null once it is gone. A warning that deletes itself sets gClassDeleted, so
// that the window walk stops.
#pragma once

#include <cstdint>

#include "ui/window.h"

namespace q7n::ui {

class CWindowDummy : public CWindow {
public:
    // No platform window.
    CWindowDummy();
    // The window of that resource, behind all others, kind 2002 (0: none is made).
    explicit CWindowDummy(short windowResource);
    ~CWindowDummy() override;
};

class CMessage : public CWindowDummy {
public:
    CMessage();
    // Clears the main window's message line.
    ~CMessage() override;

    void Update(EventRecord& event) override;
    // Blinks the text on the main window's message line in red, text size 12.
    void Draw() override;
    // Redraws once more than the redraw interval has passed.
    void Idle() override;

    virtual void SetMessage(const char* text);
    virtual void SetBringTick(unsigned long ticks);

    const char* message() const { return fText; }
    std::uint32_t redrawCount() const { return fCount; }
    const Rect& area() const { return fArea; }

protected:
    std::uint32_t fCreated = 0;
    std::uint32_t fLastDrawn = 0;
    std::uint32_t fInterval = 30;
    std::uint32_t fCount = 0;
    Rect fArea{};
    RGBColor fColor{0xFFFF, 0, 0};
    char fText[256] = {};
};

class WarningMessage : public CMessage {
public:
    WarningMessage();
    ~WarningMessage() override;

    // Deletes the warning when the mouse left its area or its stop time passed.
    void Idle() override;
    // Deletes the warning on a click, a release or a key, and with the stop-on-serial flag when
    // bytes wait on the controller line.
    void HandlePlayer(EventRecord& event) override;

    void SetStopTick(long ticks);
    void SetSerialStop() { fStopOnSerial = true; }

private:
    std::uint32_t fStop = 0;
    bool fStopOnSerial = false;
};

WarningMessage* OpenWarningMessage(const char* text);
void CloseWarningMessage();
// Runs the warning's Idle; the warning that remains (null when it went away).
WarningMessage* WarningMessageIdle();
void WarningMessage_Idle();
WarningMessage* IsVisibleWarningMessage();
void SetStopMessageTick(long ticks);
void SetSerialStop();

} // namespace q7n::ui

extern q7n::ui::WarningMessage* gWarningMessageClass;
