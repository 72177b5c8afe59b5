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
#include "platform/toolbox/events.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"
#include "ui/event_window.h"

using FlavorType = UInt32;
enum : FlavorType {
    kFlavorTypePicture = FOUR_CHAR_CODE("PICT"), // picture handle bytes (PNG or QuickDraw form)
    kFlavorTypeHFS = FOUR_CHAR_CODE("hfs "),     // a file; its description is the path, UTF-8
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

class TDragPict;
// A record that keeps the TDragPict serving it; the TDragPict clears the pointer when it goes.
struct DragPictOwner {
    TDragPict* drag = nullptr;
};

// A drag target that takes dropped picture files into the test world (DDOpenTest), and drags a
// picture out of its window.
class TDragPict : public TDrag {
public:
    explicit TDragPict(DragPictOwner* owner = nullptr);
    ~TDragPict() override;

    // Highlights the target under the mouse, only for a drag that carries a file.
    OSErr DragTrackHandle(short message, WindowRef window, void* data, DragRef drag) override;
    // Takes the first item whose flavour it knows: a picture, or a file given to DDOpenTest.
    OSErr DragReceiveHandle(WindowRef window, void* data, DragRef drag) override;
    virtual void AddPict(PicHandle picture);
    // Drags the picture out of the window, rect (global) being its outline, once the mouse moves
    // with the button held after the press; 1 after a drag, 0 when the button came up unmoved.
    virtual short Draging(PicHandle picture, EventRef event, Rect rect);
    virtual short Draging(PicHandle picture, EventRecord event, Rect rect);

    SInt32 hilite() const { return fHilite; }

protected:
    DragPictOwner* fOwner = nullptr;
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

// A dropped picture: not taken (-1).
OSErr DDOpenPicture(WindowRef window, PicHandle picture);
// A dropped picture file: read into a new world and copied, scaled, into the 16-bit test world of
// the live frame's size (made on the first drop and kept). 0 when copied; 1 without a window; the
// import's status when the file holds no readable picture; -50 while there is no live frame.
OSErr DDOpenTest(WindowRef window, FSSpec* spec);
// The test world the dropped files go to; null before the first drop.
GWorldPtr DDTestWorld();
