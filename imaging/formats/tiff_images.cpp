// TIFF reading on libtiff's RGBA interface, which handles every photometric and sample layout
// the library knows.
#include "imaging/formats/tiff_images.h"

#include <tiffio.h>

#include <algorithm>

#include <memory>
#include <vector>

#include "platform/cocoa/bitmap_image.h"
#include "platform/toolbox/frame_limits.h"

namespace q7n::formats {

namespace {

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

} // namespace

std::optional<codec::ArgbImage> readTiff(const std::filesystem::path& file) {
    // This runs before TIFFOpen, so that messages raised while the file is being opened are
    // handled too.
    q7n::cocoa::installTiffHandlers();
    std::error_code ec;
    // The error-code overload does not throw; a missing path or a directory ends here.
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(file.c_str(), "r"));
    if (!tif) return std::nullopt;
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
        return std::nullopt;
    const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
    if (ec) return std::nullopt;
    // Both tests come before the raster is allocated, since width and height are only claims from
    // the file's header.
    if (!frameWithinLimit(width, height) || !q7n::cocoa::tiffDataCanHold(tif.get(), bytes)) {
        reportRefusedFrame("TIFF", width, height, std::size_t(bytes));
        return std::nullopt;
    }
    // Widening before the multiplication keeps the pixel count from wrapping in 32 bits.
    std::vector<std::uint32_t> raster(std::size_t(width) * height);
    if (!TIFFReadRGBAImageOriented(tif.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
        return std::nullopt;
    codec::ArgbImage image{static_cast<long>(width), static_cast<long>(height)};
    std::uint8_t* out = image.pixels.data();
    for (std::uint32_t p : raster) {
        // libtiff gives premultiplied A, B, G, R packed in a word; the image keeps straight colour.
        const unsigned a = TIFFGetA(p);
        // Undoes the premultiplication with rounding: c = 64 at a = 128 gives (16320 + 64) / 128 =
        // 128. Zero alpha gives 0 and avoids the division; the minimum holds a colour larger than
        // its alpha at 255.
        auto straight = [a](unsigned c) {
            return std::uint8_t(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
        };
        *out++ = std::uint8_t(a);
        *out++ = straight(TIFFGetR(p));
        *out++ = straight(TIFFGetG(p));
        *out++ = straight(TIFFGetB(p));
    }
    return image;
}

} // namespace q7n::formats
