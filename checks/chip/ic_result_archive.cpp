// The IC result archive's values and its place in the object's type-102 attachment.
#include "checks/chip/ic_result_archive.h"

#include <cstring>

#include "model/objects/universal_handle.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/memory.h"

namespace q7n::chip {

// The vertical edge is mirrored: y is the distance from the image's lower edge up to the
// rectangle's bottom. In an image 100 high, top 10, left 5, bottom 30, right 25 becomes x 5, y 70,
// width 20, height 20.
plist::Value flippedRectValue(const Rect& r, int imageHeight) {
    return plist::Geometry{plist::Geometry::Kind::Rect, double(r.left), double(imageHeight - r.bottom),
                           double(r.right - r.left), double(r.bottom - r.top)};
}

Rect rectFromFlippedValue(const plist::Value& v, int imageHeight) {
    const plist::Geometry* g = v.geometry();
    if (!g) return Rect{0, 0, 0, 0};
    Rect r;
    r.left = SInt16(g->x);
    r.right = SInt16(g->x + g->width);
    // The bottom has to be set before the top, which is derived from it: with height 100, y 70 and
    // height 20 give bottom 30, then top 10. Fractions are cut toward zero by the casts.
    r.bottom = SInt16(imageHeight - g->y);
    r.top = SInt16(r.bottom - g->height);
    return r;
}

plist::Value sizeValue(int width, int height) {
    return plist::Geometry{plist::Geometry::Kind::Size, 0, 0, double(width), double(height)};
}

plist::Data rectsAsData(std::span<const Rect> rects) {
    plist::Data d;
    d.bytes.resize(rects.size() * sizeof(Rect));
    // An empty span may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!rects.empty()) std::memcpy(d.bytes.data(), rects.data(), d.bytes.size());
    return d;
}

std::vector<Rect> rectsFromData(const plist::Value* v) {
    std::vector<Rect> out;
    const plist::Data* d = v ? v->data() : nullptr;
    if (!d) return out;
    // The division rounds down: with 8-byte rectangles, 20 bytes give two and the last 4 stay
    // unread.
    out.resize(d->bytes.size() / sizeof(Rect));
    if (!out.empty()) std::memcpy(out.data(), d->bytes.data(), out.size() * sizeof(Rect));
    return out;
}

long dictInteger(const plist::Value& dict, const char* key, long fallback) {
    const plist::Value* v = dict.find(key);
    if (!v) return fallback;
    const auto n = v->number();
    // A string gives the fallback even if number() can produce a value for it. A fractional number
    // is cut toward zero, so 2.9 reads as 2.
    return n && !v->isString() ? long(*n) : fallback;
}

std::vector<std::uint8_t> archiveICResult(const plist::Array& sides) {
    return typedstream::archive(plist::Value(sides));
}

std::optional<plist::Array> unarchiveICResult(std::span<const std::uint8_t> bytes) {
    auto v = typedstream::unarchive(bytes);
    if (!v || !v->isArray()) return std::nullopt;
    return std::move(*v->array());
}

void setICResultAttachment(OBJ** obj, std::span<const std::uint8_t> bytes) {
    if (!obj || !*obj) return;
    // The old result goes first, so empty bytes amount to a plain removal, and a failed allocation
    // below leaves no result rather than an outdated one.
    disposeUniversalType(obj, kICCheckParamTypeUniversal);
    if (bytes.empty()) return;
    Handle h = NewHandleClear(Size(kUniHeaderSize + bytes.size()));
    if (!h) return;
    reinterpret_cast<UniObj*>(*h)->type = kICCheckParamTypeUniversal;
    std::memcpy(*h + kUniHeaderSize, bytes.data(), bytes.size());
    addUniversalHandleTypes(obj, reinterpret_cast<UniObj**>(h));
}

std::optional<plist::Array> getICResultAttachment(OBJ** obj) {
    if (!obj || !*obj) return std::nullopt;
    UniObj** u = getUniversalHandle(obj, kICCheckParamTypeUniversal);
    if (!u) return std::nullopt;
    const long size = GetHandleSize(reinterpret_cast<Handle>(u));
    // A handle holding no more than the header has no payload; this check also keeps the unsigned
    // subtraction below from wrapping.
    if (size <= long(kUniHeaderSize)) return std::nullopt;
    const auto* payload = reinterpret_cast<const std::uint8_t*>(*u) + kUniHeaderSize;
    return unarchiveICResult(std::span(payload, std::size_t(size) - kUniHeaderSize));
}

} // namespace q7n::chip
