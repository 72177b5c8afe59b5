/*
 * Runs a Qt slider that sets an upper and a lower tolerance around a standard, by dragging thumbs
 * or pressing corner buttons. A press finds its target from the current layout and stores it in
 * held_; mouse moves, the repeat timer and the release then act on that target. Limits and
 * geometry come from shared layout and value helpers, so painting and hit testing agree at any
 * widget size. Edits go into values_, DrawBar records the look and requests a repaint, and user
 * changes reach the owner through onChanged.
 */
#include "checks/measure/panels/upper_lower_slider.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include "platform/system/clock.h"

namespace q7n::measure {

namespace {

// The repeat timer polls the held button at about one tick.
constexpr int kRepeatPollMillis = 15;

// Right and bottom of a Rect are exclusive: left 10 and right 30 give width 20, and QRect::right()
// then returns 29.
QRect toQRect(const Rect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

UpperLowerSlider::UpperLowerSlider(QWidget* parent, short standard, short upper, short lower)
    : QWidget(parent), values_(makeLimitSliderValues(standard, upper, lower)) {
    setMinimumSize(160, 44);
    repeatTimer_.setInterval(kRepeatPollMillis);
    QObject::connect(&repeatTimer_, &QTimer::timeout, this, [this] { repeatStep(); });
    DrawBar(0);
}

LimitSliderLayout UpperLowerSlider::sliderLayout() const {
    return limitSliderLayout(Rect{0, 0, short(height()), short(width())});
}

// The qualified call reaches the free function, as the bare name would find this member.
// Tolerances are pulled in to fit the scale: with standard 95, an upper of 20 becomes 5. An
// inactive slider stays inactive, and onChanged isn't called.
void UpperLowerSlider::SetStdValue(short standard) {
    measure::SetStdValue(values_, standard);
    DrawBar(state_ == -1 ? short(-1) : short(0));
}

// State is -1 for inactive, 0 for idle, 1 or 2 for a held upper or lower thumb, and 100 plus the
// index for a held corner button. The painting is left to the next paint event.
void UpperLowerSlider::DrawBar(short state) {
    state_ = state;
    update();
}

void UpperLowerSlider::changed() {
    if (onChanged) onChanged();
}

void UpperLowerSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || state_ == -1 || !isEnabled()) return;
    const QPoint at = event->position().toPoint();
    // Point takes the vertical coordinate first, hence y before x.
    held_ = sliderTargetAt(sliderLayout(), values_, Point{short(at.y()), short(at.x())});
    if (held_ == SliderTarget::none) return;
    DrawBar(short(held_));
    if (isSliderButton(held_)) {
        // One step at the press; the held button repeats from the timer.
        stepButton(values_, sliderButtonOf(held_));
        // Starts the repeat clock at the press: the next step is due after 30 ticks, later ones
        // every 6.
        repeat_.press(time::ticks());
        repeatTimer_.start();
        changed();
    }
}

// Acts on a held thumb alone. The drag helpers keep each tolerance on its side of the standard, so
// an upper thumb pulled to the far left stops at 0.
void UpperLowerSlider::mouseMoveEvent(QMouseEvent* event) {
    if (held_ != SliderTarget::upperThumb && held_ != SliderTarget::lowerThumb) return;
    const short x = short(event->position().toPoint().x());
    const LimitSliderLayout l = sliderLayout();
    const short before = held_ == SliderTarget::upperThumb ? values_.upper : values_.lower;
    if (held_ == SliderTarget::upperThumb)
        values_.upper = draggedUpper(l, values_, x);
    else
        values_.lower = draggedLower(l, values_, x);
    DrawBar(short(held_));
    // Moves that leave the value as it was aren't reported; button steps are reported even at the
    // end of the scale.
    if (before != (held_ == SliderTarget::upperThumb ? values_.upper : values_.lower)) changed();
}

void UpperLowerSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || held_ == SliderTarget::none) return;
    held_ = SliderTarget::none;
    repeatTimer_.stop();
    repeat_.repeatMouseDown(false, time::ticks());
    DrawBar(0);
}

void UpperLowerSlider::repeatStep() {
    // With no corner button held there is nothing to repeat, so the timer stops itself.
    if (!isSliderButton(held_)) {
        repeatTimer_.stop();
        return;
    }
    // The timer merely polls; the tick clock decides whether a step is due, so the poll interval
    // doesn't set the repeat rate.
    if (repeat_.repeatMouseDown(true, time::ticks())) {
        stepButton(values_, sliderButtonOf(held_));
        DrawBar(short(held_));
        changed();
    }
}

void UpperLowerSlider::changeEvent(QEvent* event) {
    // Activation of the window redraws the slider (inactive while its window is).
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

void UpperLowerSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const LimitSliderLayout l = sliderLayout();
    // An inactive window shows the slider inactive, as state -1 does.
    const bool active = state_ != -1 && isEnabled() && (isActiveWindow() || !isVisible());
    // Frame.
    p.setPen(QColor(active ? 0x80 : 0xb0, active ? 0x80 : 0xb0, active ? 0x80 : 0xb0));
    p.setBrush(QColor(0xe8, 0xe8, 0xe8));
    // The outline pen reaches one pixel beyond the rectangle at right and bottom, so both are
    // drawn in by one.
    p.drawRoundedRect(toQRect(l.frame).adjusted(0, 0, -1, -1), 4, 4);
    // Corner buttons: up arrows at the top, down arrows at the bottom.
    for (int b = 0; b < 4; ++b) {
        const QRect r = toQRect(l.buttons[b]);
        // The top pair widens the band and the bottom pair narrows it.
        const bool up = b == kSliderUpperPlus || b == kSliderLowerMinus;
        QPolygon arrow;
        if (up)
            arrow << QPoint(r.center().x(), r.top() + 2) << QPoint(r.left() + 1, r.bottom() - 2)
                  << QPoint(r.right() - 1, r.bottom() - 2);
        else
            arrow << QPoint(r.center().x(), r.bottom() - 2) << QPoint(r.left() + 1, r.top() + 2)
                  << QPoint(r.right() - 1, r.top() + 2);
        p.setPen(Qt::NoPen);
        p.setBrush(active ? QColor(0x40, 0x40, 0x40) : QColor(0xa0, 0xa0, 0xa0));
        p.drawPolygon(arrow);
        if (state_ == 100 + b) {
            p.setBrush(QColor(0, 0, 0, 64));
            p.drawEllipse(r);
        }
    }
    // Track and its drag area.
    const QRect drag = toQRect(l.dragArea);
    const int cy = drag.center().y();
    p.setPen(QColor(0x90, 0x90, 0x90));
    p.setBrush(QColor(0xd0, 0xd0, 0xd0));
    p.drawRoundedRect(QRect(toQRect(l.bar).left(), cy - 2, toQRect(l.bar).width(), 5), 2, 2);
    if (active) {
        p.fillRect(drag, QColor(255, 255, 255, 77));
        // The band between the thumbs.
        const int xl = sliderValueX(l, values_, values_.lower);
        const int xu = sliderValueX(l, values_, values_.upper);
        // At least one pixel is filled, so a band with both tolerances at 0 still shows.
        p.fillRect(QRect(xl, drag.top(), std::max(1, xu - xl), drag.height()), QColor(0, 0, 255, 179));
    }
    // Positions are offsets from the standard, so 0 marks the standard itself.
    const int x0 = sliderValueX(l, values_, 0);
    p.setPen(Qt::white);
    p.drawLine(x0, drag.top(), x0, drag.bottom());
    // Thumbs and their values.
    QFont font = p.font();
    font.setPointSize(9);
    p.setFont(font);
    auto thumb = [&](const Rect& r, bool pointsDown, bool pressed, short value, int textLift) {
        const QRect q = toQRect(r);
        QPolygon shape;
        if (pointsDown)
            shape << q.topLeft() << q.topRight() << QPoint(q.right(), q.center().y())
                  << QPoint(q.center().x(), q.bottom()) << QPoint(q.left(), q.center().y());
        else
            shape << q.bottomLeft() << q.bottomRight() << QPoint(q.right(), q.center().y())
                  << QPoint(q.center().x(), q.top()) << QPoint(q.left(), q.center().y());
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.setBrush(pressed ? QColor(0x80, 0x80, 0xff)
                           : (active ? QColor(0xf8, 0xf8, 0xf8) : QColor(0xd8, 0xd8, 0xd8)));
        p.drawPolygon(shape);
        const QString text = QString::number(value);
        const int w = p.fontMetrics().horizontalAdvance(text);
        const int base = q.bottom() - textLift;
        // The number goes right of the thumb if it fits before the bar's end, otherwise to the
        // left.
        const bool right = q.right() + 2 + w <= toQRect(l.bar).right();
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawText(right ? q.right() + 2 : q.left() - 2 - w, base, text);
    };
    thumb(upperThumbRect(l, values_), true, state_ == 1, values_.upper, 6);
    thumb(lowerThumbRect(l, values_), false, state_ == 2, values_.lower, 2);
}

} // namespace q7n::measure
