// The painting view of the mask editor: the object's picture scaled to fit, over which the operator
// paints the parts to exclude from inspection as layers of rectangles, ovals, pen strokes and
// straight lines. Excluded parts show hatched. The view finally renders everything into the mask
// image the editor turns into the object's mask region.
//
// Coordinates: the view's own (y downward) for the mouse and the drawing; layers are kept in
// picture pixels (y downward from the picture's top row), mapped from the image rectangle, where
// the picture is shown, onto (0, 0, picture width, picture height). The geometry and the raster
// work are plain functions below, so they are tested without a window.
//
// Colours: the rendering and the mask plane are 32-bit images in which an excluded pixel is opaque
// red and an inspected one fully transparent; nothing else occurs in them.
//
// Main thread only.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <array>
#include <vector>

#include "platform/toolbox/quickdraw_types.h"

class QPushButton;

namespace q7n::stampkinds {

// Painting tools (the layer modes).
enum MaskTool : int { kMaskToolOval = 1, kMaskToolRect = 2, kMaskToolPen = 3, kMaskToolLine = 4 };

// The commands of the editor's controls, by the control's tag.
enum MaskEditActionTag : int {
    kMaskActionInvertClear = 3, // cells: kMaskCellInvert, kMaskCellClear
    kMaskActionTool = 4,        // cells: 1 oval, 2 pen, 3 straight line, other rectangle
    kMaskActionPenSize = 5,     // the pen-size button (its menu)
};
enum : int { kMaskCellInvert = 0, kMaskCellClear = 1 };
enum : int { kMaskCellRect = 0, kMaskCellOval = 1, kMaskCellPen = 2, kMaskCellLine = 3 };

inline constexpr int kMaskPenSizeMax = 64;
// The margin between the view's bounds and the area the picture may fill.
inline constexpr double kMaskViewInset = 8.0;
// Side of an anchor square, in view points.
inline constexpr double kMaskAnchorSide = 8.0;
// Anchors of a shape's rectangle, row by row: corners, edge middles and the centre.
enum MaskAnchor : int {
    kMaskAnchorNone = -1,
    kMaskAnchorTopLeft = 0,
    kMaskAnchorTop = 1,
    kMaskAnchorTopRight = 2,
    kMaskAnchorLeft = 3,
    kMaskAnchorCentre = 4, // moves the rectangle
    kMaskAnchorRight = 5,
    kMaskAnchorBottomLeft = 6,
    kMaskAnchorBottom = 7,
    kMaskAnchorBottomRight = 8,
};

// Excluded (opaque red) and inspected (transparent) pixels of the rendering and the plane.
inline constexpr QRgb kMaskExcluded = 0xFFFF0000u;
inline constexpr QRgb kMaskInspected = 0x00000000u;
// The inspected pixels of the mask world, as the 32-bit value its pixels hold (alpha 0xFF, red 0,
// green 0, blue 0xFF); excluded pixels there are 0.
inline constexpr UInt32 kMaskWorldInspected = 0xFF0000FFu;

// The pen size shared by every opening for the program run, 1 to 64.
extern int gPenSize;

// One painted layer: its path in picture pixels, the tool that made it and the pen size then.
struct MaskLayer {
    QPainterPath path;
    int mode = kMaskToolRect;
    int penSize = 1;
};

// ---- Geometry --------------------------------------------------------------------------------

// Where a picture of the size is shown in a view of the bounds: the bounds inset by 8, the picture
// scaled to fit with its proportions kept (enlarging allowed) and centred. Empty for an empty
// picture or bounds.
QRectF maskImageRect(const QRectF& bounds, const QSizeF& picture);
// Mappings from one frame onto another (each axis scaled by its own ratio); the input unchanged
// when either frame is empty.
QPointF maskMapPoint(const QPointF& p, const QRectF& from, const QRectF& to);
QRectF maskMapRect(const QRectF& r, const QRectF& from, const QRectF& to);
QPainterPath maskMapPath(const QPainterPath& path, const QRectF& from, const QRectF& to);
// A rectangle with a negative width or height made positive, the origin moved by it.
QRectF maskFitRect(const QRectF& r);
// Smallest rectangle of whole units holding r (coordinates within 1e-6 of a whole unit taken as on it).
QRectF maskRoundOut(const QRectF& r);
// A rectangle of picture pixels as shown: rounded outward to whole pixels, mapped into the image
// rectangle and rounded outward again.
QRectF recalcurateRect(const QRectF& pictureRect, const QRectF& imageRect, const QSizeF& picture);
// A picture point rounded down or up per axis and mapped into the image rectangle.
QPointF recalcuratePoint(const QPointF& p, bool isFloorX, bool isFloorY, const QRectF& imageRect,
                         const QSizeF& picture);
// The nine anchor squares of a rectangle (kMaskAnchorSide wide, centred on the corners, the edge
// middles and the centre), by MaskAnchor.
std::array<QRectF, 9> anchorBounds(const QRectF& r);
// The point of r an anchor sits on.
QPointF cornerPointFrom(const QRectF& r, int anchor);
// The first anchor square of r containing p; kMaskAnchorNone when none does.
int anchorAt(const QRectF& r, const QPointF& p);
// r after its anchor moved by (dx, dy): the anchored corner or edge follows, the opposite side
// stays; the centre anchor moves the whole rectangle. The result is normalised.
QRectF resizeRect(const QRectF& r, double dx, double dy, int anchor);
// The direction of to seen from from, radians: exact along the axes, previous when they coincide.
double maskDirection(const QPointF& from, const QPointF& to, double previous);
// The turning angle when the diagonal of a rectangle dragged from click toward kept is turned to
// point at current: the current direction (0 when within ±0.01 rad) less the kept one, brought
// into 0 to 2π. previous is the angle given when current coincides with click.
double maskTurnAngle(const QPointF& click, const QPointF& kept, const QPointF& current, double previous);
// The closed outline of r turned by angle (radians, from the x axis toward the y axis) about pivot.
QPainterPath turnedRectPath(const QRectF& r, const QPointF& pivot, double angle);

// ---- Raster ----------------------------------------------------------------------------------

// An image of the same size (32-bit, alpha not premultiplied) in which pixels equal to source take
// destination and every other pixel takes source. Null for a null image.
QImage maskColourSwap(const QImage& image, QRgb source, QRgb destination);
// The rendering of the plane (when given, drawn over the whole picture) and the layers in order, in
// opaque red on transparent, without anti-aliasing: ovals and rectangles filled, pen strokes with
// round caps and straight lines with butt caps at the layer's pen size (1 for 0) in picture pixels.
// With polarity false the result is swapped. Null for an empty picture size, or without layers and
// plane.
QImage renderMaskLayers(const QSize& picture, const QImage* plane, const std::vector<MaskLayer>& layers,
                        bool polarity);
// The mask world of a rendering: a new 32-bit world of bounds (0, 0, width, height) whose
// inspected pixels hold kMaskWorldInspected and excluded ones 0; null for a null rendering or no
// memory. The caller disposes of it.
GWorldPtr maskWorldOfRendering(const QImage& rendering);
// The picture as shown with the rendering as its mask: pixels whose rendering pixel has a nonzero
// red byte become transparent; others opaque. The picture itself without a rendering.
QImage maskedPicture(const QImage& picture, const QImage& rendering);
// The 4 x 4 hatch tile: transparent but for one diagonal of black pixels at half alpha.
QImage maskHatchTile();

// ---- The view --------------------------------------------------------------------------------

class MaskEditView : public QWidget {
public:
    explicit MaskEditView(QWidget* parent = nullptr);

    // A new background picture (null: none): the plane and the layers go, polarity back to 1.
    void setMyImage(const QImage& image);
    // A new initial mask (the shape pure red on white) or none: the layers go; with an image the
    // plane becomes the mask with the shape inspected and everything else excluded.
    void setMyMask(const QImage& image);
    // The controls' commands: invert or clear (cell 0 or 1), tool choice (cell), pen size (menu).
    void EditAction(int tag, int cell);
    void selectTool(int cell);
    void invertAndClear(int cell);
    void invertImageAndRender();
    // The mask world for the editor (see maskWorldOfRendering); null when nothing is painted.
    GWorldPtr getMaskGWorld() const;
    QImage renderLayreArrayAndMaskToBitmap() const;
    void switchPolarity() { polarity_ = !polarity_, update(); }
    void switchWidingMode() { windingMode_ = windingMode_ ? 0 : 1; }
    void pathArrayToTrush() { layers_.clear(), update(); }
    void myMaskToTrush() { myMask_ = QImage(), maskPlaneEnable_ = false, update(); }
    int ToolMode() const { return mytool_; }
    // The pen width on screen: the pen size times the picture's scale, at least 1.
    double getMyPenWidth() const;
    void setPenSize(int size);
    // The button showing "x%d" (the editor places it).
    void setPenSizeButton(QPushButton* button);

    const QImage& myImage() const { return myImage_; }
    const QImage& myMask() const { return myMask_; }
    bool maskPlaneEnable() const { return maskPlaneEnable_; }
    const std::vector<MaskLayer>& layers() const { return layers_; }
    bool polarity() const { return polarity_; }
    int windingMode() const { return windingMode_; }
    // The image rectangle in the current bounds.
    QRectF imageRect() const;
    int anchorLocation() const { return anchorLocation_; }
    void setDrawEnable(bool on) { drawEnable_ = on; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QSizeF pictureSize() const;
    // The newest layer when it is a rectangle or an oval; null otherwise.
    const MaskLayer* pathObjectForResize() const;
    // Its rectangle as shown; empty without one.
    QRectF shownRectOf(const MaskLayer& layer) const;
    int pointInPathObject(const QPointF& p) const;
    void drawAndStoreLayer(const QRectF& drag, int tool);
    void mouseHover(const QPointF& p);
    void mouseDragged(const QPointF& p, bool option);
    void mouseUp();
    void choosePenSize();

    QImage myImage_;
    QImage myMask_;
    std::vector<MaskLayer> layers_;
    std::vector<QPointF> myLineArray_;
    int mytool_ = kMaskToolRect;
    bool polarity_ = true;
    int windingMode_ = 0;
    bool dragging_ = false;
    QPointF clickPt_;
    QRectF draggingRect_;
    QPointF draggingPoint_;
    bool maskPlaneEnable_ = false;
    int draggingCount_ = 0;
    bool drawEnable_ = true;
    QPointF mouseLocation_;
    QPointF lastMouseLocation_{-1, -1};
    QPushButton* mPenSize_ = nullptr;
    bool rotation_ = false;
    QRectF rotateRect_;
    double rotateRad_ = 0;
    QPointF rotateKeptPoint_;
    QRectF resizeFrom_;
    int anchorLocation_ = kMaskAnchorNone;
    // The anchor being dragged since the mouse went down (kMaskAnchorNone: drawing).
    int dragAnchor_ = kMaskAnchorNone;
};

} // namespace q7n::stampkinds
