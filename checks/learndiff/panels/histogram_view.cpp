// The level graph widget: painting the model's picture and handing it the mouse.
#include "checks/learndiff/panels/histogram_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace q7n::learndiff {

namespace {

// Components are fractions from 0 to 1, as fromRgbF expects.
QColor graphQColor(const hist::GraphColour& c, double alpha = 1) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(alpha));
}

// The bars' shadow: offset one point right and one up, a third of black, softened by a wider
// faint copy.
constexpr double kShadowOffset = 1;
constexpr double kShadowAlpha = 1.0 / 3;
constexpr double kShadowBlur = 2;

} // namespace

// The model calls back through its links: redraw schedules a repaint and setCursor picks the
// pointer shape. Both capture this widget, which owns the model, so the links end with it.
HistogramView::HistogramView(hist::HistEditorFrames& frames, QWidget* parent)
    : QWidget(parent), graph_(frames) {
    setMouseTracking(true); // the cursor changes over the lines without a button held
    graph_.links().redraw = [this] { update(); };
    graph_.links().setCursor = [this](hist::GraphCursor c) {
        setCursor(c == hist::GraphCursor::ResizeLeftRight ? Qt::SizeHorCursor : Qt::ArrowCursor);
    };
}

// Paints from back to front: base line, shadow, bars, curves, the two window lines, then the
// percentage. The layout is asked for anew at each paint with the current size, so a resize needs
// no handling of its own.
void HistogramView::paintEvent(QPaintEvent*) {
    const hist::GraphPicture picture = graph_.draw(width(), height());
    if (!picture.live) return;
    QPainter p(this);
    const hist::GraphLayout& layout = picture.layout;

    p.setPen(QPen(graphQColor(hist::kBaseLineColour), 1));
    p.drawLine(QPointF(layout.area.x, layout.area.bottom()),
               QPointF(layout.area.x + layout.area.width, layout.area.bottom()));

    if (picture.bars) {
        // Bars without height are left out, as the blur stroke below would still outline them as a
        // faint line.
        QPainterPath bars;
        for (const hist::GraphRect& r : *picture.bars)
            if (r.height > 0) bars.addRect(QRectF(r.x, r.y, r.width, r.height));
        p.setPen(Qt::NoPen);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPathStroker blur;
        blur.setWidth(kShadowBlur);
        // Widget y grows downwards, so the negative offset moves the shadow up: a bar top at y 50
        // casts its shadow at 49.
        const QPainterPath shadow = bars.translated(kShadowOffset, -kShadowOffset);
        // The stroke is 2 wide and centred on the shadow's edge, so it reaches 1 point beyond it,
        // at a third of the shadow's alpha (1/9 against 1/3).
        p.fillPath(blur.createStroke(shadow), QColor::fromRgbF(0, 0, 0, float(kShadowAlpha / 3)));
        p.fillPath(shadow, QColor::fromRgbF(0, 0, 0, float(kShadowAlpha)));
        // Smoothing serves only the shadow; the bars over it keep hard edges.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillPath(bars, graphQColor(hist::barColour(picture.channel)));
    }

    for (const hist::GraphPicture::Curve& curve : picture.curves) {
        QPainterPath path;
        path.moveTo(curve.points[0].x, curve.points[0].y);
        for (std::size_t i = 1; i < curve.points.size(); ++i)
            path.lineTo(curve.points[i].x, curve.points[i].y);
        p.setPen(QPen(graphQColor(hist::curveColour(curve.channel), hist::kCurveOpacity), 1));
        // drawPath also fills with the current brush, so without this an open curve could be
        // filled as an area.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }

    // Flat caps keep the gaps: square caps would close them. Qt counts dashes in pen widths.
    QPen window(graphQColor(hist::kWindowLineColour), hist::kWindowLineWidth, Qt::SolidLine, Qt::FlatCap);
    window.setDashPattern(
        {hist::kWindowDashOn / hist::kWindowLineWidth, hist::kWindowDashOff / hist::kWindowLineWidth});
    p.setPen(window);
    for (double x : {picture.lowerX, picture.upperX})
        p.drawLine(QPointF(x, layout.bars.y), QPointF(x, layout.bars.bottom()));

    if (picture.percent) {
        QFont font = p.font();
        font.setPixelSize(int(hist::kPercentTextHeight));
        p.setFont(font);
        p.setPen(graphQColor(picture.fails ? hist::kFailColour : hist::kPassColour));
        // The text origin is the box's bottom left corner. With an origin at y 30 and a text
        // height of 12, the box runs from 18 to 30 and the text sits on its lower edge.
        const QRectF box(picture.textOrigin.x, picture.textOrigin.y - hist::kPercentTextHeight, 200,
                         hist::kPercentTextHeight);
        p.drawText(box, Qt::AlignLeft | Qt::AlignBottom, QString::fromStdString(picture.text));
    }
}

void HistogramView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    graph_.mouseDown(event->position().x());
}

// A press decides how later moves are read: while the left button is held they drag, otherwise
// they only hover and may change the cursor.
void HistogramView::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_)
        graph_.mouseDragged(event->position().x());
    else
        graph_.mouseMoved(event->position().x());
}

void HistogramView::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a drag leaves the drag running, and a release without a
    // press seen here is ignored.
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    graph_.mouseUp();
}

} // namespace q7n::learndiff
