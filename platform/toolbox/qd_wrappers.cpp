// The QD wrappers. Nearly all forward unchanged; the exceptions are written out first.
#include "platform/toolbox/qd_wrappers.h"

#include <cstdlib>

#include "platform/system/system_globals.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"

// Gives callers QD-prefixed entry points to the toolbox's drawing calls. Nearly all pass their
// arguments straight on, so results, error codes and the treatment of null are those of the
// function behind them. Many take no port and work on the calling thread's current one, so
// QDSetPort or QDSetGWorld has to come first on each thread. Erasing a rectangle, random numbers
// and the creation of a CGContext have logic of their own here, the last through the
// PortContextHooks bag.
Q7N_HOOK_BAG(q7n::PortContextHooks)

// Erasing on a 16-bit port goes through a 32-bit world the size of the rectangle, erased there
// (to that world's white background) and copied back. When that world cannot be had, the port
// is erased directly, so the caller's rectangle is still erased.
void QDEraseRect(const Rect* r) {
    // The temporary world below is sized from the rectangle, so null has to be turned away before
    // it is dereferenced.
    if (!r) return;
    if (gOSVersion < 0x1080) {
        EraseRect(r);
        return;
    }
    // Declared before the port is switched and alive until the function returns, so it spans every
    // exit below.
    const q7n::qd::SavedGWorld saved;
    CGrafPtr callerPort = nullptr;
    GetGWorld(&callerPort, nullptr);
    PixMapHandle savedPixMap = GetPortPixMap(callerPort);
    // With no current port the pixel map is null and its depth reads as 0, so that case also takes
    // the direct route.
    if (GetPixDepth(savedPixMap) != 16) {
        EraseRect(r);
        return;
    }
    GWorldPtr temp = nullptr;
    // A reversed rectangle is refused by NewGWorld and so ends in the direct erase too. An empty
    // one is accepted and gives a world without pixels.
    if (NewGWorld(&temp, 32, r, nullptr, nullptr, 0) != noErr || !temp) {
        EraseRect(r);
        return;
    }
    // The plain EraseRect that follows works on the current port, so the temporary world must be
    // current before it runs.
    SetGWorld(temp, nullptr);
    EraseRect(r);
    PixMapHandle tempPixMap = GetGWorldPixMap(temp);
    // The world was made with r as its bounds, so the same rectangle names the same pixels on both
    // sides and nothing is scaled. The destination is the map fetched before the switch, since the
    // current port is now the temporary one.
    CopyBits(reinterpret_cast<const BitMap*>(*tempPixMap), reinterpret_cast<const BitMap*>(*savedPixMap), r,
             r, srcCopy, nullptr);
    // The world being disposed is still current, so DisposeGWorld also clears the thread's current
    // port. Nothing after this line may draw.
    DisposeGWorld(temp);
}

// Turns the toolbox's Boolean into an int that is exactly 1 or 0.
int QDPtInRect(Point pt, const Rect* r) {
    return PtInRect(pt, r) ? 1 : 0;
}

// Keeps the low 16 bits and reads them as signed, so 0x7FFF stays 32767 while 0xFFFF becomes -1.
// Where RAND_MAX is 32767 the top bit is never set and no result is negative. The sequence is the
// C library's, shared with every other user of std::rand and restarted by std::srand.
short QDRandom() {
    return static_cast<short>(std::rand() & 0xFFFF);
}

OSStatus QDCreateCGContextForPort(CGrafPtr inPort, CGContextRef* outContext) {
    // Cleared before the checks, so a caller that passes a valid outContext finds null there after
    // any failure. A null argument returns paramErr; a hook that supplies no context returns -1.
    if (outContext) *outContext = nullptr;
    if (!inPort || !outContext) return paramErr;
    CGContextRef c = q7n::hooks::Hooks<q7n::PortContextHooks>::get().contextForPort(inPort);
    if (!c) return -1;
    *outContext = c;
    return noErr;
}

void QDCopyMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits, const Rect* srcRect,
                const Rect* maskRect, const Rect* dstRect) {
    CopyMask(srcBits, maskBits, dstBits, srcRect, maskRect, dstRect);
}

void QDScrollRect(const Rect* r, short dh, short dv, RgnHandle updateRgn) {
    ScrollRect(r, dh, dv, updateRgn);
}

// Starts a recording that QDClosePicture ends; the drawing calls made between the two go into the
// picture.
PicHandle QDOpenPicture(const Rect* picFrame) {
    return OpenPicture(picFrame);
}
PicHandle QDOpenCPicture(const OpenCPicParams* newHeader) {
    return OpenCPicture(newHeader);
}
void QDClosePicture() {
    ClosePicture();
}
void QDKillPicture(PicHandle myPicture) {
    KillPicture(myPicture);
}
void QDPicComment(short kind, short dataSize, Handle dataHandle) {
    PicComment(kind, dataSize, dataHandle);
}
void QDDrawPicture(PicHandle myPicture, const Rect* dstRect) {
    DrawPicture(myPicture, dstRect);
}
PicHandle QDGetPicture(short picID) {
    return GetPicture(picID);
}

// Forwarding wrappers.
void QDSetPort(GrafPtr port) {
    // Changes the port only. The current device stays as the last QDSetGWorld on this thread left
    // it.
    SetPort(port);
}
void QDGetPort(GrafPtr* port) {
    GetPort(port);
}
// The world allocates its own zeroed pixels and frees them in QDDisposeGWorld. A depth of 0 gives
// 32 bits, and only 1, 16, 32 and 48 are accepted otherwise.
QDErr QDNewGWorld(GWorldPtr* offscreenGWorld, short pixelDepth, const Rect* boundsRect, CTabHandle cTable,
                  GDHandle aGDevice, GWorldFlags flags) {
    return NewGWorld(offscreenGWorld, pixelDepth, boundsRect, cTable, aGDevice, flags);
}
// The world draws into newBuffer and never frees it, so the buffer must outlive the world and be
// released by the caller. The colour table and device arguments are not used.
QDErr QDNewGWorldFromPtr(GWorldPtr* offscreenGWorld, UInt32 pixelFormat, const Rect* boundsRect,
                         CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags, Ptr newBuffer,
                         SInt32 rowBytes) {
    return NewGWorldFromPtr(offscreenGWorld, pixelFormat, boundsRect, cTable, aGDevice, flags, newBuffer,
                            rowBytes);
}
// Does nothing for null. If the world is the thread's current port, no port is current afterwards,
// so the caller should set another before drawing.
void QDDisposeGWorld(GWorldPtr offscreenGWorld) {
    DisposeGWorld(offscreenGWorld);
}
void QDGetGWorld(CGrafPtr* port, GDHandle* gdh) {
    GetGWorld(port, gdh);
}
// The toolbox keeps the bare pointer, so the port must stay alive for as long as it is current.
void QDSetGWorld(CGrafPtr port, GDHandle gdh) {
    SetGWorld(port, gdh);
}
PixMapHandle QDGetGWorldPixMap(GWorldPtr offscreenGWorld) {
    return GetGWorldPixMap(offscreenGWorld);
}
PixMapHandle QDGetPortPixMap(CGrafPtr port) {
    return GetPortPixMap(port);
}
CGrafPtr QDCreateNewPort() {
    return CreateNewPort();
}
// Goes the same way as QDDisposeGWorld, so the port's regions and pixel map handle are released
// with it.
void QDDisposePort(CGrafPtr port) {
    DisposePort(port);
}
void QDSetPortBounds(CGrafPtr port, const Rect* rect) {
    SetPortBounds(port, rect);
}
// Takes no port, unlike QDSetPortBounds above, so the port to change must be made current first.
void QDSetPortBits(const BitMap* bm) {
    SetPortBits(bm);
}
void QDPortSize(short width, short height) {
    PortSize(width, height);
}
void QDQDFlushPortBuffer(CGrafPtr port, RgnHandle region) {
    QDFlushPortBuffer(port, region);
}
RGBColor* QDGetPortOpColor(CGrafPtr port, RGBColor* opColor) {
    return GetPortOpColor(port, opColor);
}
Point* QDGetPortPenSize(CGrafPtr port, Point* penSize) {
    return GetPortPenSize(port, penSize);
}
SInt32 QDGetPortPenMode(CGrafPtr port) {
    return GetPortPenMode(port);
}
short QDGetPortTextSize(CGrafPtr port) {
    return GetPortTextSize(port);
}
Style QDGetPortTextFace(CGrafPtr port) {
    return GetPortTextFace(port);
}
short QDGetPortTextMode(CGrafPtr port) {
    return GetPortTextMode(port);
}
short QDGetPortTextFont(CGrafPtr port) {
    return GetPortTextFont(port);
}
void QDSetPortBackPixPat(CGrafPtr port, PixPatHandle backPattern) {
    SetPortBackPixPat(port, backPattern);
}
void QDSetPortPenPixPat(CGrafPtr port, PixPatHandle penPattern) {
    SetPortPenPixPat(port, penPattern);
}
// The address belongs to the pixel map's present block. UpdateGWorld can replace that block, so
// fetch the address again after it instead of keeping it.
Ptr QDGetPixBaseAddr(PixMapHandle pm) {
    return GetPixBaseAddr(pm);
}
// The answer is 0 whatever was set before, so the state cannot be used to learn whether pixels are
// locked.
GWorldFlags QDGetPixelsState(PixMapHandle pm) {
    return GetPixelsState(pm);
}
void QDSetPixelsState(PixMapHandle pm, GWorldFlags state) {
    SetPixelsState(pm, state);
}
// Succeeds for every handle that is not null and counts nothing, so QDUnlockPixels need not
// balance it.
Boolean QDLockPixels(PixMapHandle pm) {
    return LockPixels(pm);
}
void QDUnlockPixels(PixMapHandle pm) {
    UnlockPixels(pm);
}
short QDGetPixDepth(PixMapHandle pm) {
    return GetPixDepth(pm);
}
// Use this value to step from row to row, not the width times the pixel size: NewGWorld pads its
// rows, and a 10-pixel row at depth 16 takes 32 bytes, not 20.
SInt32 QDGetPixRowBytes(PixMapHandle pm) {
    return GetPixRowBytes(pm);
}
void QDGetCPixel(short h, short v, RGBColor* cPix) {
    GetCPixel(h, v, cPix);
}
void QDSetCPixel(short h, short v, const RGBColor* cPix) {
    SetCPixel(h, v, cPix);
}
Boolean QDGetPixel(short h, short v) {
    return GetPixel(h, v);
}
Boolean QDEmptyRect(const Rect* r) {
    return EmptyRect(r);
}
Boolean QDEqualRect(const Rect* rect1, const Rect* rect2) {
    return EqualRect(rect1, rect2);
}
void QDInsetRect(Rect* r, short dh, short dv) {
    InsetRect(r, dh, dv);
}
void QDOffsetRect(Rect* r, short dh, short dv) {
    OffsetRect(r, dh, dv);
}
void QDPt2Rect(Point pt1, Point pt2, Rect* dstRect) {
    Pt2Rect(pt1, pt2, dstRect);
}
void QDPtToAngle(const Rect* r, Point pt, short* angle) {
    PtToAngle(r, pt, angle);
}
Boolean QDSectRect(const Rect* src1, const Rect* src2, Rect* dstRect) {
    return SectRect(src1, src2, dstRect);
}
// The order here is left, top, right, bottom, while a braced Rect is filled top, left, bottom,
// right. Swapping one form for the other without reordering exchanges the axes.
void QDSetRect(Rect* r, short left, short top, short right, short bottom) {
    SetRect(r, left, top, right, bottom);
}
void QDUnionRect(const Rect* src1, const Rect* src2, Rect* dstRect) {
    UnionRect(src1, src2, dstRect);
}
void QDSetPt(Point* pt, short h, short v) {
    SetPt(pt, h, v);
}
void QDLocalToGlobal(Point* pt) {
    LocalToGlobal(pt);
}
void QDGlobalToLocal(Point* pt) {
    GlobalToLocal(pt);
}
void QDMapPt(Point* pt, const Rect* srcRect, const Rect* dstRect) {
    MapPt(pt, srcRect, dstRect);
}
void QDMapRect(Rect* r, const Rect* srcRect, const Rect* dstRect) {
    MapRect(r, srcRect, dstRect);
}
void QDMapPoly(PolyHandle poly, const Rect* srcRect, const Rect* dstRect) {
    MapPoly(poly, srcRect, dstRect);
}
void QDScalePt(Point* pt, const Rect* srcRect, const Rect* dstRect) {
    ScalePt(pt, srcRect, dstRect);
}
// A new port's clip is the widest rectangle, not its bounds, and UpdateGWorld does not reset a
// clip when it resizes a world.
void QDClipRect(const Rect* r) {
    ClipRect(r);
}
void QDGetClip(RgnHandle rgn) {
    GetClip(rgn);
}
void QDSetClip(RgnHandle rgn) {
    SetClip(rgn);
}
PolyHandle QDOpenPoly() {
    return OpenPoly();
}
void QDClosePoly() {
    ClosePoly();
}
// Disposing of a port does not release a polygon, so its owner must do it here.
void QDKillPoly(PolyHandle poly) {
    KillPoly(poly);
}
void QDOffsetPoly(PolyHandle poly, short dh, short dv) {
    OffsetPoly(poly, dh, dv);
}
void QDLine(short dh, short dv) {
    Line(dh, dv);
}
void QDLineTo(short h, short v) {
    LineTo(h, v);
}
void QDMove(short dh, short dv) {
    Move(dh, dv);
}
void QDMoveTo(short h, short v) {
    MoveTo(h, v);
}
void QDFillRect(const Rect* r, const Pattern* pat) {
    FillRect(r, pat);
}
void QDFrameRect(const Rect* r) {
    FrameRect(r);
}
void QDInvertRect(const Rect* r) {
    InvertRect(r);
}
void QDPaintRect(const Rect* r) {
    PaintRect(r);
}
void QDFillCRect(const Rect* r, PixPatHandle pp) {
    FillCRect(r, pp);
}
void QDEraseOval(const Rect* r) {
    EraseOval(r);
}
void QDFillOval(const Rect* r, const Pattern* pat) {
    FillOval(r, pat);
}
void QDFrameOval(const Rect* r) {
    FrameOval(r);
}
void QDInvertOval(const Rect* r) {
    InvertOval(r);
}
void QDPaintOval(const Rect* r) {
    PaintOval(r);
}
void QDFillCOval(const Rect* r, PixPatHandle pp) {
    FillCOval(r, pp);
}
void QDEraseRoundRect(const Rect* r, short ovalWidth, short ovalHeight) {
    EraseRoundRect(r, ovalWidth, ovalHeight);
}
void QDFillRoundRect(const Rect* r, short ovalWidth, short ovalHeight, const Pattern* pat) {
    FillRoundRect(r, ovalWidth, ovalHeight, pat);
}
void QDFrameRoundRect(const Rect* r, short ovalWidth, short ovalHeight) {
    FrameRoundRect(r, ovalWidth, ovalHeight);
}
void QDInvertRoundRect(const Rect* r, short ovalWidth, short ovalHeight) {
    InvertRoundRect(r, ovalWidth, ovalHeight);
}
void QDPaintRoundRect(const Rect* r, short ovalWidth, short ovalHeight) {
    PaintRoundRect(r, ovalWidth, ovalHeight);
}
void QDFillCRoundRect(const Rect* r, short ovalWidth, short ovalHeight, PixPatHandle pp) {
    FillCRoundRect(r, ovalWidth, ovalHeight, pp);
}
void QDEraseArc(const Rect* r, short startAngle, short arcAngle) {
    EraseArc(r, startAngle, arcAngle);
}
void QDFillArc(const Rect* r, short startAngle, short arcAngle, const Pattern* pat) {
    FillArc(r, startAngle, arcAngle, pat);
}
void QDFrameArc(const Rect* r, short startAngle, short arcAngle) {
    FrameArc(r, startAngle, arcAngle);
}
void QDInvertArc(const Rect* r, short startAngle, short arcAngle) {
    InvertArc(r, startAngle, arcAngle);
}
void QDPaintArc(const Rect* r, short startAngle, short arcAngle) {
    PaintArc(r, startAngle, arcAngle);
}
void QDFillCArc(const Rect* r, short startAngle, short arcAngle, PixPatHandle pp) {
    FillCArc(r, startAngle, arcAngle, pp);
}
void QDErasePoly(PolyHandle poly) {
    ErasePoly(poly);
}
void QDFillPoly(PolyHandle poly, const Pattern* pat) {
    FillPoly(poly, pat);
}
void QDFramePoly(PolyHandle poly) {
    FramePoly(poly);
}
void QDInvertPoly(PolyHandle poly) {
    InvertPoly(poly);
}
void QDPaintPoly(PolyHandle poly) {
    PaintPoly(poly);
}
void QDFillCPoly(PolyHandle poly, PixPatHandle pp) {
    FillCPoly(poly, pp);
}
void QDEraseRgn(RgnHandle rgn) {
    EraseRgn(rgn);
}
void QDFillRgn(RgnHandle rgn, const Pattern* pat) {
    FillRgn(rgn, pat);
}
void QDFrameRgn(RgnHandle rgn) {
    FrameRgn(rgn);
}
void QDInvertRgn(RgnHandle rgn) {
    InvertRgn(rgn);
}
void QDPaintRgn(RgnHandle rgn) {
    PaintRgn(rgn);
}
void QDFillCRgn(RgnHandle rgn, PixPatHandle pp) {
    FillCRgn(rgn, pp);
}
void QDHiliteColor(const RGBColor* color) {
    HiliteColor(color);
}
void QDOpColor(const RGBColor* color) {
    OpColor(color);
}
void QDRGBBackColor(const RGBColor* color) {
    RGBBackColor(color);
}
void QDRGBForeColor(const RGBColor* color) {
    RGBForeColor(color);
}
void QDGetBackColor(RGBColor* color) {
    GetBackColor(color);
}
void QDGetForeColor(RGBColor* color) {
    GetForeColor(color);
}
void QDBackColor(long color) {
    BackColor(color);
}
void QDForeColor(long color) {
    ForeColor(color);
}
void QDBackPat(const Pattern* pat) {
    BackPat(pat);
}
CTabHandle QDGetCTable(short ctID) {
    return GetCTable(ctID);
}
PixPatHandle QDNewPixPat() {
    return NewPixPat();
}
void QDDisposePixPat(PixPatHandle pp) {
    DisposePixPat(pp);
}
void QDGetIndPattern(Pattern* thePat, short patternListID, short index) {
    GetIndPattern(thePat, patternListID, index);
}
PatHandle QDGetPattern(short patID) {
    return GetPattern(patID);
}
void QDGetPen(Point* pt) {
    GetPen(pt);
}
void QDGetPenState(PenState* pnState) {
    GetPenState(pnState);
}
void QDSetPenState(const PenState* pnState) {
    SetPenState(pnState);
}
void QDHidePen() {
    HidePen();
}
void QDShowPen() {
    ShowPen();
}
void QDPenMode(short mode) {
    PenMode(mode);
}
// A new port already has a 1 by 1 pen in patCopy mode with a solid pattern, so this matters only
// once the pen has been changed.
void QDPenNormal() {
    PenNormal();
}
void QDPenPat(const Pattern* pat) {
    PenPat(pat);
}
void QDPenSize(short width, short height) {
    PenSize(width, height);
}
// Only the low byte of ch is drawn. Text is UTF-8, so a byte of 0x80 or more is not a whole
// character and comes out as '?'; use QDDrawString for such characters.
void QDDrawChar(short ch) {
    DrawChar(ch);
}
// The first byte is the length, so at most 255 bytes are drawn. The pen moves on by the rounded
// width even when the text is hidden or clipped away.
void QDDrawString(ConstStr255Param s) {
    DrawString(s);
}
// Both numbers count bytes, not characters. A range that cuts a multi-byte character draws '?' for
// its stray bytes.
void QDDrawText(const void* textBuf, short firstByte, short byteCount) {
    DrawText(textBuf, firstByte, byteCount);
}
// Measures with the current port's font, face and size, or font 0 at size 12 without a port. The
// total is rounded once, so the widths of the parts of a string may not add up to the width of the
// whole.
short QDStringWidth(ConstStr255Param s) {
    return StringWidth(s);
}
// Null compares as an empty string. Case folding covers only a to z, so é and É match only when
// both flags are off: the marks are dropped first, then e becomes E.
Boolean QDEqualString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSensitive,
                      Boolean diacSensitive) {
    return EqualString(str1, str2, caseSensitive, diacSensitive);
}
// The number is cut to 32 bits. The longest result, -2147483648, has 11 characters and so fills 12
// bytes with the length.
void QDNumToString(long theNum, Str255 theString) {
    NumToString(theNum, theString);
}
// Characters are not checked: "12a" gives 12 * 10 + 49 = 169, since 'a' lies 49 above '0'. An
// empty string gives 0.
void QDStringToNum(ConstStr255Param theString, long* theNum) {
    StringToNum(theString, theNum);
}
void QDGetFontInfo(FontInfo* info) {
    GetFontInfo(info);
}
// For a font registered from a file, bold and italic change nothing, because the file's own face
// is used; underline is still drawn, one pixel below the baseline.
void QDTextFace(short face) {
    TextFace(face);
}
void QDTextFont(short font) {
    TextFont(font);
}
void QDTextMode(short mode) {
    TextMode(mode);
}
// Zero and negative sizes are stored as given but measured and drawn as 12.
void QDTextSize(short size) {
    TextSize(size);
}
void QDInitCursor() {
    InitCursor();
}
void QDShowCursor() {
    ShowCursor();
}
void QDHideCursor() {
    HideCursor();
}
CursHandle QDGetCursor(short cursorID) {
    return GetCursor(cursorID);
}
void QDSetCursor(const Cursor* crsr) {
    SetCursor(crsr);
}
GDHandle QDGetGDevice() {
    return GetGDevice();
}
// The result can be null or an empty handle, so test both levels before reading the device, as
// CreateNewPort does.
GDHandle QDGetMainDevice() {
    return GetMainDevice();
}
GDHandle QDGetNextDevice(GDHandle curDevice) {
    return GetNextDevice(curDevice);
}
// The error code comes back unchanged from this and the two display mode calls below, so the
// caller has to test it.
OSErr QDSetDepth(GDHandle gd, short depth, short whichFlags, short flags) {
    return SetDepth(gd, depth, whichFlags, flags);
}
OSErr QDDMGetDisplayMode(GDHandle theDevice, VDSwitchInfoRec* switchInfo) {
    return DMGetDisplayMode(theDevice, switchInfo);
}
OSErr QDDMSetDisplayMode(GDHandle theDevice, UInt32 mode, UInt32* depthMode, UInt32 reserved,
                         Handle displayState) {
    return DMSetDisplayMode(theDevice, mode, depthMode, reserved, displayState);
}
