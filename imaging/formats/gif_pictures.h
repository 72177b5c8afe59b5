// GIF pictures of snapshots: one image of 256 colours on a fixed palette, written by giflib.
//
// The palette: a 6 x 6 x 6 colour cube (index r * 36 + g * 6 + b, levels 0, 51, ..., 255), then 40
// greys (index 216 + k, level (k * 255 + 19) / 39). Each pixel takes the nearer of its cube colour
// and its grey, without dithering; alpha is dropped.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/toolbox/image_codecs.h"

namespace q7n::formats {

inline constexpr int kGifCubeColours = 216;
inline constexpr int kGifGreys = 40;

// The palette as R, G, B triples in index order.
std::array<std::uint8_t, 256 * 3> gifPalette();
// The palette index of a colour.
std::uint8_t gifPaletteIndex(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// GIF89a data of the image (logical screen and image of its size, the palette as global colour
// table, no transparency); nothing for an empty image or one beyond the format's 65,535 sides.
std::optional<std::vector<std::uint8_t>> encodeGif(const codec::ArgbImage& image);

} // namespace q7n::formats
