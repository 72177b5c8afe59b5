// Bitmap contexts and images over the system's pixel layouts, drawn through Cairo.
//
// Every drawing call works the same way: find the box of device pixels its shape can reach (the
// shape's extents, widened by a pixel and clipped), convert that box into a Cairo ARGB32 surface,
// draw, and convert it back. Conversions are exact for untouched pixels, so a call never changes
// a pixel outside its shape.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/cocoa/cocoa_geometry.h"
#include "platform/qd/cg_context_impl.h"

using namespace q7n::cg::detail;

// Colour spaces carry no information here: the calls that take one ignore it. The type exists so
// that there is an object to point to.
struct CGColorSpace {
    int unused = 0;
};

// A counted header over a pixel block that it may share. The creator holds the first reference,
// and the block lives until the last holder of its shared pointer lets go, which can be later than
// the image itself.
struct CGImage {
    int refs = 1;
    std::size_t width = 0;
    std::size_t height = 0;
    // Distance from one row to the next in bytes. It may exceed what the pixels need, so rows are
    // found by multiplying with it, not with the width.
    std::size_t rowBytes = 0;
    std::shared_ptr<void> pixels;
    // The layout of the pixels: 8 bits per component and 32 per pixel, alpha premultiplied and
    // first, unless the image was made over pixels of another layout (createImageOver).
    std::size_t bitsPerComponent = 8;
    std::size_t bitsPerPixel = 32;
    CGBitmapInfo info = kCGImageAlphaPremultipliedFirst;
    // An image mask (CGImageMaskCreate): 8-bit samples, 0 paints and 255 keeps out.
    bool isMask = false;
};

struct CGDataProvider {
    int refs = 1;
    std::shared_ptr<const void> data; // runs the release callback when the last holder lets go
    std::size_t size = 0;
};

namespace {

// Pixel x of a row of the image as premultiplied A, R, G, B in one host word 0xAARRGGBB.
std::uint32_t premultipliedPixel(const CGImage* image, const unsigned char* row, std::size_t x) {
    if (image->isMask) return std::uint32_t(255 - row[x]) << 24; // black through the mask
    // Five bits a channel in a big-endian word, the top bit ignored. Repeating the upper bits
    // below fills the range: 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132.
    if (image->bitsPerPixel == 16) {
        const unsigned char* p = row + x * 2;
        const unsigned word = unsigned(p[0]) << 8 | p[1];
        const unsigned r = (word >> 10) & 31, g = (word >> 5) & 31, b = word & 31;
        return 0xFF000000u | std::uint32_t(r << 3 | r >> 2) << 16 | std::uint32_t(g << 3 | g >> 2) << 8 |
               std::uint32_t(b << 3 | b >> 2);
    }
    const unsigned char* p = row + x * 4;
    unsigned a = 255, r = 0, g = 0, b = 0;
    bool straight = false;
    // The alpha info decides where alpha sits and whether the colours are already multiplied by
    // it. Layouts without alpha keep the 255 set above.
    switch (image->info & kCGBitmapAlphaInfoMask) {
    case kCGImageAlphaPremultipliedLast:
        r = p[0], g = p[1], b = p[2], a = p[3];
        break;
    case kCGImageAlphaLast:
        r = p[0], g = p[1], b = p[2], a = p[3], straight = true;
        break;
    case kCGImageAlphaNoneSkipLast:
        r = p[0], g = p[1], b = p[2];
        break;
    case kCGImageAlphaFirst:
        a = p[0], r = p[1], g = p[2], b = p[3], straight = true;
        break;
    // Both are read as a skipped first byte followed by R, G and B.
    case kCGImageAlphaNone:
    case kCGImageAlphaNoneSkipFirst:
        r = p[1], g = p[2], b = p[3];
        break;
    // Premultiplied alpha first, and also the answer for values not named above.
    default:
        a = p[0], r = p[1], g = p[2], b = p[3];
        break;
    }
    // Cairo expects colours multiplied by alpha. Adding 127 rounds to the nearest value: 200 at
    // alpha 128 gives 25727 / 255 = 100.
    if (straight) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
    }
    return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
}

} // namespace

namespace {
// A host word as its big-endian bytes read back (and the reverse: the swap is its own inverse).
std::uint32_t bigEndianWord(std::uint32_t v) {
    // For the bytes 80 10 20 30 a little-endian load gives 0x30201080, and the swap turns it into
    // 0x80102030, alpha on top.
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(v);
    return v;
}
} // namespace

namespace q7n::cg::detail {

// Intersects a box with the clip and the bitmap. The upper bounds are exclusive. A result that
// misses both comes out inverted or empty, so callers must test empty() before they load it; the
// limits at 0, width and height keep loadBox and storeBox inside the pixel block.
Box clipBox(const CGContext* c, Box b) {
    b.x0 = std::max({b.x0, c->gs.clip.x0, 0L});
    b.y0 = std::max({b.y0, c->gs.clip.y0, 0L});
    b.x1 = std::min({b.x1, c->gs.clip.x1, long(c->width)});
    b.y1 = std::min({b.y1, c->gs.clip.y1, long(c->height)});
    return b;
}

// Copies the pixels of a box into a new surface. The box must be non-empty and inside the bitmap,
// as clipBox leaves it, and storeBox must later get the same box to put the pixels back where they
// came from.
SurfacePtr loadBox(const CGContext* c, const Box& b) {
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(b.x1 - b.x0), int(b.y1 - b.y0)));
    auto* dst = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (long y = b.y0; y < b.y1; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(dst + (y - b.y0) * stride);
        const unsigned char* in = c->data + std::size_t(y) * c->rowBytes;
        if (c->layout == Layout::ARGB32) {
            // Bytes A, R, G, B are the big-endian word 0xAARRGGBB: one load and a swap a pixel.
            for (long x = b.x0; x < b.x1; ++x) {
                std::uint32_t v;
                std::memcpy(&v, in + x * 4, 4);
                out[x - b.x0] = bigEndianWord(v);
            }
            continue;
        }
        for (long x = b.x0; x < b.x1; ++x) {
            std::uint32_t v;
            if (c->layout == Layout::ARGB32) {
                const unsigned char* p = in + x * 4;
                v = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
            } else {
                // Widens five bits to eight. storeBox keeps the upper five bits, so an untouched
                // pixel returns as it was: 16 becomes 132, and 132 >> 3 is 16 again. Alpha is
                // taken as opaque, since this layout has none.
                const unsigned char* p = in + x * 2;
                unsigned w = unsigned(p[0]) << 8 | p[1];
                auto wide = [](unsigned c5) { return (c5 << 3) | (c5 >> 2); };
                v = 0xFF000000u | wide((w >> 10) & 31) << 16 | wide((w >> 5) & 31) << 8 | wide(w & 31);
            }
            out[x - b.x0] = v;
        }
    }
    // Cairo has to be told that the memory was written behind its back before it draws on the
    // surface.
    cairo_surface_mark_dirty(s.get());
    // Lets the drawing code go on using the bitmap's own device coordinates. With a box starting
    // at (10, 20), device pixel (12, 25) lands on pixel (2, 5) of the small surface.
    cairo_surface_set_device_offset(s.get(), double(-b.x0), double(-b.y0));
    return s;
}

void storeBox(CGContext* c, const Box& b, cairo_surface_t* s) {
    // Finishes pending drawing, so that the memory read below holds the result.
    cairo_surface_flush(s);
    const auto* src = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (long y = b.y0; y < b.y1; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(src + (y - b.y0) * stride);
        unsigned char* out = c->data + std::size_t(y) * c->rowBytes;
        if (c->layout == Layout::ARGB32) {
            for (long x = b.x0; x < b.x1; ++x) {
                // The same swap as on loading, since it undoes itself.
                const std::uint32_t v = bigEndianWord(in[x - b.x0]);
                std::memcpy(out + x * 4, &v, 4);
            }
            continue;
        }
        for (long x = b.x0; x < b.x1; ++x) {
            std::uint32_t v = in[x - b.x0];
            if (c->layout == Layout::ARGB32) {
                unsigned char* p = out + x * 4;
                p[0] = (v >> 24) & 0xFF;
                p[1] = (v >> 16) & 0xFF;
                p[2] = (v >> 8) & 0xFF;
                p[3] = v & 0xFF;
            } else {
                // Drops the low three bits of each channel, and alpha with them. R 255, G 132, B 0
                // become 31, 16, 0, the word 0x7E00, stored as the bytes 7E 00.
                unsigned char* p = out + x * 2;
                unsigned w =
                    (((v >> 16) & 0xFF) >> 3) << 10 | (((v >> 8) & 0xFF) >> 3) << 5 | ((v & 0xFF) >> 3);
                p[0] = (w >> 8) & 0x7F;
                p[1] = w & 0xFF;
            }
        }
    }
}

// With a path or mask clip, the drawing goes into a transparent group first and meets the clip
// once, as a whole. The result says whether a group was opened and has to be handed to
// endClipGroup.
bool beginClipGroup(cairo_t* cr, const CGContext* c) {
    if (!c->gs.clipMask) return false;
    cairo_push_group(cr);
    // Inside the group shapes are simply laid over each other; the context's blend mode is applied
    // when the group meets the bitmap.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    return true;
}

void endClipGroup(cairo_t* cr, const CGContext* c, bool group) {
    if (!group) return;
    // The clip mask is a full-size surface in device pixels, so it is laid at (0, 0) without a
    // user transform.
    cairo_identity_matrix(cr);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, operatorOf(c->gs.blend));
    cairo_mask_surface(cr, c->gs.clipMask.get(), 0, 0);
}

// Modes not listed here draw as ordinary source-over.
cairo_operator_t operatorOf(CGBlendMode mode) {
    switch (mode) {
    case kCGBlendModeCopy:
        return CAIRO_OPERATOR_SOURCE;
    case kCGBlendModePlusLighter:
        return CAIRO_OPERATOR_ADD;
    case kCGBlendModeDifference:
        return CAIRO_OPERATOR_DIFFERENCE;
    case kCGBlendModeClear:
        return CAIRO_OPERATOR_CLEAR;
    default:
        return CAIRO_OPERATOR_OVER;
    }
}

// Makes a paint the Cairo source, in one of three forms: a stencil repeated through its matrix, an
// 8 by 8 bit pattern, or a plain colour. Cairo ties a source to the transform in force when it is
// set, so the caller chooses the moment: flipped space for a stencil, plain device space for a bit
// pattern.
void setPaint(cairo_t* cr, const CGContext* c, const Paint& p) {
    // The paint's own alpha times the context's, so CGContextSetAlpha fades patterns and plain
    // colours alike.
    const double a = std::clamp(p.rgba[3] * c->gs.alpha, 0.0, 1.0);
    if (p.stencil) {
        // The stencil's coverage in the colour, premultiplied, repeated through its matrix.
        cairo_surface_t* st = p.stencil.get();
        const int w = cairo_image_surface_get_width(st), h = cairo_image_surface_get_height(st);
        SurfacePtr cell(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
        cairo_surface_flush(st);
        const unsigned char* in = cairo_image_surface_get_data(st);
        const int inStride = cairo_image_surface_get_stride(st);
        auto* out = cairo_image_surface_get_data(cell.get());
        const int outStride = cairo_image_surface_get_stride(cell.get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Coverage times alpha. A byte of 102 is 0.4; at alpha 0.5 that leaves 0.2, stored
                // as 51, and a full red channel is stored as 51 too because colours are
                // premultiplied.
                const double cover = in[y * inStride + x] / 255.0 * a;
                auto ch = [&](double v) {
                    return std::uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * cover * 255));
                };
                reinterpret_cast<std::uint32_t*>(out + y * outStride)[x] =
                    std::uint32_t(std::lround(cover * 255)) << 24 | ch(p.rgba[0]) << 16 | ch(p.rgba[1]) << 8 |
                    ch(p.rgba[2]);
            }
        cairo_surface_mark_dirty(cell.get());
        PatternPtr pat(cairo_pattern_create_for_surface(cell.get()));
        cairo_pattern_set_extend(pat.get(), CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pat.get(), CAIRO_FILTER_NEAREST);
        // A Cairo pattern matrix leads from the drawing space to the pattern, not the other way;
        // stencilMatrix is built in that direction.
        cairo_pattern_set_matrix(pat.get(), &p.stencilMatrix);
        // Cairo takes its own references, so the cell and the pattern outlive the local pointers
        // for as long as they are the source.
        cairo_set_source(cr, pat.get());
        return;
    }
    // Cairo multiplies by alpha itself here, so the colour goes in unmultiplied, unlike the pixels
    // of the two cells.
    if (!p.pattern) {
        cairo_set_source_rgba(cr, p.rgba[0], p.rgba[1], p.rgba[2], a);
        return;
    }
    // The cell, laid in device rows: device row y takes pattern byte (y - height) mod 8, because
    // the cell is placed in the flipped space from the bottom edge up, mirrored.
    SurfacePtr cell(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8));
    auto* data = cairo_image_surface_get_data(cell.get());
    const int stride = cairo_image_surface_get_stride(cell.get());
    auto premul = [&](double ch) { return std::uint32_t(std::lround(std::clamp(ch, 0.0, 1.0) * a * 255)); };
    const std::uint32_t on = std::uint32_t(std::lround(a * 255)) << 24 | premul(p.rgba[0]) << 16 |
                             premul(p.rgba[1]) << 8 | premul(p.rgba[2]);
    const long h = long(c->height);
    for (int y = 0; y < 8; ++y) {
        // The second modulo is needed because % keeps the sign of a negative left side: for row 0
        // and a height of 10, -10 % 8 is -2, which becomes byte 6.
        const UInt8 row = p.bits[std::size_t((((y - h) % 8) + 8) % 8)];
        auto* out = reinterpret_cast<std::uint32_t*>(data + y * stride);
        // The top bit is the leftmost pixel, so 0x80 sets x = 0 alone. Clear bits are fully
        // transparent and leave what is below them under source-over.
        for (int x = 0; x < 8; ++x) out[x] = (row >> (7 - x)) & 1 ? on : 0;
    }
    cairo_surface_mark_dirty(cell.get());
    PatternPtr pat(cairo_pattern_create_for_surface(cell.get()));
    cairo_pattern_set_extend(pat.get(), CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pat.get(), CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, pat.get());
}

} // namespace q7n::cg::detail

namespace {

enum class Op { Fill, Stroke, Clear };

// Builds a fresh Paint, so that assigning it also drops a pattern or stencil set earlier.
Paint solidPaint(double r, double g, double b, double a) {
    Paint p;
    p.rgba = {r, g, b, a};
    return p;
}

// The flipped space over the whole context: y = height at the top row's upper edge.
void setFlipped(cairo_t* cr, const CGContext* c) {
    // Maps y to height - y. In a context 100 pixels high, y = 100 is the top edge and y = 30 is
    // device row 70.
    cairo_matrix_t m;
    cairo_matrix_init(&m, 1, 0, 0, -1, 0, double(c->height));
    cairo_set_matrix(cr, &m);
}

void applyLine(cairo_t* cr, const GState& gs) {
    cairo_set_line_width(cr, gs.lineWidth);
    cairo_set_line_cap(cr, gs.cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                           : gs.cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                        : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 10);
    // An empty dash list means a solid line; it has to be set explicitly as zero dashes.
    if (gs.dash.empty())
        cairo_set_dash(cr, nullptr, 0, 0);
    else
        cairo_set_dash(cr, gs.dash.data(), int(gs.dash.size()), gs.dashPhase);
}

// An aliased stroke of odd whole width would straddle pixel boundaries; half a pixel right and
// up makes it cover whole pixels (ties go right and up, as the ports' rectangles expect).
void snapStroke(cairo_t* cr, const GState& gs) {
    if (gs.antialias) return;
    const double w = std::round(gs.lineWidth);
    // A line of width 1 at x = 10 covers 9.5 to 10.5; moved by half a pixel it covers 10 to 11.
    // Even widths already fill whole pixels, and fractional widths are left alone.
    if (std::fabs(gs.lineWidth - w) < 1e-6 && std::fmod(w, 2.0) == 1.0) cairo_translate(cr, 0.5, 0.5);
}

using Builder = std::function<void(cairo_t*)>;

// Where a shape's coordinates live: the caller's user space (through the current transform) or
// already in the flipped space (paths, transformed when their points were added).
enum class Space { User, Flipped };

// The transform of a drawing call after the flipped space is set: the stroke snap (in the flipped
// space, so that shapes turned by right angles land on whole pixels too), then the user's.
void applySpace(cairo_t* cr, const GState& gs, Op op, Space space) {
    applyLine(cr, gs);
    if (op == Op::Stroke) snapStroke(cr, gs);
    if (space == Space::User) cairo_transform(cr, &gs.ctm);
}

// draw asks this to decide when to set the paint: before the flip or after it.
bool hasStencil(const Paint& p) {
    return p.stencil != nullptr;
}

// A separable box blur run three times over an A8 surface (close to a Gaussian of that radius).
void blurA8(cairo_surface_t* s, double blur) {
    // Half the blur is the reach of one pass to each side: a blur of 4 gives r = 2 and a window of
    // five pixels. Three passes spread the shape by up to 3r, here 6, which stays inside the
    // margin draw adds.
    const int r = int(std::lround(blur / 2.0));
    if (r <= 0) return;
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Long enough for a row or a column, so one buffer serves both directions.
    std::vector<int> line(std::size_t(std::max(w, h)));
    // Blurs n cells in place. They are copied to line first, since the running sum still needs old
    // values after their cells were overwritten.
    auto pass = [&](int n, auto at) {
        for (int i = 0; i < n; ++i) line[std::size_t(i)] = at(i);
        int sum = 0;
        // Pixels beyond the edge count as zero, so the blur fades there instead of repeating the
        // last pixel.
        for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < n) ? line[std::size_t(i)] : 0;
        for (int i = 0; i < n; ++i) {
            // The divisor stays the full window at the edges too. With r = 1, the cells 0, 90, 0
            // become 30, 30, 30.
            at(i) = sum / (2 * r + 1);
            const int out = i - r, in = i + r + 1;
            if (out >= 0) sum -= line[std::size_t(out)];
            if (in < n) sum += line[std::size_t(in)];
        }
    };
    struct Cell {
        unsigned char* p;
        operator int() const { return *p; }
        Cell& operator=(int v) {
            *p = static_cast<unsigned char>(v);
            return *this;
        }
    };
    for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < h; ++y) pass(w, [&](int x) { return Cell{data + y * stride + x}; });
        for (int x = 0; x < w; ++x) pass(h, [&](int y) { return Cell{data + y * stride + x}; });
    }
    cairo_surface_mark_dirty(s);
}

// The extents of a shape in the flipped space when the caller knows them (a fill of a path whose
// points are already there: the points' bounds hold it), which spares tessellating it twice.
struct KnownExtents {
    // The values below count only when this is set. They are in the flipped space, y upwards.
    bool known = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The path of every shape here: find its device box, load it, draw, store it back. build may run
// up to three times, for the extents, for the shadow and for the drawing itself, so it has to add
// the same path each time and change nothing else. The work is done on a copy of the box, so an
// early return leaves the bitmap as it was.
void draw(CGContext* c, Op op, const Builder& build, Space space = Space::User, KnownExtents known = {}) {
    if (!c || !c->data || c->width == 0 || c->height == 0) return;
    const GState& gs = c->gs;

    double dx0 = 1e18, dy0 = 1e18, dx1 = -1e18, dy1 = -1e18;
    // Points bound a fill but not a stroke, whose width and joins reach further, so strokes take
    // the measuring branch.
    if (known.known && op == Op::Fill && space == Space::Flipped) {
        // The bounds start inverted and stay so when the path has no points.
        if (known.x1 < known.x0 || known.y1 < known.y0) return;
        dx0 = known.x0, dx1 = known.x1;
        // Flipping exchanges the ends: in a height of 100, y from 20 to 30 becomes device rows 70
        // to 80.
        dy0 = double(c->height) - known.y1, dy1 = double(c->height) - known.y0;
    } else {
        // Extents first, on a scratch surface with the same transform.
        SurfacePtr scratch(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
        // One pixel is enough, because Cairo computes the extents without regard to the surface's
        // size.
        CairoPtr sc(cairo_create(scratch.get()));
        setFlipped(sc.get(), c);
        applySpace(sc.get(), gs, op, space);
        build(sc.get());
        double ux0, uy0, ux1, uy1;
        if (op == Op::Stroke)
            cairo_stroke_extents(sc.get(), &ux0, &uy0, &ux1, &uy1);
        else
            cairo_fill_extents(sc.get(), &ux0, &uy0, &ux1, &uy1);
        // A transform without an inverse, such as a scale of zero, puts Cairo into an error state;
        // the shape is then not drawn.
        if (cairo_status(sc.get()) != CAIRO_STATUS_SUCCESS) return;
        // The extents come back in the drawing space. With a rotation two corners would not do, so
        // all four go to device space and their outer bounds are taken.
        double xs[4] = {ux0, ux1, ux0, ux1}, ys[4] = {uy0, uy0, uy1, uy1};
        for (int i = 0; i < 4; ++i) {
            cairo_user_to_device(sc.get(), &xs[i], &ys[i]);
            dx0 = std::min(dx0, xs[i]);
            dx1 = std::max(dx1, xs[i]);
            dy0 = std::min(dy0, ys[i]);
            dy1 = std::max(dy1, ys[i]);
        }
    }
    if (dx1 < dx0) return; // nothing to draw
    const bool shadow = gs.shadow && op != Op::Clear;
    if (shadow) {
        // The shadow reaches as far as its offset and blur carry the shape.
        const double grow = 2 * gs.shadowBlur + 2;
        dx0 = std::min(dx0, dx0 + gs.shadowDx) - grow;
        dx1 = std::max(dx1, dx1 + gs.shadowDx) + grow;
        // The vertical offset counts upwards while device rows count down, hence the minus.
        dy0 = std::min(dy0, dy0 - gs.shadowDy) - grow;
        dy1 = std::max(dy1, dy1 - gs.shadowDy) + grow;
    }
    // Converting a double outside the range of long is undefined, so huge coordinates are cut
    // first; clipBox then reduces them to the bitmap.
    auto toLong = [](double v) { return long(std::clamp(v, -1e9, 1e9)); };
    const Box wanted{toLong(std::floor(dx0)) - 1, toLong(std::floor(dy0)) - 1, toLong(std::ceil(dx1)) + 1,
                     toLong(std::ceil(dy1)) + 1};
    Box b = clipBox(c, wanted);
    if (b.empty()) return;

    SurfacePtr s = loadBox(c, b);
    CairoPtr cr(cairo_create(s.get()));
    cairo_set_antialias(cr.get(), gs.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // With a shadow or a path clip the shape is drawn into a group first and composited once.
    const bool group = shadow || gs.clipMask;
    if (group) cairo_push_group(cr.get());

    if (shadow) {
        // The shape's coverage over the whole reach, blurred, laid at the offset in the colour.
        const Box sb = clipBox(c, wanted);
        SurfacePtr cover(cairo_image_surface_create(CAIRO_FORMAT_A8, int(sb.x1 - sb.x0), int(sb.y1 - sb.y0)));
        // The same device offset as the loaded box uses, so shape and shadow are computed in the
        // same coordinates.
        cairo_surface_set_device_offset(cover.get(), double(-sb.x0), double(-sb.y0));
        {
            CairoPtr cc(cairo_create(cover.get()));
            cairo_set_antialias(cc.get(), gs.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
            setFlipped(cc.get(), c);
            applySpace(cc.get(), gs, op, space);
            // The source stays Cairo's default opaque black; an A8 surface keeps nothing but the
            // coverage.
            build(cc.get());
            if (op == Op::Stroke)
                cairo_stroke(cc.get());
            else
                cairo_fill(cc.get());
        }
        blurA8(cover.get(), gs.shadowBlur);
        // The identity transform is needed for the mask alone; restoring leaves the state as the
        // drawing below expects it.
        cairo_save(cr.get());
        cairo_identity_matrix(cr.get());
        const auto& k = gs.shadowRgba;
        cairo_set_source_rgba(cr.get(), k[0], k[1], k[2], std::clamp(k[3] * gs.alpha, 0.0, 1.0));
        // The cover surface's device offset places it; the shadow moves by the offset (y up).
        cairo_mask_surface(cr.get(), cover.get(), gs.shadowDx, -gs.shadowDy);
        cairo_restore(cr.get());
    }

    const Paint& paint = op == Op::Stroke ? gs.stroke : gs.fill;
    // In a group the shape is painted opaque and serves as an eraser when the group is composited.
    // Without a group, the CLEAR operator empties the pixels directly.
    if (op == Op::Clear) {
        if (group)
            cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
        else
            cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
    } else {
        // With a group, the blend mode waits for the compositing step; applied here it would work
        // against the empty group instead of the bitmap.
        if (!group) cairo_set_operator(cr.get(), operatorOf(gs.blend));
        // Set before the flip, because the 8 by 8 cell is laid out in device rows from the
        // bitmap's corner.
        if (!hasStencil(paint)) setPaint(cr.get(), c, paint);
    }
    setFlipped(cr.get(), c);
    // A pattern object is laid in the untransformed flipped space.
    if (op != Op::Clear && hasStencil(paint)) setPaint(cr.get(), c, paint);
    // The user transform comes after the paint, so it moves the shape but not the pattern inside
    // it.
    applySpace(cr.get(), gs, op, space);
    build(cr.get());
    if (op == Op::Stroke)
        cairo_stroke(cr.get());
    else
        cairo_fill(cr.get());

    if (group) {
        cairo_identity_matrix(cr.get());
        cairo_pop_group_to_source(cr.get());
        // DEST_OUT takes away as much of the bitmap as the group covers, so a clear respects a
        // soft clip edge.
        cairo_set_operator(cr.get(), op == Op::Clear ? CAIRO_OPERATOR_DEST_OUT : operatorOf(gs.blend));
        if (gs.clipMask)
            cairo_mask_surface(cr.get(), gs.clipMask.get(), 0, 0);
        else
            cairo_paint(cr.get());
    }
    // Up to here the bitmap is unchanged; this is the one place where draw writes to it.
    storeBox(c, b, s.get());
}

// Draws a unit circle through a scaled transform. The transform is restored before the caller
// strokes, so the pen keeps its even width instead of being stretched with the circle. A width or
// height of zero would make the scale singular, so callers turn those away.
void addEllipse(cairo_t* cr, CGRect r) {
    cairo_save(cr);
    cairo_translate(cr, r.origin.x + r.size.width / 2.0, r.origin.y + r.size.height / 2.0);
    cairo_scale(cr, r.size.width / 2.0, r.size.height / 2.0);
    // Keeps Cairo from joining the ellipse to an earlier current point with a line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

CGColorSpace gDeviceRGB;

// Device box of a rectangle of the flipped space, grown outward to whole pixels.
Box boxOf(const CGContext* c, CGRect r) {
    r = NSFitRect(r);
    const double h = double(c->height);
    auto clampL = [](double v) { return long(std::clamp(v, -1e9, 1e9)); };
    // For a height of 100, the rectangle (10.5, 20) of size 4 by 5 gives columns 10 to 15 and rows
    // 75 to 80; partly covered pixels are included.
    return Box{clampL(std::floor(r.origin.x)), clampL(std::floor(h - (r.origin.y + r.size.height))),
               clampL(std::ceil(r.origin.x + r.size.width)), clampL(std::ceil(h - r.origin.y))};
}

} // namespace

// Hands out one static object, which is why the release below has nothing to do.
CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
    return &gDeviceRGB;
}
void CGColorSpaceRelease(CGColorSpaceRef) {}

// Wraps the caller's pixels without copying or owning them, so they must outlive the context
// unless createContext attaches an owner. Returns null for layouts other than 8-bit ARGB with
// premultiplied alpha first and big-endian 5-bit RGB.
CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height,
                                   std::size_t bitsPerComponent, std::size_t bytesPerRow, CGColorSpaceRef,
                                   CGBitmapInfo info) {
    const CGBitmapInfo alpha = info & kCGBitmapAlphaInfoMask;
    const CGBitmapInfo order = info & kCGBitmapByteOrderMask;
    Layout layout;
    std::size_t bpp;
    if (bitsPerComponent == 8 && alpha == kCGImageAlphaPremultipliedFirst &&
        (order == kCGBitmapByteOrderDefault || order == kCGBitmapByteOrder32Big)) {
        layout = Layout::ARGB32;
        bpp = 4;
    } else if (bitsPerComponent == 5 && alpha == kCGImageAlphaNoneSkipFirst &&
               (order == kCGBitmapByteOrderDefault || order == kCGBitmapByteOrder16Big)) {
        layout = Layout::RGB555BE;
        bpp = 2;
    } else {
        return nullptr;
    }
    // Cairo surfaces are limited to 32,767 pixels a side.
    if (width > 32767 || height > 32767) return nullptr;
    // A context with a zero side is allowed and needs no data. Otherwise a row must hold its
    // pixels: a width of 10 needs 40 bytes in the 32-bit layout and 20 in the 16-bit one.
    if (width > 0 && height > 0 && (!data || bytesPerRow < width * bpp)) return nullptr;
    auto* c = new CGContext;
    // An empty context keeps a null pointer, which the drawing calls take as the sign to do
    // nothing.
    c->data = width > 0 && height > 0 ? static_cast<unsigned char*>(data) : nullptr;
    c->width = width;
    c->height = height;
    c->rowBytes = bytesPerRow;
    c->layout = layout;
    // The clip starts as the whole bitmap and can shrink from there; restoring a saved state is
    // what widens it again.
    c->gs.clip = Box{0, 0, long(width), long(height)};
    return c;
}

CGContextRef CGContextRetain(CGContextRef c) {
    if (c) ++c->refs;
    return c;
}

void CGContextRelease(CGContextRef c) {
    // The call that brings the count to zero destroys the context, together with its share in an
    // attached owner.
    if (c && --c->refs == 0) delete c;
}

void* CGBitmapContextGetData(CGContextRef c) {
    return c ? c->data : nullptr;
}
std::size_t CGBitmapContextGetWidth(CGContextRef c) {
    return c ? c->width : 0;
}
std::size_t CGBitmapContextGetHeight(CGContextRef c) {
    return c ? c->height : 0;
}
std::size_t CGBitmapContextGetBytesPerRow(CGContextRef c) {
    return c ? c->rowBytes : 0;
}
std::size_t CGBitmapContextGetBitsPerPixel(CGContextRef c) {
    return !c ? 0 : c->layout == Layout::ARGB32 ? 32 : 16;
}

void CGContextSaveGState(CGContextRef c) {
    // Copies the whole graphics state. The path is not part of it, so restoring leaves a path
    // under construction alone. The clip mask is shared between the copies, which works because a
    // new clip builds a new surface instead of changing the old one.
    if (c) c->saved.push_back(c->gs);
}
void CGContextRestoreGState(CGContextRef c) {
    // A restore without a matching save is ignored.
    if (!c || c->saved.empty()) return;
    c->gs = c->saved.back();
    c->saved.pop_back();
}
void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    if (c) c->gs.fill = solidPaint(r, g, b, a);
}
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    if (c) c->gs.stroke = solidPaint(r, g, b, a);
}
void CGContextSetAlpha(CGContextRef c, CGFloat alpha) {
    if (c) c->gs.alpha = std::clamp(double(alpha), 0.0, 1.0);
}
void CGContextSetLineWidth(CGContextRef c, CGFloat width) {
    // A negative width is ignored and the earlier one stays; zero is accepted.
    if (c && width >= 0) c->gs.lineWidth = width;
}
void CGContextSetLineCap(CGContextRef c, CGLineCap cap) {
    if (c) c->gs.cap = cap;
}
void CGContextSetBlendMode(CGContextRef c, CGBlendMode mode) {
    if (c) c->gs.blend = mode;
}
void CGContextSetShouldAntialias(CGContextRef c, bool shouldAntialias) {
    if (c) c->gs.antialias = shouldAntialias;
}
void CGContextClipToRect(CGContextRef c, CGRect rect) {
    if (!c) return;
    // Through the transform: the bounding box of the corners (exact while axes are kept).
    rect = NSFitRect(rect);
    double xs[4] = {rect.origin.x, rect.origin.x + rect.size.width, rect.origin.x,
                    rect.origin.x + rect.size.width};
    double ys[4] = {rect.origin.y, rect.origin.y, rect.origin.y + rect.size.height,
                    rect.origin.y + rect.size.height};
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (int i = 0; i < 4; ++i) {
        cairo_matrix_transform_point(&c->gs.ctm, &xs[i], &ys[i]);
        x0 = std::min(x0, xs[i]), x1 = std::max(x1, xs[i]), y0 = std::min(y0, ys[i]),
        y1 = std::max(y1, ys[i]);
    }
    Box b = boxOf(c, CGRectMake(CGFloat(x0), CGFloat(y0), CGFloat(x1 - x0), CGFloat(y1 - y0)));
    Box& k = c->gs.clip;
    // Intersecting can only make the clip smaller. A rectangle outside it leaves an inverted box,
    // which clipBox passes on and the drawing calls then treat as empty.
    k = Box{std::max(k.x0, b.x0), std::max(k.y0, b.y0), std::min(k.x1, b.x1), std::min(k.y1, b.y1)};
}
CGRect CGContextGetClipBoundingBox(CGContextRef c) {
    if (!c || c->gs.clip.empty()) return CGRectZero;
    const Box& k = c->gs.clip;
    // Turns device rows back into the flipped space: rows 10 to 30 in a height of 100 give y = 70
    // and a height of 20. The user transform is not undone, so the result is in the context's base
    // coordinates.
    return CGRectMake(CGFloat(k.x0), CGFloat(long(c->height) - k.y1), CGFloat(k.x1 - k.x0),
                      CGFloat(k.y1 - k.y0));
}
// Nothing is pending between calls, since each drawing call has written its pixels back before it
// returns.
void CGContextFlush(CGContextRef) {}

void CGContextFillRect(CGContextRef c, CGRect rect) {
    rect = NSFitRect(rect);
    draw(c, Op::Fill, [&](cairo_t* cr) {
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    });
}

void CGContextStrokeRect(CGContextRef c, CGRect rect) {
    rect = NSFitRect(rect);
    draw(c, Op::Stroke, [&](cairo_t* cr) {
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    });
}

// Makes the rectangle transparent whatever the fill colour and blend mode are. The clip still
// applies, but no shadow is cast.
void CGContextClearRect(CGContextRef c, CGRect rect) {
    rect = NSFitRect(rect);
    draw(c, Op::Clear, [&](cairo_t* cr) {
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    });
}

void CGContextFillEllipseInRect(CGContextRef c, CGRect rect) {
    rect = NSFitRect(rect);
    // addEllipse scales by half of each side, so an empty rectangle must not reach it.
    if (rect.size.width <= 0 || rect.size.height <= 0) return;
    draw(c, Op::Fill, [&](cairo_t* cr) { addEllipse(cr, rect); });
}

void CGContextStrokeEllipseInRect(CGContextRef c, CGRect rect) {
    rect = NSFitRect(rect);
    if (rect.size.width <= 0 || rect.size.height <= 0) return;
    draw(c, Op::Stroke, [&](cairo_t* cr) { addEllipse(cr, rect); });
}

void CGContextBeginPath(CGContextRef c) {
    if (c) c->path.clear();
}

namespace {

// Applies the transform when a point is added, so later changes to it do not move points already
// in the path.
CGPoint toFlipped(const CGContext* c, double x, double y) {
    cairo_matrix_transform_point(&c->gs.ctm, &x, &y);
    return CGPoint{CGFloat(x), CGFloat(y)};
}

// True for scaling and moving alone. A quarter turn would also keep rectangles upright but takes
// the outline branch of pushRect.
bool axisAligned(const cairo_matrix_t& m) {
    return m.xy == 0 && m.yx == 0;
}

// A rectangle through a transform: a rectangle op while the transform keeps axes, else its
// outline.
void pushRect(std::vector<PathOp>& path, const cairo_matrix_t& m, CGRect r) {
    r = NSFitRect(r);
    double x0 = r.origin.x, y0 = r.origin.y, x1 = r.origin.x + r.size.width, y1 = r.origin.y + r.size.height;
    if (axisAligned(m)) {
        cairo_matrix_transform_point(&m, &x0, &y0);
        cairo_matrix_transform_point(&m, &x1, &y1);
        // A negative scale swaps the corners, so the smaller values become the origin. Under a
        // scale of (1, -1), the rectangle (2, 3) of size 4 by 5 becomes (2, -8) of the same size.
        path.push_back(
            PathOp{PathOp::Rect, std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)});
        return;
    }
    // The corners run around the rectangle, so that the lines between them form its outline
    // without crossing.
    const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_matrix_transform_point(&m, &x, &y);
        path.push_back(PathOp{i == 0 ? PathOp::Move : PathOp::Line, x, y, 0, 0});
    }
    path.push_back(PathOp{PathOp::Close, 0, 0, 0, 0});
}

// The current point of the path in the flipped space, if any.
bool currentPoint(const std::vector<PathOp>& path, double& x, double& y) {
    // Replays the path without drawing. sx and sy hold the start of the current subpath, to which
    // a close returns. The outputs are meant for use only when the result is true.
    bool have = false;
    double sx = 0, sy = 0;
    for (const PathOp& p : path) {
        switch (p.kind) {
        case PathOp::Move:
            sx = x = p.x, sy = y = p.y, have = true;
            break;
        case PathOp::Line:
            x = p.x, y = p.y;
            // A line with no point before it starts a subpath, in step with buildPath, which turns
            // it into a move.
            if (!have) sx = x, sy = y;
            have = true;
            break;
        case PathOp::Curve:
            x = p.x3, y = p.y3, have = true;
            break;
        case PathOp::Rect:
            // Cairo's own rectangle also leaves the current point at its origin corner.
            sx = x = p.x, sy = y = p.y, have = true;
            break;
        case PathOp::Close:
            x = sx, y = sy;
            break;
        }
    }
    return have;
}

// An arc of the circle (cx, cy, r) in user space from a0 to a1 (radians, a1 - a0 signed), as
// cubic curves through the transform; joined to the path by a line when it has a current point.
void pushArc(CGContext* c, double cx, double cy, double r, double a0, double a1) {
    auto point = [&](double a) { return toFlipped(c, cx + r * std::cos(a), cy + r * std::sin(a)); };
    double x, y;
    const CGPoint start = point(a0);
    // Asked before the start point is pushed, as that point would otherwise be found as the
    // current one.
    const bool joined = currentPoint(c->path, x, y);
    c->path.push_back(PathOp{joined ? PathOp::Line : PathOp::Move, start.x, start.y, 0, 0});
    const double sweep = a1 - a0;
    // One cubic follows at most a quarter circle closely, so a full circle takes four. The small
    // subtraction keeps rounding in a sweep of exact quarters from adding a fifth piece.
    const int n = std::max(1, int(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    const double step = sweep / n;
    // The length of the control arms in radii, about 0.5523 for a quarter circle. It turns
    // negative with a negative step, so the same formulas serve both directions.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < n; ++i) {
        const double t0 = a0 + step * i, t1 = t0 + step;
        // The control points lie on the tangents at both ends. The transform is affine, so moving
        // the four points moves the whole curve correctly.
        const CGPoint p1 = toFlipped(c, cx + r * (std::cos(t0) - k * std::sin(t0)),
                                     cy + r * (std::sin(t0) + k * std::cos(t0)));
        const CGPoint p2 = toFlipped(c, cx + r * (std::cos(t1) + k * std::sin(t1)),
                                     cy + r * (std::sin(t1) - k * std::cos(t1)));
        const CGPoint p3 = point(t1);
        c->path.push_back(PathOp{PathOp::Curve, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y});
    }
}

} // namespace

void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y) {
    if (!c) return;
    const CGPoint p = toFlipped(c, x, y);
    c->path.push_back(PathOp{PathOp::Move, p.x, p.y, 0, 0});
}
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y) {
    if (!c) return;
    const CGPoint p = toFlipped(c, x, y);
    c->path.push_back(PathOp{PathOp::Line, p.x, p.y, 0, 0});
}
void CGContextAddRect(CGContextRef c, CGRect r) {
    if (c) pushRect(c->path, c->gs.ctm, r);
}

void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                     CGFloat endAngle, int clockwise) {
    // A negative radius adds nothing; a radius of zero still adds the centre as a point.
    if (!c || radius < 0) return;
    double a0 = startAngle, a1 = endAngle;
    // Counter-clockwise runs with growing angles in the flipped space.
    if (!clockwise) {
        while (a1 < a0) a1 += 2 * M_PI;
        // The sweep is limited to one full turn. Counter-clockwise from 0 to -pi/2, the loop
        // raises the end to 3 pi/2, which gives three quarters of a circle.
        if (a1 - a0 > 2 * M_PI) a1 = a0 + 2 * M_PI;
    } else {
        while (a1 > a0) a1 -= 2 * M_PI;
        if (a0 - a1 > 2 * M_PI) a1 = a0 - 2 * M_PI;
    }
    pushArc(c, x, y, radius, a0, a1);
}

// Rounds the corner at (x1, y1) between the current point and (x2, y2): a line to the first
// tangent point, then the arc. The path ends at the second tangent point, not at (x2, y2).
void CGContextAddArcToPoint(CGContextRef c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
    if (!c) return;
    double fx, fy;
    // Without a current point there is no corner to round, so the corner point itself becomes the
    // start.
    if (!currentPoint(c->path, fx, fy)) {
        CGContextMoveToPoint(c, x1, y1);
        return;
    }
    // The current point back in user space.
    cairo_matrix_t inv = c->gs.ctm;
    // Path points are kept in the flipped space, while the corner is given in user space. If the
    // transform has no inverse, the call adds nothing.
    if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return;
    double x0 = fx, y0 = fy;
    cairo_matrix_transform_point(&inv, &x0, &y0);
    const double ux = x0 - x1, uy = y0 - y1, vx = x2 - x1, vy = y2 - y1;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    const double cross = ux * vy - uy * vx;
    // No circle fits a zero radius, coinciding points or three points on one line, so the corner
    // is reached by a plain line; this also keeps the divisions below away from zero.
    if (radius <= 0 || lu == 0 || lv == 0 || std::fabs(cross) < 1e-12) {
        CGContextAddLineToPoint(c, x1, y1);
        return;
    }
    // Rounding can push the quotient slightly past 1, where acos has no result.
    const double cosT = std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0);
    const double theta = std::acos(cosT); // the corner's angle
    // Distance from the corner to both tangent points. A right angle with radius 5 gives 5 /
    // tan(45 degrees) = 5, and the centre lies 5 / sin(45 degrees), about 7.07, from the corner.
    const double d = radius / std::tan(theta / 2);
    const double t1x = x1 + ux / lu * d, t1y = y1 + uy / lu * d;
    const double t2x = x1 + vx / lv * d, t2y = y1 + vy / lv * d;
    // The centre lies on the bisector at radius / sin(theta / 2).
    const double bx = ux / lu + vx / lv, by = uy / lu + vy / lv, lb = std::hypot(bx, by);
    const double h = radius / std::sin(theta / 2);
    const double cx = x1 + bx / lb * h, cy = y1 + by / lb * h;
    const double a0 = std::atan2(t1y - cy, t1x - cx);
    // The two angles can sit on either side of the jump at pi. From 3.0 to -3.0 the difference is
    // -6.0, which the loops below bring to about 0.28.
    double a1 = std::atan2(t2y - cy, t2x - cx);
    // The short way round: the arc's sweep is pi - theta.
    double sweep = a1 - a0;
    while (sweep > M_PI) sweep -= 2 * M_PI;
    while (sweep < -M_PI) sweep += 2 * M_PI;
    // Expressed from the start angle, so pushArc sees the sign and size of the short sweep.
    a1 = a0 + sweep;
    pushArc(c, cx, cy, radius, a0, a1);
}

void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y,
                              CGFloat x, CGFloat y) {
    if (!c) return;
    const CGPoint p1 = toFlipped(c, cp1x, cp1y), p2 = toFlipped(c, cp2x, cp2y), p3 = toFlipped(c, x, y);
    // A curve uses the fields x, y for the first control point, w, h for the second and x3, y3 for
    // the end; other code must not read w and h as a size here.
    c->path.push_back(PathOp{PathOp::Curve, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y});
}

void CGContextAddEllipseInRect(CGContextRef c, CGRect r) {
    if (!c) return;
    r = NSFitRect(r);
    const double rx = r.size.width / 2.0, ry = r.size.height / 2.0;
    if (rx <= 0 || ry <= 0) return;
    const double cx = r.origin.x + rx, cy = r.origin.y + ry;
    // The unit circle scaled, as its own subpath.
    const cairo_matrix_t saved = c->gs.ctm;
    // The unit circle's matrix is applied first and the user's transform second, so pushArc can
    // draw a plain circle. The real transform is put back at the end, and nothing returns early in
    // between.
    cairo_matrix_t m;
    cairo_matrix_init(&m, rx, 0, 0, ry, cx, cy);
    cairo_matrix_multiply(&c->gs.ctm, &m, &saved);
    const CGPoint start = toFlipped(c, 1, 0);
    // This move starts a subpath of its own. pushArc then finds a current point and adds a line to
    // the same place, which has no length.
    c->path.push_back(PathOp{PathOp::Move, start.x, start.y, 0, 0});
    pushArc(c, 0, 0, 1, 0, 2 * M_PI);
    c->path.push_back(PathOp{PathOp::Close, 0, 0, 0, 0});
    c->gs.ctm = saved;
}

namespace {
// Feeds the stored steps to Cairo. The points are already in the flipped space, so the context
// must carry the flip but not the user transform. A line without a current point becomes a move, a
// curve starts at its first control point, and a close is left out.
void buildPath(cairo_t* cr, const std::vector<PathOp>& path) {
    for (const PathOp& p : path) {
        switch (p.kind) {
        case PathOp::Move:
            cairo_move_to(cr, p.x, p.y);
            break;
        case PathOp::Line:
            if (cairo_has_current_point(cr))
                cairo_line_to(cr, p.x, p.y);
            else
                cairo_move_to(cr, p.x, p.y);
            break;
        case PathOp::Curve:
            if (!cairo_has_current_point(cr)) cairo_move_to(cr, p.x, p.y);
            cairo_curve_to(cr, p.x, p.y, p.w, p.h, p.x3, p.y3);
            break;
        case PathOp::Rect:
            cairo_rectangle(cr, p.x, p.y, p.w, p.h);
            break;
        case PathOp::Close:
            if (cairo_has_current_point(cr)) cairo_close_path(cr);
            break;
        }
    }
}
} // namespace

void CGContextClosePath(CGContextRef c) {
    if (c) c->path.push_back(PathOp{PathOp::Close, 0, 0, 0, 0});
}

// The point is taken in the flipped space, so it does not pass through the current transform. An
// empty path contains nothing.
bool CGContextPathContainsPoint(CGContextRef c, CGPoint point, CGPathDrawingMode mode) {
    if (!c || c->path.empty()) return false;
    // A geometric question: asked of the path itself, with the current line width, in the flipped
    // space; the path stays for the next call.
    SurfacePtr scratch(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    CairoPtr cr(cairo_create(scratch.get()));
    setFlipped(cr.get(), c);
    applyLine(cr.get(), c->gs);
    buildPath(cr.get(), c->path);
    const bool evenOdd = mode == kCGPathEOFill || mode == kCGPathEOFillStroke;
    cairo_set_fill_rule(cr.get(), evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    const bool fills = mode != kCGPathStroke;
    const bool strokes = mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke;
    // For the combined modes, a hit on the filled area or on the outline is enough.
    return (fills && cairo_in_fill(cr.get(), point.x, point.y)) ||
           (strokes && cairo_in_stroke(cr.get(), point.x, point.y));
}

void CGContextStrokePath(CGContextRef c) {
    CGContextDrawPath(c, kCGPathStroke);
}

void CGContextFillPath(CGContextRef c) {
    CGContextDrawPath(c, kCGPathFill);
}

void CGContextEOFillPath(CGContextRef c) {
    CGContextDrawPath(c, kCGPathEOFill);
}

void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode) {
    if (!c) return;
    // Drawing uses up the path: it is moved out, and clearing makes sure that the context's vector
    // is really empty, which a move alone does not promise.
    std::vector<PathOp> path = std::move(c->path);
    c->path.clear();
    const bool evenOdd = mode == kCGPathEOFill || mode == kCGPathEOFillStroke;
    if (mode != kCGPathStroke) {
        // Every point of the path (curve control points included) bounds the fill.
        KnownExtents k{true, 1e18, 1e18, -1e18, -1e18};
        // A cubic curve stays within the hull of its four points, so including the control points
        // gives a box that may be too large but not too small.
        auto add = [&](double x, double y) {
            k.x0 = std::min(k.x0, x), k.y0 = std::min(k.y0, y), k.x1 = std::max(k.x1, x),
            k.y1 = std::max(k.y1, y);
        };
        for (const PathOp& p : path) {
            if (p.kind == PathOp::Rect) {
                add(p.x, p.y);
                add(p.x + p.w, p.y + p.h);
            } else if (p.kind == PathOp::Curve) {
                add(p.x, p.y);
                add(p.w, p.h);
                add(p.x3, p.y3);
            } else if (p.kind != PathOp::Close) {
                add(p.x, p.y);
            }
        }
        draw(
            c, Op::Fill,
            [&](cairo_t* cr) {
                // Set inside the builder, because draw runs it on several Cairo contexts and each
                // needs the rule.
                cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
                buildPath(cr, path);
            },
            Space::Flipped, k);
    }
    // The stroke follows the fill, so the outline lies on top where both are asked for. No bounds
    // are passed, since the line reaches beyond the points.
    if (mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke)
        draw(
            c, Op::Stroke, [&](cairo_t* cr) { buildPath(cr, path); }, Space::Flipped);
}

void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image) {
    rect = NSFitRect(rect);
    if (!c || !c->data || !image || image->width == 0 || image->height == 0 || rect.size.width <= 0 ||
        rect.size.height <= 0)
        return;
    // Clipped before the image is converted, so an image that is out of sight costs no conversion.
    Box b = clipBox(c, boxOf(c, rect));
    if (b.empty()) return;
    // The image as a Cairo surface (its pixels are A, R, G, B bytes, premultiplied).
    SurfacePtr img(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(image->width), int(image->height)));
    {
        auto* dst = cairo_image_surface_get_data(img.get());
        const int stride = cairo_image_surface_get_stride(img.get());
        const auto* src = static_cast<const unsigned char*>(image->pixels.get());
        // An image mask paints the fill colour where its samples let it through.
        const auto& fill = c->gs.fill.rgba;
        auto unit255 = [](double v) { return std::clamp(v, 0.0, 1.0) * 255.0; };
        for (std::size_t y = 0; y < image->height; ++y) {
            auto* out = reinterpret_cast<std::uint32_t*>(dst + y * std::size_t(stride));
            const unsigned char* in = src + y * image->rowBytes;
            for (std::size_t x = 0; x < image->width; ++x) {
                if (!image->isMask) {
                    out[x] = premultipliedPixel(image, in, x);
                    continue;
                }
                // The context's alpha is left out, because it is applied when the image is
                // painted. A sample of 0 with a red fill at alpha 0.5 gives cover 0.5 and the
                // pixel 0x80800000.
                const double cover = (255 - in[x]) / 255.0 * std::clamp(fill[3], 0.0, 1.0);
                out[x] = std::uint32_t(std::lround(cover * 255)) << 24 |
                         std::uint32_t(std::lround(unit255(fill[0]) * cover)) << 16 |
                         std::uint32_t(std::lround(unit255(fill[1]) * cover)) << 8 |
                         std::uint32_t(std::lround(unit255(fill[2]) * cover));
            }
        }
        cairo_surface_mark_dirty(img.get());
    }
    SurfacePtr s = loadBox(c, b);
    CairoPtr cr(cairo_create(s.get()));
    cairo_set_operator(cr.get(), operatorOf(c->gs.blend));
    // Opened before the flip and the clip below, so both belong to the group and end with it.
    const bool group = beginClipGroup(cr.get(), c);
    setFlipped(cr.get(), c);
    // Limits painting to the rectangle, so neither smoothed edges nor an operator such as SOURCE
    // affects pixels beside it.
    cairo_rectangle(cr.get(), rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr.get());
    // The image's first row at the top of rect.
    cairo_translate(cr.get(), rect.origin.x, rect.origin.y + rect.size.height);
    // The negative vertical scale sends image rows downwards. An image 20 rows high in a rectangle
    // from y = 10 to 50 has row 0 at y = 50 and moves down by 2 a row.
    cairo_scale(cr.get(), rect.size.width / double(image->width), -rect.size.height / double(image->height));
    cairo_set_source_surface(cr.get(), img.get(), 0, 0);
    const bool sameSize = std::fabs(rect.size.width - double(image->width)) < 1e-6 &&
                          std::fabs(rect.size.height - double(image->height)) < 1e-6;
    // At its own size the image is copied pixel by pixel without smoothing; scaled, it is
    // interpolated.
    cairo_pattern_set_filter(cairo_get_source(cr.get()),
                             sameSize ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_paint_with_alpha(cr.get(), c->gs.alpha);
    endClipGroup(cr.get(), c, group);
    storeBox(c, b, s.get());
}

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, std::size_t size,
                                               CGDataProviderReleaseDataCallback releaseData) {
    // Nothing has been taken over at this point, so the release callback does not run for a
    // refused block.
    if (!data && size > 0) return nullptr;
    auto* p = new CGDataProvider;
    p->size = size;
    // The callback becomes the deleter of the shared pointer. A mask made from this provider
    // shares the block, so releasing the provider need not run the callback yet.
    p->data = std::shared_ptr<const void>(data, [info, size, releaseData](const void* d) {
        if (releaseData) releaseData(info, d, size);
    });
    return p;
}

void CGDataProviderRelease(CGDataProviderRef provider) {
    if (provider && --provider->refs == 0) delete provider;
}

CGImageRef CGImageMaskCreate(std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                             std::size_t bitsPerPixel, std::size_t bytesPerRow, CGDataProviderRef provider,
                             const CGFloat*, bool) {
    // Accepts 8-bit samples alone and checks that the provider's block holds every row: 4 rows of
    // 12 bytes need 48. The decode array and the interpolation flag are not used.
    if (!provider || !provider->data || bitsPerComponent != 8 || bitsPerPixel != 8 || width == 0 ||
        height == 0 || width > 32767 || height > 32767 || bytesPerRow < width ||
        provider->size < bytesPerRow * height)
        return nullptr;
    auto* image = new CGImage;
    image->width = width;
    image->height = height;
    image->rowBytes = bytesPerRow;
    // The image shares the provider's block; the provider's release runs when both are gone.
    image->pixels = std::shared_ptr<void>(provider->data, const_cast<void*>(provider->data.get()));
    image->bitsPerComponent = 8;
    image->bitsPerPixel = 8;
    image->info = kCGImageAlphaOnly;
    image->isMask = true;
    return image;
}

bool CGImageIsMask(CGImageRef image) {
    return image && image->isMask;
}

CGImageRef CGImageRetain(CGImageRef image) {
    if (image) ++image->refs;
    return image;
}
void CGImageRelease(CGImageRef image) {
    // Deleting the image gives up its share of the pixels; the block goes when no other holder is
    // left.
    if (image && --image->refs == 0) delete image;
}

// Makes a deep copy, row padding included, so later writes to the original's pixels do not show in
// it. The layout stays as it was, without conversion.
CGImageRef CGImageCreateCopy(CGImageRef image) {
    if (!image) return nullptr;
    void* block = std::malloc(image->rowBytes * image->height);
    if (!block) return nullptr;
    std::memcpy(block, image->pixels.get(), image->rowBytes * image->height);
    auto* copy = new CGImage(*image);
    // The member-wise copy also took over the count and the shared block. Both are replaced, so
    // the copy starts with one reference and owns its own memory.
    copy->refs = 1;
    copy->pixels = std::shared_ptr<void>(block, std::free);
    return copy;
}
std::size_t CGImageGetWidth(CGImageRef image) {
    return image ? image->width : 0;
}
std::size_t CGImageGetHeight(CGImageRef image) {
    return image ? image->height : 0;
}
std::size_t CGImageGetBitsPerComponent(CGImageRef image) {
    return image ? image->bitsPerComponent : 0;
}
std::size_t CGImageGetBitsPerPixel(CGImageRef image) {
    return image ? image->bitsPerPixel : 0;
}
std::size_t CGImageGetBytesPerRow(CGImageRef image) {
    return image ? image->rowBytes : 0;
}
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image) {
    return image ? image->info : 0;
}

// Transforms.

CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) {
    return CGAffineTransform{sx, 0, 0, sy, 0, 0};
}
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
    const CGFloat c = std::cos(angle), s = std::sin(angle);
    // A positive angle turns counter-clockwise where y points up: a quarter turn takes (1, 0) to
    // (0, 1).
    return CGAffineTransform{c, s, -s, c, 0, 0};
}
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) {
    return CGAffineTransform{1, 0, 0, 1, tx, ty};
}
// The result applies t1 first and t2 second. Scaling by 2 and then moving by 10 takes x = 3 to 16;
// in the opposite order it gives 26.
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2) {
    return CGAffineTransform{t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
                             t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
                             t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}
// The new rotation goes in front, so it acts on a point before t does; the translating and scaling
// forms below follow the same order.
CGAffineTransform CGAffineTransformRotate(CGAffineTransform t, CGFloat angle) {
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}
CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, CGFloat tx, CGFloat ty) {
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
CGAffineTransform CGAffineTransformScale(CGAffineTransform t, CGFloat sx, CGFloat sy) {
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t) {
    return CGPoint{t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

namespace {
cairo_matrix_t toCairo(const CGAffineTransform& t) {
    cairo_matrix_t m;
    // Cairo's argument order is xx, yx, xy, yy, x0, y0, which matches a, b, c, d, tx, ty one to
    // one.
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}
// The user transform m applied before the current one.
void concat(CGContextRef c, const cairo_matrix_t& m) {
    const cairo_matrix_t cur = c->gs.ctm;
    // Cairo applies the second argument first and the third after it. After a scale by 2, moving
    // by 5 shifts the drawing by 10 base units.
    cairo_matrix_multiply(&c->gs.ctm, &m, &cur);
}
} // namespace

void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) {
    if (c) concat(c, toCairo(CGAffineTransformMakeTranslation(tx, ty)));
}
void CGContextRotateCTM(CGContextRef c, CGFloat angle) {
    if (c) concat(c, toCairo(CGAffineTransformMakeRotation(angle)));
}
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) {
    if (c) concat(c, toCairo(CGAffineTransformMakeScale(sx, sy)));
}
void CGContextConcatCTM(CGContextRef c, CGAffineTransform t) {
    if (c) concat(c, toCairo(t));
}
CGAffineTransform CGContextGetCTM(CGContextRef c) {
    if (!c) return CGAffineTransformIdentity;
    const cairo_matrix_t& m = c->gs.ctm;
    // Reads the matrix back in the order used by toCairo. It leads to the flipped space and does
    // not contain the flip to device rows.
    return CGAffineTransform{CGFloat(m.xx), CGFloat(m.yx), CGFloat(m.xy),
                             CGFloat(m.yy), CGFloat(m.x0), CGFloat(m.y0)};
}

void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, std::size_t count) {
    if (!c) return;
    c->gs.dash.clear();
    c->gs.dashPhase = phase;
    // No lengths means a solid line.
    if (!lengths) return;
    double total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Cairo goes into an error state on a negative dash, and the line would not be drawn, so
        // the whole list is dropped and the line is solid.
        if (lengths[i] < 0) return c->gs.dash.clear();
        total += lengths[i];
        c->gs.dash.push_back(lengths[i]);
    }
    // A list of zeros is an error to Cairo as well.
    if (total <= 0) c->gs.dash.clear(); // nothing but gaps of zero: solid
}

void CGContextSetShadow(CGContextRef c, CGSize offset, CGFloat blur) {
    // Black at one third opacity is the colour when the caller names none.
    CGContextSetShadowWithColor(c, offset, blur, 0, 0, 0, CGFloat(1.0 / 3.0));
}
void CGContextSetShadowWithColor(CGContextRef c, CGSize offset, CGFloat blur, CGFloat r, CGFloat g, CGFloat b,
                                 CGFloat a) {
    if (!c) return;
    // A fully transparent shadow turns the shadow off, which also spares the extra group and the
    // blur.
    c->gs.shadow = a > 0;
    // Stored as given and used in device pixels, so the user transform neither turns nor scales
    // the offset.
    c->gs.shadowDx = offset.width;
    c->gs.shadowDy = offset.height;
    c->gs.shadowBlur = std::max(0.0, double(blur));
    c->gs.shadowRgba = {r, g, b, a};
}

namespace {

// A full-size coverage surface for a new clip: the old clip's coverage, or everything.
SurfacePtr startClip(CGContextRef c) {
    // A new surface each time: saved graphics states may still share the old mask, and it must not
    // change under them. It has the bitmap's size, so it can be laid at (0, 0).
    SurfacePtr m(cairo_image_surface_create(CAIRO_FORMAT_A8, int(c->width), int(c->height)));
    CairoPtr cr(cairo_create(m.get()));
    if (c->gs.clipMask) {
        cairo_set_source_surface(cr.get(), c->gs.clipMask.get(), 0, 0);
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    } else {
        cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
    }
    cairo_paint(cr.get());
    return m;
}

void keepClip(CGContextRef c, SurfacePtr m) {
    cairo_surface_flush(m.get());
    // Ownership passes from the unique pointer to a shared one, so copies of the graphics state
    // can hold the same mask.
    c->gs.clipMask = std::shared_ptr<cairo_surface_t>(m.release(), cairo_surface_destroy);
}

} // namespace

// Narrows the clip to the inside of the path and uses the path up, even when the bitmap is empty.
// Coverages multiply: a pixel half covered by the old clip and half by the path ends at a quarter.
void CGContextClip(CGContextRef c) {
    if (!c) return;
    std::vector<PathOp> path = std::move(c->path);
    c->path.clear();
    if (!c->data || c->width == 0 || c->height == 0) return;
    SurfacePtr m = startClip(c);
    {
        CairoPtr cr(cairo_create(m.get()));
        cairo_set_antialias(cr.get(), c->gs.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        setFlipped(cr.get(), c);
        buildPath(cr.get(), path);
        // IN keeps the old coverage inside the path and clears it everywhere else.
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_IN);
        cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
        cairo_fill(cr.get());
    }
    keepClip(c, std::move(m));
}

// Narrows the clip by an image stretched over rect. The current path is left alone, unlike in
// CGContextClip.
void CGContextClipToMask(CGContextRef c, CGRect rect, CGImageRef mask) {
    if (!c) return;
    rect = NSFitRect(rect);
    if (!c->data || c->width == 0 || c->height == 0) return;
    SurfacePtr m = startClip(c);
    // The mask as coverage: light paints (an image mask: a sample of 0 paints).
    SurfacePtr cover;
    if (mask && mask->width > 0 && mask->height > 0) {
        cover.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, int(mask->width), int(mask->height)));
        auto* out = cairo_image_surface_get_data(cover.get());
        const int stride = cairo_image_surface_get_stride(cover.get());
        std::vector<std::uint8_t> row(mask->width * 4);
        const auto* src = static_cast<const unsigned char*>(mask->pixels.get());
        for (std::size_t y = 0; y < mask->height; ++y) {
            unsigned char* o = out + y * std::size_t(stride);
            if (mask->isMask) {
                const unsigned char* in = src + y * mask->rowBytes;
                for (std::size_t x = 0; x < mask->width; ++x) o[x] = static_cast<unsigned char>(255 - in[x]);
                continue;
            }
            // The coverage is the mean of the premultiplied R, G and B, so transparency darkens
            // it. Adding 1 before dividing rounds to the nearest: a sum of 302 gives 101 and a
            // white opaque pixel gives 255.
            q7n::cg::readPremultipliedRow(mask, y, row.data());
            for (std::size_t x = 0; x < mask->width; ++x)
                o[x] = static_cast<unsigned char>(
                    (unsigned(row[x * 4 + 1]) + unsigned(row[x * 4 + 2]) + unsigned(row[x * 4 + 3]) + 1) / 3);
        }
        cairo_surface_mark_dirty(cover.get());
    }
    {
        CairoPtr cr(cairo_create(m.get()));
        setFlipped(cr.get(), c);
        // rect is in user space, so the mask turns and scales with the current transform.
        cairo_transform(cr.get(), &c->gs.ctm);
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_IN);
        if (cover && rect.size.width > 0 && rect.size.height > 0) {
            // The mask's first row at the top of rect; nothing outside rect.
            cairo_translate(cr.get(), rect.origin.x, rect.origin.y + rect.size.height);
            cairo_scale(cr.get(), rect.size.width / double(mask->width),
                        -rect.size.height / double(mask->height));
            cairo_set_source_surface(cr.get(), cover.get(), 0, 0);
            const bool sameSize = std::fabs(rect.size.width - double(mask->width)) < 1e-6 &&
                                  std::fabs(rect.size.height - double(mask->height)) < 1e-6;
            cairo_pattern_set_filter(cairo_get_source(cr.get()),
                                     sameSize ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
        } else {
            // A missing mask or an empty rect gives a transparent source; with IN that clears the
            // whole clip, and nothing can be drawn until an earlier state is restored.
            cairo_set_source_rgba(cr.get(), 0, 0, 0, 0);
        }
        // Painting the whole surface matters: outside the mask image the source is transparent, so
        // IN clears the old coverage there too.
        cairo_paint(cr.get());
    }
    keepClip(c, std::move(m));
}

// Paths apart from contexts.

struct CGPath {
    // Points as transformed by the matrix given with each call; a context's transform is applied
    // when the path is added to it.
    std::vector<PathOp> ops;
};

namespace {
// Returns store itself, so the reference lasts as long as the caller's variable. A null matrix
// counts as the identity.
const cairo_matrix_t& orIdentity(const CGAffineTransform* m, cairo_matrix_t& store) {
    cairo_matrix_init_identity(&store);
    if (m) store = toCairo(*m);
    return store;
}
} // namespace

CGMutablePathRef CGPathCreateMutable() {
    return new CGPath;
}
void CGPathRelease(CGPathRef path) {
    // Paths are not counted: one release destroys the path, and null is allowed.
    delete path;
}
void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect) {
    cairo_matrix_t store;
    if (path) pushRect(path->ops, orIdentity(m, store), rect);
}
void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
    if (!path) return;
    cairo_matrix_t store;
    double px = x, py = y;
    cairo_matrix_transform_point(&orIdentity(m, store), &px, &py);
    path->ops.push_back(PathOp{PathOp::Move, px, py, 0, 0});
}
void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
    if (!path) return;
    cairo_matrix_t store;
    double px = x, py = y;
    cairo_matrix_transform_point(&orIdentity(m, store), &px, &py);
    path->ops.push_back(PathOp{PathOp::Line, px, py, 0, 0});
}
void CGPathCloseSubpath(CGMutablePathRef path) {
    if (path) path->ops.push_back(PathOp{PathOp::Close, 0, 0, 0, 0});
}
bool CGPathIsEmpty(CGPathRef path) {
    return !path || path->ops.empty();
}
// Bounds the control points as well as the ends, so the box of a path with curves can be larger
// than the curve drawn.
CGRect CGPathGetBoundingBox(CGPathRef path) {
    if (CGPathIsEmpty(path)) return CGRectZero;
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    auto add = [&](double x, double y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    };
    for (const PathOp& p : path->ops) {
        switch (p.kind) {
        case PathOp::Rect:
            add(p.x, p.y), add(p.x + p.w, p.y + p.h);
            break;
        case PathOp::Curve:
            add(p.x, p.y), add(p.w, p.h), add(p.x3, p.y3);
            break;
        case PathOp::Close:
            break;
        default:
            add(p.x, p.y);
        }
    }
    // The box stays inverted when the path holds nothing but closes.
    if (x1 < x0) return CGRectZero;
    return CGRectMake(CGFloat(x0), CGFloat(y0), CGFloat(x1 - x0), CGFloat(y1 - y0));
}
void CGContextAddPath(CGContextRef c, CGPathRef path) {
    if (!c || !path) return;
    const cairo_matrix_t& m = c->gs.ctm;
    // Rectangles of a path under an axis-keeping transform stay rectangles (the common case: a
    // region's rectangles), so that filling them stays as fast as filling rectangles.
    for (const PathOp& p : path->ops) {
        // Works on a copy, so the path keeps its own coordinates and can be added again under
        // another transform.
        PathOp q = p;
        switch (p.kind) {
        case PathOp::Rect:
            pushRect(c->path, m, CGRectMake(CGFloat(p.x), CGFloat(p.y), CGFloat(p.w), CGFloat(p.h)));
            // pushRect has already stored the result, so the common push at the end is skipped.
            continue;
        case PathOp::Curve:
            cairo_matrix_transform_point(&m, &q.x, &q.y);
            cairo_matrix_transform_point(&m, &q.w, &q.h);
            cairo_matrix_transform_point(&m, &q.x3, &q.y3);
            break;
        case PathOp::Close:
            break;
        default:
            cairo_matrix_transform_point(&m, &q.x, &q.y);
        }
        c->path.push_back(q);
    }
}

// Patterns.

struct CGPattern {
    // Passed back to both callbacks; the pattern itself does not look into it.
    void* info = nullptr;
    CGRect bounds{};
    CGAffineTransform matrix = CGAffineTransformIdentity;
    CGFloat xStep = 0, yStep = 0;
    bool coloured = false;
    CGPatternCallbacks callbacks{};
};

namespace {
CGColorSpace gPatternSpace;
}

CGPatternRef CGPatternCreate(void* info, CGRect bounds, CGAffineTransform matrix, CGFloat xStep,
                             CGFloat yStep, CGPatternTiling, bool isColored,
                             const CGPatternCallbacks* callbacks) {
    auto* p = new CGPattern;
    p->info = info;
    p->bounds = NSFitRect(bounds);
    p->matrix = matrix;
    p->xStep = xStep;
    p->yStep = yStep;
    p->coloured = isColored;
    // The table is copied, so the caller's own may go out of scope. Without callbacks the pattern
    // exists but CGContextSetFillPattern ignores it.
    if (callbacks) p->callbacks = *callbacks;
    return p;
}

// Patterns are not counted, so this ends the pattern at once and runs the caller's callback for
// info. A fill already set from it stays valid, as the drawn cell was copied into the paint.
void CGPatternRelease(CGPatternRef pattern) {
    if (!pattern) return;
    if (pattern->callbacks.releaseInfo) pattern->callbacks.releaseInfo(pattern->info);
    delete pattern;
}

CGColorSpaceRef CGColorSpaceCreatePattern(CGColorSpaceRef) {
    return &gPatternSpace;
}

// Nothing to store: the fill call itself decides whether the paint is a colour or a pattern.
void CGContextSetFillColorSpace(CGContextRef, CGColorSpaceRef) {}

// Renders one cell through the callback, keeps its coverage and stores that with the given colour
// as the fill. On a refused pattern or size the earlier fill stays in force.
void CGContextSetFillPattern(CGContextRef c, CGPatternRef pattern, const CGFloat* components) {
    if (!c || !pattern || !pattern->callbacks.drawPattern) return;
    // The cell has whole pixels, so a step of 7.6 becomes 8; steps that round to zero or exceed
    // 4096 are refused.
    const long w = std::lround(pattern->xStep), h = std::lround(pattern->yStep);
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return;
    // The cell drawn once into a context of the step's size, whose origin is the bounds' origin.
    std::vector<unsigned char> pixels(std::size_t(w * h * 4), 0);
    CGContextRef cell =
        CGBitmapContextCreate(pixels.data(), std::size_t(w), std::size_t(h), 8, std::size_t(w * 4),
                              &gDeviceRGB, kCGImageAlphaPremultipliedFirst);
    if (!cell) return;
    // Moves the lower left corner of the bounds to the cell's origin, so a pattern whose bounds
    // start elsewhere still lands in the cell.
    CGContextTranslateCTM(cell, -pattern->bounds.origin.x, -pattern->bounds.origin.y);
    pattern->callbacks.drawPattern(pattern->info, cell);
    // The pixels outlive the context and are complete, since drawing writes straight into them.
    CGContextRelease(cell);
    SurfacePtr st(cairo_image_surface_create(CAIRO_FORMAT_A8, int(w), int(h)));
    auto* out = cairo_image_surface_get_data(st.get());
    const int stride = cairo_image_surface_get_stride(st.get());
    // Takes the first of the four bytes of a pixel, its alpha. The colours that the callback drew
    // are not kept.
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) out[y * stride + x] = pixels[std::size_t((y * w + x) * 4)];
    cairo_surface_mark_dirty(st.get());
    Paint p;
    if (components) p.rgba = {components[0], components[1], components[2], components[3]};
    // A cell that covers itself everywhere paints as its plain colour.
    bool covered = true;
    // One pixel with less than full alpha is enough to keep the stencil.
    for (std::size_t i = 0; i < pixels.size(); i += 4) covered = covered && pixels[i] == 255;
    if (covered) {
        c->gs.fill = p;
        return;
    }
    p.stencil = std::shared_ptr<cairo_surface_t>(st.release(), cairo_surface_destroy);
    // Flipped space to the cell surface: undo the pattern's matrix, then the cell's own placement
    // (cell point (bx, by + h) is the surface's top-left corner, rows downwards).
    cairo_matrix_t inv = toCairo(pattern->matrix);
    // A pattern matrix without an inverse can't be laid out, so the call ends and the previous
    // fill remains.
    if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return;
    cairo_matrix_t place;
    // With bounds at the origin and h = 8, y = 8 maps to row 0 and y = 0 to the lower edge of the
    // last row.
    cairo_matrix_init(&place, 1, 0, 0, -1, -pattern->bounds.origin.x, pattern->bounds.origin.y + double(h));
    // The inverse of the pattern's matrix comes first and the placement second, which gives the
    // drawing-to-cell direction that setPaint hands to Cairo.
    cairo_matrix_multiply(&p.stencilMatrix, &inv, &place);
    c->gs.fill = p;
}

namespace q7n::cg {

// Returns a transparent image in the layout of the 32-bit contexts, since the block is zeroed.
// Sides must be 1 to 32,767, and a row must hold four bytes a pixel.
CGImageRef createImage(long width, long height, std::size_t rowBytes) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || rowBytes < std::size_t(width) * 4)
        return nullptr;
    void* block = std::calloc(rowBytes * std::size_t(height), 1);
    if (!block) return nullptr;
    auto* image = new CGImage;
    image->width = std::size_t(width);
    image->height = std::size_t(height);
    image->rowBytes = rowBytes;
    image->pixels = std::shared_ptr<void>(block, std::free);
    return image;
}

// Wraps existing pixels without copying, so later writes to them show in the image. The two
// accepted layouts are 8 bits a component in 32 and 5 bits in 16.
CGImageRef createImageOver(void* data, long width, long height, std::size_t bitsPerComponent,
                           std::size_t bitsPerPixel, std::size_t rowBytes, CGBitmapInfo info,
                           std::shared_ptr<void> owner) {
    const bool argb = bitsPerComponent == 8 && bitsPerPixel == 32;
    const bool rgb555 = bitsPerComponent == 5 && bitsPerPixel == 16;
    if (!data || width <= 0 || height <= 0 || width > 32767 || height > 32767 || (!argb && !rgb555) ||
        rowBytes < std::size_t(width) * bitsPerPixel / 8)
        return nullptr;
    auto* image = new CGImage;
    image->width = std::size_t(width);
    image->height = std::size_t(height);
    image->rowBytes = rowBytes;
    // The pointer leads to data but shares the life of owner. With an empty owner nothing is kept
    // alive, and the caller has to keep the block for as long as the image is used.
    image->pixels = std::shared_ptr<void>(std::move(owner), data);
    image->bitsPerComponent = bitsPerComponent;
    image->bitsPerPixel = bitsPerPixel;
    // The 16-bit layout has no alpha to describe, so the caller's info counts for 32-bit pixels
    // alone.
    image->info = rgb555 ? CGBitmapInfo(kCGImageAlphaNoneSkipFirst) : info;
    return image;
}

// Converts one row to the bytes A, R, G, B whatever the image's own layout. out must have room for
// four bytes a pixel; it is left untouched when the image is null or the row is out of range.
void readPremultipliedRow(CGImageRef image, std::size_t y, std::uint8_t* out) {
    if (!image || y >= image->height) return;
    const auto* row = static_cast<const unsigned char*>(image->pixels.get()) + y * image->rowBytes;
    for (std::size_t x = 0; x < image->width; ++x, out += 4) {
        const std::uint32_t v = premultipliedPixel(image, row, x);
        // Taken out by shifting, so the byte order is the same on any host.
        out[0] = std::uint8_t(v >> 24);
        out[1] = std::uint8_t(v >> 16);
        out[2] = std::uint8_t(v >> 8);
        out[3] = std::uint8_t(v);
    }
}

bool hasContextLayout(CGImageRef image) {
    return image && image->bitsPerPixel == 32 &&
           (image->info & kCGBitmapAlphaInfoMask) == kCGImageAlphaPremultipliedFirst;
}

void* imagePixels(CGImageRef image) {
    return image ? image->pixels.get() : nullptr;
}

// Holding the result keeps the pixels alive after the image itself has been released.
std::shared_ptr<void> imagePixelOwner(CGImageRef image) {
    return image ? image->pixels : nullptr;
}

// Depths other than 32 and 16 give null, as does a buffer that CGBitmapContextCreate refuses.
CGContextRef createContext(const vImage_Buffer& buffer, int depth, std::shared_ptr<void> owner) {
    CGContextRef c = nullptr;
    if (depth == 32)
        c = CGBitmapContextCreate(buffer.data, buffer.width, buffer.height, 8, buffer.rowBytes,
                                  CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    else if (depth == 16)
        c = CGBitmapContextCreate(buffer.data, buffer.width, buffer.height, 5, buffer.rowBytes,
                                  CGColorSpaceCreateDeviceRGB(),
                                  kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder16Big);
    // The context keeps owner for as long as it lives. When creation fails, this reference ends
    // with the call.
    if (c) c->owner = std::move(owner);
    return c;
}

// Sets fill and stroke together. The eight rows are copied, so the caller's array may change
// afterwards; clear bits paint nothing.
void setUncolouredPattern(CGContextRef c, const UInt8 bits[8], CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    if (!c || !bits) return;
    Paint p = solidPaint(r, g, b, a);
    p.pattern = true;
    std::copy(bits, bits + 8, p.bits.begin());
    c->gs.fill = p;
    c->gs.stroke = p;
}

void drawFocusRing(CGContextRef c, CGRect rect) {
    if (!c) return;
    rect = NSFitRect(rect);
    // The ring lies outside the shape: three pixels of the focus colour, anti-aliased.
    CGContextSaveGState(c);
    // Anti-aliasing also turns off the half-pixel snap, which would push this line of odd width
    // off its place.
    c->gs.antialias = true;
    c->gs.lineWidth = 3;
    c->gs.stroke = solidPaint(0.23, 0.48, 0.85, 0.75);
    draw(c, Op::Stroke, [&](cairo_t* cr) {
        // The line is centred 1.5 pixels outside the rectangle and reaches 1.5 to either side. For
        // a left edge at 10 the centre is 8.5 and the ring covers 7 to 10, so it touches the shape
        // without overlapping it.
        cairo_rectangle(cr, rect.origin.x - 1.5, rect.origin.y - 1.5, rect.size.width + 3,
                        rect.size.height + 3);
    });
    CGContextRestoreGState(c);
}

} // namespace q7n::cg
