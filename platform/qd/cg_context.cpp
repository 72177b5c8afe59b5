// Bitmap contexts and images over the system's pixel layouts, drawn through Cairo.
//
// Every drawing call works the same way: find the box of device pixels its shape can reach (the
// shape's extents, widened by a pixel and clipped), convert that box into a Cairo ARGB32 surface,
// draw, and convert it back. Conversions are exact for untouched pixels, so a call never changes
// a pixel outside its shape.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/qd/cg_context_impl.h"

using namespace q7n::cg::detail;

struct CGColorSpace {
    int unused = 0;
};

struct CGImage {
    int refs = 1;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t rowBytes = 0;
    std::shared_ptr<void> pixels;
    // The layout of the pixels: 8 bits per component and 32 per pixel, alpha premultiplied and
    // first, unless the image was made over pixels of another layout (createImageOver).
    std::size_t bitsPerComponent = 8;
    std::size_t bitsPerPixel = 32;
    CGBitmapInfo info = kCGImageAlphaPremultipliedFirst;
};

namespace {

// Pixel x of a row of the image as premultiplied A, R, G, B in one host word 0xAARRGGBB.
std::uint32_t premultipliedPixel(const CGImage* image, const unsigned char* row, std::size_t x) {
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
    case kCGImageAlphaNone:
    case kCGImageAlphaNoneSkipFirst:
        r = p[1], g = p[2], b = p[3];
        break;
    default:
        a = p[0], r = p[1], g = p[2], b = p[3];
        break;
    }
    if (straight) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
    }
    return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
}

} // namespace

namespace q7n::cg::detail {

Box clipBox(const CGContext* c, Box b) {
    b.x0 = std::max({b.x0, c->gs.clip.x0, 0L});
    b.y0 = std::max({b.y0, c->gs.clip.y0, 0L});
    b.x1 = std::min({b.x1, c->gs.clip.x1, long(c->width)});
    b.y1 = std::min({b.y1, c->gs.clip.y1, long(c->height)});
    return b;
}

SurfacePtr loadBox(const CGContext* c, const Box& b) {
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(b.x1 - b.x0), int(b.y1 - b.y0)));
    auto* dst = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (long y = b.y0; y < b.y1; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(dst + (y - b.y0) * stride);
        const unsigned char* in = c->data + std::size_t(y) * c->rowBytes;
        for (long x = b.x0; x < b.x1; ++x) {
            std::uint32_t v;
            if (c->layout == Layout::ARGB32) {
                const unsigned char* p = in + x * 4;
                v = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
            } else {
                const unsigned char* p = in + x * 2;
                unsigned w = unsigned(p[0]) << 8 | p[1];
                auto wide = [](unsigned c5) { return (c5 << 3) | (c5 >> 2); };
                v = 0xFF000000u | wide((w >> 10) & 31) << 16 | wide((w >> 5) & 31) << 8 | wide(w & 31);
            }
            out[x - b.x0] = v;
        }
    }
    cairo_surface_mark_dirty(s.get());
    cairo_surface_set_device_offset(s.get(), double(-b.x0), double(-b.y0));
    return s;
}

void storeBox(CGContext* c, const Box& b, cairo_surface_t* s) {
    cairo_surface_flush(s);
    const auto* src = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (long y = b.y0; y < b.y1; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(src + (y - b.y0) * stride);
        unsigned char* out = c->data + std::size_t(y) * c->rowBytes;
        for (long x = b.x0; x < b.x1; ++x) {
            std::uint32_t v = in[x - b.x0];
            if (c->layout == Layout::ARGB32) {
                unsigned char* p = out + x * 4;
                p[0] = (v >> 24) & 0xFF;
                p[1] = (v >> 16) & 0xFF;
                p[2] = (v >> 8) & 0xFF;
                p[3] = v & 0xFF;
            } else {
                unsigned char* p = out + x * 2;
                unsigned w =
                    (((v >> 16) & 0xFF) >> 3) << 10 | (((v >> 8) & 0xFF) >> 3) << 5 | ((v & 0xFF) >> 3);
                p[0] = (w >> 8) & 0x7F;
                p[1] = w & 0xFF;
            }
        }
    }
}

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

void setPaint(cairo_t* cr, const CGContext* c, const Paint& p) {
    const double a = std::clamp(p.rgba[3] * c->gs.alpha, 0.0, 1.0);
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
        const UInt8 row = p.bits[std::size_t((((y - h) % 8) + 8) % 8)];
        auto* out = reinterpret_cast<std::uint32_t*>(data + y * stride);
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

// The flipped space over the whole context: y = height at the top row's upper edge.
void setFlipped(cairo_t* cr, const CGContext* c) {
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
}

// An aliased stroke of odd whole width would straddle pixel boundaries; half a pixel right and
// up makes it cover whole pixels (ties go right and up, as the ports' rectangles expect).
void snapStroke(cairo_t* cr, const GState& gs) {
    if (gs.antialias) return;
    const double w = std::round(gs.lineWidth);
    if (std::fabs(gs.lineWidth - w) < 1e-6 && std::fmod(w, 2.0) == 1.0) cairo_translate(cr, 0.5, 0.5);
}

using Builder = std::function<void(cairo_t*)>;

void draw(CGContext* c, Op op, const Builder& build) {
    if (!c || !c->data || c->width == 0 || c->height == 0) return;
    const GState& gs = c->gs;

    // Extents first, on a scratch surface with the same transform.
    SurfacePtr scratch(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    CairoPtr sc(cairo_create(scratch.get()));
    setFlipped(sc.get(), c);
    applyLine(sc.get(), gs);
    if (op == Op::Stroke) snapStroke(sc.get(), gs);
    build(sc.get());
    double ux0, uy0, ux1, uy1;
    if (op == Op::Stroke)
        cairo_stroke_extents(sc.get(), &ux0, &uy0, &ux1, &uy1);
    else
        cairo_fill_extents(sc.get(), &ux0, &uy0, &ux1, &uy1);
    if (cairo_status(sc.get()) != CAIRO_STATUS_SUCCESS) return;
    double xs[4] = {ux0, ux1, ux0, ux1}, ys[4] = {uy0, uy0, uy1, uy1};
    double dx0 = 1e18, dy0 = 1e18, dx1 = -1e18, dy1 = -1e18;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(sc.get(), &xs[i], &ys[i]);
        dx0 = std::min(dx0, xs[i]);
        dx1 = std::max(dx1, xs[i]);
        dy0 = std::min(dy0, ys[i]);
        dy1 = std::max(dy1, ys[i]);
    }
    if (dx1 < dx0) return; // nothing to draw
    auto toLong = [](double v) { return long(std::clamp(v, -1e9, 1e9)); };
    Box b = clipBox(c, Box{toLong(std::floor(dx0)) - 1, toLong(std::floor(dy0)) - 1,
                           toLong(std::ceil(dx1)) + 1, toLong(std::ceil(dy1)) + 1});
    if (b.empty()) return;

    SurfacePtr s = loadBox(c, b);
    CairoPtr cr(cairo_create(s.get()));
    cairo_set_antialias(cr.get(), gs.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    if (op == Op::Clear) {
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
    } else {
        cairo_set_operator(cr.get(), operatorOf(gs.blend));
        setPaint(cr.get(), c, op == Op::Stroke ? gs.stroke : gs.fill);
    }
    setFlipped(cr.get(), c);
    applyLine(cr.get(), gs);
    if (op == Op::Stroke) snapStroke(cr.get(), gs);
    build(cr.get());
    if (op == Op::Stroke)
        cairo_stroke(cr.get());
    else
        cairo_fill(cr.get());
    storeBox(c, b, s.get());
}

CGRect standard(CGRect r) {
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

void addEllipse(cairo_t* cr, CGRect r) {
    cairo_save(cr);
    cairo_translate(cr, r.origin.x + r.size.width / 2.0, r.origin.y + r.size.height / 2.0);
    cairo_scale(cr, r.size.width / 2.0, r.size.height / 2.0);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

CGColorSpace gDeviceRGB;

// Device box of a rectangle of the flipped space, grown outward to whole pixels.
Box boxOf(const CGContext* c, CGRect r) {
    r = standard(r);
    const double h = double(c->height);
    auto clampL = [](double v) { return long(std::clamp(v, -1e9, 1e9)); };
    return Box{clampL(std::floor(r.origin.x)), clampL(std::floor(h - (r.origin.y + r.size.height))),
               clampL(std::ceil(r.origin.x + r.size.width)), clampL(std::ceil(h - r.origin.y))};
}

} // namespace

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
    return &gDeviceRGB;
}
void CGColorSpaceRelease(CGColorSpaceRef) {}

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
    if (width > 0 && height > 0 && (!data || bytesPerRow < width * bpp)) return nullptr;
    auto* c = new CGContext;
    c->data = width > 0 && height > 0 ? static_cast<unsigned char*>(data) : nullptr;
    c->width = width;
    c->height = height;
    c->rowBytes = bytesPerRow;
    c->layout = layout;
    c->gs.clip = Box{0, 0, long(width), long(height)};
    return c;
}

CGContextRef CGContextRetain(CGContextRef c) {
    if (c) ++c->refs;
    return c;
}

void CGContextRelease(CGContextRef c) {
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
    if (c) c->saved.push_back(c->gs);
}
void CGContextRestoreGState(CGContextRef c) {
    if (!c || c->saved.empty()) return;
    c->gs = c->saved.back();
    c->saved.pop_back();
}
void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    if (c) c->gs.fill = Paint{{r, g, b, a}, false, {}};
}
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    if (c) c->gs.stroke = Paint{{r, g, b, a}, false, {}};
}
void CGContextSetAlpha(CGContextRef c, CGFloat alpha) {
    if (c) c->gs.alpha = std::clamp(double(alpha), 0.0, 1.0);
}
void CGContextSetLineWidth(CGContextRef c, CGFloat width) {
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
    Box b = boxOf(c, rect);
    Box& k = c->gs.clip;
    k = Box{std::max(k.x0, b.x0), std::max(k.y0, b.y0), std::min(k.x1, b.x1), std::min(k.y1, b.y1)};
}
CGRect CGContextGetClipBoundingBox(CGContextRef c) {
    if (!c || c->gs.clip.empty()) return CGRectZero;
    const Box& k = c->gs.clip;
    return CGRectMake(CGFloat(k.x0), CGFloat(long(c->height) - k.y1), CGFloat(k.x1 - k.x0),
                      CGFloat(k.y1 - k.y0));
}
void CGContextFlush(CGContextRef) {}

void CGContextFillRect(CGContextRef c, CGRect rect) {
    rect = standard(rect);
    draw(c, Op::Fill, [&](cairo_t* cr) {
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    });
}

void CGContextStrokeRect(CGContextRef c, CGRect rect) {
    rect = standard(rect);
    draw(c, Op::Stroke, [&](cairo_t* cr) {
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    });
}

void CGContextClearRect(CGContextRef c, CGRect rect) {
    rect = standard(rect);
    draw(c, Op::Clear, [&](cairo_t* cr) {
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    });
}

void CGContextFillEllipseInRect(CGContextRef c, CGRect rect) {
    rect = standard(rect);
    if (rect.size.width <= 0 || rect.size.height <= 0) return;
    draw(c, Op::Fill, [&](cairo_t* cr) { addEllipse(cr, rect); });
}

void CGContextStrokeEllipseInRect(CGContextRef c, CGRect rect) {
    rect = standard(rect);
    if (rect.size.width <= 0 || rect.size.height <= 0) return;
    draw(c, Op::Stroke, [&](cairo_t* cr) { addEllipse(cr, rect); });
}

void CGContextBeginPath(CGContextRef c) {
    if (c) c->path.clear();
}
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y) {
    if (c) c->path.push_back(PathOp{PathOp::Move, x, y, 0, 0});
}
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y) {
    if (c) c->path.push_back(PathOp{PathOp::Line, x, y, 0, 0});
}
void CGContextAddRect(CGContextRef c, CGRect r) {
    r = standard(r);
    if (c) c->path.push_back(PathOp{PathOp::Rect, r.origin.x, r.origin.y, r.size.width, r.size.height});
}

namespace {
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
        case PathOp::Rect:
            cairo_rectangle(cr, p.x, p.y, p.w, p.h);
            break;
        }
    }
}
} // namespace

void CGContextStrokePath(CGContextRef c) {
    if (!c) return;
    std::vector<PathOp> path = std::move(c->path);
    c->path.clear();
    draw(c, Op::Stroke, [&](cairo_t* cr) { buildPath(cr, path); });
}

void CGContextFillPath(CGContextRef c) {
    if (!c) return;
    std::vector<PathOp> path = std::move(c->path);
    c->path.clear();
    draw(c, Op::Fill, [&](cairo_t* cr) { buildPath(cr, path); });
}

void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image) {
    rect = standard(rect);
    if (!c || !c->data || !image || image->width == 0 || image->height == 0 || rect.size.width <= 0 ||
        rect.size.height <= 0)
        return;
    Box b = clipBox(c, boxOf(c, rect));
    if (b.empty()) return;
    // The image as a Cairo surface (its pixels are A, R, G, B bytes, premultiplied).
    SurfacePtr img(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(image->width), int(image->height)));
    {
        auto* dst = cairo_image_surface_get_data(img.get());
        const int stride = cairo_image_surface_get_stride(img.get());
        const auto* src = static_cast<const unsigned char*>(image->pixels.get());
        for (std::size_t y = 0; y < image->height; ++y) {
            auto* out = reinterpret_cast<std::uint32_t*>(dst + y * std::size_t(stride));
            const unsigned char* in = src + y * image->rowBytes;
            for (std::size_t x = 0; x < image->width; ++x) out[x] = premultipliedPixel(image, in, x);
        }
        cairo_surface_mark_dirty(img.get());
    }
    SurfacePtr s = loadBox(c, b);
    CairoPtr cr(cairo_create(s.get()));
    cairo_set_operator(cr.get(), operatorOf(c->gs.blend));
    setFlipped(cr.get(), c);
    cairo_rectangle(cr.get(), rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr.get());
    // The image's first row at the top of rect.
    cairo_translate(cr.get(), rect.origin.x, rect.origin.y + rect.size.height);
    cairo_scale(cr.get(), rect.size.width / double(image->width), -rect.size.height / double(image->height));
    cairo_set_source_surface(cr.get(), img.get(), 0, 0);
    const bool sameSize = std::fabs(rect.size.width - double(image->width)) < 1e-6 &&
                          std::fabs(rect.size.height - double(image->height)) < 1e-6;
    cairo_pattern_set_filter(cairo_get_source(cr.get()),
                             sameSize ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_paint_with_alpha(cr.get(), c->gs.alpha);
    storeBox(c, b, s.get());
}

CGImageRef CGImageRetain(CGImageRef image) {
    if (image) ++image->refs;
    return image;
}
void CGImageRelease(CGImageRef image) {
    if (image && --image->refs == 0) delete image;
}

CGImageRef CGImageCreateCopy(CGImageRef image) {
    if (!image) return nullptr;
    void* block = std::malloc(image->rowBytes * image->height);
    if (!block) return nullptr;
    std::memcpy(block, image->pixels.get(), image->rowBytes * image->height);
    auto* copy = new CGImage(*image);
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

namespace q7n::cg {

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
    image->pixels = std::shared_ptr<void>(std::move(owner), data);
    image->bitsPerComponent = bitsPerComponent;
    image->bitsPerPixel = bitsPerPixel;
    image->info = rgb555 ? CGBitmapInfo(kCGImageAlphaNoneSkipFirst) : info;
    return image;
}

void readPremultipliedRow(CGImageRef image, std::size_t y, std::uint8_t* out) {
    if (!image || y >= image->height) return;
    const auto* row = static_cast<const unsigned char*>(image->pixels.get()) + y * image->rowBytes;
    for (std::size_t x = 0; x < image->width; ++x, out += 4) {
        const std::uint32_t v = premultipliedPixel(image, row, x);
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

std::shared_ptr<void> imagePixelOwner(CGImageRef image) {
    return image ? image->pixels : nullptr;
}

CGContextRef createContext(const vImage_Buffer& buffer, int depth, std::shared_ptr<void> owner) {
    CGContextRef c = nullptr;
    if (depth == 32)
        c = CGBitmapContextCreate(buffer.data, buffer.width, buffer.height, 8, buffer.rowBytes,
                                  CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    else if (depth == 16)
        c = CGBitmapContextCreate(buffer.data, buffer.width, buffer.height, 5, buffer.rowBytes,
                                  CGColorSpaceCreateDeviceRGB(),
                                  kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder16Big);
    if (c) c->owner = std::move(owner);
    return c;
}

void setUncolouredPattern(CGContextRef c, const UInt8 bits[8], CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    if (!c || !bits) return;
    Paint p{{r, g, b, a}, true, {}};
    std::copy(bits, bits + 8, p.bits.begin());
    c->gs.fill = p;
    c->gs.stroke = p;
}

void drawFocusRing(CGContextRef c, CGRect rect) {
    if (!c) return;
    rect = standard(rect);
    // The ring lies outside the shape: three pixels of the focus colour, anti-aliased.
    CGContextSaveGState(c);
    c->gs.antialias = true;
    c->gs.lineWidth = 3;
    c->gs.stroke = Paint{{0.23, 0.48, 0.85, 0.75}, false, {}};
    draw(c, Op::Stroke, [&](cairo_t* cr) {
        cairo_rectangle(cr, rect.origin.x - 1.5, rect.origin.y - 1.5, rect.size.width + 3,
                        rect.size.height + 3);
    });
    CGContextRestoreGState(c);
}

} // namespace q7n::cg
