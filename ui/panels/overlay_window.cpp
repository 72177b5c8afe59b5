// Overlays and the trackers that draw on them; see the header.
//
// Each overlay's pixels are an image of its own size, cleared to transparent and drawn with
// QPainter in the overlay's own coordinates (origin at its top-left); the widget shows the image
// as it is. A tracker polls the input state in steps: a step ends when the mouse moves or the
// button changes (or, where a tracker has a deadline, when it passes), and it sleeps 1/120 s on
// the clock between polls.
#include "ui/panels/overlay_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <numbers>

#include "imaging/formats/argb_images.h"
#include "machine/modem_line.h"
#include "platform/base/pascal_strings.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"
#include "ui/overlay_tracking.h"
#include "ui/qt_images.h"

namespace q7n::ui {
namespace {

constexpr std::int64_t kTrackStepMicros = 1'000'000 / 120;
constexpr int kEscapeKeyCode = 0x35;
constexpr int kOptionKeyCode = 0x3A;
constexpr int kControlKeyCode = 0x3B;
// The modifier keys whose change is a modifiers-changed event: command, shift, caps lock, option,
// control.
constexpr int kModifierKeyCodes[] = {0x37, 0x38, 0x39, kOptionKeyCode, kControlKeyCode};

// The widget of one overlay: its image, shown as drawn, and the clicks other than the primary
// button's and the wheel turns that reach it (the input state only follows the primary button).
class OverlayView : public QWidget {
public:
    explicit OverlayView(const QRect& global)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint),
          canvas_(global.size(), QImage::Format_ARGB32_Premultiplied) {
        setObjectName("overlay");
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        canvas_.fill(Qt::transparent);
        setGeometry(global);
    }

    QImage& canvas() { return canvas_; }
    void clear() { canvas_.fill(Qt::transparent); }
    void flush() { update(); }

    // Clicks and wheel turns are kept for the picture tracker while it listens.
    void listen(bool on) {
        listening_ = on;
        pending_.clear();
    }
    bool takeEvent(TrackPictureEvent* out) {
        if (pending_.empty()) return false;
        *out = pending_.front();
        pending_.pop_front();
        return true;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, canvas_);
    }

    void mousePressEvent(QMouseEvent* e) override {
        // Primary clicks reach the tracker through the input state.
        if (listening_ && GetButtonKind(e) != 1) {
            TrackPictureEvent event;
            event.kind = TrackPictureEvent::mouseDown;
            event.where = globalOf(e->globalPosition());
            event.buttonKind = GetButtonKind(e);
            pending_.push_back(event);
        }
        e->accept();
    }

    // Whole notches of 120 eighths of a degree, positive away from the user.
    void wheelEvent(QWheelEvent* e) override {
        if (listening_) {
            const QPoint notches = e->angleDelta() / 120;
            auto push = [&](short axis, int delta) {
                if (delta == 0) return;
                TrackPictureEvent event;
                event.kind = TrackPictureEvent::wheelMoved;
                event.where = globalOf(e->globalPosition());
                event.wheelAxis = axis;
                event.wheelDelta = delta;
                pending_.push_back(event);
            };
            push(kWheelAxisVertical, notches.y());
            push(short(kWheelAxisVertical + 1), notches.x());
        }
        e->accept();
    }

private:
    static Point globalOf(QPointF p) { return Point{short(p.y()), short(p.x())}; }

    QImage canvas_;
    bool listening_ = false;
    std::deque<TrackPictureEvent> pending_;
};

struct OverlayEntry {
    std::unique_ptr<OpaqueWindowPtr> window;
    QPointer<OverlayView> view;
};

std::map<WindowRef, OverlayEntry>& overlays() {
    static std::map<WindowRef, OverlayEntry> all;
    return all;
}

OverlayView* viewOf(WindowRef overlay) {
    auto it = overlays().find(overlay);
    return it == overlays().end() ? nullptr : it->second.view.data();
}

CGrafPtr portOfWindow(WindowRef window) {
    if (window == nullptr) return nullptr;
    return window->port != nullptr ? window->port : GetWindowPort(window);
}

// The window's port bounds, its port made current; false without a port.
bool windowPortBounds(WindowRef window, Rect* bounds) {
    CGrafPtr port = portOfWindow(window);
    if (port == nullptr) return false;
    SetPort(port);
    GetPortBounds(port, bounds);
    return true;
}

// The input state in tracking steps. The button is compared with its state at the last step, so
// that a change while the tracker draws is still reported.
class MouseSteps {
public:
    MouseSteps() : mouse_(input::inputState().mouse()), button_(input::inputState().button()) {}

    bool buttonAtStart() const { return button_; }

    // Waits until the mouse moves or the button changes (code 1 pressed, 2 released, else kept),
    // or until the tick deadline passes when one is given (0: none). The global mouse.
    Point step(unsigned short* code, UInt32 deadline = 0) {
        auto& input = input::inputState();
        for (;;) {
            input.poll();
            bool noted = false;
            const Point now = input.mouse();
            if (now.h != mouse_.h || now.v != mouse_.v) {
                mouse_ = now;
                noted = true;
            }
            if (input.button() != button_) {
                button_ = input.button();
                *code = button_ ? kTrackPressed : kTrackReleased;
                noted = true;
            }
            time::sleepMicros(kTrackStepMicros);
            if (noted || (deadline != 0 && time::ticks() > deadline)) return mouse_;
        }
    }

private:
    Point mouse_;
    bool button_;
};

Point overlayTopLeft(WindowRef overlay) {
    return Point{overlay->content.top, overlay->content.left};
}

Point minus(Point a, Point b) {
    return Point{short(a.v - b.v), short(a.h - b.h)};
}

Point plus(Point a, Point b) {
    return Point{short(a.v + b.v), short(a.h + b.h)};
}

QColor overlayColor(const RGBColor& c, double alpha) {
    return QColor::fromRgbF(float(c.red / 65535.0), float(c.green / 65535.0), float(c.blue / 65535.0),
                            float(alpha));
}

void drawGrayVeil(OverlayView* view, const Rect& selection) {
    view->clear();
    QPainter p(&view->canvas());
    p.fillRect(view->canvas().rect(), QColor::fromRgbF(1, 1, 1, 0.2f));
    Rect r = selection;
    FitRect(&r);
    const QRect band(r.left, r.top, r.right - r.left, r.bottom - r.top);
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.8f), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(band);
    // The inside shows the window unveiled within the thin dark frame.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(band.adjusted(1, 1, 0, 0), Qt::transparent);
    p.end();
    view->flush();
}

void drawTrackedLine(OverlayView* view, Point start, Point mouse) {
    view->clear();
    QPainter p(&view->canvas());
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path(QPointF(start.h, start.v));
    path.lineTo(mouse.h, mouse.v);
    path.addEllipse(QPointF(mouse.h, mouse.v), 3, 3);
    // A soft halo under the line.
    for (int width : {5, 4, 3}) p.strokePath(path, QPen(QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.2f), width));
    p.strokePath(path, QPen(QColor::fromRgbF(0, 0, 0, 0.8f), 2));
    p.end();
    view->flush();
}

void drawColourBubble(OverlayView* view, Point mouse, const RGBColor& colour) {
    view->clear();
    QPainter p(&view->canvas());
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(overlayColor(colour, 0.5));
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.8f), 1));
    p.drawEllipse(QPointF(mouse.h, mouse.v - 20), 12, 12);
    p.end();
    view->flush();
}

void clearOverlay(OverlayView* view) {
    view->clear();
    view->flush();
}

// TrackLine and TrackColor: the tracking of an open overlay until the end code, then the next
// step's location as the end. draw gets each clamped location (relative to the overlay).
Boolean trackToEnd(Point* point, const Rect& bounds, MouseSteps& steps, unsigned short code,
                   const std::function<void(OverlayView*, Point)>& draw) {
    const unsigned short endCode = trackEndCode(steps.buttonAtStart());
    WindowRef overlay = nullptr;
    if (openOverlayWindow(&bounds, &overlay) != 0) return false;
    OverlayView* view = viewOf(overlay);
    const Point origin{bounds.top, bounds.left};
    const Point start = minus(*point, origin);
    const Rect area = trackArea(bounds);
    const Point overlayOrigin = overlayTopLeft(overlay);
    while (code != endCode) {
        const Point mouse = clampToArea(minus(steps.step(&code), overlayOrigin), area);
        draw(view, mouse);
    }
    clearOverlay(view);
    const Point end = minus(steps.step(&code), overlayOrigin);
    disposeOverlayWindow(overlay);
    if (end.h == start.h && end.v == start.v) return false;
    *point = plus(end, origin);
    return true;
}

// The modifier keys held now, as a bit per key of kModifierKeyCodes.
unsigned heldModifierKeys() {
    unsigned bits = 0;
    for (std::size_t i = 0; i < std::size(kModifierKeyCodes); ++i)
        if (input::inputState().keyDown(kModifierKeyCodes[i])) bits |= 1u << i;
    return bits;
}

UInt32 heldModifiers() {
    const auto& input = input::inputState();
    UInt32 m = 0;
    if (input.keyDown(kOptionKeyCode)) m |= optionKey;
    if (input.keyDown(kControlKeyCode)) m |= controlKey;
    return m;
}

void drawPlacedPicture(OverlayView* view, const QImage& picture, Point at, float angle) {
    view->clear();
    QPainter p(&view->canvas());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(0.5);
    p.translate(at.h, at.v);
    // Angles turn counter-clockwise on screen; the painter turns clockwise.
    p.rotate(-double(angle) * 180.0 / std::numbers::pi);
    p.drawImage(QPointF(-picture.width() / 2.0, -picture.height() / 2.0), picture);
    p.end();
    view->flush();
}

void drawMessage(OverlayView* view, const QString& text, short kind, const QFont& font) {
    QPainter p(&view->canvas());
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    const QRect box = view->canvas().rect();
    p.setPen(QColor::fromRgbF(0, 0, 0, 0.75f));
    p.drawText(box.translated(2, 2), Qt::AlignCenter, text);
    p.setPen(overlayColor(overlayMessageColor(kind), 57344.0 / 65535.0));
    p.drawText(box, Qt::AlignCenter, text);
    p.end();
    view->flush();
}

// Shows the message on a new overlay; null when none could be made.
WindowRef showMessage(const char* text, const Rect* rect, short kind) {
    WindowRef overlay = nullptr;
    if (rect == nullptr || openOverlayWindow(rect, &overlay) != 0) return nullptr;
    OverlayView* view = viewOf(overlay);
    // The text is handled as a Pascal string: at most 255 bytes, never a character cut in two.
    const PascalString pascal(text != nullptr ? text : "");
    const std::string_view bytes = pascalView(pascal.p());
    const QString message = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    QFont font = view->font();
    const short width = short(rect->right - rect->left);
    const short size = overlayMessageTextSize(width, [&](short s) {
        QFont f = font;
        f.setPixelSize(s);
        return QFontMetrics(f).horizontalAdvance(message);
    });
    font.setPixelSize(size);
    view->setFont(font);
    drawMessage(view, message, kind, font);
    return overlay;
}

} // namespace

short openOverlayWindow(const Rect* rect, WindowRef* window) {
    if (rect == nullptr || window == nullptr || QApplication::instance() == nullptr) return 1;
    Point a{rect->top, rect->left}, b{rect->bottom, rect->right};
    LocalToGlobal(&a);
    LocalToGlobal(&b);
    Rect global{};
    Pt2Rect(a, b, &global);
    auto w = std::make_unique<OpaqueWindowPtr>();
    w->windowClass = kOverlayWindowClass;
    w->titleBarHeight = 0;
    w->content = global;
    w->structure = global;
    const QRect geometry(global.left, global.top, global.right - global.left, global.bottom - global.top);
    auto* view = new OverlayView(geometry);
    view->show();
    WindowRef out = w.get();
    overlays()[out] = OverlayEntry{std::move(w), view};
    *window = out;
    return 0;
}

void disposeOverlayWindow(WindowRef overlay) {
    auto it = overlays().find(overlay);
    if (it == overlays().end()) return;
    delete it->second.view.data();
    overlays().erase(it);
}

QWidget* overlayWidget(WindowRef overlay) {
    return viewOf(overlay);
}

void paintOverlayRegion(WindowRef overlay, RgnHandle region, Point origin, RGBColor colour) {
    OverlayView* view = viewOf(overlay);
    if (!view || !region) return;
    QImage& canvas = view->canvas();
    // Half strength: the colour at alpha 128, premultiplied, blended over the canvas.
    const QColor half(colour.red >> 8, colour.green >> 8, colour.blue >> 8, 128);
    QPainter p(&canvas);
    p.setPen(Qt::NoPen);
    q7n::rgn::forEachRow(region, [&](short v, std::span<const q7n::rgn::Span> spans) {
        const int y = v - origin.v;
        if (y < 0 || y >= canvas.height()) return;
        for (const q7n::rgn::Span& s : spans)
            for (int h = s.h0; h < s.h1; ++h) {
                const int x = h - origin.h;
                if (x >= 0 && x < canvas.width() && ((h + v) & 1) == 0) p.fillRect(x, y, 1, 1, half);
            }
    });
    p.end();
    view->flush();
}

void putWorldOnOverlay(WindowRef overlay, GWorldPtr world) {
    OverlayView* view = viewOf(overlay);
    PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
    if (!view || !pm || (**pm).pixelSize != 32) return;
    const auto* base = reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    const Rect b = (**pm).bounds;
    QImage& canvas = view->canvas();
    const int w = std::min(canvas.width(), b.right - b.left), h = std::min(canvas.height(), b.bottom - b.top);
    canvas.fill(Qt::transparent);
    if (!base) return;
    for (int y = 0; y < h; ++y) {
        // The world's pixels are premultiplied A, R, G, B bytes, the canvas's premultiplied host words.
        const unsigned char* from = base + y * rowBytes;
        auto* to = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        for (int x = 0; x < w; ++x, from += 4)
            to[x] = (QRgb(from[0]) << 24) | (QRgb(from[1]) << 16) | (QRgb(from[2]) << 8) | QRgb(from[3]);
    }
    view->flush();
}

Boolean getGrayRect(WindowRef, Rect* rect, Point start) {
    if (rect == nullptr) return false;
    q7n::qd::SavedPort saved;
    // The overlay stays above every window, its parent's included, while the band is drawn.
    WindowRef overlay = nullptr;
    if (openOverlayWindow(rect, &overlay) != 0) return false;
    OverlayView* view = viewOf(overlay);
    const Point origin{rect->top, rect->left};
    const Rect area = trackArea(*rect);
    const Point from = minus(start, origin);
    const Point overlayOrigin = overlayTopLeft(overlay);
    MouseSteps steps;
    unsigned short code = 0;
    Point mouse = from;
    Rect selection = rubberBand(from, from);
    do {
        mouse = clampToArea(minus(steps.step(&code), overlayOrigin), area);
        selection = rubberBand(from, mouse);
        drawGrayVeil(view, selection);
    } while (code != kTrackReleased);
    FitRect(&selection);
    OffsetRect(&selection, origin.h, origin.v);
    *rect = selection;
    disposeOverlayWindow(overlay);
    return mouse.h != from.h || mouse.v != from.v;
}

Boolean TrackLine(WindowRef window, Point* point) {
    if (point == nullptr) return false;
    q7n::qd::SavedPort saved;
    Rect bounds{};
    if (!windowPortBounds(window, &bounds)) return false;
    MouseSteps steps;
    const UInt32 called = time::ticks();
    unsigned short code = 0;
    // Only a move right or down soon after the call, with no press, makes it a line.
    for (;;) {
        Point mouse = steps.step(&code, called + 30);
        GlobalToLocal(&mouse);
        const LineWait next = lineWaitStep(*point, mouse, code, time::ticks() - called);
        if (next == LineWait::cancel) return false;
        if (next == LineWait::start) break;
    }
    const Point start = minus(*point, Point{bounds.top, bounds.left});
    return trackToEnd(point, bounds, steps, code,
                      [start](OverlayView* view, Point mouse) { drawTrackedLine(view, start, mouse); });
}

Boolean TrackColor(WindowRef window, Point* point) {
    if (point == nullptr) return false;
    q7n::qd::SavedPort saved;
    Rect bounds{};
    if (!windowPortBounds(window, &bounds)) return false;
    CGrafPtr port = portOfWindow(window);
    const Point origin{bounds.top, bounds.left};
    MouseSteps steps;
    return trackToEnd(point, bounds, steps, 0, [port, origin](OverlayView* view, Point mouse) {
        // The colour under the mouse is read from the window's own pixels.
        RGBColor colour{};
        {
            const q7n::qd::SavedPort kept;
            SetPort(port);
            const Point local = plus(mouse, origin);
            GetCPixel(local.h, local.v, &colour);
        }
        drawColourBubble(view, mouse, colour);
    });
}

Boolean TrackPicture(WindowRef window, Point* point, PicHandle picture,
                     const std::function<void(Point place, float angle)>& callback) {
    if (picture == nullptr || point == nullptr) return false;
    q7n::qd::SavedPort saved;
    Rect bounds{};
    if (!windowPortBounds(window, &bounds)) return false;
    WindowRef overlay = nullptr;
    if (openOverlayWindow(&bounds, &overlay) != 0) return false;
    OverlayView* view = viewOf(overlay);
    const QImage image = qImageOfNSImage(Pic2NSImage_Angle(picture, 0.0f));
    TrackPictureRecord record = trackPictureRecord(bounds, *point);
    const Point overlayOrigin = overlayTopLeft(overlay);
    auto& input = input::inputState();
    view->listen(true);
    // The window's events as the polling sees them: moves, primary clicks, Escape and modifier
    // changes from the input state; other clicks and the wheel from the overlay, which covers the
    // window and passes them on.
    Point mouse = input.mouse();
    bool button = input.button();
    bool escape = input.keyDown(kEscapeKeyCode);
    unsigned modifierKeys = heldModifierKeys();
    auto handle = [&](TrackPictureEvent event, bool fromOverlay) {
        event.overlayOrigin = overlayOrigin;
        if (fromOverlay)
            TrackPicture_OverlayEventHandler(event, &record);
        else
            TrackPicture_EventHandler(event, &record);
        if (record.redraw) {
            record.redraw = false;
            drawPlacedPicture(view, image, record.location, record.angle);
            if (callback) callback(plus(record.location, record.origin), record.angle);
        }
    };
    while (!record.quit) {
        input.poll();
        TrackPictureEvent event;
        event.where = input.mouse();
        if (const unsigned keys = heldModifierKeys(); keys != modifierKeys) {
            modifierKeys = keys;
            event.kind = TrackPictureEvent::modifiersChanged;
            event.modifiers = heldModifiers();
            handle(event, false);
        }
        if (const bool down = input.keyDown(kEscapeKeyCode); down != escape && !record.quit) {
            escape = down;
            if (down) {
                event.kind = TrackPictureEvent::rawKeyDown;
                event.character = 27;
                handle(event, false);
            }
        }
        if ((event.where.h != mouse.h || event.where.v != mouse.v) && !record.quit) {
            mouse = event.where;
            event.kind = TrackPictureEvent::mouseMoved;
            handle(event, false);
        }
        if (const bool down = input.button(); down != button && !record.quit) {
            button = down;
            if (down) {
                event.kind = TrackPictureEvent::mouseDown;
                event.buttonKind = buttonKindOf(1, input.keyDown(kControlKeyCode));
                handle(event, false);
            }
        }
        TrackPictureEvent fromOverlay;
        while (!record.quit && view->takeEvent(&fromOverlay)) handle(fromOverlay, true);
        if (!record.quit) time::sleepMicros(kTrackStepMicros);
    }
    view->listen(false);
    clearOverlay(view);
    disposeOverlayWindow(overlay);
    if (!record.placed) return false;
    *point = record.result;
    return true;
}

UInt16 GetButtonKind(const QMouseEvent* event) {
    if (event == nullptr) return 0;
    UInt16 number = 0;
    switch (event->button()) {
    case Qt::LeftButton:
        number = 1;
        break;
    case Qt::RightButton:
        number = 2;
        break;
    case Qt::MiddleButton:
        number = 3;
        break;
    default: {
        // Further buttons by their bit: 4, 5 ...
        const unsigned bits = unsigned(event->button());
        for (unsigned b = bits; b > 1; b >>= 1) ++number;
        ++number;
        break;
    }
    }
    // The control key is the Meta modifier, as everywhere in the toolkit.
    return buttonKindOf(number, event->modifiers().testFlag(Qt::MetaModifier));
}

short Overlay_message(const char* text, const Rect* rect, short kind, float seconds) {
    q7n::qd::SavedPort saved;
    WindowRef overlay = showMessage(text, rect, kind);
    if (overlay == nullptr) return 0;
    auto& input = input::inputState();
    const UInt32 deadline = overlayMessageDeadline(time::ticks(), seconds);
    input.poll();
    const Rect box = overlayMessageMouseBox(input.mouse());
    clearModemBuffer();
    sysbeep();
    while (time::ticks() < deadline) {
        input.poll();
        if (!PtInRect(input.mouse(), &box)) break;
        systemTask();
        time::sleepMicros(kTrackStepMicros);
    }
    disposeOverlayWindow(overlay);
    FlushEvents(mDownMask | mUpMask, 0);
    return 0;
}

WindowRef Overlay_message(const char* text, const Rect* rect, short kind) {
    q7n::qd::SavedPort saved;
    return showMessage(text, rect, kind);
}

void OverlayMessage(char, long) {}

void poofAnimation() {
    WindowRef front = FrontWindow();
    if (front == nullptr) return;
    q7n::qd::SavedPort saved;
    if (CGrafPtr port = portOfWindow(front)) SetPort(port);
    input::inputState().poll();
    Point mouse{};
    GetMouse(&mouse);
    LocalToGlobal(&mouse);
    poofAnimation_vuzo(mouse);
}

void poofAnimation(WindowRef, Point point) {
    q7n::qd::SavedPort saved;
    LocalToGlobal(&point);
    poofAnimation_vuzo(point);
}

} // namespace q7n::ui
