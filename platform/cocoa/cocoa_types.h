// Floating-point points, sizes and rectangles of the newer views, and drawing colours.
//
// A rectangle is an origin (x, y) and a size (width, height) in 32-bit floats, y growing upwards
// in an unflipped view; "minimum" and "maximum" below mean the smaller and the larger x or y. The
// Cocoa and Core Graphics names are one type each: the system never told them apart.
#pragma once

struct NSPoint {
    float x = 0;
    float y = 0;
};

struct NSSize {
    float width = 0;
    float height = 0;
};

struct NSRect {
    NSPoint origin;
    NSSize size;
};

using CGPoint = NSPoint;
using CGSize = NSSize;
using CGRect = NSRect;

inline NSPoint NSMakePoint(float x, float y) {
    return NSPoint{x, y};
}
inline NSSize NSMakeSize(float w, float h) {
    return NSSize{w, h};
}
inline NSRect NSMakeRect(float x, float y, float w, float h) {
    return NSRect{{x, y}, {w, h}};
}
inline CGRect CGRectMake(float x, float y, float w, float h) {
    return NSMakeRect(x, y, w, h);
}

inline float NSMinX(const NSRect& r) {
    return r.size.width < 0 ? r.origin.x + r.size.width : r.origin.x;
}
inline float NSMaxX(const NSRect& r) {
    return r.size.width < 0 ? r.origin.x : r.origin.x + r.size.width;
}
inline float NSMinY(const NSRect& r) {
    return r.size.height < 0 ? r.origin.y + r.size.height : r.origin.y;
}
inline float NSMaxY(const NSRect& r) {
    return r.size.height < 0 ? r.origin.y : r.origin.y + r.size.height;
}
inline float NSMidX(const NSRect& r) {
    return r.origin.x + r.size.width * 0.5f;
}
inline float NSMidY(const NSRect& r) {
    return r.origin.y + r.size.height * 0.5f;
}
inline float NSWidth(const NSRect& r) {
    return r.size.width;
}
inline float NSHeight(const NSRect& r) {
    return r.size.height;
}
// Empty: no positive width or no positive height.
inline bool NSIsEmptyRect(const NSRect& r) {
    return !(r.size.width > 0) || !(r.size.height > 0);
}
// Half-open containment of the unflipped view: minimum x <= x < maximum x, the same for y.
inline bool NSPointInRect(NSPoint p, const NSRect& r) {
    return p.x >= NSMinX(r) && p.x < NSMaxX(r) && p.y >= NSMinY(r) && p.y < NSMaxY(r);
}
inline NSRect NSInsetRect(const NSRect& r, float dx, float dy) {
    return NSRect{{r.origin.x + dx, r.origin.y + dy}, {r.size.width - 2 * dx, r.size.height - 2 * dy}};
}
inline NSRect NSOffsetRect(const NSRect& r, float dx, float dy) {
    return NSRect{{r.origin.x + dx, r.origin.y + dy}, r.size};
}

namespace q7n::cocoa {

// A device RGBA colour, components 0 to 1.
struct Color {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kBlack{0, 0, 0, 1};
inline constexpr Color kWhite{1, 1, 1, 1};
inline constexpr Color kClear{0, 0, 0, 0};
// The system's dark control shadow colour, under the handle squares.
inline constexpr Color kControlDarkShadow{0.2f, 0.2f, 0.2f, 1};

} // namespace q7n::cocoa
