// Helpers shared by the files of the vector image layer.
#pragma once

#include <cstdint>

#include "imaging/vimage/vimage.h"

namespace q7n::vimage {

inline std::uint8_t* pixelAt(const vImage_Buffer& b, int x, int y) {
    return static_cast<std::uint8_t*>(b.data) + std::size_t(y) * b.rowBytes + std::size_t(x) * 4;
}

vImage_Error convolveARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, const std::int16_t* kernel,
                              int kh, int kw, int divisor, const Pixel_8888 bg, vImage_Flags flags,
                              bool allowVector);

} // namespace q7n::vimage
