// What the review view's drawing asks of the layers above the inspection: the redraw of the
// camera view's overlay layer 3, where the on-screen button is drawn, the chip and IC checks'
// NG marks, the solder-ball spots and the extra-part check's difference frames. Until their owners register
// there is no such layer and nothing is drawn.
#pragma once

#include <cstddef>

#include "model/objects/obj_record.h"
#include "platform/qd/cg_context.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::marking {

struct RecheckDrawingHooks {
    static constexpr const char* kHookBag = "inspection.recheckDrawing";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Redraws the camera view's overlay layer 3 (drawOnScreen_Button draws into it).
    Slot<void()> redrawViewLayer3{"redrawViewLayer3", [] {}};
    // The NG marks of a chip object (failing regions, angle line, shift arrow) over its place.
    Slot<void(OBJ** obj, CGrafPtr port, const Rect* viewRect, int angle, int dh, int dv, UInt16 shifted)>
        DrawChipParts_NGDisp{"DrawChipParts_NGDisp",
                             [](OBJ**, CGrafPtr, const Rect*, int, int, int, UInt16) {}};
    // An IC object's result marks over its place in the current port (view rectangle, angle, the
    // two offsets of the turning centre, the NG-only flag).
    Slot<void(OBJ** obj, Rect viewRect, int angle, int dh, int dv, int ngOnly)> DrawICType{
        "DrawICType", [](OBJ**, Rect, int, int, int, int) {}};
    // The spots found by a solder-ball or flexible-board object (kinds 134 and 135) over the
    // current port, in the blink mode, moved by (dx, dy) when either is non-zero; drawn into the
    // context when one is given (in QuickDraw coordinates of the port).
    Slot<void(OBJ** obj, unsigned char mode, long dx, long dy, CGContextRef context)> drawSloderBallResult{
        "drawSloderBallResult", [](OBJ**, unsigned char, long, long, CGContextRef) {}};
    // A context over the current port for a turned flexible-board object at r: its state saved,
    // y down, turned by the object's angle about r's centre; null when there is none. The caller
    // restores its state and releases it.
    Slot<CGContextRef(OBJ** obj, Rect r)> drawFlexiPCBTypeCGContext{
        "drawFlexiPCBTypeCGContext", [](OBJ**, Rect) -> CGContextRef { return nullptr; }};
    // An extra-part object's operator view on the port: its difference frames, the learn command
    // and the image overlay.
    Slot<void(CGrafPtr port, OBJ** obj)> EPEditView{"EPEditView", [](CGrafPtr, OBJ**) {}};
    // Whether an extra-part object's last learning may be taken without asking (the count of its
    // difference blobs set), and the too-many-differences text for a count. Unregistered, every
    // learning may be taken and nothing is written.
    Slot<bool(OBJ** obj, UInt32* count)> canValidLearn{"canValidLearn", [](OBJ**, UInt32* count) {
                                                           if (count) *count = 0;
                                                           return true;
                                                       }};
    Slot<void(char* text, std::size_t size, UInt32 count)> GetTooManyEP_Error_Str{
        "GetTooManyEP_Error_Str", [](char* text, std::size_t size, UInt32) {
            if (text && size) text[0] = 0;
        }};
    // The frames of an extra-part object's difference blobs on a port, mapped from src (image
    // coordinates) onto dst (port coordinates).
    Slot<void(OBJ** obj, CGrafPtr port, const Rect* src, const Rect* dst)> DrawEP_ErrorLavel{
        "DrawEP_ErrorLavel", [](OBJ**, CGrafPtr, const Rect*, const Rect*) {}};
};

inline RecheckDrawingHooks& recheckHooks() {
    return q7n::hooks::Hooks<RecheckDrawingHooks>::get();
}

} // namespace q7n::marking

extern template class q7n::hooks::Hooks<q7n::marking::RecheckDrawingHooks>;
