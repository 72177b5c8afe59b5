// What the global view window shows, drawn without a window: the side's picture (whole, or zoomed
// and re-read from the high-resolution file), one mark per object of interest with its labels,
// the "Bad local" / "Bad block" crosses, the NG picture panels, the board grid, the blinking
// line-stop marks, and the pulsing highlight that points an object out in the main window.
//
// Everything goes into offscreen worlds: the window's 32-bit picture world (the whole view panel
// shows an image of it), the panel world of one NG object, and the highlight's own world. Shapes
// and text go through bitmap contexts over the worlds' pixels, whose origin is the bottom left;
// picture coordinates are QuickDraw's (origin top left), and flippedY is the one place where one
// becomes the other. Copies of pictures go through QDCopyBits.
//
// The drawing writes the blink phase (+144), the blink rectangle (+146) and the cached mark (+18,
// valid while +54 is 1) of the global side's copies, and the window state handed to it; it keeps
// nothing else but the highlight's world. Main thread only.
#pragma once

#include <string>

#include "editor/globalview/global_view_window.h"
#include "files/program_records.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/qd/cg_context.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::globalview {

// The preference words the drawing reads.
inline constexpr std::size_t kPrefShowComment = 794;
inline constexpr std::size_t kPrefAllPanels = 818;
inline constexpr std::size_t kPrefAllPanelsBelow = 822;
inline constexpr std::size_t kPrefAllPanelsBlend = 826;
inline constexpr std::size_t kPrefConfirmedYellow = 830;
inline constexpr std::size_t kPrefPanelAddress = 842;
inline constexpr std::size_t kPrefShowKey = 874;
inline constexpr std::size_t kPrefCommentChoice = 1838;

// The message over a zoomed picture whose high-resolution file was made for another frame shape.
inline constexpr const char* kFrameSizeMessage = "Because frame size is different, please make it newly.";
// The high-resolution file and the picture disagree in width-to-height ratio by more than this.
inline constexpr double kFrameRatioTolerance = 0.2;

// The window's state the drawing reads and writes. The board view is as high as the picture, so
// the picture's height is H of the flip.
struct GlobalViewCanvas {
    GWorldPtr pictureWorld = nullptr; // made (32 bits, pictureRect) when missing; owned by the window
    Rect pictureRect{};
    PictureZoom zoom;
    UInt32 viewMode = 0;
    long pastIndex = 0;
    GWorldPtr ngPicWorld = nullptr;
    Rect ngPicRect{};
    Rect ngPicFrame{0, 0, kNGPicturePanelHeight, kNGPicturePanelWidth};
    bool ngPicPending = false;
    short ngPicMode = 0;
    Rect port{}; // the window's port bounds; empty: the picture
    bool labelsDrawn = false;
    long mirrorFlags = 0;
    Handle blinkList = nullptr;
    bool stopOnClick = true;
};

// What one composition left for the board view.
struct DrawnView {
    bool drawn = false;        // false: no picture, or no image could be made
    bool buttonsShown = false; // the mark buttons (tags 100 to 105) are shown unzoomed only
    long marks = 0;            // objects that qualified for a mark
    bool frameSizeDiffers = false;
    CGImageRef image = nullptr; // the picture world as shown; the caller releases it
};

// The drawing layer's y-flip: vertical v of a picture of height H in the contexts' space.
inline double flippedY(double v, double H) {
    return H - v;
}
// A QuickDraw rectangle as the contexts draw it: (left, H - bottom, width - 1, height - 1).
CGRect contextRect(const Rect& r, double H);

// A text position in a context: drawString writes at it and moves it along the line.
struct TextPen {
    CGContextRef context = nullptr;
    CGPoint at{0, 0};
};
// Writes text in "Helvetica-bold" 10 points, black, anti-aliased, at the pen; the pen moves past it.
void drawString(TextPen& pen, const char* text);

// The mark of a global-side copy, cached on the copy until setGloba1RectUpdate.
Rect globalMark(OBJ** copy, const GlobalView& v, const PictureZoom& zoom);

// The nine steps: the picture, the marks, the NG panels below the threshold, the grid, the
// pending NG panel, and the image handed to the board view.
DrawnView Draw2View(GlobalViewCanvas& canvas);
// The marks and labels of the global side into the canvas's picture world inside r0; the number
// of objects that qualified for a mark (counted also when a zoom leaves them off the picture).
long drawObjPoint(GlobalViewCanvas& canvas, const Rect& r0, UInt32 mode, bool stopOnClick);
// The NG picture panel of one object into r (192 × 112) of target: its reference picture on the
// right, its NG picture on the left, then the address, key and comment on the bottom strip.
// viewMode's grid bit asks for the address as the preference does.
void drawResultView(OBJ** object, GWorldPtr target, const Rect& r, UInt32 viewMode = 0);
// The panels of every NG object whose mark lies in clip, blended over the canvas's picture world.
void drawResultAll(GlobalViewCanvas& canvas, GWorldPtr world, const Rect& clip);
// One blink phase of the line-stop marks into a context of height H over the picture.
void doBlinkingGVRect(CGContextRef context, const GlobalViewCanvas& canvas, double H);

// The highlight's world: the main window's camera view, made once.
GWorldPtr kokoDesuWorld();
// One frame of the highlight of r (turned by angle degrees, at opacity) over the camera view.
void konoObjectDesuDraw(Rect r, short angle, float opacity);
// Points the object out in the main window for up to the ticks: 1 when the mouse moved first.
short konoObjectDesu(OBJ** object, long ticks);
// The highlight of one object, turned by its own (or its parent's) angle, at a third of full opacity.
void konoObjectDesu1(OBJ** object);

} // namespace q7n::globalview
