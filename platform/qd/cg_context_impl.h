// Inside the bitmap contexts: the context record, its graphics state, and the conversion of a
// box of pixels to and from a Cairo surface. Shared by the shape and the text drawing.
#pragma once

#include <array>
#include <cairo.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qd/cg_context.h"

namespace q7n::cg::detail {

enum class Layout { ARGB32, RGB555BE };

// A fill or stroke: a solid colour, or an uncoloured pattern in that colour.
// A stencil pattern object (CGContextSetFillPattern): its cell's coverage, rendered once, laid
// through the matrix (cell space to the untransformed flipped space), in the colour rgba.
struct Paint {
    std::array<double, 4> rgba{0, 0, 0, 1};
    bool pattern = false;
    std::array<UInt8, 8> bits{};
    std::shared_ptr<cairo_surface_t> stencil;
    cairo_matrix_t stencilMatrix{1, 0, 0, 1, 0, 0};
};

// A box of device pixels, rows counted from the top: [x0, x1) × [y0, y1).
struct Box {
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

struct GState {
    Paint fill;
    Paint stroke;
    double alpha = 1;
    double lineWidth = 1;
    CGLineCap cap = kCGLineCapButt;
    CGBlendMode blend = kCGBlendModeNormal;
    bool antialias = true;
    Box clip;
    cairo_matrix_t ctm{1, 0, 0, 1, 0, 0}; // user space to the flipped space
    std::vector<double> dash;             // empty: solid
    double dashPhase = 0;
    bool shadow = false;
    double shadowDx = 0, shadowDy = 0, shadowBlur = 0;
    std::array<double, 4> shadowRgba{0, 0, 0, 1.0 / 3.0};
    // Coverage of a path or mask clip over the whole context (A8, device rows), or none.
    std::shared_ptr<cairo_surface_t> clipMask;
};

// Path operations in the flipped space. A curve's control points are (x, y) and (w, h), its end
// (x3, y3).
struct PathOp {
    enum Kind { Move, Line, Rect, Close, Curve } kind;
    double x, y, w, h;
    double x3 = 0, y3 = 0;
};

} // namespace q7n::cg::detail

struct CGContext {
    int refs = 1;
    unsigned char* data = nullptr;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t rowBytes = 0;
    q7n::cg::detail::Layout layout = q7n::cg::detail::Layout::ARGB32;
    std::shared_ptr<void> owner; // keeps the pixels alive where the context was made over an image
    q7n::cg::detail::GState gs;
    std::vector<q7n::cg::detail::GState> saved;
    std::vector<q7n::cg::detail::PathOp> path;
};

namespace q7n::cg::detail {

struct CairoDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoDeleter>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, CairoDeleter>;

// The box clipped to the context's pixels and clip.
Box clipBox(const CGContext* c, Box b);
// A Cairo surface holding the box's pixels, whose device space is the whole context's (a pixel
// (x, y) of the context is addressed at (x, y) whatever the box).
SurfacePtr loadBox(const CGContext* c, const Box& b);
// Writes the surface's pixels back into the box.
void storeBox(CGContext* c, const Box& b, cairo_surface_t* s);
// Cairo's operator for the blend mode.
cairo_operator_t operatorOf(CGBlendMode mode);
// A path or mask clip: begin draws into a group when the context has one; end lays the group
// down through the clip's coverage with the blend mode's operator.
bool beginClipGroup(cairo_t* cr, const CGContext* c);
void endClipGroup(cairo_t* cr, const CGContext* c, bool group);
// Sets the source to the paint, with the context's opacity folded in. Call with the identity
// transform (the pattern cell is laid in device space).
void setPaint(cairo_t* cr, const CGContext* c, const Paint& p);

// Cairo refuses text that is not UTF-8; bytes that are not part of a valid character become '?',
// and the text ends at the first NUL.
std::string cleanText(std::string_view in);

} // namespace q7n::cg::detail
