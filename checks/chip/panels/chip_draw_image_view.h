// The chip editor's image view and its three transparent layers: the base layer (0), the result
// layer (1) with the region rectangles, the sampling graph and a centred message, and the edit
// layer (2) with the operator's rectangles and the debug images. Paths and the rubber band are
// kept in image coordinates (bottom-left origin) and mapped to the fitted image rectangle for
// drawing; the mouse work of the edit layer is a state machine fed by press, move and release.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace q7n::chip {

// The image view the layers sit in: the camera image of the chip, fitted into its frame.
class ImageView : public QWidget {
public:
    explicit ImageView(QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    // The grey bezel frame style insets the drawing frame by 8.
    bool greyBezel() const { return greyBezel_; }
    void setGreyBezel(bool on) { greyBezel_ = on; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    bool greyBezel_ = false;
};

// One path of a layer.
struct ChipPath {
    QRectF rect; // image coordinates, bottom-left origin
    int sel = 1; // 0 inactive (no handles, not found by the pointer), 1 active, 2 grabbed
    QColor color = Qt::blue;
    bool isFill = false; // drawn as a centre mark instead of a frame
    bool selectable = false;
    QRectF viewrect; // view coordinates while the path is being dragged
};

class DrawImageView : public ImageView {
public:
    explicit DrawImageView(QWidget* parent = nullptr);

    // Fields, in order.
    int itemForView = 0;            // layer number 0, 1 or 2
    QPointF mouseDownLoc;           // view coordinates of the last mouse-down (y upward)
    QRectF trackRect;               // the rubber band in image coordinates; empty when none
    std::vector<ChipPath> pathList; // made on the first add
    int selectedPath = -1;          // index in pathList of the path under the pointer, -1 none
    int rect_anchor = 0;            // the selected path's border part under the pointer, 0 to 9
    std::optional<QString> message; // the result layer's centred message

    // How the layer is shown: only the edit layer takes the mouse; the base layer is drawn faded.
    bool editable = false;
    double alphaValue = 1.0;

    void setItemForView(int item) { itemForView = item; }
    int ItemForView() const { return itemForView; }
    void setTrackRect(const QRectF& rect) { trackRect = rect; }

    // Image := none, track := zero, all paths removed, redraw.
    void clear();
    // Appends an active path (blue when no colour is given); no redraw.
    void addPathRect(const QRectF& rect, const std::optional<QColor>& color, bool isFill);
    void addPathRect(const QRectF& rect, const std::optional<QColor>& color, bool isFill, bool selectable);
    // Track := zero, all paths removed, redraw.
    void removePath();
    // Removes every path that is not selectable; no redraw.
    void removeUnSelectablePath();
    void setMessage(const std::optional<QString>& text);

    // The drawing frame; imageRect := the superview's image bounds, drawRect := that size fitted
    // proportionally and centred into the frame (both the frame without an image).
    QRectF getViewRect(QRectF* imageRect, QRectF* drawRect) const;
    // A view rectangle mapped into image coordinates and clipped to the image.
    QRectF view2ImageRect(const QRectF& viewRect) const;

    // The edit layer's mouse state machine, in view coordinates: origin at the layer's bottom-left
    // corner, y upward (the Qt events are flipped into them).
    void mouseDown(QPointF where);
    void mouseDragged(QPointF where);
    void mouseUp(QPointF where);
    void mouseMoved(QPointF where);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace q7n::chip
