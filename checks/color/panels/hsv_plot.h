// The colour-extraction editor's plot of the selected trap's reference colours (spuits): each spuit
// a rectangle centred on its colour and as large as its tolerances, over the hue/saturation plane
// (hue across, turned so that the selected spuit's hue sector is in the middle; saturation up) or,
// in the brightness plot, over a grey ramp (brightness up). The operator selects a spuit by
// clicking its rectangle (the smallest one under the pointer), moves it by its inside or stretches
// it by its edges; releasing writes the new colour and tolerances into the spuit, Escape abandons
// the drag, Delete removes the selected spuits.
//
// The plot reads and writes the spuits through a narrow source (the editor's spuits controller) and
// keeps no copy of them: a rectangle is worked out from its spuit whenever it is needed. Geometry
// lives in checks/color/hsv_plot_geometry.h, in the view's unflipped coordinates (y up); only this
// window turns Qt's flipped positions into them. Main thread only.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstddef>
#include <vector>

#include "checks/color/hsv_plot_geometry.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/system/property_list.h"

class QPainter;

namespace q7n::color {

// The spuits the plot shows, as the editor's array controller holds them: the arranged spuit
// dictionaries and the selection (arranged indexes, ascending).
class HSVSpuitSource {
public:
    virtual ~HSVSpuitSource() = default;
    virtual std::size_t arrangedCount() const = 0;
    // The spuit at an arranged index; null when there is none or it is no dictionary.
    virtual plist::Dict* arrangedObject(std::size_t index) = 0;
    virtual std::vector<std::size_t> selectionIndexes() const = 0;
    virtual void setSelectionIndexes(std::vector<std::size_t> indexes) = 0;
    // Removes the selected spuits (the selection then is empty).
    virtual void removeSelectedObjects() = 0;
    // The plot wrote "hsv_color", "group" and "image" of the spuit at that index (a released drag),
    // as observers of those keys want to hear.
    virtual void spuitValuesDidChange(std::size_t index) = 0;
};

// The kinds of pointer the plot shows.
enum class HSVPlotCursor { Arrow, ResizeUpDown, ResizeLeftRight, Resize135, Resize45, OpenHand, ClosedHand };

class HSVImageView : public QWidget {
public:
    explicit HSVImageView(QWidget* parent = nullptr);
    ~HSVImageView() override;

    // The spuits' source (not owned; null: the plot shows and does nothing).
    HSVSpuitSource* arrayController() const { return arrayController_; }
    void setArrayController(HSVSpuitSource* controller);
    // Extra colour dots, each 4-byte data holding an hsv word (not owned; null: none).
    const plist::Array* plotController() const { return plotController_; }
    void setPlotController(const plist::Array* dots);
    bool isBrightness() const { return isBrightness_; }
    void setIsBrightness(bool brightness);
    // A flag for the editor; drawing and the mouse do not consult it (so it hides, and does not
    // call, the widget's own enabling).
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // The spuit's rectangle in this plot (view coordinates, y up), or the zero rectangle when the
    // spuit is not shown here.
    NSRect frameRectOfObject(plist::Dict& spuit) const;
    // The view's bounds in its own unflipped coordinates: origin 0, the widget's size.
    NSRect bounds() const;

    // The pointer tracking over the bounds (pointer moves while the window is active, leaving).
    void addTrackingArea();
    void removeTrackingArea();
    void updateTrackingAreas();

    // Works out what of the selected rectangle the pointer (view coordinates) is on, and the
    // pointer's look.
    void mouseOnSelectedObject(NSPoint location);

    // The mouse and key handlers in view coordinates (y up); the Qt events call them.
    void mouseDown(NSPoint location);
    void mouseDragged(NSPoint location);
    void mouseUp(NSPoint location);
    void mouseMoved(NSPoint location);
    void mouseExited();
    // Key codes of the older keyboard: 51 Delete, 117 Forward Delete, 53 Escape. True when the plot
    // took the key (else it goes on to the base class).
    bool keyDown(int keyCode);
    void flagsChanged(Qt::KeyboardModifiers modifiers);

    // State, for the editor and the tests.
    float viewAngle() const { return viewAngle_; }
    float lastAngle() const { return lastAngle_; }
    int whichParts() const { return whichParts_; }
    NSRect draggingRect() const { return draggingRect_; }
    HSVPlotCursor plotCursor() const { return cursor_; }
    // The rectangles the last drawing framed, each wrapped copy on its own, in drawing order.
    const std::vector<NSRect>& drawnRects() const { return drawnRects_; }

    static constexpr int kKeyDelete = 51;
    static constexpr int kKeyForwardDelete = 117;
    static constexpr int kKeyEscape = 53;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    NSPoint toView(QPointF widgetPoint) const;
    void setPlotCursor(HSVPlotCursor cursor);
    // The first selected spuit and its index; null when none.
    plist::Dict* firstSelected(std::size_t* index) const;
    void drawObject(QPainter& painter, plist::Dict& spuit, float centerAngle, bool selected);

    HSVSpuitSource* arrayController_ = nullptr;
    const plist::Array* plotController_ = nullptr;
    float viewAngle_ = 0;
    NSPoint firstMouseLocation_{};
    NSPoint lastMouseLocation_{};
    bool isBrightness_ = false;
    bool enabled_ = true;
    QImage cacheImage_[2];
    float lastAngle_ = 0;
    bool tracking_ = false;
    int whichParts_ = kHSVPartNone;
    NSRect draggingRect_{};
    HSVPlotCursor cursor_ = HSVPlotCursor::Arrow;
    std::vector<NSRect> drawnRects_;
};

} // namespace q7n::color
