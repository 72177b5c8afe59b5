// Drag targets of a window: rectangles of the window that take the drags the operator brings in.
//
// A TDrag bound to a window (IDrag) gets the tracking messages of every drag over that window and
// the drops that land inside one of its target rectangles; a drop outside every target of every
// TDrag of the window is refused. When a Qt application runs, the window's widget turns Qt's drag
// and drop events into these calls (ui/qt/); tests may send them directly (sendDragToWindow).
// No exception leaves a tracking or receive handler. These headers name no Qt type.
#pragma once

#include <string>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

using FlavorType = UInt32;
enum : FlavorType {
    kFlavorTypePicture = FOUR_CHAR_CODE("PICT"),
    kFlavorTypeFileURL = FOUR_CHAR_CODE("furl"), // the file's path, UTF-8
    kFlavorTypeText = FOUR_CHAR_CODE("TEXT"),
};

// Tracking messages.
enum : short {
    kDragTrackingEnterHandler = 1,
    kDragTrackingEnterWindow = 2,
    kDragTrackingInWindow = 3,
    kDragTrackingLeaveWindow = 4,
    kDragTrackingLeaveHandler = 5,
};

struct DragFlavor {
    FlavorType type = 0;
    std::string data;
};

// One drag: its items, each with its flavours, and the mouse.
struct OpaqueDragRef {
    std::vector<std::vector<DragFlavor>> items;
    Point mouse{}; // global
};
using DragRef = OpaqueDragRef*;

namespace q7n::ui {

inline constexpr int kDragTargetCount = 100;

class TDrag;
using DragTrackingHandler = OSErr (*)(short message, WindowRef window, void* data, DragRef drag);
using DragReceiveHandler = OSErr (*)(WindowRef window, void* data, DragRef drag);

class TDrag {
public:
    TDrag();
    TDrag(const TDrag&) = delete;
    TDrag& operator=(const TDrag&) = delete;
    // Unbinds from the window.
    virtual ~TDrag();

    // Binds to the control of that ID: its bounds are the target.
    virtual void IDrag(WindowRef window, unsigned long signature, unsigned long id);
    // Binds to the window with the rectangle (local) as the only target.
    virtual void IDrag(WindowRef window, Rect rect);
    virtual OSErr DragReceiveHandle(WindowRef window, void* data, DragRef drag);
    virtual OSErr DragTrackHandle(short message, WindowRef window, void* data, DragRef drag);

    // The first target rectangle holding the local point; -1 none.
    int targetAt(Point local) const;
    WindowRef window() const { return fWindow; }
    DragTrackingHandler trackingHandler() const { return fTrack; }
    DragReceiveHandler receiveHandler() const { return fReceive; }

protected:
    SInt32 fRectCount = 0;
    Rect fRects[kDragTargetCount]{};
    SInt32 fHilite = 0; // 0 none, else target index + 1
    UInt32 fSignature = 0;
    UInt32 fID = 0;
    WindowRef fWindow = nullptr;
    DragTrackingHandler fTrack = nullptr;
    DragReceiveHandler fReceive = nullptr;
};

// The drag targets bound to the window, in binding order.
std::vector<TDrag*> dragTargetsOf(WindowRef window);

// What a drag over the window does, as the window's widget reports it.
enum class DragStep { enter, move, leave, drop };
// Sends one step to the window's targets: tracking messages to all, a drop to the first target
// whose rectangle holds the mouse. Answers whether the mouse lies on a target (for enter, move and
// drop) so that the widget can accept or refuse the drag there.
bool sendDragToWindow(WindowRef window, DragStep step, DragRef drag);

} // namespace q7n::ui
