// How a chip object is drawn: its frame with the electrode ends, and for an NG chip the failing
// regions, the angle line and the shift arrow; the editor's profile graph and paint mode.
//
// The arrow is the board view's (ChipDrawingHooks::ArrowLineAngle); until the board view
// registers, the shift arrow is not drawn.
#pragma once

#include "checks/chip/chip_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::chip {

struct ChipDrawingHooks {
    static constexpr const char* kHookBag = "checks.chipDrawing";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Board view: an arrow from (x1, y1) to (x2, y2) in the current port's colour, turned by the
    // angle (degrees) about (cx, cy). The slit width's measuring arrows are drawn with it too.
    Slot<void(float x1, float y1, float x2, float y2, float cx, float cy, float angle)> ArrowLineAngle{
        "ArrowLineAngle", [](float, float, float, float, float, float, float) {}};
};

ChipDrawingHooks& chipDrawingHooks();

} // namespace q7n::chip

extern template class q7n::hooks::Hooks<q7n::chip::ChipDrawingHooks>;

// Colours of the NG marks: a region that failed its colour, one that failed its size.
constexpr RGBColor kChipColorNGColour{65535, 0, 0};
constexpr RGBColor kChipSizeNGColour{65535, 32768, 32768};

// The frame of a chip object with its two electrode-end bars, in the current port with the current
// pen and colour; the NG marks on top for a judged NG object whose results are shown. Nothing for
// another kind. angle, dh and dv turn the frame as the board view turns the object.
void DrawChipParts(OBJ** obj, const Rect* viewRect, int angle, int dh, int dv);
// The NG marks of a judged NG chip object drawn into port: the failing regions framed (red for
// colour, pink for size), the angle line and the shift arrow. shifted non-zero (the found-offset
// word) moves the regions by the found offset.
void DrawChipParts_NGDisp(OBJ** obj, CGrafPtr port, const Rect* viewRect, int angle, int dh, int dv,
                          UInt16 shifted);

// The editor's graph of the last electrode search: emptied and bound to the object, and drawn into
// a rectangle of the current port (nothing while it is empty).
void drawSamplingInfo0(OBJ** obj);
void drawSamplingInfo(const Rect* rect);

// The chip editor's paint mode (bits steer the measurement's debug output; non-zero hands the
// check's image and record to the editor).
long paintView();
void setPaintView(long mode);
