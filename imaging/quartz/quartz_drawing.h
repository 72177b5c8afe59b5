// The Quartz drawing layer: overlays (frames, rotated outlines, marks, lines, regions) drawn into
// QuickDraw ports through bitmap contexts, for alpha, anti-aliasing, line widths, dashes and
// rotation that the pen of QuickDraw lacks.
//
// Coordinates. Every function that takes a port reads the port's bounds at each call (H = bottom
// − top) and maps a QuickDraw point (h, v) to (h, H − v) in the context and a Rect to (left,
// H − bottom, width, height). Functions ending in _Angle take degrees (an angle of exactly 0 takes
// the unrotated path); CGFrameOval, CGFramePoly, CGDrawPath and the context functions take
// radians. A positive angle turns counter-clockwise on screen everywhere.
//
// Rotation centre: the bounding Rect's centre (half sizes by integer division) plus the offset,
// except CGPaintRect_Angle (the top-left corner minus the offset) and CGLine_Angle (a given pivot).
//
// Contexts are made for each call and released before it returns (QDCreateCGContextForPort);
// when none can be had nothing is drawn. Functions that take a context leave its release to the
// caller. State: gCGClipRect (a one-shot clip: the next call that applies it uses it and empties
// it) and gDash (the dash of rounded rectangles). Main thread only.
#pragma once

#include "platform/qd/cg_context.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"

// A rectangle in QuickDraw orientation with float edges.
struct QDFloatRect {
    float left;
    float top;
    float right;
    float bottom;
};

// A point in QuickDraw orientation with float coordinates.
struct QDFloatPoint {
    float h;
    float v;
};

// The current port's drawing state as the front functions read it.
struct QD2QuartzParam {
    RGBColor foreColor;
    RGBColor blendColor; // the port's op colour; its red serves as alpha in blend mode
    Point penSize;       // h is the line width
    Point penLoc;
    SInt32 penMode; // 32: blend
    UInt8 dash;     // first byte of the pen pattern; 0 when that byte is 0xFF
    short textSize;
    short textFace;
    short textMode;
    short textFont;
    Pattern penPat;
};
constexpr SInt32 kQD2QuartzBlendMode = 32;

// The colour the front functions draw with: foreground / 65535, alpha = blend red / 65535 in
// pen mode 32, else 1.
struct QuartzColor {
    float r, g, b, a;
};
QuartzColor QD2QuartzColor(const QD2QuartzParam& p);

extern Rect gCGClipRect;
extern SInt32 gDash;

// Clip and settings.
void CGSetClipRect(const Rect* rect);
int CGClipRect(CGContextRef c, CGrafPtr port);
void SetCGRoundDash(SInt32 dash);

// Rectangles.
CGContextRef CGFrameRect(CGrafPtr port, const Rect* rect, CGContextRef c);
void CGFrameRect(CGrafPtr port, const Rect* rect, float r, float g, float b, float a, float width,
                 short dash);
void CGFrameRect_Angle(CGrafPtr port, const Rect* rect, float r, float g, float b, float a, float width,
                       short dash, float angle, Point offset);
void CGPaintRect(CGrafPtr port, const Rect* rect, float r, float g, float b, float a);
void CGPaintRect_Angle(CGrafPtr port, const Rect* rect, float r, float g, float b, float a, float angle,
                       Point offset);
void CGPaintRect_Angle2(CGrafPtr port, const Rect* rect, float r, float g, float b, float a, float angle,
                        Point offset);

// Rounded rectangles (oval size: the diameter of the corner ovals).
void addRoundedRectToPath(CGContextRef c, CGRect rect, float ovalWidth, float ovalHeight);
CGContextRef CGFrameRoundRect(CGrafPtr port, const Rect* rect, short ovalSize);
CGContextRef CGFrameRoundRect_Angle(CGrafPtr port, const Rect* rect, short ovalSize, float angle,
                                    Point offset);
void CGRoundRect(CGrafPtr port, short ovalSize, const Rect* rect, float r, float g, float b, float a,
                 float width, short dash, short fill, float shadowBlur);
void CGRoundRect_Angle(CGrafPtr port, short ovalSize, const Rect* rect, float r, float g, float b, float a,
                       float width, short dash, float angle, Point offset, short fill);
void CGFrameRoundRect(CGrafPtr port, short ovalSize, const Rect* rect, float r, float g, float b, float a,
                      float width, short dash);
void CGFrameRoundRect_Angle(CGrafPtr port, short ovalSize, const Rect* rect, float r, float g, float b,
                            float a, float width, short dash, float angle, Point offset);

// Half arcs, ovals, polygons and paths (angles in radians).
void CGHalfArc(CGrafPtr port, const Rect* rect, short orientation, float radius, CGContextRef c);
void CGHalfArc_Angle(CGrafPtr port, const Rect* rect, short orientation, float radius, CGContextRef c);
void CGFrameOval(CGrafPtr port, QDFloatRect rect, float r, float g, float b, float a, float width,
                 float angle, short dash, Point offset);
void CGFramePoly(CGrafPtr port, PolyHandle poly, const Rect* bounds, float r, float g, float b, float a,
                 float width, float angle, short dash, Point offset);
void CGDrawPath(CGrafPtr port, const Point* points, int count, const Rect* bounds, float r, float g, float b,
                float a, float width, float angle, short dash, Point offset, short fill);

// Lines (points in QuickDraw orientation).
void CGLine(CGrafPtr port, QDFloatPoint start, QDFloatPoint end, float r, float g, float b, float a,
            float width);
void CGLineDash(CGrafPtr port, QDFloatPoint start, QDFloatPoint end, float r, float g, float b, float a,
                float width);
void CGLineDash(CGContextRef c, CGPoint start, CGPoint end, float r, float g, float b, float a, float width);
void CGLine_Angle(CGrafPtr port, QDFloatPoint start, QDFloatPoint end, float r, float g, float b, float a,
                  float width, int angle, float pivotX, float pivotY);

// QuickDraw-style front functions on the current port (angle in whole degrees).
void GetQD2QuartzParam(CGrafPtr port, QD2QuartzParam* param);
void frameRect(const Rect* rect, short angle, short offsetH, short offsetV);
void frameOval(QDFloatRect rect, short angle, short offsetH, short offsetV);
void frameOval(const Rect* rect, short angle, short offsetH, short offsetV);
void framePoly(PolyHandle poly, short angle, short offsetH, short offsetV);
void frameRoundRect(const Rect* rect, short ovalWidth, short ovalHeight);
void frameRoundRect(const Rect* rect, short angle, short offsetH, short offsetV, short ovalWidth,
                    short ovalHeight);
void frameRgn_Quartz2D(RgnHandle rgn, const Rect* rect, short angle, short offsetH, short offsetV);
void paintRgn_Quartz2D(RgnHandle rgn, const Rect* rect, short angle, short offsetH, short offsetV);
void DrawRgn_Quartz2D(RgnHandle rgn, const Rect* rect, short angle, short offsetH, short offsetV, short fill);

// Regions and patterns.
OSStatus ConvertRegionToPath(RgnHandle rgn, CGMutablePathRef* path);
OSStatus MyRegionToRectsCallback(UInt16 message, RgnHandle rgn, const Rect* rect, void* path);
CGPatternRef CGPatternFromQDCreate(const Pattern* pattern, CGAffineTransform transform);
void CGPattern_DrawQDPattern(void* patternBytes, CGContextRef c);
void CGPattern_ReleaseQDPattern(void* patternBytes);

// Context functions (the context's own coordinates; angles in radians).
CGRect CGRectFromRect(const Rect* rect);
void CGContextDrawStrokeAngleRect(CGContextRef c, CGRect rect, float angle, float dx, float dy);
void CGContextDrawStrokeAngleEllipseInRect(CGContextRef c, CGRect rect, float angle, float dx, float dy);
void CGContextDrawFrameArc(CGContextRef c, CGRect rect, float startAngle, float arcAngle);
void pathForArc(CGContextRef c, CGRect rect, float startAngle, float arcAngle);
void CGContextFillArc(CGContextRef c, CGRect rect, float startAngle, float arcAngle);
void CGContextDrawLine(CGContextRef c, float x1, float y1, float x2, float y2, float width);

// Geometry and bitmaps.
CGPoint CGRectCenter(CGRect rect);
CGRect CGMoveRect(CGRect rect, CGPoint centre);
CGRect CGCenterRectRect(CGRect a, CGRect b);
CGRect CGProportionalRect(CGRect frame, CGRect content, bool noEnlarge, bool fit);
CGContextRef vImageContext(const vImage_Buffer* buffer);
