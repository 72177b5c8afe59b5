/*
 * Ties a FocusView to a Qt widget and offers it to the camera side through hooks that pass the bar
 * as an untyped pointer. The hooks change the view's levels, the view's needsDisplay callback asks
 * Qt for a repaint, and paintEvent then reads the levels back and draws them.
 */
#include "checks/matching/panels/focus_bar_widget.h"

#include <QPainter>

#include "camera/focus_bar_hooks.h"

namespace q7n::matching {

FocusBarWidget::FocusBarWidget(QWidget* parent) : QWidget(parent) {
    view_.needsDisplay = [this] { update(); };
}

void FocusBarWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double w = width(), h = height();
    p.fillRect(QRectF(0, 0, w, h), QColor::fromRgbF(1, 1, 1, 0.8f));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    // The geometry grows upward from the bottom edge; the widget's rows count downward.
    const FocusBarGeometry g = FocusView::geometry(w, h, view_.focusLevel(), view_.maxFocusLevel());
    p.fillRect(QRectF(g.barX, h - g.barY - g.barHeight, g.barWidth, g.barHeight),
               QColor::fromRgbF(0, 0, 1, 0.8f));
    p.fillRect(QRectF(0, h - g.maxLineY - 1, w, 1), QColor::fromRgbF(1, 0, 0, 0.8f));
}

void registerFocusBar() {
    auto& bag = camera::focusBarHooks();
    bag.makeFocusBar = [](void* parent) -> void* {
        return static_cast<QWidget*>(new FocusBarWidget(static_cast<QWidget*>(parent)));
    };
    bag.calcFocusLevel = [](void* bar) {
        // The pointer goes back through QWidget, the type it was handed out as, before the checked
        // cast. A null bar or another kind of widget gives false.
        auto* w = dynamic_cast<FocusBarWidget*>(static_cast<QWidget*>(bar));
        return w && w->view().calcFocusLevel();
    };
    bag.clearFocusLevel = [](void* bar) {
        if (auto* w = dynamic_cast<FocusBarWidget*>(static_cast<QWidget*>(bar))) w->view().clear();
    };
}

} // namespace q7n::matching
