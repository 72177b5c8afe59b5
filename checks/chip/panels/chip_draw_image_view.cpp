// The image view and its layers: drawing, paths and the edit layer's mouse state machine.
#include "checks/chip/panels/chip_draw_image_view.h"

#include <QMouseEvent>

namespace q7n::chip {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

void ImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void ImageView::paintEvent(QPaintEvent*) {}

DrawImageView::DrawImageView(QWidget* parent) : ImageView(parent) {}

void DrawImageView::clear() {}

void DrawImageView::addPathRect(const QRectF&, const std::optional<QColor>&, bool) {}

void DrawImageView::addPathRect(const QRectF&, const std::optional<QColor>&, bool, bool) {}

void DrawImageView::removePath() {}

void DrawImageView::removeUnSelectablePath() {}

void DrawImageView::setMessage(const std::optional<QString>& text) {
    message = text;
}

QRectF DrawImageView::getViewRect(QRectF*, QRectF*) const {
    return QRectF(rect());
}

QRectF DrawImageView::view2ImageRect(const QRectF&) const {
    return {};
}

void DrawImageView::mouseDown(QPointF) {}

void DrawImageView::mouseDragged(QPointF) {}

void DrawImageView::mouseUp(QPointF) {}

void DrawImageView::mouseMoved(QPointF) {}

void DrawImageView::paintEvent(QPaintEvent*) {}

void DrawImageView::mousePressEvent(QMouseEvent* event) {
    mouseDown(event->position());
}

void DrawImageView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(event->position());
    else
        mouseMoved(event->position());
}

void DrawImageView::mouseReleaseEvent(QMouseEvent* event) {
    mouseUp(event->position());
}

} // namespace q7n::chip
