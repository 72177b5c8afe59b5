// The threshold histogram sheet: the graph's rules, its view and the sheet's controller.
//
// The view's coordinates grow upward, so a rectangle of view coordinates has its bottom edge at
// y() and its top edge at y() + height(); only drawing and the pointer's position turn them into
// the widget's own (y down).
#include "checks/color/panels/threshold_graph.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEnterEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/cocoa/notification_center.h"
#include "platform/log/debug_log.h"
#include "ui/panels/tm_utility.h"

// OK posts under this name with the entries in "resultArray"; cancelling posts nothing.
const char* const graphResultNotification = "graphResultNotification";

namespace q7n::color {

namespace {

constexpr const char* kGraphWindowName = "hsGraphWindow";
// The counters stand for the whole percents 0 to 100, so the last index is also the highest
// threshold a drag can reach.
constexpr int kPercentMax = kGraphCounters - 1;
constexpr double kAxisOverhang = 5; // the y axis and the line pass the plot by this
constexpr double kTickLength = 5;
constexpr double kXLabelDrop = 15;
constexpr double kTextGap = 3;
constexpr double kLineWidth = 2;
constexpr QSize kViewSize{560, 360};

// The lower edge is y() here. QRectF::top() returns the same value and would read as the opposite
// edge, so the plot's edges go through this helper and plotTop().
double plotBottom(const QRectF& r) {
    return r.y();
}
double plotTop(const QRectF& r) {
    return r.y() + r.height();
}

// The texts' looks: colour, font size and the colour of a shadow lying right under the glyphs
// (offset 0; blurred only where it is fully transparent, so it is drawn as a plain copy).
enum TextStyle { kAxisText, kCounterText, kTotalText, kThresholdText };
struct TextLook {
    QColor colour;
    double size;
    QColor shadow;
};
const TextLook& lookOf(int style) {
    // The rows follow the order of TextStyle, which indexes them without a check. A new style
    // needs its row at the same place.
    static const TextLook looks[] = {
        {QColor::fromRgbF(0, 0.1f, 0.1f, 0.7f), 12, QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0)},
        {QColor::fromRgbF(1, 0, 0, 0.8f), 12, QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.9f)},
        {QColor::fromRgbF(1, 0.5f, 0.5f, 0.9f), 14.4, QColor::fromRgbF(0.9f, 0.5f, 0, 0.7f)},
        {QColor::fromRgbF(1, 0, 0, 0.7f), 18, QColor::fromRgbF(0.9f, 0.5f, 0, 0)},
    };
    return looks[style];
}
const QColor& backgroundColour() {
    static const QColor c = QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1);
    return c;
}
const QColor& axisColour() {
    static const QColor c = QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.7f);
    return c;
}
const QColor& barColour() {
    static const QColor c = QColor::fromRgbF(0.1f, 0.4f, 0.6f, 0.3f);
    return c;
}

// The message font at a size in view units (one unit per 1/72 inch of the device).
QFont fontOf(double size, const QPaintDevice* device) {
    QFont font = QApplication::font();
    const int dpi = device ? device->logicalDpiY() : 72;
    // Qt turns points into pixels by dpi / 72, and this factor undoes that: size 12 at 96 dpi
    // becomes 9 points, which is 12 pixels. Without a device or a usable dpi the size stays as it
    // is.
    font.setPointSizeF(size * 72.0 / (dpi > 0 ? dpi : 72));
    return font;
}

// Measures with the same font that drawText() sets for this style and device, so that
// right-aligned and centred texts land where they were computed.
QSizeF textSize(const std::string& text, int style, const QPaintDevice* device) {
    const QFontMetricsF metrics(fontOf(lookOf(style).size, device), device);
    return {metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
}

// A y-axis label: the percent with one decimal.
std::string percentLabel(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%3.1f", value);
    return text;
}

// An entry's number as an integer the way a missing or odd value reads: 0 for none, clamped to
// the integer range.
int intValue(const plist::Dict& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end()) return 0;
    const std::optional<double> n = it->second.number();
    // NaN has to be caught here because clamp would pass it through. The range is then cut while
    // the number is still a double, since converting a value that int cannot hold is undefined.
    if (!n || std::isnan(*n)) return 0;
    return int(
        std::clamp(*n, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// The sheet's window: Escape ends it through the close box's path.
class GraphSheetWindow final : public ui::CloseBoxDialog {
protected:
    // QDialog calls this for Escape. The base version is left out on purpose of the flow: it would
    // hide the window while isSheet_ stayed true, and later opens would be ignored. The controller
    // hides the window itself once closeBox reaches it.
    void reject() override {
        if (closeBox) closeBox();
    }
};

} // namespace

// ---- ThresholdGraphRules ----------------------------------------------------------------------

void ThresholdGraphRules::setData(const plist::Data& data) {
    // Zeroed first, so counters past the end of short data read as 0 and a counter cut in the
    // middle keeps the bytes it has. Longer data is cut off at the buffer's size.
    std::uint8_t bytes[kGraphDataBytes] = {};
    // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
    if (!data.bytes.empty())
        std::memcpy(bytes, data.bytes.data(), std::min(data.bytes.size(), kGraphDataBytes));
    for (int i = 0; i < kGraphCounters; ++i) {
        const std::uint8_t* b = bytes + 4 * i;
        // Built from single bytes, so the result does not depend on the machine's byte order: 04
        // 05 06 07 gives 0x07060504. Each byte is widened before its shift, as b[3] << 24 could
        // overflow an int.
        data_[std::size_t(i)] = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                std::uint32_t(b[3]) << 24;
    }
}

std::uint64_t ThresholdGraphRules::total() const {
    // Two counters at their maximum already exceed 32 bits, so the sum is kept in 64.
    std::uint64_t sum = 0;
    for (std::uint32_t c : data_) sum += c;
    return sum;
}

std::uint32_t ThresholdGraphRules::largest() const {
    return *std::max_element(data_.begin(), data_.end());
}

double ThresholdGraphRules::largestShare() const {
    const std::uint64_t sum = total();
    // In percent of all judgements. Without any, the share is 0 and the division is avoided.
    return sum == 0 ? 0 : double(largest()) * 100.0 / double(sum);
}

// step and top count in units of 1 / multiply percent. floor(x + 1) puts top strictly above the
// largest share, so the tallest bar stays below the plot's upper edge. top is at least 10, which
// lets yscale() divide by it.
GraphYScale ThresholdGraphRules::yScale() const {
    const double share = largestShare();
    GraphYScale s;
    if (share >= 10) {
        // Whole percents: steps of 10 from 20 % up, of 5 below.
        s.multiply = 1;
        // 15 % gives 2 and goes to the finer steps, exactly 20 % gives 3 and a top of 30, and 100
        // % gives 11 and a top of 110.
        const int tens = int(std::floor(share / 10 + 1));
        if (tens > 2) {
            s.step = 10;
            s.top = tens * 10;
        } else {
            s.step = 5;
            // 15 % gives 4 * 5 = 20, and exactly 10 % gives 3 * 5 = 15.
            s.top = int(std::floor(share / 5 + 1)) * 5;
        }
    } else {
        // Tenths of a percent, so that small shares still fill the plot.
        s.multiply = 10;
        s.step = 10;
        // 4.2 % gives 5 * 10 = 50, which stands for 5 %. With no judgements the top is 10, or 1 %.
        s.top = int(std::floor(share + 1)) * 10;
    }
    return s;
}

// Label k belongs at k * step, and drawRect() relies on that to place it. Under a top of 110 the
// labels stop at 100, leaving the uppermost line without one.
std::vector<std::string> ThresholdGraphRules::yLabels() const {
    const GraphYScale s = yScale();
    std::vector<std::string> labels;
    for (int j = 0; j <= s.top && j / s.multiply <= kPercentMax; j += s.step)
        labels.push_back(percentLabel(j / s.multiply));
    return labels;
}

std::string ThresholdGraphRules::totalText() const {
    return "TOTAL:" + std::to_string(total());
}

// Has to run before a bar, the line or a drag is worked out, since they use the rectangle and
// column width stored here.
void ThresholdGraphRules::layOut(const QRectF& bounds) {
    srcRect_ = bounds.adjusted(kGraphInset, kGraphInset, -kGraphInset, -kGraphInset);
    // There is one column per counter, so percent 100 has a full column of its own inside the
    // plot.
    xscale_ = srcRect_.width() / kGraphCounters;
}

double ThresholdGraphRules::yscale() const {
    // View units per unit of the scale, not per percent: with multiply 10 a percent is ten of
    // them.
    return srcRect_.height() / yScale().top;
}

QRectF ThresholdGraphRules::barRect(int i) const {
    const std::uint64_t sum = total();
    // The share in scale units times yscale(): 15 % under a top of 20 fills 15 / 20 of the plot's
    // height.
    const double height =
        sum == 0 ? 0 : yScale().multiply * double(data_[std::size_t(i)]) * 100.0 / double(sum) * yscale();
    // The bar takes the middle two thirds of its column, with a sixth left free on each side.
    return {srcRect_.left() + i * xscale_ + xscale_ / 6, plotBottom(srcRect_), 2 * xscale_ / 3, height};
}

int ThresholdGraphRules::barAt(QPointF p) const {
    // The left and lower edges count as inside, the right and upper ones do not, so a bar of
    // height 0 is never hit. The gaps between bars give -1 as well.
    for (int i = 0; i < kGraphCounters; ++i) {
        const QRectF r = barRect(i);
        if (p.x() >= r.left() && p.x() < r.left() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height())
            return i;
    }
    return -1;
}

bool ThresholdGraphRules::overLine(double x) const {
    // At exactly the reach the cursor stays an arrow, although press() takes the line there.
    return lineX() - kGraphLineReach < x && x < lineX() + kGraphLineReach;
}

bool ThresholdGraphRules::press(double x) {
    // Decided anew at each press, so a press away from the line also clears the mark an earlier
    // drag left.
    deaging_ = lineX() - kGraphLineReach <= x && x <= lineX() + kGraphLineReach;
    return deaging_;
}

bool ThresholdGraphRules::drag(double x) {
    if (!deaging_) return false;
    // A plot without width has no percent under the pointer; the line stays.
    if (!(xscale_ > 0)) return true;
    // The pointer's own position counts, not its distance from the press. It is clamped before
    // being cut to an int: 70.9 gives 70, left of the plot gives 0 and right of it 100.
    threshold_ = int(std::clamp((x - srcRect_.left()) / xscale_, 0.0, double(kPercentMax)));
    return true;
}

// ---- hsGraphView --------------------------------------------------------------------------------

hsGraphView::hsGraphView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hsGraphView"));
    // The pointer is followed without a button too: the counter under it and the line's cursor.
    setMouseTracking(true);
    setMinimumSize(kViewSize);
    // Gives the hit tests a plot before the first resize or paint event arrives.
    rules_.layOut(QRectF(QPointF(0, 0), QSizeF(size())));
}

void hsGraphView::setData(const plist::Data& counters) {
    // Both forms are kept: the bytes as handed in, uncut, and the counters decoded for drawing.
    // Nothing is redrawn here; updateData() repaints once the threshold is set too.
    arrayData_ = counters;
    rules_.setData(counters);
}

QPointF hsGraphView::toView(QPointF widgetPos) const {
    // In a view 360 high, widget y 350 is view y 10. toWidget() is the same flip back.
    return {widgetPos.x(), height() - widgetPos.y()};
}

QPointF hsGraphView::toWidget(QPointF viewPos) const {
    return {viewPos.x(), height() - viewPos.y()};
}

void hsGraphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawRect(painter, QRectF(QPointF(0, 0), QSizeF(size())));
}

void hsGraphView::resizeEvent(QResizeEvent* event) {
    // The line's grip follows the plot before the next drawing.
    rules_.layOut(QRectF(QPointF(0, 0), QSizeF(size())));
    QWidget::resizeEvent(event);
}

void hsGraphView::drawText(QPainter& painter, const std::string& text, QPointF at, int style) {
    const TextLook& look = lookOf(style);
    painter.setFont(fontOf(look.size, painter.device()));
    const QFontMetricsF metrics(painter.font(), painter.device());
    // at is the lower-left corner of the text's box.
    const QPointF baseline = toWidget(at) - QPointF(0, metrics.descent());
    const QString s = QString::fromStdString(text);
    if (look.shadow.alpha() > 0) {
        painter.setPen(look.shadow);
        painter.drawText(baseline, s);
    }
    painter.setPen(look.colour);
    painter.drawText(baseline, s);
}

void hsGraphView::drawRect(QPainter& painter, const QRectF& rect) {
    // Drawing also changes state: it lays the plot out for rect here and further down settles
    // which counter is under the pointer. The plot and scales below must be read after this call.
    rules_.layOut(rect);
    const QRectF& plot = rules_.srcRect();
    const double left = plot.left(), right = plot.left() + plot.width();
    const double bottom = plotBottom(plot), top = plotTop(plot);
    const double xscale = rules_.xscale(), yscale = rules_.yscale();
    const GraphYScale scale = rules_.yScale();
    const QPaintDevice* device = painter.device();
    auto line = [&](QPointF a, QPointF b) { painter.drawLine(toWidget(a), toWidget(b)); };

    // The filled rectangle needs its upper-left corner in widget coordinates, which is the highest
    // y in the view's. The bars are turned the same way.
    painter.fillRect(QRectF(toWidget({rect.left(), plotTop(rect)}), rect.size()), backgroundColour());

    // The y axis, its grid and labels.
    painter.setPen(QPen(axisColour(), 1));
    line({left, bottom - kAxisOverhang}, {left, top + kAxisOverhang});
    const std::string unit = "[%]";
    const QSizeF unitSize = textSize(unit, kAxisText, device);
    const std::vector<std::string> labels = rules_.yLabels();
    for (std::size_t k = 0; k < labels.size(); ++k) {
        // The same step yLabels() counted with, so label k fits this height: under a top of 50,
        // "3.0" sits at 30 scale units.
        const int j = int(k) * scale.step;
        const double y = bottom + j * yscale;
        // drawText() leaves the pen in the text's colour, so each grid line has to set its own
        // again.
        painter.setPen(QPen(axisColour(), 1));
        line({left, y}, {right, y});
        const QSizeF size = textSize(labels[k], kAxisText, device);
        drawText(painter, labels[k], {left - 1 - size.width(), y - size.height() / 2}, kAxisText);
        // True for a single label: the one at the top, or 100 when the top is 110 and has no
        // label. The unit goes to the height of the top in either case.
        if (j == scale.top || j / scale.multiply == kPercentMax)
            drawText(painter, unit,
                     {left - 1.5 * unitSize.width(), bottom + scale.top * yscale + size.height() / 2},
                     kAxisText);
    }

    // The x axis, its ticks every 10 % and their labels.
    painter.setPen(QPen(axisColour(), 1));
    line({left, bottom}, {right, bottom});
    for (int i = 0; i <= kPercentMax; i += 10) {
        const double x = left + i * xscale;
        painter.setPen(QPen(axisColour(), 1));
        line({x, bottom - kTickLength}, {x, bottom});
        const std::string label = std::to_string(i);
        drawText(painter, label, {x + 1, bottom - kXLabelDrop}, kAxisText);
        if (i == kPercentMax)
            drawText(painter, unit,
                     {x + 1, bottom - kXLabelDrop - textSize(label, kAxisText, device).height()}, kAxisText);
    }

    // The bars, and the counter of the one under the pointer beside the pointer.
    kosuuValue_ = 0;
    kosuuWrite_ = false;
    // Looked up at each drawing from the last noted pointer position, so the number fits the entry
    // and size now on screen even if the mouse has not moved since.
    const int under = rules_.barAt(mouseLoc_);
    for (int i = 0; i < kGraphCounters; ++i) {
        const QRectF bar = rules_.barRect(i);
        if (bar.height() > 0)
            painter.fillRect(QRectF(toWidget({bar.left(), bar.y() + bar.height()}), bar.size()), barColour());
    }
    if (under >= 0) {
        kosuuValue_ = rules_.data()[std::size_t(under)];
        kosuuWrite_ = true;
        kosuuPoint_ = mouseLoc_ + QPointF(kTextGap, kTextGap);
        const std::string text = std::to_string(kosuuValue_);
        const double width = textSize(text, kCounterText, device).width();
        QPointF at = kosuuPoint_;
        // A number that would run past the plot's right edge goes to the left of the pointer
        // instead. kosuuPoint_ keeps the right-hand position.
        if (at.x() + width > right) at = {mouseLoc_.x() - width - kTextGap, mouseLoc_.y() + kTextGap};
        drawText(painter, text, at, kCounterText);
    }

    // The total in the top-right corner.
    const std::string total = rules_.totalText();
    const QSizeF totalSize = textSize(total, kTotalText, device);
    drawText(painter, total,
             {rect.left() + rect.width() - kTextGap - totalSize.width(),
              plotTop(rect) - kTextGap - totalSize.height()},
             kTotalText);

    // The threshold line and its value above the plot.
    const double lineX = rules_.lineX();
    painter.setPen(QPen(lookOf(kThresholdText).colour, kLineWidth));
    // Drawn after the bars and the grid, so the line lies on top of them.
    line({lineX, bottom}, {lineX, top + kAxisOverhang});
    const std::string value = std::to_string(rules_.threshold());
    drawText(painter, value, {lineX - textSize(value, kThresholdText, device).width() / 2, top + kTextGap},
             kThresholdText);
}

void hsGraphView::enterEvent(QEnterEvent* event) {
    setFocus(Qt::MouseFocusReason);
    QWidget::enterEvent(event);
}

void hsGraphView::leaveEvent(QEvent* event) {
    setCursor(Qt::ArrowCursor);
    // Only the drag ends; the threshold stays where the last move put it.
    rules_.endDrag();
    QWidget::leaveEvent(event);
}

void hsGraphView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = toView(event->position());
    // A move carries no button of its own, so the held ones decide. With the left button down a
    // move can only drag; without it the cursor and the counter follow the pointer.
    if (event->buttons() & Qt::LeftButton) {
        // The pointer held on leaving the view ends the line's drag there, as leaving it does.
        if (!rect().contains(event->position().toPoint())) {
            setCursor(Qt::ArrowCursor);
            // While a button is held, Qt keeps sending moves to the view that took the press, even
            // from outside it, and Leave comes only after the release. Returning with the button
            // still down does not pick the line up again.
            rules_.endDrag();
            return;
        }
        // The press was beside the line, so the noted pointer position and the drawing stay as
        // they are.
        if (!rules_.dragging()) return;
        mouseLoc_ = p;
        rules_.drag(p.x());
        update();
        return;
    }
    mouseLoc_ = p;
    setCursor(rules_.overLine(p.x()) ? Qt::SizeHorCursor : Qt::ArrowCursor);
    update();
}

void hsGraphView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    mouseLoc_ = toView(event->position());
    // This only settles whether the line is taken; it stays put until a move arrives.
    rules_.press(mouseLoc_.x());
}

// The drag mark may stay set after the release: moves drag only while the left button is down, and
// the next left press decides the mark anew.
void hsGraphView::mouseReleaseEvent(QMouseEvent*) {}

// ---- hsGraphWindow ------------------------------------------------------------------------------

plist::Dict* GraphEntryController::entry(int index) const {
    // An index out of range, such as the -1 of an empty popup, gives null, so callers check before
    // use. The pointer leads into the shared array: writing through it changes the caller's entry.
    if (!content || index < 0 || std::size_t(index) >= content->size()) return nullptr;
    return (*content)[std::size_t(index)].dict();
}

hsGraphWindow::hsGraphWindow() {
    // Widgets cannot be made without an application. The controller then has no window, and
    // openHistGraphWin() returns at once.
    if (QApplication::instance())
        build();
    else
        DebugPrintfWithTime("failed to load histGraphWindow xib");
    nowIndex_ = 0;
}

hsGraphWindow::~hsGraphWindow() {
    // The popup, the view and the buttons are the window's children and go with it.
    delete mWindow_;
}

void hsGraphWindow::build() {
    auto* w = new GraphSheetWindow();
    w->setObjectName(kGraphWindowName);
    w->setWindowTitle(QStringLiteral("Graph"));
    // The close box and Escape both arrive here.
    w->closeBox = [this] { windowShouldClose(); };
    auto* layout = new QVBoxLayout(w);
    mPopupMenu_ = new QComboBox(w);
    mPopupMenu_->setObjectName(QStringLiteral("mPopupMenu"));
    // activated comes from the user's choice and not from setCurrentIndex(), so filling the popup
    // neither stores nor loads a line. Naming w as context ends the connection with the window.
    QObject::connect(mPopupMenu_, &QComboBox::activated, w, [this](int) { menuAction(); });
    layout->addWidget(mPopupMenu_);
    mView_ = new hsGraphView(w);
    layout->addWidget(mView_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = ui::taggedButton(w, kGraphCancel, "Cancel");
    ok_ = ui::taggedButton(w, kGraphOK, "OK");
    ok_->setDefault(true);
    for (QPushButton* b : {cancel_, ok_}) {
        const SInt32 tag = SInt32(ui::tagOf(b));
        QObject::connect(b, &QPushButton::clicked, w, [this, tag] { buttonAction(tag); });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    ui::TMUtility::localizeWindow(w, QString());
    mWindow_ = w;
}

QPushButton* hsGraphWindow::button(SInt32 tag) const {
    return tag == kGraphOK ? ok_ : cancel_;
}

void hsGraphWindow::openHistGraphWin(std::shared_ptr<plist::Array> entries, QWidget* parent) {
    // A sheet that is already up keeps its entries, and the second call is dropped.
    if (!mWindow_ || isSheet_) return;
    nowIndex_ = 0;
    paramToArrayController(std::move(entries));
    // The graph is filled before the window appears. The argument plays no part: updateData() goes
    // by selectionIndex.
    updateData(0);
    isSheet_ = true;
    // Changing the parent hides the window, and modality takes effect when a window is shown, so
    // both come before show().
    mWindow_->setParent(parent, parent ? Qt::Sheet : Qt::Dialog);
    mWindow_->setWindowModality(Qt::WindowModal);
    mWindow_->show();
    mWindow_->raise();
    mWindow_->activateWindow();
}

int hsGraphWindow::paramToArrayController(std::shared_ptr<plist::Array> entries) {
    dataArrayController_.clear();
    if (!entries || entries->empty()) {
        showPopup();
        return 0;
    }
    dataArrayController_.content = std::move(entries);
    // Entry 0 is the choice when none is marked as selected; otherwise the first marked one wins.
    dataArrayController_.selectionIndex = 0;
    for (std::size_t i = 0; i < dataArrayController_.content->size(); ++i) {
        const plist::Dict* e = dataArrayController_.entry(int(i));
        if (e && intValue(*e, "selected") != 0) {
            dataArrayController_.selectionIndex = int(i);
            break;
        }
    }
    showPopup();
    return int(dataArrayController_.count());
}

void hsGraphWindow::showPopup() {
    if (!mPopupMenu_) return;
    // Clearing and refilling change the current index along the way, and listeners should hear
    // none of it.
    const QSignalBlocker quiet(mPopupMenu_);
    mPopupMenu_->clear();
    for (std::size_t i = 0; i < dataArrayController_.count(); ++i) {
        const plist::Dict* e = dataArrayController_.entry(int(i));
        // An entry that has no name or is no dictionary still gets an item, an untitled one, so
        // that popup positions and entry indexes stay the same.
        const auto name = e ? e->find("name") : plist::Dict::const_iterator();
        const std::string* title = e && name != e->end() ? name->second.string() : nullptr;
        mPopupMenu_->addItem(title ? QString::fromStdString(*title) : QString());
    }
    mPopupMenu_->setCurrentIndex(dataArrayController_.selectionIndex);
}

void hsGraphWindow::updateData(int) {
    const plist::Dict* e = dataArrayController_.entry(dataArrayController_.selectionIndex);
    // Without an entry neither the view nor nowIndex_ changes.
    if (!e || !mView_) return;
    // An entry without counters shows none rather than the entry shown before.
    const auto data = e->find("data");
    const plist::Data* bytes = data != e->end() ? data->second.data() : nullptr;
    mView_->setData(bytes ? *bytes : plist::Data{});
    mView_->setThreshold(intValue(*e, "threshold"));
    mView_->repaint();
    // From here on storeLine() writes the view's line to this entry.
    nowIndex_ = dataArrayController_.selectionIndex;
}

// A dragged line lives in the view alone until this writes it to the entry at nowIndex_. Without
// such an entry nothing happens.
void hsGraphWindow::storeLine() {
    if (plist::Dict* e = dataArrayController_.entry(nowIndex_); e && mView_)
        (*e)["threshold"] = mView_->threshold();
}

void hsGraphWindow::menuAction() {
    // Has to come first, while nowIndex_ still names the entry being left, because updateData()
    // replaces the view's line. With 75 dragged on entry 1 and entry 0 chosen, 75 goes to entry 1
    // before entry 0's own threshold is loaded.
    storeLine();
    const int chosen = mPopupMenu_ ? mPopupMenu_->currentIndex() : -1;
    dataArrayController_.selectionIndex = chosen;
    updateData(chosen);
    // updateData() returns early for an item that is no dictionary. Moving the index anyway makes
    // storeLine() find nothing to write, rather than write to the entry left before.
    nowIndex_ = chosen;
}

void hsGraphWindow::buttonAction(SInt32 tag) {
    if (tag == kGraphOK)
        okAction();
    else
        cancelAction();
}

void hsGraphWindow::okAction() {
    // A line dragged since the last switch is still only in the view, so it is stored before the
    // entries are copied.
    storeLine();
    endSheet(1);
}

void hsGraphWindow::cancelAction() {
    // Lines that earlier switches stored in the caller's entries are not taken back.
    endSheet(2);
}

void hsGraphWindow::endSheet(int code) {
    // Both buttons, the close box and Escape lead here, and a sheet that is already down is left
    // alone.
    if (!isSheet_) return;
    // Whoever waits for the window hears of its end; the result follows in the notification.
    if (mWindow_) mWindow_->done(code);
    didEndGraphSheet(code);
}

void hsGraphWindow::didEndGraphSheet(int returnCode) {
    isSheet_ = false;
    if (mWindow_) {
        mWindow_->hide();
        // The window is the sheet's own again, whatever becomes of the parent.
        mWindow_->setParent(nullptr, Qt::Dialog);
    }
    // No entries, no result: the caller has nothing to take over.
    std::optional<plist::Array> result;
    // Copied before clear() lets the array go, so the notification carries a copy and not the
    // array shared with the caller.
    if (returnCode == 1 && dataArrayController_.count() > 0) result = *dataArrayController_.content;
    // The sheet is emptied before the caller hears of it, so that the caller may open it again.
    dataArrayController_.clear();
    showPopup();
    if (result)
        cocoa::NotificationCenter::defaultCenter().post(graphResultNotification,
                                                        plist::Dict{{"resultArray", std::move(*result)}});
}

bool hsGraphWindow::windowShouldClose() {
    // The same ending as Cancel: the line on show is not stored and nothing is posted.
    endSheet(2);
    return true;
}

} // namespace q7n::color
