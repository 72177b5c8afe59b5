// Images through the context's transformation: the image's corners are carried to device pixels
// to find the box it can reach, and Cairo samples it there.
#include "platform/qd/cg_turned_images.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/qd/cg_context_impl.h"

using namespace q7n::cg::detail;

namespace q7n::cg {

void drawImageThroughTransform(CGContextRef c, CGRect rect, CGImageRef image) {
    if (!c || !c->data || !image || CGImageIsMask(image)) return;
    const auto iw = CGImageGetWidth(image), ih = CGImageGetHeight(image);
    if (iw == 0 || ih == 0 || rect.size.width == 0 || rect.size.height == 0) return;

    // User space -> device pixels (y down): flip(ctm(p)).
    const double H = double(c->height);
    cairo_matrix_t toDevice;
    const cairo_matrix_t flip{1, 0, 0, -1, 0, H};
    cairo_matrix_multiply(&toDevice, &c->gs.ctm, &flip);
    cairo_matrix_t inverse = toDevice;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return;

    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (double fx : {0.0, 1.0})
        for (double fy : {0.0, 1.0}) {
            double x = rect.origin.x + fx * rect.size.width, y = rect.origin.y + fy * rect.size.height;
            cairo_matrix_transform_point(&toDevice, &x, &y);
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    auto toLong = [](double v) { return long(std::clamp(v, -1e9, 1e9)); };
    // A corner a hair past a pixel edge does not claim the next pixel.
    Box b = clipBox(c, Box{toLong(std::floor(x0 + 1e-6)), toLong(std::floor(y0 + 1e-6)),
                           toLong(std::ceil(x1 - 1e-6)), toLong(std::ceil(y1 - 1e-6))});
    if (b.empty()) return;

    // The image as a Cairo surface (native 0xAARRGGBB words, premultiplied).
    SurfacePtr img(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(iw), int(ih)));
    {
        auto* dst = cairo_image_surface_get_data(img.get());
        const int stride = cairo_image_surface_get_stride(img.get());
        std::vector<std::uint8_t> row(iw * 4);
        for (std::size_t y = 0; y < ih; ++y) {
            readPremultipliedRow(image, y, row.data());
            auto* out = reinterpret_cast<std::uint32_t*>(dst + y * std::size_t(stride));
            for (std::size_t x = 0; x < iw; ++x)
                out[x] = std::uint32_t(row[x * 4]) << 24 | std::uint32_t(row[x * 4 + 1]) << 16 |
                         std::uint32_t(row[x * 4 + 2]) << 8 | row[x * 4 + 3];
        }
        cairo_surface_mark_dirty(img.get());
    }

    SurfacePtr s = loadBox(c, b);
    CairoPtr cr(cairo_create(s.get()));
    cairo_set_operator(cr.get(), operatorOf(c->gs.blend));
    const bool group = beginClipGroup(cr.get(), c);
    cairo_set_matrix(cr.get(), &toDevice);
    // The image's first row at the top of rect.
    cairo_translate(cr.get(), rect.origin.x, rect.origin.y + rect.size.height);
    cairo_scale(cr.get(), rect.size.width / double(iw), -rect.size.height / double(ih));
    cairo_rectangle(cr.get(), 0, 0, double(iw), double(ih));
    cairo_clip(cr.get());
    cairo_set_source_surface(cr.get(), img.get(), 0, 0);
    // Inside rect the edge pixels are sampled against themselves, not against nothing.
    cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
    // At its own size on whole pixels (a turn by a multiple of 90 degrees included) every
    // device pixel centre falls on an image pixel centre: take it as it is.
    cairo_matrix_t m;
    cairo_get_matrix(cr.get(), &m);
    auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-6; };
    const bool unitScale = whole(m.xx) && whole(m.xy) && whole(m.yx) && whole(m.yy) &&
                           std::fabs(std::fabs(m.xx * m.yy - m.xy * m.yx) - 1) < 1e-6;
    const bool aligned = unitScale && whole(m.x0) && whole(m.y0);
    cairo_pattern_set_filter(cairo_get_source(cr.get()),
                             aligned ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_paint_with_alpha(cr.get(), std::clamp(c->gs.alpha, 0.0, 1.0));
    endClipGroup(cr.get(), c, group);
    storeBox(c, b, s.get());
}

} // namespace q7n::cg
