/*
 * Mirrors framework windows as Qt widgets. windowMade creates a FrameWidget for a window and files
 * it in the frames map; the Observer, told of model changes, looks the widget up there and has it
 * read geometry, texts and values again. Input runs the other way: item widgets let the mouse
 * through and take no focus, so keys and clicks land on the FrameWidget, which builds event
 * records for the window object. windowGone must run while the entry exists: it cuts the widget's
 * link to the window and leaves the widget itself to Qt's deferred deletion.
 */
#include "ui/qt/window_host_impl.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWheelEvent>
#include <QWidget>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/toolbox/events.h"
#include "platform/ui/dialog_items.h"
#include "ui/event_window.h"
#include "ui/window.h"
#include "ui/window_host_impl.h"

namespace q7n::ui::host {

namespace {

// A Rect holds four edges, a QRect a corner and a size: top 10, left 20, bottom 40, right 120
// gives x 20, y 10, width 100, height 30.
QRect toQt(const Rect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// The special keys are matched by key code before the text is looked at, which keeps Return (13)
// and the keypad's Enter (3) apart. Other keys give their first Latin-1 character, and a key
// without text gives 0.
UInt32 characterOf(const QKeyEvent& e) {
    switch (e.key()) {
    case Qt::Key_Return:
        return 13;
    case Qt::Key_Enter:
        return 3;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Backspace:
        return 8;
    default:
        break;
    }
    const QByteArray text = e.text().toLatin1();
    // Going through UInt8 stops a signed char from spreading its sign: 0xE9 must become 233, not
    // 0xFFFFFFE9.
    return text.isEmpty() ? 0u : UInt32(UInt8(text[0]));
}

// Qt's Control counts as the command key and Qt's Meta as the control key, so Ctrl+Shift gives
// cmdKey | shiftKey.
EventModifiers modifiersOf(Qt::KeyboardModifiers m) {
    EventModifiers out = 0;
    if (m & Qt::ShiftModifier) out |= shiftKey;
    if (m & Qt::AltModifier) out |= optionKey;
    if (m & Qt::MetaModifier) out |= controlKey;
    if (m & Qt::ControlModifier) out |= cmdKey;
    return out;
}

// The top-level widget of one framework window. Its item widgets only show the model: every key
// and click reaches the window object as an event record, which routes it through the model.
class FrameWidget : public QWidget {
public:
    // rebuild must come before follow, because follow only updates the dialog item widgets that
    // already exist.
    explicit FrameWidget(WindowRef window) : fWindow(window) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        setFocusPolicy(Qt::StrongFocus);
        rebuild();
        follow();
    }

    // The widget outlives its window until the deferred deletion runs; with the pointer null,
    // follow and the mouse, wheel and paint handlers return at once.
    void detach() { fWindow = nullptr; }
    WindowRef window() const { return fWindow; }

    // Null for an unknown number and also for a widget Qt has already destroyed, since the
    // QPointer clears itself.
    QWidget* item(short n) const {
        auto it = fItems.find(n);
        return it == fItems.end() ? nullptr : it->second.data();
    }

    // Brings the whole widget in line with the model. Dialogs update their items, numbered from 1;
    // windows with a handler object update their controls; other windows show only the port's
    // pixels.
    void follow() {
        if (!fWindow) return;
        setGeometry(toQt(fWindow->content));
        setVisible(fWindow->visible);
        if (fWindow->dialog)
            for (short n = 1; std::size_t(n) <= fWindow->dialog->items.size(); ++n) followItem(n);
        else if (handlerOf(fWindow))
            followControls();
    }

    // A window served by a handler object has no dialog items: it shows its controls themselves,
    // found by their ID number. (The framework's other windows draw their controls into the port.)
    void followControls() {
        // The next map is built beside the old one. With controls A and B before and B and C now,
        // B keeps its widget, C gets a new one and A's is deleted below.
        std::map<ControlRef, QPointer<QWidget>> kept;
        for (const auto& owned : fWindow->controls) {
            const ControlRef c = owned.get();
            auto it = fControls.find(c);
            QWidget* w = it != fControls.end() ? it->second.data() : nullptr;
            if (!w) {
                w = makeItemWidget(c->kind);
                w->setProperty("tag", int(c->idNumber));
            }
            kept[c] = w;
            showControl(w, c, QString::fromLatin1(c->text.c_str()));
        }
        // This comparison has to precede the move that follows, after which kept can no longer be
        // relied on.
        for (auto& [control, widget] : fControls)
            if (!kept.contains(control) && widget) widget->deleteLater();
        fControls = std::move(kept);
    }

    // c is null for a dialog item without a control; then only the text is shown, and the state
    // and geometry stay as they are.
    static void showControl(QWidget* w, ControlRef c, const QString& text) {
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            b->setText(text);
            // A push button is not checkable, so Qt ignores this for it; it matters for check
            // boxes and radio buttons.
            if (c) b->setChecked(c->value != 0);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            l->setText(text);
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // Setting a line edit's text moves its cursor to the end and clears its undo history,
            // so equal text is left alone.
            if (e->text() != text) e->setText(text);
        } else if (auto* s = qobject_cast<QSlider*>(w); s && c) {
            // The range goes first because a slider clamps its value: 150 set under Qt's default
            // range of 0 to 99 would become 99.
            s->setRange(c->minimum, c->maximum);
            s->setValue(c->value);
        }
        if (c) {
            w->setGeometry(toQt(c->bounds));
            w->setEnabled(c->hilite != 255);
            // A child made after its frame is on screen stays hidden until it is shown explicitly,
            // so this call is also what makes new controls appear.
            w->setVisible(c->visible);
        }
    }

    void followItem(short n) {
        QWidget* w = item(n);
        DialogItem* it = fWindow && fWindow->dialog ? dialogItem(fWindow->dialog, n) : nullptr;
        if (!w || !it) return;
        const ControlRef c = it->control;
        showControl(w, c, QString::fromLatin1(c ? c->text.c_str() : it->text.c_str()));
        w->setGeometry(toQt(it->rect)); // the item's rectangle, not its control's
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        EventRecord event{};
        event.what = keyDown;
        // The character fills the low byte and the scan code the next one: character 0x61 with
        // scan code 0x1E gives 0x1E61.
        event.message = characterOf(*e) | (UInt32(e->nativeScanCode() & 0xFF) << 8);
        event.modifiers = modifiersOf(e->modifiers());
        deliver([&](CWindow& object) { object.HandleKeyDown(event); });
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (!fWindow) return;
        EventRecord event{};
        event.what = mouseDown;
        const QPoint p = e->position().toPoint();
        // Adds the content's origin to the widget's own coordinates, vertical first: a click at x
        // 10, y 5 in a content area at left 100, top 50 gives v 55, h 110.
        event.where = Point{short(fWindow->content.top + p.y()), short(fWindow->content.left + p.x())};
        event.modifiers = modifiersOf(e->modifiers());
        deliver([&](CWindow& object) { object.HandleMouseDown(event); });
    }

    // Whole notches of 120 eighths of a degree; positive away from the user on both sides.
    void wheelEvent(QWheelEvent* e) override {
        if (!fWindow) return;
        // QPoint's division rounds to the nearest integer: 240 gives 2 notches, -120 gives -1, and
        // 40 gives 0, which dispatches nothing.
        const QPoint notches = e->angleDelta() / 120;
        if (notches.y() != 0) dispatchWheel(fWindow, 0, notches.y());
        if (notches.x() != 0) dispatchWheel(fWindow, 1, notches.x());
        e->accept();
    }

    bool focusNextPrevChild(bool) override { return false; } // Tab goes to the window object

    // The older windows draw into their port; the widget shows the port's pixels under its items.
    void paintEvent(QPaintEvent*) override {
        if (!fWindow || !fWindow->port || !fWindow->port->portPixMap || !*fWindow->port->portPixMap) return;
        const PixMap& pm = **fWindow->port->portPixMap;
        if (pm.pixelSize != 32 || !pm.baseAddr) return;
        const int w = pm.bounds.right - pm.bounds.left, h = pm.bounds.bottom - pm.bounds.top;
        if (w <= 0 || h <= 0) return;
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            // Rows are found through rowBytes, since a row may be longer than four bytes times the
            // width.
            const auto* src = reinterpret_cast<const std::uint8_t*>(pm.baseAddr) +
                              std::size_t(y) * std::size_t(pm.rowBytes);
            auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
            // Byte 0 of each pixel is skipped and the next three are red, green and blue: 00 FF 80
            // 00 becomes (255, 128, 0).
            for (int x = 0; x < w; ++x) dst[x] = qRgb(src[4 * x + 1], src[4 * x + 2], src[4 * x + 3]);
        }
        QPainter(this).drawImage(0, 0, image);
    }

private:
    // If the handler closes the window, windowGone only schedules this widget's deletion, so the
    // call can still return through it.
    template <class F> void deliver(F f) {
        // The object may delete itself (and this widget, later) while it handles the event.
        QPointer<FrameWidget> guard(this);
        if (CWindow* object = windowObject(fWindow)) f(*object);
        (void)guard;
    }

    // Item n is element n - 1 of the dialog's list. Runs once, from the constructor, and does
    // nothing for a window without a dialog.
    void rebuild() {
        if (!fWindow || !fWindow->dialog) return;
        for (short n = 1; std::size_t(n) <= fWindow->dialog->items.size(); ++n) {
            const DialogItem& it = fWindow->dialog->items[std::size_t(n) - 1];
            QWidget* w = makeItemWidget(it.control ? it.control->kind : 0);
            w->setProperty("tag", int(n)); // controls are found by their item number
            fItems[n] = w;
        }
    }

    QWidget* makeItemWidget(OSType kind) {
        QWidget* w = nullptr;
        if (kind == kControlKindPushButton || kind == kControlKindBevelButton)
            w = new QPushButton(this);
        else if (kind == kControlKindCheckBox)
            w = new QCheckBox(this);
        else if (kind == kControlKindRadioButton) {
            // The dialog's own code groups its radio buttons (a dialog may hold several groups):
            // Qt's grouping by parent would show only one of them on.
            auto* radio = new QRadioButton(this);
            radio->setAutoExclusive(false);
            w = radio;
        } else if (kind == kControlKindEditText)
            w = new QLineEdit(this);
        else if (kind == kControlKindSlider)
            w = new QSlider(Qt::Horizontal, this);
        else
            w = new QLabel(this);
        // These two settings keep input on the frame. Without them a button would take the click
        // itself and the window object would not hear of it.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->setFocusPolicy(Qt::NoFocus);
        return w;
    }

    WindowRef fWindow;
    std::map<short, QPointer<QWidget>> fItems;
    std::map<ControlRef, QPointer<QWidget>> fControls;
};

// An entry stays until windowGone erases it, even if its widget died earlier; the QPointer then
// reads as null.
std::map<WindowRef, QPointer<FrameWidget>>& frames() {
    static std::map<WindowRef, QPointer<FrameWidget>> m;
    return m;
}

FrameWidget* frameOf(WindowRef w) {
    auto it = frames().find(w);
    return it == frames().end() ? nullptr : it->second.data();
}

// An item change refreshes one widget, while a control or window change makes the frame follow its
// whole window again.
class Observer : public ModelObserver {
public:
    void itemChanged(DialogRef dialog, short item) override {
        if (FrameWidget* f = dialog ? frameOf(&dialog->window) : nullptr) f->followItem(item);
    }
    void controlChanged(ControlRef control) override {
        if (!control || !control->window) return;
        if (FrameWidget* f = frameOf(control->window)) f->follow();
    }
    void windowChanged(WindowRef window) override {
        if (FrameWidget* f = frameOf(window)) f->follow();
    }
    void helpTagChanged(const HelpContent*) override {}
    void menuBarShown(bool) override {}
};

} // namespace

// Without a QApplication no widget can exist, so the window simply gets none. The observer is a
// single static object, and setting it again for each window is harmless.
void windowMade(WindowRef window) {
    if (!window || QApplication::instance() == nullptr) return;
    static Observer observer;
    setModelObserver(&observer);
    frames()[window] = new FrameWidget(window);
}

// update only schedules a paint: the port is read later in paintEvent, so several drawings may end
// in one repaint.
void windowDrawn(WindowRef window) {
    if (FrameWidget* f = frameOf(window)) f->update();
}

// The entry goes at once, so later lookups give null while the hidden, detached widget waits for
// its deletion.
void windowGone(WindowRef window) {
    auto it = frames().find(window);
    if (it == frames().end()) return;
    if (FrameWidget* f = it->second.data()) {
        f->detach();
        f->hide();
        f->deleteLater(); // it may be inside its own event handler
    }
    frames().erase(it);
}

QWidget* widgetOf(WindowRef window) {
    return frameOf(window);
}

// Finds dialog items only; the widgets made for a handler window's controls are kept in another
// map and give null here.
QWidget* itemWidget(WindowRef window, short item) {
    FrameWidget* f = frameOf(window);
    return f ? f->item(item) : nullptr;
}

} // namespace q7n::ui::host
