// The image view and its layers: drawing, paths and the edit layer's mouse state machine.
//
// Coordinates: "view coordinates" have their origin at the layer's bottom-left corner with y
// growing upward, as the stored rectangles do; the Qt events are flipped into them before they
// reach the state machine, and every rectangle is flipped back only for painting. Paths and the
// track rectangle are in image coordinates (the superview's image bounds) at all times: the
// rectangle dragged in view coordinates is mapped into the image (and clipped to it) as it moves,
// so that a rectangle dragged wholly off the image is empty and is deleted on release.
#include "checks/chip/panels/chip_draw_image_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "checks/chip/chip_drawing.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/panels/bezier_path_qt.h"

namespace q7n::chip {
namespace {

constexpr float kGreyBezelInset = 8;
// The grow of a path's view rectangle that a click still selects.
constexpr float kPickSlop = 2;
// The centre mark: a circle of this diameter and a cross reaching this far beyond it.
constexpr qreal kMarkDiameter = 12, kMarkReach = 8;
// The message's plate grows this much around the text's rectangle.
constexpr qreal kMessagePadH = 20, kMessagePadV = 5;

NSRect nsRect(const QRectF& r) {
    return NSMakeRect(float(r.x()), float(r.y()), float(r.width()), float(r.height()));
}
QRectF qRect(const NSRect& r) {
    return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height);
}
NSPoint nsPoint(QPointF p) {
    return NSMakePoint(float(p.x()), float(p.y()));
}

// The intersection of two rectangles; zero when they do not overlap or either is empty.
NSRect intersection(const NSRect& a, const NSRect& b) {
    if (NSIsEmptyRect(a) || NSIsEmptyRect(b)) return NSRect{};
    const float x0 = std::max(NSMinX(a), NSMinX(b)), x1 = std::min(NSMaxX(a), NSMaxX(b));
    const float y0 = std::max(NSMinY(a), NSMinY(b)), y1 = std::min(NSMaxY(a), NSMaxY(b));
    if (!(x1 > x0) || !(y1 > y0)) return NSRect{};
    return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}

Qt::CursorShape cursorOfPart(int part) {
    switch (part) {
    case kRectPartMove:
        return Qt::CrossCursor;
    case kRectPartMidMaxY:
    case kRectPartMidMinY:
        return Qt::SizeVerCursor;
    case kRectPartMaxXMid:
    case kRectPartMinXMid:
        return Qt::SizeHorCursor;
    case kRectPartMaxXMaxY:
    case kRectPartMinXMinY:
        return Qt::SizeBDiagCursor;
    case kRectPartMinXMaxY:
    case kRectPartMaxXMinY:
        return Qt::SizeFDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// The editor's profile graph of the last electrode search, drawn by the chip drawing into a
// transparent offscreen port of the layer's size and returned as an image of the same size.
QImage samplingGraph(const QSize& size, const NSRect& drawRect) {
    if (size.isEmpty()) return {};
    const Rect bounds{0, 0, short(size.height()), short(size.width())};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || !world) return {};
    PixMapHandle pm = GetGWorldPixMap(world);
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    std::fill(base, base + rowBytes * size.height(), UInt8(0));
    {
        const q7n::qd::SavedGWorld saved(world);
        const Rect graph = NSRect2Rect(drawRect, float(size.height()));
        drawSamplingInfo(&graph);
    }
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        const UInt8* row = base + y * rowBytes;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            out[x] = qRgba(row[4 * x + 1], row[4 * x + 2], row[4 * x + 3], row[4 * x]);
    }
    DisposeGWorld(world);
    return image;
}

} // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

void ImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

// The camera image fitted proportionally (enlarged as well) and centred, as the layers map it.
void ImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    NSRect frame = NSMakeRect(0, 0, float(width()), float(height()));
    if (greyBezel_) frame = NSInsetRect(frame, kGreyBezelInset, kGreyBezelInset);
    const NSRect fitted =
        NSProportionalRect(frame, NSMakeRect(0, 0, float(image_.width()), float(image_.height())), false);
    QPainter p(this);
    p.drawImage(ui::toQRectF(fitted, height()), image_);
}

DrawImageView::DrawImageView(QWidget* parent) : ImageView(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
}

void DrawImageView::clear() {
    setImage(QImage());
    trackRect = QRectF();
    pathList.clear();
    selectedPath = -1;
    update();
}

void DrawImageView::addPathRect(const QRectF& rect, const std::optional<QColor>& color, bool isFill) {
    addPathRect(rect, color, isFill, false);
}

void DrawImageView::addPathRect(const QRectF& rect, const std::optional<QColor>& color, bool isFill,
                                bool selectable) {
    ChipPath path;
    path.rect = rect;
    path.sel = 1;
    path.color = color.value_or(QColor(Qt::blue));
    path.isFill = isFill;
    path.selectable = selectable;
    pathList.push_back(path);
}

void DrawImageView::removePath() {
    trackRect = QRectF();
    pathList.clear();
    selectedPath = -1;
    update();
}

void DrawImageView::removeUnSelectablePath() {
    std::erase_if(pathList, [](const ChipPath& p) { return !p.selectable; });
    selectedPath = -1;
}

void DrawImageView::setMessage(const std::optional<QString>& text) {
    message = text;
}

QRectF DrawImageView::getViewRect(QRectF* imageRect, QRectF* drawRect) const {
    const auto* host = dynamic_cast<const ImageView*>(parentWidget());
    NSRect frame = NSMakeRect(0, 0, float(width()), float(height()));
    if (host && host->greyBezel()) frame = NSInsetRect(frame, kGreyBezelInset, kGreyBezelInset);
    NSRect image = frame, draw = frame;
    if (host && !host->image().isNull()) {
        image = NSMakeRect(0, 0, float(host->image().width()), float(host->image().height()));
        draw = NSProportionalRect(frame, image, false);
    }
    if (imageRect) *imageRect = qRect(image);
    if (drawRect) *drawRect = qRect(draw);
    return qRect(frame);
}

QRectF DrawImageView::view2ImageRect(const QRectF& viewRect) const {
    QRectF image, draw;
    getViewRect(&image, &draw);
    return qRect(intersection(NSMapRect(nsRect(viewRect), nsRect(draw), nsRect(image)), nsRect(image)));
}

// A path's rectangle in view coordinates.
static QRectF viewRectOf(const DrawImageView& view, const QRectF& imageRect) {
    QRectF image, draw;
    view.getViewRect(&image, &draw);
    return qRect(NSMapRect(nsRect(imageRect), nsRect(image), nsRect(draw)));
}

void DrawImageView::mouseMoved(QPointF where) {
    if (pathList.empty()) return;
    selectedPath = -1;
    rect_anchor = 0;
    for (std::size_t i = 0; i < pathList.size(); ++i) {
        const ChipPath& path = pathList[i];
        if (!path.selectable || path.sel == 0) continue;
        rect_anchor = NSGetRectPart(nsRect(viewRectOf(*this, path.rect)), nsPoint(where));
        if (rect_anchor != kRectPartNone) selectedPath = int(i);
    }
    setCursor(cursorOfPart(selectedPath >= 0 ? rect_anchor : kRectPartNone));
}

void DrawImageView::mouseDown(QPointF where) {
    mouseDownLoc = where;
    if (pathList.empty()) return;
    for (ChipPath& path : pathList) path.sel = 0;
    auto grab = [this](int index) {
        ChipPath& path = pathList[std::size_t(index)];
        path.viewrect = viewRectOf(*this, path.rect);
        path.sel = 2;
        trackRect = view2ImageRect(qRect(NSFitRect(nsRect(path.viewrect))));
    };
    if (selectedPath >= 0 && selectedPath < int(pathList.size())) {
        grab(selectedPath);
    } else {
        for (std::size_t i = 0; i < pathList.size(); ++i) {
            const ChipPath& path = pathList[i];
            if (!path.selectable) continue;
            const NSRect grown = NSInsetRect(nsRect(viewRectOf(*this, path.rect)), -kPickSlop, -kPickSlop);
            if (!NSPointInRect(nsPoint(where), grown)) continue;
            selectedPath = int(i);
            grab(selectedPath);
            repaint();
            break;
        }
    }
    update();
}

void DrawImageView::mouseDragged(QPointF where) {
    if (selectedPath < 0 || selectedPath >= int(pathList.size())) return;
    const ChipPath& path = pathList[std::size_t(selectedPath)];
    const NSSize by = NSMakeSize(float(where.x() - mouseDownLoc.x()), float(where.y() - mouseDownLoc.y()));
    const bool stretching = rect_anchor > kRectPartMove;
    const int move = kRectPartMove;
    const NSRect dragged = NSStretchRect(nsRect(path.viewrect), by, stretching ? &rect_anchor : &move);
    trackRect = view2ImageRect(qRect(dragged));
    if (!stretching) setCursor(trackRect.isEmpty() ? Qt::ForbiddenCursor : Qt::ClosedHandCursor);
    update();
}

void DrawImageView::mouseUp(QPointF) {
    if (selectedPath >= 0 && selectedPath < int(pathList.size())) {
        if (trackRect.isEmpty()) {
            // Released empty (dragged off the image or squeezed flat): the path goes away.
            pathList.erase(pathList.begin() + selectedPath);
            selectedPath = -1;
        } else {
            ChipPath& path = pathList[std::size_t(selectedPath)];
            path.rect = trackRect;
            path.sel = 1;
        }
        setCursor(Qt::ArrowCursor);
    } else if (!trackRect.isEmpty()) {
        ChipPath path;
        path.rect = trackRect;
        path.sel = 1;
        path.color = QColor(255, 165, 0);
        path.selectable = true;
        pathList.push_back(path);
    }
    trackRect = QRectF();
    update();
}

void DrawImageView::paintEvent(QPaintEvent*) {
    QRectF imageRect, drawRect;
    const QRectF frame = getViewRect(&imageRect, &drawRect);
    const qreal h = height();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(alphaValue);
    const QRectF drawArea = ui::toQRectF(nsRect(drawRect), h);
    if (!image().isNull()) p.drawImage(drawArea, image());
    p.setClipRect(ui::toQRectF(nsRect(frame), h));
    auto mapped = [&](const QRectF& r) {
        return ui::toQRectF(NSMapRect(nsRect(r), nsRect(imageRect), nsRect(drawRect)), h);
    };

    if (itemForView == 2 && !trackRect.isEmpty()) {
        p.save();
        QPen dash(Qt::white, 1.0, Qt::CustomDashLine);
        dash.setDashPattern({1, 1});
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        p.drawRect(mapped(trackRect));
        p.restore();
    }

    for (const ChipPath& path : pathList) {
        const QRectF r = mapped(path.rect);
        const qreal width = path.sel == 2 ? 1.0 : 2.0;
        // The shadow: offset right and down, softened by a second, wider stroke.
        for (int pass = 0; pass < 2; ++pass) {
            const bool shadow = pass == 0;
            const QRectF at = shadow ? r.translated(1, 2) : r;
            p.setPen(QPen(shadow ? QColor(0, 0, 0, 90) : path.color, shadow ? width + 2 : width));
            p.setBrush(Qt::NoBrush);
            if (path.isFill) {
                const QPointF c = at.center();
                const qreal radius = kMarkDiameter / 2, arm = radius + kMarkReach;
                p.setPen(QPen(p.pen().color(), shadow ? 3.0 : 1.0));
                p.drawEllipse(c, radius, radius);
                p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
                p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
            } else {
                p.drawRect(at);
            }
        }
        if (path.isFill || itemForView != 2 || path.sel == 0) continue;
        NSRect handles[8];
        GetCornerHandleNSRect(NSMapRect(nsRect(path.rect), nsRect(imageRect), nsRect(drawRect)), handles);
        p.setPen(QPen(path.color, 1.0));
        p.setBrush(Qt::white);
        for (const NSRect& handle : handles) p.drawEllipse(ui::toQRectF(handle, h));
    }

    if (itemForView != 1) return;
    p.setClipping(false);
    const QImage graph = samplingGraph(size(), nsRect(drawRect));
    if (!graph.isNull()) p.drawImage(QPointF(0, 0), graph);
    if (!message || message->isEmpty()) return;
    QFont font("Helvetica");
    font.setBold(true);
    font.setPointSize(16);
    p.setFont(font);
    const QRectF text = p.boundingRect(QRectF(rect()), Qt::AlignCenter, *message);
    const QRectF plate = text.adjusted(-kMessagePadH, -kMessagePadV, kMessagePadH, kMessagePadV);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 128));
    p.drawRoundedRect(plate, 20, plate.height() / 2);
    p.setPen(QColor(255, 0, 0, 230));
    p.drawText(QRectF(rect()), Qt::AlignCenter, *message);
}

// Only the edit layer takes the mouse; the event positions are flipped into view coordinates.
void DrawImageView::mousePressEvent(QMouseEvent* event) {
    if (!editable) return event->ignore();
    mouseDown(QPointF(event->position().x(), height() - event->position().y()));
}

void DrawImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!editable) return event->ignore();
    const QPointF where(event->position().x(), height() - event->position().y());
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(where);
    else
        mouseMoved(where);
}

void DrawImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (!editable) return event->ignore();
    mouseUp(QPointF(event->position().x(), height() - event->position().y()));
}

} // namespace q7n::chip
