// Vision-library pictures to and from PNG and JPEG data and files, on the system's own codecs
// (platform/toolbox/image_codecs.h), for the debugging dumps, the camera's motion-JPEG frames and
// the simulators' board pictures.
//
// Pictures go in as 8-bit grey, B, G, R or B, G, R, A matrices and come out as B, G, R (or grey
// when asked): the vision library's channel order. PNG is lossless (alpha kept when it is not
// opaque); JPEG drops alpha.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace q7n::formats {

enum class PictureFormat { Png, Jpeg };

// The format a file name asks for by its extension (.png, .jpg, .jpeg in any case); nothing for
// another one.
std::optional<PictureFormat> pictureFormatOf(const std::filesystem::path& path);

// The picture as PNG or JPEG data (quality 1..100); nothing for an empty picture or one of
// another element type.
std::optional<std::vector<std::uint8_t>> encodePicture(const cv::Mat& picture, PictureFormat format,
                                                       int jpegQuality = 95);
// PNG or JPEG data (told apart by their content) as a B, G, R picture, or a grey one; empty when
// the data are neither or do not decode.
cv::Mat decodePicture(std::span<const std::uint8_t> data, bool grey = false);

// Writes the picture in the format of the file's extension; false when the extension names no
// format of the above or the file cannot be written (a file that was there is then left as it was).
bool writePicture(const std::filesystem::path& path, const cv::Mat& picture, int jpegQuality = 95);
// The picture of a PNG or JPEG file; empty when it cannot be read or decoded.
cv::Mat readPicture(const std::filesystem::path& path, bool grey = false);

} // namespace q7n::formats
