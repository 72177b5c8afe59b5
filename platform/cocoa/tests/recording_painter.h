// A painter that records what is drawn, for tests of the drawing routines.
#pragma once

#include <string>
#include <vector>

#include "platform/cocoa/painter.h"

namespace q7n::test {

// The setters for fill, stroke and line width change only the current state; the drawing calls
// append an Op that carries a copy of that state. An Op therefore shows the colours in force when
// it was drawn, even if they are changed or restored later.
class RecordingPainter : public cocoa::Painter {
public:
    struct Op {
        std::string kind; // "path", "clip", "clear", "text", "textRect", "bezel", "save", "restore",
                          // "shadow", "flush"
        NSBezierPath path;
        cocoa::PathDrawingMode mode = cocoa::PathDrawingMode::Fill;
        cocoa::Color fill, stroke;
        float lineWidth = 1;
        NSRect rect{};
        std::string text;
        cocoa::TextStyle style;
        // Stays at -1 for operations other than a bezel, so it cannot be mistaken for a BezelKind
        // converted to int.
        int bezel = -1;
        NSSize shadowOffset{};
        float shadowBlur = 0;
    };
    std::vector<Op> ops;

    std::vector<Op> paths() const {
        std::vector<Op> out;
        for (const auto& o : ops)
            if (o.kind == "path") out.push_back(o);
        return out;
    }

    void saveGState() override {
        stack_.push_back(state_);
        push("save");
    }
    void restoreGState() override {
        // A restore without a matching save leaves the state as it is but is still recorded, so
        // unbalanced calls can be seen in ops.
        if (!stack_.empty()) {
            state_ = stack_.back();
            stack_.pop_back();
        }
        push("restore");
    }
    void setFillColor(const cocoa::Color& c) override { state_.fill = c; }
    void setStrokeColor(const cocoa::Color& c) override { state_.stroke = c; }
    void setLineWidth(float w) override { state_.lineWidth = w; }
    void setLineCap(cocoa::LineCap) override {}
    // The shadow is not part of State, so save and restore do not touch it; its offset and blur
    // appear only in this operation.
    void setShadow(NSSize offset, float blur, const cocoa::Color&) override {
        Op& o = push("shadow");
        o.shadowOffset = offset;
        o.shadowBlur = blur;
    }
    void clipToPath(const NSBezierPath& p) override { push("clip").path = p; }
    void drawPath(const NSBezierPath& p, cocoa::PathDrawingMode mode) override {
        Op& o = push("path");
        o.path = p;
        o.mode = mode;
    }
    void clearRect(NSRect r) override { push("clear").rect = r; }
    void flush() override { push("flush"); }
    void drawText(std::string_view text, NSPoint p, const cocoa::TextStyle& style) override {
        Op& o = push("text");
        o.text = std::string(text);
        // A point is kept as a rectangle of zero size, so the position is read from rect.origin
        // for both kinds of text.
        o.rect = NSMakeRect(p.x, p.y, 0, 0);
        o.style = style;
    }
    void drawTextInRect(std::string_view text, NSRect r, const cocoa::TextStyle& style) override {
        Op& o = push("textRect");
        o.text = std::string(text);
        o.rect = r;
        o.style = style;
    }
    void drawBezel(NSRect r, cocoa::BezelKind kind) override {
        Op& o = push("bezel");
        o.rect = r;
        o.bezel = int(kind);
    }

private:
    struct State {
        cocoa::Color fill = cocoa::kBlack, stroke = cocoa::kBlack;
        float lineWidth = 1;
    };
    // The returned reference points into ops and is valid only until the next push, which may
    // reallocate the vector. Callers fill in their fields at once and do not keep it.
    Op& push(const char* kind) {
        Op o;
        o.kind = kind;
        o.fill = state_.fill;
        o.stroke = state_.stroke;
        o.lineWidth = state_.lineWidth;
        ops.push_back(o);
        return ops.back();
    }
    State state_;
    std::vector<State> stack_;
};

} // namespace q7n::test
