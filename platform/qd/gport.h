// GPort: the system's own QuickDraw-like drawing ports on bitmap contexts.
//
// A GPort carries what a QuickDraw port carries (bounds, pen, colours, text settings) together
// with a pixel store and a bitmap context. Port coordinates are QuickDraw's (origin top left,
// v downwards, right and bottom exclusive); every drawing call maps them into the flipped space
// of the port's context (Rect2CGRect, XY2CGPoint).
//
// Ports and the ring. The ring has 100 slots and a current slot; each allocation of a slot
// advances portStackCount (which only grows) and reports a count above 100 and an exhausted ring
// on standard output. A port's record lives as long as the port: the ring only points at it.
// When allocation comes round to a slot whose port is an offscreen world still in use (made by
// _NewGWorld and not disposed of), the world leaves the ring but keeps its record, its pixels and
// its context, so pointers to it stay good and it can be made current again with _SetPort. Other
// records the ring comes round to (plain ports, the screen port, disposed worlds, copies) are
// reused for the new port, as they own nothing a caller could still be using.
//
// Everything here runs on the main thread.
#pragma once

#include "platform/qd/cg_context.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"

// A numbered view of the main window; the main window defines it (see view_ports.h).
struct MainMyView;

constexpr UInt16 kGPortKind = 0x6D6D; // "mm"

struct GPort {
    UInt16 kind;          // kGPortKind
    vImage_Buffer* image; // the pixel store
    CGContextRef ctx;     // null when the port cannot draw
    SInt16 depth;         // 16 or 32 for an offscreen world, else 0
    MainMyView* view;     // the view a view port draws into
    Rect portRect;        // bounds in port coordinates
    Rect contentRect;     // view ports: integral bounds of the window's content view
    CGRect viewFrame;     // view ports: the view's frame in its window
    RGBColor rgbFgColor;  // initially black
    RGBColor rgbBkColor;  // initially white
    Point pnLoc;          // initially (0, 0)
    Point pnSize;         // initially (1, 1)
    SInt16 pnPatMode;     // the pen pattern or pen mode, whichever was set last
    SInt16 txFont;        // stored, not used for drawing
    UInt8 txFace;         // 0x01 bold ... 0x40 double strike-through
    SInt16 txMode;        // stored, not used for drawing
    SInt16 txSize;        // points; initially 12
    UInt16 picRecording;  // 1 while the port records a picture
    GPort* picSavePort;   // the port current when the recording began
    Handle picHandle;     // the picture being recorded
    UInt8 isQDPort;       // the one port that mirrors the toolbox's current port
    UInt8 isTempPort;     // the one temporary port over a toolbox world
};
using GPortPtr = GPort*;

// Text faces of a GPort.
enum : UInt8 {
    kGPortFaceBold = 0x01,
    kGPortFaceItalic = 0x02,
    kGPortFaceUnderline = 0x04,
    kGPortFaceOutline = 0x08,
    kGPortFaceShadow = 0x10,
    kGPortFaceStrike = 0x20,
    kGPortFaceDoubleStrike = 0x40,
};

// Coordinates: a port-relative v flipped (portRect height − v); a rect and a point mapped into
// the flipped space of the port's context.
CGFloat CGHeight(CGFloat v, const GPort* port);
CGRect Rect2CGRect(const Rect& rect, const GPort* port);
CGPoint XY2CGPoint(CGFloat h, CGFloat v, const GPort* port);
CGPoint Point2CGPoint(Point point, const GPort* port);
// The port's portRect; for a null port a static empty rectangle.
const Rect* _GetPortRect(const GPort* port);
// True for a null rect, right <= left or bottom <= top.
bool _EmptyRect(const Rect* rect);

// Pixel stores: rows of width × depth / 8 bytes, row bytes (width × depth / 8 + 31) with the low
// four bits cleared, pixels allocated with malloc and uninitialised (the caller frees them with
// free and checks the data pointer where it needs pixels). Negative sizes count as 0.
//   - (width, height, buffer, depth): 0 and no data when width or height is 0, else 1;
//   - (width, height, buffer): the same at 32 bits;
//   - (rect, buffer): 32 bits of the rect's size; 0 and no data when its height is 0, else 1.
int makeVimage_Buffer(long width, long height, vImage_Buffer* buffer, int depth = 32);
int makeVimage_Buffer(Rect rect, vImage_Buffer* buffer);

// Bitmap images: zero-filled 32-bit pixels of (width × 4 + 16) row bytes, released with the
// image. Sizes are truncated to integers; null for an empty size.
CGImageRef createBitMapCGImage(CGSize size);
CGImageRef createBitMapCGImage(long width, long height);
// A context over the image's own pixels, clipped to the image; the caller releases it (null for
// an image not of the context layout, see hasContextLayout). Drawing
// through it changes the image.
CGContextRef getCGImageContext(CGImageRef image);
CGContextRef getCGImageCGContextRef(CGImageRef image);

// The ring.
GPortPtr getCurrentPort();
void _GetPort(GPortPtr* port);
// The port n slots from the current one, in either direction; null for a slot never used.
GPortPtr getCurrentPort_byIndex(int n);
long get_portStackCount();
// Makes port current: the slot that holds it, or a new slot for a world that left the ring. A
// record that is not one of this layer's is copied into a new port (sharing its pixels and
// context). Null does nothing.
void _SetPort(GPortPtr port);
GPortPtr _NewPort();
GPortPtr _NewQDPort();
GPortPtr _NewTempPort();
void _DisposeQDPort(GPortPtr port);
void _DisposeTempPort(GPortPtr port);
// An offscreen world of depth 16 or 32 (other depths get pixels but no context); the colour
// table, device and flags are ignored. Always 0.
QDErr _NewGWorld(GPortPtr* port, short depth, const Rect* bounds, CTabHandle cTable = nullptr,
                 GDHandle device = nullptr, GWorldFlags flags = 0);
// Frees what _NewGWorld allocated (never a view's pixels), releases the context, empties the
// port and makes slot 0 current. Ports that are not this layer's are left alone.
void _DisposeGWorld(GPortPtr port);

// Drawing state of the current port.
void _RGBForeColor(const RGBColor* color);
void _RGBBackColor(const RGBColor* color);
void _GetForeColor(RGBColor* color);
void _GetBackColor(RGBColor* color);
void _OpColor(const RGBColor* color);
void _PenSize(short h, short v);
void _PenMode(short mode);
void _PenPat(short pattern);
void _PenNormal();
void _MoveTo(short h, short v);
void _Move(short dh, short dv);
void _LineTo(short h, short v);
void _Line(short dh, short dv);
void _TextFont(short font);
void _TextFace(short face);
void _TextMode(short mode);
void _TextSize(short size);
short _GetPortTextFont(const GPort* port);
short _GetPortTextFace(const GPort* port);
short _GetPortTextMode(const GPort* port);
short _GetPortTextSize(const GPort* port);

// Shapes of the current port. _EraseRect fills with the back colour.
void _EraseRect(const Rect* rect);
void _FrameRect(const Rect* rect);
void _PaintRect(const Rect* rect);
void _FrameOval(const Rect* rect);
void _PaintOval(const Rect* rect);
OSStatus _DrawThemeFocusRect(const Rect* rect, Boolean focus);
void _plotCIcon(GPortPtr port, CGImageRef image, Point where);

// Text of the current port (Pascal strings); drawn with the baseline at the pen, which then
// advances by the text's width.
CGSize _StringSize(ConstStr255Param text);
short _StringWidth(ConstStr255Param text);
void _DrawString(ConstStr255Param text);
void _DrawChar(short ch);

// Pen patterns: the eight bytes of a pattern number (files "Pattern_%d.dat" of the resources,
// read once); a number not in the list gives the solid pattern, a missing file all zeros.
const UInt8* get_QDPattern(short number);
void _SetPenPat(short number);
// Clears the alpha byte of every pixel of a 32-bit buffer whose pattern bit is 0.
void SetPenMode_RgnVim(vImage_Buffer* buffer, short number);

// Toolbox windows: the pixel map of the window's toolbox port, in the form copy calls take;
// _unQDWinPix also counts the use in g_unQDWinPix_count (n is ignored). Null without a port.
BitMap* unQDWinPix(WindowRef window);
BitMap* _unQDWinPix(WindowRef window, int n);
extern int g_unQDWinPix_count;

namespace q7n::qd {

// The text attributes the port's face, size and fore colour give (the attributes the drawing
// and measuring of a port's text use).
q7n::cg::TextStyle setTextAttribute(const GPort& port);

// Reads the pattern files again on next use (tests that point the resources elsewhere).
void forgetPatterns();
// Disposes of every port and sets the ring up afresh on next use (tests).
void resetPorts();

} // namespace q7n::qd
