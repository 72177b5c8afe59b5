// The path record's values, its logical-square conversions and the reference-image cut. Geometry
// is kept as the 32-bit floats the records have always held; the values themselves carry doubles,
// so a float read back from a record is exactly the float that was stored.
#include "checks/stampkinds/path_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "checks/stampkinds/image_utilities.h"
#include "imaging/formats/argb_images.h"
#include "imaging/quartz/quartz_drawing.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/qd/cg_context.h"

namespace q7n::stampkinds {

namespace {

// What the rectangle conversions below return when a record holds no usable rectangle, so their
// callers get an empty rectangle rather than an error.
constexpr NSRect kZeroRect{};
constexpr NSPoint kLogicalCentre{50, 50};

// The pointer leads into the dictionary itself, so it must not be kept past a change that removes
// or replaces the entry.
const plist::Value* member(const plist::Dict& d, std::string_view key) {
    const auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// The kind has to match as well as the key: a point stored where a rectangle is expected reads as
// missing, not as a rectangle of no size.
const plist::Geometry* geometryOf(const plist::Dict& d, std::string_view key, plist::Geometry::Kind kind) {
    const plist::Value* v = member(d, key);
    const plist::Geometry* g = v ? v->geometry() : nullptr;
    return g && g->kind == kind ? g : nullptr;
}

// Whether r lies in the square, each edge compared as the stored floats.
bool insideLogicalSquare(NSRect r) {
    // Touching an edge still counts as inside, so a rectangle that fills the whole square passes.
    return NSMinX(r) >= NSMinX(LogicalRect) && NSMaxX(r) <= NSMaxX(LogicalRect) &&
           NSMinY(r) >= NSMinY(LogicalRect) && NSMaxY(r) <= NSMaxY(LogicalRect);
}

// A zeroed mask of the target's size and row bytes with the shape filled opaque white (no
// antialiasing, so a pixel is inside when its centre is); every target pixel the shape left
// uncovered becomes the masked pixel.
template <class FillShape> void maskOutside(vImage_Buffer* target, FillShape fill) {
    // Returning here, before fill is called, is what lets callers hand over a null target: their
    // lambdas may read the target's size without a check of their own.
    if (!target || !target->data || target->width == 0 || target->height == 0) return;
    // Sharing the target's row bytes lets one offset, y * rowBytes, find the same row in both
    // buffers. The context draws straight into this vector, which therefore has to outlive it.
    std::vector<std::uint8_t> bits(target->height * target->rowBytes, 0);
    vImage_Buffer mask{bits.data(), target->height, target->width, target->rowBytes};
    CGContextRef c = vImageContext(&mask);
    if (!c) return;
    CGContextSetShouldAntialias(c, false);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    fill(c);
    CGContextRelease(c);
    // Rows are stepped by rowBytes, not width * 4, because a row may end in padding.
    for (vImagePixelCount y = 0; y < target->height; ++y) {
        const std::uint8_t* m = bits.data() + y * target->rowBytes;
        std::uint8_t* t = static_cast<std::uint8_t*>(target->data) + y * target->rowBytes;
        // One byte per pixel is enough to test: opaque white sets all four channels to 255, and
        // without antialiasing an untouched pixel keeps its zeros.
        for (vImagePixelCount x = 0; x < target->width; ++x, m += 4, t += 4)
            if (m[0] != 255) std::memcpy(t, kMaskedPixelBytes, sizeof kMaskedPixelBytes);
    }
}

// The entry array's first entry replaced by the cut, or the cut appended; a missing array is made
// (that is the path's first image).
bool storeCut(plist::Dict& path, const plist::Data& cut, int modify, int append) {
    // The new entry carries its own modify mark of 1, separate from the one setLocalImage puts on
    // the path.
    plist::Dict entry{{kPathVimData, cut}, {kPathModify, 1}};
    const auto it = path.find(kPathVimDatas);
    plist::Array* entries = it == path.end() ? nullptr : it->second.array();
    if (!entries) {
        // A value under this key that is not an array also ends up here and is replaced by the new
        // one-entry array.
        path[kPathVimDatas] = plist::Array{plist::Value(std::move(entry))};
        return true;
    }
    // Replacing needs modify set and append at zero or below. Modify 1 with append 0 overwrites
    // the first entry, while modify 1 with append 1, or modify 0 with append 0, adds another. An
    // overwritten entry keeps its other keys.
    if (modify && append <= 0) {
        if (plist::Dict* first = vimDatasDC(path, 0)) {
            (*first)[kPathVimData] = cut;
            (*first)[kPathModify] = 1;
        }
    } else {
        entries->push_back(std::move(entry));
    }
    return false;
}

} // namespace

// ---- Values of a record ----

plist::Value rectValue(NSRect r) {
    return plist::Geometry{plist::Geometry::Kind::Rect, r.origin.x, r.origin.y, r.size.width, r.size.height};
}

plist::Value pointValue(NSPoint p) {
    return plist::Geometry{plist::Geometry::Kind::Point, p.x, p.y, 0, 0};
}

plist::Value sizeValue(NSSize s) {
    return plist::Geometry{plist::Geometry::Kind::Size, 0, 0, s.width, s.height};
}

// Empty means the key is missing or holds another kind of value, which lets callers tell "no
// rectangle" from a stored rectangle of zeros. The point and size readers follow the same rule.
std::optional<NSRect> pathRectValue(const plist::Dict& d, std::string_view key) {
    const plist::Geometry* g = geometryOf(d, key, plist::Geometry::Kind::Rect);
    if (!g) return std::nullopt;
    return NSMakeRect(float(g->x), float(g->y), float(g->width), float(g->height));
}

std::optional<NSPoint> pathPointValue(const plist::Dict& d, std::string_view key) {
    const plist::Geometry* g = geometryOf(d, key, plist::Geometry::Kind::Point);
    if (!g) return std::nullopt;
    return NSMakePoint(float(g->x), float(g->y));
}

std::optional<NSSize> pathSizeValue(const plist::Dict& d, std::string_view key) {
    const plist::Geometry* g = geometryOf(d, key, plist::Geometry::Kind::Size);
    if (!g) return std::nullopt;
    return NSMakeSize(float(g->width), float(g->height));
}

std::optional<double> pathNumber(const plist::Dict& d, std::string_view key) {
    const plist::Value* v = member(d, key);
    if (!v) return std::nullopt;
    if (const auto* i = std::get_if<std::int64_t>(&v->storage())) return double(*i);
    if (const auto* r = std::get_if<double>(&v->storage())) return *r;
    if (const auto* b = std::get_if<bool>(&v->storage())) return *b ? 1.0 : 0.0;
    return std::nullopt;
}

std::vector<NSPoint> pathPointsOf(const plist::Dict& path) {
    const plist::Value* v = member(path, kPathPoints);
    const plist::Data* data = v ? v->data() : nullptr;
    std::vector<NSPoint> points;
    if (!data) return points;
    // The division rounds down, so stray bytes after the last whole point are ignored and the
    // copies below stay within the data.
    points.resize(data->bytes.size() / kPathPointBytes);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::uint8_t* p = data->bytes.data() + i * kPathPointBytes;
        // Copied bytewise because the data is a plain byte array with no promise of float
        // alignment. Each point is x, then y, in the machine's byte order; pathPointsData writes
        // the same layout.
        std::memcpy(&points[i].x, p, sizeof(float));
        std::memcpy(&points[i].y, p + sizeof(float), sizeof(float));
    }
    return points;
}

plist::Data pathPointsData(std::span<const NSPoint> points) {
    plist::Data data;
    data.bytes.resize(points.size() * kPathPointBytes);
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::uint8_t* p = data.bytes.data() + i * kPathPointBytes;
        std::memcpy(p, &points[i].x, sizeof(float));
        std::memcpy(p + sizeof(float), &points[i].y, sizeof(float));
    }
    return data;
}

// The points (10, 20), (40, 5) and (25, 60) give origin (10, 5) and size 30 by 55. A single point
// gives a rectangle of no size at that point.
NSRect pathPointsBounds(std::span<const NSPoint> points) {
    if (points.empty()) return kZeroRect;
    float x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (NSPoint p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}

// A null image and one that yields no TIFF both become an empty value, which pathImageOf turns
// back into null.
plist::Image pathImageValue(const NSImagePtr& image) {
    if (!image) return {};
    std::optional<std::vector<std::uint8_t>> tiff = image->TIFFRepresentation();
    return plist::Image{tiff ? std::move(*tiff) : std::vector<std::uint8_t>{}};
}

// Pictures are accepted both as image values and as plain data. Empty bytes are never passed to
// the decoder.
NSImagePtr pathImageOf(const plist::Value& value) {
    if (const plist::Image* image = value.image(); image && !image->tiff.empty())
        return NSImage::imageWithData(image->tiff);
    if (const plist::Data* data = value.data(); data && !data->bytes.empty())
        return NSImage::imageWithData(data->bytes);
    return nullptr;
}

// ---- Conversions ----

NSRect logical2Rect(const plist::Dict& path, NSRect frame) {
    const std::optional<NSRect> r = pathRectValue(path, kPathRect);
    return r ? NSMapRect(*r, LogicalRect, frame) : kZeroRect;
}

// Here the record's rectangle is taken to be in frame coordinates already, the reverse of
// logical2Rect, although both read the same key.
NSRect rect2Logical(const plist::Dict& record, NSRect frame) {
    const std::optional<NSRect> r = pathRectValue(record, kPathRect);
    return r ? NSMapRect(*r, frame, LogicalRect) : kZeroRect;
}

// Passes points through unchanged for an empty frame, as point2Logical does, so the two remain
// opposites there too.
NSPoint logical2Point(NSPoint p, NSRect frame) {
    if (NSIsEmptyRect(frame)) return p;
    return NSMapPt(p, LogicalRect, frame);
}

NSPoint point2Logical(NSPoint p, NSRect frame) {
    // An empty frame has no scale to undo: the point stays as it is rather than becoming infinite.
    if (NSIsEmptyRect(frame)) return p;
    return NSMapPt(p, frame, LogicalRect);
}

// Counts whole points by the same division as pathPointsOf, without decoding them. Data of another
// kind counts as none.
int GetPolyPoints(const plist::Dict& path) {
    const plist::Value* v = member(path, kPathPoints);
    const plist::Data* data = v ? v->data() : nullptr;
    return data ? int(data->bytes.size() / kPathPointBytes) : 0;
}

NSRect rollLogicalRect(const plist::Dict& path, float angle) {
    const std::optional<NSRect> r = pathRectValue(path, kPathRect);
    return r ? NSRollRect(*r, LogicalRect, angle) : kZeroRect;
}

NSPoint rollLogicalPoint(NSPoint p, float angle) {
    return NSRollPoint(p, kLogicalCentre.x, kLogicalCentre.y, angle);
}

NSRect logical2RectAngle(const plist::Dict& path, NSRect frame, short angle) {
    if (angle == 0) return logical2Rect(path, frame);
    // Checked before rolling, because the zero rectangle that stands for "none" would otherwise be
    // mapped like a real one and come back placed by the frame.
    if (!pathRectValue(path, kPathRect)) return kZeroRect;
    return NSMapRect(rollLogicalRect(path, float(angle)), LogicalRect, frame);
}

// Undoes logical2RectAngle in reverse order: that one rolls and then maps to the frame, so this
// maps back first and then rolls by the negative angle. The record is written whatever the result;
// the return value only tells whether the stored rectangle lies within the square.
bool setRect2logical(plist::Dict& path, NSRect frame, short angle, NSRect r) {
    NSRect l = NSMapRect(r, frame, LogicalRect);
    if (angle != 0) l = NSRollRect(l, LogicalRect, -float(angle));
    l = NSPutInRectInRect(LogicalRect, l);
    path[kPathRect] = rectValue(l);
    return insideLogicalSquare(l);
}

// The origin is half the size: a factor of 1 gives (50, 50) with sides of 100, and 0.5 gives (25,
// 25) with sides of 50.
NSRect logicalRectlocalSize(float f) {
    return NSMakeRect(50 * f, 50 * f, 100 * f, 100 * f);
}

const plist::Dict* vimDatasDC(const plist::Dict& path, long index) {
    const plist::Value* v = member(path, kPathVimDatas);
    const plist::Array* entries = v ? v->array() : nullptr;
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. An entry that is not a dictionary also yields null.
    if (!entries || index < 0 || std::size_t(index) >= entries->size()) return nullptr;
    return (*entries)[std::size_t(index)].dict();
}

plist::Dict* vimDatasDC(plist::Dict& path, long index) {
    // as_const picks the const overload; without it this function would call itself forever.
    // Casting the const away is allowed because the caller's path is not const. Appending to the
    // array may invalidate the returned pointer.
    return const_cast<plist::Dict*>(vimDatasDC(std::as_const(path), index));
}

const plist::Data* vimDatasData(const plist::Dict& path, long index) {
    const plist::Dict* entry = vimDatasDC(path, index);
    const plist::Value* v = entry ? member(*entry, kPathVimData) : nullptr;
    return v ? v->data() : nullptr;
}

// ---- Reference images ----

plist::Data vimDataFromBuffer(const vImage_Buffer* buffer) {
    NSDataPtr packed = vImage2NSData(buffer);
    if (!packed) return {};
    return plist::Data{std::vector<std::uint8_t>(packed->bytes(), packed->bytes() + packed->length())};
}

bool vimDataToBuffer(const plist::Data& data, vImage_Buffer* buffer) {
    const NSData packed(data.bytes);
    // Only a result of exactly 1 counts as success.
    return NSData2vImage(&packed, buffer) == 1;
}

int maskOvalImage_ARGB(vImage_Buffer* target) {
    maskOutside(target, [target](CGContextRef c) {
        CGContextFillEllipseInRect(c, CGRectMake(0, 0, float(target->width), float(target->height)));
    });
    return 1;
}

int maskPoly4Image_ARGB(vImage_Buffer* target, NSPoint* points, int count) {
    if (!points || count <= 0) {
        // With no points nothing is filled, so every pixel becomes the masked pixel.
        maskOutside(target, [](CGContextRef) {});
        return 1;
    }
    const std::span<NSPoint> shape(points, std::size_t(count));
    const NSRect box = pathPointsBounds(shape);
    // Shifts the caller's own array so the shape's bounding box starts at the origin, as the mask
    // does: with the box at (30, 40), the point (35, 60) becomes (5, 20). Callers that still need
    // the old coordinates must pass a copy.
    for (NSPoint& p : shape) p = NSMakePoint(p.x - box.origin.x, p.y - box.origin.y);
    maskOutside(target, [shape](CGContextRef c) {
        CGContextBeginPath(c);
        CGContextMoveToPoint(c, shape[0].x, shape[0].y);
        for (std::size_t i = 1; i < shape.size(); ++i) CGContextAddLineToPoint(c, shape[i].x, shape[i].y);
        CGContextClosePath(c);
        CGContextFillPath(c);
    });
    return 1;
}

PathCut setLocalImage(plist::Dict& path, const NSImagePtr& ownerImage, int modify, int append) {
    if (!ownerImage) return {};
    const NSSize imageSize = ownerImage->size();
    const NSRect frame{{0, 0}, imageSize};
    const NSRect r = logical2Rect(path, frame);
    // Written as a negated "greater than" so that a NaN size is refused as well. A side of exactly
    // the minimum is too small.
    if (!(r.size.width > kPathMinimumCutPixels && r.size.height > kPathMinimumCutPixels)) return {};

    const NSImagePtr cut = Image2Image(ownerImage, r);
    vImage_Buffer pixels{};
    // An image with no A, R, G, B form comes back as itself and cannot be cut.
    if (!cut || cut == ownerImage || !NSImage2VImage(cut.get(), &pixels) || !pixels.data) return {};

    // A path without a tool number counts as a rectangle and gets no oval mask. This test and the
    // polygon test are independent, so an oval path that also has points keeps only the pixels
    // inside both shapes.
    if (pathNumber(path, kPathTool).value_or(kPathToolRect) == kPathToolOval) maskOvalImage_ARGB(&pixels);
    // Fewer than three points make no polygon: such a path is cut as its rectangle.
    if (GetPolyPoints(path) >= kPathMinimumPolyPoints) {
        // These points are a decoded copy, so neither the mapping to image coordinates nor the
        // shift inside the mask touches the record.
        std::vector<NSPoint> points = pathPointsOf(path);
        for (NSPoint& p : points) p = logical2Point(p, frame);
        maskPoly4Image_ARGB(&pixels, points.data(), int(points.size()));
    }

    // The record is first changed below this point; every earlier return leaves it as it was and
    // reports no cut.
    PathCut result;
    result.done = true;
    result.firstImage = storeCut(path, vimDataFromBuffer(&pixels), modify, append);

    path[kPathModify] = 1;
    // A limit already set is kept; only a missing or zero one gets the default. The four settings
    // at the end are, by contrast, reset on each cut.
    if (pathNumber(path, kPathMatchLimit).value_or(0) == 0) path[kPathMatchLimit] = kPathCutMatchLimit;
    path[kPathImage] = pathImageValue(makePreviewImage(cut, NSMakeSize(kPathPreviewSide, kPathPreviewSide)));
    path[kPathImSize] = sizeValue(r.size);

    path[kPathAutoBW] = kPathCutAutoBW;
    path[kPathManualBW] = kPathCutManualBW;
    path[kPathBlur] = kPathCutBlur;
    path[kPathGrid] = kPathCutGrid;
    return result;
}

} // namespace q7n::stampkinds
