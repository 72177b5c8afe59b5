// Bitmap images: representations, their TIFF form, and damaged data.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/not_yet.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "tests/support/test_support.h"

namespace {

// Exercises bitmap representations, their TIFF encoding and decoding, the refusal of damaged or
// overstated data, file replacement and drawing of pictures. Most tests build a small image with
// computed bytes, pass it through the code under test and compare pixels or sizes. For bad input,
// one group cuts or patches good TIFF bytes, and another writes real files with libtiff and then
// raises their declared height. Diagnostic lines are gathered in one shared string through a line
// sink, which has to be installed before the decoding and removed afterwards.
std::shared_ptr<NSBitmapImageRep> patternRep(long w, long h, int samples, NSBitmapFormat format) {
    auto rep = NSBitmapImageRep::make(w, h, samples, format);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w * samples; ++x) rep->row(y)[x] = std::uint8_t(y * 31 + x * 7 + 3);
    return rep;
}

// Shared by the whole file because the sink is a plain function; clear it before each decode whose
// message matters.
std::string said;
void collect(std::string_view line) {
    said += std::string(line) + "\n";
}

} // namespace

TEST(BitmapImage, RepresentationsRefuseImpossibleLayouts) {
    struct Case {
        long w, h;
        int samples;
        NSBitmapFormat format;
        long rowBytes;
        bool made;
    };
    // A row length of 0 asks for packed rows, w * samples. For 3 pixels of 4 samples that is 12
    // bytes, so 11 is refused as too short while 32 is accepted as padding.
    const Case cases[] = {
        {3, 2, 4, 0, 0, true},
        {3, 2, 3, 0, 0, true},
        {3, 2, 1, 0, 0, true},
        {3, 2, 2, 0, 0, false},
        {0, 2, 4, 0, 0, false},
        {3, 40000, 4, 0, 0, false},
        {3, 2, 4, 0, 11, false},
        {3, 2, 4, 0, 32, true},
        {3, 2, 4, NSBitmapFormatFloatingPointSamples, 0, false},
    };
    for (const Case& c : cases) {
        auto rep = NSBitmapImageRep::make(c.w, c.h, c.samples, c.format, c.rowBytes);
        EXPECT_EQ(bool(rep), c.made) << c.w << "x" << c.h << " " << c.samples << " " << c.rowBytes;
        if (rep) {
            EXPECT_EQ(rep->bytesPerRow(), c.rowBytes ? c.rowBytes : c.w * c.samples);
        }
    }
}

TEST(BitmapImage, TiffFormKeepsEverySampleLayout) {
    struct Case {
        int samples;
        NSBitmapFormat format;
        int decodedSamples;
        NSBitmapFormat decodedFormat;
    };
    // Alpha-first bitmaps come back alpha last, as TIFF stores them.
    const Case cases[] = {
        {3, 0, 3, 0},
        {4, 0, 4, 0},
        {4, NSBitmapFormatAlphaNonpremultiplied, 4, NSBitmapFormatAlphaNonpremultiplied},
        {4, NSBitmapFormatAlphaFirst, 4, 0},
        {1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        auto rep = patternRep(5, 3, c.samples, c.format);
        NSImage image(rep->size());
        image.addRepresentation(rep);
        const auto tiff = image.TIFFRepresentation();
        ASSERT_TRUE(tiff) << c.samples;
        std::string error;
        auto back = q7n::cocoa::decodeTiff(*tiff, &error);
        ASSERT_TRUE(back) << error;
        // The layout and size checks are assertions, because the pixel loop below is meaningful
        // only when both bitmaps have the same shape.
        ASSERT_EQ(back->samplesPerPixel(), c.decodedSamples);
        EXPECT_EQ(back->bitmapFormat(), c.decodedFormat);
        ASSERT_EQ(back->pixelsWide(), 5);
        ASSERT_EQ(back->pixelsHigh(), 3);
        for (long y = 0; y < 3; ++y)
            for (long x = 0; x < 5; ++x) {
                std::uint8_t a[4], b[4];
                // rgbaAt hands out both pixels in one channel order, so an alpha-first source can
                // be compared with its alpha-last copy.
                rep->rgbaAt(x, y, a);
                back->rgbaAt(x, y, b);
                EXPECT_EQ(std::memcmp(a, b, 4), 0) << c.samples << " " << c.format << " at " << x << "," << y;
            }
    }
    // An image without representations has nothing to encode.
    EXPECT_FALSE(NSImage().TIFFRepresentation());
}

TEST(BitmapImage, DamagedDataGiveNoImageAndSayWhy) {
    auto rep = patternRep(40, 30, 3, 0);
    NSImage image(rep->size());
    image.addRepresentation(rep);
    const std::vector<std::uint8_t> good = *image.TIFFRepresentation();
    q7n::setLineSink(collect);
    std::vector<std::vector<std::uint8_t>> damaged;
    // The first two cuts fall inside the eight-byte TIFF header, before or within the directory
    // offset; the last loses only the final 20 bytes.
    for (std::size_t cut : {std::size_t(2), std::size_t(7), std::size_t(200), good.size() - 20})
        damaged.emplace_back(good.begin(), good.begin() + long(cut));
    damaged.push_back(good);
    damaged.back()[4] = 0xF0;                                     // directory offset beyond the data
    damaged.push_back({'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF}); // a directory of 65535 entries, cut
    damaged.push_back({0x01, 0x02, 0x03, 0x04, 0x05});            // no image format at all
    for (const auto& d : damaged) {
        // Without this, a message from an earlier item would satisfy the check that this one was
        // reported.
        said.clear();
        EXPECT_FALSE(NSImage::imageWithData(d)) << d.size();
        EXPECT_FALSE(said.empty()) << d.size();
    }
    // The sink outlives the test unless it is removed, and later tests would go on filling the
    // string.
    q7n::setLineSink(nullptr);
    // The good data still decode: decoding copies, it never changes its input.
    auto back = NSImage::imageWithData(good);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size().width, 40);
}

namespace {

// A flat picture, the densest its compression can code, as one strip of a TIFF file.
std::vector<std::uint8_t> flatTiff(const std::filesystem::path& file, std::uint16_t compression) {
    // CCITT group 4 codes only one-bit samples, so it gets a bilevel picture with rows of 64
    // bytes; the others get three 8-bit samples and rows of 1536 bytes.
    const bool bilevel = compression == COMPRESSION_CCITTFAX4;
    const std::uint32_t w = 512, h = 512;
    const std::uint16_t samples = bilevel ? 1 : 3;
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    // The expectation above records a failure but does not leave the function. The empty result
    // then stops the calling test at its own assertion.
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // One strip for all the lines is what withLines relies on when it patches a single height and
    // strip length.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    // The scanline size follows from the width, depth and samples, so those fields must be set
    // first.
    std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(tif)), bilevel ? 0 : 0x80);
    for (std::uint32_t y = 0; y < h; ++y) EXPECT_GE(TIFFWriteScanline(tif, row.data(), y, 0), 0);
    // Closing writes out the directory, so the file can be read back only after this.
    TIFFClose(tif);
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The same file declaring `lines` lines in its one strip (a short, or a long where the writer
// stored one).
std::vector<std::uint8_t> withLines(std::vector<std::uint8_t> tiff, std::uint32_t lines) {
    // The shifts below read little-endian numbers, which the mark 'I' announces.
    EXPECT_EQ(tiff[0], 'I');
    auto u16 = [&](std::size_t at) { return unsigned(tiff[at] | tiff[at + 1] << 8); };
    const std::size_t ifd = tiff[4] | tiff[5] << 8 | tiff[6] << 16 | std::size_t(tiff[7]) << 24;
    for (unsigned i = 0; i < u16(ifd); ++i) {
        // A directory is a two-byte count followed by entries of 12 bytes: tag at 0, type at 2,
        // count at 4 and value at 8.
        const std::size_t entry = ifd + 2 + 12 * i;
        // Height and rows per strip change together, so the file still describes one strip that
        // covers the picture.
        if (u16(entry) != TIFFTAG_IMAGELENGTH && u16(entry) != TIFFTAG_ROWSPERSTRIP) continue;
        const int bytes = u16(entry + 2) == TIFF_SHORT ? 2 : 4;
        // Lowest byte first: 30000 is 0x7530, stored as 0x30, 0x75, and as two more zero bytes in
        // a long.
        for (int k = 0; k < bytes; ++k) tiff[entry + 8 + std::size_t(k)] = std::uint8_t(lines >> (8 * k));
    }
    return tiff;
}

} // namespace

// Every compression at its densest: the flat picture decodes, and the same strip declared as
// 30,000 lines is refused for its data before a pixel is allocated.
TEST(BitmapImage, TiffHeadersClaimingMoreThanTheirDataCanHoldAreRefused) {
    q7n::test::TempRoot root;
    const struct {
        const char* what;
        std::uint16_t compression;
    } cases[] = {{"none", COMPRESSION_NONE}, {"PackBits", COMPRESSION_PACKBITS},
                 {"LZW", COMPRESSION_LZW},   {"deflate", COMPRESSION_ADOBE_DEFLATE},
                 {"JPEG", COMPRESSION_JPEG}, {"CCITT group 4", COMPRESSION_CCITTFAX4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto flat = flatTiff(root.path() / "flat.tiff", c.compression);
        ASSERT_FALSE(flat.empty());
        std::string error;
        // The unpatched file must decode first; otherwise the refusal below could come from the
        // compression and not from the line count.
        auto rep = q7n::cocoa::decodeTiff(flat, &error);
        ASSERT_TRUE(rep) << error;
        EXPECT_EQ(rep->pixelsHigh(), 512);

        error.clear();
        // For the RGB cases 30000 lines of 1536 bytes claim 46,080,000 bytes, against 786,432 for
        // the real 512 lines.
        EXPECT_FALSE(q7n::cocoa::decodeTiff(withLines(flat, 30000), &error));
        // The wording is checked so that a refusal for another reason, such as a decoding error,
        // does not pass.
        EXPECT_NE(error.find("cannot hold"), std::string::npos) << error;
        // The same judgement for readers of picture files that decode by themselves.
        EXPECT_TRUE(q7n::cocoa::pictureDataCanHold(flat));
        EXPECT_FALSE(q7n::cocoa::pictureDataCanHold(withLines(flat, 30000)));
    }
    // Data of no known picture kind are let through: the judgement refuses only what it can show
    // to be overstated.
    const std::string text = "not a picture of any kind";
    EXPECT_TRUE(
        q7n::cocoa::pictureDataCanHold({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
}

TEST(BitmapImage, WritingReplacesAFileOnlyWhenComplete) {
    q7n::test::TempRoot root;
    const auto file = root.path() / "out.tiff";
    const std::vector<std::uint8_t> first(100, 1), second(50, 2);
    std::string error;
    ASSERT_TRUE(q7n::cocoa::writeFileReplacing(file, first, &error)) << error;
    // The second content is shorter, so a size of 50 shows that nothing of the first 100 bytes
    // remains.
    ASSERT_TRUE(q7n::cocoa::writeFileReplacing(file, second, &error)) << error;
    EXPECT_EQ(std::filesystem::file_size(file), 50u);
    // A folder in the way of the file: the rename fails and nothing is left behind.
    std::filesystem::create_directory(root.path() / "dir.tiff");
    std::ofstream(root.path() / "dir.tiff" / "inside") << "x";
    EXPECT_FALSE(q7n::cocoa::writeFileReplacing(root.path() / "dir.tiff", first, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::exists(root.path() / "dir.tiff" / "inside"));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(root.path())) ++entries;
    // The two are out.tiff and dir.tiff; a temporary file left by the failed write would make a
    // third.
    EXPECT_EQ(entries, 2) << "no hidden file stays behind";
    // A missing parent folder is a failure; it is not created.
    EXPECT_FALSE(q7n::cocoa::writeFileReplacing(root.path() / "missing" / "x.tiff", first, &error));
}

TEST(BitmapImage, PicturesAndScaledBitmapsDrawIntoBitmaps) {
    // A picture handle of PNG data stands for any picture the system keeps.
    q7n::codec::ArgbImage argb(3, 2);
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 3; ++x) {
            // Pixels are alpha first here: red is 10 * x, green 10 * y and blue 5, so a pixel's
            // colour tells its place.
            std::uint8_t* p = argb.row(y) + 4 * x;
            p[0] = 255, p[1] = std::uint8_t(10 * x), p[2] = std::uint8_t(10 * y), p[3] = 5;
        }
    const auto png = *q7n::codec::encodePng(argb);
    Handle h = nullptr;
    ASSERT_EQ(PtrToHand(png.data(), &h, long(png.size())), noErr);
    auto rep = NSPICTImageRep::make(reinterpret_cast<PicHandle>(h));
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->pixelsWide(), 3);
    // A picture representation is not a bitmap and has to be drawn to get pixels.
    EXPECT_FALSE(rep->asBitmap());
    NSImage image(NSMakeSize(6, 4)); // shown at twice its size
    image.addRepresentation(rep);
    auto drawn = image.lockFocusBitmap();
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->pixelsWide(), 6);
    // Pixel (5, 3) of the doubled drawing comes from source pixel (2, 1), so red is 20 and green
    // 10. The drawn rows have alpha last, hence offset 3.
    EXPECT_EQ(drawn->row(3)[5 * 4 + 0], 20);
    EXPECT_EQ(drawn->row(3)[5 * 4 + 1], 10);
    EXPECT_EQ(drawn->row(3)[5 * 4 + 3], 255);
    // Its TIFF form is the picture at its own pixel size.
    auto tiff = image.TIFFRepresentation();
    ASSERT_TRUE(tiff);
    auto decoded = NSImage::imageWithData(*tiff);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size().width, 3);
    // The representation was made from this handle, so it is disposed of only after the last
    // drawing and encoding.
    DisposeHandle(h);
    EXPECT_FALSE(NSPICTImageRep::make(nullptr));
}
