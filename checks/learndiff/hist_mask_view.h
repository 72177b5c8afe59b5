// The histogram editor's drawing view without its window: the picture with the outlines of every
// frame of the working list, the drawing tools that make new frames, picking, moving, stretching
// and copying a frame, OR grouping by a band, the keys, and what one drawing shows. A window feeds
// it press, move and release events in view coordinates (y up) and paints the MaskDrawing it
// answers; drags are state machines: press starts one, moves step it, release ends it.
//
// The picked frame is the one whose header flags carry bit 0; newSelect and selectArray1 keep that
// bit on at most one frame. It is apart from the frame operations' selected row, which selectArray
// sets as well. New outlines become frames through the frame operations (addFrameArray), which
// refuse too small frames and a 32nd frame.
//
// Hit-test results (the frame under the press, the corner handle, whether the press lies in the
// picked frame) are those of the last drawing, which a press runs at once. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "checks/learndiff/hist_editor_frames.h"
#include "checks/learndiff/hist_view_geometry.h"
#include "platform/cocoa/bezier_path.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/system/property_list.h"

namespace q7n::hist {

// The view's tool kinds: 1..5 are the tool selector's, 6 and 7 last for one drag.
enum ViewToolKind : int {
    kViewToolRect = 1,
    kViewToolOval = 2,
    kViewToolPolygon = 3,
    kViewToolBand = 4,
    kViewToolStroke = 5,
    kViewToolMove = 6,
    kViewToolStretch = 7,
};

// The keys the view handles (the old key codes 117 forward delete, 51 delete, 123..126 arrows).
enum class ViewKey { ForwardDelete, Delete, Left, Right, Down, Up, Other };

enum class ViewCursor { Arrow, Crosshair, PointingHand, CopyArrow };

// The pen width of the free-stroke preview after the window is set up.
inline constexpr int kViewPenSize = 8;
// Header flag bit of the picked frame.
inline constexpr UInt32 kPickedFlag = 0x1;

// What one drawing shows, in view coordinates.
struct MaskDrawing {
    NSRect bounds{};    // the view
    NSRect area{};      // the image area
    NSRect clip{};      // outlines and preview are clipped to this
    NSImagePtr image;   // drawn at full opacity into the area
    NSImagePtr overlay; // drawn over it at overlayOpacity (the picture over a channel preview)
    float overlayOpacity = 0;
    std::vector<NSBezierPath> red;                // outlines of frames that failed the last trial
    std::vector<NSBezierPath> blue;               // the others
    std::optional<NSRect> searchArea;             // dashed 2 on 2 off
    std::optional<NSBezierPath> trialOutline;     // dashed 1 on 1 off, where the last trial judged
    std::optional<std::array<NSRect, 4>> corners; // green handles of the picked frame
    std::string sizeLabel;                        // at (8, 8), white, difference blend
    // The drag preview.
    enum class Preview {
        None,
        Rect,
        Oval,
        Band,
        PolygonStroked,
        PolygonFilled,
        Stroke
    } preview = Preview::None;
    NSRect previewRect{};
    std::vector<NSPoint> previewPoints;
    float penSize = kViewPenSize;
};

class MaskViewModel {
public:
    explicit MaskViewModel(HistEditorFrames& ops);

    // What the window does for the view; each may stay empty.
    std::function<void()> needsDisplay;        // repaint later
    std::function<void(ViewCursor)> setCursor; // the pointer's shape
    std::function<int()> getToolSelectItem;    // the tool selector's kind (empty: kept kind)
    std::function<void(int)> toolSelectAction; // selects a kind in the tool selector

    void setToolKind(int kind);
    int toolKind() const { return toolKind_; }
    void setPenSize(int size) { penSize_ = size; }
    // The eight header numbers of a new frame: image area x, y, width, height, tool kind, view
    // scale, flags, inset percent.
    plist::Value setHeader() const;

    // The view's bounds (origin 0, 0); the image area follows on the next drawing.
    void setBounds(NSRect bounds) { bounds_ = bounds; }
    NSRect viewRect() const { return viewRect_; }
    float viewScale() const { return viewScale_; }

    // One drawing: image, outlines, picked-frame marks and the drag preview; runs the hit test at
    // the last press. optionHeld shows the pixel count in a rectangle's size text.
    MaskDrawing draw(bool optionHeld = false);

    // Input, points in view coordinates.
    void mouseDown(NSPoint p, int clickCount, bool option);
    void mouseDragged(NSPoint p, bool shift);
    void mouseUp(NSPoint p);
    void mouseMoved(NSPoint p);
    void mouseExited();
    // True when the key was the view's.
    bool keyDown(ViewKey key);

    // Picking (indexes of the working list).
    void newSelect(int n);
    int getselect() const;
    void select(int step);
    void selectArray1(int index);
    void selectArray(int index);
    void selectArray2(int index);
    // Removes the picked frame and picks frame 0; answers the removed row, -1 when none was picked.
    int deleteTo();

    long percentageHC() const { return percentageHC_; }
    void setPercentageHC(long p) { percentageHC_ = p; }
    void SetRemoveImage(bool remove);
    // The editor's plain-image switch: the view shows the plain picture, not the channel preview.
    bool noRGBViewMode() const;
    bool polygonUnderWay() const { return polygon_; }
    int dragState() const { return dragState_; }
    // The frame under the last press (-1 none) and whether the press lay in the picked frame.
    int mouseInArray() const { return mouseInArray_; }
    bool selectInMouse() const { return selectInMouse_; }

private:
    plist::Array& frames();
    NSImagePtr image() const;
    bool hasImage() const { return image() != nullptr; }
    void redraw();
    // The image area and view scale of the present bounds and picture.
    NSRect refreshArea();
    void cursor(ViewCursor c);
    void handOver(plist::Array outline);
    void moveMask();
    void stretchMask();
    int matrixKind() const;

    HistEditorFrames& ops_;
    int toolKind_ = kViewToolRect;
    int matrixKind_ = kViewToolRect;
    int penSize_ = kViewPenSize;
    int stretchItem_ = 0;
    int stretchItem2_ = 0;
    NSPoint clicked_{}, deaging_{}, delta_{}, lastPt_{};
    bool pressed_ = false; // a press happened: the hit test has a point
    bool selectInMouse_ = false;
    bool option_ = false;
    int clickCount_ = 0;
    int dragState_ = 0;
    std::vector<NSPoint> strokePool_;
    std::vector<NSPoint> clickPool_;
    bool polygon_ = false;
    int selArray_ = -1;
    int mouseInArray_ = -1;
    float viewScale_ = 1;
    NSRect viewRect_{};
    NSRect bounds_{};
    std::vector<NSRect> boundsList_;
    std::optional<std::array<NSRect, 4>> corners_;
    float sx_ = 1, sy_ = 1; // stretch factors fixed at a drag's first step
    long percentageHC_ = 0;
};

// The picture passed through the channel preview (grey 0, red 1, green 2, blue 3); the picture
// itself when it cannot be copied; none without a picture.
NSImagePtr RGBImage(const NSImagePtr& image, int channel);

} // namespace q7n::hist
