/*
 * Loads pictures and patterns from the resource folder on first use, keeps them in static maps,
 * and draws them and C strings into the current port. Icons and named pictures share one path:
 * cachedPicture decodes the PNG and plot scales it pixel by pixel. Text goes through toPascal
 * before being drawn or measured, so both see the same truncated string.
 */
#include "editor/boardview/draw_support.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "platform/base/not_yet.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::boardview::draw {

namespace {

using IconPicture = std::optional<codec::ArgbImage>;

// A file of the resource folder by its path inside it.
std::optional<std::vector<std::uint8_t>> resourceFile(const std::filesystem::path& relative) {
    // An empty file yields an empty vector, distinct from nullopt for one that cannot be opened or
    // read.
    std::ifstream in(res::folder() / relative, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Failures are cached too, so a missing file is not looked for again and a damaged one is reported
// once. The returned reference stays valid because std::map does not move its entries on
// insertion.
const IconPicture& cachedPicture(const std::string& file) {
    static std::map<std::string, IconPicture> cache;
    auto it = cache.find(file);
    if (it != cache.end()) return it->second;
    IconPicture picture;
    if (auto bytes = resourceFile(file)) {
        picture = codec::decodePng(*bytes);
        if (!picture || picture->width <= 0 || picture->height <= 0) {
            reportFault("boardview", "damaged picture " + file);
            picture.reset();
        }
    }
    return cache.emplace(file, std::move(picture)).first->second;
}

// Pixels with alpha below one half are transparent; the rest are written opaque.
void plot(const IconPicture& picture, const Rect& box) {
    if (!picture || box.right <= box.left || box.bottom <= box.top) return;
    const long w = box.right - box.left, h = box.bottom - box.top;
    for (long y = 0; y < h; ++y) {
        // Nearest-neighbour scaling: a picture 32 high in a box 16 high uses rows 0, 2, up to 30.
        // As y stays below h, the row stays inside the picture.
        const std::uint8_t* row = picture->row(y * picture->height / h);
        for (long x = 0; x < w; ++x) {
            const std::uint8_t* px = row + std::size_t(x * picture->width / w) * 4;
            if (px[0] < 128) continue;
            // Multiplying by 257 spreads 8 bits over 16, so 0xFF becomes 0xFFFF and 0x80 becomes
            // 0x8080.
            const RGBColor c{UInt16(px[1] * 257), UInt16(px[2] * 257), UInt16(px[3] * 257)};
            SetCPixel(short(box.left + x), short(box.top + y), &c);
        }
    }
}

void toPascal(const char* text, Str255 out) {
    // A null text becomes an empty string, and longer texts are cut at 255 bytes, the most a
    // length byte can state.
    const std::size_t n = std::min<std::size_t>(text ? std::strlen(text) : 0, 255);
    out[0] = static_cast<unsigned char>(n);
    if (n) std::memcpy(out + 1, text, n);
}

} // namespace

std::optional<std::vector<std::uint8_t>> resourceBytes(const std::string& relative) {
    return resourceFile(relative);
}

const Pattern& systemPattern(short number) {
    static std::map<short, Pattern> patterns;
    auto it = patterns.find(number);
    if (it != patterns.end()) return it->second;
    // Zeroed first, so a short file leaves the remaining rows blank; a missing file's blank
    // pattern is cached as well.
    Pattern p{};
    if (auto bytes = res::rawFile("Pattern_" + std::to_string(number) + ".dat"))
        std::memcpy(p.pat, bytes->data(), std::min(bytes->size(), sizeof p.pat));
    return patterns.emplace(number, p).first->second;
}

void plotIcon(short number, const Rect& box) {
    plot(cachedPicture("cicn/" + std::to_string(number) + ".png"), box);
}

void drawPng(const char* name, const Rect& box) {
    if (name) plot(cachedPicture(std::string("images/") + name), box);
}

void drawText(Point at, const char* text) {
    Str255 s;
    toPascal(text, s);
    MoveTo(at.h, at.v);
    DrawString(s);
}

short textWidth(const char* text) {
    Str255 s;
    toPascal(text, s);
    return StringWidth(s);
}

void drawTextCentred(const Rect& r, const char* text, short size) {
    GrafPtr port = nullptr;
    GetPort(&port);
    const short saved = GetPortTextSize(port);
    // The size must be set before the font and text are measured, or the centring would use the
    // old size.
    TextSize(size);
    FontInfo info{};
    GetFontInfo(&info);
    const short h = short((r.left + r.right) / 2 - textWidth(text) / 2);
    // With ascent 9 and descent 2 the baseline lies 3 below the middle, which centres the glyphs
    // rather than the baseline.
    const short v = short((r.top + r.bottom) / 2 + (info.ascent - info.descent) / 2);
    drawText(Point{v, h}, text);
    TextSize(saved);
}

} // namespace q7n::boardview::draw
