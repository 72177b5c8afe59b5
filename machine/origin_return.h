// Origin return: the stage (and the axes that go with it) goes back to its origin with a fast
// search, an optional slow second pass on the MMCB board and a check that the board took its
// origin speeds back; and the origin-success output says so.
//
// A search that timed out or that the operator stopped is a failed origin return: the stage's
// position is unknown, so the return answers 0, shows message 48 of list 128, keeps the need for
// an origin return and does not mark the origin as reached.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

// An origin return is required before the next move (after start-up, a step-out or an emergency
// stop); cleared by the next origin return that succeeds.
extern UInt8 needGotoOrigin;
// An origin return completed; the next move switches the white LED on again.
extern UInt8 gNowOriginPosition;
// Origin returns that moved the up-down camera to zero.
extern long gOneTimeMoveZ;
// Put-position moves since the last periodic origin return.
extern long movePCBCount;

// The full origin return; 1 done, 0 failed, 255 an error report of the board.
short gotoOrigin(bool askLoader);
// Waits for the end of an origin search; 1 the prompt came, 0 time-out or stop, 255 error report.
unsigned char gotoOriginSub(bool videoIdle);
// The slow second pass of the MMCB board with the origin command `command`.
unsigned char gotoOriginSlow(const char* command, bool videoIdle);
// Verifies an axis's origin speed (axis index 0 to 3), sending it again up to three times.
bool RemoveCheckOriginSpeed(short axis, long speed);
// Switches the origin-success output on or off; false when it was not switched.
bool MMCBOriginSuccessSignal(bool on);
// The periodic origin return before a put-position move.
bool checkInterOrg(long* count);

namespace q7n::machine {

// What the origin return asks of the layers above: the overlay text over the live view, the
// up-down camera, the operator's slow-speed choice and the autostart files of the line link.
struct OriginHooks {
    static constexpr const char* kHookBag = "machine.origin";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    Slot<void(bool shown)> preparationOverlay{"preparationOverlay", [](bool) {}};
    Slot<void()> forgetUpDownCamCalibration{"forgetUpDownCamCalibration", [] {}};
    Slot<bool(long height)> moveUpDownCamZeroPoint{"moveUpDownCamZeroPoint", [](long) { return true; }};
    // The titled number panel: 1 after OK with *value the number entered, 0 after Cancel with *value
    // untouched. Without a panel the operator cannot be asked, and the value shown stays: 1. The
    // angle limit menu asks it too (and cancels while it is unset).
    Slot<int(float* value, const char* title)> inputFloatNumVuzoWithTitle{
        "inputFloatNumVuzoWithTitle", [](float*, const char*) { return 1; }};
    Slot<void(long flag)> xml_remove_autostart{"xml_remove_autostart", [](long) {}};
    // The periodic return's notice over the live view (the view's refresh is asked of the drawing
    // tools' bag, imaging/labelling/draw_tools.h).
    Slot<void(bool shown)> periodicNotice{"periodicNotice", [](bool) {}};
};

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::OriginHooks>;
