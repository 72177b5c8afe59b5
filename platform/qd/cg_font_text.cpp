// Named-font text on the bitmap contexts: the outlines are laid out by Cairo in glyph space
// (y downwards) and mapped through the caller's frame into the box of pixels they can reach.
#include "platform/qd/cg_font_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include <fontconfig/fontconfig.h>

#include "platform/qd/cg_context_impl.h"

using namespace q7n::cg::detail;

namespace {

// Draws and measures text in a named font by splitting the name into family, weight and slant and
// letting Cairo work with the unhinted outlines. Drawing first measures the text on a 1 by 1 probe
// surface, carries that extent to device pixels, and then loads, paints and stores just the part
// inside the context and its clip. Measuring and drawing select the face through the same helper,
// which keeps their advances in step. The family check stands apart and asks fontconfig directly.
bool endsWithWord(std::string& name, std::string_view word) {
    // The name must be longer than the word, so that name[at - 1] exists; a name that is just
    // "Bold" stays a family.
    if (name.size() <= word.size()) return false;
    const std::size_t at = name.size() - word.size();
    const char sep = name[at - 1];
    if (sep != ' ' && sep != '-') return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[at + i])) !=
            std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    // The separator goes with the word: in "Times-Bold" the word starts at 6, and cutting to 5
    // leaves "Times".
    name.resize(at - 1);
    return true;
}

void selectFace(cairo_t* cr, std::string_view fontName, double size) {
    const q7n::cg::FontFace face = q7n::cg::faceForName(fontName);
    cairo_select_font_face(cr, face.family.c_str(),
                           face.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           face.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size > 0 ? size : 12);
    // Hinting of shapes and metrics is off so that outlines and advances scale evenly with the
    // size and do not snap to the pixel grid, which matters once a frame turns or scales them.
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, opts);
    // Cairo keeps its own copy of the options, so they are released here.
    cairo_font_options_destroy(opts);
}

} // namespace

namespace q7n::cg {

Affine Affine::rotation(double radians) {
    const double s = std::sin(radians), co = std::cos(radians);
    // The columns are the images of the two axes: a quarter turn gives a = 0, b = 1, c = -1, d = 0
    // and carries (1, 0) to (0, 1).
    return Affine{co, s, -s, co, 0, 0};
}

// The inner translation passes through this frame's linear part, so order matters: scaling by 2
// then (inner) moving by 3 gives tx = 6, the other way round tx = 3.
Affine Affine::then(const Affine& in) const {
    return Affine{a * in.a + c * in.b, b * in.a + d * in.b,        a * in.c + c * in.d,
                  b * in.c + d * in.d, a * in.tx + c * in.ty + tx, b * in.tx + d * in.ty + ty};
}

CGPoint Affine::apply(CGPoint p) const {
    return CGPoint{CGFloat(a * p.x + c * p.y + tx), CGFloat(b * p.x + d * p.y + ty)};
}

// Strips style words from the end until a whole pass removes none, so their order is free: "Times
// Bold Italic" loses "Italic" in the first pass and "Bold" in the second. The joined words are
// listed as well because "Italic" in "Times-BoldItalic" has no separator before it.
FontFace faceForName(std::string_view fontName) {
    std::string name(fontName);
    FontFace face;
    // Style words at the end of PostScript and full names.
    for (bool more = true; more;) {
        more = false;
        for (std::string_view w :
             {"Bold", "Italic", "Oblique", "Roman", "Regular", "Plain", "BoldItalic", "BoldOblique"}) {
            if (!endsWithWord(name, w)) continue;
            if (w.starts_with("Bold")) face.bold = true;
            if (w.ends_with("Italic") || w.ends_with("Oblique")) face.italic = true;
            more = true;
        }
    }
    // Stripping can use up the whole name, as with "-Bold"; the generic family then stands in.
    face.family = name.empty() ? std::string("sans-serif") : name;
    return face;
}

FontTextMetrics measureFontText(std::string_view utf8, std::string_view fontName, CGFloat size) {
    const std::string text = cleanText(utf8);
    // The surface is there because Cairo needs a target to lay text out; no pixel of it is read.
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    CairoPtr cr(cairo_create(s.get()));
    selectFace(cr.get(), fontName, size);
    cairo_font_extents_t fe;
    cairo_font_extents(cr.get(), &fe);
    FontTextMetrics m;
    m.ascent = fe.ascent;
    m.descent = fe.descent;
    // Empty text keeps an advance of 0 but still reports the font's ascent and descent.
    if (!text.empty()) {
        cairo_text_extents_t te;
        cairo_text_extents(cr.get(), text.c_str(), &te);
        m.advance = te.x_advance;
    }
    return m;
}

void drawFontText(CGContextRef c, std::string_view utf8, const Affine& textFrame,
                  const FontTextStyle& style) {
    if (!c || !c->data || c->width == 0 || c->height == 0) return;
    const std::string text = cleanText(utf8);
    if (text.empty()) return;
    const double size = style.size > 0 ? style.size : 12;
    const bool fill = style.drawing != TextDrawing::Stroke;
    const bool stroke = style.drawing != TextDrawing::Fill;

    // Glyph space (y down) -> device pixels (y down): device = flip(ctm(frame(x, -y))).
    const cairo_matrix_t& t = c->gs.ctm;
    // The text frame is applied first and the context's transformation second, both with y
    // upwards.
    const Affine frame = Affine{t.xx, t.yx, t.xy, t.yy, t.x0, t.y0}.then(textFrame);
    const double H = double(c->height);
    cairo_matrix_t toDevice;
    // Glyph y is negated going in and device y is flipped coming out, so b and c change sign while
    // d keeps it. With an identity frame moved up by 20 in a context 100 high, the baseline is row
    // 80 and a glyph point at y = -10 lands on row 70.
    cairo_matrix_init(&toDevice, frame.a, -frame.b, -frame.c, frame.d, frame.tx, H - frame.ty);
    // One sum tests all six entries, since an infinity or a NaN in one of them keeps the sum from
    // being finite.
    if (!std::isfinite(frame.a + frame.b + frame.c + frame.d + frame.tx + frame.ty)) return;

    // The outlines' extent in glyph space, grown by the stroke, gives the box of pixels.
    SurfacePtr probeSurface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    CairoPtr probe(cairo_create(probeSurface.get()));
    selectFace(probe.get(), style.fontName, size);
    cairo_text_extents_t te;
    cairo_text_extents(probe.get(), text.c_str(), &te);
    // The pen reaches half its width past a straight edge; the whole width and 2 more glyph units
    // are added on each side.
    const double grow = (stroke ? std::fabs(style.lineWidth) : 0) + 2;
    const std::array<std::array<double, 2>, 4> corners{
        {{te.x_bearing - grow, te.y_bearing - grow},
         {te.x_bearing + te.width + grow, te.y_bearing - grow},
         {te.x_bearing - grow, te.y_bearing + te.height + grow},
         {te.x_bearing + te.width + grow, te.y_bearing + te.height + grow}}};
    // The limits start inside out so that the first corner sets them. All four corners are needed
    // because after a turn any of them can be the outermost.
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (auto [gx, gy] : corners) {
        double dx = gx, dy = gy;
        cairo_matrix_transform_point(&toDevice, &dx, &dy);
        x0 = std::min(x0, dx), x1 = std::max(x1, dx);
        y0 = std::min(y0, dy), y1 = std::max(y1, dy);
    }
    // Clamping comes before the conversion because a double outside the range of long has no
    // defined result.
    auto toLong = [](double v) { return long(std::clamp(v, -1e9, 1e9)); };
    Box b = clipBox(
        c, Box{toLong(std::floor(x0)), toLong(std::floor(y0)), toLong(std::ceil(x1)), toLong(std::ceil(y1))});
    if (b.empty()) return;

    SurfacePtr s = loadBox(c, b);
    CairoPtr cr(cairo_create(s.get()));
    cairo_set_operator(cr.get(), operatorOf(c->gs.blend));
    // The group is opened while the transform is still the identity and must be closed before
    // storeBox, or the text would not be in the surface yet.
    const bool group = beginClipGroup(cr.get(), c);
    // From here on path and pen are in glyph space, so the line width scales and turns with the
    // frame too.
    cairo_set_matrix(cr.get(), &toDevice);
    selectFace(cr.get(), style.fontName, size);
    cairo_move_to(cr.get(), 0, 0);
    cairo_text_path(cr.get(), text.c_str());
    // The context's opacity is folded into the alpha of each colour, so with both fill and stroke
    // the overlap is painted twice at that opacity.
    auto source = [&](const CGFloat* rgba) {
        cairo_set_source_rgba(cr.get(), std::clamp(double(rgba[0]), 0.0, 1.0),
                              std::clamp(double(rgba[1]), 0.0, 1.0), std::clamp(double(rgba[2]), 0.0, 1.0),
                              std::clamp(double(rgba[3]) * c->gs.alpha, 0.0, 1.0));
    };
    if (fill) {
        source(style.fill);
        // Filling normally consumes the path; the preserving call leaves it for the stroke below.
        if (stroke)
            cairo_fill_preserve(cr.get());
        else
            cairo_fill(cr.get());
    }
    if (stroke) {
        source(style.stroke);
        cairo_set_line_width(cr.get(), style.lineWidth);
        cairo_stroke(cr.get());
    }
    endClipGroup(cr.get(), c, group);
    storeBox(c, b, s.get());
}

// Whether fontconfig knows the family as a font of its own or as a name it stands in for.
bool fontFamilyKnown(const std::string& family) {
    if (family.empty()) return false;
    const auto* name = reinterpret_cast<const FcChar8*>(family.c_str());
    bool known = false;
    if (FcPattern* p = FcPatternCreate()) {
        FcPatternAddString(p, FC_FAMILY, name);
        FcConfigSubstitute(nullptr, p, FcMatchPattern);
        // A family that the configuration binds another to strongly is a known name (a metric
        // alias); the weak ones are the fallbacks every name gets.
        FcValue v;
        FcValueBinding binding;
        // The scan starts at 1 because the name added above is itself bound strongly and would
        // otherwise answer for itself.
        for (int i = 1; !known && FcPatternGetWithBinding(p, FC_FAMILY, i, &v, &binding) == FcResultMatch;
             ++i)
            known = binding == FcValueBindingStrong;
        FcPatternDestroy(p);
    }
    if (known) return true;
    // No alias was found, so the installed fonts are listed; one match is enough.
    FcPattern* q = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (q && os) {
        FcPatternAddString(q, FC_FAMILY, name);
        if (FcFontSet* fs = FcFontList(nullptr, q, os)) {
            known = fs->nfont > 0;
            FcFontSetDestroy(fs);
        }
    }
    // Either object may have failed to be created, so each is released on its own.
    if (os) FcObjectSetDestroy(os);
    if (q) FcPatternDestroy(q);
    return known;
}

} // namespace q7n::cg
