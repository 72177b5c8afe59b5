// The drawing routines of the newer views: rounded rectangles, shadows, bezels, handle squares,
// strings, selection frames, arrows and ovals, drawn through a Painter (painter.h).
//
// The NS* routines draw into the current painter (nothing when there is none); the routines
// taking a painter argument draw nothing for a null one; the port and world forms get their
// painter from the drawing layer. Colours are red, green, blue, alpha from 0 to 1.
#pragma once

#include <string_view>

#include "platform/cocoa/bezier_path.h"
#include "platform/cocoa/painter.h"
#include "platform/toolbox/quickdraw_types.h"

// Current-painter drawing.
// Fills the path in black with a shadow of that offset and blur (state saved and restored).
void NSDrawShadow(const NSBezierPath& path, NSSize offset, float blur);
// Strokes the rounded rectangle with the current colour.
void NSRoundFrameRect(NSRect r, float radius);
// Fills the rounded rectangle with the current colour; with shadow, first NSDrawShadow with
// offset (4, -4) and blur 2.
void NSRoundPaintRect(NSRect r, float radius, Boolean shadow);
// A white box with a border: with shadow, a rounded rectangle of r shrunk by 1 (filled white with
// a shadow when whiteFill), clipped and stroked; without shadow but with whiteFill, the plain
// rectangle filled white and stroked; with neither, nothing.
void NSDrawRoundRectBorder(NSRect r, float radius, Boolean shadow, Boolean whiteFill);
// A vertical and a horizontal line through r's centre, each across the whole of r.
void NSDrawCrossLine(NSRect r);
// r filled with the dark control shadow colour, then r moved by (-1, -1) with the colour.
void NSDrawHandleRect(NSRect r, q7n::cocoa::Color color);
// The eight handle squares of GetCornerHandleNSRect filled with the current colour.
void NSDrawCorner(NSRect r);
// The four corner squares only.
void NSDrawCorner4(NSRect r);
// The eight handle squares, each drawn with NSDrawHandleRect.
void NSDrawCorner(NSRect r, q7n::cocoa::Color color);
// The text (an 8-bit string of the program) at p in the message font of that size and colour.
void NSDrawCString(const char* text, NSPoint p, float fontSize, float red, float green, float blue,
                   float alpha);

// Drawing into a QuickDraw port.
// Makes a painter for the port current and returns it; null (with a log line) when the drawing
// layer gives none.
q7n::cocoa::Painter* Set_NSGraphicsContext_form_port(CGrafPtr port);
// A shadow (offset (4, -4), the blur) around the Rect of the port, flipped in the port's height.
void DrawNSShadowRect(CGrafPtr port, const Rect* r, float blur);
// A system bezel in the Rect of the port: kinds 0 white, 1 light, 2 grey, 3 groove, 4 dark,
// 100 button, any other a one-pixel frame.
void DrawNSBezelRect(CGrafPtr port, const Rect* r, short kind);

// Core Graphics drawing; each does nothing for a null painter.
// x = left, y = frame height - top, width = right - left, height = top - bottom: a negative
// height, hanging down from the Rect's top edge.
void RectToCGRect(const Rect* frame, const Rect* r, CGRect* out);
// A line from the Rect's top-left to its bottom-right corner, flipped in the frame's height.
void drawLine(q7n::cocoa::Painter* context, const Rect* frame, const Rect* r, float red, float green,
              float blue, float lineWidth, float alpha);
// The same line with an arrow head at the bottom-right end.
void drawArrowLine(q7n::cocoa::Painter* context, const Rect* frame, const Rect* r, float red, float green,
                   float blue, float lineWidth, float alpha);
// A polyline through the points (nothing for fewer than 2), then the painter is flushed.
void drawPathList(q7n::cocoa::Painter* context, const CGPoint* points, long count, float red, float green,
                  float blue, float lineWidth, float alpha);
// A selection frame; with an extension (v, h) its sides run on past the corners by v / 2 and
// h / 2; with fill 1 it is filled instead of outlined.
void drawSelectFrame(q7n::cocoa::Painter* context, CGRect r, const Point* extension, float red, float green,
                     float blue, float alpha, Boolean fill);
void drawSelectRects(q7n::cocoa::Painter* context, const Rect* frame, const Rect* rects, unsigned short count,
                     const Point* extension, Boolean fill, float red, float green, float blue, float alpha);
// Clears the fixed area (0, 0, 640, 480); the rect is not used.
void clearSelectFrame(q7n::cocoa::Painter* context, CGRect r);
// An ellipse in the rect, outlined, or filled with fill 1.
void drawOval(q7n::cocoa::Painter* context, CGRect r, float red, float green, float blue, float alpha,
              Boolean fill);
// A disc of the diameter centred at the point (unflipped) in the world's pixels.
void drawDot(GWorldPtr world, Point p, float red, float green, float blue, float diameter, float alpha);
// A closed segment from start (when given) to end, stroked and filled, in the world's pixels.
void drawPath(GWorldPtr world, const Point* start, Point end, float red, float green, float blue,
              float lineWidth, float alpha);

// The size the text needs when wrapped at the width; (0, 0) without a text layout.
NSSize sizeForStringDrawing(std::string_view text, const q7n::cocoa::TextStyle& attributes, float width);
