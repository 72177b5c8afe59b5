// The picture work of the angle-measurement program: the grey working picture of a submitted image,
// the filters its filter bits ask for, and the dominant edge angle.
//
// A submitted image is the rows of a world exactly as the system stores them: 16-bit pixels are a
// big-endian word (bit 15 spare, then 5 bits each of red, green, blue), 32-bit pixels the bytes
// alpha, red, green, blue. The depth is not sent; it is judged from the row bytes, which the system
// pads by at most 31 bytes: a row that holds width 32-bit pixels is taken as 32-bit. Only pictures
// narrower than 16 pixels could be read either way, and those are far below what an angle is
// measured on.
//
// Angles are in degrees, positive when the part is turned clockwise on the screen (the system's
// sense of a turn, with the v axis pointing down), in (-45, 45]: a rectangle's edges look the same
// every quarter turn.
#pragma once

#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

namespace q7n::anglemeasure {

// The angle of a picture in which no edge direction stands out.
inline constexpr float kNoAngle = -360.0f;

// Filter bits of an object (the low bits of its filter word).
inline constexpr std::uint32_t kCustom = 1;          // binarise at the picture's own threshold
inline constexpr std::uint32_t kGray = 2;            // luminance; else the colour channel with most contrast
inline constexpr std::uint32_t kMoreErodeDilate = 4; // remove specks and fill pits before measuring
inline constexpr std::uint32_t kContrastAT = 8;      // stretch the contrast to the full range

// Bytes per pixel of rows of that width and row bytes: 4 or 2, or 0 when the rows cannot hold width
// pixels of either depth.
int pixelBytesOf(std::uint32_t width, std::uint32_t rowBytes);

// The working picture (8-bit grey, height × width) of rows as the system sends them, with the filter
// bits applied; empty when the sizes do not describe a picture.
cv::Mat workingPicture(const std::uint8_t* rows, std::uint32_t height, std::uint32_t width,
                       std::uint32_t rowBytes, std::uint32_t filterBits);

// The dominant edge angle of a grey picture, or kNoAngle.
float dominantEdgeAngle(const cv::Mat& grey);

// Writes a grey picture as opaque 32-bit pixels (alpha, red, green, blue) into rows of rowBytes
// bytes; the bytes of a row beyond its pixels are left as they are.
void writeArgb(const cv::Mat& grey, std::uint8_t* rows, std::uint32_t rowBytes);

} // namespace q7n::anglemeasure
