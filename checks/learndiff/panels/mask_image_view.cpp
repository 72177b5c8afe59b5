// The drawing view's widget: window events in, one drawing out. Every rule is the headless
// view's; this file converts coordinates (the window's y runs down, the view's up) and paints.
#include "checks/learndiff/panels/mask_image_view.h"

#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "checks/learndiff/hist_mask_view.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/picture_cursors.h"
#include "ui/qt_images.h"

namespace q7n::learndiff {

namespace {

using hist::MaskDrawing;

// The path in view coordinates; the painter turns y over.
QPainterPath maskQtPath(const NSBezierPath& path) {
    QPainterPath q;
    q.setFillRule(Qt::WindingFill);
    for (const NSBezierPath::Segment& s : path.segments()) {
        switch (s.kind) {
        case NSBezierPath::Element::MoveTo:
            q.moveTo(s.points[0].x, s.points[0].y);
            break;
        case NSBezierPath::Element::LineTo:
            q.lineTo(s.points[0].x, s.points[0].y);
            break;
        // The first two points are the control points and the third is the end point, the order
        // cubicTo takes.
        case NSBezierPath::Element::CurveTo:
            q.cubicTo(s.points[0].x, s.points[0].y, s.points[1].x, s.points[1].y, s.points[2].x,
                      s.points[2].y);
            break;
        case NSBezierPath::Element::Close:
            q.closeSubpath();
            break;
        }
    }
    return q;
}

// The y values are not turned over here, so the result fits only a painter that already has the
// flip set by paintEvent.
QRectF maskQtRect(NSRect r) {
    return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height);
}

QPolygonF maskQtPolygon(const std::vector<NSPoint>& points) {
    QPolygonF poly;
    for (NSPoint p : points) poly << QPointF(p.x, p.y);
    return poly;
}

// The names cross over: Qt's Backspace is the view's Delete, and Qt's Delete is its ForwardDelete.
// Unlisted keys still reach the model, as Other.
hist::ViewKey maskQtKey(int key) {
    switch (key) {
    case Qt::Key_Delete:
        return hist::ViewKey::ForwardDelete;
    case Qt::Key_Backspace:
        return hist::ViewKey::Delete;
    case Qt::Key_Left:
        return hist::ViewKey::Left;
    case Qt::Key_Right:
        return hist::ViewKey::Right;
    case Qt::Key_Down:
        return hist::ViewKey::Down;
    case Qt::Key_Up:
        return hist::ViewKey::Up;
    default:
        return hist::ViewKey::Other;
    }
}

// Expects the flipped and clipped painter of paintEvent. Pen and brush are left changed on return,
// which the caller's restore undoes.
void drawMaskPreview(QPainter& p, const MaskDrawing& d) {
    const QColor magenta = QColor::fromRgbF(1, 0, 1, 0.5f);
    const QRectF r = maskQtRect(d.previewRect);
    p.setBrush(Qt::NoBrush);
    switch (d.preview) {
    case MaskDrawing::Preview::None:
        return;
    case MaskDrawing::Preview::Rect:
        p.setPen(QPen(magenta, 1));
        p.drawRect(r);
        return;
    case MaskDrawing::Preview::Oval:
        p.setPen(QPen(magenta, 1));
        p.drawEllipse(r);
        return;
    case MaskDrawing::Preview::Band:
        p.fillRect(r, QColor::fromRgbF(0, 0, 0, 0.2f));
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(r);
        return;
    // The outline stays open from last point to first, while the filled form below is closed by
    // drawPolygon.
    case MaskDrawing::Preview::PolygonStroked:
        p.setPen(QPen(magenta, 1));
        p.drawPolyline(maskQtPolygon(d.previewPoints));
        return;
    case MaskDrawing::Preview::PolygonFilled:
        p.setPen(Qt::NoPen);
        p.setBrush(magenta);
        p.drawPolygon(maskQtPolygon(d.previewPoints), Qt::WindingFill);
        return;
    // The points are stroked as a single path, so the half-transparent magenta does not build up
    // where segments of the stroke overlap.
    case MaskDrawing::Preview::Stroke: {
        QPainterPath path;
        path.addPolygon(maskQtPolygon(d.previewPoints));
        p.strokePath(path, QPen(magenta, d.penSize, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        return;
    }
    }
}

} // namespace

MaskImageView::MaskImageView(hist::HistEditorFrames& ops, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<hist::MaskViewModel>(ops)) {
    // Without tracking, Qt reports moves only while a button is held, and the model's mouseMoved
    // would not be reached from mouseMoveEvent.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The model reaches the widget only through these two callbacks. They capture this, which is
    // sound because the widget owns the model. update() merely queues a paint, so several requests
    // in one event cost one drawing.
    model_->needsDisplay = [this] { update(); };
    model_->setCursor = [this](hist::ViewCursor c) {
        switch (c) {
        case hist::ViewCursor::Arrow:
            setCursor(Qt::ArrowCursor);
            break;
        case hist::ViewCursor::Crosshair:
            setCursor(Qt::CrossCursor);
            break;
        case hist::ViewCursor::PointingHand:
            setCursor(Qt::PointingHandCursor);
            break;
        case hist::ViewCursor::CopyArrow:
            // The custom cursor may be null; Qt's own copy cursor then takes its place.
            if (const QCursor* copy = ui::copyArrowCursor())
                setCursor(*copy);
            else
                setCursor(Qt::DragCopyCursor);
            break;
        }
    };
    syncBounds();
}

MaskImageView::~MaskImageView() = default;

// The model keeps its own bounds and flipping depends on the height, so painting, button and key
// handlers refresh them before handing anything over.
void MaskImageView::syncBounds() {
    model_->setBounds(NSMakeRect(0, 0, float(width()), float(height())));
}

void MaskImageView::setToolKind(int kind) {
    model_->setToolKind(kind);
}
int MaskImageView::toolKind() const {
    return model_->toolKind();
}
void MaskImageView::setPenSize(int size) {
    model_->setPenSize(size);
}
void MaskImageView::newSelect(int n) {
    model_->newSelect(n);
    update();
}
int MaskImageView::getselect() const {
    return model_->getselect();
}
void MaskImageView::selectArray2(int index) {
    model_->selectArray2(index);
}
int MaskImageView::deleteTo() {
    return model_->deleteTo();
}
long MaskImageView::percentageHC() const {
    return model_->percentageHC();
}
void MaskImageView::setPercentageHC(long percentage) {
    model_->setPercentageHC(percentage);
}
void MaskImageView::SetRemoveImage(bool remove) {
    model_->SetRemoveImage(remove);
    update();
}

void MaskImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncBounds();
}

// Takes one MaskDrawing from the model and paints it from back to front: grey ground, picture,
// overlay, outlines, preview, size label. The option key is read at this moment, so pressing it
// shows only once something causes a repaint.
void MaskImageView::paintEvent(QPaintEvent*) {
    syncBounds();
    const MaskDrawing d = model_->draw(checkKey(kKeyMaskOption) != 0);
    const float h = float(height());
    QPainter p(this);
    p.fillRect(rect(), QColor(64, 64, 64));
    // Pictures are placed by hand before the painter is flipped, since under the flip they would
    // come out upside down. In a widget 300 high, an area at y 20 with height 100 gets its top at
    // 300 - 20 - 100 = 180.
    const QRectF area(d.area.origin.x, h - d.area.origin.y - d.area.size.height, d.area.size.width,
                      d.area.size.height);
    if (d.image) p.drawImage(area, ui::qImageOfNSImage(d.image));
    if (d.overlay) {
        p.setOpacity(d.overlayOpacity);
        p.drawImage(area, ui::qImageOfNSImage(d.overlay));
        p.setOpacity(1);
    }

    p.save();
    // Together these map y to h - y, so 20 becomes 280 at height 300. The order matters: scaling
    // first would give -h - y, above the widget.
    p.translate(0, h);
    p.scale(1, -1);
    p.setClipRect(maskQtRect(d.clip));
    p.setBrush(Qt::NoBrush);
    if (d.searchArea) {
        QPen dashed(Qt::black, 1);
        // Dash lengths count in pen widths, so a wider pen would stretch the pattern too.
        dashed.setDashPattern({2, 2});
        p.setPen(dashed);
        p.drawRect(maskQtRect(*d.searchArea));
    }
    if (d.trialOutline) {
        QPen dotted(Qt::black, 1);
        dotted.setDashPattern({1, 1});
        p.setPen(dotted);
        p.drawPath(maskQtPath(*d.trialOutline));
    }
    if (d.corners)
        for (const NSRect& c : *d.corners) p.fillRect(maskQtRect(c), QColor::fromRgbF(0, 0.8f, 0));
    // Blue goes over red where paths meet, and the preview over both.
    p.setPen(QPen(Qt::red, 1));
    for (const NSBezierPath& path : d.red) p.drawPath(maskQtPath(path));
    p.setPen(QPen(Qt::blue, 1));
    for (const NSBezierPath& path : d.blue) p.drawPath(maskQtPath(path));
    drawMaskPreview(p, d);
    p.restore();

    // Drawn after restore, so the text stands upright and is not cut by the drawing's clip. Its
    // baseline lies 8 above the bottom edge.
    if (!d.sizeLabel.empty()) {
        // White in the difference blend shows on any picture.
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        p.setPen(Qt::white);
        p.setFont(QFont("Helvetica", 10));
        p.drawText(QPointF(8, h - 8), QString::fromStdString(d.sizeLabel));
    }
}

// Qt reports a double click as press, release, double click, release, so the model gets a
// mouseDown with count 1 and then one with count 2.
void MaskImageView::press(QMouseEvent* event, int clickCount) {
    if (event->button() != Qt::LeftButton) return;
    syncBounds();
    const QPointF at = event->position();
    model_->mouseDown(hist::viewPointOf(float(at.x()), float(at.y()), float(height())), clickCount,
                      (event->modifiers() & Qt::AltModifier) != 0);
}

void MaskImageView::mousePressEvent(QMouseEvent* event) {
    press(event, 1);
}

void MaskImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    press(event, 2);
}

void MaskImageView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    const NSPoint p = hist::viewPointOf(float(at.x()), float(at.y()), float(height()));
    // A move event carries no button of its own, so the held ones are asked for through buttons().
    if (event->buttons() & Qt::LeftButton)
        model_->mouseDragged(p, (event->modifiers() & Qt::ShiftModifier) != 0);
    else
        model_->mouseMoved(p);
}

void MaskImageView::mouseReleaseEvent(QMouseEvent* event) {
    // Here button() is the one just let go, so releasing another button during a left drag does
    // not end the drag.
    if (event->button() != Qt::LeftButton) return;
    syncBounds();
    const QPointF at = event->position();
    model_->mouseUp(hist::viewPointOf(float(at.x()), float(at.y()), float(height())));
}

void MaskImageView::keyPressEvent(QKeyEvent* event) {
    syncBounds();
    // A key the model declines goes to the base class, which ignores the event so that it can
    // travel on to the parent.
    if (!model_->keyDown(maskQtKey(event->key()))) QWidget::keyPressEvent(event);
}

void MaskImageView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // Key events go to the focused widget, so taking focus on entry lets keys work without a click
    // first.
    setFocus();
}

void MaskImageView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    model_->mouseExited();
}

} // namespace q7n::learndiff
