/*
 * Translates between Qt window geometry and QuickDraw rectangles of shorts. The getters read the
 * outer frame and return pointers to static storage; the zero-based one calls the other, so it
 * overwrites that one's result too. Resizing works on frame sizes and subtracts the margins,
 * because Qt resizes the client area.
 */
#include "ui/panels/ns_window_geometry.h"

#include <QWidget>

#include "ui/panels/my_ditl.h"

namespace {

Rect geometryRectOf(const QRect& r) {
    // QRect's bottom() and right() lie one pixel inside, so the edges are computed: top 20 and
    // height 200 give bottom 220.
    return Rect{short(r.top()), short(r.left()), short(r.top() + r.height()), short(r.left() + r.width())};
}

// The outer frame's margins around the client area (none while the window system has not framed
// the window).
QMargins frameMarginsOf(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

} // namespace

namespace q7n::ui {

const Rect* GetNSWindowFrameRect(QWidget* window) {
    static Rect frame;
    frame = window ? geometryRectOf(window->frameGeometry()) : Rect{};
    return &frame;
}

const Rect* GetNSWindowRect(QWidget* window) {
    static Rect bounds;
    const Rect frame = *GetNSWindowFrameRect(window);
    bounds = Rect{0, 0, short(frame.bottom - frame.top), short(frame.right - frame.left)};
    return &bounds;
}

void MoveNSWindow(QWidget* window, short h, short v, Boolean display) {
    if (!window) return;
    window->move(h, v); // a top-level widget's position is its frame's
    if (display) window->update();
}

void SizeNSWindow(QWidget* window, short width, short height, Boolean display) {
    if (!window) return;
    // Frame and margins are read before the resize changes them. With top 100, height 400 and a
    // new height of 300, the bottom stays at 500 and the top moves to 200.
    const QRect frame = window->frameGeometry();
    const QMargins m = frameMarginsOf(window);
    const int bottom = frame.top() + frame.height();
    window->resize(width - m.left() - m.right(), height - m.top() - m.bottom());
    window->move(frame.left(), bottom - height);
    if (display) window->update();
}

void getDPItemNSRect(QWidget* window, short, Rect* r) {
    if (!window || !r) return;
    auto* list = qobject_cast<QWidget*>(searchTagID2(subviewsOf(window), QStringLiteral("ListBoxView"), 1));
    if (!list) return;
    *r = Rect{0, 0, short(list->height()), short(list->width())};
}

} // namespace q7n::ui
