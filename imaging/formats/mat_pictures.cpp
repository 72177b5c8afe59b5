// Vision-library pictures through the system's PNG and JPEG codecs.
#include "imaging/formats/mat_pictures.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <opencv2/imgproc.hpp>

#include "platform/system/atomic_file.h"
#include "platform/toolbox/image_codecs.h"

namespace q7n::formats {
namespace {

std::optional<codec::ArgbImage> argbOf(const cv::Mat& picture) {
    if (picture.empty() || picture.depth() != CV_8U || picture.dims != 2) return std::nullopt;
    const int channels = picture.channels();
    if (channels != 1 && channels != 3 && channels != 4) return std::nullopt;
    codec::ArgbImage out(picture.cols, picture.rows);
    for (int y = 0; y < picture.rows; ++y) {
        // Asking for each row's pointer respects the matrix's step, so a view into a larger
        // picture works too.
        const std::uint8_t* s = picture.ptr<std::uint8_t>(y);
        std::uint8_t* d = out.row(y);
        for (int x = 0; x < picture.cols; ++x, s += channels, d += 4) {
            if (channels == 1) {
                d[0] = 255;
                d[1] = d[2] = d[3] = s[0];
            } else {
                d[0] = channels == 4 ? s[3] : 255;
                d[1] = s[2];
                d[2] = s[1];
                d[3] = s[0];
            }
        }
    }
    return out;
}

// Alpha is ignored, not blended: a transparent pixel keeps its colour bytes.
cv::Mat bgrOf(const codec::ArgbImage& image, bool grey) {
    cv::Mat bgr(int(image.height), int(image.width), CV_8UC3);
    for (int y = 0; y < bgr.rows; ++y) {
        const std::uint8_t* s = image.row(y);
        std::uint8_t* d = bgr.ptr<std::uint8_t>(y);
        for (int x = 0; x < bgr.cols; ++x, s += 4, d += 3) {
            d[0] = s[3];
            d[1] = s[2];
            d[2] = s[1];
        }
    }
    if (!grey) return bgr;
    cv::Mat g;
    // The conversion weighs the channels by brightness, so pure red 255 becomes 76 and equal
    // channels keep their value.
    cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
    return g;
}

} // namespace

std::optional<PictureFormat> pictureFormatOf(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // unsigned char.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".png") return PictureFormat::Png;
    if (ext == ".jpg" || ext == ".jpeg") return PictureFormat::Jpeg;
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> encodePicture(const cv::Mat& picture, PictureFormat format,
                                                       int jpegQuality) {
    const auto argb = argbOf(picture);
    if (!argb) return std::nullopt;
    return format == PictureFormat::Png ? codec::encodePng(*argb) : codec::encodeJpeg(*argb, jpegQuality);
}

cv::Mat decodePicture(std::span<const std::uint8_t> data, bool grey) {
    // Whatever lacks the PNG signature goes to the JPEG decoder, whose refusal covers unknown
    // data.
    const auto image = codec::hasPngSignature(data) ? codec::decodePng(data) : codec::decodeJpeg(data);
    if (!image || image->width <= 0 || image->height <= 0) return {};
    return bgrOf(*image, grey);
}

bool writePicture(const std::filesystem::path& path, const cv::Mat& picture, int jpegQuality) {
    const auto format = pictureFormatOf(path);
    if (!format) return false;
    const auto bytes = encodePicture(picture, *format, jpegQuality);
    // The bytes are complete before the file is touched, so a failed encoding leaves an existing
    // file alone.
    return bytes && writeFileAtomically(path, *bytes);
}

cv::Mat readPicture(const std::filesystem::path& path, bool grey) {
    const auto bytes = readWholeFile(path);
    if (!bytes) return {};
    return decodePicture(*bytes, grey);
}

} // namespace q7n::formats
