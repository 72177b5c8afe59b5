// Text in a named font drawn into a bitmap context through an affine frame: the glyph outlines
// filled, stroked or both, as the older text calls drew them.
//
// Font names are those the system's code passes: PostScript names ("Times-Roman",
// "Helvetica-Bold"), full names ("Times Bold") or plain family names ("Osaka", "Ayuthaya"). Each
// is split into a family, a weight and a slant and handed to fontconfig (through Cairo), whose
// aliases resolve the platform's families to metric-compatible free fonts where they are
// installed and to the nearest face otherwise: a name always resolves to some face.
//
// Text is UTF-8; bytes that are not valid UTF-8 are drawn as '?'.
#pragma once

#include <string>
#include <string_view>

#include "platform/qd/cg_context.h"

namespace q7n::cg {

// x' = a·x + c·y + tx, y' = b·x + d·y + ty: text space (y upwards, the baseline origin at
// (0, 0)) to the context's user space.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine translation(double x, double y) { return Affine{1, 0, 0, 1, x, y}; }
    static Affine scaling(double sx, double sy) { return Affine{sx, 0, 0, sy, 0, 0}; }
    // Counter-clockwise by radians (y upwards).
    static Affine rotation(double radians);
    // This frame followed by the inner one: (*this)(inner(p)).
    Affine then(const Affine& inner) const;
    CGPoint apply(CGPoint p) const;
};

struct FontFace {
    std::string family;
    bool bold = false;
    bool italic = false;
};
// The family, weight and slant a font name stands for.
FontFace faceForName(std::string_view fontName);
// Whether the family names a font this machine has, or one the font configuration stands a
// metric twin in for (the weak fallbacks every name gets do not count).
bool fontFamilyKnown(const std::string& family);

enum class TextDrawing { Fill, Stroke, FillStroke };

struct FontTextStyle {
    std::string_view fontName;
    CGFloat size = 12;
    TextDrawing drawing = TextDrawing::Fill;
    CGFloat fill[4] = {0, 0, 0, 1};
    CGFloat stroke[4] = {0, 0, 0, 1};
    CGFloat lineWidth = 1; // in text space
};

// Advance width, ascent and descent of the text in the font at the size.
struct FontTextMetrics {
    double advance = 0;
    double ascent = 0;
    double descent = 0;
};
FontTextMetrics measureFontText(std::string_view utf8, std::string_view fontName, CGFloat size);

// Draws the text anti-aliased, its baseline origin at frame(0, 0) in the context's user space
// (the context's transformation then applies), through its clips, opacity and blend mode: the
// outlines filled with the fill colour, then stroked with the stroke colour, as the style's
// drawing says.
void drawFontText(CGContextRef c, std::string_view utf8, const Affine& frame, const FontTextStyle& style);

} // namespace q7n::cg
