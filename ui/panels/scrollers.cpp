// The scrollers of the newer windows: live knob reports and the list scroll model.
#include "ui/panels/scrollers.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace q7n::ui {

MyScroller::MyScroller(QWidget* parent) : MyScroller(Qt::Horizontal, parent) {}

MyScroller::MyScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
    setProperty("className", QStringLiteral("MyScroller"));
    setRange(0, kSteps);
    applyProportion();
    // The worker reads this copy, never the widget.
    connect(this, &QAbstractSlider::valueChanged, this,
            [this](int v) { position_.store(double(v) / double(kSteps)); });
}

MyScroller::~MyScroller() {
    // stopWorker() wakes and joins but does not clear run_; with run_ still true the worker would
    // go on looping and the join would not return. The worker uses mutex_ and position_, so it has
    // to end before they do.
    run_.store(false);
    stopWorker();
}

bool MyScroller::isCompatibleWithOverlayScrollers(const std::type_info& cls) {
    return cls == typeid(MyScroller);
}

void MyScroller::setTarget_(QObject* target) {
    std::lock_guard lock(mutex_);
    target__ = target;
}

void MyScroller::setTheAction_(Action action) {
    std::lock_guard lock(mutex_);
    theAction__ = std::move(action);
}

bool MyScroller::hasTargetAndAction() {
    std::lock_guard lock(mutex_);
    return target__ != nullptr && bool(theAction__);
}

double MyScroller::doubleValue() const {
    return double(QScrollBar::value()) / double(kSteps);
}

void MyScroller::setDoubleValue(double v) {
    // NaN passes through std::clamp unchanged and cannot be rounded, so non-finite input leaves
    // the knob where it is. 0.25 gives step 262144; 1.7 is held to 1.
    if (!std::isfinite(v)) return;
    setValue(int(std::lround(std::clamp(v, 0.0, 1.0) * kSteps)));
}

void MyScroller::setKnobProportion(double p) {
    if (!std::isfinite(p)) return;
    knobProportion_ = std::clamp(p, 0.0, 1.0);
    applyProportion();
}

// A scroll bar's knob covers pageStep / (range + pageStep) of the groove.
void MyScroller::applyProportion() {
    // Solving p = page / (kSteps + page) gives page = p x kSteps / (1 - p), so 0.25 gives 349525.
    // The cap at 0.999 avoids dividing by zero at p = 1 and keeps the result, 1047527424, within
    // int; the minimum of 1 covers p = 0.
    const double p = std::min(knobProportion_, 0.999);
    setPageStep(std::max(1, int(std::lround(p * kSteps / (1.0 - p)))));
}

bool MyScroller::setParam(double total, double visible, double visible_start, double invisible) {
    visible_.store(visible);
    invisible_.store(invisible);
    if (invisible == 0) {
        hide();
        return true;
    }
    show();
    // Total 100, visible 25, start 30 and hidden 75 give the value 0.4 and the proportion 0.25. A
    // total of 0 keeps the previous proportion.
    setDoubleValue(visible_start / invisible);
    if (total != 0) setKnobProportion(visible / total);
    return false;
}

void MyScroller::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QScrollBar::mousePressEvent(event);
    run_.store(true);
    // The worker starts before the knob jumps below, so it remembers the old position and reports
    // the jump as a move.
    if (hasTargetAndAction()) startWorker();

    // A click anywhere tracks the knob: the knob first jumps under the pointer.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect knob =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const QRect groove =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
    if (!knob.contains(event->position().toPoint()) && groove.isValid()) {
        const bool horizontal = orientation() == Qt::Horizontal;
        const double span = horizontal ? groove.width() - knob.width() : groove.height() - knob.height();
        // Half the knob is taken off so that its middle lands under the pointer: a groove 200 long
        // from 0, a knob of 50 and a press at 100 give (100 - 25) / 150 = 0.5.
        const double at = horizontal ? event->position().x() - groove.left() - knob.width() / 2.0
                                     : event->position().y() - groove.top() - knob.height() / 2.0;
        if (span > 0) setDoubleValue(at / span);
        initStyleOption(&option);
        const QRect moved =
            style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        // The base class gets the press at the middle of the moved knob, so it begins a drag
        // instead of paging towards the pointer.
        QMouseEvent onKnob(event->type(), QPointF(moved.center()), event->globalPosition(), event->button(),
                           event->buttons(), event->modifiers());
        return QScrollBar::mousePressEvent(&onKnob);
    }
    QScrollBar::mousePressEvent(event);
}

void MyScroller::mouseReleaseEvent(QMouseEvent* event) {
    QScrollBar::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    run_.store(false);
    stopWorker();
}

void MyScroller::startWorker() {
    stopWorker();
    // Remembered here, not when the thread gets going: a move right after the press counts.
    worker_ = std::thread([this, remembered = position_.load()]() mutable {
        while (run_.load()) {
            {
                // The wait ends after the interval or as soon as run_ is seen cleared. The
                // comparison below still runs once after that, so a move made during the wait is
                // reported.
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, std::chrono::duration<double>(kSampleInterval),
                               [this] { return !run_.load(); });
            }
            const double v = position_.load();
            if (v != remembered && hasTargetAndAction()) {
                remembered = v;
                // Queued to the main thread; dropped if the scroller is gone by then.
                QMetaObject::invokeMethod(
                    this, [this, v] { deliver(v); }, Qt::QueuedConnection);
            }
        }
    });
}

void MyScroller::stopWorker() {
    if (!worker_.joinable()) return;
    { std::lock_guard lock(mutex_); }
    // The empty lock above closes a gap: run_ is cleared without the mutex, so the worker could
    // have just found it true but not yet be waiting, and would miss this notification.
    wake_.notify_all();
    worker_.join();
}

void MyScroller::deliver(double value) {
    Action action;
    QObject* target = nullptr;
    {
        std::lock_guard lock(mutex_);
        // Both are copied under the lock and the action is called outside it, because an action
        // that calls setTarget_() or setTheAction_() would otherwise lock the same mutex twice.
        action = theAction__;
        target = target__;
    }
    if (target && action) action(target, value);
}

void MyScroller::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The knob slot in its highlighted form over the whole scroller, then the knob; no arrows.
    painter.fillRect(rect(), palette().color(QPalette::Highlight).lighter(170));
    const QRect knob =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Dark));
    const double r = std::min(knob.width(), knob.height()) / 2.0;
    painter.drawRoundedRect(QRectF(knob).adjusted(1, 1, -1, -1), r, r);
}

MyVScroller::MyVScroller(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    setProperty("className", QStringLiteral("MyVScroller"));
}

void setMyVScrollerViewSize(MyVScroller* scroller, int page) {
    if (!scroller) return;
    scroller->setScrollPage(0);
    if (scroller->max() == 0) {
        scroller->setEnabled(false);
        return;
    }
    // A maximum of 200 and a page of 50 give 0.25 and an enabled scroller; a page of 200 gives 1
    // and disables it. max() and setValue() are MyVScroller's own, so the QScrollBar base keeps
    // its range and value.
    const double proportion = std::max(0.0, double(page) / double(scroller->max()));
    scroller->setKnobProportion(proportion);
    scroller->setScrollPage(page);
    if (proportion >= 1) {
        scroller->setEnabled(false);
        scroller->setValue(0);
    } else {
        scroller->setEnabled(true);
    }
}

} // namespace q7n::ui
