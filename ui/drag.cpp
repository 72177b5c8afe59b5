// Drag targets: binding to a window, and the routing of one drag step to the targets.
//
// Invariant: bound() holds every TDrag from IDrag until its destructor, so a drag never reaches
// an object that is gone.
#include "ui/drag.h"

#include <algorithm>
#include <exception>

#include "checks/color/picture_import.h"
#include "imaging/pixels/live_view_worlds.h"
#include "platform/log/debug_log.h"
#include "platform/qd/copy_bits.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/control_utilities.h"
#include "platform/ui/dialog_items.h"
#include "ui/window_host_impl.h"

namespace q7n::ui {

namespace {

// Holds plain pointers and owns none of them. Being local to the function, the list is built on
// first use, so even a TDrag made during static initialization finds it ready.
std::vector<TDrag*>& bound() {
    static std::vector<TDrag*> list;
    return list;
}

// The data pointer must be the TDrag itself, which dragTrackAll and sendDragToWindow pass. The
// virtual call then reaches the override of the derived class.
OSErr dragTrackForward(short message, WindowRef window, void* data, DragRef drag) {
    return static_cast<TDrag*>(data)->DragTrackHandle(message, window, data, drag);
}

OSErr dragReceiveForward(WindowRef window, void* data, DragRef drag) {
    return static_cast<TDrag*>(data)->DragReceiveHandle(window, data, drag);
}

// Both catch branches log and then fall through to the final -1, so a caller sees a thrown
// exception as an ordinary error code.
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

// The targets are a snapshot, and a handler may destroy another TDrag in it. Each pointer is
// therefore looked up in bound() before it is used. Handler results are dropped, so one failing
// target does not keep the message from the rest.
void dragTrackAll(const std::vector<TDrag*>& targets, short message, WindowRef window, DragRef drag) {
    for (TDrag* t : targets)
        if (std::find(bound().begin(), bound().end(), t) != bound().end())
            dragGuarded("DragTrackHandle", [&] { return t->trackingHandler()(message, window, t, drag); });
}

// The world dropped picture files go to; made on the first drop, kept for the process.
GWorldPtr& dragTestWorld() {
    static GWorldPtr world = nullptr;
    return world;
}

// Looks through every flavour of every item, but for kFlavorTypeHFS alone. A drag that offers only
// a picture or a file URL gets no highlight, though DragReceiveHandle still accepts its drop.
bool dragCarriesFile(DragRef drag) {
    for (const auto& item : drag->items)
        for (const DragFlavor& f : item)
            if (f.type == kFlavorTypeHFS) return true;
    return false;
}

// Waits, polling the input state, until the button comes up (false) or the mouse leaves the
// point it was pressed at with the button held (true).
bool dragMouseMovedFrom(Point where) {
    // Blocks the caller and polls about every 10 ms. The button is tested before the position, so
    // a release at another point still counts as no drag, while a move of a single pixel with the
    // button held counts as one.
    auto& input = q7n::input::inputState();
    for (;;) {
        input.poll();
        if (!input.button()) return false;
        const Point now = input.mouse();
        if (now.h != where.h || now.v != where.v) return true;
        q7n::time::sleepMicros(10'000);
    }
}

} // namespace

// The handlers are plain functions that forward to the virtual methods, so a derived class changes
// behaviour by overriding and need not replace the pointers.
TDrag::TDrag() : fTrack(dragTrackForward), fReceive(dragReceiveForward) {}

TDrag::~TDrag() {
    const WindowRef window = fWindow;
    // The object leaves the list before dragTargetsOf is asked; otherwise it would count itself
    // and the host would never learn that the window's last target is gone.
    std::erase(bound(), this);
    if (window && dragTargetsOf(window).empty()) host::dragTargetsChanged(window);
}

void TDrag::IDrag(WindowRef window, unsigned long signature, unsigned long id) {
    fSignature = UInt32(signature);
    fID = UInt32(id);
    ControlRef control = getControlByID(window, fSignature, fID);
    // An unknown control ID binds an empty rectangle: the object still gets the tracking messages
    // of the window, but no point lies in it, so no drop reaches it.
    IDrag(window, control ? control->bounds : Rect{});
}

// Calling it again replaces the window and the rectangle but keeps the object's single entry, and
// so its place in the binding order. With a null window, dragTargetsOf no longer finds the object.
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
    // The lower of the two limits keeps the loop inside fRects even if a derived class sets a
    // larger fRectCount. Where rectangles overlap, the lower index wins.
    for (SInt32 i = 0; i < std::min<SInt32>(fRectCount, kDragTargetCount); ++i)
        if (PtInRect(local, &fRects[i])) return int(i);
    return -1;
}

TDragPict::TDragPict(DragPictOwner* owner) : fOwner(owner) {}

TDragPict::~TDragPict() {
    // The owner may already point to another TDragPict, so its pointer is cleared only while it
    // still names this one.
    if (fOwner && fOwner->drag == this) fOwner->drag = nullptr;
    if (fHilite != 0 && fWindow) host::showDragHilite(fWindow, nullptr);
}

OSErr TDragPict::DragTrackHandle(short message, WindowRef window, void*, DragRef drag) {
    if (!drag) return noErr;
    if (message == kDragTrackingEnterHandler) {
        // Here 1 only marks that the drag carries a file; nothing is drawn yet. While the value is
        // 0, every later message is ignored until the next enter message.
        fHilite = dragCarriesFile(drag) ? 1 : 0;
        return noErr;
    }
    if (fHilite == 0) return noErr;
    if (message == kDragTrackingInWindow && window) {
        const Point local{short(drag->mouse.v - window->content.top),
                          short(drag->mouse.h - window->content.left)};
        if (const int at = targetAt(local); at >= 0) {
            // Stored as index plus one because 0 means no highlight: target 0 gives 1, target 2
            // gives 3.
            fHilite = at + 1;
            host::showDragHilite(window, &fRects[at]);
        }
    } else if (message == kDragTrackingLeaveWindow) {
        fHilite = 0;
        host::showDragHilite(window, nullptr);
    }
    return noErr;
}

OSErr TDragPict::DragReceiveHandle(WindowRef window, void*, DragRef drag) {
    OSErr status = noErr;
    if (drag) {
        for (const auto& item : drag->items) {
            if (item.empty()) continue; // no flavour to read
            // Only the first flavour of an item is judged, so an item that lists text first and a
            // file second is passed over and the next item is tried.
            const DragFlavor& flavor = item.front();
            if (flavor.type == kFlavorTypePicture) {
                const std::span<const UInt8> bytes(reinterpret_cast<const UInt8*>(flavor.data.data()),
                                                   flavor.data.size());
                Handle copy = q7n::qd::newHandleWith(bytes);
                status = copy ? OSErr(noErr) : OSErr(memFullErr);
                if (copy) DisposeHandle(copy);
                break;
            }
            if (flavor.type == kFlavorTypeHFS || flavor.type == kFlavorTypeFileURL) {
                FSSpec spec{};
                status = q7n::fm::makeSpec(flavor.data, &spec);
                // A file that cannot be read is the import's to report, so that the drop of a
                // missing or broken file answers an error rather than success.
                if (status == noErr || status == fnfErr) status = DDOpenTest(window, &spec);
                break;
            }
        }
    }
    // Runs whether or not the import succeeded. The leave messages that sendDragToWindow sends
    // after a drop then find fHilite at 0 and do nothing; if the import threw, they clear the
    // highlight instead.
    if (fHilite != 0) host::showDragHilite(window, nullptr);
    fHilite = 0;
    return status;
}

void TDragPict::AddPict(PicHandle) {}

// Builds a mouse-down record from the event so that both overloads share one path; event->mouse
// becomes the press point that the wait compares with.
short TDragPict::Draging(PicHandle picture, EventRef event, Rect rect) {
    if (!event) return 0;
    EventRecord record{};
    record.what = mouseDown;
    record.when = q7n::time::ticks();
    record.where = event->mouse;
    record.modifiers = event->modifiers;
    return Draging(picture, record, rect);
}

short TDragPict::Draging(PicHandle picture, EventRecord event, Rect rect) {
    if (!dragMouseMovedFrom(event.where)) return 0;
    const std::span<const UInt8> bytes = q7n::qd::handleBytes(reinterpret_cast<Handle>(picture));
    // The picture's bytes are copied into a vector first, so the running drag does not depend on
    // the handle's memory staying in place.
    host::runPictureDrag(fWindow, std::vector<UInt8>(bytes.begin(), bytes.end()), rect);
    return 1;
}

// Returns a copy, so the caller can walk it while handlers bind or destroy targets. A null window
// gives an empty list.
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
    // The target is chosen before any handler runs. At the end the pointer is only compared with
    // null, which holds even if a handler has destroyed the object.
    TDrag* under = nullptr;
    for (TDrag* t : targets)
        if (t->targetAt(local) >= 0) {
            under = t;
            break;
        }
    switch (step) {
    case DragStep::enter:
        // Each message goes to all targets before the next is sent. The final in-window message
        // lets a target highlight at once, without waiting for the mouse to move.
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

OSErr DDOpenPicture(WindowRef, PicHandle) {
    return -1;
}

OSErr DDOpenTest(WindowRef window, FSSpec* spec) {
    if (!window) return 1;
    GWorldPtr imported = nullptr;
    // The import comes first, so an unreadable file returns its error before a test world is made.
    if (const OSErr err = ImportGWorldToFile(spec, &imported); err != noErr) return err;
    GWorldPtr& test = q7n::ui::dragTestWorld();
    OSErr result = noErr;
    if (!test) {
        Rect bounds{};
        // The size is read only while there is no test world; a later change of the live frame's
        // size does not alter the one already made. Without gVDWorld the bounds stay empty and the
        // next test answers paramErr.
        if (gVDWorld) GetPortBounds(gVDWorld, &bounds);
        if (bounds.right <= bounds.left || bounds.bottom <= bounds.top)
            result = paramErr; // no live frame to take the size from
        else if (const QDErr err = NewGWorld(&test, 16, &bounds, nullptr, nullptr, 0); err != noErr) {
            // Null again after a failure, so that the copy below is skipped and the next drop
            // tries to make the world afresh.
            test = nullptr;
            result = err;
        }
    }
    if (test) {
        Rect from{}, to{};
        GetPortBounds(imported, &from);
        GetPortBounds(test, &to);
        // The whole picture is stretched over the whole test world, so its proportions follow the
        // world: 4000 by 3000 into 1920 by 1080 shrinks the width to 0.48 and the height to 0.36.
        QDCopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(imported)),
                   reinterpret_cast<const BitMap*>(*GetGWorldPixMap(test)), &from, &to, srcCopy, nullptr);
    }
    // The imported world belongs to this function and is released even when no test world could be
    // made.
    DisposeGWorld(imported);
    return result;
}

// The world stays owned here and is reused by later drops, so a caller must not dispose it; the
// next drop overwrites its pixels.
GWorldPtr DDTestWorld() {
    return q7n::ui::dragTestWorld();
}
