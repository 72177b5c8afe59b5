// PNG through libpng's simplified interface, JPEG through libjpeg (compressed into the block
// destination of jpeg_blocks.h) with an error manager that returns to the caller instead of
// ending the process.
#include "platform/toolbox/image_codecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <png.h>

#include <jpeglib.h>

#include "platform/toolbox/frame_limits.h"
#include "platform/toolbox/jpeg_blocks.h"

namespace q7n::codec {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool isIendAt(std::span<const std::uint8_t> d, std::size_t at) {
    return at + kPngIendSize == d.size() && be32(&d[at]) == 0 && std::memcmp(&d[at + 4], "IEND", 4) == 0;
}

// Offset just past the last chunk before IEND, walking chunk lengths from the signature; nothing
// when a length runs past the data.
std::optional<std::size_t> endOfChunksBeforeIend(std::span<const std::uint8_t> d) {
    std::size_t at = 8;
    while (at + 8 <= d.size()) {
        if (std::memcmp(&d[at + 4], "IEND", 4) == 0) return at;
        const std::uint64_t next = std::uint64_t(at) + 12 + be32(&d[at]);
        if (next > d.size()) return std::nullopt;
        at = std::size_t(next);
        // The marks sit between the last chunk and IEND: a "chunk" that starts there is not one.
        if (at + 2 + kPngIendSize == d.size() && isIendAt(d, at + 2)) return at;
    }
    return at <= d.size() ? std::optional<std::size_t>(at) : std::nullopt;
}

// The most bytes deflate makes of one byte of its stream (a run at its densest coding).
constexpr std::uint64_t kDeflateMostExpansion = 1032;

// The size a PNG stream's header claims, and the bytes of its rows with their filter bytes;
// nothing for a stream without a header or with an unknown colour type.
struct PngHeader {
    std::uint64_t width = 0, height = 0, rowBytes = 0;
};
std::optional<PngHeader> pngHeader(std::span<const std::uint8_t> d) {
    if (d.size() < 29 || std::memcmp(&d[12], "IHDR", 4) != 0) return std::nullopt;
    PngHeader h;
    h.width = be32(&d[16]);
    h.height = be32(&d[20]);
    const unsigned depth = d[24], colourType = d[25];
    unsigned channels = 0;
    switch (colourType) {
    case 0:
        channels = 1;
        break; // grey
    case 2:
        channels = 3;
        break; // RGB
    case 3:
        channels = 1;
        break; // palette index
    case 4:
        channels = 2;
        break; // grey and alpha
    case 6:
        channels = 4;
        break; // RGBA
    default:
        return std::nullopt;
    }
    h.rowBytes = 1 + (h.width * depth * channels + 7) / 8;
    return h;
}

// Whether the frame is within the limit and the stream's image data could hold its rows at
// deflate's densest coding.
bool pngImageDataCanHold(std::span<const std::uint8_t> d, const PngHeader& h) {
    if (!frameWithinLimit(std::int64_t(h.width), std::int64_t(h.height))) return false;
    std::uint64_t imageData = 0;
    for (std::size_t at = 8; at + 8 <= d.size();) {
        const std::uint64_t length = be32(&d[at]);
        // Only the bytes present count: a chunk's length is as much a claim as the header's size.
        if (std::memcmp(&d[at + 4], "IDAT", 4) == 0)
            imageData += std::min<std::uint64_t>(length, d.size() - (at + 8));
        at = std::size_t(std::min<std::uint64_t>(d.size(), at + 12 + length));
    }
    return imageData * kDeflateMostExpansion >= h.rowBytes * h.height;
}

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
unsigned le16(const std::uint8_t* p) {
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

// LZW at its densest: a 12-bit code stands for a string of up to 4,096 pixels.
constexpr std::uint64_t kGifMostPixelsPerByte = 4096 * 8 / 12 + 1;
// A run of a run-length BMP row: a count byte and a value byte give up to 255 pixels.
constexpr std::uint64_t kBmpRunMostPixelsPerByte = 255 / 2 + 1;

bool gifFrameFits(std::uint64_t width, std::uint64_t height, std::size_t bytes) {
    return frameWithinLimit(std::int64_t(width), std::int64_t(height)) &&
           width * height <= bytes * kGifMostPixelsPerByte;
}

} // namespace

bool pngDataCanHold(std::span<const std::uint8_t> data) {
    if (!hasPngSignature(data)) return false;
    const std::vector<std::uint8_t> plain = withoutPngMarks(data);
    const auto header = pngHeader(plain);
    return header && pngImageDataCanHold(plain, *header);
}

bool jpegStreamCanHold(std::span<const std::uint8_t> d) {
    if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    for (std::size_t at = 2; at + 4 <= d.size();) {
        if (d[at] != 0xFF) return false;
        const std::uint8_t marker = d[at + 1];
        if (marker == 0xFF) {
            ++at; // a fill byte before the marker
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2; // markers without a segment
            continue;
        }
        const std::size_t length = std::size_t(d[at + 2]) << 8 | d[at + 3];
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > d.size()) return false;
            const unsigned lines = unsigned(d[at + 5]) << 8 | d[at + 6];
            const unsigned samples = unsigned(d[at + 7]) << 8 | d[at + 8];
            const bool sequentialHuffman = marker == 0xC0 || marker == 0xC1 || marker == 0xC3;
            return frameWithinLimit(samples, lines) &&
                   jpegDataCanHold(samples, lines, d.size(), sequentialHuffman);
        }
        // A scan or the end before any frame header: there is no frame to make.
        if (marker == 0xDA || marker == 0xD9 || length < 2) return false;
        at += 2 + length;
    }
    return false;
}

bool gifDataCanHold(std::span<const std::uint8_t> d) {
    if (d.size() < 13 || (std::memcmp(d.data(), "GIF87a", 6) != 0 && std::memcmp(d.data(), "GIF89a", 6) != 0))
        return false;
    if (!gifFrameFits(le16(&d[6]), le16(&d[8]), d.size())) return false;
    std::size_t at = 13;
    if (d[10] & 0x80) at += 3u << ((d[10] & 7) + 1); // the global colour table
    // Extensions are passed over by their sub-blocks until the first image.
    while (at < d.size() && d[at] == 0x21) {
        at += 2;
        while (at < d.size() && d[at] != 0) at += 1 + std::size_t(d[at]);
        ++at;
    }
    if (at >= d.size() || d[at] != 0x2C) return true; // no image: nothing more to make
    if (at + 10 > d.size()) return false;
    return gifFrameFits(le16(&d[at + 5]), le16(&d[at + 7]), d.size() - at);
}

bool bmpDataCanHold(std::span<const std::uint8_t> d) {
    if (d.size() < 26 || d[0] != 'B' || d[1] != 'M') return false;
    const std::uint32_t header = le32(&d[14]);
    std::int64_t width = 0, height = 0;
    unsigned bits = 0;
    std::uint32_t compression = 0;
    if (header == 12) {
        width = le16(&d[18]);
        height = le16(&d[20]);
        bits = le16(&d[24]);
    } else if (header >= 40 && d.size() >= 34) {
        width = std::int32_t(le32(&d[18]));
        height = std::int32_t(le32(&d[22]));
        bits = le16(&d[28]);
        compression = le32(&d[30]);
    } else {
        return false;
    }
    height = height < 0 ? -height : height; // a negative height runs top down
    if (!frameWithinLimit(width, height)) return false;
    const std::uint32_t offset = le32(&d[10]);
    const std::uint64_t pixelBytes = offset < d.size() ? d.size() - offset : 0;
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    switch (compression) {
    case 0: // plain rows, each padded to four bytes
    case 3: // bit fields
    case 6:
        return (std::uint64_t(width) * bits + 31) / 32 * 4 * std::uint64_t(height) <= pixelBytes;
    case 1: // run-length coded, 8 or 4 bits a pixel
    case 2:
        return pixels <= pixelBytes * kBmpRunMostPixelsPerByte;
    default: // JPEG or PNG inside: their own decoders judge them
        return true;
    }
}

std::optional<std::size_t> pngMarkOffset(std::span<const std::uint8_t> data) {
    if (!hasPngSignature(data) || data.size() < 8 + 2 + kPngIendSize) return std::nullopt;
    const std::size_t marks = data.size() - kPngIendSize - 2;
    if (!isIendAt(data, marks + 2)) return std::nullopt;
    auto end = endOfChunksBeforeIend(data);
    if (!end || *end != marks) return std::nullopt;
    return marks;
}

std::vector<std::uint8_t> withoutPngMarks(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out(data.begin(), data.end());
    if (auto at = pngMarkOffset(data))
        out.erase(out.begin() + std::ptrdiff_t(*at), out.begin() + std::ptrdiff_t(*at) + 2);
    return out;
}

std::vector<std::uint8_t> withPngMarkRoom(std::span<const std::uint8_t> plainPng) {
    std::vector<std::uint8_t> out(plainPng.begin(), plainPng.end());
    if (out.size() < kPngIendSize) return out;
    out.insert(out.end() - std::ptrdiff_t(kPngIendSize), 2, std::uint8_t(0));
    return out;
}

std::optional<ArgbImage> decodePng(std::span<const std::uint8_t> data) {
    if (!hasPngSignature(data)) return std::nullopt;
    const std::vector<std::uint8_t> plain = withoutPngMarks(data);
    const auto header = pngHeader(plain);
    if (!header) return std::nullopt;
    if (!pngImageDataCanHold(plain, *header)) {
        reportRefusedFrame("PNG", std::int64_t(header->width), std::int64_t(header->height), plain.size());
        return std::nullopt;
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, plain.data(), plain.size())) {
        png_image_free(&img);
        return std::nullopt;
    }
    if (!frameWithinLimit(img.width, img.height)) {
        png_image_free(&img);
        return std::nullopt;
    }
    img.format = PNG_FORMAT_ARGB;
    ArgbImage out(long(img.width), long(img.height));
    if (!png_image_finish_read(&img, nullptr, out.pixels.data(), png_int_32(out.width * 4), nullptr)) {
        png_image_free(&img);
        return std::nullopt;
    }
    png_image_free(&img);
    return out;
}

std::optional<std::vector<std::uint8_t>> encodePng(const ArgbImage& image) {
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxImageSide ||
        image.height > kMaxImageSide ||
        image.pixels.size() < std::size_t(image.width) * std::size_t(image.height) * 4)
        return std::nullopt;
    bool opaque = true;
    for (std::size_t i = 0; i < image.pixels.size() && opaque; i += 4) opaque = image.pixels[i] == 255;
    std::vector<std::uint8_t> rgb;
    const void* buffer = image.pixels.data();
    png_int_32 stride = png_int_32(image.width * 4);
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(image.width);
    img.height = png_uint_32(image.height);
    img.format = PNG_FORMAT_ARGB;
    if (opaque) {
        rgb.resize(std::size_t(image.width) * std::size_t(image.height) * 3);
        for (std::size_t i = 0, j = 0; j < rgb.size(); i += 4, j += 3) {
            rgb[j] = image.pixels[i + 1];
            rgb[j + 1] = image.pixels[i + 2];
            rgb[j + 2] = image.pixels[i + 3];
        }
        buffer = rgb.data();
        stride = png_int_32(image.width * 3);
        img.format = PNG_FORMAT_RGB;
    }
    // One pass into room for the largest stream the image can give; the pages past the stream's
    // end are never touched.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(img);
    std::unique_ptr<std::uint8_t[]> room(new (std::nothrow) std::uint8_t[size]);
    if (!room || !png_image_write_to_memory(&img, room.get(), &size, 0, buffer, stride, nullptr) ||
        size == 0) {
        png_image_free(&img);
        return std::nullopt;
    }
    png_image_free(&img);
    return std::vector<std::uint8_t>(room.get(), room.get() + size);
}

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
void jpegSilent(j_common_ptr) {}

// The decoding proper, free of C++ objects with destructors between setjmp and longjmp.
bool decodeJpegInto(const std::uint8_t* data, std::size_t size, ArgbImage* out) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.output_message = jpegSilent;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_EXT_ARGB;
    // A header that claims more pixels than the stream could code is damaged.
    if (!frameWithinLimit(cinfo.image_width, cinfo.image_height) ||
        !jpegDataCanHold(cinfo.image_width, cinfo.image_height, size,
                         !cinfo.progressive_mode && !cinfo.arith_code)) {
        reportRefusedFrame("JPEG", cinfo.image_width, cinfo.image_height, size);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    out->width = long(cinfo.image_width);
    out->height = long(cinfo.image_height);
    out->pixels.assign(std::size_t(out->width) * std::size_t(out->height) * 4, 0);
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->row(long(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The output lands in the block destination; out is sized and filled once the data are complete.
bool encodeJpegInto(const ArgbImage& image, int quality, std::vector<std::uint8_t>* out) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.output_message = jpegSilent;
    if (setjmp(err.jump)) {
        jpeg_memory_destroy(&cinfo);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_memory_dest(&cinfo);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_ARGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.row(long(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    const long total = jpeg_memory_writesize(&cinfo);
    bool filled = false;
    try {
        out->resize(std::size_t(total));
        filled = total > 0;
    } catch (const std::bad_alloc&) {
        out->clear();
    }
    if (filled) jpeg_memory_fillbuffer(&cinfo, out->data(), total);
    jpeg_memory_destroy(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return filled;
}

} // namespace

std::optional<ArgbImage> decodeJpeg(std::span<const std::uint8_t> data) {
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
    ArgbImage out;
    if (!decodeJpegInto(data.data(), data.size(), &out)) return std::nullopt;
    return out;
}

std::optional<std::vector<std::uint8_t>> encodeJpeg(const ArgbImage& image, int quality) {
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxImageSide ||
        image.height > kMaxImageSide ||
        image.pixels.size() < std::size_t(image.width) * std::size_t(image.height) * 4)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    if (!encodeJpegInto(image, quality < 1 ? 1 : quality > 100 ? 100 : quality, &out)) return std::nullopt;
    return out;
}

} // namespace q7n::codec
