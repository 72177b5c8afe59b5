// Text state, measuring and drawing of the current port, and the Pascal-string utilities.
//
// Glyphs come from Cairo's FreeType back end without antialiasing: each string is rendered into
// an 8-bit mask, and the mask's set pixels are put into the port with the fore colour and the
// port's text mode, through the same clipping and transfer rules as every other drawing call.
// Strings are the system's internal text (UTF-8); bytes that are not valid UTF-8 are drawn as
// '?', so no input can upset the font engine.
#include <algorithm>
#include <cairo-ft.h>
#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/toolbox/qd_raster_impl.h"

using namespace q7n::qd;

namespace {

// Font numbers of the toolbox mapped to fontconfig families.
const char* familyOf(short font) {
    switch (font) {
    case 4:  // Monaco
    case 22: // Courier
        return "monospace";
    case 2:  // New York
    case 20: // Times
        return "serif";
    default:
        return "sans-serif";
    }
}

struct CairoDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoDeleter>;

// Font numbers bound to one font file each. The faces live as long as the process: contexts made
// from them may be anywhere.
struct FileFonts {
    std::mutex mu;
    FT_Library library = nullptr;
    std::map<short, cairo_font_face_t*> faces;
};

FileFonts& fileFonts() {
    static FileFonts* fonts = new FileFonts;
    return *fonts;
}

cairo_font_face_t* fileFontOf(short font) {
    FileFonts& f = fileFonts();
    std::lock_guard lock(f.mu);
    auto it = f.faces.find(font);
    return it == f.faces.end() ? nullptr : it->second;
}

void selectFont(cairo_t* cr, short font, Style face, short size) {
    cairo_font_face_t* file = fileFontOf(font);
    if (file)
        cairo_set_font_face(cr, file);
    else
        cairo_select_font_face(cr, familyOf(font),
                               (face & italic) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                               (face & bold) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size > 0 ? size : 12);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
    // A font pinned to a file draws from its outlines alone, so no hinting setting of the machine
    // changes its glyphs.
    if (file) cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, opts);
    cairo_font_options_destroy(opts);
}

// A context on a small A8 surface with the port's font, for measuring.
struct Measurer {
    SurfacePtr surface{cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)};
    CairoPtr cr{cairo_create(surface.get())};
    Measurer(short font, Style face, short size) { selectFont(cr.get(), font, face, size); }
};

std::string validUtf8(const unsigned char* p, std::size_t n) {
    std::string out;
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) ok = (p[i + k] & 0xC0) == 0x80;
        if (ok && len > 1) {
            // Overlong forms and surrogates are not valid text.
            std::uint32_t cp = c & (0x7F >> len);
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
            static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= kMin[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        }
        if (ok && len == 1 && c == 0) ok = false;
        if (ok) {
            out.append(reinterpret_cast<const char*>(p + i), len);
            i += len;
        } else {
            out.push_back('?');
            ++i;
        }
    }
    return out;
}

double advanceOf(cairo_t* cr, const std::string& s) {
    if (s.empty()) return 0;
    cairo_text_extents_t te;
    cairo_text_extents(cr, s.c_str(), &te);
    return te.x_advance;
}

FontInfo fontInfoOf(cairo_t* cr) {
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    FontInfo fi;
    fi.ascent = short(std::ceil(fe.ascent));
    fi.descent = short(std::ceil(fe.descent));
    fi.widMax = short(std::ceil(fe.max_x_advance));
    fi.leading = short(std::max(0L, std::lround(fe.height - fe.ascent - fe.descent)));
    return fi;
}

void drawBytes(const unsigned char* bytes, std::size_t n) {
    GrafPtr port = currentPort();
    if (!port || n == 0) return;
    std::string text = validUtf8(bytes, n);
    Measurer m(port->txFont, port->txFace, port->txSize);
    int advance = int(std::lround(advanceOf(m.cr.get(), text)));
    FontInfo fi = fontInfoOf(m.cr.get());
    Point at = port->pnLoc;
    port->pnLoc.h = short(std::clamp(at.h + advance, -32768, 32767));
    if (!penVisible(port) || drawWindow(port).empty()) return;

    // The mask reaches a margin beyond the advance on both sides for overhanging glyphs.
    int size = port->txSize > 0 ? port->txSize : 12;
    int pad = size / 2 + 1;
    int width = advance + 2 * pad, height = fi.ascent + fi.descent;
    if (width <= 0 || height <= 0 || width > 32767) return;
    SurfacePtr mask{cairo_image_surface_create(CAIRO_FORMAT_A8, width, height)};
    if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS) return;
    {
        CairoPtr cr{cairo_create(mask.get())};
        selectFont(cr.get(), port->txFont, port->txFace, port->txSize);
        cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
        cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
        cairo_move_to(cr.get(), pad, fi.ascent);
        cairo_show_text(cr.get(), text.c_str());
    }
    cairo_surface_flush(mask.get());
    const unsigned char* data = cairo_image_surface_get_data(mask.get());
    int stride = cairo_image_surface_get_stride(mask.get());
    int x0 = at.h - pad, y0 = at.v - fi.ascent;
    bool underlined = (port->txFace & underline) != 0;
    auto covered = [=](int h, int v) {
        if (underlined && v == at.v + 1 && h >= at.h && h < at.h + advance) return true;
        int x = h - x0, y = v - y0;
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        return data[std::ptrdiff_t(y) * stride + x] >= 128;
    };
    Source src;
    src.kind = Source::kBits;
    src.bits = covered;
    src.mode = port->txMode;
    int mode = port->txMode >= patCopy && port->txMode <= notPatBic ? port->txMode - patCopy : port->txMode;
    // Copy modes paint the whole text cell, the others only the glyphs' pixels.
    IRect cell{y0, at.h, at.v + fi.descent, at.h + advance};
    IRect ink{y0, x0, std::max(y0 + height, at.v + 2), x0 + width};
    Shape shape =
        (mode == srcCopy || mode == notSrcCopy)
            ? rectShape(Rect{short(cell.top), short(cell.left), short(cell.bottom), short(cell.right)})
            : maskShape(ink, covered);
    drawShape(port, shape, src);
}

// Latin letters with diacritical marks (U+00C0 to U+00FF) and their plain letters.
constexpr char kPlainLatin1[] = "AAAAAAACEEEEIIIIDNOOOOO\xD7OUUUUYTsaaaaaaaceeeeiiiidnooooo\xF7ouuuuyty";

std::u32string comparable(ConstStr255Param s, bool caseSensitive, bool diacSensitive) {
    std::u32string out;
    if (!s) return out;
    std::string text = validUtf8(s + 1, s[0]);
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        char32_t cp = len == 1 ? c : char32_t(c & (0x7F >> len));
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += len;
        if (!diacSensitive && cp >= 0xC0 && cp <= 0xFF)
            cp = static_cast<unsigned char>(kPlainLatin1[cp - 0xC0]);
        if (!caseSensitive && cp >= 'a' && cp <= 'z') cp -= 'a' - 'A';
        out.push_back(cp);
    }
    return out;
}

} // namespace

bool RegisterFontFile(short font, const char* path) {
    if (!path) return false;
    FileFonts& f = fileFonts();
    std::lock_guard lock(f.mu);
    if (!f.library && FT_Init_FreeType(&f.library) != 0) {
        f.library = nullptr;
        return false;
    }
    FT_Face ftFace = nullptr;
    if (FT_New_Face(f.library, path, 0, &ftFace) != 0) return false;
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
    static const cairo_user_data_key_t kOwner{};
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(face, &kOwner, ftFace, [](void* p) {
            FT_Done_Face(static_cast<FT_Face>(p));
        }) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        FT_Done_Face(ftFace);
        return false;
    }
    auto [it, added] = f.faces.emplace(font, face);
    if (!added) {
        cairo_font_face_destroy(it->second);
        it->second = face;
    }
    return true;
}

void TextFont(short font) {
    if (GrafPtr p = currentPort()) p->txFont = font;
}
void TextFace(short face) {
    if (GrafPtr p = currentPort()) p->txFace = Style(face);
}
void TextMode(short mode) {
    if (GrafPtr p = currentPort()) p->txMode = mode;
}
void TextSize(short size) {
    if (GrafPtr p = currentPort()) p->txSize = size;
}

void GetFontInfo(FontInfo* info) {
    GrafPtr p = currentPort();
    if (!info) return;
    Measurer m(p ? p->txFont : 0, p ? p->txFace : Style(0), p ? p->txSize : 12);
    *info = fontInfoOf(m.cr.get());
}

short TextWidth(const void* textBuf, short firstByte, short byteCount) {
    GrafPtr p = currentPort();
    if (!textBuf || byteCount <= 0 || firstByte < 0) return 0;
    Measurer m(p ? p->txFont : 0, p ? p->txFace : Style(0), p ? p->txSize : 12);
    std::string text =
        validUtf8(static_cast<const unsigned char*>(textBuf) + firstByte, std::size_t(byteCount));
    return short(std::clamp(std::lround(advanceOf(m.cr.get(), text)), 0L, 32767L));
}

short StringWidth(ConstStr255Param s) {
    return s ? TextWidth(s, 1, s[0]) : 0;
}

void DrawChar(short ch) {
    auto c = static_cast<unsigned char>(ch);
    drawBytes(&c, 1);
}

void DrawString(ConstStr255Param s) {
    if (s) drawBytes(s + 1, s[0]);
}

void DrawText(const void* textBuf, short firstByte, short byteCount) {
    if (!textBuf || byteCount <= 0 || firstByte < 0) return;
    drawBytes(static_cast<const unsigned char*>(textBuf) + firstByte, std::size_t(byteCount));
}

Boolean EqualString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSensitive,
                    Boolean diacSensitive) {
    return comparable(str1, caseSensitive, diacSensitive) == comparable(str2, caseSensitive, diacSensitive)
               ? kTrue
               : kFalse;
}

void NumToString(long theNum, Str255 theString) {
    if (!theString) return;
    // The toolbox's long is 32 bits.
    std::string s = std::to_string(static_cast<std::int32_t>(theNum));
    theString[0] = static_cast<unsigned char>(s.size());
    std::memcpy(theString + 1, s.data(), s.size());
}

// As the toolbox: an optional sign, then every character counts as the digit (c - '0'), without
// checks; the sum wraps at 32 bits.
void StringToNum(ConstStr255Param theString, long* theNum) {
    if (!theString || !theNum) return;
    std::size_t n = theString[0], i = 1;
    bool negative = false;
    if (n >= 1 && (theString[1] == '-' || theString[1] == '+')) {
        negative = theString[1] == '-';
        i = 2;
    }
    std::uint32_t v = 0;
    for (; i <= n; ++i) v = v * 10u + std::uint32_t(theString[i] - '0');
    if (negative) v = 0u - v;
    *theNum = static_cast<std::int32_t>(v);
}
