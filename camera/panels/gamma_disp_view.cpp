#include "camera/panels/gamma_disp_view.h"

#include <QPainter>
#include <QPen>

#include "platform/cocoa/bezier_path.h"
#include "ui/panels/bezier_path_qt.h"

namespace q7n::camera {

namespace {

// One plane of a table is 256 bytes; the curves are drawn from the square of its bytes.
constexpr int kGammaPlaneSize = 256;
constexpr float kGammaSquareSide = 255;

// The curve of one plane in the square (0, 0, 255, 255): from the origin through (i, byte i).
NSBezierPath gammaPlanePath(const UInt8* plane) {
    NSBezierPath path;
    path.moveToPoint(NSMakePoint(0, 0));
    for (int i = 0; i < kGammaPlaneSize; ++i) path.lineToPoint(NSMakePoint(float(i), float(plane[i])));
    return path;
}

} // namespace

HS_gammaDispView::HS_gammaDispView(QWidget* parent) : QWidget(parent) {}

void HS_gammaDispView::setLUTkernel(const UInt8* table) {
    table_ = table;
    update();
}

void HS_gammaDispView::paintEvent(QPaintEvent*) {
    if (table_ == nullptr) return;
    const qreal h = height();
    const NSRect bounds = NSMakeRect(0, 0, float(width()), float(height()));
    QPainter p(this);
    // Pixel-exact one-pixel lines, so that the last curve fully covers the ones under it.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);

    // The frame: the ring of pixels just inside the bounds.
    p.setPen(QPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f), 1));
    p.drawRect(QRect(0, 0, width() - 1, height() - 1));

    const NSRect plot = NSInsetRect(bounds, 1, 1);
    const NSRect square = NSMakeRect(0, 0, kGammaSquareSide, kGammaSquareSide);
    static const QColor kPlaneColours[3] = {QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 0, 0)};
    for (int plane = 0; plane < 3; ++plane) {
        NSBezierPath path = gammaPlanePath(table_ + kGammaPlaneSize * plane);
        NSMapPath(&path, square, plot);
        p.setPen(QPen(kPlaneColours[plane], 1));
        p.drawPath(ui::toQPainterPath(path, h));
    }
}

} // namespace q7n::camera
