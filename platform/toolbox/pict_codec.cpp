// PICT version 2: reading of the pixel opcodes into an image, writing of the system's two forms.
#include "platform/toolbox/pict_codec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/system/byte_order.h"
#include "platform/toolbox/frame_limits.h"

namespace q7n::pict {

namespace {

constexpr std::uint16_t kOpVersion = 0x0011;
constexpr std::uint16_t kOpHeader = 0x0C00;
constexpr std::uint16_t kOpDefHilite = 0x001E;
constexpr std::uint16_t kOpClip = 0x0001;
constexpr std::uint16_t kOpBitsRect = 0x0090;
constexpr std::uint16_t kOpBitsRgn = 0x0091;
constexpr std::uint16_t kOpPackBitsRect = 0x0098;
constexpr std::uint16_t kOpPackBitsRgn = 0x0099;
constexpr std::uint16_t kOpDirectBitsRect = 0x009A;
constexpr std::uint16_t kOpDirectBitsRgn = 0x009B;
constexpr std::uint16_t kOpCompressedQuickTime = 0x8200;
constexpr std::uint16_t kOpEnd = 0x00FF;
constexpr std::uint32_t kFixed72 = 72u << 16;

Rect readRect(BEReader& r) {
    Rect x{};
    x.top = r.s16();
    x.left = r.s16();
    x.bottom = r.s16();
    x.right = r.s16();
    return x;
}

void writeRect(BEWriter& w, const Rect& x) {
    w.s16(x.top);
    w.s16(x.left);
    w.s16(x.bottom);
    w.s16(x.right);
}

long widthOf(const Rect& r) {
    return long(r.right) - r.left;
}
long heightOf(const Rect& r) {
    return long(r.bottom) - r.top;
}

// Where a bits opcode's pixels go: the picture's canvas in frame coordinates.
struct Canvas {
    codec::ArgbImage image;
    Rect frame{};
};

// A decoded source: rows of A, R, G, B pixels over its bounds.
struct Source {
    codec::ArgbImage pixels;
    Rect bounds{};
};

// Copies srcRect of the source onto dstRect of the canvas, nearest pixel, inside both.
void place(Canvas& c, const Source& s, const Rect& srcRect, const Rect& dstRect, bool keepAlpha) {
    const long sw = widthOf(srcRect), sh = heightOf(srcRect);
    const long dw = widthOf(dstRect), dh = heightOf(dstRect);
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // Only the part of the destination on the canvas is walked: a destination far larger than the
    // frame costs nothing outside it.
    const long y0 = std::max(0L, long(c.frame.top) - dstRect.top);
    const long y1 = std::min(dh, long(c.frame.top) + c.image.height - dstRect.top);
    const long x0 = std::max(0L, long(c.frame.left) - dstRect.left);
    const long x1 = std::min(dw, long(c.frame.left) + c.image.width - dstRect.left);
    for (long y = y0; y < y1; ++y) {
        const long cy = long(dstRect.top) + y - c.frame.top;
        if (cy < 0 || cy >= c.image.height) continue;
        const long sy = long(srcRect.top) + y * sh / dh - s.bounds.top;
        if (sy < 0 || sy >= s.pixels.height) continue;
        for (long x = x0; x < x1; ++x) {
            const long cx = long(dstRect.left) + x - c.frame.left;
            if (cx < 0 || cx >= c.image.width) continue;
            const long sx = long(srcRect.left) + x * sw / dw - s.bounds.left;
            if (sx < 0 || sx >= s.pixels.width) continue;
            const std::uint8_t* in = s.pixels.row(sy) + sx * 4;
            std::uint8_t* out = c.image.row(cy) + cx * 4;
            out[0] = keepAlpha ? in[0] : 255;
            out[1] = in[1];
            out[2] = in[2];
            out[3] = in[3];
        }
    }
}

// One row of packed data: its byte count (a word when rows exceed 250 bytes) and the bytes.
bool readPackedRow(BEReader& r, std::size_t rowBytes, std::uint8_t* out, std::size_t n, bool words) {
    const std::size_t count = rowBytes > 250 ? r.u16() : r.u8();
    auto packed = r.view(count);
    if (!r.ok()) return false;
    if (!words) {
        std::size_t used = 0;
        return unpackBits(packed, &used, out, n);
    }
    // PackBits of 16-bit words: a flag byte, then literal words or one repeated word.
    std::size_t at = 0, o = 0;
    while (o < n) {
        if (at >= packed.size()) return false;
        const std::uint8_t f = packed[at++];
        if (f < 128) {
            const std::size_t len = (std::size_t(f) + 1) * 2;
            if (at + len > packed.size() || o + len > n) return false;
            std::memcpy(out + o, &packed[at], len);
            at += len;
            o += len;
        } else if (f > 128) {
            const std::size_t times = 257 - std::size_t(f);
            if (at + 2 > packed.size() || o + times * 2 > n) return false;
            for (std::size_t i = 0; i < times; ++i, o += 2) {
                out[o] = packed[at];
                out[o + 1] = packed[at + 1];
            }
            at += 2;
        }
    }
    return true;
}

struct PixMapHeader {
    bool isPixMap = false;
    std::size_t rowBytes = 0;
    Rect bounds{};
    std::uint16_t packType = 0;
    std::uint16_t pixelSize = 1;
    std::uint16_t cmpCount = 1;
};

PixMapHeader readPixMap(BEReader& r) {
    PixMapHeader h;
    const std::uint16_t rb = r.u16();
    h.isPixMap = (rb & 0x8000) != 0;
    h.rowBytes = rb & 0x3FFF;
    h.bounds = readRect(r);
    if (!h.isPixMap) return h;
    r.u16(); // version
    h.packType = r.u16();
    r.u32(); // packSize
    r.u32(); // hRes
    r.u32(); // vRes
    r.u16(); // pixelType
    h.pixelSize = r.u16();
    h.cmpCount = r.u16();
    r.u16(); // cmpSize
    r.u32(); // planeBytes
    r.u32(); // pmTable
    r.u32(); // reserved
    return h;
}

// Whether a pixel map of these bounds and row bytes is within the frame limit and the bytes left
// in the stream could hold its rows, each taking at least rowData bytes.
bool sizeAcceptable(const Rect& b, std::size_t rowBytes, std::uint64_t rowData, std::size_t bytesLeft) {
    const long w = widthOf(b), h = heightOf(b);
    if (!frameWithinLimit(w, h) || rowBytes == 0) return false;
    return rowData * std::uint64_t(h) <= bytesLeft;
}

// Fewer bytes than a packed row of rowBytes bytes can take: its count and two bytes for every
// 256 bytes of row (PackBits at its densest gives 128 bytes from two, 128 words from three).
std::uint64_t packedRowData(std::size_t rowBytes) {
    return 1 + 2 * ((std::uint64_t(rowBytes) + 255) / 256);
}

void skipRegion(BEReader& r) {
    const std::uint16_t size = r.u16();
    if (size >= 2) r.skip(size - 2u);
}

// Bits, PackBits: bitmaps and indexed pixel maps.
bool readIndexedBits(BEReader& r, Canvas& c, bool packed, bool withRegion) {
    PixMapHeader h = readPixMap(r);
    std::vector<std::array<std::uint8_t, 3>> table;
    if (h.isPixMap) {
        r.u32(); // ctSeed
        const std::uint16_t ctFlags = r.u16();
        const std::uint16_t ctSize = r.u16();
        table.assign(256, {0, 0, 0});
        for (std::size_t i = 0; i <= ctSize && r.ok(); ++i) {
            const std::uint16_t value = r.u16();
            const std::uint8_t red = std::uint8_t(r.u16() >> 8);
            const std::uint8_t green = std::uint8_t(r.u16() >> 8);
            const std::uint8_t blue = std::uint8_t(r.u16() >> 8);
            // Device tables (flag 0x8000) list their entries in order; others name each index.
            const std::size_t index = (ctFlags & 0x8000) ? i : (value & 0xFF);
            if (index < table.size()) table[index] = {red, green, blue};
        }
        if (h.pixelSize != 1 && h.pixelSize != 2 && h.pixelSize != 4 && h.pixelSize != 8) return false;
    } else {
        h.pixelSize = 1;
        table = {{255, 255, 255}, {0, 0, 0}};
    }
    const Rect srcRect = readRect(r);
    const Rect dstRect = readRect(r);
    r.u16(); // mode
    if (withRegion) skipRegion(r);
    const std::uint64_t rowData = packed && h.rowBytes >= 8 ? packedRowData(h.rowBytes) : h.rowBytes;
    if (!r.ok() || !sizeAcceptable(h.bounds, h.rowBytes, rowData, r.left())) return false;
    const long w = widthOf(h.bounds), ht = heightOf(h.bounds);
    if (h.rowBytes * 8 < std::size_t(w) * h.pixelSize) return false;
    Source s{codec::ArgbImage(w, ht), h.bounds};
    std::vector<std::uint8_t> row(h.rowBytes);
    for (long y = 0; y < ht; ++y) {
        if (packed && h.rowBytes >= 8) {
            if (!readPackedRow(r, h.rowBytes, row.data(), row.size(), false)) return false;
        } else if (!r.bytes(row.data(), row.size())) {
            return false;
        }
        std::uint8_t* out = s.pixels.row(y);
        const unsigned bits = h.pixelSize;
        for (long x = 0; x < w; ++x, out += 4) {
            const std::size_t bit = std::size_t(x) * bits;
            const unsigned v = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            const auto& rgb = table[v < table.size() ? v : 0];
            out[0] = 255;
            out[1] = rgb[0];
            out[2] = rgb[1];
            out[3] = rgb[2];
        }
    }
    place(c, s, srcRect, dstRect, false);
    return true;
}

// DirectBits: 16- and 32-bit pixel maps.
bool readDirectBits(BEReader& r, Canvas& c, bool withRegion) {
    r.u32(); // base address word 0x000000FF
    PixMapHeader h = readPixMap(r);
    const Rect srcRect = readRect(r);
    const Rect dstRect = readRect(r);
    r.u16(); // mode
    if (withRegion) skipRegion(r);
    std::uint64_t rowData = h.rowBytes;
    if (h.rowBytes >= 8 && (h.packType == 3 || h.packType == 4)) rowData = packedRowData(h.rowBytes);
    if (h.rowBytes >= 8 && h.packType == 2) rowData = std::uint64_t(std::max(0L, widthOf(h.bounds))) * 3;
    if (!r.ok() || !h.isPixMap || !sizeAcceptable(h.bounds, h.rowBytes, rowData, r.left())) return false;
    if (h.pixelSize != 16 && h.pixelSize != 32) return false;
    const long w = widthOf(h.bounds), ht = heightOf(h.bounds);
    const bool alpha = h.pixelSize == 32 && h.cmpCount == 4;
    Source s{codec::ArgbImage(w, ht), h.bounds};
    std::uint16_t packType = h.packType;
    if (h.rowBytes < 8) packType = 1;
    if (packType == 0) packType = 1;
    std::vector<std::uint8_t> row;
    for (long y = 0; y < ht; ++y) {
        std::uint8_t* out = s.pixels.row(y);
        if (h.pixelSize == 16) {
            row.assign(std::size_t(w) * 2, 0);
            if (h.rowBytes < row.size()) return false;
            if (packType == 3) {
                if (!readPackedRow(r, h.rowBytes, row.data(), row.size(), true)) return false;
            } else if (packType == 1) {
                auto v = r.view(h.rowBytes);
                if (!r.ok()) return false;
                std::memcpy(row.data(), v.data(), row.size());
            } else {
                return false;
            }
            for (long x = 0; x < w; ++x, out += 4) {
                const unsigned word = unsigned(row[std::size_t(x) * 2]) << 8 | row[std::size_t(x) * 2 + 1];
                const unsigned red = (word >> 10) & 31, green = (word >> 5) & 31, blue = word & 31;
                out[0] = 255;
                out[1] = std::uint8_t(red << 3 | red >> 2);
                out[2] = std::uint8_t(green << 3 | green >> 2);
                out[3] = std::uint8_t(blue << 3 | blue >> 2);
            }
            continue;
        }
        if (packType == 1) {
            if (h.rowBytes < std::size_t(w) * 4) return false;
            auto v = r.view(h.rowBytes);
            if (!r.ok()) return false;
            for (long x = 0; x < w; ++x, out += 4) {
                out[0] = alpha ? v[std::size_t(x) * 4] : 255;
                std::memcpy(out + 1, &v[std::size_t(x) * 4 + 1], 3);
            }
        } else if (packType == 2) {
            auto v = r.view(std::size_t(w) * 3);
            if (!r.ok()) return false;
            for (long x = 0; x < w; ++x, out += 4) {
                out[0] = 255;
                std::memcpy(out + 1, &v[std::size_t(x) * 3], 3);
            }
        } else if (packType == 4) {
            const std::size_t planes = h.cmpCount == 4 ? 4 : 3;
            row.assign(std::size_t(w) * planes, 0);
            if (!readPackedRow(r, h.rowBytes, row.data(), row.size(), false)) return false;
            const std::size_t first = planes == 4 ? std::size_t(w) : 0;
            for (long x = 0; x < w; ++x, out += 4) {
                out[0] = planes == 4 ? row[std::size_t(x)] : 255;
                out[1] = row[first + std::size_t(x)];
                out[2] = row[first + std::size_t(w) + std::size_t(x)];
                out[3] = row[first + 2 * std::size_t(w) + std::size_t(x)];
            }
        } else {
            return false;
        }
    }
    place(c, s, srcRect, dstRect, alpha);
    return true;
}

// CompressedQuickTime with JPEG data.
bool readCompressedQuickTime(BEReader& r, Canvas& c) {
    const std::uint32_t length = r.u32();
    auto body = r.view(length);
    if (!r.ok()) return false;
    BEReader q(body.data(), body.size());
    q.u16(); // version
    std::int32_t matrix[9];
    for (auto& m : matrix) m = q.s32();
    const std::uint32_t matteSize = q.u32();
    q.skip(8); // matte rectangle
    q.u16();   // mode
    const Rect srcRect = readRect(q);
    q.u32(); // accuracy
    const std::uint32_t maskSize = q.u32();
    q.skip(matteSize);
    q.skip(maskSize);
    const std::size_t descStart = q.pos();
    const std::uint32_t idSize = q.u32();
    const std::uint32_t codecType = q.u32();
    q.skip(4 + 2 + 2 + 2 + 2 + 4 + 4 + 4); // reserved, data reference, version, revision, vendor, qualities
    q.u16();                               // width
    q.u16();                               // height
    q.skip(8);                             // resolutions
    const std::uint32_t dataSize = q.u32();
    if (!q.ok() || idSize < 86 || !q.seek(descStart + idSize)) return false;
    auto jpeg = q.view(dataSize);
    if (!q.ok() || codecType != FOUR_CHAR_CODE("jpeg")) return false;
    auto decoded = codec::decodeJpeg(jpeg);
    if (!decoded) return false;
    Source s{std::move(*decoded), Rect{0, 0, 0, 0}};
    s.bounds.bottom = short(s.pixels.height);
    s.bounds.right = short(s.pixels.width);
    Rect from = srcRect;
    if (widthOf(from) <= 0 || heightOf(from) <= 0) from = s.bounds;
    // The matrix scales (16.16 at [0] and [4]) and translates (16.16 at [6] and [7]).
    const double sx = matrix[0] / 65536.0, sy = matrix[4] / 65536.0;
    const double tx = matrix[6] / 65536.0, ty = matrix[7] / 65536.0;
    Rect to{};
    to.left = short(std::lround(tx + from.left * sx));
    to.top = short(std::lround(ty + from.top * sy));
    to.right = short(std::lround(tx + from.right * sx));
    to.bottom = short(std::lround(ty + from.bottom * sy));
    place(c, s, from, to, false);
    return true;
}

// The length of the data of an opcode that draws nothing here; nothing for one this codec cannot
// size (pixel patterns, version-1 text forms it does not know).
std::optional<std::size_t> plainOpcodeLength(std::uint16_t op, BEReader& r) {
    static constexpr std::uint8_t kFixed[0x30] = {
        0,    0xFE, 8,    2,    1,    2,    4,    4,    2, 8, 8, 4, 4, 2, 4, 4, // 0x00 - 0x0F (0x01 region)
        8,    2,    0xFF, 0xFF, 0xFF, 2,    2,    0,    0, 0, 6, 6, 0, 6, 0, 6, // 0x10 - 0x1F
        8,    4,    6,    2,    0xFD, 0xFD, 0xFD, 0xFD,                         // 0x20 - 0x27
        0xFC, 0xFC, 0xFC, 0xFC, 0xFD, 0xFD, 0xFD, 0xFD, // 0x28 - 0x2F text and reserved
    };
    auto sized16 = [&]() -> std::optional<std::size_t> { return std::size_t(r.u16()); };
    if (op < 0x30) {
        const std::uint8_t k = kFixed[op];
        if (k < 0xFC) return std::size_t(k);
        if (k == 0xFE) { // a region: its size word counts itself
            const std::uint16_t size = r.u16();
            return size >= 2 ? std::optional<std::size_t>(size - 2u) : std::nullopt;
        }
        if (k == 0xFD) return sized16();
        if (k == 0xFC) { // text: LongText point, DHText and DVText one byte, DHDVText two
            std::size_t before = op == 0x28 ? 4 : op == 0x2B ? 2 : 1;
            r.skip(before);
            return std::size_t(r.u8());
        }
        return std::nullopt;
    }
    if (op <= 0x00AF) {
        auto regionLike =
            [&]() -> std::optional<std::size_t> { // polygons and regions: the size counts itself
            const std::uint16_t size = r.u16();
            return size >= 2 ? std::optional<std::size_t>(size - 2u) : std::nullopt;
        };
        if (op >= 0x30 && op < 0x90) {
            // Families of eight: rectangles, round rectangles, ovals (8 bytes), arcs (12), then
            // their "same shape" forms (0, arcs 4), polygons and regions (sized); reserved
            // members carry the data of their family.
            static constexpr std::int8_t kFamily[12] = {8, 0, 8, 0, 8, 0, 12, 4, -1, 0, -1, 0};
            const std::int8_t k = kFamily[(op - 0x30) >> 3];
            if (k < 0) return regionLike();
            return std::size_t(k);
        }
        if (op == 0x00A0) return std::size_t(2);
        if (op == 0x00A1) {
            r.u16();
            return sized16();
        }
        return sized16(); // 0x92-0x97, 0x9C-0x9F, 0xA2-0xAF reserved
    }
    if (op <= 0x00CF) return std::size_t(0);
    if (op <= 0x00FE) return std::size_t(r.u32());
    if (op <= 0x7FFF) return std::size_t(op >> 8) * 2;
    if (op <= 0x80FF) return std::size_t(0);
    return std::size_t(r.u32());
}

} // namespace

bool hasVersion2Header(std::span<const std::uint8_t> d) {
    if (d.size() < 18) return false;
    return getBE16(&d[10]) == kOpVersion && getBE16(&d[12]) == 0x02FF && getBE16(&d[14]) == kOpHeader &&
           (getBE16(&d[16]) == 0xFFFE || getBE16(&d[16]) == 0xFFFF);
}

bool isNGSamplePicture(std::span<const std::uint8_t> data) {
    return hasVersion2Header(data) && data.size() > kMarkByteOffset && (data[kMarkByteOffset] & 1) != 0;
}

std::optional<Rect> pictureFrame(std::span<const std::uint8_t> data) {
    if (data.size() < 10) return std::nullopt;
    // Bytes 2 to 9, read straight: the loader asks this of every picture it reads.
    const std::uint8_t* d = data.data();
    return Rect{SInt16(getBE16(d + 2)), SInt16(getBE16(d + 4)), SInt16(getBE16(d + 6)),
                SInt16(getBE16(d + 8))};
}

std::optional<codec::ArgbImage> decode(std::span<const std::uint8_t> data) {
    if (!hasVersion2Header(data)) return std::nullopt;
    auto frame = pictureFrame(data);
    if (!frame || widthOf(*frame) <= 0 || heightOf(*frame) <= 0) return std::nullopt;
    // The densest pixels a picture's bytes can give: PackBits of a one-bit bitmap, 128 bytes of
    // eight pixels each from two bytes. A frame larger than its stream could fill is damaged.
    constexpr std::uint64_t kMostPixelsPerByte = 128 * 8 / 2;
    if (!frameWithinLimit(widthOf(*frame), heightOf(*frame)) ||
        std::uint64_t(widthOf(*frame)) * std::uint64_t(heightOf(*frame)) > data.size() * kMostPixelsPerByte) {
        reportRefusedFrame("PICT", widthOf(*frame), heightOf(*frame), data.size());
        return std::nullopt;
    }
    Canvas c{codec::ArgbImage(widthOf(*frame), heightOf(*frame)), *frame};
    BEReader r(data.data(), data.size());
    r.seek(10);
    while (r.ok() && r.left() >= 2) {
        if (r.pos() & 1) r.skip(1);
        const std::uint16_t op = r.u16();
        if (!r.ok() || op == kOpEnd) break;
        bool drawn = true;
        switch (op) {
        case kOpHeader:
            r.skip(24);
            break;
        case kOpBitsRect:
        case kOpBitsRgn:
            drawn = readIndexedBits(r, c, false, op == kOpBitsRgn);
            break;
        case kOpPackBitsRect:
        case kOpPackBitsRgn:
            drawn = readIndexedBits(r, c, true, op == kOpPackBitsRgn);
            break;
        case kOpDirectBitsRect:
        case kOpDirectBitsRgn:
            drawn = readDirectBits(r, c, op == kOpDirectBitsRgn);
            break;
        case kOpCompressedQuickTime:
            drawn = readCompressedQuickTime(r, c);
            break;
        default: {
            auto len = plainOpcodeLength(op, r);
            if (!len || !r.skip(*len)) drawn = false;
            break;
        }
        }
        if (!drawn) break;
    }
    return c.image;
}

std::vector<std::uint8_t> packBits(std::span<const std::uint8_t> row) {
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    const std::size_t n = row.size();
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            out.push_back(std::uint8_t(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // A literal stretch up to the next run of three or more (or 128 bytes).
        std::size_t j = i;
        while (j < n && j - i < 128) {
            if (j + 2 < n && row[j] == row[j + 1] && row[j] == row[j + 2]) break;
            ++j;
        }
        if (j == i) j = i + 1;
        out.push_back(std::uint8_t(j - i - 1));
        out.insert(out.end(), row.begin() + std::ptrdiff_t(i), row.begin() + std::ptrdiff_t(j));
        i = j;
    }
    return out;
}

bool unpackBits(std::span<const std::uint8_t> src, std::size_t* used, std::uint8_t* out, std::size_t n) {
    std::size_t at = 0, o = 0;
    while (o < n) {
        if (at >= src.size()) return false;
        const std::uint8_t f = src[at++];
        if (f < 128) {
            const std::size_t len = std::size_t(f) + 1;
            if (at + len > src.size() || o + len > n) return false;
            std::memcpy(out + o, &src[at], len);
            at += len;
            o += len;
        } else if (f > 128) {
            const std::size_t times = 257 - std::size_t(f);
            if (at >= src.size() || o + times > n) return false;
            std::memset(out + o, src[at++], times);
            o += times;
        }
    }
    if (used) *used = at;
    return true;
}

namespace {

// Size, frame, version, extended header, default highlight and the wide-open clip.
void writeHeader(BEWriter& w, const Rect& frame) {
    w.u16(0); // size, patched at the end
    writeRect(w, frame);
    w.u16(kOpVersion);
    w.u16(0x02FF);
    w.u16(kOpHeader);
    w.u16(0xFFFE);
    w.u16(0);
    w.u32(kFixed72);
    w.u32(kFixed72);
    writeRect(w, frame);
    w.u32(0);
    w.u16(kOpDefHilite);
    w.u16(kOpClip);
    w.u16(10);
    writeRect(w, Rect{-32767, -32767, 32767, 32767});
}

void finish(BEWriter& w) {
    if (w.size() & 1) w.u8(0);
    w.u16(kOpEnd);
    putBE16(w.bytes().data(), std::uint16_t(w.size() & 0xFFFF));
}

} // namespace

std::optional<std::vector<std::uint8_t>> encodeDirectBits(const codec::ArgbImage& image, const Rect& frame,
                                                          DirectPacking packing) {
    if (image.width != widthOf(frame) || image.height != heightOf(frame) || image.width <= 0 ||
        image.height <= 0)
        return std::nullopt;
    const bool unpacked = packing == DirectPacking::Unpacked;
    const std::size_t rowBytes = std::size_t(image.width) * 4;
    if (rowBytes > 0x3FFF) return std::nullopt;
    BEWriter w;
    writeHeader(w, frame);
    w.u16(kOpDirectBitsRect);
    w.u32(0x000000FF);
    w.u16(std::uint16_t(rowBytes | 0x8000));
    writeRect(w, frame);
    w.u16(0);                // pixel map version
    w.u16(unpacked ? 1 : 4); // packing type
    w.u32(0);                // packing size
    w.u32(kFixed72);         // resolutions
    w.u32(kFixed72);
    w.u16(16);                  // direct pixels
    w.u16(32);                  // pixel size
    w.u16(unpacked ? 4 : 3);    // components
    w.u16(8);                   // component size
    w.u32(unpacked ? 0x20 : 0); // plane bytes as the system's unpacked pictures carry them
    w.u32(0);                   // colour table
    w.u32(0);                   // reserved
    writeRect(w, frame);
    writeRect(w, frame);
    w.u16(0); // mode
    if (unpacked || rowBytes < 8) {
        // Rows under 8 bytes are never packed.
        w.raw(image.pixels.data(), image.pixels.size());
    } else {
        std::vector<std::uint8_t> planes(std::size_t(image.width) * 3);
        for (long y = 0; y < image.height; ++y) {
            const std::uint8_t* in = image.row(y);
            for (long x = 0; x < image.width; ++x) {
                planes[std::size_t(x)] = in[x * 4 + 1];
                planes[std::size_t(image.width + x)] = in[x * 4 + 2];
                planes[std::size_t(2 * image.width + x)] = in[x * 4 + 3];
            }
            const auto packed = packBits(planes);
            if (rowBytes > 250)
                w.u16(std::uint16_t(packed.size()));
            else
                w.u8(std::uint8_t(packed.size()));
            w.raw(packed.data(), packed.size());
        }
    }
    finish(w);
    return std::move(w.bytes());
}

std::optional<std::vector<std::uint8_t>> encodeJpeg(const codec::ArgbImage& image, const Rect& frame,
                                                    int quality) {
    if (image.width != widthOf(frame) || image.height != heightOf(frame)) return std::nullopt;
    auto jpeg = codec::encodeJpeg(image, quality);
    if (!jpeg) return std::nullopt;
    BEWriter body;
    body.u16(0); // version
    const std::int32_t matrix[9] = {
        0x10000,   0, 0, 0, 0x10000, 0, std::int32_t(frame.left) << 16, std::int32_t(frame.top) << 16,
        0x40000000};
    for (auto m : matrix) body.s32(m);
    body.u32(0);   // matte size
    body.zeros(8); // matte rectangle
    body.u16(0);   // mode
    writeRect(body, Rect{0, 0, short(image.height), short(image.width)});
    body.u32(0); // accuracy
    body.u32(0); // mask size
    body.u32(86);
    body.u32(FOUR_CHAR_CODE("jpeg"));
    body.zeros(4 + 2);
    body.u16(0); // data reference index
    body.u16(1); // version
    body.u16(1); // revision
    body.u32(FOUR_CHAR_CODE("appl"));
    body.u32(0);     // temporal quality
    body.u32(0x200); // spatial quality
    body.u16(std::uint16_t(image.width));
    body.u16(std::uint16_t(image.height));
    body.u32(kFixed72);
    body.u32(kFixed72);
    body.u32(std::uint32_t(jpeg->size()));
    body.u16(1); // frame count
    static constexpr char kName[] = "Photo - JPEG";
    body.u8(sizeof kName - 1);
    body.raw(kName, sizeof kName - 1);
    body.zeros(31 - (sizeof kName - 1));
    body.u16(24); // depth
    body.s16(-1); // colour table id
    body.raw(jpeg->data(), jpeg->size());
    BEWriter w;
    writeHeader(w, frame);
    w.u16(kOpCompressedQuickTime);
    w.u32(std::uint32_t(body.size()));
    w.raw(body.bytes().data(), body.size());
    finish(w);
    return std::move(w.bytes());
}

} // namespace q7n::pict
