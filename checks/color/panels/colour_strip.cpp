/*
 * Draws a row of replacement-colour entries as tiles, each a picture with a colour bar beside it,
 * and lets the user pick one, scroll the row and drag a colour out. paintEvent starts with layOut,
 * which turns the scroller's value into a first tile, gives every entry its rectangle and reports
 * the new counts back to the scroller. Mouse presses are tested against those stored rectangles,
 * so hits follow the last drawing. A press arms a drag through seldc_ and dragged_, and
 * mouseMoveEvent turns it into a swatch for the clipboard and the drag. The free strip functions
 * hold the geometry and need no widget.
 */
#include "checks/color/panels/colour_strip.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/cocoa/bitmap_image.h"
#include "platform/toolbox/pictures.h"
#include "ui/panels/scrollers.h"
#include "ui/panels/small_control_widgets.h"
#include "ui/qt_images.h"

namespace q7n::color {

namespace {

// The colour bar beside a tile's picture, and the gap between tiles.
constexpr int kBarWidth = 16;
constexpr int kTileGap = 2;
// Must stay above 0: stripTileFits reads x > 0 as "not scrolled off to the left", so a margin of 0
// would hide the first tile too.
constexpr int kStripMargin = 2;
// The strip's height less the picture square.
constexpr int kSideLoss = 15;

// One starter shared by all strips; while it is empty, mouseMoveEvent runs an ordinary QDrag.
HorizontalPicList::DragStarter& dragStarter() {
    static HorizontalPicList::DragStarter starter;
    return starter;
}

// Black stands for "no colour": the tile's bar shows the pattern instead, and the entry gives no
// swatch to drag.
bool isBlack(const ReplaceColorListEntry& e) {
    return e.red == 0 && e.green == 0 && e.blue == 0;
}

QColor entryColor(const ReplaceColorListEntry& e) {
    return QColor::fromRgba64(e.red, e.green, e.blue, 0xFFFF);
}

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The toolkit may have no TIFF writer: the system's own bitmap writes it.
QByteArray tiffOf(const QImage& image) {
    // Rows are copied one at a time at width * 3 bytes because QImage pads its scan lines to 4
    // bytes: a row 5 pixels wide uses 15 bytes but occupies 16.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    auto bitmap = NSBitmapImageRep::make(rgb.width(), rgb.height(), 3, 0);
    if (!bitmap) return {};
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(bitmap->row(y), rgb.constScanLine(y), std::size_t(rgb.width()) * 3);
    NSImage holder(NSSize{float(rgb.width()), float(rgb.height())});
    holder.addRepresentation(bitmap);
    const auto tiff = holder.TIFFRepresentation();
    if (!tiff) return {};
    return QByteArray(reinterpret_cast<const char*>(tiff->data()), qsizetype(tiff->size()));
}

} // namespace

int stripTileSide(int height) {
    return height - kSideLoss;
}

// With height 75 the side is 60, so tiles are 76 wide and start 78 apart: i = 2 with first = 1
// lies at x = 80. Tiles before first get a negative x.
QRect stripTileRect(int i, int first, int height) {
    const int s = stripTileSide(height);
    return QRect(kStripMargin + (i - first) * (s + kBarWidth + kTileGap), kStripMargin, s + kBarWidth, s);
}

// The value acts as a fraction of the hidden tiles: 0.5 with 5 hidden gives 2.5, rounded to 3. The
// result is not limited here; layOut does that.
int stripFirstVisible(bool scrollerShown, double value, int hidden) {
    if (!scrollerShown || value == 0) return 0;
    return int(std::lround(value * hidden));
}

// Counts the whole tiles that fit from the left edge. At height 75 the right edges are 78, 156 and
// 234, so a width of 240 holds 3 but a width of 234 only 2, as the edge must lie strictly inside.
// A height of 15 or less leaves no side and gives 0.
int stripCapacity(int width, int height) {
    int n = 0;
    while (stripTileSide(height) > 0 && stripTileFits(stripTileRect(n, 0, height), width)) ++n;
    return n;
}

bool stripTileFits(QRect tile, int width) {
    return tile.x() > 0 && tile.x() + tile.width() < width;
}

QImage stripPatternImage() {
    // Built on the first call and kept; without the named image, an 8 by 8 checker of 4-pixel
    // squares takes its place.
    static const QImage pattern = [] {
        QImage image = ui::qtNamedImage(kStripPatternImage);
        if (!image.isNull()) return image;
        image = QImage(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                image.setPixel(x, y, ((x / 4 + y / 4) % 2) ? 0xFFC8C8C8u : 0xFFECECECu);
        return image;
    }();
    return pattern;
}

// A null or emptied handle, or a picture that cannot be decoded, gives a null image, which
// tileImage replaces with the pattern. The decoded bytes run alpha, red, green, blue; the alpha at
// in[0] is skipped.
QImage pictureImage(PicHandle picture) {
    if (picture == nullptr || *picture == nullptr) return {};
    // Decoded straight into the toolkit's image: the strip draws every tile on each redraw.
    const auto argb = qd::decodePicture(qd::handleBytes(reinterpret_cast<Handle>(picture)));
    if (!argb || argb->width <= 0 || argb->height <= 0) return {};
    QImage out(int(argb->width), int(argb->height), QImage::Format_ARGB32);
    for (long y = 0; y < argb->height; ++y) {
        const std::uint8_t* in = argb->row(y);
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(int(y)));
        // Pictures show opaque.
        for (long x = 0; x < argb->width; ++x, in += 4) to[x] = qRgb(in[1], in[2], in[3]);
    }
    return out;
}

HorizontalPicList::HorizontalPicList(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

HorizontalPicList::~HorizontalPicList() {
    // The scroller would otherwise keep a pointer to the destroyed strip as its target.
    if (mScroller_ != nullptr) mScroller_->setTarget_(nullptr);
}

// The new tiles have empty rectangles until the next layOut, so no press hits them before a
// redraw, and this method does not ask for one. The picture handles are copied, not the pictures,
// which must therefore outlive their use here.
void HorizontalPicList::setMArray(const std::vector<ReplaceColorListEntry>& list) {
    mArray_.clear();
    mArray_.reserve(list.size());
    for (const ReplaceColorListEntry& e : list) mArray_.push_back(StripEntry{e, {}, 0, 0, 0});
    if (seldc_ >= int(mArray_.size())) seldc_ = -1;
}

void HorizontalPicList::setMScroller(ui::MyScroller* scroller) {
    mScroller_ = scroller;
    if (scroller != nullptr) connect(scroller, &QScrollBar::valueChanged, this, [this] { update(); });
}

void HorizontalPicList::SetScrollerAction() {
    update();
}

void HorizontalPicList::selectOnly(int index) {
    for (int i = 0; i < int(mArray_.size()); ++i) mArray_[std::size_t(i)].entry.select = i == index;
}

void HorizontalPicList::layOut() {
    const int h = height();
    // isHidden is true only for a scroller hidden explicitly, not for one whose window is merely
    // not shown yet.
    const bool shown = mScroller_ != nullptr && !mScroller_->isHidden();
    first_ =
        shown ? stripFirstVisible(true, mScroller_->doubleValue(), int(mScroller_->invisible_real())) : 0;
    // The scroller's value counts the hidden tiles of the last drawing: after the list shrank it
    // may point past the end, which would hide every tile with nothing left to scroll back by.
    first_ = std::clamp(first_, 0, std::max(0, int(mArray_.size()) - stripCapacity(width(), h)));
    // Tiles off either end count as hidden, so visible_ + hidden_ is always the list's size.
    visible_ = hidden_ = 0;
    for (int i = 0; i < int(mArray_.size()); ++i) {
        StripEntry& e = mArray_[std::size_t(i)];
        e.viewRect = stripTileRect(i, first_, h);
        if (stripTileFits(e.viewRect, width()))
            ++visible_;
        else
            ++hidden_;
        e.red_ = float(e.entry.red / 65535.0);
        e.green_ = float(e.entry.green / 65535.0);
        e.blue_ = float(e.entry.blue / 65535.0);
    }
    if (mScroller_ == nullptr) return;
    // The target is taken only when the scroller has none, so this is done once and not on each
    // redraw.
    if (mScroller_->target_() == nullptr) {
        mScroller_->setTarget_(this);
        mScroller_->setTheAction_([](QObject* target, double) {
            if (auto* strip = dynamic_cast<HorizontalPicList*>(target)) strip->SetScrollerAction();
        });
    }
    mScroller_->setParam(double(mArray_.size()), double(visible_), double(first_), double(hidden_));
}

// Needs a positive side, which paintEvent checks. The picture keeps its proportions at the top
// left: 200 by 100 in a side of 60 becomes 60 by 30, with white below.
QImage HorizontalPicList::tileImage(const StripEntry& e, int side) const {
    QImage tile(side + kBarWidth, side, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::white);
    QPainter p(&tile);
    const QBrush pattern(stripPatternImage());
    const QImage picture = pictureImage(e.entry.pic);
    if (!picture.isNull()) {
        const QSize fitted = picture.size().scaled(side, side, Qt::KeepAspectRatio);
        p.drawImage(QRect(QPoint(0, 0), fitted), picture);
    } else {
        p.fillRect(QRect(0, 0, side, side), pattern);
    }
    const QRect bar(side, 0, kBarWidth, side);
    const QRect inner = bar.adjusted(1, 1, -1, -1);
    if (isBlack(e.entry))
        p.fillRect(inner, pattern);
    else
        p.fillRect(inner, entryColor(e.entry));
    p.setPen(QPen(Qt::black, 1));
    // drawRect's outline reaches one pixel beyond the given width and height, hence the shrinking
    // by 1.
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    return tile;
}

void HorizontalPicList::paintEvent(QPaintEvent*) {
    // Must come first: the drawing below uses the rectangles it sets.
    layOut();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const int side = stripTileSide(height());
    const QColor focus = palette().color(QPalette::Highlight);
    for (const StripEntry& e : mArray_) {
        if (!stripTileFits(e.viewRect, width()) || side <= 0) continue;
        p.drawImage(e.viewRect.topLeft(), tileImage(e, side));
        if (e.entry.select) {
            p.setPen(QPen(focus, 3));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(e.viewRect), 3, 3);
        } else {
            p.setPen(QPen(Qt::gray, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(e.viewRect));
        }
    }
    const QRectF r(rect());
    if (flag_ & kReplaceFlagPreview) {
        p.setPen(QPen(QColor(255, 0, 0, 128), 3));
        p.drawLine(QPointF(r.left(), r.top() + 10), QPointF(r.right(), r.top() + 10));
    }
    // Painted after the tiles and the preview line, so it dims both.
    if (flag_ & kReplaceFlagOff) p.fillRect(r, QColor(0, 0, 0, 128));
    p.setPen(QPen(QColor(0, 0, 0, 77), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -5.5));
}

int HorizontalPicList::entryAt(QPoint p) const {
    for (int i = 0; i < int(mArray_.size()); ++i)
        if (mArray_[std::size_t(i)].viewRect.contains(p)) return i;
    return -1;
}

// A press outside the tiles clears only the drag candidate; the marked entry stays marked. A
// double click also calls onSelect before onDoubleClick and never arms a drag.
void HorizontalPicList::press(QPoint p, bool doubleClick) {
    seldc_ = -1;
    mouseDownLoc_ = p;
    const int i = entryAt(p);
    if (i < 0) return;
    selectOnly(i);
    update();
    if (onSelect) onSelect(i);
    if (doubleClick) {
        seldc_ = -1;
        if (onDoubleClick) onDoubleClick();
        return;
    }
    // Set after onSelect, which may have replaced the list with a shorter one; mouseMoveEvent
    // therefore checks the index again.
    seldc_ = i;
    dragged_ = true;
}

void HorizontalPicList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    press(event->position().toPoint(), false);
}

void HorizontalPicList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    press(event->position().toPoint(), true);
}

QImage HorizontalPicList::swatchFor(const StripEntry& e) const {
    if (isBlack(e.entry)) return {};
    // The height is at least 1 because an entry not yet laid out has an empty rectangle.
    QImage swatch(kStripSwatchWidth, std::max(1, e.viewRect.height()), QImage::Format_RGB32);
    swatch.fill(entryColor(e.entry));
    return swatch;
}

QMimeData* HorizontalPicList::swatchData(const QImage& swatch) {
    auto* data = new QMimeData();
    data->setImageData(swatch);
    data->setData(QStringLiteral("image/png"), pngOf(swatch));
    data->setData(QStringLiteral("image/tiff"), tiffOf(swatch));
    return data;
}

void HorizontalPicList::setDragStarter(DragStarter starter) {
    dragStarter() = std::move(starter);
}

void HorizontalPicList::mouseMoveEvent(QMouseEvent* event) {
    if (!dragged_ || seldc_ < 0 || seldc_ >= int(mArray_.size())) return;
    const QPoint d = event->position().toPoint() - mouseDownLoc_;
    // The drag begins once the pointer has moved more than the slop on either axis.
    if (std::abs(d.x()) <= kStripDragSlop && std::abs(d.y()) <= kStripDragSlop) return;
    // Cleared before anything else, so one press starts at most one drag, even while exec runs its
    // own event loop.
    dragged_ = false;
    const QImage swatch = swatchFor(mArray_[std::size_t(seldc_)]);
    if (swatch.isNull()) return;
    // The colour also goes to the clipboard, where other programs may take it.
    if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setMimeData(swatchData(swatch));
    // A second data object is needed because the clipboard took ownership of the first.
    QMimeData* carried = swatchData(swatch);
    if (dragStarter()) {
        dragStarter()(this, carried, swatch);
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(carried);
    drag->setPixmap(QPixmap::fromImage(swatch));
    drag->setHotSpot(QPoint(swatch.width() / 2, swatch.height() / 2));
    drag->exec(Qt::CopyAction);
}

void HorizontalPicList::mouseReleaseEvent(QMouseEvent* event) {
    dragged_ = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace q7n::color
