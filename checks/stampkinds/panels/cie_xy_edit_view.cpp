// The colour-level editor view. Everything is drawn in the view's y-upward coordinates through
// widgetPoint; the level arithmetic is cie_chart's.
#include "checks/stampkinds/panels/cie_xy_edit_view.h"

#include <QFont>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstdio>

#include "platform/log/debug_log.h"
#include "ui/qt_images.h"

namespace q7n::stampkinds {

namespace {

// The inset of the image and the chart origin within it, as the view's interface file lays
// them out, and the side a view of no size yet gets.
constexpr float kCIEDefaultImageMargin = 4;
constexpr float kCIEDefaultGraphMargin = 20;
constexpr float kCIEDefaultImageSize = 400;

// A missing key and a value that is no number both read as 0, the value paintEvent takes for
// nothing to draw.
double cieNumber(const plist::Value& object, const char* key) {
    const plist::Value* v = object.find(key);
    return v ? v->number().value_or(0) : 0;
}

// The level arrays are indexed by the colour index itself, so colours use slots 1 to 3 and 0
// stands for no colour. Calls of intersectionPoint take the index less one instead.
bool cieValidColour(int colorIndex) {
    return colorIndex >= 1 && colorIndex <= 3;
}

} // namespace

bool CIExyContent::isSelected(int index) const {
    return std::find(selectionIndexes.begin(), selectionIndexes.end(), index) != selectionIndexes.end();
}

CIExyEditView::CIExyEditView(QWidget* parent) : QWidget(parent) {
    resize(int(kCIEDefaultImageSize + 2 * kCIEDefaultImageMargin),
           int(kCIEDefaultImageSize + 2 * kCIEDefaultImageMargin));
    // It takes the keyboard focus when clicked, though it handles no key itself.
    setFocusPolicy(Qt::ClickFocus);
    // Runs after the resize, since the chart geometry is worked out from the widget's width and
    // height: 408 by 408 gives an image side of 400.
    awakeFromNib();
}

void CIExyEditView::awakeFromNib() {
    frame_.imageMargin = kCIEDefaultImageMargin;
    frame_.graphMargin = kCIEDefaultGraphMargin;
    // The shorter side counts, less a margin at both ends. The result must exceed the graph
    // margin, because imageSize − graphMargin is the chart's scale: a widget 20 wide would leave
    // 12, so the default of 400 is taken instead.
    const float side = float(std::min(width(), height())) - 2 * kCIEDefaultImageMargin;
    frame_.imageSize = side > kCIEDefaultGraphMargin ? side : kCIEDefaultImageSize;
    levels_.thresholdMax = 80;
    levels_.thresholdMin = -20;
    colorIndex_ = 0;
    isEditThreshold_ = true;
    // A drag under way is dropped, while the lower and upper levels of the colours keep their
    // values.
    drag_ = CIExyLevelDrag{};
}

void CIExyEditView::setImage(NSImagePtr image) {
    image_ = std::move(image);
    update();
}

// The picture is stretched to the widget less its margins, but points and chords are placed by
// this size. The two line up when it equals the widget's side less both margins, and resizing the
// widget does not adjust it.
void CIExyEditView::setImageSize(float v) {
    frame_.imageSize = v;
    update();
}

void CIExyEditView::setImageMargin(float v) {
    frame_.imageMargin = v;
    update();
}

void CIExyEditView::setGraphMargin(float v) {
    frame_.graphMargin = v;
    update();
}

// The view is not told when another holder changes the shared content afterwards; that holder has
// to call update() for the change to show.
void CIExyEditView::setContent(std::shared_ptr<CIExyContent> content) {
    content_ = std::move(content);
    update();
}

void CIExyEditView::setThresholdMax(int v) {
    levels_.thresholdMax = v;
    update();
}

void CIExyEditView::setThresholdMin(int v) {
    levels_.thresholdMin = v;
    update();
}

// An index below 1 hides the two chords and keeps a press from starting a drag.
void CIExyEditView::setColorIndex(int v) {
    colorIndex_ = v;
    update();
}

int CIExyEditView::lower(int colorIndex) const {
    return cieValidColour(colorIndex) ? levels_.lower[std::size_t(colorIndex)] : 0;
}

int CIExyEditView::upper(int colorIndex) const {
    return cieValidColour(colorIndex) ? levels_.upper[std::size_t(colorIndex)] : 0;
}

void CIExyEditView::setLevels(int colorIndex, int lower, int upper) {
    if (!cieValidColour(colorIndex)) return;
    levels_.lower[std::size_t(colorIndex)] = lower;
    levels_.upper[std::size_t(colorIndex)] = upper;
    update();
}

void CIExyEditView::takeIntValueFrom(int senderValue) {
    setColorIndex(senderValue);
}

// Each call appends two more points to the shared content, and earlier ones stay. They carry no
// "A", so they are plotted as plain dots without a tolerance circle. Without a colour or content
// nothing is added.
void CIExyEditView::calcPointOfRed(int senderValue) {
    if (colorIndex_ < 1 || !content_) return;
    NSPoint a{}, b{};
    intersectionPoint(colorIndex_ - 1, senderValue, levels_.thresholdMin, levels_.thresholdMax, &a, &b);
    for (NSPoint p : {a, b})
        content_->arrangedObjects.push_back(
            plist::Dict{{"x", double(p.x)}, {"y", double(p.y)}, {"L", senderValue}});
    update();
}

// Flips the y axis about the widget's height, as widgetPoint does the other way: in a widget 408
// high, a position at y 8 becomes 400, and 400 goes back to 8.
NSPoint CIExyEditView::viewPoint(QPointF position) const {
    return {float(position.x()), float(height() - position.y())};
}

QPointF CIExyEditView::widgetPoint(NSPoint view) const {
    return {double(view.x), double(height()) - double(view.y)};
}

// The position passes through three systems: widget to y-upward view, view to chromaticity by the
// chart frame, and chromaticity to the level of the current colour.
int CIExyEditView::levelAt(QPointF position) const {
    return CIExyLevelAt(colorIndex_, levels_, frame_.toChroma(viewPoint(position)));
}

void CIExyEditView::logDrag(int level) const {
    // setColorIndex accepts any integer, so the index is clamped before it reaches the level
    // arrays.
    const std::size_t i = std::size_t(std::clamp(colorIndex_, 0, 3));
    DebugPrintfWithTime("dragged[%d] lower:%d upper:%d level:%d", drag_.isDragging, levels_.lower[i],
                        levels_.upper[i], level);
}

void CIExyEditView::mousePressEvent(QMouseEvent* event) {
    // A refused press leaves drag_ untouched; the move and release handlers then return at their
    // active() test.
    if (!isEditThreshold_ || colorIndex_ < 1) return;
    const int h = levelAt(event->position());
    drag_.press(levels_, colorIndex_, h);
    logDrag(h);
}

// Qt sends moves only while a button is held, as mouse tracking is not switched on here.
void CIExyEditView::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_.active()) return;
    const int h = levelAt(event->position());
    drag_.move(levels_, colorIndex_, h);
    logDrag(h);
    update();
}

void CIExyEditView::mouseReleaseEvent(QMouseEvent*) {
    if (!drag_.active()) return;
    // The repaint follows the release because paintEvent asks drag_ for the levels to show.
    drag_.release(levels_, colorIndex_);
    update();
}

void CIExyEditView::keyPressEvent(QKeyEvent* event) {
    // An ignored key event goes on to the parent widget, so a dialog around the view still
    // receives Escape and Return.
    event->ignore();
}

void CIExyEditView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds(0, 0, width(), height());
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    // Half a unit inward, so that the stroke of width 1 lies inside the widget and is not cut at
    // its edge.
    painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.fillRect(bounds.adjusted(1, 1, -1, -1), QColor::fromRgbF(0.95f, 0.95f, 1.0f, 0.9f));
    // Without a chart image the points and chords are left out too, and just the frame and
    // background show.
    if (!image_) return;

    const double inset = frame_.imageMargin;
    const QImage picture = ui::qImageOfNSImage(image_);
    if (!picture.isNull()) painter.drawImage(bounds.adjusted(inset, inset, -inset, -inset), picture);

    painter.setRenderHint(QPainter::Antialiasing, true);
    if (content_) {
        // Turns a radius in chromaticity units into view units, matching the scale of the point
        // positions: side 400 and margin 20 give 380, so an "A" of 0.01 draws a circle of radius
        // 3.8.
        const double scale = double(frame_.imageSize - frame_.graphMargin);
        const auto& objects = content_->arrangedObjects;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const plist::Value& d = objects[i];
            const double x = cieNumber(d, "x");
            const double y = cieNumber(d, "y");
            // A coordinate of 0 counts as missing. The index still advances, since the selection
            // refers to positions in the whole array.
            if (x == 0 || y == 0) continue;
            const bool selected = content_->isSelected(int(i));
            const QPointF at = widgetPoint(frame_.toView(NSPoint{float(x), float(y)}));
            painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, selected ? 0.9f : 0.6f), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(at, 1, 1);
            const double a = cieNumber(d, "A");
            if (selected && a != 0) painter.drawEllipse(at, a * scale, a * scale);
        }
    }

    if (colorIndex_ >= 1) {
        int lo = 0, up = 0;
        // The levels come from the drag and not straight from levels_, so the chords can follow a
        // drag in progress.
        drag_.shownLevels(levels_, colorIndex_, &lo, &up);
        QPen dashed(QColor(128, 128, 128), 3);
        dashed.setDashPattern({2.0 / 3, 2.0 / 3}); // the pattern is in line widths: 2 on, 2 off
        // Also in line widths: one third of 3 is 1, so the line begins halfway through its first
        // dash.
        dashed.setDashOffset(1.0 / 3);
        // Butt ends, or the square caps would close the gaps of so short a dash.
        dashed.setCapStyle(Qt::FlatCap);
        painter.setPen(dashed);
        for (int level : {lo, up}) {
            NSPoint a{}, b{};
            intersectionPoint(colorIndex_ - 1, level, levels_.thresholdMin, levels_.thresholdMax, &a, &b);
            painter.drawLine(widgetPoint(frame_.toView(a)), widgetPoint(frame_.toView(b)));
        }
    }
}

void CIExyEditView::drawXY(QPainter& painter, float x, float y, const char* format, QPointF basePoint,
                           QPointF offset, const QColor& color) const {
    // The format must hold two floating-point conversions, for x and then y. A result longer than
    // 255 bytes is cut by snprintf.
    if (!format) return;
    char text[256];
    std::snprintf(text, sizeof text, format, double(x), double(y));
    QFont font(QStringLiteral("Helvetica"), 11);
    // The pixel size replaces the point size given above, so the text is 11 pixels high whatever
    // the screen's resolution.
    font.setPixelSize(11);
    font.setBold(true);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(QString::fromUtf8(text));
    const double textHeight = metrics.height();
    // The image area in view coordinates (y upward) and the text's lower-left corner.
    const double left = frame_.imageMargin;
    const double areaWidth = width() - 2.0 * frame_.imageMargin;
    const double top = height() - double(frame_.imageMargin);
    // With a width and height of 408, a margin of 4, a text height of 13 and no offset, the corner
    // lies at x 4 + 400 · 3/4 = 304 and y 404 − 13 = 391.
    const NSPoint corner{float(left + areaWidth * 3 / 4 - offset.x()), float(top - textHeight + offset.y())};
    const QPointF cornerW = widgetPoint(corner);

    painter.save();
    painter.setFont(font);
    painter.setPen(QPen(color, 1));
    painter.drawLine(widgetPoint(NSPoint{float(basePoint.x()), float(basePoint.y())}), cornerW);
    // Already in widget coordinates; the text's baseline lies one descent above this line, so that
    // descenders end on it.
    painter.drawLine(cornerW, cornerW + QPointF(textWidth, 0));
    // A white halo in place of the blurred shadow.
    const QPointF baseline = cornerW - QPointF(0, metrics.descent());
    painter.setPen(QColor(255, 255, 255, 200));
    // Four copies shifted by one pixel make the halo. They go first, so that the coloured text
    // lies on top.
    for (QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
        painter.drawText(baseline + d, QString::fromUtf8(text));
    painter.setPen(color);
    painter.drawText(baseline, QString::fromUtf8(text));
    painter.restore();
}

} // namespace q7n::stampkinds
