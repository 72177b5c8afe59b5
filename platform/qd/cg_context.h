// Bitmap contexts and bitmap images: the drawing layer under GPort, on Cairo image surfaces.
//
// A context draws into pixels it does not lay out itself, in one of the two layouts the system's
// worlds use:
//   - 32 bits: bytes A, R, G, B in memory order, colour premultiplied by alpha (8 bits per
//     component, alpha premultiplied first, default or 32-bit big-endian byte order);
//   - 16 bits: one big-endian word per pixel, bit 15 spare (written 0, ignored on reading), then
//     5 bits each of red, green and blue (5 bits per component, alpha skipped first, 16-bit
//     big-endian byte order). A 5-bit channel reads as (c << 3) | (c >> 2) and is written back as
//     c >> 3, so pixels a call does not change keep their exact value.
// Each drawing call converts only the pixels its shape can reach into a Cairo ARGB32 surface
// (native-endian 0xAARRGGBB words), draws there and converts them back.
//
// Coordinates are those of the flipped space: origin at the bottom-left corner of the pixels,
// y upwards, one unit per pixel. With anti-aliasing off, a shape covers the pixels whose centres
// lie inside it, and a stroke of odd width is moved half a pixel right and up so that it covers
// whole pixels: a one-pixel line on the boundary x = k lands in column k, on the boundary y = k
// in the row just above it.
//
// Contexts and images are counted references: Create / Copy give one reference, Retain adds one,
// Release drops one. A context made over an image keeps the image's pixels alive for as long as
// it exists. Everything runs on the main thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/qd/cg_types.h"
#include "platform/toolbox/vimage_buffer.h"

struct CGContext;
using CGContextRef = CGContext*;
struct CGImage;
using CGImageRef = CGImage*;
struct CGColorSpace;
using CGColorSpaceRef = CGColorSpace*;
struct CGDataProvider;
using CGDataProviderRef = CGDataProvider*;

// The one colour space of the system: device RGB. Release does nothing.
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
void CGColorSpaceRelease(CGColorSpaceRef space);

// A context over data (width × height pixels, rowBytes apart) in one of the two layouts above;
// null for any other layout, for null data with a non-zero size, or for rows too short for the
// width. A context of zero width or height draws nothing.
CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height,
                                   std::size_t bitsPerComponent, std::size_t bytesPerRow,
                                   CGColorSpaceRef space, CGBitmapInfo bitmapInfo);
CGContextRef CGContextRetain(CGContextRef c);
void CGContextRelease(CGContextRef c);
void* CGBitmapContextGetData(CGContextRef c);
std::size_t CGBitmapContextGetWidth(CGContextRef c);
std::size_t CGBitmapContextGetHeight(CGContextRef c);
std::size_t CGBitmapContextGetBytesPerRow(CGContextRef c);
std::size_t CGBitmapContextGetBitsPerPixel(CGContextRef c);

// Graphics state: colours, opacity, line, blend mode, anti-aliasing, clip and pattern.
void CGContextSaveGState(CGContextRef c);
void CGContextRestoreGState(CGContextRef c);
void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetAlpha(CGContextRef c, CGFloat alpha);
void CGContextSetLineWidth(CGContextRef c, CGFloat width);
void CGContextSetLineCap(CGContextRef c, CGLineCap cap);
void CGContextSetBlendMode(CGContextRef c, CGBlendMode mode);
void CGContextSetShouldAntialias(CGContextRef c, bool shouldAntialias);
void CGContextClipToRect(CGContextRef c, CGRect rect);
CGRect CGContextGetClipBoundingBox(CGContextRef c);
// Pixels are written by each call; there is nothing to flush.
void CGContextFlush(CGContextRef c);

// Shapes.
void CGContextFillRect(CGContextRef c, CGRect rect);
void CGContextStrokeRect(CGContextRef c, CGRect rect);
// Every pixel of rect becomes transparent: all bytes 0 at 32 bits, black at 16 bits.
void CGContextClearRect(CGContextRef c, CGRect rect);
void CGContextFillEllipseInRect(CGContextRef c, CGRect rect);
void CGContextStrokeEllipseInRect(CGContextRef c, CGRect rect);
void CGContextBeginPath(CGContextRef c);
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddRect(CGContextRef c, CGRect rect);
// Closes the current subpath with a line back to its first point.
void CGContextClosePath(CGContextRef c);
// Whether the point (flipped space) lies inside the path built since BeginPath, filled by the
// winding or even-odd rule and/or on its stroke at the current line width, as the mode says.
// The path is kept.
bool CGContextPathContainsPoint(CGContextRef c, CGPoint point, CGPathDrawingMode mode);
// Stroke or fill the path built since BeginPath, and start a new one.
void CGContextStrokePath(CGContextRef c);
void CGContextFillPath(CGContextRef c);
// Draws the image scaled into rect, its first row at the top of rect, through the context's
// opacity and blend mode.
void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image);

// The transformation from the coordinates drawing calls give to the flipped space (the current
// transformation matrix): x' = a x + c y + tx, y' = b x + d y + ty. Paths take the matrix in force
// when each point is added; rectangles, ellipses and images the one in force when drawn. Line
// widths and dashes are measured in the flipped space.
struct CGAffineTransform {
    CGFloat a, b, c, d, tx, ty;
};
inline constexpr CGAffineTransform CGAffineTransformIdentity{1, 0, 0, 1, 0, 0};
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy);
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle);
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty);
// t1 then t2.
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2);
// Rotation (translation, scale) first, then t.
CGAffineTransform CGAffineTransformRotate(CGAffineTransform t, CGFloat angle);
CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformScale(CGAffineTransform t, CGFloat sx, CGFloat sy);
CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t);
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty);
void CGContextRotateCTM(CGContextRef c, CGFloat angle);
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy);
void CGContextConcatCTM(CGContextRef c, CGAffineTransform t);
CGAffineTransform CGContextGetCTM(CGContextRef c);

// Dashes: lengths on and off in turn, starting phase units into the pattern; no lengths: solid.
void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, std::size_t count);

// Arcs and curves added to the path. Angles in radians from the x axis; clockwise 0 runs
// counter-clockwise in the flipped space (y upwards). AddArcToPoint rounds the corner at (x1, y1)
// between the lines from the current point and to (x2, y2).
void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                     CGFloat endAngle, int clockwise);
void CGContextAddArcToPoint(CGContextRef c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius);
void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y,
                              CGFloat x, CGFloat y);
void CGContextAddEllipseInRect(CGContextRef c, CGRect rect);
// Fills and/or strokes the path and starts a new one.
void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode);
void CGContextEOFillPath(CGContextRef c);

// Shadows under what is drawn next (until the state is restored): an offset in the flipped
// space, a blur radius and a colour (SetShadow: black at alpha 1/3).
void CGContextSetShadow(CGContextRef c, CGSize offset, CGFloat blur);
void CGContextSetShadowWithColor(CGContextRef c, CGSize offset, CGFloat blur, CGFloat r, CGFloat g, CGFloat b,
                                 CGFloat a);

// Clips: to the inside of the path (non-zero winding; the path is consumed), or to a mask drawn
// into rect: an image mask lets paint through where its samples are 0, any other image where it
// is light (its grey level weighs the paint). Everything outside rect is clipped away.
void CGContextClip(CGContextRef c);
void CGContextClipToMask(CGContextRef c, CGRect rect, CGImageRef mask);

// Paths kept apart from a context: move, line, rectangle and close operations in the coordinates
// they were given (after the transform given to each call, if any).
struct CGPath;
using CGMutablePathRef = CGPath*;
using CGPathRef = const CGPath*;
CGMutablePathRef CGPathCreateMutable();
void CGPathRelease(CGPathRef path);
void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect);
void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathCloseSubpath(CGMutablePathRef path);
bool CGPathIsEmpty(CGPathRef path);
// The smallest rectangle holding every point of the path (CGRectZero for an empty path).
CGRect CGPathGetBoundingBox(CGPathRef path);
// Adds the path to the context's path through the context's transform.
void CGContextAddPath(CGContextRef c, CGPathRef path);

// Patterns: a cell of bounds drawn by a callback into a context, laid through matrix (the cell's
// space to the context's untransformed flipped space) every xStep × yStep. An uncoloured pattern
// (isColored false) is a stencil: what the cell paints (its coverage) is filled with the colour
// given to CGContextSetFillPattern.
struct CGPattern;
using CGPatternRef = CGPattern*;
using CGPatternDrawPatternCallback = void (*)(void* info, CGContextRef c);
using CGPatternReleaseInfoCallback = void (*)(void* info);
struct CGPatternCallbacks {
    unsigned int version;
    CGPatternDrawPatternCallback drawPattern;
    CGPatternReleaseInfoCallback releaseInfo;
};
enum CGPatternTiling : std::int32_t {
    kCGPatternTilingNoDistortion = 0,
    kCGPatternTilingConstantSpacingMinimalDistortion = 1,
    kCGPatternTilingConstantSpacing = 2,
};
CGPatternRef CGPatternCreate(void* info, CGRect bounds, CGAffineTransform matrix, CGFloat xStep,
                             CGFloat yStep, CGPatternTiling tiling, bool isColored,
                             const CGPatternCallbacks* callbacks);
void CGPatternRelease(CGPatternRef pattern);
// The pattern colour space over a base space; fill colour spaces other than it end a pattern.
CGColorSpaceRef CGColorSpaceCreatePattern(CGColorSpaceRef base);
void CGContextSetFillColorSpace(CGContextRef c, CGColorSpaceRef space);
// components: r, g, b, a of the stencil's colour.
void CGContextSetFillPattern(CGContextRef c, CGPatternRef pattern, const CGFloat* components);

// Data handed to an image: the provider holds the block, and calls releaseData (when given) once
// neither it nor an image made from it holds the block any more.
using CGDataProviderReleaseDataCallback = void (*)(void* info, const void* data, std::size_t size);
CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, std::size_t size,
                                               CGDataProviderReleaseDataCallback releaseData);
void CGDataProviderRelease(CGDataProviderRef provider);

// An image mask of 8-bit samples (8 bits per component and per pixel only): a sample of 0 lets
// paint through, 255 keeps it out, values between weigh it. Drawn with CGContextDrawImage it
// paints the context's fill colour through the mask. The decode array and interpolation are
// not used. Null for any other layout, rows shorter than the width or too little data.
CGImageRef CGImageMaskCreate(std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                             std::size_t bitsPerPixel, std::size_t bytesPerRow, CGDataProviderRef provider,
                             const CGFloat* decode, bool shouldInterpolate);
bool CGImageIsMask(CGImageRef image);

// Bitmap images: 32-bit pixels (bytes A, R, G, B, premultiplied) in a block the image shares with
// every context made over it.
CGImageRef CGImageRetain(CGImageRef image);
void CGImageRelease(CGImageRef image);
// A new image holding a copy of the pixels (a snapshot that later drawing does not change).
CGImageRef CGImageCreateCopy(CGImageRef image);
std::size_t CGImageGetWidth(CGImageRef image);
std::size_t CGImageGetHeight(CGImageRef image);
std::size_t CGImageGetBitsPerComponent(CGImageRef image);
std::size_t CGImageGetBitsPerPixel(CGImageRef image);
std::size_t CGImageGetBytesPerRow(CGImageRef image);
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image);

namespace q7n::cg {

// A new zero-filled 32-bit image of width × height with the given row bytes (at least width × 4);
// null for a zero or negative size.
CGImageRef createImage(long width, long height, std::size_t rowBytes);
// An image over pixels it does not copy: 8 bits per component at 32 bits (any alpha placement of
// the info) or 5 bits at 16 (one big-endian word, spare bit first). owner keeps the pixels alive
// (null when the caller guarantees they outlive the image). Null for any other layout, null data
// or rows too short. Drawing such an image converts its pixels; only images of the context
// layout (hasContextLayout) can be drawn into.
CGImageRef createImageOver(void* data, long width, long height, std::size_t bitsPerComponent,
                           std::size_t bitsPerPixel, std::size_t rowBytes, CGBitmapInfo info,
                           std::shared_ptr<void> owner);
// Row y of the image as bytes A, R, G, B, premultiplied, whatever its layout (width × 4 bytes).
void readPremultipliedRow(CGImageRef image, std::size_t y, std::uint8_t* out);
// 32 bits, alpha premultiplied first: the layout of bitmap images and contexts.
bool hasContextLayout(CGImageRef image);
// The image's pixels as its data provider hands them out (never moved while the image lives).
void* imagePixels(CGImageRef image);
// Shared ownership of the image's pixel block, for holders that must keep it alive.
std::shared_ptr<void> imagePixelOwner(CGImageRef image);

// A context over a 32-bit buffer (as CGBitmapContextCreate with 8 bits per component, alpha
// premultiplied first) or a 16-bit buffer, that keeps owner alive for as long as it exists.
CGContextRef createContext(const vImage_Buffer& buffer, int depth, std::shared_ptr<void> owner);

// Fill and stroke with an uncoloured 8 × 8 pattern in the given colour: bit 7 - (x mod 8) of
// byte ((y - height) mod 8) decides the pixel at column x and row y from the top (the pattern cell
// is laid in the flipped space from the bottom edge upwards, mirrored); a set bit draws the
// colour, a clear bit draws nothing. Setting a fill or stroke colour ends the pattern.
void setUncolouredPattern(CGContextRef c, const UInt8 bits[8], CGFloat r, CGFloat g, CGFloat b, CGFloat a);

// Text attributes of a string drawn into a context.
struct TextStyle {
    bool bold = false; // "Helvetica-Bold", else "Helvetica"
    CGFloat size = 12; // points (one point per pixel)
    CGFloat rgba[4] = {0, 0, 0, 1};
    CGFloat obliqueness = 0; // skew of the glyphs: x grows by obliqueness × height above baseline
    bool underline = false;
    CGFloat strokeWidth = 0; // percent of the size; positive: outline only
    bool shadow = false;     // offset (1, 1), black, blur radius 2
    int strikethrough = 0;   // 0 none, 1 single, 9 double
};

// Width (advance) and height (line height) of the text laid out with the style.
CGSize measureText(std::string_view utf8, const TextStyle& style);
// Draws the text anti-aliased with its baseline starting at the point (flipped space), through
// the context's opacity and blend mode.
void drawText(CGContextRef c, std::string_view utf8, CGPoint baseline, const TextStyle& style);

// Draws a keyboard-focus ring around rect (flipped space), anti-aliased, outside the rectangle.
void drawFocusRing(CGContextRef c, CGRect rect);

} // namespace q7n::cg
