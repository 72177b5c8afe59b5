// The tints drawn over the pictures of the special toolbar buttons: red over a button that marks
// a live state, grey over a disabled one. Both are computed in one pass over the button's points,
// reading the picture at the proportional point, so the picture may be of another size than the
// button. Pixels are 32-bit words 0xAARRGGBB, not premultiplied (QImage::Format_ARGB32).
//
// The overlay a pass produces is drawn over the button's normal drawing: each tinted point holds
// the tinted colour with the picture's own alpha (the grey one composited over the red one where
// both apply); every other point is fully transparent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace q7n::ui {

struct TintPicture {
    std::span<const std::uint32_t> pixels; // rows of `width` words, `stride` words apart
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0; // in words
};

struct TintTarget {
    std::span<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0; // in words
};

// Red: where alpha is above 0.5, green and blue × 0.75, red and alpha kept.
// Grey: where alpha is above 0.1, every colour channel c becomes c - (c - 0.5) × 0.6.
// Fills every point of target (the button's bounds) with the overlay for the requested tints;
// nothing happens when the picture or the target is empty or the spans are too short.
void buttonTintPass(const TintPicture& picture, const TintTarget& target, bool red, bool grey);

// The single-pixel forms, for tests and the plain reference.
std::uint32_t redTintPixel(std::uint32_t argb);  // transparent when alpha <= 0.5
std::uint32_t greyTintPixel(std::uint32_t argb); // transparent when alpha <= 0.1

} // namespace q7n::ui
