// The tests' picture reader and writer: vision-library matrices to and from PNG and JPEG data and
// files through the platform's codecs, so that the pictures a test hands the simulators or the
// system are made the way an operator's files are, by libpng and libjpeg.
//
// In: 8-bit grey, B, G, R or B, G, R, A matrices; out: B, G, R, or grey when asked. PNG is
// lossless; JPEG is written at the given quality (95 unless told).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/toolbox/image_codecs.h"

namespace q7n::test {

inline codec::ArgbImage argbOfPicture(const cv::Mat& picture) {
    codec::ArgbImage out(picture.cols, picture.rows);
    const int channels = picture.channels();
    for (int y = 0; y < picture.rows; ++y) {
        const std::uint8_t* s = picture.ptr<std::uint8_t>(y);
        std::uint8_t* d = out.row(y);
        for (int x = 0; x < picture.cols; ++x, s += channels, d += 4) {
            d[0] = channels == 4 ? s[3] : 255;
            d[1] = s[channels == 1 ? 0 : 2];
            d[2] = s[channels == 1 ? 0 : 1];
            d[3] = s[0];
        }
    }
    return out;
}

// PNG data of the picture, or JPEG data when jpeg is set; empty for a picture that is not 8-bit
// with 1, 3 or 4 channels.
inline std::vector<std::uint8_t> encodePicture(const cv::Mat& picture, bool jpeg = false, int quality = 95) {
    if (picture.empty() || picture.depth() != CV_8U ||
        (picture.channels() != 1 && picture.channels() != 3 && picture.channels() != 4))
        return {};
    const codec::ArgbImage argb = argbOfPicture(picture);
    auto bytes = jpeg ? codec::encodeJpeg(argb, quality) : codec::encodePng(argb);
    return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// The picture of PNG or JPEG data; empty when it does not decode.
inline cv::Mat decodePicture(std::span<const std::uint8_t> data, bool grey = false) {
    const auto image = codec::hasPngSignature(data) ? codec::decodePng(data) : codec::decodeJpeg(data);
    if (!image) return {};
    cv::Mat bgr(int(image->height), int(image->width), CV_8UC3);
    for (int y = 0; y < bgr.rows; ++y) {
        const std::uint8_t* s = image->row(y);
        std::uint8_t* d = bgr.ptr<std::uint8_t>(y);
        for (int x = 0; x < bgr.cols; ++x, s += 4, d += 3) {
            d[0] = s[3];
            d[1] = s[2];
            d[2] = s[1];
        }
    }
    if (!grey) return bgr;
    cv::Mat g;
    cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
    return g;
}

// Writes the picture as PNG, or JPEG when the file's extension is .jpg or .jpeg; false when it
// cannot be encoded or written.
inline bool writePicture(const std::filesystem::path& path, const cv::Mat& picture) {
    const std::string ext = path.extension().string();
    const auto bytes = encodePicture(picture, ext == ".jpg" || ext == ".jpeg");
    if (bytes.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out.flush());
}

// The picture of a PNG or JPEG file; empty when it is missing or does not decode.
inline cv::Mat readPicture(const std::filesystem::path& path, bool grey = false) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    return decodePicture(bytes, grey);
}

} // namespace q7n::test
