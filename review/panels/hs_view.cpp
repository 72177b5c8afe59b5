/*
 * A press travels from mousePressEvent through HS_ViewMouseDowned to the delegate, while setImage
 * only stores a pointer and requests a repaint, so the drawing happens later, in paintEvent.
 */
#include "review/panels/hs_view.h"

#include <QMouseEvent>
#include <QPainter>

namespace q7n::review {

HS_View::HS_View(QWidget* parent) : QWidget(parent) {}

void HS_View::setImage(const QImage* image) {
    bgImage_ = image;
    update();
}

void HS_View::HS_ViewMouseDowned(QMouseEvent* event) {
    if (delegate_ != nullptr) delegate_->HS_ViewMouseDowned(this, event);
}

void HS_View::paintEvent(QPaintEvent*) {
    // With no image, or an empty one, the widget's own background stays visible.
    if (bgImage_ == nullptr || bgImage_->isNull()) return;
    QPainter painter(this);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(0.8);
    painter.drawImage(QRectF(rect()), *bgImage_, QRectF(bgImage_->rect()));
    painter.restore();
}

void HS_View::mousePressEvent(QMouseEvent* event) {
    HS_ViewMouseDowned(event);
}

} // namespace q7n::review
