// The operator's side of the up-down camera: the button in the top-right corner of the board
// view (its look, its hover state and its action), the height choice menu behind it, the plate
// rise input of the plate lifts, and the height check and apply step of the block information
// window.
//
// Heights are those of camera/up_down_cam.h (signed 0.01 mm above the side's standard height).
// The Z axis panel and the movement-limit window are reached through camera/z_windows_port.h,
// the text-input panel through the bag below; menus and alerts are the platform's.
//
// Invariant: every change of an object's Z height made here adds one to the program's change
// counter (upeddata) once per operation. Main thread only.
#pragma once

#include <string>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// The button's rectangle in the port's QuickDraw coordinates, set by every drawing.
extern Rect gRectUpDownCam;
// Whether the mouse was over the button at the last test.
extern Boolean gPosUpDownCam_InButton;

// Draws the button into the port (nothing for a null port or a machine without lift).
void drawUpDownCamButton(CGrafPtr port);
// Whether the point (the port's coordinates) lies in the button; keeps the hover state. Always
// false without an up-down camera.
bool mouseUpDownCamButton(Point point);
// The button's action: lower, raise, the height menu, the plate rise input.
void swicthUpDownCam();
// The height choice menu; showAlways 1 always shows it and lets a listed height be edited. The
// height to move to (the current one when nothing was chosen; 0 after the standard height was
// changed).
long choiceMovePointZ(long showAlways);
// The height check of a special block: 1 consistent, 0 when the operator was asked and something
// changed (a chosen height, or the special-block flags cleared).
long checkMovePointZinBlock(short block);

namespace q7n::camera {

// What the button asks of the window toolkit above.
struct UpDownButtonHooks {
    static constexpr const char* kHookBag = "camera.upDownButton";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The text-input panel with the prompt, pre-filled with the initial text: the text typed, or
    // empty when the panel was cancelled or cannot be shown.
    Slot<std::string(const char* prompt, const char* initial)> inputStringWithText{
        "inputStringWithText", [](const char*, const char*) { return std::string(); }};
};

UpDownButtonHooks& upDownButtonHooks();

// The plate rise distance of lift type 1 or 2 from a typed number in mm: raised to at least 0.01
// mm; above the type's limit (30.00, 50.00 mm) the Up-length alert is shown and the stored distance
// stays. True when stored.
bool setPlateRiseDistance(double millimetres, long liftType);

// The block information window's logic, without the window.
// The block menu's text marks a special block with "is a special block.".
bool upDownCamTextIsSpecial(const char* text);
// The first decimal number of the text (-1 when there is none): the block number.
short upDownCamBlockOfText(const char* text);
// The special-block box may be changed: an up-down camera and no z-focus stamp in the program.
bool upDownCamCheckBoxEnabled();
// The apply button works with an up-down camera.
bool upDownCamOkEnabled();
// The reply of the window as the block menu gets it: reply 3 sets (special) or clears the
// special-block flag of every object of the text's block, and with the flag set checks the
// block's heights; reply 2 after the operator's own optimisation becomes 4.
short applyUpDownCamReply(short reply, const char* text, bool special, bool didOptimizeManually);

// The button's state back to start-up (tests).
void resetUpDownButtonForTest();

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::UpDownButtonHooks>;
