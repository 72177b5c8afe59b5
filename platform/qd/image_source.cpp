// Image sources over owned bytes. Invariant: `decoded` is set once, at the first question, and
// `pixels` then holds the image or nothing; the bytes are never changed after creation.
#include "platform/qd/image_source.h"

#include <optional>
#include <span>
#include <utility>

#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/pictures.h"

// An opened source. pictureFile is settled at creation from the type hint. An empty pixels means
// "not tried yet" while decoded is false and "no readable image" once it is true.
struct CGImageSource {
    std::vector<std::uint8_t> bytes;
    bool pictureFile = false;
    bool decoded = false;
    std::optional<q7n::codec::ArgbImage> pixels;
};

namespace {

using q7n::codec::ArgbImage;

// Tests the PNG signature first, then the two bytes FF D8 that begin a JPEG stream. The size test
// comes before the indexing, so one-byte data is simply unrecognised.
std::optional<ArgbImage> sourceBySignature(std::span<const std::uint8_t> bytes) {
    if (q7n::codec::hasPngSignature(bytes)) return q7n::codec::decodePng(bytes);
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return q7n::codec::decodeJpeg(bytes);
    return std::nullopt;
}

// The flag goes up before any decoding, so data that fails is not decoded again at the next
// question.
const std::optional<ArgbImage>& sourcePixels(CGImageSource& source) {
    if (source.decoded) return source.pixels;
    source.decoded = true;
    const std::span<const std::uint8_t> bytes(source.bytes);
    if (source.pictureFile && bytes.size() > kPictureFileHeaderSize)
        source.pixels = q7n::qd::decodePicture(bytes.subspan(kPictureFileHeaderSize));
    // The fallback reads from byte 0, not behind the header, so a bare PNG opened with the picture
    // hint still decodes.
    if (!source.pixels) source.pixels = sourceBySignature(bytes);
    return source.pixels;
}

// A new bitmap image of straight pixels, premultiplied as the drawing layer keeps them.
CGImageRef sourceImageOf(const ArgbImage& pixels) {
    CGImageRef image = q7n::cg::createImage(pixels.width, pixels.height, std::size_t(pixels.width) * 4);
    if (!image) return nullptr;
    auto* out = static_cast<std::uint8_t*>(q7n::cg::imagePixels(image));
    // Pixels are four bytes with alpha first. Rows were requested at exactly width * 4 bytes,
    // without padding, so one index serves both buffers.
    for (std::size_t i = 0; i < pixels.pixels.size(); i += 4) {
        const unsigned a = pixels.pixels[i];
        out[i] = std::uint8_t(a);
        // Adding 127 rounds to the nearest value: 201 at alpha 128 gives (25728 + 127) / 255 =
        // 101, where plain division would give 100.
        for (std::size_t c = 1; c < 4; ++c) out[i + c] = std::uint8_t((pixels.pixels[i + c] * a + 127) / 255);
    }
    return image;
}

} // namespace

CGImageSourceRef CGImageSourceCreateWithData(std::vector<std::uint8_t> data, std::string_view typeHint) {
    if (data.empty()) return nullptr;
    auto* source = new CGImageSource;
    source->bytes = std::move(data);
    source->pictureFile = typeHint == kUTTypePICT;
    return source;
}

void CGImageSourceRelease(CGImageSourceRef source) {
    delete source;
}

std::size_t CGImageSourceGetCount(CGImageSourceRef source) {
    return source && sourcePixels(*source) ? 1 : 0;
}

CGImageRef CGImageSourceCreateImageAtIndex(CGImageSourceRef source, std::size_t index) {
    if (!source || index != 0) return nullptr;
    // Repeated calls reuse the decoded pixels, but each builds a separate image.
    const auto& pixels = sourcePixels(*source);
    return pixels ? sourceImageOf(*pixels) : nullptr;
}

CGImageRef picHandle2CGImage_(std::vector<std::uint8_t> source) {
    CGImageSourceRef opened = CGImageSourceCreateWithData(std::move(source), kUTTypePICT);
    if (!opened) return nullptr;
    CGImageRef image = CGImageSourceCreateImageAtIndex(opened, 0);
    // Reached with an image or with null, so a failed decode releases the source too.
    CGImageSourceRelease(opened);
    return image;
}

CGImageRef picHandle2CGImage(PicHandle picture) {
    if (!picture) return nullptr;
    const auto bytes = q7n::qd::handleBytes(reinterpret_cast<Handle>(picture));
    if (bytes.empty()) return nullptr;
    // The picture-file image lives only as long as the source: the image keeps pixels, not bytes.
    std::vector<std::uint8_t> file(kPictureFileHeaderSize, 0);
    file.insert(file.end(), bytes.begin(), bytes.end());
    return picHandle2CGImage_(std::move(file));
}
