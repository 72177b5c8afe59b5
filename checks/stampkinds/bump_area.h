// The bump object's sizes in pixels, its bump area ("Bump Array frame") and the open state of its
// setting panel: what the board view and the labelling ask of the bump kind without a window.
//
// The bump area is four 16-bit words of the object (top and left offset from the object's top-left
// corner, height, width); all zero is none. The board view hands a bump object's drag to
// Resize_C4Bump, which may turn the dragged rectangle into the bump area instead of resizing the
// object. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::stampkinds {

// Drag part codes that Resize_C4Bump handles: the bottom-right and the top-left handle.
inline constexpr short kBumpPartBottomRight = 2;
inline constexpr short kBumpPartTopLeft = 1004;

inline constexpr const char* kBumpTurnedText = "It can't be changed because it is not the degree of a zero.";
inline constexpr const char* kBumpMenuNone = "Non";
inline constexpr const char* kBumpMenuFrame = "Is this an Bump Array frame?";

// The four words of the bump area.
struct BumpArea {
    SInt16 top = 0, left = 0, height = 0, width = 0;
    bool none() const { return top == 0 && left == 0 && height == 0 && width == 0; }
    friend bool operator==(const BumpArea&, const BumpArea&) = default;
};
BumpArea getBumpArea(OBJ** obj);
void setBumpArea(OBJ** obj, const BumpArea& area);

// The bump area that a drag of the handle (part code) to newRect makes of the object's rectangle
// and its old area.
BumpArea bumpAreaAfterDrag(const Rect& objRect, const BumpArea& old, const Rect& newRect, short partCode);

// Whether the bump panel is open. Only the panel's entry writes it, for the time of its run.
bool Opened_C4Bump();
void setC4BumpOpened(bool open);

} // namespace q7n::stampkinds

// The pixel areas of the standard (byte 72) and minimum (byte 74) bump sizes; a standard size of
// 0 or below becomes 90 and a minimum size of 0 or below 45 in the object first. Either out may
// be null.
void calc_B4BumpSizeOfPix(OBJ** obj, double* standardArea, double* minimumArea);

// A drag with part code 2 or 1004 changed a bump object's rectangle to newRect: 1 when it was
// taken as the bump area or refused (the board view then leaves the object as it was), 0 when the
// board view resizes the object. mouse is the global point for the question's menu.
short Resize_C4Bump(OBJ** obj, Rect newRect, short partCode, Point mouse);
