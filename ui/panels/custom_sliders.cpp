// Invariants: the sliders' rectangles (knobs, track, middle marker, click zones) are those of the
// last paint, and the mouse handlers judge only against them. TwoSliderView maps a value v to
// v × track width ÷ max from the track's left edge, the scale labels use min and max. Window
// positions of LeftBarCustomWin's tracking areas are counted upwards from the window's bottom,
// so a change of height must move them to keep them over the buttons at the top.
#include "ui/panels/custom_sliders.h"

#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "platform/log/debug_log.h"
#include "ui/panels/small_control_widgets.h"

namespace q7n::ui {
namespace {

constexpr int kLabelPoints = 9;
constexpr double kLabelAlpha = 0.8;
// Rail pieces without their picture: 5 points along, 8 across.
constexpr double kPieceAlong = 5;
constexpr double kPieceAcross = 8;
constexpr double kNarrowRail = 4;
constexpr int kBarButtonSize = 14;

// A widget picture of the operating system's folder when there is one, else ours.
QImage sliderImage(const char* systemFolder, const char* name) {
    // QImage stays null when the file is missing or unreadable, and that is what selects our own
    // picture.
    QImage image(QString::fromUtf8(systemFolder) + QString::fromUtf8(name));
    return image.isNull() ? qtNamedImage(name) : image;
}

constexpr const char* kWidgetImages = "/System/Library/WidgetResources/AppleClasses/Images/";
constexpr const char* kFinderImages = "/System/Library/CoreServices/Finder.app/Contents/Resources/";

QFont labelFont() {
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSize(kLabelPoints);
    return font;
}

QColor labelColour() {
    return QColor::fromRgbF(0, 0, 0, float(kLabelAlpha));
}

// The fallback size keeps the layout and the mouse zones usable when a picture could not be
// loaded.
QSizeF sizeOr(const QImage& image, QSizeF fallback) {
    return image.isNull() ? fallback : QSizeF(image.size());
}

// Position and size are rounded separately, so the centre may move by half a point: width 13 about
// 50 starts at 43.5, which becomes 44.
QRectF centredOn(QPointF centre, QSizeF size) {
    return QRectF(std::round(centre.x() - size.width() / 2), std::round(centre.y() - size.height() / 2),
                  std::round(size.width()), std::round(size.height()));
}

QRectF wholePoints(const QRectF& r) {
    return QRectF(std::round(r.x()), std::round(r.y()), std::round(r.width()), std::round(r.height()));
}

} // namespace

// Draws both end pieces at the start picture's size, centred across r, and stretches the middle
// over the gap. The result is not the drawn area but a strip at most 4 points thick along its
// centre, from which the callers derive the track.
QRectF drawRailPieces(QPainter& p, const QRectF& r, const QImage& start, const QImage& middle,
                      const QImage& end, bool vertical, double opacity) {
    p.save();
    p.setOpacity(opacity);
    QRectF first, last;
    if (!vertical) {
        const QSizeF s = sizeOr(start, QSizeF(kPieceAlong, kPieceAcross));
        const double y = r.center().y() - s.height() / 2;
        first = QRectF(r.left(), y, s.width(), s.height());
        last = QRectF(r.right() - s.width(), y, s.width(), s.height());
        // When r is too short the ends meet or overlap, and there is no gap left to stretch the
        // middle over.
        if (last.left() > first.right() && !middle.isNull())
            p.drawImage(QRectF(first.right(), y, last.left() - first.right(), s.height()), middle);
    } else {
        const QSizeF s = sizeOr(start, QSizeF(kPieceAcross, kPieceAlong));
        const double x = r.center().x() - s.width() / 2;
        first = QRectF(x, r.top(), s.width(), s.height());
        last = QRectF(x, r.bottom() - s.height(), s.width(), s.height());
        if (last.top() > first.bottom() && !middle.isNull())
            p.drawImage(QRectF(x, first.bottom(), s.width(), last.top() - first.bottom()), middle);
    }
    if (!start.isNull()) p.drawImage(first, start);
    if (!end.isNull()) p.drawImage(last, end);
    p.restore();
    // The strip is computed whether or not the pictures exist, so a slider without pictures still
    // has a track.
    QRectF rail = first.united(last);
    // A rail 8 high centred on y 20 is narrowed to 18 … 22.
    if (!vertical && rail.height() > kNarrowRail)
        rail = QRectF(rail.left(), rail.center().y() - kNarrowRail / 2, rail.width(), kNarrowRail);
    if (vertical && rail.width() > kNarrowRail)
        rail = QRectF(rail.center().x() - kNarrowRail / 2, rail.top(), kNarrowRail, rail.height());
    return rail;
}

// ---- TwoSliderView ----

TwoSliderView::TwoSliderView(QWidget* parent) : QWidget(parent) {
    setObjectName("TwoSliderView");
}

void TwoSliderView::awakeFromNib() {
    // The order matters, as the drawing code picks by index: 1 to 3 are the rail's left, middle
    // and right, 4 the knob while dragged, 5 the knob at rest.
    images_ = {sliderImage(kWidgetImages, "slide_thumb.png"),
               sliderImage(kWidgetImages, "slide_track_hleft.png"),
               sliderImage(kWidgetImages, "slide_track_hmid.png"),
               sliderImage(kWidgetImages, "slide_track_hright.png"),
               sliderImage(kFinderImages, "knobHover.png"),
               sliderImage(kFinderImages, "knobNormal.png")};
}

// Both knob values are offsets from mid_, the first at most 0 and the second at least 0. With min_
// 0 and mid_ 20, a first offset of -30 becomes -20. The zero tests come last, so a mid_ outside
// the limits gives an offset of 0 and not one of the wrong sign.
void TwoSliderView::In_a_range() {
    if (mid_ + knobValue1_ < min_) knobValue1_ = min_ - mid_;
    if (mid_ + knobValue2_ > max_) knobValue2_ = max_ - mid_;
    if (knobValue1_ > 0) knobValue1_ = 0;
    if (knobValue2_ < 0) knobValue2_ = 0;
}

QRectF TwoSliderView::drawBar(QPainter& p, const QRectF& r) {
    return drawRailPieces(p, r, images_[1], images_[2], images_[3], false, 1.0);
}

// The inverse of xOf in paintEvent, so both must use the same track rectangle. The result is not
// clamped; without a track width there is nothing to divide by and mid_ is the answer.
double TwoSliderView::valueAt(double x) const {
    return barRect_.width() > 0 ? (x - barRect_.left()) * max_ / barRect_.width() : mid_;
}

void TwoSliderView::drawGraduateValue(QPainter& p, double x, const QRectF& band) {
    if (!showTickValue_ || band.width() <= 0) return;
    const double v = (x - band.left()) * (max_ - min_) / band.width() + min_;
    const QString text = QString::asprintf("%0.0f", v);
    p.setFont(labelFont());
    p.setPen(labelColour());
    const QFontMetricsF m(p.font());
    const double w = m.horizontalAdvance(text);
    p.drawText(QRectF(x - w / 2, band.bottom() + tickMarksLen_, w + 1, m.height()), Qt::AlignCenter, text);
    // Kept in drawing order; paintEvent sorts them once all stages are done.
    scaleLabels_.push_back(text);
}

// Each round marks the midpoints of the current gaps and adds them to xs, so the gaps halve: 200
// points give 100, 50, 25 and so on. It ends at maxStage_, when a gap is no wider than breakWidth,
// or when the ticks get too short.
void TwoSliderView::drawGraduate(QPainter& p, std::vector<double> xs, double breakWidth, int stage,
                                 const QRectF& band) {
    for (;; ++stage) {
        if (!showTickMark_ || stage >= maxStage_) return;
        // All gaps are tested before anything is drawn, so a stage is never left half marked for
        // lack of room.
        for (std::size_t i = 1; i < xs.size(); ++i)
            if (xs[i] - xs[i - 1] <= breakWidth) return;
        // Later stages get shorter ticks, 3 and 4 sharing a length. With tickMarksLen_ 6 the
        // stages draw 6, 5, 4, 3 and 3 points; stage 5 would draw 1 and ends the scale.
        const int shorter = stage == 0 ? 0 : stage <= 2 ? stage : stage <= 4 ? 3 : stage;
        const double len = tickMarksLen_ - shorter;
        if (len <= 2) return;
        const auto tick = [&](double x, double width) {
            p.setPen(QPen(Qt::gray, width));
            p.drawLine(QPointF(x, band.bottom()), QPointF(x, band.bottom() + len));
        };
        if (stage == 0)
            for (double x : xs) {
                tick(x, 1);
                drawGraduateValue(p, x, band);
            }
        // The count is fixed before the loop because the midpoints are appended to the same vector
        // and must not be halved in this round.
        const std::size_t n = xs.size();
        for (std::size_t i = 1; i < n; ++i) {
            const double m = (xs[i - 1] + xs[i]) / 2;
            tick(m, stage >= 2 ? 0.5 : 1);
            // Values stop after stage 2, which makes at most nine labels: two ends, then 1, 2 and
            // 4 midpoints.
            if (stage <= 2) drawGraduateValue(p, m, band);
            xs.push_back(m);
        }
        // The next round takes neighbours as gaps, so the appended midpoints have to be put in
        // their places first.
        std::sort(xs.begin(), xs.end());
    }
}

void TwoSliderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(8, 8, -8, -8);
    // Limits the offsets before any position is derived from them, so the knobs and labels below
    // show values in range.
    In_a_range();
    const QRectF rail = drawBar(p, wholePoints(QRectF(area.left(), area.center().y() - 8, area.width(), 8)));
    const QSizeF knob = sizeOr(images_[4], QSizeF(13, 13));
    // Half a knob plus 2 points keeps a knob at either limit inside the rail: a knob 13 wide gives
    // 8.5.
    const double inset = 2 + knob.width() / 2;
    const QRectF t = rail.adjusted(inset, 0, -inset, 0);
    barRect_ = t;
    // drawGraduateValue appends, so without this the labels would pile up with every paint.
    scaleLabels_.clear();
    // Stage 0 starts from the two ends of the track; the band is moved 2 points down so that the
    // ticks begin clear of the rail.
    drawGraduate(p, {t.left(), t.right()}, 6, 0, t.translated(0, 2));
    // The scale's labels in their order along the band (the stages draw them out of order).
    std::sort(scaleLabels_.begin(), scaleLabels_.end(),
              [](const QString& a, const QString& b) { return a.toDouble() < b.toDouble(); });
    const auto xOf = [&](double v) { return v * t.width() / max_ + t.left(); };
    const double xm = xOf(mid_), x1 = xOf(mid_ + knobValue1_), x2 = xOf(mid_ + knobValue2_);
    knobRect1_ = centredOn(QPointF(x1, t.center().y()), knob);
    knobRect2_ = centredOn(QPointF(x2, t.center().y()), knob);
    // The two click zones meet at the middle marker; a press in one moves the knob of that side.
    barUpper_ = QRectF(xm, t.top(), t.right() - xm, t.height());
    barLower_ = QRectF(t.left(), t.top(), xm - t.left(), t.height());

    QLinearGradient band(0, t.bottom(), 0, t.top());
    band.setColorAt(0, QColor::fromRgbF(0.0745f, 0.6353f, 0.7333f));
    band.setColorAt(0.5, QColor::fromRgbF(0.2353f, 0.7255f, 0.8157f));
    band.setColorAt(1, QColor::fromRgbF(0.3725f, 0.8f, 0.8784f));
    p.fillRect(QRectF(std::min(x1, x2), t.top(), std::abs(x2 - x1), t.height()), band);

    const QImage& knob1 = images_[dragge_ == 1 ? 4 : 5];
    const QImage& knob2 = images_[dragge_ == 2 ? 4 : 5];
    if (!knob1.isNull()) p.drawImage(knobRect1_, knob1);
    if (!knob2.isNull()) p.drawImage(knobRect2_, knob2);

    // The zone for grabbing the marker is 4 points wide, though its line is only 1.
    midRect_ = QRectF(xm - 2, t.top(), 4, t.height());
    if (dragge_ == 3) p.fillRect(midRect_, palette().color(QPalette::Highlight));
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(QPointF(xm, t.bottom() - 1), QPointF(xm, t.top() + 1));

    // The labels show the offsets from mid_, not the values themselves, and always carry a sign,
    // so no offset reads +0.
    label1_ = QString::asprintf("%+ld", std::lround(knobValue1_));
    label2_ = QString::asprintf("%+ld", std::lround(knobValue2_));
    p.setFont(labelFont());
    p.setPen(labelColour());
    const double h = QFontMetricsF(p.font()).height();
    // The labels take only their height from the knobs; across, they stay at the two ends of the
    // rail and so do not run into each other when the knobs meet.
    p.drawText(QRectF(rail.left(), knobRect1_.top() - 2 - h, rail.width(), h),
               Qt::AlignLeft | Qt::AlignBottom, label1_);
    p.drawText(QRectF(rail.left(), knobRect2_.top() - 2 - h, rail.width(), h),
               Qt::AlignRight | Qt::AlignBottom, label2_);
}

void TwoSliderView::mousePressEvent(QMouseEvent* event) {
    dragge_ = 0;
    const QPointF p = event->position();
    const auto grab = [&](const QRectF& r, int what) {
        if (!r.contains(p)) return;
        dragge_ = what;
        // Keeps the distance from the pointer to the centre, so the knob does not jump when it is
        // grabbed off centre.
        draggeOffset_ = r.center() - p;
    };
    // The last match wins: where the zones overlap, the marker is taken before the second knob and
    // the second knob before the first.
    grab(knobRect1_, 1);
    grab(knobRect2_, 2);
    grab(midRect_, 3);
    if (dragge_ == 0) {
        // No handle was hit, so a press on the track brings that side's knob to the pointer and
        // goes on as a drag with no offset. The next paint limits the value.
        const double v = valueAt(p.x());
        draggeOffset_ = QPointF();
        if (barUpper_.adjusted(0, -2, 0, 2).contains(p)) {
            knobValue2_ = v - mid_;
            dragge_ = 2;
        } else if (barLower_.adjusted(0, -2, 0, 2).contains(p)) {
            knobValue1_ = v - mid_;
            dragge_ = 1;
        }
    }
    update();
}

void TwoSliderView::mouseMoveEvent(QMouseEvent* event) {
    if (dragge_ == 0) return;
    // std::clamp requires min_ to be no greater than max_.
    const double v = std::clamp(valueAt(event->position().x() + draggeOffset_.x()), min_, max_);
    if (dragge_ == 3) {
        // The knobs travel along, since their offsets stay as they are until one would pass a
        // limit. With max_ 100 and an offset of +30, moving mid_ to 80 cuts the offset to +20, and
        // moving back does not restore it.
        mid_ = v;
        In_a_range();
    } else if (dragge_ == 2) {
        // A knob stops at the middle marker and cannot cross it, which keeps this offset at 0 or
        // above.
        knobValue2_ = std::max(v, mid_) - mid_;
    } else {
        knobValue1_ = std::min(v, mid_) - mid_;
    }
    update();
}

void TwoSliderView::mouseReleaseEvent(QMouseEvent*) {
    dragge_ = 0;
    update();
}

// ---- TinySlider ----

QString tinySliderLabel(double value) {
    // Rounding comes before the zero test, so 0.4 and -0.4 both read 0 without a sign. Halves go
    // away from zero: 2.5 reads +3.
    const long n = std::lround(value);
    return n == 0 ? QStringLiteral("0") : QString::asprintf("%+ld", n);
}

TinySlider::TinySlider(QWidget* parent) : QWidget(parent) {
    setObjectName("TinySlider");
}

void TinySlider::awakeFromNib() {
    // The direction is taken from the size at this moment, and a square counts as horizontal. The
    // size must therefore be set before this call.
    vertical_ = height() > width() ? 1 : 0;
    const char* names[] = {"slide_thumb.png",        "slide_track_hleft.png", "slide_track_hmid.png",
                           "slide_track_hright.png", "slide_track_vtop.png",  "slide_track_vmid.png",
                           "slide_track_vbottom.png"};
    // drawBar picks by index: 1 to 3 for the horizontal rail, 4 to 6 for the vertical one, 0 being
    // the knob. The loop runs over images_, which must not be longer than the names.
    for (std::size_t i = 0; i < images_.size(); ++i) images_[i] = sliderImage(kWidgetImages, names[i]);
}

void TinySlider::In_a_range() {
    // The limits are ordered first, so a slider may run from a larger min_ to a smaller max_.
    knobValue_ = std::clamp(knobValue_, std::min(min_, max_), std::max(min_, max_));
}

QRectF TinySlider::drawBar(QPainter& p, const QRectF& r) {
    const double opacity = active_ ? 1.0 : 0.5;
    if (vertical_) return drawRailPieces(p, r, images_[4], images_[5], images_[6], true, opacity);
    return drawRailPieces(p, r, images_[1], images_[2], images_[3], false, opacity);
}

double TinySlider::valueAt(QPointF p) const {
    const double length = vertical_ ? track_.height() : track_.width();
    // A vertical slider counts from its bottom edge upwards, against Qt's y. On a track of 100
    // from -10 to 10, a point 30 along gives -4.
    const double along = vertical_ ? track_.bottom() - p.y() : p.x() - track_.left();
    double v = length > 0 ? (max_ - min_) * along / length + min_ : min_;
    v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    // Whole steps round halves to the even neighbour (the default rounding mode).
    if (stepInt_) v = std::nearbyint(v);
    return v;
}

void TinySlider::sendAction() {
    // Both a target and an action are needed; otherwise the value changes without notice to
    // anyone.
    if (target_ && theAction_) theAction_(this);
}

void TinySlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(4, 4, -4, -4);
    In_a_range();
    const QRectF line = wholePoints(vertical_ ? QRectF(area.center().x() - 4, area.top(), 8, area.height())
                                              : QRectF(area.left(), area.center().y() - 4, area.width(), 8));
    const QRectF rail = drawBar(p, line);
    const QSizeF knob = sizeOr(images_[0], QSizeF(15, 15));
    // Half the knob's length plus 1 point keeps the knob inside the rail at both limits.
    const double inset = 1 + (vertical_ ? knob.height() : knob.width()) / 2;
    track_ = vertical_ ? rail.adjusted(0, inset, 0, -inset) : rail.adjusted(inset, 0, -inset, 0);
    barRect_ = track_;
    const double span = max_ - min_;
    // Equal limits leave no span to divide by; the knob then rests at the start of the track.
    const double fraction = span != 0 ? (knobValue_ - min_) / span : 0;
    const QPointF centre = vertical_
                               ? QPointF(track_.center().x(), track_.bottom() - track_.height() * fraction)
                               : QPointF(track_.left() + track_.width() * fraction, track_.center().y());
    knobRect_ = centredOn(centre, knob);

    // The step marks appear only during a drag. They are at least 5 points apart: a span of 20 on
    // a track of 60 gets 12 gaps, not 20, so the marks need not fall on whole values. A reversed
    // range makes n negative and draws none.
    if (dragge_ != 0 && stepInt_) {
        const double length = vertical_ ? track_.height() : track_.width();
        const long n = std::min(std::lround(span), long(length / 5));
        for (long i = 0; n > 0 && i <= n; ++i) {
            const double at = double(i) * length / double(n);
            const QRectF mark = vertical_ ? QRectF(knobRect_.right() + 1, track_.bottom() - at - 1, 2, 2)
                                          : QRectF(track_.left() + at - 1, knobRect_.bottom() + 1, 2, 2);
            p.fillRect(mark, palette().color(QPalette::WindowText));
        }
    }
    // drawRailPieces restores the painter, so the opacity has to be set again for the knob. The
    // label is drawn at full opacity even when the slider is inactive.
    drawnOpacity_ = active_ ? 1.0 : 0.5;
    p.setOpacity(drawnOpacity_);
    if (!images_[0].isNull()) p.drawImage(knobRect_, images_[0]);
    label_ = tinySliderLabel(knobValue_);
    p.setOpacity(1.0);
    p.setFont(labelFont());
    p.setPen(labelColour());
    const QFontMetricsF m(p.font());
    const double w = m.horizontalAdvance(label_) + 1;
    // The box ends at the knob's centre, so the number sits over the upper half and moves with the
    // knob.
    p.drawText(QRectF(knobRect_.center().x() - w / 2, knobRect_.center().y() - m.height(), w, m.height()),
               Qt::AlignCenter, label_);
}

void TinySlider::mousePressEvent(QMouseEvent* event) {
    if (!active_) {
        // An ignored press goes on to the parent widget.
        event->ignore();
        return;
    }
    const QPointF p = event->position();
    // Grabbing the knob does not change the value, so no action is sent; a press on the track
    // below sets the value and reports it at once.
    if (knobRect_.contains(p)) {
        dragge_ = 1;
        draggeOffset_ = knobRect_.center() - p;
    } else if (barRect_.adjusted(-2, -2, 2, 2).contains(p)) {
        knobValue_ = valueAt(p);
        dragge_ = 1;
        draggeOffset_ = QPointF();
        sendAction();
    }
    update();
}

void TinySlider::mouseMoveEvent(QMouseEvent* event) {
    if (!active_ || dragge_ == 0) return;
    knobValue_ = valueAt(event->position() + draggeOffset_);
    // Sent for every move, so the target follows the drag and does not wait for the release.
    sendAction();
    update();
}

void TinySlider::mouseReleaseEvent(QMouseEvent*) {
    if (!active_) return;
    dragge_ = 0;
    update();
}

// ---- LeftBarCustomWin ----

LeftBarCustomWin::LeftBarCustomWin(int, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("LeftBarCustomWin");
    // Without tracking, Qt reports moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // The window filters its own events too, so those of the bare window and of its buttons all
    // meet in eventFilter.
    installEventFilter(this);
    settingButtons();
}

void LeftBarCustomWin::settingButtons() {
    const int h = height();
    const auto make = [&](const char* name, int fromTop) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setAutoRaise(true);
        // fromTop is the lower edge: 16, 30 and 44 give the rows 2 … 16, 16 … 30 and 30 … 44,
        // stacked without a gap.
        b->setGeometry(-1, fromTop - kBarButtonSize, kBarButtonSize, kBarButtonSize);
        b->setMouseTracking(true);
        // The pointer over a button sends its moves to the button, not the window, so each button
        // needs tracking and the filter as well.
        b->installEventFilter(this);
        b->show();
        return b;
    };
    closeButton_ = make("closeButton", 16);
    minimizeButton_ = make("minimizeButton", 30);
    zoomButton_ = make("zoomButton", 44);
    QObject::connect(closeButton_, &QToolButton::clicked, this, [this] { close(); });
    QObject::connect(minimizeButton_, &QToolButton::clicked, this, [this] {
        // Clears the highlight before the window goes away.
        windowWillMiniaturize();
        showMinimized();
    });
    QObject::connect(zoomButton_, &QToolButton::clicked, this,
                     [this] { isMaximized() ? showNormal() : showMaximized(); });
    const QRect c = closeButton_->geometry();
    // The height the area is computed for must be remembered with it, as windowWillResize moves
    // the area by the difference. In a window 200 high the close button at y 2 gives 184 … 198
    // from the bottom.
    areasHeight_ = h;
    createTrackingArea(QRectF(c.x(), h - c.y() - c.height(), c.width(), c.height()));
}

void LeftBarCustomWin::createTrackingArea(QRectF r) {
    areas_.push_back(TrackingArea{r, kBarButton});
}

void LeftBarCustomWin::setHighlight(bool on) {
    highlighted_ = on;
    // The three buttons light up together, though the only area made in settingButtons is the
    // close button's.
    for (QToolButton* b : {closeButton_, minimizeButton_, zoomButton_}) {
        b->setBackgroundRole(on ? QPalette::Highlight : QPalette::Button);
        b->setAutoFillBackground(on);
        b->update();
    }
}

void LeftBarCustomWin::mouseEntered() {
    setHighlight(true);
}

void LeftBarCustomWin::mouseExited() {
    setHighlight(false);
}

void LeftBarCustomWin::windowWillMiniaturize() {
    setHighlight(false);
    DebugPrintfWithTime("%s", "windowWillMiniaturize:");
}

QSize LeftBarCustomWin::windowWillResize(QSize proposed) {
    // Growing from 200 to 260 moves the area from 184 to 244, again 2 points below the top. A
    // second call with the same height moves nothing, so resizeEvent and mouseAt may both call it.
    const double grow = proposed.height() - areasHeight_;
    areasHeight_ = proposed.height();
    for (TrackingArea& a : areas_)
        if (a.barButton == kBarButton) a.rect.translate(0, grow);
    return proposed;
}

void LeftBarCustomWin::resizeEvent(QResizeEvent* event) {
    windowWillResize(event->size());
    QWidget::resizeEvent(event);
}

void LeftBarCustomWin::mouseAt(QPoint windowPoint) {
    // A hidden window learns of its new size only when shown: catch up first.
    if (areasHeight_ != height()) windowWillResize(size());
    // Turns Qt's downward y into the upward one in which the areas are kept.
    const QPointF up(windowPoint.x(), height() - windowPoint.y());
    bool in = false;
    for (const TrackingArea& a : areas_)
        if (a.barButton == kBarButton && a.rect.contains(up)) in = true;
    // Only a crossing goes further, so the highlight is not set again with every move.
    if (in == inside_) return;
    inside_ = in;
    in ? mouseEntered() : mouseExited();
}

bool LeftBarCustomWin::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)) {
        QPointF local;
        if (event->type() == QEvent::MouseMove)
            local = static_cast<QMouseEvent*>(event)->position();
        else
            local = static_cast<QEnterEvent*>(event)->position();
        // The position is relative to the widget that received the event, so a button's has to be
        // mapped to the window first.
        mouseAt(w == this ? local.toPoint() : w->mapTo(this, local.toPoint()));
    } else if (w == this && event->type() == QEvent::Leave) {
        // A point far outside the area makes mouseAt report the exit. A button's own Leave is not
        // taken, as the pointer may still be in the window.
        mouseAt(QPoint(-1000, -1000));
    }
    // The event is only observed here and still goes to the base class filter, so the buttons keep
    // working.
    return QWidget::eventFilter(watched, event);
}

} // namespace q7n::ui
