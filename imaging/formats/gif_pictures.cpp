// GIF pictures through giflib's encoder, written into memory.
#include "imaging/formats/gif_pictures.h"

#include <gif_lib.h>

namespace q7n::formats {
namespace {

// Adding half of the divisor 39 before dividing rounds to the nearest level: k = 1 gives 274 / 39
// = 7, k = 39 gives 255. The palette and the colour search share it, so distances are measured to
// the stored grey.
int greyLevel(int k) {
    return (k * 255 + (kGifGreys - 1) / 2) / (kGifGreys - 1);
}

// giflib's write callback: UserData is the vector given to EGifOpen, and returning the full count
// reports success.
int appendBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// Writes everything between opening and closing; false on the first call giflib refuses.
bool writeImage(GifFileType* gif, const codec::ArgbImage& image, const ColorMapObject* palette) {
    // The version has to be chosen before the screen descriptor, because that call writes the
    // file's signature.
    EGifSetGifVersion(gif, true);
    const int width = int(image.width), height = int(image.height);
    if (EGifPutScreenDesc(gif, width, height, 8, 0, palette) != GIF_OK) return false;
    if (EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_OK) return false;
    std::vector<GifPixelType> line(std::size_t(image.width));
    for (long y = 0; y < image.height; ++y) {
        const std::uint8_t* s = image.row(y);
        for (long x = 0; x < image.width; ++x, s += 4)
            line[std::size_t(x)] = gifPaletteIndex(s[1], s[2], s[3]);
        if (EGifPutLine(gif, line.data(), width) != GIF_OK) return false;
    }
    return true;
}

} // namespace

std::array<std::uint8_t, 256 * 3> gifPalette() {
    std::array<std::uint8_t, 256 * 3> p{};
    // Undoes r * 36 + g * 6 + b: index 100 splits into 2, 4, 4 and so becomes 102, 204, 204.
    for (int i = 0; i < kGifCubeColours; ++i) {
        p[std::size_t(i) * 3] = std::uint8_t(i / 36 * 51);
        p[std::size_t(i) * 3 + 1] = std::uint8_t(i / 6 % 6 * 51);
        p[std::size_t(i) * 3 + 2] = std::uint8_t(i % 6 * 51);
    }
    for (int k = 0; k < kGifGreys; ++k)
        for (int c = 0; c < 3; ++c)
            p[std::size_t(kGifCubeColours + k) * 3 + std::size_t(c)] = std::uint8_t(greyLevel(k));
    return p;
}

std::uint8_t gifPaletteIndex(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Rounds to the nearest multiple of 51: 25 stays at level 0, 26 reaches level 1, 255 gives 5.
    auto level = [](int c) { return (c + 25) / 51; };
    const int cube = level(r) * 36 + level(g) * 6 + level(b);
    const int grey = ((r + g + b) / 3 * (kGifGreys - 1) + 127) / 255;
    const int gv = greyLevel(grey);
    auto d2 = [&](int cr, int cg, int cb) {
        return (r - cr) * (r - cr) + (g - cg) * (g - cg) + (b - cb) * (b - cb);
    };
    // The smaller squared distance wins and a tie goes to the cube. For 128, 128, 128 the cube's
    // 153 is 1875 away and grey 20 (level 131) only 27, so the index is 236; black ties and stays
    // 0.
    const int dc = d2(level(r) * 51, level(g) * 51, level(b) * 51);
    return dc <= d2(gv, gv, gv) ? std::uint8_t(cube) : std::uint8_t(kGifCubeColours + grey);
}

std::optional<std::vector<std::uint8_t>> encodeGif(const codec::ArgbImage& image) {
    if (image.width <= 0 || image.height <= 0 || image.width > 65535 || image.height > 65535 ||
        image.pixels.size() < std::size_t(image.width) * std::size_t(image.height) * 4)
        return std::nullopt;
    const auto colours = gifPalette();
    GifColorType table[256];
    for (std::size_t i = 0; i < 256; ++i) table[i] = {colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]};
    ColorMapObject* palette = GifMakeMapObject(256, table);
    if (!palette) return std::nullopt;
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendBytes, &error);
    if (!gif) {
        GifFreeMapObject(palette);
        return std::nullopt;
    }
    const bool written = writeImage(gif, image, palette);
    // Closing writes the trailer and frees the encoder whatever happened before.
    const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
    // giflib keeps its own copy of the colour map, so this one is still ours to free.
    GifFreeMapObject(palette);
    if (!written || !closed) return std::nullopt;
    return out;
}

} // namespace q7n::formats
