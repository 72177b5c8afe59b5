// Text in a bitmap context: laid out with Cairo's font selection (fontconfig finds the nearest
// face to "Helvetica"), anti-aliased, with the attributes of TextStyle drawn as decorations.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/qd/cg_context_impl.h"

using namespace q7n::cg::detail;

namespace {

// Measures and draws a line of Helvetica with optional slant, outline, underline, strikethrough
// and a soft shadow. The text is cleaned to valid UTF-8, measured on a 1 by 1 surface, and the
// metrics then size the box of pixels that is loaded, painted and written back. Font state belongs
// to a Cairo context, so the face is selected again in each one used: for measuring, for the
// shadow mask and for the final drawing.
void selectFont(cairo_t* cr, const q7n::cg::TextStyle& st) {
    cairo_select_font_face(cr, "Helvetica", CAIRO_FONT_SLANT_NORMAL,
                           st.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    const double size = st.size > 0 ? st.size : 12;
    // Glyph space has y downwards: a point above the baseline (negative y) moves right.
    cairo_matrix_t m;
    // At size 20 and obliqueness 0.25 the shear entry is -5, so a glyph point 0.8 em above the
    // baseline moves 4 pixels right.
    cairo_matrix_init(&m, size, 0, -st.obliqueness * size, size, 0, 0);
    cairo_set_font_matrix(cr, &m);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, opts);
    cairo_font_options_destroy(opts);
}

struct Metrics {
    double advance = 0;
    double ascent = 0;
    double descent = 0;
    // The font's line spacing, which Cairo gives separately and which need not equal ascent plus
    // descent.
    double height = 0;
};

// Empty text still yields the font's heights with an advance of 0, so measureText answers a line's
// height for it.
Metrics metricsOf(const std::string& text, const q7n::cg::TextStyle& st) {
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    CairoPtr cr(cairo_create(s.get()));
    selectFont(cr.get(), st);
    cairo_font_extents_t fe;
    cairo_font_extents(cr.get(), &fe);
    Metrics m;
    m.ascent = fe.ascent;
    m.descent = fe.descent;
    m.height = fe.height;
    if (!text.empty()) {
        cairo_text_extents_t te;
        cairo_text_extents(cr.get(), text.c_str(), &te);
        m.advance = te.x_advance;
    }
    return m;
}

// The glyphs and their decorations at (x, y) in device space (y downwards), with the current
// source.
void paintText(cairo_t* cr, const std::string& text, const q7n::cg::TextStyle& st, const Metrics& m, double x,
               double y) {
    // The fallback has to match selectFont's, or pen and bars would be sized for another font size
    // than the glyphs.
    const double size = st.size > 0 ? st.size : 12;
    cairo_move_to(cr, x, y);
    // The stroke width is a percentage of the font size: 3 at size 20 gives a pen 0.6 wide. At
    // zero or below the glyphs are filled instead.
    if (st.strokeWidth > 0) {
        cairo_text_path(cr, text.c_str());
        cairo_set_line_width(cr, size * st.strokeWidth / 100.0);
        cairo_stroke(cr);
    } else {
        cairo_show_text(cr, text.c_str());
    }
    // Bars are a fourteenth of the size but at least one pixel thick: 2 at size 28, 1 at size 14
    // and below.
    const double thick = std::max(1.0, size / 14.0);
    auto bar = [&](double centre) {
        // The bar spans the advance, not the ink, so it also runs under trailing spaces.
        cairo_rectangle(cr, x, centre - thick / 2, m.advance, thick);
        cairo_fill(cr);
    };
    if (st.underline) bar(y + size * 0.12);
    const double strike = y - size * 0.3;
    // The value 9 asks for two bars, their centres two thicknesses apart, which leaves a gap of
    // one thickness; 1 asks for a single bar, and other values draw none.
    if (st.strikethrough == 9) {
        bar(strike - thick);
        bar(strike + thick);
    } else if (st.strikethrough == 1) {
        bar(strike);
    }
}

// Two passes of a 3-wide box blur in each direction: close to a blur of radius 2.
void blurMask(cairo_surface_t* s) {
    // Pending drawing must reach the memory before the bytes are touched, and the surface is
    // marked dirty at the end so that Cairo takes note of the change.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* d = cairo_image_surface_get_data(s);
    // Holds one blurred row or column, so that the sums read neighbours that are not yet changed.
    std::vector<unsigned char> tmp(std::size_t(std::max(w, h)));
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < h; ++y) {
            unsigned char* row = d + y * stride;
            // The edge pixel stands in for its missing neighbour. Along a row, a lone 255 becomes
            // 85, 85, 85 after one pass and 28, 56, 85, 56, 28 after the second, as the division
            // rounds down.
            for (int x = 0; x < w; ++x)
                tmp[std::size_t(x)] = static_cast<unsigned char>(
                    (row[std::max(x - 1, 0)] + row[x] + row[std::min(x + 1, w - 1)]) / 3);
            std::copy(tmp.begin(), tmp.begin() + w, row);
        }
        for (int x = 0; x < w; ++x) {
            auto at = [&](int y) { return d[y * stride + x]; };
            for (int y = 0; y < h; ++y)
                tmp[std::size_t(y)] = static_cast<unsigned char>(
                    (at(std::max(y - 1, 0)) + at(y) + at(std::min(y + 1, h - 1))) / 3);
            for (int y = 0; y < h; ++y) d[y * stride + x] = tmp[std::size_t(y)];
        }
    }
    cairo_surface_mark_dirty(s);
}

} // namespace

namespace q7n::cg {

// Decodes each character far enough to judge it, then copies its bytes unchanged or writes one '?'
// and moves on by a single byte.
std::string detail::cleanText(std::string_view in) {
    std::string out;
    std::size_t i = 0;
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == 0) break;
        // The lead byte tells the length; a continuation byte or one from 0xF8 up gives 0 and is
        // refused.
        std::size_t len = c < 0x80             ? 1
                          : (c & 0xE0) == 0xC0 ? 2
                          : (c & 0xF0) == 0xE0 ? 3
                          : (c & 0xF8) == 0xF0 ? 4
                                               : 0;
        bool ok = len > 0 && i + len <= in.size();
        // The mask keeps the lead byte's payload: 0x1F, 0x0F and 0x07 for lengths 2, 3 and 4. The
        // bytes E2 82 AC build up 0x2, 0x82 and then 0x20AC.
        std::uint32_t cp = len == 1 ? c : c & (0xFFu >> (len + 1));
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto d = static_cast<unsigned char>(in[i + k]);
            ok = (d & 0xC0) == 0x80;
            cp = cp << 6 | (d & 0x3F);
        }
        if (ok && len > 1) {
            // Indexed by length, the least value that needs that many bytes. It refuses overlong
            // forms such as C0 80, which decodes to 0; surrogates and values past 0x10FFFF are
            // refused too.
            static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= kMin[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        }
        if (ok) {
            out.append(in.substr(i, len));
            i += len;
        } else {
            out.push_back('?');
            ++i;
        }
    }
    return out;
}

CGSize measureText(std::string_view utf8, const TextStyle& style) {
    const std::string text = cleanText(utf8);
    const Metrics m = metricsOf(text, style);
    return CGSizeMake(CGFloat(m.advance), CGFloat(m.height));
}

void drawText(CGContextRef c, std::string_view utf8, CGPoint baseline, const TextStyle& style) {
    if (!c || !c->data) return;
    const std::string text = cleanText(utf8);
    if (text.empty()) return;
    const Metrics m = metricsOf(text, style);
    const double size = style.size > 0 ? style.size : 12;
    const double x = baseline.x;
    // The baseline is given from the bottom and device rows count from the top: 20 in a context
    // 100 high is row 80.
    const double y = double(c->height) - baseline.y;
    // Room for what the advance and font heights do not cover: slanted tops, overhanging ink, pen
    // width and the shadow's offset and blur. Upright text of size 20 with a shadow gets 4 + 2 + 4
    // = 10 pixels.
    const double pad = 4 + size * (0.1 + std::fabs(style.obliqueness)) + (style.shadow ? 4 : 0);
    auto toLong = [](double v) { return long(std::clamp(v, -1e9, 1e9)); };
    Box b = clipBox(c, Box{toLong(std::floor(x - pad)), toLong(std::floor(y - m.ascent - pad)),
                           toLong(std::ceil(x + m.advance + pad)), toLong(std::ceil(y + m.descent + pad))});
    if (b.empty()) return;

    SurfacePtr s = loadBox(c, b);
    CairoPtr cr(cairo_create(s.get()));
    cairo_set_operator(cr.get(), operatorOf(c->gs.blend));
    const bool group = beginClipGroup(cr.get(), c);
    selectFont(cr.get(), style);
    // The shadow goes down before the glyphs so that they cover it.
    if (style.shadow) {
        // Offset (1, 1) in the flipped space: one pixel right and one up.
        SurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, int(b.x1 - b.x0), int(b.y1 - b.y0)));
        CairoPtr mc(cairo_create(mask.get()));
        // The mask is just the size of the box, so device coordinates are shifted by the box's
        // corner; the mask is laid back at the same corner below.
        cairo_translate(mc.get(), double(-b.x0), double(-b.y0));
        selectFont(mc.get(), style);
        cairo_set_source_rgba(mc.get(), 0, 0, 0, 1);
        paintText(mc.get(), text, style, m, x + 1, y - 1);
        // The drawing context is let go before blurMask works on the mask's bytes.
        mc.reset();
        blurMask(mask.get());
        cairo_set_source_rgba(cr.get(), 0, 0, 0, c->gs.alpha);
        cairo_mask_surface(cr.get(), mask.get(), double(b.x0), double(b.y0));
    }
    cairo_set_source_rgba(cr.get(), style.rgba[0], style.rgba[1], style.rgba[2],
                          std::clamp(style.rgba[3] * c->gs.alpha, 0.0, 1.0));
    paintText(cr.get(), text, style, m, x, y);
    // The group must be laid into the surface before storeBox reads the pixels.
    endClipGroup(cr.get(), c, group);
    storeBox(c, b, s.get());
}

} // namespace q7n::cg
