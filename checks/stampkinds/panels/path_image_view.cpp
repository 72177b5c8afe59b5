// The path image view. The view keeps the gesture's state between press and release and asks
// path_view_geometry.h for every decision; the path commands change the list, the selection and
// the undo steps. Drawing works in view coordinates (y upward) through a flipped painter.
#include "checks/stampkinds/panels/path_image_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>
#include <QUrl>
#include <QWheelEvent>

#include <filesystem>
#include <optional>
#include <string>

#include "imaging/formats/argb_images.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/system/run_loop.h"
#include "platform/system/user_defaults.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/picture_cursors.h"
#include "ui/qt_images.h"

namespace q7n::stampkinds {

namespace {

// Only the difference between two readings is used: mouseDown keeps one in draggedTime_, and
// mouseUp hands the elapsed seconds to releaseActs.
double nowSeconds() {
    return double(time::microseconds()) / 1e6;
}

QColor qColor(const plist::Color& c) {
    return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha);
}

const plist::Color kRed{1, 0, 0, 1};
const plist::Color kTrackOrange{1, 0.5f, 0, 0.5f};

// The numbers are copied without a flip, so the lower edge of a y-upward rectangle becomes Qt's
// top. That is right only under a painter flipped as in paintEvent.
QRectF qRect(NSRect r) {
    return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height);
}

// The comparison is exact. releaseGrabbed uses it to leave kPathRect alone when the tracked
// rectangle is still the one it read from the record.
bool sameRect(NSRect a, NSRect b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

QPointF qPoint(NSPoint p) {
    return QPointF(p.x, p.y);
}

// The overlay's shadow: offset in view units (y upward), blur radius and opacity of its black.
constexpr NSPoint kPathShadowOffset{1, -2};
// Counted in view units; shadowOf multiplies it by the device pixel ratio.
constexpr int kPathShadowBlur = 3;
// Full coverage of 255 comes out as a shadow alpha of 85.
constexpr int kPathShadowAlphaDivisor = 3;

// One pass of a box blur of the given radius along rows (step 1) or columns (step = width).
void boxBlurPass(std::vector<int>& a, int count, int lines, int step, int lineStep, int radius) {
    // The results go to a separate line first, because the sliding sum still needs the old values
    // of samples that have already been averaged.
    std::vector<int> line(std::size_t(count), 0);
    for (int l = 0; l < lines; ++l) {
        int* base = a.data() + std::ptrdiff_t(l) * lineStep;
        int sum = 0;
        // The window for sample 0 is summed here. Positions outside the line add nothing, so they
        // count as zero coverage.
        for (int i = -radius; i <= radius; ++i)
            if (i >= 0 && i < count) sum += base[std::ptrdiff_t(i) * step];
        for (int i = 0; i < count; ++i) {
            // The divisor stays the full window width even at the ends of the line, so coverage
            // fades towards the border. With radius 3, a lone sample of 255 spreads as 255 / 7 =
            // 36 over seven samples.
            line[std::size_t(i)] = sum / (2 * radius + 1);
            // The window moves on by one: the sample leaving on the left is dropped and the one
            // entering on the right is added. The cost per sample therefore doesn't depend on the
            // radius.
            const int out = i - radius, in = i + radius + 1;
            if (out >= 0) sum -= base[std::ptrdiff_t(out) * step];
            if (in < count) sum += base[std::ptrdiff_t(in) * step];
        }
        for (int i = 0; i < count; ++i) base[std::ptrdiff_t(i) * step] = line[std::size_t(i)];
    }
}

// A black shadow of the layer's coverage, blurred, a third opaque.
QImage shadowOf(const QImage& layer) {
    const int w = layer.width(), h = layer.height();
    // The layer is in device pixels, so the radius is scaled and rounded: ratio 1 gives 3, ratio
    // 1.5 gives 5, ratio 2 gives 6.
    const int radius = int(kPathShadowBlur * layer.devicePixelRatio() + 0.5);
    std::vector<int> alpha(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)] = qAlpha(row[x]);
    }
    // Rows first, then columns. In the second call count and lines change places: each of the w
    // columns has h samples that lie w apart, and neighbouring columns start one element apart.
    boxBlurPass(alpha, w, h, 1, w, radius);
    boxBlurPass(alpha, h, w, w, 1, radius);
    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    // With the layer's own ratio the shadow is drawn at the same logical size as the overlay.
    shadow.setDevicePixelRatio(layer.devicePixelRatio());
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        // Black has zero in its colour channels, so the pixel is valid in the premultiplied format
        // whatever its alpha.
        for (int x = 0; x < w; ++x)
            row[x] = qRgba(0, 0, 0,
                           alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)] / kPathShadowAlphaDivisor);
    }
    return shadow;
}

// The toolkit's own shapes return at once. The picture cursors come by pointer, and a null one
// falls back to the arrow.
QCursor qCursor(PathCursor c) {
    const QCursor* picture = nullptr;
    switch (c) {
    case PathCursor::Arrow:
        return Qt::ArrowCursor;
    case PathCursor::Crosshair:
        return Qt::CrossCursor;
    case PathCursor::ResizeDiagonal135:
        return Qt::SizeFDiagCursor;
    case PathCursor::ResizeUpDown:
        return Qt::SizeVerCursor;
    case PathCursor::ResizeDiagonal45:
        return Qt::SizeBDiagCursor;
    case PathCursor::ResizeLeftRight:
        return Qt::SizeHorCursor;
    case PathCursor::OpenHand:
        return Qt::OpenHandCursor;
    case PathCursor::ClosedHand:
        return Qt::ClosedHandCursor;
    case PathCursor::Vanish:
        return Qt::ForbiddenCursor;
    case PathCursor::ArrowPlus:
        picture = ui::arrowCursorP();
        break;
    case PathCursor::ArrowMinus:
        picture = ui::arrowCursorM();
        break;
    case PathCursor::FreeResize:
        picture = ui::freeResizeCursor();
        break;
    case PathCursor::CopyArrow:
        picture = ui::copyArrowCursor();
        break;
    }
    return picture ? *picture : QCursor(Qt::ArrowCursor);
}

// Gives -1 for a key that is not an arrow; keyPressEvent passes only codes of zero or more on to
// keyDown.
int macKeyCode(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Left:
        return kPathKeyLeft;
    case Qt::Key_Right:
        return kPathKeyRight;
    case Qt::Key_Down:
        return kPathKeyDown;
    case Qt::Key_Up:
        return kPathKeyUp;
    default:
        return -1;
    }
}

// Pressing or releasing one of these changes what a hit or a drag means although the pointer
// stands still, so the key handlers send them to flagsChanged.
bool isModifierKey(int qtKey) {
    return qtKey == Qt::Key_Shift || qtKey == Qt::Key_Control || qtKey == Qt::Key_Alt ||
           qtKey == Qt::Key_Meta;
}

// The path views laid over the owner, bottom first. (The view classes carry no meta-object of
// their own, so the toolkit's typed child search cannot tell them from other widgets.)
std::vector<PathImageView*> pathViewsOf(const QWidget* owner) {
    std::vector<PathImageView*> views;
    for (QObject* child : owner->children())
        if (auto* view = dynamic_cast<PathImageView*>(child)) views.push_back(view);
    return views;
}

} // namespace

// One state serves the path views of all owners: a scroll or drag in one view moves the region
// that another view shows at its next painting. It is created at the first call.
MagnifierState& sharedMagnifier() {
    static MagnifierState state;
    return state;
}

// ---- The owner view ----

PathOwnerView::PathOwnerView(QWidget* parent) : QWidget(parent) {}

// The picture is converted once here, so paintEvent can draw shown_ without converting again.
// image_ is kept because the fit needs its size.
void PathOwnerView::setImage(NSImagePtr image) {
    image_ = std::move(image);
    shown_ = ui::qImageOfNSImage(image_);
    update();
}

void PathOwnerView::setFrameStyle(int style) {
    frameStyle_ = style;
    update();
}

void PathOwnerView::paintEvent(QPaintEvent*) {
    if (shown_.isNull()) return;
    // The fit goes by the size the NSImage reports, not by the pixel count of shown_.
    // PathImageView::frames uses the same size and frame style, which keeps paths and picture
    // aligned.
    const NSSize size = image_ ? image_->size() : NSSize{};
    PathViewFrames f = getViewRect(NSMakeRect(0, 0, float(width()), float(height())), size, frameStyle_);
    QPainter painter(this);
    // The fitted rectangle is in view coordinates (y upward); the widget's y runs downward.
    QRectF target(f.drawRect.origin.x, height() - NSMaxY(f.drawRect), f.drawRect.size.width,
                  f.drawRect.size.height);
    painter.drawImage(target, shown_);
}

void PathOwnerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The path views have to cover the owner exactly, since each works out the picture's rectangle
    // from its own width and height.
    for (QWidget* child : findChildren<PathImageView*>(Qt::FindDirectChildrenOnly))
        child->setGeometry(rect());
}

// ---- The path image view ----

PathImageView::PathImageView(PathOwnerView* owner) : QWidget(owner), owner_(owner) {
    if (owner_) setGeometry(owner_->rect());
    // The view paints only its overlay; the owner's picture beneath has to show through.
    setAttribute(Qt::WA_NoSystemBackground);
    // Arrow and modifier keys reach the view only while it has the focus, and a click gives it
    // that.
    setFocusPolicy(Qt::ClickFocus);
}

std::vector<PathImageView*> PathImageView::addPathImageView(PathOwnerView* owner, PathCommands* controller) {
    // Builds the pair in stacking order: the display view, item 0, then the editable one, item 1.
    // Only the second gets the controller, so the first has no list and draws no paths. Both are
    // children of the owner, which deletes them. Without an owner nothing is made and the result
    // is empty.
    if (!owner) return {};
    auto* display = new PathImageView(owner);
    display->setItemForView(0);
    display->setEditable(false);
    // The display view lies under the editable one and takes no events of its own.
    display->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* editable = new PathImageView(owner);
    editable->setItemForView(1);
    editable->setEditable(true);
    editable->setPathController(controller);
    editable->setMouseTracking(true);
    editable->setAcceptDrops(true);
    display->show();
    editable->show();
    editable->raise();
    return {display, editable};
}

void PathImageView::setPathController(PathCommands* commands) {
    commands_ = commands;
}

// Null without a controller. The hit test, the gestures and the overlay drawing all take that as
// nothing to work on, so a new caller has to test for it as well.
PathList* PathImageView::list() const {
    return commands_ ? commands_->controller() : nullptr;
}

// The result includes this view itself, and without an owner it is this view alone. Loops over it
// therefore need no separate call for the caller.
std::vector<PathImageView*> PathImageView::siblings() const {
    if (!owner_) return {const_cast<PathImageView*>(this)};
    return pathViewsOf(owner_);
}

// Without an owner or a picture the rectangle is empty, and frames() then fits a size of zero.
NSRect PathImageView::getImageBounds() const {
    if (!owner_ || !owner_->image()) return NSRect{};
    NSSize s = owner_->image()->size();
    return NSMakeRect(0, 0, s.width, s.height);
}

// Worked out afresh at each call from the present size, picture and frame style, so nothing has to
// be renewed after a resize. A handler takes it once and uses that copy throughout.
PathViewFrames PathImageView::frames() const {
    return getViewRect(NSMakeRect(0, 0, float(width()), float(height())), getImageBounds().size,
                       owner_ ? owner_->frameStyle() : 0);
}

// On the item 1 view the picture stays only until the next painting, when paintEvent passes it to
// the owner. On the item 0 view it is drawn over the owner's picture.
void PathImageView::setImage(NSImagePtr image) {
    image_ = std::move(image);
    update();
}

void PathImageView::setTool(int tool) {
    tool_ = tool;
}

void PathImageView::setTool2AllView(int tool) {
    for (PathImageView* v : siblings()) v->setTool(tool);
}

// Changes this view alone. setHidePath is the call that keeps the views of one owner in step.
void PathImageView::setHidePath_(int hide) {
    hidePath_ = hide;
    update();
}

void PathImageView::setHidePath(int hide) {
    for (PathImageView* v : siblings()) v->setHidePath_(hide);
}

// The rectangle is in image coordinates, as mouseDragged leaves it; drawing converts it to the
// view.
void PathImageView::setTrackRect(NSRect r) {
    trackRect_ = r;
    update();
}

// The paths go too, through the controller. A view without a controller only drops its picture and
// its tracking rectangle.
void PathImageView::clear() {
    image_.reset();
    trackRect_ = NSRect{};
    if (commands_) commands_->RemoveAllPath();
    update();
}

// The cursor is also remembered in cursor_, so that mouseDragged can bring it back after showing
// the vanish cursor.
void PathImageView::setPathCursor(PathCursor cursor) {
    cursor_ = cursor;
    setCursor(qCursor(cursor));
    setCursorUse(cursor == PathCursor::Arrow ? 0 : 1);
}

// Flips y, as viewPoint does in the other direction: in a view 200 high, y 50 from the bottom is y
// 150 from the top.
QPointF PathImageView::widgetPoint(NSPoint p) const {
    return QPointF(p.x, height() - p.y);
}

NSPoint PathImageView::viewPoint(QPointF p) const {
    return NSMakePoint(float(p.x()), float(height() - p.y()));
}

// The magnified picture is drawn by the display view and the paths by the editable one, so a
// change in the shared state or the list needs more than this view repainted.
void PathImageView::updateAll() {
    for (PathImageView* v : siblings()) v->update();
    if (owner_) owner_->update();
}

// ---- Hit test ----

PathRef PathImageView::myMouseMoved(NSPoint p, bool control) {
    // Finds the path and anchor under p and stores them in selectedPath_ and rect_anchor_, which
    // the drag and release then rely on. With hidden paths or no list it returns early and leaves
    // both as they were; a caller that must not see old values clears them first, as mouseMoved
    // does.
    PathList* l = list();
    if (hidePath_ || !l) return nullptr;
    const auto& paths = l->arrangedObjects();
    PathHit hit = hitTestPaths(paths, p, frames().drawRect, control);
    selectedPath_ = hit.index ? paths[*hit.index] : nullptr;
    rect_anchor_ = selectedPath_ ? hit.anchor : kPathAnchorBody;
    setPathCursor(
        cursorForAnchor(rect_anchor_, control, selectedPath_ ? PolyPoints(selectedPath_->record) : 0));
    // The add-point anchor matters only for the cursor just set. From here on it is an ordinary
    // edge, which is the value mouseDown tests before it calls AddPolyPoint.
    if (rect_anchor_ == kPathAnchorAddPoint) rect_anchor_ = kPathAnchorEdge;
    return selectedPath_;
}

// ---- Polygon editing ----

bool PathImageView::AddPolyPoint(const PathRef& path, NSPoint viewPoint) {
    if (!path || !commands_) return false;
    const NSRect drawRect = frames().drawRect;
    // No value means the point is not on an edge. The function then returns before any undo step
    // is registered.
    std::optional<int> edge = polyEdgeAt(path->record, viewPoint, drawRect);
    if (!edge) return false;
    // The undo step comes before the change, while the record still holds the old points.
    commands_->resist_move_undo(path);
    insertPolyPoint(path->record, *edge, viewPoint, drawRect);
    return true;
}

bool PathImageView::RemovePolyPoint(const PathRef& path, int anchor) {
    // Returns false without touching the record when the vertex may not go. mouseDown then carries
    // on and treats the press as the start of a vertex drag.
    if (!path || !commands_ || !canRemovePolyPoint(path->record, anchor)) return false;
    commands_->resist_move_undo(path);
    removePolyPoint(path->record, anchor);
    return true;
}

// ---- Events ----

PathImageView::Modifiers PathImageView::modifiersOf(Qt::KeyboardModifiers m) {
    // The flags are filled in by position, so their order here has to follow the order of the
    // members of Modifiers.
    return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier),
            m.testFlag(Qt::MetaModifier)};
}

void PathImageView::mousePressEvent(QMouseEvent* event) {
    if (!editable_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Pointer and modifiers are kept because flagsChanged repeats the last move with them, and the
    // vanish animation is placed at the last pointer.
    lastPointer_ = viewPoint(event->position());
    lastMods_ = modifiersOf(event->modifiers());
    // Hidden paths mean that the magnifier is showing, so the press goes to it and no path gesture
    // begins.
    if (hidePath_)
        magnifierDown(lastPointer_);
    else
        mouseDown(lastPointer_, lastMods_);
}

void PathImageView::mouseMoveEvent(QMouseEvent* event) {
    lastPointer_ = viewPoint(event->position());
    lastMods_ = modifiersOf(event->modifiers());
    if (!editable_) return;
    if (event->buttons().testFlag(Qt::LeftButton)) {
        // A press in the magnifier's close box shows the paths again without setting
        // magnifierPress_. The moves after it go to mouseDragged, which does nothing while
        // dragging_ is idle.
        if (magnifierPress_)
            magnifierDragged(lastPointer_);
        else if (!hidePath_)
            mouseDragged(lastPointer_, lastMods_);
    } else {
        mouseMoved(lastPointer_, lastMods_);
    }
}

void PathImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (!editable_ || event->button() != Qt::LeftButton) return;
    lastPointer_ = viewPoint(event->position());
    lastMods_ = modifiersOf(event->modifiers());
    // A magnifier drag changes no path and saves no geometry, so it ends here without
    // cleanUpGesture.
    if (magnifierPress_) {
        magnifierPress_ = false;
        setPathCursor(PathCursor::Arrow);
        return;
    }
    if (!hidePath_) mouseUp(lastPointer_, lastMods_);
}

void PathImageView::keyPressEvent(QKeyEvent* event) {
    if (isModifierKey(event->key())) {
        flagsChanged(modifiersOf(event->modifiers()));
    } else if (int code = macKeyCode(event->key()); code >= 0) {
        keyDown(code);
    }
    // Keys are left unaccepted even after they have been acted on, so the parent widget sees them
    // as well.
    event->ignore();
}

void PathImageView::keyReleaseEvent(QKeyEvent* event) {
    if (isModifierKey(event->key())) flagsChanged(modifiersOf(event->modifiers()));
    event->ignore();
}

void PathImageView::wheelEvent(QWheelEvent* event) {
    // A wheel notch is 15 degrees; each degree counts as one unit of the scroll delta.
    const float deltaY = float(event->angleDelta().y()) / 8.0f;
    MagnifierState& m = sharedMagnifier();
    // magnifierScroll gets a local copy to change. Writing hidePath_ directly would hide the next
    // line's comparison and leave the sibling views in the old state.
    int hide = hidePath_;
    magnifierScroll(m, hide, deltaY, viewPoint(event->position()),
                    NSMakeRect(0, 0, float(width()), float(height())));
    if (hide != hidePath_) setHidePath(hide);
    updateAll();
    event->accept();
}

void PathImageView::dragEnterEvent(QDragEnterEvent* event) {
    // A drag without URLs is not accepted, so no drop follows from it.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void PathImageView::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL counts, and it has to be a local file.
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    const std::string file = urls.first().toLocalFile().toStdString();
    // The name is stored before the file is read, so it is set even when the picture cannot be
    // loaded.
    UserDefaults::standard().set(kDropFileNameKey, plist::Value(file));
    // The display view's picture lies over the owner's and would cover the dropped one.
    for (PathImageView* v : siblings())
        if (v->itemForView() == 0) v->setImage(nullptr);
    // The picture goes to the owner at the next drawing of this view.
    if (NSImagePtr image = NSImage::imageWithContentsOfFile(file)) setImage(image);
    event->acceptProposedAction();
}

// ---- Press ----

void PathImageView::mouseDown(NSPoint p, Modifiers mods) {
    mouseDownLoc_ = p;
    draggedTime_ = nowSeconds();
    rect_anchor_control_ = mods.control ? 1 : 0;
    // Idle until the press is known to start a drag. The early returns below, for a shift click
    // and for adding or removing a vertex, leave it so; mouseDragged then ignores the moves and
    // mouseUp only cleans up.
    dragging_ = kPathDragIdle;
    PathList* l = list();
    if (!l) return;
    const PathViewFrames f = frames();
    // A list of its own, so the index from smallestPathAt still fits whatever the commands below
    // do to the selection or the list.
    const auto paths = l->arrangedObjects();

    PathRef hit = myMouseMoved(p, mods.control);
    if (hit && rect_anchor_ == kPathAnchorBody) {
        // Overlapping paths: the smallest one under the pointer is the one meant.
        if (auto smallest = smallestPathAt(paths, p, f.drawRect)) hit = paths[*smallest];
        // A path whose kPathMatchLimit is below zero cannot be grabbed by its body: the press
        // counts as one on empty ground. A missing value reads as 0 and does not block the grab.
        if (pathNumber(hit->record, kPathMatchLimit).value_or(0) < 0) hit = nullptr;
        selectedPath_ = hit;
    }
    // Two presses ask for the rectangle tool: the frame tool landing on a path, and the line tool
    // landing anywhere but on a path's body.
    if ((tool_ == kPathViewToolFrame && hit) ||
        (tool_ == kPathViewToolLine && (!hit || rect_anchor_ != kPathAnchorBody)))
        commands_->notifyPathChangeTool(kPathViewToolRect);

    if (hit) {
        // The starting position is kept in view coordinates for mouseDragged, while trackRect_
        // holds the same path's rectangle in image coordinates.
        grabbedViewRect_ = pathViewRect(hit->record, f.drawRect);
        trackRect_ = pathRectValue(hit->record, kPathRect).value_or(NSRect{});
        if (mods.shift) {
            commands_->AddSelectedPath(hit);
            updateAll();
            return;
        }
        // A body press on a path that is already selected keeps the whole selection, so that all
        // of it can be moved together. A press on a handle, or on an unselected path, selects the
        // path that was hit.
        if (rect_anchor_ >= kRectPartMinXMaxY || !commands_->isSelectedPath(hit))
            commands_->SelectedPath(hit);
        // Control on a rectangle means pulling out a single corner. An oval has none, so the flag
        // is cleared.
        if (int(pathNumber(hit->record, kPathTool).value_or(kPathToolRect)) == kPathToolOval)
            rect_anchor_control_ = 0;
        if (PolyPoints(hit->record) > 0) {
            if (rect_anchor_ >= kPathAnchorVertex) {
                if (mods.control && RemovePolyPoint(hit, rect_anchor_)) {
                    commands_->notifyPathChangedRect();
                    updateAll();
                    return;
                }
                // A vertex of a polygon moves by itself even without control. With the flag at 0
                // mouseDragged would stretch the box instead.
                rect_anchor_control_ = 1;
            } else if (rect_anchor_ == kPathAnchorEdge && mods.control && AddPolyPoint(hit, p)) {
                commands_->notifyPathChangedRect();
                updateAll();
                return;
            }
        }
        dragging_ = kPathDragOn;
        // Option on the body drags copies. The first copy takes the place of selectedPath_, so the
        // originals stay where they are. If no copy is made, the drag goes on as a plain move.
        if (rect_anchor_ == kPathAnchorBody && mods.option && !mods.control) {
            if (PathRef copy = commands_->CopySelPath()) {
                selectedPath_ = copy;
                // Let the list's observers see the copies before the drag starts.
                runloop::RunLoop::main().runPosted();
                runloop::RunLoop::main().fireDueTimers();
                setPathCursor(PathCursor::CopyArrow);
                dragging_ = kPathDragDuplicates;
            }
        }
        if (tool_ == kPathViewToolLine) trackPoint_ = p;
    } else {
        // A press on empty ground still starts a drag, from which mouseDragged makes a new shape
        // or a selection frame.
        commands_->SelectedPath(nullptr);
        if (tool_ == kPathViewToolLine) trackRect_ = NSRect{};
        dragging_ = kPathDragOn;
    }
    updateAll();
}

// ---- Drag ----

void PathImageView::mouseDragged(NSPoint q, Modifiers mods) {
    PathList* l = list();
    if (!l || dragging_ == kPathDragIdle) return;
    const PathViewFrames f = frames();
    NSRect r{};
    if (selectedPath_) {
        // The constraint is taken from the press point. flagsChanged calls this function again
        // with the last pointer, so pressing or releasing shift shows at once.
        if (mods.shift) q = constrainDrag(mouseDownLoc_, q);
        // The offset is always the whole way from the press, not the step since the last move, so
        // rounding does not add up. A press at (10, 10) and a pointer at (15, 12) give (5, 2).
        const NSPoint d{q.x - mouseDownLoc_.x, q.y - mouseDownLoc_.y};
        r = NSOffsetRect(grabbedViewRect_, d.x, d.y);
        if (rect_anchor_ == kPathAnchorBody && tool_ != kPathViewToolLine) {
            // The old geometry is saved once for each drag, at its first move. pushed_ also tells
            // cleanUpGesture that there is something to drop.
            if (!pushed_) {
                commands_->pushPath();
                pushed_ = true;
            }
            // Both points are converted and then subtracted, which leaves an offset in image units
            // without the drawing rectangle's origin.
            NSPoint a = view2ImagePoint(mouseDownLoc_, f.drawRect), b = view2ImagePoint(q, f.drawRect);
            commands_->popOffsetPath(b.x - a.x, b.y - a.y);
        } else if (rect_anchor_ > kPathAnchorEdge) {
            const bool oval =
                int(pathNumber(selectedPath_->record, kPathTool).value_or(kPathToolRect)) == kPathToolOval;
            if (oval || !rect_anchor_control_) {
                // The anchor goes in by address, so the stretch can change it during the drag, and
                // the next move uses the value it left.
                r = NSStretchRect(grabbedViewRect_, NSMakeSize(d.x, d.y), &rect_anchor_);
            } else {
                std::vector<NSPoint> base = pathViewPoints(selectedPath_->record, f.drawRect);
                // A plain rectangle has no points of its own, so its four corners serve as
                // vertices and the handle is translated to match. The record is not changed yet:
                // each move starts again from the grabbed rectangle, and releaseGrabbed stores the
                // result.
                if (base.empty()) {
                    base = rectCorners(grabbedViewRect_);
                    if (rect_anchor_ < kPathAnchorVertex) rect_anchor_ = handleToVertexAnchor(rect_anchor_);
                }
                tempPath_ = movedVertex(base, rect_anchor_, d);
                r = pathPointsBounds(tempPath_);
            }
        }
        // The line tool shows its line through trackPoint_ and needs no tracking rectangle.
        if (tool_ == kPathViewToolLine) r = NSRect{};
    } else if (tool_ != kPathViewToolLine) {
        r = newShapeRect(tool_, mouseDownLoc_, q);
    }
    // A drag to the left or downward can give negative sizes, so the rectangle is put in order
    // before it is converted to image coordinates.
    trackRect_ = view2ImageRect(positiveRect(r), f.drawRect);

    if (selectedPath_) {
        if (tool_ == kPathViewToolLine) {
            trackPoint_ = q;
        } else if (rectIsEmpty(trackRect_)) {
            // An empty rectangle means that a release would remove the path, and the cursor says
            // so. The old cursor is saved only on the first such move; a second save would store
            // the vanish cursor itself.
            if (!vanishShown_) {
                pushcursor_ = cursor_;
                setPathCursor(PathCursor::Vanish);
                vanishShown_ = true;
            }
        } else if (vanishShown_) {
            setPathCursor(pushcursor_);
            vanishShown_ = false;
        }
    } else if (tool_ == kPathViewToolFrame) {
        // The selection frame selects exactly the paths lying inside it.
        std::vector<std::size_t> inside =
            pathsInsideOutline(l->arrangedObjects(), ImageRect2view(trackRect_, f.drawRect), f.drawRect);
        l->setSelectionIndexes(std::move(inside));
    }
    updateAll();
}

// ---- Release ----

void PathImageView::mouseUp(NSPoint p, Modifiers mods) {
    if (!list() || dragging_ == kPathDragIdle) {
        cleanUpGesture();
        return;
    }
    // Decided from the time since the press and the tool. The tests below can only turn a release
    // that acts into one that does not.
    bool acts = releaseActs(nowSeconds() - draggedTime_, tool_);
    // Copies dropped almost where they were picked up are taken away again. This comes first
    // because clearing selectedPath_ also keeps the next test from running for them.
    if (dragging_ == kPathDragDuplicates && withinDistance(p, mouseDownLoc_, kPathDuplicateStay)) {
        commands_->RemoveSelPath();
        selectedPath_ = nullptr;
        acts = false;
    }
    // A grab that hardly moved counts as a click, and swapPush brings the saved geometry back. An
    // empty tracking rectangle is left out, so a removal still goes through.
    if (acts && selectedPath_ && !rectIsEmpty(trackRect_) &&
        withinDistance(p, mouseDownLoc_, kPathMoveStay)) {
        commands_->swapPush();
        acts = false;
    }
    if (acts) {
        if (selectedPath_)
            releaseGrabbed(mods);
        else
            releaseNew();
    }
    cleanUpGesture();
}

void PathImageView::releaseGrabbed(Modifiers mods) {
    // Held separately, so that the same path is worked on to the end even if selectedPath_ changes
    // while the alert or a command runs.
    const PathRef grabbed = selectedPath_;
    const NSRect drawRect = frames().drawRect;
    if (rectIsEmpty(trackRect_)) {
        if (tool_ == kPathViewToolLine) return;
        // The path goes back to where the drag began before it is kept for undo, so that undo
        // brings it back inside the image.
        restoreSavedGeometry(grabbed->record);
        commands_->resist_cut_undo(grabbed);
        commands_->RemovePath(grabbed);
        commands_->notifyPathSelectionChange();
        // The animation is not stored anywhere: it deletes itself after its last frame, or goes
        // with this view if that is deleted first.
        new PathVanishAnimation(this, mapToGlobal(widgetPoint(lastPointer_)).toPoint());
        return;
    }
    const NSRect rect = pathRectValue(grabbed->record, kPathRect).value_or(NSRect{});
    bool cutAgain = mods.command;
    // A changed size needs the user's consent, because the data under kPathVimDatas is dropped and
    // the picture cut again. A body drag never asks.
    if (sizeChanged(trackRect_, rect) && rect_anchor_ != kPathAnchorBody) {
        // Without a translation the key itself serves as the text.
        const std::string text =
            res::localizedString(kHaveTo1PicWithResizeKey).value_or(kHaveTo1PicWithResizeKey);
        // Only 1 goes on. With any other answer the resize is dropped; so far it exists only in
        // trackRect_ and tempPath_.
        if (_Q7N_NSRunAlertPanel("", text.c_str(), "OK", "Cancel", "") != 1) {
            commands_->swapPush();
            return;
        }
        grabbed->record.erase(kPathVimDatas);
        cutAgain = true;
    }
    // Above zero after a body drag, which saved geometry. The first swap brings the old positions
    // back for the undo steps and the second, below, restores the moved ones; leaving one out
    // would leave the paths in the wrong place.
    if (commands_->swapPush() > 0) {
        // The paths stand at their old geometry for the moment: the undo steps keep it.
        {
            // The group joins the steps of all selected paths, so one undo takes the whole move
            // back.
            UndoGrouping group(commands_->undoManager());
            for (const PathRef& s : commands_->PathSelectedArray()) {
                // Copies are registered as new paths, since they had no place before this drag.
                if (dragging_ == kPathDragDuplicates)
                    commands_->resist_new_undo(s);
                else
                    commands_->resist_move_undo(s);
            }
        }
        commands_->swapPush();
        for (const PathRef& s : commands_->PathSelectedArray()) {
            // A path marked as a copy loses its mark and its old data at its first move, and its
            // picture is cut at the new place.
            if (pathNumber(s->record, kPathIsCopyPath).value_or(0) == 1) {
                s->record[kPathIsCopyPath] = 0;
                s->record.erase(kPathVimDatas);
                cutAgain = true;
                commands_->setLocalImage(*s, 1, 0);
            } else if (cutAgain) {
                commands_->setLocalImage(*s, 1, 0);
            }
        }
        commands_->notifyPathChangedRect();
    } else {
        // Nothing has been written to the record in a resize, so the undo step can be registered
        // directly, before the changes below.
        commands_->resist_move_undo(grabbed);
        const bool hasPoints = PolyPoints(grabbed->record) > 0;
        // A moved vertex gives new points, from which the box is then made. Otherwise the points
        // of a polygon are mapped from the old rectangle to the new one.
        if (!tempPath_.empty()) {
            setPathViewPoints(grabbed->record, tempPath_, drawRect);
            MakePolyBox(grabbed->record);
        } else {
            if (hasPoints) mapPathPoints(grabbed->record, rect, trackRect_);
            if (hasPoints || !sameRect(rect, trackRect_)) grabbed->record[kPathRect] = rectValue(trackRect_);
        }
        commands_->notifyPathChangedRect();
        // The cut comes last, once the record has its new geometry.
        if (cutAgain) commands_->setLocalImage(*grabbed, 1, 0);
    }
    setPathCursor(PathCursor::Arrow);
}

void PathImageView::releaseNew() {
    const NSRect drawRect = frames().drawRect;
    // The line tool makes no path, and a shape that is too small is dropped without an undo step.
    if (tool_ == kPathViewToolLine || !newShapeBigEnough(trackRect_, drawRect)) return;
    PathRef path = makePathItem(drawnPathRecord(trackRect_, tool_));
    commands_->AddPath(path);
    commands_->resist_new_undo(path);
}

void PathImageView::cleanUpGesture() {
    // Only a body drag saves geometry; other gestures leave the records as they were.
    if (commands_ && pushed_) commands_->pushRemove();
    pushed_ = false;
    // Points left over here would be stored into the next path that is resized.
    tempPath_.clear();
    // drawOverlay takes a non-empty rectangle or a non-zero trackPoint_ as a gesture in progress,
    // so both have to go back to zero.
    trackRect_ = NSRect{};
    trackPoint_ = NSPoint{};
    dragging_ = kPathDragIdle;
    if (vanishShown_) {
        vanishShown_ = false;
        setPathCursor(PathCursor::Arrow);
    }
    updateAll();
}

// ---- Moves, modifier keys and arrow keys ----

void PathImageView::mouseMoved(NSPoint p, Modifiers mods) {
    // Cleared first, because myMouseMoved returns without setting them when the paths are hidden
    // or there is no list.
    selectedPath_ = nullptr;
    rect_anchor_ = kPathAnchorBody;
    rect_anchor_control_ = mods.control ? 1 : 0;
    myMouseMoved(p, mods.control);
    if (commands_) {
        // The listener gets the point in window coordinates with y upward, so it is flipped by the
        // window's height and not by the view's. The notice goes out with hidden paths too.
        QPointF inWindow = mapTo(window(), widgetPoint(p));
        NSPoint loc = NSMakePoint(float(inWindow.x()), float(window()->height() - inWindow.y()));
        commands_->notifyMouseMoved(loc, hidePath_, sharedMagnifier().rect);
    }
}

void PathImageView::flagsChanged(Modifiers mods) {
    lastMods_ = mods;
    // During a drag the last move is repeated with the new modifiers; with no gesture the hit test
    // runs again to renew the cursor. A drag of copies takes the change at its next move.
    if (dragging_ == kPathDragOn) {
        mouseDragged(lastPointer_, mods);
    } else if (dragging_ == kPathDragIdle) {
        rect_anchor_control_ = mods.control ? 1 : 0;
        myMouseMoved(lastPointer_, mods.control);
    }
}

void PathImageView::keyDown(int keyCode) {
    if (hidePath_ || !commands_) return;
    const NSPoint d = arrowKeyOffset(keyCode);
    // A code without an offset changes nothing and registers no undo step.
    if (d.x == 0 && d.y == 0) return;
    const NSRect drawRect = frames().drawRect;
    const std::vector<PathRef> selected = commands_->PathSelectedArray();
    if (selected.empty()) return;
    {
        // One key press moves every selected path, and the group makes that a single undo.
        UndoGrouping group(commands_->undoManager());
        for (const PathRef& s : selected) {
            NSRect moved = arrowMovedRect(s->record, d, drawRect);
            // The undo step is registered while the record is unchanged. Then the points are
            // mapped, while the record still has its old rectangle, and the rectangle is replaced
            // last.
            commands_->resist_move_undo(s);
            PolyMap_toRect(s->record, moved);
            s->record[kPathRect] = rectValue(moved);
        }
    }
    commands_->notifyPathChangedRect();
    setPathCursor(PathCursor::Arrow);
    updateAll();
}

// ---- Magnifier ----

void PathImageView::magnifierDown(NSPoint p) {
    MagnifierState& m = sharedMagnifier();
    // The close box ends the magnifier for all views of the owner and sets the shared fraction
    // back to its largest value. magnifierPress_ stays unset, so no drag follows.
    if (inMagnifierCloseBox(p, frames().viewRect)) {
        setHidePath(0);
        m.fraction = kMagnifierMaxFraction;
        updateAll();
        return;
    }
    mouseDownLoc_ = p;
    // Every move is worked out from this starting rectangle and the press point, not from the
    // rectangle of the move before.
    m.dragStart = m.rect;
    magnifierPress_ = true;
    setPathCursor(PathCursor::OpenHand);
}

void PathImageView::magnifierDragged(NSPoint q) {
    MagnifierState& m = sharedMagnifier();
    m.rect = magnifierDrag(m.dragStart, mouseDownLoc_, q, getImageBounds().size);
    setPathCursor(PathCursor::ClosedHand);
    updateAll();
}

// ---- Drawing ----

void PathImageView::paintEvent(QPaintEvent*) {
    const PathViewFrames f = frames();
    if (image_ && itemForView_ == 1) {
        // A dropped picture becomes the owner's image, in the form the cuts read.
        if (owner_) owner_->setImage(grayImage(image_));
        // Released at once, so the next painting draws the overlay and does not hand the picture
        // over again.
        image_.reset();
        if (owner_) owner_->update();
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on the painter counts y upward from the view's lower edge, as the rectangles in f
    // do.
    painter.translate(0, height());
    painter.scale(1, -1);
    if (itemForView_ == 0) {
        if (hidePath_)
            magnificationView(painter, f);
        else if (image_)
            painter.drawImage(qRect(f.drawRect), ui::qImageOfNSImage(image_).mirrored(false, true));
    }
    painter.setClipRect(qRect(f.viewRect));
    if (!list() || hidePath_) return;
    // The overlay casts a soft shadow down and to the right. The shadow comes from the overlay's
    // coverage drawn apart; the overlay itself is then drawn straight onto the view, so that the
    // rubber band's difference blending still sees the picture beneath.
    const qreal ratio = devicePixelRatioF();
    // The layer has as many pixels as the screen area, so the shadow stays sharp on a dense
    // display: a 100 by 50 view at ratio 2 gets 200 by 100 pixels.
    QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.translate(0, height());
        layerPainter.scale(1, -1);
        layerPainter.setClipRect(qRect(f.viewRect));
        drawOverlay(layerPainter, f);
    }
    painter.save();
    // The shadow is placed in Qt's downward coordinates, so its y offset changes sign: (1, -2)
    // becomes 1 to the right and 2 down.
    painter.resetTransform();
    painter.drawImage(QPointF(kPathShadowOffset.x, -kPathShadowOffset.y), shadowOf(layer));
    painter.restore();
    drawOverlay(painter, f);
}

void PathImageView::drawOverlay(QPainter& painter, const PathViewFrames& f) {
    // Not tested for null: paintEvent returns before this when there is no list.
    PathList* l = list();
    const bool feedback =
        itemForView_ == 1 && (!rectIsEmpty(trackRect_) || trackPoint_.x != 0 || trackPoint_.y != 0);
    if (feedback) drawTracking(painter, f);
    for (const PathRef& path : l->arrangedObjects()) {
        // During a gesture drawTracking has already shown the grabbed path at its new place;
        // drawing the record too would show it twice.
        if (feedback && path == selectedPath_) continue;
        drawPathFrame(painter, path->record, f, itemForView_ == 1 && l->isSelected(path.get()));
    }
}

void PathImageView::drawTracking(QPainter& painter, const PathViewFrames& f) {
    const plist::Dict* grabbed = selectedPath_ ? &selectedPath_->record : nullptr;
    const int tool = feedbackTool(tool_, grabbed);
    const plist::Color* color = nullptr;
    if (grabbed) {
        // The pointer leads into the grabbed record, so the record must not be changed before the
        // drawing below is done.
        auto c = grabbed->find(kPathColor);
        if (c != grabbed->end()) color = c->second.color();
    }
    const NSRect outline = ImageRect2view(trackRect_, f.drawRect);
    QPen dashed(Qt::white, 1);
    dashed.setDashPattern({1, 1});
    switch (tool) {
    case kPathViewToolFrame:
        painter.save();
        // White in difference mode inverts what lies beneath, so the dashes stand out on light and
        // dark pictures alike: 200 becomes 55.
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(qRect(outline));
        painter.restore();
        break;
    case kPathViewToolLine:
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.setPen(dashed);
        painter.drawLine(qPoint(mouseDownLoc_), qPoint(trackPoint_));
        painter.restore();
        break;
    case kPathViewToolOval:
        drawPathFrame_Rect(painter, f, {}, kPathToolOval, color);
        break;
    default: {
        std::vector<NSPoint> points;
        // tempPath_ is in view coordinates while a path record holds image coordinates, so the
        // points are converted back for the frame drawing.
        if (!tempPath_.empty()) {
            for (NSPoint p : tempPath_) points.push_back(view2ImagePoint(p, f.drawRect));
        } else if (grabbed && PolyPoints(*grabbed) > 0) {
            // A copy is mapped to the tracked rectangle; the path's own record stays as it is
            // until the release.
            plist::Dict mapped = *grabbed;
            PolyMap_toRect(mapped, trackRect_);
            points = pathPointsOf(mapped);
        }
        drawPathFrame_Rect(painter, f, points, kPathToolRect, color);
        break;
    }
    }
}

void PathImageView::drawPathFrame_Rect(QPainter& painter, const PathViewFrames& f,
                                       const std::vector<NSPoint>& points, int myTool,
                                       const plist::Color* color) {
    // A passing record is put together so that drawPathFrame can draw the shape under the hand
    // like any other path. It is drawn as selected and therefore shows its handles.
    plist::Dict working;
    working[kPathRect] = rectValue(trackRect_);
    working[kPathColor] = color ? *color : kPathDefaultColor;
    working[kPathTool] = myTool;
    working[kPathSearch] = selectedPath_ ? pathNumber(selectedPath_->record, kPathSearch).value_or(0)
                                         : double(kPathDefaultSearch);
    if (!points.empty()) working[kPathPoints] = pathPointsData(points);
    drawPathFrame(painter, working, f, true);
}

void PathImageView::drawPathFrame(QPainter& painter, const plist::Dict& path, const PathViewFrames& f,
                                  bool isSelected) {
    if (hidePath_) return;
    // The default colour gives way to the path's own, and a non-zero kPathNG overrides both with
    // red.
    plist::Color color = kPathDefaultColor;
    if (auto c = path.find(kPathColor); c != path.end() && c->second.color()) color = *c->second.color();
    if (pathNumber(path, kPathNG).value_or(0) != 0) color = kRed;
    const NSRect r = pathViewRect(path, f.drawRect);
    const std::vector<NSPoint> vertices = pathViewPoints(path, f.drawRect);
    QPainterPath shape;
    if (int(pathNumber(path, kPathTool).value_or(kPathToolRect)) == kPathToolOval) {
        shape.addEllipse(qRect(r));
    } else if (!vertices.empty()) {
        QPolygonF polygon;
        for (NSPoint v : vertices) polygon << qPoint(v);
        shape.addPolygon(polygon);
        shape.closeSubpath();
    } else {
        shape.addRect(qRect(r));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(qColor(color), 2));
    painter.drawPath(shape);

    if (!isSelected) {
        // While the line tool is dragged, an unselected path under the pointer gets a thicker red
        // outline over its own.
        if ((trackPoint_.x != 0 || trackPoint_.y != 0) && shape.contains(qPoint(trackPoint_))) {
            painter.setPen(QPen(qColor(kRed), 3));
            painter.drawPath(shape);
        }
        return;
    }
    painter.setPen(QPen(qColor(color), 1));
    painter.setBrush(Qt::white);
    if (!vertices.empty()) {
        for (NSPoint v : vertices) painter.drawEllipse(QRectF(v.x - 2, v.y - 2, 5, 5));
    } else {
        NSRect handles[8];
        GetCornerHandleNSRect(r, handles);
        for (const NSRect& h : handles) painter.drawEllipse(qRect(h));
    }
    painter.setBrush(Qt::NoBrush);
    const QRectF bounds = shape.boundingRect();
    // The search margin is in image units and is scaled to the view: a search of 10 on an image
    // 800 wide drawn 400 wide gives 5. The width test guards the division when there is no
    // picture.
    if (const double search = pathNumber(path, kPathSearch).value_or(0);
        search != 0 && f.imageRect.size.width > 0) {
        const double grow = search * f.drawRect.size.width / f.imageRect.size.width;
        QPen pen(QColor::fromRgbF(1, 1, 1, 0.8f), 1);
        pen.setDashPattern({2, 2});
        painter.setPen(pen);
        painter.drawRect(bounds.adjusted(-grow, -grow, grow, grow));
    }
    if (auto off = pathPointValue(path, kPathOffPt); off && (off->x != 0 || off->y != 0)) {
        // The offset counts y downward, in logical units.
        const double dx = off->x * f.drawRect.size.width / LogicalRect.size.width;
        // The minus turns the downward offset into the painter's upward y, so a positive value
        // moves the outline down.
        const double dy = -off->y * f.drawRect.size.height / LogicalRect.size.height;
        QPen pen(qColor(kTrackOrange), 1);
        pen.setDashPattern({2, 2});
        painter.setPen(pen);
        painter.drawPath(shape.translated(dx, dy));
    }
}

void PathImageView::magnificationView(QPainter& painter, const PathViewFrames& f) {
    if (!owner_) return;
    MagnifierState& m = sharedMagnifier();
    // Painting also corrects the shared rectangle: it is moved into the logical area before it is
    // used, and other views then see the corrected one.
    m.rect = NSPutInRectInRect(LogicalRect, m.rect);
    const NSRect src = magnifierSourceRect(m.rect, f);
    // Image rows run top first; the source rectangle counts y upward from the bottom row.
    const auto sourceOf = [&](const NSImagePtr& image) {
        // Each picture is turned by its own height: with h 100 and a source from y 10 to 30, the
        // rows start at 100 - 30 = 70.
        const float h = image ? image->size().height : 0;
        return QRectF(src.origin.x, h - NSMaxY(src), src.size.width, src.size.height);
    };
    // The owner's unmagnified picture lies beneath this view and would otherwise show where the
    // magnified one does not cover it.
    painter.fillRect(qRect(f.viewRect), palette().window());
    painter.save();
    // Undo the flip for the pictures, which are drawn top row first.
    painter.resetTransform();
    const QRectF target(f.viewRect.origin.x, height() - NSMaxY(f.viewRect), f.viewRect.size.width,
                        f.viewRect.size.height);
    if (owner_->image())
        painter.drawImage(target, ui::qImageOfNSImage(owner_->image()), sourceOf(owner_->image()));
    if (image_) painter.drawImage(target, ui::qImageOfNSImage(image_), sourceOf(image_));
    const QPixmap closeBox(
        QString::fromStdString((res::folder() / "images" / "FreeResizeCursor.png").string()));
    // Without the picture file the box is not drawn; magnifierDown tests its place all the same.
    if (!closeBox.isNull()) painter.drawPixmap(QPointF(target.left(), target.top()), closeBox);
    painter.restore();
}

// ---- The vanish animation ----

PathVanishAnimation::PathVanishAnimation(QWidget* owner, QPoint globalCentre)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                         Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // The puff must not take the focus from the window being edited.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setGeometry(globalCentre.x() - kPathVanishSize / 2, globalCentre.y() - kPathVanishSize / 2,
                kPathVanishSize, kPathVanishSize);
    const double interval = kPathVanishSeconds / kPathVanishFrames;
    // The timer calls back into this object, so it must not outlive it. The destructor stops it,
    // which also covers the case of the parent view deleting the puff early.
    timer_ = runloop::RunLoop::main().addTimer(interval, interval, true, [this] { nextFrame(); });
    show();
}

PathVanishAnimation::~PathVanishAnimation() {
    runloop::RunLoop::main().invalidate(timer_);
}

void PathVanishAnimation::nextFrame() {
    // Frame 0 is shown by the constructor, so kPathVanishFrames pictures appear in all before the
    // object goes.
    if (++frame_ < kPathVanishFrames) {
        update();
        return;
    }
    // The object must have been made with new, and nothing may touch a member after this line.
    delete this; // the destructor stops the timer
}

void PathVanishAnimation::paintEvent(QPaintEvent*) {
    // A puff that grows from a third of the box to all of it while it fades out.
    const double t = double(frame_ + 1) / kPathVanishFrames;
    const double radius = kPathVanishSize / 2.0 * (1 + 2 * t) / 3;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre(kPathVanishSize / 2.0, kPathVanishSize / 2.0);
    // The largest disc is drawn first and the smaller ones over it, so the middle is the densest
    // part.
    for (int ring = 3; ring >= 1; --ring) {
        painter.setBrush(
            QColor::fromRgbF(0.9f, 0.9f, 0.9f, float((1 - t) * 0.35 * ring / 3 + 0.1 * (1 - t))));
        const double r = radius * ring / 3;
        painter.drawEllipse(centre, r, r);
    }
}

} // namespace q7n::stampkinds
