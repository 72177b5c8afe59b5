// The Qt side of the event-handler windows and drag targets: the widget of a window with a
// handler object turns its Qt events into event records for that object, its drag and drop events
// into drag steps for the window's targets, and a modal run of the window is a nested Qt loop.
//
// Every record is sent through the tables of ui/event_window.cpp and ui/drag.cpp at the moment of
// the event, so an event that arrives after its object or window went reaches nobody.
#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFrame>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <map>

#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/ui/dialog_items.h"
#include "ui/drag.h"
#include "ui/event_window.h"
#include "ui/qt/window_host_impl.h"
#include "ui/qt_images.h"
#include "ui/window_host_impl.h"

namespace q7n::ui::host {

namespace {

UInt16 evModifiersOf(Qt::KeyboardModifiers m) {
    UInt16 out = 0;
    if (m & Qt::ShiftModifier) out |= 0x0200;
    if (m & Qt::AltModifier) out |= 0x0800;
    if (m & Qt::MetaModifier) out |= 0x1000;
    if (m & Qt::ControlModifier) out |= 0x0100;
    return out;
}

Point evGlobalOf(WindowRef window, QPointF local) {
    const QPoint p = local.toPoint();
    return Point{short(window->content.top + p.y()), short(window->content.left + p.x())};
}

// The control a click at the local point goes to: the last made visible, active one that takes
// clicks.
ControlRef evControlAt(WindowRef window, Point local) {
    for (auto it = window->controls.rbegin(); it != window->controls.rend(); ++it) {
        OpaqueControlRef& c = **it;
        if (!c.visible || c.hilite == 255) continue;
        if (c.kind == kControlKindUserPane || c.kind == kControlKindStaticText) continue;
        if (local.h >= c.bounds.left && local.h < c.bounds.right && local.v >= c.bounds.top &&
            local.v < c.bounds.bottom)
            return &c;
    }
    return nullptr;
}

// A picture handle's bytes (PNG form) of the image; empty when it cannot be encoded.
std::string evPictureOf(const QImage& image) {
    if (image.isNull() || image.width() > codec::kMaxImageSide || image.height() > codec::kMaxImageSide)
        return {};
    const codec::ArgbImage pixels = argbImageOfQImage(image);
    const auto png = codec::encodePng(pixels);
    if (!png) return {};
    const std::vector<std::uint8_t> marked = codec::withPngMarkRoom(*png);
    return std::string(marked.begin(), marked.end());
}

QImage evImageOf(const std::vector<UInt8>& picture) {
    const auto pixels = q7n::qd::decodePicture(picture);
    if (!pixels || pixels->width <= 0 || pixels->height <= 0) return {};
    QImage image(int(pixels->width), int(pixels->height), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* from = pixels->row(y);
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, from += 4) to[x] = qRgba(from[1], from[2], from[3], from[0]);
    }
    return image;
}

OpaqueDragRef evDragOf(WindowRef window, const QDropEvent& e) {
    OpaqueDragRef drag;
    drag.mouse = evGlobalOf(window, e.position());
    if (const QMimeData* mime = e.mimeData()) {
        // A file comes as the Finder gives it: its description first, then its address.
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile()) {
                const std::string path = url.toLocalFile().toStdString();
                drag.items.push_back(
                    {DragFlavor{kFlavorTypeHFS, path}, DragFlavor{kFlavorTypeFileURL, path}});
            }
        if (mime->hasImage())
            if (std::string picture = evPictureOf(qvariant_cast<QImage>(mime->imageData())); !picture.empty())
                drag.items.push_back({DragFlavor{kFlavorTypePicture, std::move(picture)}});
        if (drag.items.empty() && mime->hasText())
            drag.items.push_back({DragFlavor{kFlavorTypeText, mime->text().toStdString()}});
    }
    return drag;
}

class EventBridge : public QObject {
public:
    void watch(QWidget* widget, WindowRef window) {
        if (!fWindows.contains(widget)) {
            widget->installEventFilter(this);
            connect(widget, &QObject::destroyed, this, [this, widget] { fWindows.erase(widget); });
        }
        fWindows[widget] = window;
    }

protected:
    bool eventFilter(QObject* object, QEvent* e) override {
        auto it = fWindows.find(object);
        if (it == fWindows.end()) return false;
        WindowRef window = it->second;
        // A widget kept after its window went, or a window now shown by another widget.
        if (widgetOf(window) != object) return false;
        auto* widget = static_cast<QWidget*>(object);
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return dragEvent(window, static_cast<QDropEvent*>(e));
        case QEvent::DragLeave: {
            OpaqueDragRef drag;
            sendDragToWindow(window, DragStep::leave, &drag);
            return true;
        }
        default:
            break;
        }
        TWin* handler = handlerOf(window);
        if (!handler) return false;
        OpaqueEventRef ev;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            return mouseEvent(window, *handler, static_cast<QMouseEvent*>(e));
        case QEvent::Wheel: {
            auto* w = static_cast<QWheelEvent*>(e);
            const QPoint notches = w->angleDelta() / 120;
            ev.eventClass = kEventClassMouse;
            ev.kind = kEventMouseWheelMoved;
            ev.hasMouse = true;
            ev.mouse = evGlobalOf(window, w->position());
            ev.modifiers = evModifiersOf(w->modifiers());
            ev.wheelAxis = notches.y() != 0 ? 0 : 1;
            ev.wheelDelta = notches.y() != 0 ? notches.y() : notches.x();
            return handler->windowEventHandler(&ev) == noErr;
        }
        case QEvent::Move:
        case QEvent::Resize: {
            ev.eventClass = kEventClassWindow;
            ev.kind = kEventWindowBoundsChanged;
            ev.attributes = e->type() == QEvent::Resize ? kWindowBoundsChangeSizeChanged
                                                        : kWindowBoundsChangeOriginChanged;
            takeGeometry(window, widget->geometry());
            ev.bounds = window->content;
            handler->windowEventHandler(&ev);
            return false;
        }
        case QEvent::Show:
        case QEvent::Paint:
            // The object draws into the window's port first; the widget then shows the port.
            ev.eventClass = kEventClassWindow;
            ev.kind = e->type() == QEvent::Show ? kEventWindowShown : kEventWindowDrawContent;
            handler->windowEventHandler(&ev);
            return false;
        case QEvent::Close: {
            ev.eventClass = kEventClassWindow;
            ev.kind = kEventWindowClose;
            if (handler->windowEventHandler(&ev) == noErr) {
                e->ignore(); // the object keeps its window open
                return true;
            }
            window->visible = false;
            OpaqueEventRef closed;
            closed.eventClass = kEventClassWindow;
            closed.kind = kEventWindowClosed;
            if (TWin* still = handlerOf(window)) still->windowEventHandler(&closed);
            return false;
        }
        default:
            return false;
        }
    }

private:
    // The window model follows a move or resize that the operator made.
    static void takeGeometry(WindowRef window, const QRect& g) {
        const Rect content{short(g.top()), short(g.left()), short(g.top() + g.height()),
                           short(g.left() + g.width())};
        if (content.top == window->content.top && content.left == window->content.left &&
            content.bottom == window->content.bottom && content.right == window->content.right)
            return;
        window->content = content;
        window->structure =
            Rect{short(content.top - window->titleBarHeight), content.left, content.bottom, content.right};
    }

    bool mouseEvent(WindowRef window, TWin& handler, QMouseEvent* e) {
        OpaqueEventRef ev;
        ev.hasMouse = true;
        ev.mouse = evGlobalOf(window, e->position());
        ev.modifiers = evModifiersOf(e->modifiers());
        ev.button = e->button() == Qt::RightButton ? 2 : 1;
        const Point local{short(ev.mouse.v - window->content.top), short(ev.mouse.h - window->content.left)};
        if (e->type() == QEvent::MouseButtonPress && e->button() == Qt::LeftButton) {
            if (ControlRef c = evControlAt(window, local)) {
                fPressed = c;
                fPressedWindow = window;
                return true;
            }
            fPressed = nullptr;
            ev.eventClass = kEventClassMouse;
            ev.kind = kEventMouseDown;
            return handler.windowEventHandler(&ev) == noErr;
        }
        if (e->type() == QEvent::MouseButtonRelease && fPressed && fPressedWindow == window) {
            // A control is hit when the button comes up over the control it went down on.
            ControlRef pressed = fPressed;
            fPressed = nullptr;
            if (evControlAt(window, local) != pressed) return true;
            ev.eventClass = kEventClassControl;
            ev.kind = kEventControlHit;
            ev.control = pressed;
            ev.hasPart = true;
            ev.part = kControlButtonPart;
            handler.windowEventHandler(&ev);
            return true;
        }
        ev.eventClass = kEventClassMouse;
        ev.kind = e->type() == QEvent::MouseMove ? kEventMouseMoved : kEventMouseUp;
        return handler.windowEventHandler(&ev) == noErr;
    }

    static bool dragEvent(WindowRef window, QDropEvent* e) {
        OpaqueDragRef drag = evDragOf(window, *e);
        const DragStep step = e->type() == QEvent::DragEnter  ? DragStep::enter
                              : e->type() == QEvent::DragMove ? DragStep::move
                                                              : DragStep::drop;
        const bool onTarget = sendDragToWindow(window, step, &drag);
        if (step == DragStep::enter || onTarget)
            e->acceptProposedAction(); // entering is always taken, so that the moves come
        else
            e->ignore();
        return true;
    }

    std::map<QObject*, WindowRef> fWindows;
    ControlRef fPressed = nullptr;
    WindowRef fPressedWindow = nullptr;
};

EventBridge* evBridge() {
    static QPointer<EventBridge> bridge;
    if (!bridge) bridge = new EventBridge; // lives as long as the application
    return bridge;
}

QWidget* evWidgetFor(WindowRef window) {
    if (!window || QApplication::instance() == nullptr) return nullptr;
    if (!widgetOf(window)) windowMade(window);
    QWidget* widget = widgetOf(window);
    if (widget) evBridge()->watch(widget, window);
    return widget;
}

std::map<WindowRef, QEventLoop*>& modalLoops() {
    static std::map<WindowRef, QEventLoop*> loops;
    return loops;
}

} // namespace

void handlerInstalled(WindowRef window) {
    if (QWidget* widget = evWidgetFor(window)) widget->setMouseTracking(true);
}

void runModalLoop(WindowRef window) {
    QWidget* widget = evWidgetFor(window);
    if (!widget) return;
    widget->setWindowModality(Qt::ApplicationModal);
    window->visible = true;
    noteWindowChanged(window);
    widget->show();
    widget->raise();
    QEventLoop loop;
    QEventLoop* outer = modalLoops()[window];
    modalLoops()[window] = &loop;
    loop.exec();
    if (outer)
        modalLoops()[window] = outer;
    else
        modalLoops().erase(window);
}

void quitModalLoop(WindowRef window) {
    auto it = window ? modalLoops().find(window) : modalLoops().end();
    if (it != modalLoops().end() && it->second) it->second->quit();
}

void dragTargetsChanged(WindowRef window) {
    // The last target may go after its window: then only a widget still there is told, and none
    // is made for a window that may be gone.
    const bool any = !dragTargetsOf(window).empty();
    if (QWidget* widget = any ? evWidgetFor(window) : widgetOf(window)) widget->setAcceptDrops(any);
}

void showDragHilite(WindowRef window, const Rect* rect) {
    // Hiding makes no widget: the window may already be gone.
    QWidget* widget = rect ? evWidgetFor(window) : widgetOf(window);
    if (!widget) return;
    auto* frame = widget->findChild<QFrame*>(kDragHiliteName, Qt::FindDirectChildrenOnly);
    if (!rect) {
        if (frame) frame->hide();
        return;
    }
    if (!frame) {
        frame = new QFrame(widget);
        frame->setObjectName(kDragHiliteName);
        frame->setFrameShape(QFrame::Box);
        frame->setLineWidth(2);
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    frame->setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    frame->raise();
    frame->show();
}

bool runPictureDrag(WindowRef window, const std::vector<UInt8>& picture, Rect outline) {
    QWidget* widget = evWidgetFor(window);
    if (!widget) return false;
    const QImage image = evImageOf(picture);
    if (image.isNull()) return false;
    auto* mime = new QMimeData;
    mime->setImageData(image);
    // What follows the mouse is the outline of the picture, one pixel wide.
    const int width = std::max(1, outline.right - outline.left);
    const int height = std::max(1, outline.bottom - outline.top);
    QPixmap frame(width, height);
    frame.fill(Qt::transparent);
    {
        QPainter painter(&frame);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(0, 0, width - 1, height - 1);
    }
    const Point mouse = q7n::input::inputState().mouse();
    auto* drag = new QDrag(widget); // Qt deletes it when the drag ends
    drag->setMimeData(mime);
    drag->setPixmap(frame);
    drag->setHotSpot(QPoint(mouse.h - outline.left, mouse.v - outline.top));
    drag->exec(Qt::CopyAction);
    return true;
}

} // namespace q7n::ui::host
