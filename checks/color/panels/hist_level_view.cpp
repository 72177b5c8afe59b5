// The histogram level view: draws its rules' bars and range, and turns the pointer into their
// press, drag and release.
#include "checks/color/panels/hist_level_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "platform/cocoa/notification_center.h"

// Paints one histogram as bars under a translucent veil and turns pointer events into level
// changes and notifications. Each press or drag goes to the rules first, which settle whether a
// drag runs and where the levels lie; the notification is then built from what the rules report.
// The rules work in the rectangle they were last given, so the constructor and every resize hand
// it over, and painting uses the same inset rectangle.
const char* const HistgramViewAreaChangeNotification = "HistgramViewAreaChangeNotification";

namespace q7n::color {

namespace {

constexpr double kViewInset = 2;
constexpr QSize kLevelViewSize{380, 90};

QColor levelBarColour(unsigned colorIndex) {
    switch (colorIndex) {
    case 1:
        return QColor::fromRgbF(1, 0, 0);
    case 2:
        return QColor::fromRgbF(0, 1, 0);
    case 3:
        return QColor::fromRgbF(0, 0, 1);
    default:
        return QColor::fromRgbF(0.3f, 0.3f, 0.3f);
    }
}

} // namespace

HistLevelView::HistLevelView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(kLevelViewSize);
    // Gives the rules a rectangle before the first resize event arrives: 380 × 90 inset by 2 is
    // 376 × 86 at (2, 2).
    rules_.setViewRect(LevelRect{kViewInset, kViewInset, kLevelViewSize.width() - 2 * kViewInset,
                                 kLevelViewSize.height() - 2 * kViewInset});
}

void HistLevelView::setHistgram(const std::uint32_t* counts, std::size_t available, int, unsigned location,
                                unsigned length) {
    rules_.setHistgram(counts, available, location, length);
    update();
}

void HistLevelView::setLevels(int min, int max) {
    rules_.setLevels(min, max);
    update();
}

QRectF HistLevelView::viewRect() const {
    return QRectF(rect()).adjusted(kViewInset, kViewInset, -kViewInset, -kViewInset);
}

void HistLevelView::notifyAreaChange(int status) {
    // The value is a number, not a flag: negative means no drag, so 0 already counts as one
    // running.
    if (rules_.isDragging() < 0) return;
    const plist::Dict info{{"tag", plist::Value(std::int64_t(tag_))},
                           {"color", plist::Value(std::int64_t(rules_.colorIndex()))},
                           {"min", plist::Value(std::int64_t(rules_.histMin()))},
                           {"max", plist::Value(std::int64_t(rules_.histMax()))},
                           {"status", plist::Value(std::int64_t(status))}};
    cocoa::NotificationCenter::defaultCenter().post(HistgramViewAreaChangeNotification, plist::Value(info));
}

void HistLevelView::resizeEvent(QResizeEvent* event) {
    const QRectF r = viewRect();
    rules_.setViewRect(LevelRect{r.x(), r.y(), r.width(), r.height()});
    QWidget::resizeEvent(event);
}

void HistLevelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The bezel and the grey ground.
    p.setPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.fillRect(QRectF(rect()).adjusted(1, 1, -1, -1), QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.8f));
    const std::vector<std::uint32_t>* h = rules_.histgram(rules_.colorIndex());
    if (!h) return;
    const QRectF view = viewRect();
    const double w = rules_.binWidth();
    const QColor bar = levelBarColour(rules_.colorIndex());
    for (unsigned i = rules_.rangeMin(); i <= rules_.rangeMax(); ++i) {
        const double height = rules_.barHeight(i, view.height());
        if (height <= 0) continue;
        // Bars are placed relative to the first shown bin: with rangeMin 10, a bin width of 2 and
        // the left edge at 2, bin 12 starts at 2 + 2 × 2 = 6.
        const double x = view.left() + double(i - rules_.rangeMin()) * w;
        p.fillRect(QRectF(x, view.bottom() - height, w, height), bar);
    }
    // The veil over everything but the selected range.
    const LevelRect s = rules_.selectedRect();
    QPainterPath veil;
    // Under the odd-even rule the area covered by both rectangles counts twice and stays unfilled,
    // which leaves the selected range clear. The inner rectangle takes the view's top and height,
    // so only its x and width come from the rules.
    veil.setFillRule(Qt::OddEvenFill);
    veil.addRect(view);
    veil.addRect(QRectF(s.x, view.top(), s.width, view.height()));
    p.fillPath(veil, QColor::fromRgbF(1, 1, 1, 0.6f));
}

void HistLevelView::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    // The rules must see the press before the post, since notifyAreaChange asks them whether a
    // drag has begun.
    rules_.mouseDown(at.x(), at.y());
    notifyAreaChange(HistLevelRules::kMouseDown);
}

void HistLevelView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPointF at = event->position();
    rules_.mouseDragged(at.x(), at.y());
    notifyAreaChange(HistLevelRules::kMouseDragged);
    update();
}

void HistLevelView::mouseReleaseEvent(QMouseEvent*) {
    // The release is posted while the drag still counts as running.
    if (rules_.isDragging() >= 0) notifyAreaChange(HistLevelRules::kMouseUp);
    rules_.mouseUp();
}

} // namespace q7n::color
