// The system's own QuickDraw: ports, offscreen worlds, pixel maps and the drawing calls, drawing
// with QuickDraw's pen and region rules into the pixel layouts of imaging/pixels (16-bit 1-5-5-5
// big-endian words, 32-bit A,R,G,B bytes, 1-bit bitmaps with the most significant bit leftmost).
//
// Coordinates are the current port's local coordinates; a pixel (h, v) lives in its pixel map at
// column h - bounds.left, row v - bounds.top. Every drawing call is clipped to the port's
// portRect, its visRgn, its clipRgn and the pixel map's bounds, so no call ever writes outside
// the pixel memory, whatever rectangle it is given.
#pragma once

#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/regions.h"

// Ports and offscreen worlds.
QDErr NewGWorld(GWorldPtr* offscreenGWorld, short pixelDepth, const Rect* boundsRect, CTabHandle cTable,
                GDHandle aGDevice, GWorldFlags flags);
QDErr NewGWorldFromPtr(GWorldPtr* offscreenGWorld, UInt32 pixelFormat, const Rect* boundsRect,
                       CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags, Ptr newBuffer,
                       SInt32 rowBytes);
void DisposeGWorld(GWorldPtr offscreenGWorld);
// Gives a world of NewGWorld new bounds in place: the record (and so every pointer to it and its
// drawing state) stays, the pixel memory is made anew with the pixels both bounds cover kept at
// their local coordinates (clipPix) and the rest cleared; portRect and visRgn become the bounds,
// the clip stays. 0 when the bounds are unchanged, reallocPix after a change, gwFlagErr (nothing
// changed) for a world without pixels of its own, another depth than its own (0 keeps it),
// stretchPix or memory that cannot be had.
GWorldFlags UpdateGWorld(GWorldPtr* offscreenGWorld, short pixelDepth, const Rect* boundsRect,
                         CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags);
void GetGWorld(CGrafPtr* port, GDHandle* gdh);
void SetGWorld(CGrafPtr port, GDHandle gdh);
PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld);
void GetPort(GrafPtr* port);
void SetPort(GrafPtr port);
PixMapHandle GetPortPixMap(CGrafPtr port);
Rect* GetPortBounds(CGrafPtr port, Rect* rect);

// A port without pixels of its own (its pixel map is empty until SetPortBits gives it one), and
// its disposal. DisposePort also accepts nothing.
CGrafPtr CreateNewPort();
void DisposePort(CGrafPtr port);
void SetPortBounds(CGrafPtr port, const Rect* rect);
// Points the current port's pixel map at a one-bit bitmap (the caller keeps the bitmap's memory).
void SetPortBits(const BitMap* bm);
// Resizes the current port's portRect, keeping its top-left corner.
void PortSize(short width, short height);
// Offscreen ports have nothing to flush.
void QDFlushPortBuffer(CGrafPtr port, RgnHandle region);

// Port accessors.
RGBColor* GetPortOpColor(CGrafPtr port, RGBColor* opColor);
Point* GetPortPenSize(CGrafPtr port, Point* penSize);
SInt32 GetPortPenMode(CGrafPtr port);
short GetPortTextFont(CGrafPtr port);
Style GetPortTextFace(CGrafPtr port);
short GetPortTextMode(CGrafPtr port);
short GetPortTextSize(CGrafPtr port);
// The port uses the pattern but does not own it: dispose of it only after the port stops using it.
void SetPortBackPixPat(CGrafPtr port, PixPatHandle backPattern);
void SetPortPenPixPat(CGrafPtr port, PixPatHandle penPattern);

// Pixel maps.
Ptr GetPixBaseAddr(PixMapHandle pm);
SInt32 GetPixRowBytes(PixMapHandle pm);
short GetPixDepth(PixMapHandle pm);
Boolean LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
GWorldFlags GetPixelsState(PixMapHandle pm);
void SetPixelsState(PixMapHandle pm, GWorldFlags state);

// Single pixels of the current port (not clipped, only bounded by the pixel map).
void GetCPixel(short h, short v, RGBColor* cPix);
void SetCPixel(short h, short v, const RGBColor* cPix);
Boolean GetPixel(short h, short v);

// Rectangles and points.
void SetRect(Rect* r, short left, short top, short right, short bottom);
void OffsetRect(Rect* r, short dh, short dv);
// An inset that leaves nothing makes the rectangle (0, 0, 0, 0).
void InsetRect(Rect* r, short dh, short dv);
// False and (0, 0, 0, 0) when the rectangles do not meet.
Boolean SectRect(const Rect* src1, const Rect* src2, Rect* dstRect);
void UnionRect(const Rect* src1, const Rect* src2, Rect* dstRect);
Boolean EmptyRect(const Rect* r);
Boolean EqualRect(const Rect* rect1, const Rect* rect2);
Boolean PtInRect(Point pt, const Rect* r);
void Pt2Rect(Point pt1, Point pt2, Rect* dstRect);
// Angle of pt seen from the rectangle's centre: 0 up, clockwise, 0 to 359 degrees, measured in
// the rectangle's own proportions (its corners lie at 45, 135, 225 and 315).
void PtToAngle(const Rect* r, Point pt, short* angle);
void SetPt(Point* pt, short h, short v);
void AddPt(Point src, Point* dst);
void SubPt(Point src, Point* dst);
Boolean EqualPt(Point pt1, Point pt2);
void MapPt(Point* pt, const Rect* srcRect, const Rect* dstRect);
void MapRect(Rect* r, const Rect* srcRect, const Rect* dstRect);
void MapPoly(PolyHandle poly, const Rect* srcRect, const Rect* dstRect);
// Scales a size (never below 1 in either direction).
void ScalePt(Point* pt, const Rect* srcRect, const Rect* dstRect);
// Local coordinates of the current port to and from the coordinates of its pixel map's origin.
void LocalToGlobal(Point* pt);
void GlobalToLocal(Point* pt);

// Pen.
void PenSize(short width, short height);
void PenMode(short mode);
void PenPat(const Pattern* pat);
void PenNormal();
void HidePen();
void ShowPen();
void GetPen(Point* pt);
void GetPenState(PenState* pnState);
void SetPenState(const PenState* pnState);
void Move(short dh, short dv);
void MoveTo(short h, short v);
void Line(short dh, short dv);
void LineTo(short h, short v);

// Colours and patterns.
void ForeColor(long color);
void BackColor(long color);
void RGBForeColor(const RGBColor* color);
void RGBBackColor(const RGBColor* color);
void GetForeColor(RGBColor* color);
void GetBackColor(RGBColor* color);
void OpColor(const RGBColor* color);
void HiliteColor(const RGBColor* color);
void BackPat(const Pattern* pat);
using PatHandle = Pattern**;
// A full-colour pixel pattern of 8 x 8 pixels: its pixel map is 32 bits deep, and patData holds
// the pixels (A, R, G, B bytes, row bytes 32), all black until the caller fills them.
PixPatHandle NewPixPat();
void DisposePixPat(PixPatHandle pp);
// Pattern lists are resources, and none are installed: the pattern is left as it was (the
// toolbox's behaviour for a missing list). The standard patterns are the kQD* constants below.
void GetIndPattern(Pattern* thePat, short patternListID, short index);
// Pattern resources: none are installed, so the result is null.
PatHandle GetPattern(short patID);
// The standard colour tables: 1, 2, 4 and 8 (grey ramps for 1 to 4, the 8-bit system palette)
// and 33, 34, 36, 40 (grey ramps); null for any other id. The caller disposes of the handle.
CTabHandle GetCTable(short ctID);
extern const Pattern kQDBlack;
extern const Pattern kQDDkGray;
extern const Pattern kQDGray;
extern const Pattern kQDLtGray;
extern const Pattern kQDWhite;

// Shapes. Frame* draws the outline just inside the shape with the pen; Paint* fills it with the
// pen pattern and mode; Erase* with the back pattern; Fill* with the given pattern; FillC* with a
// pixel pattern; Invert* inverts the colour bits.
void FrameRect(const Rect* r);
void PaintRect(const Rect* r);
void EraseRect(const Rect* r);
void InvertRect(const Rect* r);
void FillRect(const Rect* r, const Pattern* pat);
void FillCRect(const Rect* r, PixPatHandle pp);
void FrameOval(const Rect* r);
void PaintOval(const Rect* r);
void EraseOval(const Rect* r);
void InvertOval(const Rect* r);
void FillOval(const Rect* r, const Pattern* pat);
void FillCOval(const Rect* r, PixPatHandle pp);
void FrameRoundRect(const Rect* r, short ovalWidth, short ovalHeight);
void PaintRoundRect(const Rect* r, short ovalWidth, short ovalHeight);
void EraseRoundRect(const Rect* r, short ovalWidth, short ovalHeight);
void InvertRoundRect(const Rect* r, short ovalWidth, short ovalHeight);
void FillRoundRect(const Rect* r, short ovalWidth, short ovalHeight, const Pattern* pat);
void FillCRoundRect(const Rect* r, short ovalWidth, short ovalHeight, PixPatHandle pp);
// Arcs: wedges of the oval inscribed in r, from startAngle (0 up, clockwise) over arcAngle degrees.
void FrameArc(const Rect* r, short startAngle, short arcAngle);
void PaintArc(const Rect* r, short startAngle, short arcAngle);
void EraseArc(const Rect* r, short startAngle, short arcAngle);
void InvertArc(const Rect* r, short startAngle, short arcAngle);
void FillArc(const Rect* r, short startAngle, short arcAngle, const Pattern* pat);
void FillCArc(const Rect* r, short startAngle, short arcAngle, PixPatHandle pp);
void FramePoly(PolyHandle poly);
void PaintPoly(PolyHandle poly);
void ErasePoly(PolyHandle poly);
void InvertPoly(PolyHandle poly);
void FillPoly(PolyHandle poly, const Pattern* pat);
void FillCPoly(PolyHandle poly, PixPatHandle pp);
void FrameRgn(RgnHandle rgn);
void PaintRgn(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);
void InvertRgn(RgnHandle rgn);
void FillRgn(RgnHandle rgn, const Pattern* pat);
void FillCRgn(RgnHandle rgn, PixPatHandle pp);

// Clipping of the current port.
void ClipRect(const Rect* r);
void GetClip(RgnHandle rgn);
void SetClip(RgnHandle rgn);

// Polygons: lines drawn between OpenPoly and ClosePoly are recorded (and not drawn).
PolyHandle OpenPoly();
void ClosePoly();
void KillPoly(PolyHandle poly);
void OffsetPoly(PolyHandle poly, short dh, short dv);

// Regions recorded from the outlines of lines and frames drawn between OpenRgn and CloseRgn
// (which are not drawn meanwhile).
void OpenRgn();
void CloseRgn(RgnHandle dstRgn);

// Text: drawn with the fore colour at the pen location (the baseline), aliased.
void TextFont(short font);
// Binds a font number to the first face of one font file: text in that font is drawn from exactly
// that file (without hinting) instead of the installed family fontconfig would choose, so that it
// looks the same on every machine. A later binding of the same number replaces the earlier one.
// false, and the number left as it was, when the file cannot be read as a font.
bool RegisterFontFile(short font, const char* path);
void TextFace(short face);
void TextMode(short mode);
void TextSize(short size);
void GetFontInfo(FontInfo* info);
short StringWidth(ConstStr255Param s);
short TextWidth(const void* textBuf, short firstByte, short byteCount);
void DrawChar(short ch);
void DrawString(ConstStr255Param s);
void DrawText(const void* textBuf, short firstByte, short byteCount);
// Pascal-string helpers of the toolbox's text utilities.
Boolean EqualString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSensitive,
                    Boolean diacSensitive);
void NumToString(long theNum, Str255 theString);
void StringToNum(ConstStr255Param theString, long* theNum);

// Devices and display modes: one simulated main device, 32 bits deep.
enum : OSErr { cDepthErr = -157 };
GDHandle GetGDevice();
GDHandle GetMainDevice();
GDHandle GetNextDevice(GDHandle curDevice);
OSErr SetDepth(GDHandle gd, short depth, short whichFlags, short flags);
struct VDSwitchInfoRec {
    UInt16 csMode; // depth mode
    UInt32 csData; // display mode id
    UInt16 csPage;
    Ptr csBaseAddr;
    UInt32 csReserved;
};
OSErr DMGetDisplayMode(GDHandle theDevice, VDSwitchInfoRec* switchInfo);
OSErr DMSetDisplayMode(GDHandle theDevice, UInt32 mode, UInt32* depthMode, UInt32 reserved,
                       Handle displayState);

// Cursor: the state only; the window toolkit shows the real cursor from it.
enum : short { iBeamCursor = 1, crossCursor = 2, plusCursor = 3, watchCursor = 4 };
void InitCursor();
void ShowCursor();
void HideCursor();
// The system cursors 1 to 4; null for any other id (no cursor resources are installed here).
CursHandle GetCursor(short cursorID);
void SetCursor(const Cursor* crsr);

namespace q7n::qd {
// Backs the main screen's pixel map with pixels the caller keeps (the window toolkit, which shows
// them above the windows): the screen's height rows of rowBytes bytes at the device's depth.
// Null takes them away; so does a change of the device's depth. Without pixels, drawing on the
// screen changes nothing.
void setScreenPixels(Ptr baseAddr, SInt32 rowBytes);
// The cursor level (0 shown, negative hidden) and the cursor last set (null for the arrow).
short cursorLevel();
const Cursor* currentCursor();
// Puts the simulated devices, display mode and cursor back to their start state (for tests and
// start-up).
void resetDevices();
} // namespace q7n::qd
