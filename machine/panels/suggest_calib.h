// The calibration hint: a message of the main window's message line (red, redrawn every 30
// ticks) that goes away by itself when the mouse leaves the square around where it appeared or
// after a minute (the rules are SuggestCalibHint's, machine/suggest_calib.h). There is at most one;
// gSuggestCalibClass names it and is null once it is gone. Main thread only.
#pragma once

#include "machine/suggest_calib.h"
#include "ui/message_window.h"

namespace q7n::machine {

class SuggestCalib : public ui::CMessage {
public:
    // Notes the mouse in the main window and takes the hint's text, when a main window exists.
    SuggestCalib();
    // Leaves gSuggestCalibClass empty; the message line is cleared by the message object.
    ~SuggestCalib() override;

    // The message's redraw; then the hint deletes itself (and stops the window walk) once the
    // mouse left its square or its minute is over.
    void Idle() override;

    const SuggestCalibHint& hint() const { return hint_; }

private:
    SuggestCalibHint hint_;
};

// The hint, made when none is shown (a second call returns the one shown, its minute running on).
SuggestCalib* OpenSuggestCalib();
// The hint's idle step when one is shown; the main window's idle step calls it on every pass.
void SuggestCalib_Idle();

} // namespace q7n::machine

extern q7n::machine::SuggestCalib* gSuggestCalibClass;
