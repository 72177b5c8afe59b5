// The calibration hint on the message line. It keeps no window of its own: the idle step drives
// it, and the mouse comes from the input-state service in the main window's coordinates.
#include "machine/panels/suggest_calib.h"

#include <optional>

#include "model/shell_state.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/dialog_items.h"
#include "ui/window.h"

q7n::machine::SuggestCalib* gSuggestCalibClass = nullptr;

namespace q7n::machine {

namespace {

// The mouse in the main window's content coordinates; none without a main window.
std::optional<Point> suggestCalibMouse() {
    if (!gMainWin) return std::nullopt;
    const Point p = input::inputState().mouse();
    return Point{short(p.v - gMainWin->content.top), short(p.h - gMainWin->content.left)};
}

} // namespace

SuggestCalib::SuggestCalib() : hint_(fCreated, suggestCalibMouse()) {
    SetMessage(hint_.text().c_str());
}

SuggestCalib::~SuggestCalib() {
    if (gSuggestCalibClass == this) gSuggestCalibClass = nullptr;
}

void SuggestCalib::Idle() {
    CMessage::Idle();
    if (hint_.idle(time::ticks(), suggestCalibMouse()) == SuggestCalibHint::Verdict::Stays) return;
    delete this;
    ui::gClassDeleted = true;
}

SuggestCalib* OpenSuggestCalib() {
    if (!gSuggestCalibClass) gSuggestCalibClass = new SuggestCalib();
    return gSuggestCalibClass;
}

void SuggestCalib_Idle() {
    if (gSuggestCalibClass) gSuggestCalibClass->Idle();
}

} // namespace q7n::machine
