// The mask painting view. Invariants: layers_ hold picture-pixel paths of the modes 1 to 4;
// myMask_ is the plane (opaque red excluded, transparent inspected) and counts only while
// maskPlaneEnable_ is set; dragAnchor_ is set from a mouse press on an anchor to the release, and
// then the drag resizes (or moves) the newest shape layer instead of drawing a new one.
#include "checks/stampkinds/panels/mask_edit_view.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/pixels/pixels.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::stampkinds {

// Shared by every view in the process. Stored layers carry their own copy, so a change affects
// later strokes and previews, not painted layers. A view's button text is refreshed by that view's
// own setPenSize or setPenSizeButton.
int gPenSize = 1;

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Turning closer to the x axis than this is taken as none.
constexpr double kMaskFlatTurn = 0.01;
// Coordinates this close to a whole unit count as on it when rounding outward.
constexpr double kMaskSnap = 1e-6;
// The Option key of the keyboard map.
constexpr int kMaskOptionKeyCode = 0x3A;
// Half-transparent red (alpha 0x80), so the picture stays visible under a shape that is still
// being dragged.
constexpr QRgb kMaskPreview = 0x80FF0000u;
const QColor kMaskAnchorColour(255, 128, 0);

QString penSizeTitle(int size) {
    return QStringLiteral("x%1").arg(size);
}

// One pixel value compared and written as 32-bit ARGB, alpha not premultiplied.
QImage asArgb(const QImage& image) {
    return image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
}

// A painter over a rendering: no anti-aliasing, so every pixel is either red or untouched.
void strokeLayer(QPainter& p, const MaskLayer& layer, QColor colour, double width) {
    // Round caps turn the zero-length closing segment from mouseUp into a dot. Straight lines keep
    // flat caps and end exactly at their two points.
    const bool pen = layer.mode == kMaskToolPen;
    p.setPen(QPen(colour, width, Qt::SolidLine, pen ? Qt::RoundCap : Qt::FlatCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(layer.path);
}

// No outline pen is used, because a stroke around the edge would widen the excluded area beyond
// the path.
void fillLayer(QPainter& p, const QPainterPath& path, QColor colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

// Rendering works in picture pixels, so the stored pen size is used as it is. The on-screen
// previews call strokeLayer directly with a width scaled to the view.
void paintLayer(QPainter& p, const MaskLayer& layer, QColor colour) {
    if (layer.mode == kMaskToolPen || layer.mode == kMaskToolLine)
        strokeLayer(p, layer, colour, layer.penSize > 0 ? layer.penSize : 1);
    else
        fillLayer(p, layer.path, colour);
}

// Rectangles and ovals can be picked and resized. A pen stroke or line as the newest layer
// therefore leaves the view without anchors.
bool isShapeLayer(const MaskLayer& layer) {
    return layer.mode == kMaskToolRect || layer.mode == kMaskToolOval;
}

// Any mode other than oval gives a rectangle, so callers must keep pens and lines away from here.
// The path is in whatever coordinates r has.
QPainterPath shapePath(const QRectF& r, int mode) {
    QPainterPath path;
    if (mode == kMaskToolOval)
        path.addEllipse(r);
    else
        path.addRect(r);
    return path;
}

} // namespace

// ---- Geometry --------------------------------------------------------------------------------

QRectF maskImageRect(const QRectF& bounds, const QSizeF& picture) {
    // The smaller of the two ratios is used so that both sides fit. For a 216 x 216 view and a 400
    // x 200 picture the frame is 200 x 200, the scale min(0.5, 1) = 0.5, the size 200 x 100 and
    // the origin (8, 58).
    const QRectF frame = bounds.adjusted(kMaskViewInset, kMaskViewInset, -kMaskViewInset, -kMaskViewInset);
    if (picture.width() <= 0 || picture.height() <= 0 || frame.width() <= 0 || frame.height() <= 0) return {};
    const double scale = std::min(frame.width() / picture.width(), frame.height() / picture.height());
    const QSizeF size(picture.width() * scale, picture.height() * scale);
    return QRectF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2, size.width(),
                  size.height());
}

// With a 400 x 200 picture shown at (8, 58, 200, 100), picture point (100, 50) gives x = 8 + 100 *
// 200 / 400 = 58 and y = 58 + 50 * 100 / 200 = 83. Swapping from and to gives the reverse mapping,
// which is how mouse positions become picture pixels.
QPointF maskMapPoint(const QPointF& p, const QRectF& from, const QRectF& to) {
    if (from.isEmpty() || to.isEmpty()) return p;
    return QPointF(to.left() + (p.x() - from.left()) * to.width() / from.width(),
                   to.top() + (p.y() - from.top()) * to.height() / from.height());
}

QRectF maskMapRect(const QRectF& r, const QRectF& from, const QRectF& to) {
    if (from.isEmpty() || to.isEmpty()) return r;
    const QPointF origin = maskMapPoint(r.topLeft(), from, to);
    return QRectF(origin,
                  QSizeF(r.width() * to.width() / from.width(), r.height() * to.height() / from.height()));
}

QPainterPath maskMapPath(const QPainterPath& path, const QRectF& from, const QRectF& to) {
    if (from.isEmpty() || to.isEmpty()) return path;
    const double sx = to.width() / from.width(), sy = to.height() / from.height();
    // The same mapping as maskMapPoint written as one matrix: scale first, then shift so that
    // from's top left lands on to's. Mapping the path as a whole keeps an oval's curves as curves.
    const QTransform t(sx, 0, 0, sy, to.left() - from.left() * sx, to.top() - from.top() * sy);
    return t.map(path);
}

QRectF maskFitRect(const QRectF& r) {
    return r.normalized();
}

QRectF maskRoundOut(const QRectF& r) {
    // A turned shape's corners carry the rounding of the sine and cosine; a whole pixel more for
    // that would make every turned rectangle grow when it is resized.
    auto snap = [](double v) {
        // Without the snap, a right edge of 20.0000001 would be raised to 21. Here it counts as
        // 20, while 20.01 still becomes 21.
        const double nearest = std::round(v);
        return std::fabs(v - nearest) < kMaskSnap ? nearest : v;
    };
    const double left = std::floor(snap(r.left())), top = std::floor(snap(r.top()));
    const double right = std::ceil(snap(r.right())), bottom = std::ceil(snap(r.bottom()));
    return QRectF(left, top, right - left, bottom - top);
}

QRectF recalcurateRect(const QRectF& pictureRect, const QRectF& imageRect, const QSizeF& picture) {
    // Both roundings matter. With a 400 x 200 picture shown at (8, 58, 200, 100), picture x from
    // 11.4 to 15.4 becomes 11 to 16, maps to 13.5 to 16, and is widened to 13 to 16. The frame may
    // thus be slightly larger than the painted shape, but does not cut into it.
    const QRectF whole(QPointF(0, 0), picture);
    return maskRoundOut(maskMapRect(maskRoundOut(maskFitRect(pictureRect)), whole, imageRect));
}

QPointF recalcuratePoint(const QPointF& p, bool isFloorX, bool isFloorY, const QRectF& imageRect,
                         const QSizeF& picture) {
    const QPointF rounded(isFloorX ? std::floor(p.x()) : std::ceil(p.x()),
                          isFloorY ? std::floor(p.y()) : std::ceil(p.y()));
    // The rounding is done in picture pixels before the mapping, so the result lies on a pixel
    // boundary of the shown picture and may be fractional in the view.
    return maskMapPoint(rounded, QRectF(QPointF(0, 0), picture), imageRect);
}

QPointF cornerPointFrom(const QRectF& r, int anchor) {
    // Anchors are numbered row by row in threes: anchor 5 has column 2 and row 1, which is the
    // middle of the right edge. This relies on the order of the MaskAnchor values.
    const int col = anchor % 3, row = anchor / 3;
    const double x = col == 0 ? r.left() : col == 1 ? r.center().x() : r.right();
    const double y = row == 0 ? r.top() : row == 1 ? r.center().y() : r.bottom();
    return QPointF(x, y);
}

std::array<QRectF, 9> anchorBounds(const QRectF& r) {
    std::array<QRectF, 9> squares{};
    // The squares keep their size whatever the size of r, so on a small rectangle they overlap.
    const double half = kMaskAnchorSide / 2;
    for (int a = 0; a < 9; ++a) {
        const QPointF c = cornerPointFrom(r, a);
        squares[std::size_t(a)] = QRectF(c.x() - half, c.y() - half, kMaskAnchorSide, kMaskAnchorSide);
    }
    return squares;
}

int anchorAt(const QRectF& r, const QPointF& p) {
    // A rectangle without area has no anchors to grab, although squares could still be computed
    // for it.
    if (r.isEmpty()) return kMaskAnchorNone;
    const auto squares = anchorBounds(r);
    // Where squares overlap, the lowest number wins. On a 4 x 4 rectangle at (0, 0) the top left
    // square spans -4 to 4 on both axes, so a press anywhere inside takes the top left anchor.
    for (int a = 0; a < 9; ++a)
        if (squares[std::size_t(a)].contains(p)) return a;
    return kMaskAnchorNone;
}

QRectF resizeRect(const QRectF& r, double dx, double dy, int anchor) {
    if (anchor == kMaskAnchorCentre) return r.translated(dx, dy);
    if (anchor < 0 || anchor > 8) return r;
    double left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    // Column 1 and row 1 move nothing on their axis, so an edge middle ignores movement along its
    // edge.
    const int col = anchor % 3, row = anchor / 3;
    if (col == 0) left += dx;
    if (col == 2) right += dx;
    if (row == 0) top += dy;
    if (row == 2) bottom += dy;
    // Dragging past the opposite side flips the rectangle. With x from 10 to 30, moving the left
    // side by 25 gives 35 to 30, which is normalised to 30 to 35.
    return QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
}

double maskDirection(const QPointF& from, const QPointF& to, double previous) {
    const double dx = to.x() - from.x(), dy = to.y() - from.y();
    // Two equal points have no direction, so the caller decides what to get. With y pointing down,
    // positive angles run clockwise on the screen.
    if (dx == 0 && dy == 0) return previous;
    if (dy == 0) return dx > 0 ? 0.0 : std::numbers::pi;
    if (dx == 0) return dy > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    return std::atan2(dy, dx);
}

double maskTurnAngle(const QPointF& click, const QPointF& kept, const QPointF& current, double previous) {
    const double keptDirection = maskDirection(click, kept, 0.0);
    // With the mouse back on the pivot the current turn is kept, instead of the shape jumping to
    // an arbitrary angle.
    if (current == click) return previous;
    double now = maskDirection(click, current, 0.0);
    // Flattening applies near the positive x direction; a direction close to π is left as it is.
    if (std::fabs(now) <= kMaskFlatTurn) now = 0.0;
    // With click (0, 0) and kept (10, 10), the kept direction is π/4. Current (0, 10) gives π/2 -
    // π/4 = π/4; current (10, 0) gives -π/4. fmod keeps the minus sign, so 2π is added, giving
    // 7π/4.
    double angle = std::fmod(now - keptDirection, kTwoPi);
    if (angle < 0) angle += kTwoPi;
    return angle;
}

QPainterPath turnedRectPath(const QRectF& r, const QPointF& pivot, double angle) {
    QTransform t;
    // QTransform applies the latest call first: points move so that the pivot is at the origin,
    // are turned, and move back. Changing the order of the calls would turn the shape about the
    // wrong point.
    t.translate(pivot.x(), pivot.y());
    t.rotateRadians(angle);
    t.translate(-pivot.x(), -pivot.y());
    QPainterPath path;
    path.addPolygon(t.map(QPolygonF(r)));
    path.closeSubpath();
    return path;
}

// ---- Raster ----------------------------------------------------------------------------------

QImage maskColourSwap(const QImage& image, QRgb source, QRgb destination) {
    if (image.isNull()) return {};
    const QImage in = asArgb(image);
    QImage out(in.size(), QImage::Format_ARGB32);
    for (int y = 0; y < in.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        // The comparison is exact, alpha included, and is not a symmetric swap: a third colour
        // also becomes source. With source red and destination transparent, red turns transparent
        // while white and transparent both turn red. On an image holding just the two colours, a
        // second pass restores the first.
        for (int x = 0; x < in.width(); ++x) to[x] = from[x] == source ? destination : source;
    }
    return out;
}

QImage renderMaskLayers(const QSize& picture, const QImage* plane, const std::vector<MaskLayer>& layers,
                        bool polarity) {
    // Nothing painted gives a null image whatever the polarity, so callers can tell "no mask" from
    // a mask that excludes nothing.
    if (picture.isEmpty() || (layers.empty() && (!plane || plane->isNull()))) return {};
    QImage out(picture, QImage::Format_ARGB32);
    // A new QImage has undefined contents, and the painter touches just the covered pixels, so the
    // fill has to come first.
    out.fill(kMaskInspected);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is swapped or returned.
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Scaled without smoothing, the plane brings no colours but its own two.
        if (plane && !plane->isNull()) p.drawImage(QRect(QPoint(0, 0), picture), *plane);
        const QColor red = QColor::fromRgba(kMaskExcluded);
        // Layers only add red and never erase it, so their order does not change the result. That
        // is why mousePressEvent can move a shape to the top freely.
        for (const MaskLayer& layer : layers) paintLayer(p, layer, red);
    }
    if (!polarity) return maskColourSwap(out, kMaskExcluded, kMaskInspected);
    return out;
}

GWorldPtr maskWorldOfRendering(const QImage& rendering) {
    if (rendering.isNull()) return nullptr;
    const QImage in = asArgb(rendering);
    // A QuickDraw Rect lists top, left, bottom, right, so the height comes before the width.
    const Rect bounds{0, 0, short(in.height()), short(in.width())};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || !world) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int y = 0; y < in.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        for (int x = 0; x < in.width(); ++x)
            store32(pixelAddress(pm, x, y), from[x] == kMaskExcluded ? 0u : kMaskWorldInspected);
    }
    return world;
}

QImage maskedPicture(const QImage& picture, const QImage& rendering) {
    if (picture.isNull() || rendering.isNull()) return picture;
    // The copy may share its pixels with the caller's picture. The non-const scanLine call below
    // detaches it, so the caller's image stays unchanged.
    QImage out = asArgb(picture);
    // Scaling to the picture's size, by default without smoothing or keeping proportions, gives
    // both images equal rows, which the loop below needs.
    const QImage mask = asArgb(rendering).scaled(out.size());
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < out.width(); ++x) row[x] = qRed(m[x]) != 0 ? 0u : (row[x] | 0xFF000000u);
    }
    return out;
}

QImage maskHatchTile() {
    QImage tile(4, 4, QImage::Format_ARGB32);
    tile.fill(0u);
    // Repeated as a brush, the diagonal joins into continuous slanted lines. They show through
    // wherever maskedPicture has made the picture transparent.
    for (int i = 0; i < 4; ++i) tile.setPixel(i, i, qRgba(0, 0, 0, 128));
    return tile;
}

// ---- The view --------------------------------------------------------------------------------

MaskEditView::MaskEditView(QWidget* parent) : QWidget(parent) {
    // Without mouse tracking, Qt reports moves just while a button is held, and the crosshair and
    // the anchor cursor would not follow the mouse. The focus policy lets the view receive the
    // delete keys.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 200);
}

void MaskEditView::setPenSizeButton(QPushButton* button) {
    // The button is not owned. It must outlive its use here, or be replaced by calling this with
    // null.
    mPenSize_ = button;
    if (mPenSize_) mPenSize_->setText(penSizeTitle(gPenSize));
}

void MaskEditView::setPenSize(int size) {
    gPenSize = std::clamp(size, 1, kMaskPenSizeMax);
    if (mPenSize_) mPenSize_->setText(penSizeTitle(gPenSize));
}

void MaskEditView::setMyImage(const QImage& image) {
    // Painting is off while the picture, plane and layers are being replaced, and is turned on
    // again before the update.
    drawEnable_ = false;
    // A deep copy, so later changes to the caller's pixel buffer do not reach the view.
    myImage_ = image.isNull() ? QImage() : image.copy();
    myMask_ = QImage();
    maskPlaneEnable_ = false;
    polarity_ = true;
    layers_.clear();
    myLineArray_.clear();
    dragging_ = false;
    drawEnable_ = true;
    update();
}

void MaskEditView::setMyMask(const QImage& image) {
    // Call this after setMyImage, which drops the plane. The mask may differ in size from the
    // picture, since rendering stretches it over the whole picture. The polarity is left as it is.
    myMask_ = QImage();
    maskPlaneEnable_ = false;
    layers_.clear();
    if (!image.isNull()) {
        // The shape was painted red on white: it becomes the inspected part, the rest excluded.
        myMask_ = maskColourSwap(image, kMaskExcluded, kMaskInspected);
        maskPlaneEnable_ = true;
    }
    update();
}

void MaskEditView::EditAction(int tag, int cell) {
    switch (tag) {
    case kMaskActionInvertClear:
        invertAndClear(cell);
        break;
    case kMaskActionTool:
        selectTool(cell);
        break;
    case kMaskActionPenSize:
        choosePenSize();
        break;
    default:
        break;
    }
}

void MaskEditView::selectTool(int cell) {
    // Cells are not layer modes: cell 1 is mode 1, cell 2 is mode 3, cell 3 is mode 4, and any
    // other cell is mode 2.
    switch (cell) {
    case kMaskCellOval:
        mytool_ = kMaskToolOval;
        break;
    case kMaskCellPen:
        mytool_ = kMaskToolPen;
        break;
    case kMaskCellLine:
        mytool_ = kMaskToolLine;
        break;
    default:
        mytool_ = kMaskToolRect;
        break;
    }
}

void MaskEditView::invertAndClear(int cell) {
    // Clearing keeps the picture, the polarity and the chosen tool.
    if (cell == kMaskCellClear) {
        layers_.clear();
        myMask_ = QImage();
        maskPlaneEnable_ = false;
    } else if (cell == kMaskCellInvert) {
        // With Option held, the invert cell toggles windingMode_ and leaves the plane and the
        // layers alone.
        if (input::inputState().keyDown(kMaskOptionKeyCode))
            switchWidingMode();
        else
            invertImageAndRender();
    }
    update();
}

void MaskEditView::invertImageAndRender() {
    // The rendering must be taken before the layers are cleared. It merges them into the plane, so
    // afterwards single shapes can no longer be resized or deleted. With nothing painted it is
    // null, and no plane is made.
    const QImage rendering = renderLayreArrayAndMaskToBitmap();
    if (!rendering.isNull()) {
        myMask_ = maskColourSwap(rendering, kMaskExcluded, kMaskInspected);
        layers_.clear();
        maskPlaneEnable_ = true;
    }
    update();
}

QImage MaskEditView::renderLayreArrayAndMaskToBitmap() const {
    if (myImage_.isNull()) return {};
    const QImage* plane = maskPlaneEnable_ && !myMask_.isNull() ? &myMask_ : nullptr;
    // Rendered at the picture's own size, so the mask does not depend on how large the view is.
    return renderMaskLayers(myImage_.size(), plane, layers_, polarity_);
}

GWorldPtr MaskEditView::getMaskGWorld() const {
    return maskWorldOfRendering(renderLayreArrayAndMaskToBitmap());
}

QSizeF MaskEditView::pictureSize() const {
    // The default QSizeF is -1 by -1, which maskImageRect answers with an empty rectangle.
    return myImage_.isNull() ? QSizeF() : QSizeF(myImage_.size());
}

QRectF MaskEditView::imageRect() const {
    // Worked out afresh from the current bounds on each call. Stored layers are in picture pixels,
    // so they stay in place when the view is resized.
    return maskImageRect(QRectF(rect()), pictureSize());
}

double MaskEditView::getMyPenWidth() const {
    const QRectF shown = imageRect();
    const QSizeF picture = pictureSize();
    if (shown.isEmpty() || picture.isEmpty()) return std::max(1, gPenSize);
    // A 400-pixel-wide picture shown 200 wide gives pen size 4 a width of 2. Pen size 1 would come
    // to 0.5 and is raised to 1 so that the preview stays visible.
    return std::max(1.0, gPenSize * shown.width() / picture.width());
}

const MaskLayer* MaskEditView::pathObjectForResize() const {
    if (layers_.empty() || !isShapeLayer(layers_.back())) return nullptr;
    // The pointer goes into layers_, so it must not be kept across an insertion or removal.
    return &layers_.back();
}

QRectF MaskEditView::shownRectOf(const MaskLayer& layer) const {
    // A turned rectangle is framed by its upright bounds, so its anchors sit on that frame and not
    // on the shape's own corners.
    return recalcurateRect(layer.path.boundingRect(), imageRect(), pictureSize());
}

int MaskEditView::pointInPathObject(const QPointF& p) const {
    const MaskLayer* layer = pathObjectForResize();
    return layer ? anchorAt(shownRectOf(*layer), p) : kMaskAnchorNone;
}

void MaskEditView::drawAndStoreLayer(const QRectF& drag, int tool) {
    const QRectF shown = imageRect();
    const QRectF whole(QPointF(0, 0), pictureSize());
    QPainterPath path;
    // Turning happens in view coordinates with the values the preview used, so the stored shape
    // matches what was shown. rotateRect_ holds the size at the moment Option went down.
    if (rotation_)
        path = turnedRectPath(rotateRect_, clickPt_, rotateRad_);
    else
        path = shapePath(drag, tool);
    path = maskMapPath(path, shown, whole);
    const QRectF bounds = path.boundingRect();
    // This limit is in picture pixels, unlike the one in mouseUp. With the picture enlarged four
    // times, a drag 3 view points wide passes there but is 0.75 pixel here and is dropped.
    if (bounds.width() < 1 || bounds.height() < 1) return;
    layers_.push_back(MaskLayer{path, tool, gPenSize});
}

// ---- Drawing ---------------------------------------------------------------------------------

void MaskEditView::paintEvent(QPaintEvent*) {
    if (!drawEnable_ || myImage_.isNull()) return;
    QPainter p(this);
    const QRectF frame =
        QRectF(rect()).adjusted(kMaskViewInset, kMaskViewInset, -kMaskViewInset, -kMaskViewInset);
    p.fillRect(frame, QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    // Clipping keeps anchors and turned previews from being drawn into the margin.
    p.setClipRect(frame);
    const QRectF shown = imageRect();
    // The hatch goes down first, because the picture drawn over it has holes where parts are
    // excluded.
    p.fillRect(shown, QBrush(maskHatchTile()));
    const QImage rendering = renderLayreArrayAndMaskToBitmap();
    p.drawImage(shown, maskedPicture(myImage_, rendering));

    if (!dragging_) {
        if (const MaskLayer* layer = pathObjectForResize()) {
            const QRectF r = shownRectOf(*layer);
            p.setPen(QPen(kMaskAnchorColour, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            const auto squares = anchorBounds(r);
            for (int a = 0; a < 9; ++a)
                if (a != kMaskAnchorCentre) p.drawRect(squares[std::size_t(a)]);
        }
        // The crosshair appears when the mouse has moved since the last paint, so a repaint for
        // another reason draws without it.
        if (mouseLocation_ != lastMouseLocation_ && shown.contains(mouseLocation_)) {
            p.setPen(QPen(Qt::red, 1));
            p.drawLine(QPointF(shown.left(), mouseLocation_.y()), QPointF(shown.right(), mouseLocation_.y()));
            p.drawLine(QPointF(mouseLocation_.x(), shown.top()), QPointF(mouseLocation_.x(), shown.bottom()));
        }
        lastMouseLocation_ = mouseLocation_;
        return;
    }
    // A shape drag without area yet, such as just after the press, has nothing to preview. Lines
    // and strokes are drawn from their own points and do not depend on draggingRect_.
    if (draggingRect_.isEmpty() && mytool_ != kMaskToolLine && mytool_ != kMaskToolPen) return;
    const QColor preview = QColor::fromRgba(kMaskPreview);
    switch (mytool_) {
    case kMaskToolOval:
    case kMaskToolRect:
        // A shape being resized is previewed in its own mode and not the chosen tool's: an oval
        // stays an oval while the rectangle tool is selected.
        if (rotation_)
            fillLayer(p, turnedRectPath(rotateRect_, clickPt_, rotateRad_), preview);
        else
            fillLayer(p,
                      shapePath(draggingRect_, dragAnchor_ != kMaskAnchorNone && pathObjectForResize()
                                                   ? pathObjectForResize()->mode
                                                   : mytool_),
                      preview);
        break;
    case kMaskToolPen: {
        QPainterPath stroke;
        if (!myLineArray_.empty()) {
            stroke.moveTo(myLineArray_.front());
            for (const QPointF& pt : myLineArray_) stroke.lineTo(pt);
        }
        // The layer here is just a carrier for the path and the cap style. Its pen size of 0 is
        // not read, since the width is passed separately.
        strokeLayer(p, MaskLayer{stroke, kMaskToolPen, 0}, preview, getMyPenWidth());
        break;
    }
    case kMaskToolLine: {
        QPainterPath line;
        line.moveTo(clickPt_);
        line.lineTo(draggingPoint_);
        strokeLayer(p, MaskLayer{line, kMaskToolLine, 0}, preview, getMyPenWidth());
        break;
    }
    default:
        break;
    }
    if (dragAnchor_ != kMaskAnchorNone) {
        p.setPen(QPen(kMaskAnchorColour, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(draggingRect_);
        const auto squares = anchorBounds(draggingRect_);
        for (int a = 0; a < 9; ++a)
            if (a != kMaskAnchorCentre) p.drawRect(squares[std::size_t(a)]);
    }
    lastMouseLocation_ = mouseLocation_;
}

// ---- Mouse and keys --------------------------------------------------------------------------

void MaskEditView::mouseHover(const QPointF& p) {
    mouseLocation_ = p;
    anchorLocation_ = pointInPathObject(p);
    setCursor(anchorLocation_ != kMaskAnchorNone ? Qt::CrossCursor : Qt::ArrowCursor);
    update();
}

void MaskEditView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || myImage_.isNull()) return;
    const QPointF p = event->position();
    // Counts the moves of this drag, so that mouseUp can tell a plain click from a drag.
    draggingCount_ = 0;
    rotation_ = false;
    rotateRad_ = 0;
    anchorLocation_ = pointInPathObject(p);
    // Anchors of the newest shape are tested first, so a shape lying beneath cannot take the
    // press.
    if (anchorLocation_ == kMaskAnchorNone && layers_.size() >= 2) {
        // A click on an older shape brings it to the top, so that its anchors can be reached.
        for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
            // The search runs from newest to oldest and tests the shown bounds, not the exact
            // outline. Once a shape is picked the press is used up and no drag starts; a second
            // press can then take one of its anchors.
            if (!isShapeLayer(*it) || !shownRectOf(*it).contains(p)) continue;
            MaskLayer picked = *it;
            // A reverse iterator's base() points one element further on, so the next one's base()
            // is the picked layer itself. The layer was copied first, because erasing ends the
            // iterator's validity.
            layers_.erase(std::next(it).base());
            layers_.push_back(std::move(picked));
            update();
            return;
        }
    }
    dragging_ = true;
    dragAnchor_ = anchorLocation_;
    // Dereferencing is allowed here because an anchor is reported only when the newest layer is a
    // shape.
    resizeFrom_ = dragAnchor_ != kMaskAnchorNone ? shownRectOf(*pathObjectForResize()) : QRectF();
    clickPt_ = p;
    draggingPoint_ = p;
    draggingRect_ = QRectF();
    myLineArray_.clear();
    // The press point opens the stroke; mouseUp relies on the list having at least one point.
    if (mytool_ == kMaskToolPen && dragAnchor_ == kMaskAnchorNone) myLineArray_.push_back(p);
}

void MaskEditView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        mouseHover(event->position());
        return;
    }
    mouseDragged(event->position(), (event->modifiers() & Qt::AltModifier) != 0);
}

void MaskEditView::mouseDragged(const QPointF& p, bool option) {
    ++draggingCount_;
    draggingPoint_ = p;
    mouseLocation_ = p;
    if (dragAnchor_ != kMaskAnchorNone) {
        // The offset is taken from the press point and applied to the rectangle as it was then, so
        // the outward rounding does not add up from move to move.
        draggingRect_ =
            maskRoundOut(resizeRect(resizeFrom_, p.x() - clickPt_.x(), p.y() - clickPt_.y(), dragAnchor_));
    } else if (mytool_ == kMaskToolPen) {
        myLineArray_.push_back(p);
    } else if (mytool_ == kMaskToolLine) {
        draggingRect_ = QRectF(clickPt_, QSizeF(1, 1));
    } else {
        if (mytool_ == kMaskToolRect && option) {
            // The first move with Option held freezes the current rectangle and mouse position;
            // later moves turn that rectangle about the press point. Releasing Option during the
            // drag returns to plain sizing from the press point to the mouse.
            if (!rotation_) {
                rotation_ = true;
                rotateRect_ = draggingRect_;
                rotateKeptPoint_ = p;
                rotateRad_ = 0;
            }
            rotateRad_ = maskTurnAngle(clickPt_, rotateKeptPoint_, p, rotateRad_);
        } else {
            rotation_ = false;
            rotateRad_ = 0;
            draggingRect_ = maskFitRect(QRectF(clickPt_, p));
        }
    }
    update();
}

void MaskEditView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return;
    mouseUp();
}

void MaskEditView::mouseUp() {
    const QRectF shown = imageRect();
    const QRectF whole(QPointF(0, 0), pictureSize());
    // A press and release without a move stores nothing, with the pen as well.
    if (draggingCount_ > 0) {
        if (dragAnchor_ != kMaskAnchorNone) {
            // The resized shape takes the place of the newest one, keeping its mode; a turned
            // rectangle becomes a plain one of the resized bounds.
            if (const MaskLayer* layer = pathObjectForResize();
                layer && draggingRect_.width() >= 1 && draggingRect_.height() >= 1) {
                // Mode and pen size are copied out first, because the assignment below overwrites
                // the layer the pointer refers to.
                const int mode = layer->mode;
                const int size = layer->penSize;
                QPainterPath path = maskMapPath(shapePath(draggingRect_, mode), shown, whole);
                // A result under one picture pixel on either side is dropped, and the shape keeps
                // its former size.
                if (path.boundingRect().width() >= 1 && path.boundingRect().height() >= 1)
                    layers_.back() = MaskLayer{path, mode, size};
            }
        } else if (mytool_ == kMaskToolLine) {
            QPainterPath line;
            line.moveTo(clickPt_);
            line.lineTo(draggingPoint_);
            layers_.push_back(MaskLayer{maskMapPath(line, shown, whole), kMaskToolLine, gPenSize});
        } else if (mytool_ == kMaskToolPen) {
            QPainterPath stroke;
            stroke.moveTo(myLineArray_.front());
            for (std::size_t i = 1; i < myLineArray_.size(); ++i) stroke.lineTo(myLineArray_[i]);
            // A closing zero-length segment, so that a stroke that never left its point leaves a dot.
            stroke.lineTo(myLineArray_.back());
            layers_.push_back(MaskLayer{maskMapPath(stroke, shown, whole), kMaskToolPen, gPenSize});
        } else if ((draggingRect_.width() >= 1 && draggingRect_.height() >= 1) || rotation_) {
            drawAndStoreLayer(draggingRect_, mytool_);
        }
    }
    // The state is reset last, since drawAndStoreLayer still reads the rotation values.
    rotation_ = false;
    rotateRad_ = 0;
    dragging_ = false;
    dragAnchor_ = kMaskAnchorNone;
    myLineArray_.clear();
    draggingRect_ = QRectF();
    update();
}

void MaskEditView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        // Removes the newest layer of whatever kind. The plane is not a layer and stays.
        if (!layers_.empty()) layers_.pop_back();
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MaskEditView::choosePenSize() {
    // The menu can live on the stack because exec does not return until it is closed, and a chosen
    // size is applied through the connected action.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("penSizeMenu"));
    for (int size = 1; size <= kMaskPenSizeMax; ++size) {
        QAction* item = menu.addAction(penSizeTitle(size));
        item->setData(size);
        item->setCheckable(true);
        item->setChecked(size == gPenSize);
        QObject::connect(item, &QAction::triggered, this, [this, size] { setPenSize(size); });
    }
    const QPoint at = mPenSize_ ? mPenSize_->mapToGlobal(QPoint(0, mPenSize_->height())) : QCursor::pos();
    menu.exec(at);
}

} // namespace q7n::stampkinds
