// What the drawing routines of the newer views need of a graphics context, as an interface.
//
// The drawing layer (GPort, on Cairo) implements Painter over its contexts and registers how a
// painter for a QuickDraw port is had; the window toolkit makes a view's painter current while
// the view draws, as the current graphics context of the older platform was. Text measurement
// comes from the toolkit's text layout. Until they are registered there is nothing to draw into
// and no text to measure: the routines draw nothing and sizes are (0, 0).
#pragma once

#include <memory>
#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/cocoa/bezier_path.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::cocoa {

enum class PathDrawingMode { Fill, Stroke, FillStroke };
enum class LineCap { Butt, Round, Square };

// The system bezels by the kinds of DrawNSBezelRect.
enum class BezelKind { White = 0, Light = 1, Grey = 2, Groove = 3, Dark = 4, Button = 100 };

// Attributes of drawn or measured text.
struct TextStyle {
    float fontSize = 12;
    bool bold = false;
    Color color = kBlack;
    bool shadow = false;
    NSSize shadowOffset;
    float shadowBlur = 0;
};

class Painter {
public:
    virtual ~Painter() = default;
    // The state saved and restored: colours, line width and cap, shadow and clip.
    virtual void saveGState() = 0;
    virtual void restoreGState() = 0;
    virtual void setFillColor(const Color& c) = 0;
    virtual void setStrokeColor(const Color& c) = 0;
    virtual void setLineWidth(float width) = 0;
    virtual void setLineCap(LineCap cap) = 0;
    // A shadow under what is drawn next, until the state is restored.
    virtual void setShadow(NSSize offset, float blur, const Color& color) = 0;
    // Narrows the clip to the inside of the path.
    virtual void clipToPath(const NSBezierPath& path) = 0;
    // Fills (non-zero winding) and/or strokes the path with the current colours and line.
    virtual void drawPath(const NSBezierPath& path, PathDrawingMode mode) = 0;
    // Makes the rectangle transparent.
    virtual void clearRect(NSRect r) = 0;
    virtual void flush() = 0;
    // Draws UTF-8 text with its baseline origin at p.
    virtual void drawText(std::string_view text, NSPoint p, const TextStyle& style) = 0;
    // Draws UTF-8 text wrapped into the rectangle, from its top.
    virtual void drawTextInRect(std::string_view text, NSRect r, const TextStyle& style) = 0;
    virtual void drawBezel(NSRect r, BezelKind kind) = 0;
};

// The current painter (the view drawing now), or null.
Painter* currentPainter();
// Makes a painter current (null: none). The shared form keeps the painter alive while current.
void setCurrentPainter(Painter* p);
void setCurrentPainter(std::shared_ptr<Painter> p);
std::shared_ptr<Painter> currentPainterShared();

// Restores the painter that was current when it was made.
class PainterScope {
public:
    PainterScope() : saved_(currentPainterShared()) {}
    ~PainterScope() { setCurrentPainter(saved_); }
    PainterScope(const PainterScope&) = delete;
    PainterScope& operator=(const PainterScope&) = delete;

private:
    std::shared_ptr<Painter> saved_;
};

// How the drawing layer hands out a painter that draws into a QuickDraw port's pixels.
class PortPainters {
public:
    virtual ~PortPainters() = default;
    // 0 and a painter, or the failure status.
    virtual OSStatus painterForPort(CGrafPtr port, std::shared_ptr<Painter>& out) = 0;
};
void setPortPainters(PortPainters* source);
PortPainters* portPainters();

// How the toolkit measures text.
class TextLayout {
public:
    virtual ~TextLayout() = default;
    // The size of the text laid out at the width, wrapped, with unlimited height.
    virtual NSSize sizeForString(std::string_view text, const TextStyle& style, float width) = 0;
};
void setTextLayout(TextLayout* layout);
TextLayout* textLayout();

} // namespace q7n::cocoa
