// The reference-colour plot's window. Invariants: a drag is under way exactly while draggingRect_
// is not empty, and only the first selected spuit is ever dragged; whichParts_ describes the
// pointer over that spuit's rectangle as the last pointer move (or the end of a drag) found it.
// The background of the hue/saturation plot is rendered once per size and left-edge hue.
#include "checks/color/panels/hsv_plot.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/panels/picture_cursors.h"

namespace q7n::color {
namespace {

// Draws the reference colours as rectangles over a hue/saturation or brightness ground and lets
// the user select, drag and delete them. Pointer moves find which part of the first selected
// rectangle lies under the pointer, a press there starts a drag, drag steps change only
// draggingRect_, and the release writes the values into the spuit and tells the controller.
// Painting also settles the left-edge hue in lastAngle_, which hit testing and the release then
// use, so in the hue/saturation plot the pointer works on what was last drawn there. Points and
// rectangles are kept with y running upwards and are flipped only at the widget's edge.
constexpr qreal kSelectedOpacity = 0.7, kOtherOpacity = 0.2;

} // namespace

HSVImageView::HSVImageView(QWidget* parent) : QWidget(parent) {
    // Key events reach only the focused widget, so Delete and Escape depend on this policy.
    setFocusPolicy(Qt::StrongFocus);
    addTrackingArea();
}

HSVImageView::~HSVImageView() {
    removeTrackingArea();
}

void HSVImageView::setArrayController(HSVSpuitSource* controller) {
    arrayController_ = controller;
    // A running drag belongs to an entry of the previous controller, so it is dropped rather than
    // written into the new one.
    draggingRect_ = NSRect{};
    whichParts_ = kHSVPartNone;
    update();
}

void HSVImageView::setPlotController(const plist::Array* dots) {
    // Only the pointer is kept: the array must outlive its use here, and a change to its contents
    // shows at the next repaint.
    plotController_ = dots;
    update();
}

void HSVImageView::setIsBrightness(bool brightness) {
    isBrightness_ = brightness;
    update();
}

NSRect HSVImageView::bounds() const {
    return NSMakeRect(0, 0, float(width()), float(height()));
}

NSPoint HSVImageView::toView(QPointF widgetPoint) const {
    // Flips to upward y: in a view 100 high, widget row 30 becomes y = 70.
    return NSMakePoint(float(widgetPoint.x()), float(height() - widgetPoint.y()));
}

NSRect HSVImageView::frameRectOfObject(plist::Dict& spuit) const {
    return hsvPlotFrameRect(bounds(), isBrightness_, lastAngle_, hsvPlotModeOf(spuit), hsvPlotColourOf(spuit),
                            hsvPlotTolerancesOf(spuit));
}

// Returns null without a controller or a selection, and then leaves the index untouched. Its
// result is the one spuit that can be dragged, however many are selected.
plist::Dict* HSVImageView::firstSelected(std::size_t* index) const {
    if (!arrayController_) return nullptr;
    const std::vector<std::size_t> selection = arrayController_->selectionIndexes();
    if (selection.empty()) return nullptr;
    if (index) *index = selection.front();
    return arrayController_->arrangedObject(selection.front());
}

void HSVImageView::addTrackingArea() {
    tracking_ = true;
    setMouseTracking(true);
}

void HSVImageView::removeTrackingArea() {
    tracking_ = false;
    setMouseTracking(false);
}

void HSVImageView::updateTrackingAreas() {
    removeTrackingArea();
    addTrackingArea();
}

void HSVImageView::setPlotCursor(HSVPlotCursor cursor) {
    cursor_ = cursor;
    const QCursor* picture = nullptr;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (cursor) {
    case HSVPlotCursor::Arrow:
        break;
    case HSVPlotCursor::ResizeUpDown:
        shape = Qt::SizeVerCursor;
        break;
    case HSVPlotCursor::ResizeLeftRight:
        shape = Qt::SizeHorCursor;
        break;
    case HSVPlotCursor::Resize135:
        picture = ui::angle135ResizeCursor();
        shape = Qt::SizeFDiagCursor;
        break;
    case HSVPlotCursor::Resize45:
        picture = ui::angle45ResizeCursor();
        shape = Qt::SizeBDiagCursor;
        break;
    case HSVPlotCursor::OpenHand:
        shape = Qt::OpenHandCursor;
        break;
    case HSVPlotCursor::ClosedHand:
        shape = Qt::ClosedHandCursor;
        break;
    }
    // The diagonal pictures may be null; the toolkit's own diagonal shape then stands in.
    setCursor(picture ? *picture : QCursor(shape));
}

void HSVImageView::mouseOnSelectedObject(NSPoint location) {
    whichParts_ = kHSVPartNone;
    // The part is worked out from the stored values, not from draggingRect_, so a release must
    // store its values before it calls this.
    if (plist::Dict* spuit = firstSelected(nullptr)) {
        const NSRect r = frameRectOfObject(*spuit);
        if (!NSIsEmptyRect(r)) whichParts_ = hsvPlotWhichParts(r, location, isBrightness_);
    }
    switch (whichParts_) {
    case kHSVPartTop:
    case kHSVPartBottom:
        setPlotCursor(HSVPlotCursor::ResizeUpDown);
        break;
    case kHSVPartLeft:
    case kHSVPartRight:
        setPlotCursor(HSVPlotCursor::ResizeLeftRight);
        break;
    // Part values add up at a corner, so a corner is matched as the sum of its two edges.
    case kHSVPartTop + kHSVPartLeft:
    case kHSVPartBottom + kHSVPartRight:
        setPlotCursor(HSVPlotCursor::Resize135);
        break;
    case kHSVPartBottom + kHSVPartLeft:
    case kHSVPartTop + kHSVPartRight:
        setPlotCursor(HSVPlotCursor::Resize45);
        break;
    case kHSVPartInside:
        setPlotCursor(HSVPlotCursor::OpenHand);
        break;
    default:
        setPlotCursor(HSVPlotCursor::Arrow);
        break;
    }
}

void HSVImageView::mouseDown(NSPoint location) {
    if (!arrayController_) return;
    if (plist::Dict* spuit = firstSelected(nullptr)) {
        const NSRect r = frameRectOfObject(*spuit);
        // The selected spuit is tried first, so it can be gripped even where another one overlaps
        // it. The test relies on whichParts_ from the last pointer move or release, not on this
        // location.
        if (!NSIsEmptyRect(r) && whichParts_ != kHSVPartNone) {
            setFocus(Qt::MouseFocusReason);
            draggingRect_ = r;
            firstMouseLocation_ = lastMouseLocation_ = location;
            if (whichParts_ == kHSVPartInside) setPlotCursor(HSVPlotCursor::ClosedHand);
            return;
        }
    }
    // Entries without an object keep an empty rectangle, so that positions in this list still
    // match the controller's indexes.
    std::vector<NSRect> rects(arrayController_->arrangedCount());
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (plist::Dict* spuit = arrayController_->arrangedObject(i)) rects[i] = frameRectOfObject(*spuit);
    const int hit = hsvPlotHitTest(rects, location);
    // A miss clears the selection. A hit only selects: draggingRect_ stays empty, so the moves
    // that follow do nothing, and mouseUp then finds the part under the pointer for the new
    // selection.
    arrayController_->setSelectionIndexes(hit < 0 ? std::vector<std::size_t>{}
                                                  : std::vector{std::size_t(hit)});
    update();
}

void HSVImageView::mouseDragged(NSPoint location) {
    if (whichParts_ == kHSVPartNone || NSIsEmptyRect(draggingRect_)) return;
    const HSVPlotDrag step =
        hsvPlotDragStep({draggingRect_, lastMouseLocation_}, location, whichParts_, isBrightness_, bounds());
    draggingRect_ = step.rect;
    // The next step is measured from the point the step returns, which need not be the pointer's
    // own location.
    lastMouseLocation_ = step.last;
    update();
}

void HSVImageView::mouseUp(NSPoint location) {
    std::size_t index = 0;
    plist::Dict* spuit = firstSelected(&index);
    // After Escape the rectangle is empty, so the release that follows stores nothing.
    if (!NSIsEmptyRect(draggingRect_) && spuit) {
        const HSVPlotValues current{hsvPlotColourOf(*spuit), hsvPlotTolerancesOf(*spuit)};
        hsvPlotStoreValues(
            *spuit, hsvPlotReleasedValues(draggingRect_, bounds(), isBrightness_, lastAngle_, current));
        arrayController_->spuitValuesDidChange(index);
    }
    draggingRect_ = NSRect{};
    mouseOnSelectedObject(location);
    update();
}

void HSVImageView::mouseMoved(NSPoint location) {
    if (tracking_ && window()->isActiveWindow()) mouseOnSelectedObject(location);
}

void HSVImageView::mouseExited() {
    // During a drag the cursor keeps its shape even when the pointer leaves the view.
    if (NSIsEmptyRect(draggingRect_)) setPlotCursor(HSVPlotCursor::Arrow);
}

bool HSVImageView::keyDown(int keyCode) {
    if (!NSIsEmptyRect(draggingRect_)) {
        // Other keys are refused while a drag runs, so Delete cannot remove the spuit being
        // dragged.
        if (keyCode != kKeyEscape) return false;
        // The drag is abandoned: the spuit was never written, so it keeps its values.
        draggingRect_ = NSRect{};
        // With no part set, moves made while the button is still down do nothing; the release
        // works the part out again.
        whichParts_ = kHSVPartNone;
        setPlotCursor(HSVPlotCursor::Arrow);
        update();
        return true;
    }
    if ((keyCode == kKeyDelete || keyCode == kKeyForwardDelete) && arrayController_ &&
        !arrayController_->selectionIndexes().empty()) {
        arrayController_->removeSelectedObjects();
        update();
        return true;
    }
    return false;
}

void HSVImageView::flagsChanged(Qt::KeyboardModifiers modifiers) {
    // Drops modifiers such as the keypad's, so that the comparison below means Shift alone among
    // these four.
    const Qt::KeyboardModifiers deviceIndependent =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!isBrightness_ && whichParts_ == kHSVPartInside && deviceIndependent == Qt::ShiftModifier) update();
}

void HSVImageView::drawObject(QPainter& painter, plist::Dict& spuit, float centerAngle, bool selected) {
    // The dragged spuit is recognised by its address, so the controller must return the same
    // pointer for the same entry on each call.
    const bool dragged = selected && !NSIsEmptyRect(draggingRect_) && &spuit == firstSelected(nullptr);
    const NSRect r = dragged ? draggingRect_
                             : hsvPlotFrameRect(bounds(), isBrightness_, centerAngle, hsvPlotModeOf(spuit),
                                                hsvPlotColourOf(spuit), hsvPlotTolerancesOf(spuit));
    if (NSIsEmptyRect(r)) return;
    // Room for three copies, the most hsvPlotWrappedCopies may write.
    NSRect copies[3];
    const int n = hsvPlotWrappedCopies(r, bounds(), isBrightness_, copies);
    painter.save();
    painter.setOpacity(selected ? kSelectedOpacity : kOtherOpacity);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < n; ++i) {
        const NSRect& c = copies[i];
        drawnRects_.push_back(c);
        // Unflipped to the widget's rows; a 1-point line centred half a point inside the edge.
        const QRectF outer(c.origin.x, height() - c.origin.y - c.size.height, c.size.width, c.size.height);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(outer.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(outer.adjusted(1.5, 1.5, -1.5, -1.5));
    }
    painter.restore();
}

void HSVImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawnRects_.clear();
    const NSRect b = bounds();
    const std::vector<std::size_t> selection =
        arrayController_ ? arrayController_->selectionIndexes() : std::vector<std::size_t>{};
    // Without a selection viewAngle_ keeps its last value, so deselecting does not turn the plot.
    if (plist::Dict* spuit = firstSelected(nullptr))
        viewAngle_ = hsvPlotViewAngle(hsvPlotColourOf(*spuit).hue);
    const float edgeAngle = hsvPlotEdgeAngle(viewAngle_);

    if (isBrightness_) {
        for (int y = 0; y < height(); ++y) {
            // Here y counts from the bottom: at height 100 the lowest row is black and the top one
            // has level 0.99.
            const qreal level = qreal(y) / height();
            painter.fillRect(QRectF(0, height() - 1 - y, width(), 1), QColor::fromRgbF(level, level, level));
        }
    } else {
        QImage& cache = cacheImage_[0];
        // lastAngle_ doubles as the cache's key, so it may change only together with a fresh
        // rendering; otherwise an outdated background would be drawn.
        if (cache.size() != size() || lastAngle_ != edgeAngle) {
            cache = QImage(size(), QImage::Format_RGB32);
            const NSSize extent = b.size;
            for (int y = 0; y < height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(cache.scanLine(height() - 1 - y));
                for (int x = 0; x < width(); ++x) {
                    const cocoa::Color c = hsvPlotBackgroundColour(float(x), float(y), extent, edgeAngle);
                    row[x] = qRgb(int(std::lround(c.red * 255)), int(std::lround(c.green * 255)),
                                  int(std::lround(c.blue * 255)));
                }
            }
        }
        painter.drawImage(QPointF(0, 0), cache);
        lastAngle_ = edgeAngle;
    }

    if (plotController_) {
        // Dots without a point are skipped. This follows the background because that step brings
        // lastAngle_ up to date. The extra 1 puts a dot at y = 0 on the bottom row instead of just
        // below it.
        for (const plist::Value& dot : *plotController_)
            if (const auto p = hsvPlotDotPoint(dot, b, isBrightness_, lastAngle_))
                painter.fillRect(QRectF(p->x, height() - p->y - 1, 1, 1), Qt::black);
    }

    if (!arrayController_) return;
    const auto isSelected = [&selection](std::size_t i) {
        return std::find(selection.begin(), selection.end(), i) != selection.end();
    };
    // Unselected spuits are drawn in the first pass and selected ones in the second, so the
    // selected lie on top.
    for (int pass = 0; pass < 2; ++pass) {
        const bool selected = pass == 1;
        for (std::size_t i = 0; i < arrayController_->arrangedCount(); ++i)
            if (isSelected(i) == selected)
                if (plist::Dict* spuit = arrayController_->arrangedObject(i))
                    drawObject(painter, *spuit, edgeAngle, selected);
    }
}

void HSVImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    mouseDown(toView(event->position()));
}

void HSVImageView::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking also delivers moves with no button held; those only refresh the part and the
    // cursor.
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(toView(event->position()));
    else
        mouseMoved(toView(event->position()));
}

void HSVImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    mouseUp(toView(event->position()));
}

void HSVImageView::leaveEvent(QEvent* event) {
    mouseExited();
    QWidget::leaveEvent(event);
}

void HSVImageView::keyPressEvent(QKeyEvent* event) {
    int code = -1;
    switch (event->key()) {
    case Qt::Key_Backspace:
        // Backspace counts as the delete key here and Qt's Delete as forward delete; keyDown
        // treats both alike.
        code = kKeyDelete;
        break;
    case Qt::Key_Delete:
        code = kKeyForwardDelete;
        break;
    case Qt::Key_Escape:
        code = kKeyEscape;
        break;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        flagsChanged(event->modifiers());
        return;
    default:
        break;
    }
    // A key that keyDown refuses goes to the base class, so that a parent can still handle it.
    if (keyDown(code))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void HSVImageView::keyReleaseEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        flagsChanged(event->modifiers());
        return;
    default:
        QWidget::keyReleaseEvent(event);
    }
}

} // namespace q7n::color
