// Marks on objects, texts in boxes, the marching-ants selection frame, polygon tests and mouse
// tracking. Everything draws into the current port with its pen, colours and text settings, in
// the port's local coordinates, on the main thread.
//
// The tracking loops are state machines (RectButtonTracker, FrameDragTracker) fed by press, move
// and release; the blocking calls drive them from the input-state service, sleeping one tick a
// round on the clock. A window's pixels are those of its toolbox port (unQDWinPix).
#pragma once

#include "platform/qd/cg_context.h"
#include "platform/toolbox/quickdraw_types.h"

// Texts.
void getTextBoxRect(Rect* out, ConstStr255Param s);
Point centerText(Rect* rect, ConstStr255Param s);
void DrawStringCenter(Rect* rect, const char* text, short size);
void DrawStringRB(Rect* rect, const char* text, short size);
void drawWhiteBackChar(short ch);
void drawWhiteBackStr(ConstStr255Param s);
void drawWhiteBackStr(Point at, ConstStr255Param s);
void drawGrayBackStr(Point at, ConstStr255Param s);
void drawBackStr(Point at, ConstStr255Param s, const RGBColor* shadow, short dh, short dv);
short stringWidth(const char* text);

// Marks.
void DrawCross(const Rect* r);
void drawCrossLine(Point p, const Rect* r);
void drawCrossLine(const Rect* r);
void DrawHISHI(const Rect* r);
void FrameHISHI(const Rect* r);
void PaintHISHI(const Rect* r);
// Directions 0, 90, 180, 270 (or -90), 45 and 135; other values draw nothing.
void DrawTriangle(const Rect* r, short direction);
void FrameTriangle(const Rect* r, short direction);
void PaintTriangle(const Rect* r, short direction);
Boolean PtInTriangle(Point p, const Rect* r, short direction);
void PaintDiamond(const Rect* r);
void PaintCornerMark(const Rect* r, short type);
void PaintCornerMark(const Rect* r, short type, unsigned short red, unsigned short green,
                     unsigned short blue);
void myPaintRect(const Rect* r);
void myFrameRect(const Rect* r);

// The marching-ants frame (one at a time).
enum : short { kAntStep = 0, kAntBegin = 1, kAntEnd = 2 };
void AntLine(const Rect* r, short mode);
void beginAntLine(const Rect* r);
void drawAntLine(const Rect* r);
void endAntLine();

// Frames on the screen (the main device's pixels, global coordinates), drawn with the grey
// pattern in exclusive-or mode so that the same frame drawn again disappears. The rect or region
// is in the current port's coordinates; the region is moved for good so that its centre lies at
// the global position of its old centre.
void GrobalFrameRect(const Rect* r);
void GrobalFrameRgn(RgnHandle rgn);
void MoveRgn(RgnHandle rgn, Point centre);

// Polygons and regions.
short getPolyNum(PolyHandle poly);
void strokePoly(CGContextRef context, PolyHandle poly);
void myMapPoly(PolyHandle poly, const Rect* from, const Rect* to);
Boolean PtInPoly(Point p, PolyHandle poly);
Boolean RectInPoly(const Rect* r, PolyHandle poly);
Boolean PolyInPoly(PolyHandle a, PolyHandle b);
void copyHandle(Handle src, Handle dst);
void paintRgn(RgnHandle rgn);
// Paints the region (window coordinates) in the current port's fore colour onto the window's
// pixels, blended by the transparency (SetTransparency); pixels outside the region stay as they
// were. -50 without a region or window pixels; the error of a work world that cannot be made.
OSErr paintRgn(WindowRef window, RgnHandle rgn, short transparency);
// 1 ... 99: the current port's op colour becomes grey (100 - t) % and its pen mode blend; any
// other value gives op colour black and pen mode 0 (opaque drawing).
void SetTransparency(short t);
PicHandle Rgn2Picture(RgnHandle rgn, const Rect* r);

// Mouse tracking.
// A press in a rectangle that acts as a button: dark while the mouse is inside, released inside
// means pressed.
class RectButtonTracker {
public:
    RectButtonTracker(Rect r, Point start) : rect_(r), last_(start) {}
    void moved(Point p) { last_ = p; }
    void released(Point p) {
        last_ = p;
        done_ = true;
    }
    bool dark() const;
    bool done() const { return done_; }
    bool result() const { return dark(); }
    Point last() const { return last_; }

private:
    Rect rect_;
    Point last_;
    bool done_ = false;
};

// A frame dragged with the mouse: the frame follows the mouse's offset from the start point.
class FrameDragTracker {
public:
    FrameDragTracker(Rect r, Point start) : rect_(r), frame_(r), start_(start), last_(start) {}
    // True when the mouse has moved (the frame moved with it).
    bool moved(Point p);
    void released(Point p);
    bool done() const { return done_; }
    Rect frame() const { return frame_; }
    Point last() const { return last_; }

private:
    Rect rect_, frame_;
    Point start_, last_;
    bool done_ = false;
};

// Shows a darkened copy of the window's pixels of r while the mouse is inside r and the plain
// pixels otherwise, until the button is released; the plain pixels are back at the end. True when
// released inside r.
Boolean TrackingRectButton(WindowRef window, Point mouse, const Rect* r);
// Drags a grey exclusive-or frame of r on the screen while the button is down; returns the last
// mouse point. r itself is not changed.
Point trackRect(const Rect* r, void (*callback)(Point));
short trackMouseLocation(GrafPtr port, Point* where, unsigned short* result);
