// The A/B continuous check: one board inspected on both sides in one run. When side A is done the
// run goes on with side B of the same program without a new board, and back to side A after it.
//
// The mode is bit 1 of the preference word kPrefABContinuousFlags; only the hidden gesture on the
// main window's side button (a click while the A and B keys are both held) changes it, and it
// lasts with the preference file. It is never in effect with the in-line loader: while bit 0 of
// the in-line type is set every answer here is "off", whatever the stored bit says.
//
// The side button itself belongs to the main window above this layer; what the gesture and the
// put-position move ask of it goes through ABContinuousSideButtonHooks, which the application
// fills at start-up. Main thread only.
#pragma once

#include "machine/ab_continuous_mode.h" // IsABContinuousCheckMode
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// The side button is to show the A/B picture: set by every DrawABContinuousButton (the mode on,
// side A shown, not editing). Written only here; the toggle buttons read it.
extern UInt8 isSwitchSide_AB;

// -1 while the mode is off, otherwise the side shown (0 side A, 1 side B).
short ABContinuousCheckSide();
// Before the next board is put: with no inspection running, the mode on and side B shown,
// switches to side A and answers 1; otherwise 0 and nothing changes.
Boolean ABContinuousPutPCBPosition();
// The gesture on the side button; 1 when it took the click (the side is then not switched).
Boolean ABContinuousCheckButton();
// Recomputes isSwitchSide_AB and has the side button redrawn; the arguments are not used.
void DrawABContinuousButton(GrafPtr port, const Rect* rect);
// The main window's face is the FHD2 one (exactly 16; not a bit test).
bool faceIsFHD2();

namespace q7n::camera {

// The virtual key codes of the gesture and the side button's number in the main window's row.
inline constexpr int kABGestureKeyA = 0;
inline constexpr int kABGestureKeyB = 11;
inline constexpr short kSideButtonNumber = 11;
// The value of isRenewalWindowFace of the FHD2 face.
inline constexpr SInt32 kFaceValueFHD2 = 16;

// What the mode asks of the main window. Until the application fills them there is no main
// window: no button is lit, nothing is redrawn, and a side switch only changes the side shown.
struct ABContinuousSideButtonHooks {
    static constexpr const char* kHookBag = "camera.abSideButton";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The state of a button of the main window's row is asked of the machine's bag, and the
    // button lit or darkened through it (machine::RoboMKEditHooks::getHilite and hiliteButton).
    // The side button drawn again.
    Slot<void()> displaySwitchSideButton{"displaySwitchSideButton", [] {}};
    // Shows a side of the program in the main window.
    Slot<void(short side)> switchProgramSide{"switchProgramSide", defaultSwitchSide};

    static void defaultSwitchSide(short side);
};

inline ABContinuousSideButtonHooks& abSideButtonHooks() {
    return hooks::Hooks<ABContinuousSideButtonHooks>::get();
}

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::ABContinuousSideButtonHooks>;
