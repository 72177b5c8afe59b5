// The QD wrappers: the one seam through which the older code reaches QuickDraw. Each takes the
// arguments of the call it names, in the same order, and gives its result; the few that do more
// are QDEraseRect (a detour through a 32-bit world for 16-bit ports), QDPtInRect (0 or 1 as an
// int) and QDRandom (the C library's generator cut to a signed 16-bit value). Region wrappers
// other than clipping and region drawing live with the regions (qd_region_wrappers.h).
#pragma once

#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw.h"

// Opaque records of layers above the toolbox, reached only through pointers here.
struct CGContext;
using CGContextRef = CGContext*;

namespace q7n {

// Contexts over ports' pixels are made by the drawing layer above the toolbox, which fills this
// slot at start-up (q7n::qd::registerPortContexts). Until then no port has a context.
struct PortContextHooks {
    static constexpr const char* kHookBag = "platform.portContexts";
    // A new context over the port's pixels (one reference for the caller), or null.
    q7n::hooks::Slot<CGContextRef(CGrafPtr)> contextForPort{"contextForPort",
                                                            [](CGrafPtr) { return CGContextRef(nullptr); }};
};

} // namespace q7n

extern template class q7n::hooks::Hooks<q7n::PortContextHooks>;

struct OpenCPicParams {
    Rect srcRect;
    Fixed hRes;
    Fixed vRes;
    short version;
    short reserved1;
    SInt32 reserved2;
};

// Ports and offscreen worlds.
void QDSetPort(GrafPtr port);
void QDGetPort(GrafPtr* port);
QDErr QDNewGWorld(GWorldPtr* offscreenGWorld, short pixelDepth, const Rect* boundsRect, CTabHandle cTable,
                  GDHandle aGDevice, GWorldFlags flags);
QDErr QDNewGWorldFromPtr(GWorldPtr* offscreenGWorld, UInt32 pixelFormat, const Rect* boundsRect,
                         CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags, Ptr newBuffer,
                         SInt32 rowBytes);
void QDDisposeGWorld(GWorldPtr offscreenGWorld);
void QDGetGWorld(CGrafPtr* port, GDHandle* gdh);
void QDSetGWorld(CGrafPtr port, GDHandle gdh);
PixMapHandle QDGetGWorldPixMap(GWorldPtr offscreenGWorld);
PixMapHandle QDGetPortPixMap(CGrafPtr port);
CGrafPtr QDCreateNewPort();
void QDDisposePort(CGrafPtr port);
void QDSetPortBounds(CGrafPtr port, const Rect* rect);
void QDSetPortBits(const BitMap* bm);
void QDPortSize(short width, short height);
void QDQDFlushPortBuffer(CGrafPtr port, RgnHandle region);
// A bitmap context over the port's pixels, in their layout and flipped (origin at the bottom
// left of the port's pixel map). paramErr for no port or no out pointer; -1 (and no context) when
// the port has no pixels of a layout a context can draw into.
OSStatus QDCreateCGContextForPort(CGrafPtr inPort, CGContextRef* outContext);
RGBColor* QDGetPortOpColor(CGrafPtr port, RGBColor* opColor);
Point* QDGetPortPenSize(CGrafPtr port, Point* penSize);
SInt32 QDGetPortPenMode(CGrafPtr port);
short QDGetPortTextSize(CGrafPtr port);
Style QDGetPortTextFace(CGrafPtr port);
short QDGetPortTextMode(CGrafPtr port);
short QDGetPortTextFont(CGrafPtr port);
void QDSetPortBackPixPat(CGrafPtr port, PixPatHandle backPattern);
void QDSetPortPenPixPat(CGrafPtr port, PixPatHandle penPattern);

// Pixel maps and pixels.
Ptr QDGetPixBaseAddr(PixMapHandle pm);
GWorldFlags QDGetPixelsState(PixMapHandle pm);
void QDSetPixelsState(PixMapHandle pm, GWorldFlags state);
Boolean QDLockPixels(PixMapHandle pm);
void QDUnlockPixels(PixMapHandle pm);
short QDGetPixDepth(PixMapHandle pm);
SInt32 QDGetPixRowBytes(PixMapHandle pm);
void QDGetCPixel(short h, short v, RGBColor* cPix);
void QDSetCPixel(short h, short v, const RGBColor* cPix);
Boolean QDGetPixel(short h, short v);

// Transfer.
void QDCopyMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits, const Rect* srcRect,
                const Rect* maskRect, const Rect* dstRect);
void QDScrollRect(const Rect* r, short dh, short dv, RgnHandle updateRgn);

// Rectangles, points and mapping.
Boolean QDEmptyRect(const Rect* r);
Boolean QDEqualRect(const Rect* rect1, const Rect* rect2);
void QDInsetRect(Rect* r, short dh, short dv);
void QDOffsetRect(Rect* r, short dh, short dv);
void QDPt2Rect(Point pt1, Point pt2, Rect* dstRect);
void QDPtToAngle(const Rect* r, Point pt, short* angle);
Boolean QDSectRect(const Rect* src1, const Rect* src2, Rect* dstRect);
void QDSetRect(Rect* r, short left, short top, short right, short bottom);
void QDUnionRect(const Rect* src1, const Rect* src2, Rect* dstRect);
void QDSetPt(Point* pt, short h, short v);
void QDLocalToGlobal(Point* pt);
void QDGlobalToLocal(Point* pt);
void QDMapPt(Point* pt, const Rect* srcRect, const Rect* dstRect);
void QDMapRect(Rect* r, const Rect* srcRect, const Rect* dstRect);
void QDMapPoly(PolyHandle poly, const Rect* srcRect, const Rect* dstRect);
void QDScalePt(Point* pt, const Rect* srcRect, const Rect* dstRect);
int QDPtInRect(Point pt, const Rect* r);

// Clipping.
void QDClipRect(const Rect* r);
void QDGetClip(RgnHandle rgn);
void QDSetClip(RgnHandle rgn);

// Polygons.
PolyHandle QDOpenPoly();
void QDClosePoly();
void QDKillPoly(PolyHandle poly);
void QDOffsetPoly(PolyHandle poly, short dh, short dv);

// Pictures.
PicHandle QDOpenPicture(const Rect* picFrame);
PicHandle QDOpenCPicture(const OpenCPicParams* newHeader);
void QDClosePicture();
void QDKillPicture(PicHandle myPicture);
void QDPicComment(short kind, short dataSize, Handle dataHandle);
void QDDrawPicture(PicHandle myPicture, const Rect* dstRect);
PicHandle QDGetPicture(short picID);

// Lines.
void QDLine(short dh, short dv);
void QDLineTo(short h, short v);
void QDMove(short dh, short dv);
void QDMoveTo(short h, short v);

// Shapes.
void QDEraseRect(const Rect* r);
void QDFillRect(const Rect* r, const Pattern* pat);
void QDFrameRect(const Rect* r);
void QDInvertRect(const Rect* r);
void QDPaintRect(const Rect* r);
void QDFillCRect(const Rect* r, PixPatHandle pp);
void QDEraseOval(const Rect* r);
void QDFillOval(const Rect* r, const Pattern* pat);
void QDFrameOval(const Rect* r);
void QDInvertOval(const Rect* r);
void QDPaintOval(const Rect* r);
void QDFillCOval(const Rect* r, PixPatHandle pp);
void QDEraseRoundRect(const Rect* r, short ovalWidth, short ovalHeight);
void QDFillRoundRect(const Rect* r, short ovalWidth, short ovalHeight, const Pattern* pat);
void QDFrameRoundRect(const Rect* r, short ovalWidth, short ovalHeight);
void QDInvertRoundRect(const Rect* r, short ovalWidth, short ovalHeight);
void QDPaintRoundRect(const Rect* r, short ovalWidth, short ovalHeight);
void QDFillCRoundRect(const Rect* r, short ovalWidth, short ovalHeight, PixPatHandle pp);
void QDEraseArc(const Rect* r, short startAngle, short arcAngle);
void QDFillArc(const Rect* r, short startAngle, short arcAngle, const Pattern* pat);
void QDFrameArc(const Rect* r, short startAngle, short arcAngle);
void QDInvertArc(const Rect* r, short startAngle, short arcAngle);
void QDPaintArc(const Rect* r, short startAngle, short arcAngle);
void QDFillCArc(const Rect* r, short startAngle, short arcAngle, PixPatHandle pp);
void QDErasePoly(PolyHandle poly);
void QDFillPoly(PolyHandle poly, const Pattern* pat);
void QDFramePoly(PolyHandle poly);
void QDInvertPoly(PolyHandle poly);
void QDPaintPoly(PolyHandle poly);
void QDFillCPoly(PolyHandle poly, PixPatHandle pp);
void QDEraseRgn(RgnHandle rgn);
void QDFillRgn(RgnHandle rgn, const Pattern* pat);
void QDFrameRgn(RgnHandle rgn);
void QDInvertRgn(RgnHandle rgn);
void QDPaintRgn(RgnHandle rgn);
void QDFillCRgn(RgnHandle rgn, PixPatHandle pp);

// Colours and patterns.
void QDHiliteColor(const RGBColor* color);
void QDOpColor(const RGBColor* color);
void QDRGBBackColor(const RGBColor* color);
void QDRGBForeColor(const RGBColor* color);
void QDGetBackColor(RGBColor* color);
void QDGetForeColor(RGBColor* color);
void QDBackColor(long color);
void QDForeColor(long color);
void QDBackPat(const Pattern* pat);
CTabHandle QDGetCTable(short ctID);
PixPatHandle QDNewPixPat();
void QDDisposePixPat(PixPatHandle pp);
void QDGetIndPattern(Pattern* thePat, short patternListID, short index);
PatHandle QDGetPattern(short patID);

// Pen.
void QDGetPen(Point* pt);
void QDGetPenState(PenState* pnState);
void QDSetPenState(const PenState* pnState);
void QDHidePen();
void QDShowPen();
void QDPenMode(short mode);
void QDPenNormal();
void QDPenPat(const Pattern* pat);
void QDPenSize(short width, short height);

// Text.
void QDDrawChar(short ch);
void QDDrawString(ConstStr255Param s);
void QDDrawText(const void* textBuf, short firstByte, short byteCount);
short QDStringWidth(ConstStr255Param s);
Boolean QDEqualString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSensitive,
                      Boolean diacSensitive);
void QDNumToString(long theNum, Str255 theString);
void QDStringToNum(ConstStr255Param theString, long* theNum);
void QDGetFontInfo(FontInfo* info);
void QDTextFace(short face);
void QDTextFont(short font);
void QDTextMode(short mode);
void QDTextSize(short size);

// Cursor.
void QDInitCursor();
void QDShowCursor();
void QDHideCursor();
CursHandle QDGetCursor(short cursorID);
void QDSetCursor(const Cursor* crsr);

// Devices and display modes.
GDHandle QDGetGDevice();
GDHandle QDGetMainDevice();
GDHandle QDGetNextDevice(GDHandle curDevice);
OSErr QDSetDepth(GDHandle gd, short depth, short whichFlags, short flags);
OSErr QDDMGetDisplayMode(GDHandle theDevice, VDSwitchInfoRec* switchInfo);
OSErr QDDMSetDisplayMode(GDHandle theDevice, UInt32 mode, UInt32* depthMode, UInt32 reserved,
                         Handle displayState);

// The C library's pseudo-random number, cut to its low 16 bits and read as a signed value.
short QDRandom();
