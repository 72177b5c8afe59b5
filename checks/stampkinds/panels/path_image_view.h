// The path image view: a transparent layer laid over an owner image view that shows paths over the
// owner's image and lets the user draw, select, move, resize and reshape them. Views come in pairs
// (addPathImageView): view 0 only displays, view 1 is the editable overlay bound to the path
// commands. While the magnifier is on, paths are hidden and part of the image shows enlarged.
//
// Mouse editing is a state machine: press, move and release each read the clock (time::), so tests
// set the time with the fake clock. Every geometric decision comes from path_view_geometry.h.
//
// Main thread only.
#pragma once

#include <QCursor>
#include <QImage>
#include <QPointF>
#include <QWidget>

#include <vector>

#include "checks/stampkinds/path_commands.h"
#include "checks/stampkinds/path_view_geometry.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/system/run_loop.h"

namespace q7n::stampkinds {

// The image view the paths are laid over: it holds and draws the image.
class PathOwnerView : public QWidget {
public:
    explicit PathOwnerView(QWidget* parent = nullptr);

    const NSImagePtr& image() const { return image_; }
    void setImage(NSImagePtr image);
    // 2 = the grey bezel (the drawing frame is inset by 8).
    int frameStyle() const { return frameStyle_; }
    void setFrameStyle(int style);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The path views laid over it keep its size.
    void resizeEvent(QResizeEvent* event) override;

private:
    NSImagePtr image_;
    QImage shown_;
    int frameStyle_ = 0;
};

// The localised key of the resize question.
inline constexpr const char* kHaveTo1PicWithResizeKey = "have_to_1pic_withResize";

// The magnifier state every view shares.
MagnifierState& sharedMagnifier();

// The puff shown where a path dragged out of the image vanished: a small frameless window the
// mouse passes through, centred on the pointer, that grows and fades over a few frames on the
// main run loop's timers and then deletes itself. Its owner's deletion takes it along.
class PathVanishAnimation : public QWidget {
public:
    PathVanishAnimation(QWidget* owner, QPoint globalCentre);
    ~PathVanishAnimation() override;
    int frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void nextFrame();

    runloop::TimerId timer_ = 0;
    int frame_ = 0;
};

inline constexpr int kPathVanishSize = 48;
inline constexpr int kPathVanishFrames = 5;
inline constexpr double kPathVanishSeconds = 0.25;

class PathImageView : public QWidget {
public:
    explicit PathImageView(PathOwnerView* owner);

    // Makes the pair over the owner: view 0 (display) then view 1 (editable, bound to the
    // commands) on top; empty without an owner.
    static std::vector<PathImageView*> addPathImageView(PathOwnerView* owner, PathCommands* controller);

    int itemForView() const { return itemForView_; }
    void setItemForView(int item) { itemForView_ = item; }
    PathCommands* pathController() const { return commands_; }
    void setPathController(PathCommands* commands);
    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }

    // The frames of this view over the owner's image.
    NSRect getImageBounds() const;
    PathViewFrames frames() const;
    // The view's own image (a dropped picture); view 1 hands it to the owner when drawn.
    const NSImagePtr& image() const { return image_; }
    void setImage(NSImagePtr image);

    int tool() const { return tool_; }
    void setTool(int tool);
    // Every view over the same owner.
    void setTool2AllView(int tool);
    int hidePath() const { return hidePath_; }
    void setHidePath_(int hide);
    void setHidePath(int hide);
    void setTrackRect(NSRect r);
    NSRect trackRect() const { return trackRect_; }
    // No image, empty track rectangle, every path removed, redraw.
    void clear();
    // Sets the cursor and the application-wide cursor flag (1 for anything but the arrow).
    void setPathCursor(PathCursor cursor);
    PathCursor pathCursor() const { return cursor_; }

    // Gesture state, for the controller and tests.
    const PathRef& selectedPath() const { return selectedPath_; }
    int rectAnchor() const { return rect_anchor_; }
    int dragging() const { return dragging_; }

    // The hit test at a view point (y upward); sets the grabbed path, the anchor and the cursor.
    PathRef myMouseMoved(NSPoint p, bool control);

    // Polygon editing on the path (view point; anchor 100 + i).
    bool AddPolyPoint(const PathRef& path, NSPoint viewPoint);
    bool RemovePolyPoint(const PathRef& path, int anchor);

    // The widget point of a view point (y downward) and back.
    QPointF widgetPoint(NSPoint p) const;
    NSPoint viewPoint(QPointF p) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Modifiers {
        bool shift = false;
        bool control = false;
        bool option = false;
        bool command = false;
    };
    static Modifiers modifiersOf(Qt::KeyboardModifiers m);

    void mouseDown(NSPoint p, Modifiers mods);
    void mouseDragged(NSPoint q, Modifiers mods);
    void mouseUp(NSPoint p, Modifiers mods);
    void mouseMoved(NSPoint p, Modifiers mods);
    void flagsChanged(Modifiers mods);
    void keyDown(int keyCode);
    void magnifierDown(NSPoint p);
    void magnifierDragged(NSPoint q);
    void releaseGrabbed(Modifiers mods);
    void releaseNew();
    void cleanUpGesture();

    void drawPathFrame(QPainter& painter, const plist::Dict& path, const PathViewFrames& f, bool isSelected);
    void drawPathFrame_Rect(QPainter& painter, const PathViewFrames& f, const std::vector<NSPoint>& points,
                            int myTool, const plist::Color* color);
    void drawTracking(QPainter& painter, const PathViewFrames& f);
    // Everything drawn over the image after clipping: the tracking feedback and the paths.
    void drawOverlay(QPainter& painter, const PathViewFrames& f);
    void magnificationView(QPainter& painter, const PathViewFrames& f);

    std::vector<PathImageView*> siblings() const;
    // Redraws every view over the owner, and the owner.
    void updateAll();
    PathList* list() const;

    PathOwnerView* owner_;
    PathCommands* commands_ = nullptr;
    NSImagePtr image_;
    bool editable_ = false;
    int itemForView_ = 0;
    NSPoint mouseDownLoc_{};
    NSPoint lastPointer_{};
    Modifiers lastMods_{};
    NSRect trackRect_{};
    NSPoint trackPoint_{};
    PathRef selectedPath_;
    NSRect grabbedViewRect_{};
    int rect_anchor_ = 0;
    int rect_anchor_control_ = 0;
    int tool_ = kPathViewToolRect;
    std::vector<NSPoint> tempPath_;
    int dragging_ = 0;
    PathCursor cursor_ = PathCursor::Arrow;
    PathCursor pushcursor_ = PathCursor::Arrow;
    bool vanishShown_ = false;
    bool pushed_ = false;
    double draggedTime_ = 0;
    int hidePath_ = 0;
    bool magnifierPress_ = false;
};

// dragging values.
inline constexpr int kPathDragIdle = 0;
inline constexpr int kPathDragOn = 1;
inline constexpr int kPathDragDuplicates = 0x80000;

} // namespace q7n::stampkinds
