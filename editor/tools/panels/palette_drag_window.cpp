/*
 * Keeps one overlay window for the length of a drag and repaints it from the latest picture.
 * registerPaletteDragWindow fills three callbacks of paletteDrag(): opening creates the window in
 * gDragWindow, drawing hands it a picture, closing destroys it. A picture is stored first and
 * painted at the next paint event. One that arrives while no overlay is open is dropped.
 */
#include "editor/tools/panels/palette_drag_window.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QScreen>

#include <memory>

namespace q7n::edit {

namespace {

std::unique_ptr<PaletteDragWindow> gDragWindow;

QRect qRect(const Rect& r) {
    // Right and bottom are exclusive: left 10 and right 30 give a width of 20.
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

bool isEmpty(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace

PaletteDragWindow::PaletteDragWindow()
    : QWidget(nullptr,
              Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowTransparentForInput) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
}

void PaletteDragWindow::show(const PaletteDragPicture& picture) {
    picture_ = picture;
    update();
}

void PaletteDragWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode replaces the old pixels with transparent ones; blending transparent over them
    // would leave the previous step visible.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Green at 15 % opacity for fills; white lines of width 2 with a black shadow offset by one
    // pixel right and one down.
    const QColor fill(0, 255, 0, 38);
    auto outline = [&](const Rect& r) {
        if (isEmpty(r)) return;
        painter.setBrush(fill);
        painter.setPen(QPen(QColor(0, 0, 0, 160), 2));
        painter.drawRect(qRect(r).translated(1, 1));
        painter.setPen(QPen(Qt::white, 2));
        painter.drawRect(qRect(r));
    };
    // Any other zone draws no outline, yet the target cell is still filled.
    if (picture_.zone == 0) outline(picture_.rowOutline);
    if (picture_.zone == 1) outline(picture_.stampOutline);
    if (!isEmpty(picture_.targetCell)) painter.fillRect(qRect(picture_.targetCell), fill);
}

PaletteDragWindow* paletteDragWindow() {
    return gDragWindow.get();
}

void registerPaletteDragWindow() {
    auto& drag = paletteDrag();
    drag.openDragWindow = [] {
        gDragWindow = std::make_unique<PaletteDragWindow>();
        // Qualified because the class's own show(picture) hides the show() of QWidget.
        gDragWindow->QWidget::show();
        gDragWindow->raise();
    };
    drag.drawDragWindow = [](const PaletteDragPicture& picture) {
        if (gDragWindow) gDragWindow->show(picture);
    };
    drag.closeDragWindow = [] { gDragWindow.reset(); };
}

} // namespace q7n::edit
