// Geometry and option types of the drawing layer under GPort: points, sizes and rectangles in the
// flipped space of a bitmap context (origin bottom left, y upwards), and the option values the
// ports set on their contexts.
//
// Coordinates are 32-bit floats, as the ports' records store them (a view port keeps its frame
// as four 32-bit floats). The point, size and rectangle types are those of platform/cocoa.
#pragma once

#include <cstdint>

#include "platform/cocoa/cocoa_types.h"

using CGFloat = float;

// Points, sizes and rectangles are the newer views' own (CGPoint is NSPoint ...): one type each.
inline constexpr CGPoint CGPointMake(CGFloat x, CGFloat y) {
    return CGPoint{x, y};
}
inline constexpr CGSize CGSizeMake(CGFloat w, CGFloat h) {
    return CGSize{w, h};
}
inline constexpr CGRect CGRectZero{{0, 0}, {0, 0}};

// How colours combine with what is already in the context. Only the modes the ports use are
// named; every other value draws as kCGBlendModeNormal.
enum CGBlendMode : std::int32_t {
    kCGBlendModeNormal = 0,
    kCGBlendModeDifference = 10,
    kCGBlendModeClear = 16,
    kCGBlendModeCopy = 17,
    kCGBlendModePlusLighter = 27,
};

enum CGLineCap : std::int32_t {
    kCGLineCapButt = 0,
    kCGLineCapRound = 1,
    kCGLineCapSquare = 2,
};

// What a path is tested against (CGContextPathContainsPoint).
enum CGPathDrawingMode : std::int32_t {
    kCGPathFill = 0,
    kCGPathEOFill = 1,
    kCGPathStroke = 2,
    kCGPathFillStroke = 3,
    kCGPathEOFillStroke = 4,
};

// Pixel layout of a bitmap context or image: the alpha placement in the low bits, the byte order
// in bits 12-14.
using CGBitmapInfo = std::uint32_t;
enum : CGBitmapInfo {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
    kCGImageAlphaOnly = 7,
    kCGBitmapAlphaInfoMask = 0x1F,
    kCGBitmapByteOrderDefault = 0,
    kCGBitmapByteOrder16Little = 1u << 12,
    kCGBitmapByteOrder32Little = 2u << 12,
    kCGBitmapByteOrder16Big = 3u << 12,
    kCGBitmapByteOrder32Big = 4u << 12,
    kCGBitmapByteOrderMask = 7u << 12,
};
