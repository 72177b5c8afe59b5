// The painter over a bitmap context, and the port painters the drawing routines of the newer views
// ask for when they draw into a QuickDraw port. Paths, clips and shadows go through the context;
// text goes through the context's text drawing (fontconfig picks the metric-compatible free
// font for the family).
#include "imaging/quartz/port_painter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/qd/view_ports.h"
#include "platform/toolbox/qd_wrappers.h"

namespace q7n::quartz {

namespace {

// Replaces the context's current path with the given one, segment by segment. The path stays
// pending in the context until the caller clips to it or draws it, which also uses it up, so each
// call must be followed by one of these.
void addPath(CGContextRef c, const NSBezierPath& path) {
    CGContextBeginPath(c);
    for (const NSBezierPath::Segment& s : path.segments()) {
        switch (s.kind) {
        case NSBezierPath::Element::MoveTo:
            CGContextMoveToPoint(c, s.points[0].x, s.points[0].y);
            break;
        case NSBezierPath::Element::LineTo:
            CGContextAddLineToPoint(c, s.points[0].x, s.points[0].y);
            break;
        case NSBezierPath::Element::CurveTo:
            // The first two points are the control points, the third is the end of the curve.
            CGContextAddCurveToPoint(c, s.points[0].x, s.points[0].y, s.points[1].x, s.points[1].y,
                                     s.points[2].x, s.points[2].y);
            break;
        case NSBezierPath::Element::Close:
            CGContextClosePath(c);
            break;
        }
    }
}

cg::TextStyle textStyleOf(const cocoa::TextStyle& style) {
    cg::TextStyle t;
    t.bold = style.bold;
    t.size = style.fontSize;
    t.rgba[0] = style.color.red;
    t.rgba[1] = style.color.green;
    t.rgba[2] = style.color.blue;
    t.rgba[3] = style.color.alpha;
    t.shadow = style.shadow;
    return t;
}

// The words of the text broken into lines no wider than width (a word wider than the width gets
// a line of its own); explicit line breaks are kept.
std::vector<std::string> wrapLines(std::string_view text, const cg::TextStyle& style, float width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The comparison includes the end, so an empty text gives one empty line and a text ending in
    // a line break gives a last empty one: "a" plus a break yields "a" and "".
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view paragraph = text.substr(start, end - start);
        std::string line;
        std::size_t i = 0;
        while (i < paragraph.size()) {
            std::size_t j = paragraph.find(' ', i);
            if (j == std::string_view::npos) j = paragraph.size();
            const std::string word(paragraph.substr(i, j - i));
            // Words are split at single spaces, so a double space yields an empty word and
            // survives inside a line, while leading and trailing spaces of a paragraph are
            // dropped.
            const std::string candidate = line.empty() ? word : line + " " + word;
            // Only a line that already holds something can be broken; the first word is accepted
            // unmeasured, which is how an overlong word gets its own line and the loop still
            // advances.
            if (!line.empty() && cg::measureText(candidate, style).width > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            i = j + 1;
        }
        // Pushed even when empty, which keeps blank lines between paragraphs.
        lines.push_back(line);
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

// Forwards the painter interface to a bitmap context. It retains the context for its own life, so
// whoever created the context may release it straight after construction. Copying is barred
// because a copy would release the context without having retained it.
class ContextPainter : public cocoa::Painter {
public:
    explicit ContextPainter(CGContextRef c) : c_(CGContextRetain(c)) {}
    ~ContextPainter() override { CGContextRelease(c_); }
    ContextPainter(const ContextPainter&) = delete;
    ContextPainter& operator=(const ContextPainter&) = delete;

    void saveGState() override { CGContextSaveGState(c_); }
    void restoreGState() override { CGContextRestoreGState(c_); }
    void setFillColor(const cocoa::Color& k) override {
        CGContextSetRGBFillColor(c_, k.red, k.green, k.blue, k.alpha);
    }
    void setStrokeColor(const cocoa::Color& k) override {
        CGContextSetRGBStrokeColor(c_, k.red, k.green, k.blue, k.alpha);
    }
    void setLineWidth(float width) override { CGContextSetLineWidth(c_, width); }
    void setLineCap(cocoa::LineCap cap) override {
        CGContextSetLineCap(c_, cap == cocoa::LineCap::Round    ? kCGLineCapRound
                                : cap == cocoa::LineCap::Square ? kCGLineCapSquare
                                                                : kCGLineCapButt);
    }
    void setShadow(NSSize offset, float blur, const cocoa::Color& k) override {
        CGContextSetShadowWithColor(c_, offset, blur, k.red, k.green, k.blue, k.alpha);
    }
    // Clipping intersects with the clip already in force, so a wider area comes back only through
    // restoreGState; callers bracket this with saveGState.
    void clipToPath(const NSBezierPath& path) override {
        addPath(c_, path);
        CGContextClip(c_);
    }
    void drawPath(const NSBezierPath& path, cocoa::PathDrawingMode mode) override {
        addPath(c_, path);
        CGContextDrawPath(c_, mode == cocoa::PathDrawingMode::Fill     ? kCGPathFill
                              : mode == cocoa::PathDrawingMode::Stroke ? kCGPathStroke
                                                                       : kCGPathFillStroke);
    }
    void clearRect(NSRect r) override { CGContextClearRect(c_, r); }
    void flush() override { CGContextFlush(c_); }
    void drawText(std::string_view text, NSPoint p, const cocoa::TextStyle& style) override {
        cg::drawText(c_, text, p, textStyleOf(style));
    }
    // Wraps the text to the rectangle's width and draws the lines from the top down, with y
    // growing upwards. The clip to the rectangle is confined to the saved state, so the caller's
    // clip returns afterwards.
    void drawTextInRect(std::string_view text, NSRect r, const cocoa::TextStyle& style) override {
        const cg::TextStyle st = textStyleOf(style);
        // Measuring an empty string yields the style's line height, used as the step between all
        // lines.
        const float lineHeight = cg::measureText("", st).height;
        // A missing or negative size counts as 12 for placing the first baseline.
        const float size = st.size > 0 ? st.size : 12;
        // The first baseline one ascent (about 0.8 of the size) below the top.
        float baseline = NSMaxY(r) - size * 0.8f;
        CGContextSaveGState(c_);
        CGContextClipToRect(c_, r);
        for (const std::string& line : wrapLines(text, st, std::fabs(r.size.width))) {
            // Stops once the baseline is more than a line height below the bottom edge, where
            // nothing could show. Lines partly inside are still drawn and cut by the clip. With
            // top 100, bottom 70, size 10 and line height 12, baselines run 92, 80, 68, 56 and not
            // 44.
            if (baseline < NSMinY(r) - lineHeight) break;
            cg::drawText(c_, line, CGPointMake(NSMinX(r), baseline), st);
            baseline -= lineHeight;
        }
        CGContextRestoreGState(c_);
    }
    void drawBezel(NSRect r, cocoa::BezelKind kind) override;

private:
    // Paints a grey fill and a grey one-pixel frame, both opaque, inside r, and leaves the
    // context's colours and line width as they were.
    void fillFrame(NSRect r, float fill, float frame) {
        CGContextSaveGState(c_);
        CGContextSetRGBFillColor(c_, fill, fill, fill, 1);
        CGContextFillRect(c_, r);
        CGContextSetRGBStrokeColor(c_, frame, frame, frame, 1);
        CGContextSetLineWidth(c_, 1);
        // A stroke is centred on its path, so the half-pixel inset makes it cover whole pixels:
        // for a rectangle 20 wide at 0, the path runs from 0.5 to 19.5 and the line fills 0 to 20
        // exactly.
        CGContextStrokeRect(c_, CGRectMake(NSMinX(r) + 0.5f, NSMinY(r) + 0.5f, std::fabs(r.size.width) - 1,
                                           std::fabs(r.size.height) - 1));
        CGContextRestoreGState(c_);
    }

    CGContextRef c_;
};

// The bezels: a fill and a one-pixel frame in the kind's greys; the groove an etched pair of
// outlines; the button a rounded, lightly shaded face.
void ContextPainter::drawBezel(NSRect r, cocoa::BezelKind kind) {
    switch (kind) {
    case cocoa::BezelKind::White:
        return fillFrame(r, 1.0f, 0.6f);
    case cocoa::BezelKind::Light:
        return fillFrame(r, 0.9f, 0.65f);
    case cocoa::BezelKind::Grey:
        return fillFrame(r, 0.75f, 0.5f);
    case cocoa::BezelKind::Dark:
        return fillFrame(r, 0.35f, 0.2f);
    case cocoa::BezelKind::Groove: {
        CGContextSaveGState(c_);
        CGContextSetLineWidth(c_, 1);
        const float x = NSMinX(r), y = NSMinY(r), w = std::fabs(r.size.width), h = std::fabs(r.size.height);
        CGContextSetRGBStrokeColor(c_, 1, 1, 1, 1);
        // The two outlines are one pixel smaller than r and shifted against each other: white to
        // the lower right, grey to the upper left. In a 20 by 10 rectangle white covers columns
        // 1-20 and grey 0-19. Grey goes last, so it wins where they cross.
        CGContextStrokeRect(c_, CGRectMake(x + 1.5f, y + 0.5f, w - 2, h - 2));
        CGContextSetRGBStrokeColor(c_, 0.55f, 0.55f, 0.55f, 1);
        CGContextStrokeRect(c_, CGRectMake(x + 0.5f, y + 1.5f, w - 2, h - 2));
        CGContextRestoreGState(c_);
        return;
    }
    case cocoa::BezelKind::Button: {
        CGContextSaveGState(c_);
        // The same half-pixel inset as in fillFrame keeps the outline crisp and within r.
        const NSBezierPath face = NSBezierPath::bezierPathWithRoundedRect(
            NSMakeRect(NSMinX(r) + 0.5f, NSMinY(r) + 0.5f, std::fabs(r.size.width) - 1,
                       std::fabs(r.size.height) - 1),
            4);
        CGContextSetRGBFillColor(c_, 0.96f, 0.96f, 0.96f, 1);
        CGContextSetRGBStrokeColor(c_, 0.6f, 0.6f, 0.6f, 1);
        CGContextSetLineWidth(c_, 1);
        addPath(c_, face);
        CGContextDrawPath(c_, kCGPathFillStroke);
        CGContextRestoreGState(c_);
        return;
    }
    }
    // Every case above returns, so this is reached only for a value outside the listed kinds,
    // which is drawn like White.
    fillFrame(r, 1.0f, 0.6f);
}

class QuartzPortPainters : public cocoa::PortPainters {
public:
    OSStatus painterForPort(CGrafPtr port, std::shared_ptr<cocoa::Painter>& out) override {
        // Cleared first, so a failure leaves no painter from an earlier call behind.
        out.reset();
        CGContextRef c = nullptr;
        const OSStatus status = QDCreateCGContextForPort(port, &c);
        // A reported error is passed on; success without a context becomes -1, so that noErr
        // always comes with a painter.
        if (status != noErr || !c) return status != noErr ? status : OSStatus(-1);
        out = makeContextPainter(c);
        // The painter holds its own reference by now; this gives up the one from creation, and the
        // context goes when the last painter copy does.
        CGContextRelease(c);
        return noErr;
    }
};

} // namespace

std::shared_ptr<cocoa::Painter> makeContextPainter(CGContextRef c) {
    if (!c) return nullptr;
    return std::make_shared<ContextPainter>(c);
}

void registerQuartz() {
    qd::registerPortContexts();
    // Static because only its address is handed over and must stay valid after this function
    // returns; a repeated call registers the same object again.
    static QuartzPortPainters painters;
    cocoa::setPortPainters(&painters);
}

} // namespace q7n::quartz
