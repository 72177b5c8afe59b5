// Bitmap images of the newer views: an image with a size in points and a list of representations
// of its pixels, the first of which is what the image shows.
//
// A representation is either a bitmap (8-bit samples, not planar, 1, 3 or 4 samples a pixel, a
// pixel size that may differ from the size in points) or a picture (the bytes of a picture handle,
// drawn when pixels are needed). Four-sample bitmaps are R, G, B, A unless their format has the
// alpha-first flag (A, R, G, B); colour is premultiplied by alpha unless the format says it is not.
//
// The TIFF form of an image is its first representation encoded through libtiff, uncompressed, 8
// bits a sample; reading accepts any TIFF the library can decode, and also PNG and JPEG data.
// Damaged or foreign data give no image and one line in the log that says why; writing goes to a
// hidden file beside the target that replaces it only once it is complete, so a failed write never
// costs the file that was there. Images and representations are shared by counted pointers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/cocoa/cocoa_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Flags of a bitmap's format.
using NSBitmapFormat = unsigned;
inline constexpr NSBitmapFormat NSBitmapFormatAlphaFirst = 1;
inline constexpr NSBitmapFormat NSBitmapFormatAlphaNonpremultiplied = 2;
inline constexpr NSBitmapFormat NSBitmapFormatFloatingPointSamples = 4;

// Cache modes of an image.
inline constexpr int NSImageCacheDefault = 0;
inline constexpr int NSImageCacheNever = 3;

class NSBitmapImageRep;

class NSImageRep {
public:
    virtual ~NSImageRep() = default;
    NSSize size() const { return size_; }
    void setSize(NSSize size) { size_ = size; }
    long pixelsWide() const { return pixelsWide_; }
    long pixelsHigh() const { return pixelsHigh_; }
    // The bitmap form of this representation: itself for a bitmap, null for any other kind.
    virtual NSBitmapImageRep* asBitmap() { return nullptr; }
    // The pixels as a new 4-sample RGBA bitmap of width × height, the representation scaled to
    // fill it; null when it cannot be drawn.
    virtual std::shared_ptr<NSBitmapImageRep> drawnBitmap(long width, long height) const = 0;

protected:
    NSSize size_{};
    long pixelsWide_ = 0;
    long pixelsHigh_ = 0;
};

class NSBitmapImageRep final : public NSImageRep {
public:
    // A bitmap of 8-bit samples with zero-filled pixels. bytesPerRow 0 means packed rows
    // (width × samples). Null for a size not in 1 … 32767, a sample count not 1, 3 or 4, other
    // sample sizes, or rows shorter than a row of pixels. The size in points is the pixel size.
    static std::shared_ptr<NSBitmapImageRep> make(long pixelsWide, long pixelsHigh, int samplesPerPixel,
                                                  NSBitmapFormat format, long bytesPerRow = 0);

    NSBitmapImageRep* asBitmap() override { return this; }
    std::shared_ptr<NSBitmapImageRep> drawnBitmap(long width, long height) const override;

    std::uint8_t* bitmapData() { return data_.data(); }
    const std::uint8_t* bitmapData() const { return data_.data(); }
    std::uint8_t* row(long y) { return data_.data() + std::size_t(y) * std::size_t(bytesPerRow_); }
    const std::uint8_t* row(long y) const {
        return data_.data() + std::size_t(y) * std::size_t(bytesPerRow_);
    }
    long bytesPerRow() const { return bytesPerRow_; }
    int samplesPerPixel() const { return samples_; }
    int bitsPerSample() const { return 8; }
    int bitsPerPixel() const { return samples_ * 8; }
    bool hasAlpha() const { return samples_ == 4; }
    bool isPlanar() const { return false; }
    NSBitmapFormat bitmapFormat() const { return format_; }
    // The pixel at (x, y) from the top as R, G, B, A premultiplied (grey spread over R, G, B;
    // a missing alpha 255).
    void rgbaAt(long x, long y, std::uint8_t out[4]) const;

private:
    NSBitmapImageRep() = default;
    int samples_ = 4;
    NSBitmapFormat format_ = 0;
    long bytesPerRow_ = 0;
    std::vector<std::uint8_t> data_;
};

// A picture handle's bytes, kept as a copy; its frame gives the size.
class NSPICTImageRep final : public NSImageRep {
public:
    // Null for a null handle or one whose frame is empty.
    static std::shared_ptr<NSPICTImageRep> make(PicHandle picture);
    std::shared_ptr<NSBitmapImageRep> drawnBitmap(long width, long height) const override;
    const std::vector<std::uint8_t>& data() const { return data_; }

private:
    NSPICTImageRep() = default;
    std::vector<std::uint8_t> data_;
};

class NSImage {
public:
    explicit NSImage(NSSize size = {}) : size_(size) {}
    NSSize size() const { return size_; }
    void setSize(NSSize size) { size_ = size; }
    const std::vector<std::shared_ptr<NSImageRep>>& representations() const { return reps_; }
    void addRepresentation(std::shared_ptr<NSImageRep> rep);
    int cacheMode() const { return cacheMode_; }
    void setCacheMode(int mode) { cacheMode_ = mode; }

    // The image drawn at its size in points (truncated, at least one pixel) into a new RGBA
    // bitmap, as drawing with the focus locked on the image makes it; null without a
    // representation that can be drawn.
    std::shared_ptr<NSBitmapImageRep> lockFocusBitmap() const;

    // The TIFF form of the first representation (a picture is drawn at its pixel size first);
    // nothing for an image without representations.
    std::optional<std::vector<std::uint8_t>> TIFFRepresentation() const;

    // A new image of TIFF, PNG or JPEG data: one bitmap of the decoded pixels, its size in points
    // the pixel size; null for anything else, with the reason in the log.
    static std::shared_ptr<NSImage> imageWithData(std::span<const std::uint8_t> data);
    static std::shared_ptr<NSImage> imageWithContentsOfFile(const std::filesystem::path& file);

private:
    NSSize size_;
    int cacheMode_ = NSImageCacheDefault;
    std::vector<std::shared_ptr<NSImageRep>> reps_;
};

using NSImagePtr = std::shared_ptr<NSImage>;

// A data object: bytes with a length.
class NSData {
public:
    NSData() = default;
    explicit NSData(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    const std::uint8_t* bytes() const { return bytes_.data(); }
    std::uint8_t* mutableBytes() { return bytes_.data(); }
    std::size_t length() const { return bytes_.size(); }
    std::span<const std::uint8_t> span() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

using NSDataPtr = std::shared_ptr<NSData>;

struct tiff;

namespace q7n::cocoa {

// The one place libtiff's messages go: kept for the caller during the calls below, dropped
// otherwise, never printed. Every user of the library installs it first.
void installTiffHandlers();

// The bitmap's TIFF encoding (RGB, or RGBA with its alpha marked premultiplied or not as the
// bitmap's format says; alpha-first samples are stored alpha last, as TIFF has it).
std::optional<std::vector<std::uint8_t>> encodeTiff(const NSBitmapImageRep& rep);
// A bitmap decoded from TIFF data: 1 sample for 8-bit grey, 3 samples for other pictures without
// alpha, else 4 samples, R, G, B, A, premultiplied when the file's alpha is, not otherwise. Null for damaged
// data, with the library's reason in error.
std::shared_ptr<NSBitmapImageRep> decodeTiff(std::span<const std::uint8_t> data, std::string* error);
// Whether the open TIFF's current picture is one its data could hold: the bytes of its strips (or
// tiles) that lie within the data's first `size` bytes, each byte counted once, must be able to
// give every pixel its header declares at the densest coding of its compression scheme. Every
// TIFF reader asks this before it allocates the pixels.
bool tiffDataCanHold(struct tiff* tif, std::uint64_t size);
// Whether picture data of the formats a picture file may hold could give the frame its header
// declares, judged by its content: TIFF by the rule above, PNG, JPEG, GIF and BMP by those of
// image_codecs.h. True for data of any other kind, which its own reader judges. A reader that
// hands a file's bytes to a decoder that allocates from the header alone asks this first.
bool pictureDataCanHold(std::span<const std::uint8_t> data);
// Writes bytes to the file through a hidden file in the same folder and a rename; false (the old
// file untouched) when any step fails, with the reason in error.
bool writeFileReplacing(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                        std::string* error);

} // namespace q7n::cocoa
