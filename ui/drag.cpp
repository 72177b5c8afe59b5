// Drag targets: binding to a window, and the routing of one drag step to the targets.
//
// Invariant: bound() holds every TDrag from IDrag until its destructor, so a drag never reaches
// an object that is gone.
#include "ui/drag.h"

#include <algorithm>
#include <exception>

#include "platform/log/debug_log.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/control_utilities.h"
#include "platform/ui/dialog_items.h"
#include "ui/window_host_impl.h"

namespace q7n::ui {

namespace {

std::vector<TDrag*>& bound() {
    static std::vector<TDrag*> list;
    return list;
}

OSErr dragTrackForward(short message, WindowRef window, void* data, DragRef drag) {
    return static_cast<TDrag*>(data)->DragTrackHandle(message, window, data, drag);
}

OSErr dragReceiveForward(WindowRef window, void* data, DragRef drag) {
    return static_cast<TDrag*>(data)->DragReceiveHandle(window, data, drag);
}

template <class F> OSErr dragGuarded(const char* where, F&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        DebugPrintfWithTime("%s: %s", where, e.what());
    } catch (...) {
        DebugPrintfWithTime("%s: unknown exception", where);
    }
    return OSErr(-1);
}

void dragTrackAll(const std::vector<TDrag*>& targets, short message, WindowRef window, DragRef drag) {
    for (TDrag* t : targets)
        if (std::find(bound().begin(), bound().end(), t) != bound().end())
            dragGuarded("DragTrackHandle", [&] { return t->trackingHandler()(message, window, t, drag); });
}

} // namespace

TDrag::TDrag() : fTrack(dragTrackForward), fReceive(dragReceiveForward) {}

TDrag::~TDrag() {
    const WindowRef window = fWindow;
    std::erase(bound(), this);
    if (window && dragTargetsOf(window).empty()) host::dragTargetsChanged(window);
}

void TDrag::IDrag(WindowRef window, unsigned long signature, unsigned long id) {
    fSignature = UInt32(signature);
    fID = UInt32(id);
    ControlRef control = getControlByID(window, fSignature, fID);
    IDrag(window, control ? control->bounds : Rect{});
}

void TDrag::IDrag(WindowRef window, Rect rect) {
    fWindow = window;
    fRects[0] = rect;
    fRectCount = 1;
    if (!window) return;
    if (std::find(bound().begin(), bound().end(), this) == bound().end()) bound().push_back(this);
    host::dragTargetsChanged(window);
}

OSErr TDrag::DragReceiveHandle(WindowRef, void*, DragRef) {
    return noErr;
}

OSErr TDrag::DragTrackHandle(short, WindowRef, void*, DragRef) {
    return noErr;
}

int TDrag::targetAt(Point local) const {
    for (SInt32 i = 0; i < std::min<SInt32>(fRectCount, kDragTargetCount); ++i)
        if (PtInRect(local, &fRects[i])) return int(i);
    return -1;
}

std::vector<TDrag*> dragTargetsOf(WindowRef window) {
    std::vector<TDrag*> out;
    for (TDrag* t : bound())
        if (window && t->window() == window) out.push_back(t);
    return out;
}

bool sendDragToWindow(WindowRef window, DragStep step, DragRef drag) {
    if (!window || !drag) return false;
    const std::vector<TDrag*> targets = dragTargetsOf(window);
    const Point local{short(drag->mouse.v - window->content.top),
                      short(drag->mouse.h - window->content.left)};
    TDrag* under = nullptr;
    for (TDrag* t : targets)
        if (t->targetAt(local) >= 0) {
            under = t;
            break;
        }
    switch (step) {
    case DragStep::enter:
        dragTrackAll(targets, kDragTrackingEnterHandler, window, drag);
        dragTrackAll(targets, kDragTrackingEnterWindow, window, drag);
        dragTrackAll(targets, kDragTrackingInWindow, window, drag);
        break;
    case DragStep::move:
        dragTrackAll(targets, kDragTrackingInWindow, window, drag);
        break;
    case DragStep::leave:
        dragTrackAll(targets, kDragTrackingLeaveWindow, window, drag);
        dragTrackAll(targets, kDragTrackingLeaveHandler, window, drag);
        return false;
    case DragStep::drop:
        // Only the target under the mouse takes the drop; the others only see the drag leave.
        if (under)
            dragGuarded("DragReceiveHandle", [&] { return under->receiveHandler()(window, under, drag); });
        dragTrackAll(targets, kDragTrackingLeaveWindow, window, drag);
        dragTrackAll(targets, kDragTrackingLeaveHandler, window, drag);
        break;
    }
    return under != nullptr;
}

} // namespace q7n::ui
