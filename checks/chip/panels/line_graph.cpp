// The waveform graph windows and their eight slots.
#include "checks/chip/panels/line_graph.h"

#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <array>
#include <cstdio>

#include "checks/chip/panels/pick_up_lead.h"
#include "ui/panels/panel_pieces.h"

namespace q7n::chip {

namespace {

// Plots arrays of wave results as line graphs in small translucent windows, one window per slot
// index. A slot's window is built on first use and refilled after that, and the index also serves
// as the graph's direction, its lowest bit choosing the axis. setWave copies the results into
// entries, and painting scales them, stores each plotted point back in its entry and then tests
// those points against the last mouse position. Points are kept in view coordinates with y growing
// upwards and are flipped only when drawn.
constexpr QSize kGraphSize{400, 300};
constexpr double kCascadeStep = 22; // one title bar down and right
constexpr double kLabelOffset = 6;  // the label's distance right of its point
constexpr double kMarkSize = 6;     // the square the mouse must hit and the circle drawn
constexpr double kWindowAlpha = 0.75;

// The graph's window: the zoom box fits the window instead of zooming.
class LineGraphWindow final : public QWidget {
public:
    explicit LineGraphWindow(LineGraph* owner) : owner_(owner) {}

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized)) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            // Setting the state sends another change event, but with the maximised bit removed it
            // fails the test above, so this does not recurse.
            setWindowState(change->oldState() & ~Qt::WindowMaximized);
            owner_->windowShouldZoom();
        }
        QWidget::changeEvent(event);
    }

private:
    LineGraph* owner_;
};

// The slots and the windows in the order they were made.
struct GraphSlots {
    std::array<LineGraph*, kLineGraphSlots> slot{};
    // Filled from the front, so the last non-null entry is the newest window; slot is ordered by
    // index instead and cannot tell that.
    std::array<LineGraph*, kLineGraphSlots> opened{};
};
GraphSlots& graphSlots() {
    // The windows live until the program ends.
    static GraphSlots* held = new GraphSlots();
    return *held;
}

bool validSlot(int index) {
    return index >= 0 && index < kLineGraphSlots;
}

// Where a value of an entry is plotted: along the rows across (d = 1) or down (d = 0).
QPointF plotPoint(int d, int i, int n, double value, double largest, double w, double h) {
    // The caller guarantees n and largest above 0. With d = 1, w = 400 and n = 4, entry 3 lands at
    // x = 300, so the line ends one step short of the edge. With d = 0 and h = 300, entry 0 is at
    // y = 300, the top, and entry 1 at 225.
    if (d == 1) return {i * w / n, value * h / largest};
    return {value * w / largest, h - i * h / n};
}

// The label's rectangle (view coordinates) right of its point, moved inside the bounds when it
// sticks out above or to the right.
QRectF labelRect(QPointF point, QSizeF text, const QRectF& bounds) {
    // With y growing upwards, QRectF's bottom() is the label's upper edge on screen. A 60 wide
    // label for a point at x = 380 in 400 wide bounds would span 386 to 446 and is moved to 340 to
    // 400.
    QRectF r(point.x() + kLabelOffset, point.y(), text.width(), text.height());
    if (r.bottom() > bounds.bottom()) r.moveBottom(bounds.bottom());
    if (r.right() > bounds.right()) r.moveRight(bounds.right());
    return r;
}

} // namespace

// ---- The view -----------------------------------------------------------------------------------

LineGraphView::LineGraphView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lineView"));
}

// Does not repaint; the caller does. The new entries hold no points until the next paint computes
// them.
void LineGraphView::setGraphData(std::vector<LineGraphEntry> entries, int direction) {
    lineArray_ = std::move(entries);
    direction_ = direction;
}

void LineGraphView::clearGraph() {
    lineArray_.clear();
    update();
}

// Only records the position; the hit test runs in the repaint, where the points are current. In a
// view 300 high, widget y 40 is stored as 260.
void LineGraphView::mouseMoved(QPointF widgetPos) {
    mouseLoc_ = QPointF(widgetPos.x(), height() - widgetPos.y());
    update();
}

void LineGraphView::fit2picupView() {
    const CGRect r = GetPickUpViewView();
    // An empty rectangle leaves the window where it is. Written as a negation, the test also
    // rejects NaN sizes.
    if (!(r.size.width > 0 && r.size.height > 0)) return;
    window()->setGeometry(int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height));
}

QPointF LineGraphView::toWidget(QPointF p) const {
    return {p.x(), height() - p.y()};
}

void LineGraphView::drawRect(QPainter& painter, const QRectF& rect) {
    painter.fillRect(rect, QColor::fromRgbF(0, 0, 0, 0.1f));
    painter.setPen(QColor(Qt::white));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    const int n = int(lineArray_.size());
    if (n == 0) return;
    // The remainder of direction by 2: 5 gives 1, rows across; 4 gives 0, rows down.
    const int d = direction_ - 2 * (direction_ / 2);
    const double w = rect.width();
    const double h = rect.height();

    // One line per value; a line whose largest value is not above 0 has no scale and is left out.
    auto plot = [&](auto value, std::optional<QPointF> LineGraphEntry::*at, const QColor& colour) {
        // Each line is scaled by its own largest value, so the heights of the two lines cannot be
        // compared with each other.
        double largest = 0;
        for (const LineGraphEntry& e : lineArray_) largest = std::max(largest, double(value(e)));
        // Points of an earlier paint must go before the early return, or a line left out now could
        // still show labels at its old points.
        for (LineGraphEntry& e : lineArray_) e.*at = std::nullopt;
        if (!(largest > 0)) return;
        QPainterPath path;
        for (int i = 0; i < n; ++i) {
            const QPointF p = plotPoint(d, i, n, value(lineArray_[i]), largest, w, h);
            lineArray_[i].*at = p;
            if (i == 0)
                path.moveTo(toWidget(p));
            else
                path.lineTo(toWidget(p));
        }
        painter.setPen(colour);
        painter.drawPath(path);
    };
    plot([](const LineGraphEntry& e) { return e.norm; }, &LineGraphEntry::normPt, QColor::fromRgbF(1, 0, 0));
    const bool green = direction_ == 2 || direction_ == 3;
    plot([](const LineGraphEntry& e) { return e.hz; }, &LineGraphEntry::hzPt,
         green ? QColor::fromRgbF(0, 1, 0) : QColor::fromRgbF(0, 1, 1));

    // current_ is the label's background and the circle's colour, so it must be set before each
    // loop. The hz points are tested first and a hit uses up the mouse position, so where both
    // lines overlap only the hz label appears.
    current_ = QColor::fromRgbF(0, 0, 1);
    for (const LineGraphEntry& e : lineArray_)
        if (e.hzPt && !displayValue(painter, float(e.hz), e.Y, *e.hzPt, e.c, rect)) break;
    current_ = QColor::fromRgbF(1, 0, 0);
    for (const LineGraphEntry& e : lineArray_)
        if (e.normPt && !displayValue(painter, e.norm, e.Y, *e.normPt, e.c, rect)) break;
}

bool LineGraphView::displayValue(QPainter& painter, float value, int Y, QPointF point, int c,
                                 const QRectF& rect) {
    // A zero in either coordinate means no mouse position. False tells the caller's loop to stop;
    // true, returned for a miss as well as a hit, lets it go on.
    if (mouseLoc_.x() == 0 || mouseLoc_.y() == 0) return false;
    const QRectF mark(point.x() - kMarkSize / 2, point.y() - kMarkSize / 2, kMarkSize, kMarkSize);
    // The right and top edges are excluded: a point at x = 100 is hit from 97 up to but not
    // including 103.
    const bool inside = mouseLoc_.x() >= mark.left() && mouseLoc_.x() < mark.right() &&
                        mouseLoc_.y() >= mark.top() && mouseLoc_.y() < mark.bottom();
    if (!inside) return true;

    char text[64];
    // Two significant digits: 1234 is shown as 1.2e+03.
    std::snprintf(text, sizeof text, "%.2g Y=%d(%d)", double(value), Y, c);
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(9);
    const QFontMetricsF metrics(font);
    const QString label = QString::fromUtf8(text);
    const QRectF r = labelRect(point, QSizeF(metrics.horizontalAdvance(label), metrics.height()), rect);
    // Widget coordinates: the rectangle's top is its larger view y.
    const QRectF shown(QPointF(r.left(), height() - r.bottom()), r.size());
    painter.fillRect(shown.adjusted(-3, -2, 3, 2), current_);
    painter.setFont(font);
    painter.setPen(QColor(Qt::white));
    painter.drawText(shown, Qt::AlignLeft | Qt::AlignVCenter, label);
    // Uses up the position, so the next call returns false and a paint draws at most one label. A
    // repaint without a new mouse move shows none.
    mouseLoc_ = QPointF();
    painter.setPen(current_);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(toWidget(point), kMarkSize / 2, kMarkSize / 2);
    return true;
}

void LineGraphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawRect(painter, QRectF(rect()));
}

void LineGraphView::mouseMoveEvent(QMouseEvent* event) {
    mouseMoved(event->position());
}

void LineGraphView::mouseDoubleClickEvent(QMouseEvent*) {
    fit2picupView();
}

// ---- The window ---------------------------------------------------------------------------------

LineGraph::LineGraph() {
    auto* w = new LineGraphWindow(this);
    w->setObjectName(QStringLiteral("LineGraph"));
    w->resize(kGraphSize);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    lineView_ = new LineGraphView(w);
    layout->addWidget(lineView_);
    window_ = w;
}

LineGraph::~LineGraph() {
    // The view is a child of the window and is deleted with it.
    delete window_;
}

void LineGraph::frontWindow() {
    // Without tracking, Qt sends move events only while a button is held, and labels would not
    // follow the pointer.
    window_->setMouseTracking(true);
    lineView_->setMouseTracking(true);
    window_->show();
    window_->raise();
    window_->activateWindow();
    lineView_->update();
}

void LineGraph::fitWindow() {
    // Changing the flag hides the window, so it has to come before show().
    window_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window_->show();
    window_->raise();
    window_->activateWindow();
    lineView_->fit2picupView();
}

void LineGraph::backWindow() {
    if (window_->windowFlags() & Qt::WindowStaysOnTopHint) {
        // Changing a window's flags hides it; a shown window stays shown.
        const bool shown = window_->isVisible();
        window_->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        if (shown) window_->show();
    }
    window_->lower();
}

void LineGraph::clearGraph() {
    lineView_->clearGraph();
}

void LineGraph::cascadeWindow(const LineGraph& other) {
    window_->move(other.window_->pos() + QPoint(int(kCascadeStep), int(kCascadeStep)));
}

void LineGraph::setWave(const WaveResult* wave, int size, int direction) {
    std::vector<LineGraphEntry> entries;
    // Null or empty input still replaces the old entries, leaving an empty graph with a new title.
    if (wave && size > 0) {
        entries.reserve(std::size_t(size));
        for (int i = 0; i < size; ++i)
            entries.push_back(LineGraphEntry{wave[i].norm, wave[i].hz, i, wave[i].cluster, {}, {}});
    }
    lineView_->setGraphData(std::move(entries), direction);
    char title[64];
    // Direction 5 gives "WaveResult Y(2)", direction 4 "WaveResult X(2)".
    std::snprintf(title, sizeof title, "WaveResult %s(%d)", direction % 2 ? "Y" : "X", direction / 2);
    window_->setWindowTitle(QString::fromUtf8(title));
    window_->setWindowOpacity(kWindowAlpha);
    lineView_->update();
}

void LineGraph::mouseMoved(QPointF widgetPos) {
    lineView_->mouseMoved(widgetPos);
}

bool LineGraph::windowShouldZoom() {
    lineView_->fit2picupView();
    return false;
}

// ---- The slots ----------------------------------------------------------------------------------

void openLineGraph(const WaveResult* wave, int count, int index) {
    if (!validSlot(index)) return;
    GraphSlots& s = graphSlots();
    if (LineGraph* g = s.slot[std::size_t(index)]) {
        g->setWave(wave, count, index);
        g->frontWindow();
        return;
    }
    // On refusal the slot stays empty, so a later call tries again.
    if (!ui::panelCanBeBuilt("LineGraph")) return;
    auto* g = new LineGraph();
    g->setWave(wave, count, index);
    // Looked up before the new window is entered in opened, otherwise it would be placed relative
    // to itself.
    LineGraph* last = nullptr;
    for (LineGraph* o : s.opened)
        if (o) last = o;
    if (last) g->cascadeWindow(*last);
    g->frontWindow();
    s.slot[std::size_t(index)] = g;
    for (LineGraph*& o : s.opened) {
        if (o) continue;
        o = g;
        break;
    }
}

void showFitLineGraph(int index) {
    GraphSlots& s = graphSlots();
    // The other windows are lowered first, so the chosen one ends up in front. An index outside
    // the slots lowers them all and raises none.
    for (int i = 0; i < kLineGraphSlots; ++i)
        if (LineGraph* g = s.slot[std::size_t(i)]; g && i != index) g->backWindow();
    if (validSlot(index))
        if (LineGraph* g = s.slot[std::size_t(index)]) g->fitWindow();
}

void clearLineGraph() {
    // Only the entries are dropped; windows and slots remain for the next openLineGraph.
    for (LineGraph* g : graphSlots().slot)
        if (g) g->clearGraph();
}

LineGraph* lineGraphAt(int index) {
    // Null means either an index out of range or a slot not opened yet.
    return validSlot(index) ? graphSlots().slot[std::size_t(index)] : nullptr;
}

} // namespace q7n::chip
