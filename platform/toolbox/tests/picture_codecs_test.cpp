// The picture codecs: PNG with and without the mark bytes, PackBits, PICT version 2 written and
// read back, damaged streams; the toolbox's picture recording and drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>

#include "platform/base/not_yet.h"
#include "platform/system/byte_order.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pict_codec.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/tests/qd_test_world.h"

namespace {

using q7n::codec::ArgbImage;

// A picture with every kind of pixel: gradients, a constant run (for PackBits) and varied alpha.
ArgbImage pattern(long w, long h, bool opaque) {
    // Pixels are four bytes in the order alpha, red, green, blue. The varied alpha runs from 40 to
    // 239, so it is neither fully transparent nor opaque, and a codec that drops alpha shows up in
    // the comparison.
    ArgbImage img(w, h);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            UInt8* p = img.row(y) + x * 4;
            p[0] = opaque ? 255 : UInt8(40 + (x * 7 + y) % 200);
            p[1] = UInt8(x * 13 + y);
            // Green is constant over the left half, which gives PackBits a run to shorten, and
            // changes by row in the right half. At width 1, w / 2 is 0, so the constant part
            // vanishes.
            p[2] = x < w / 2 ? UInt8(90) : UInt8(y * 5);
            p[3] = UInt8((x ^ y) * 3);
        }
    return img;
}

// Follows one stream through making room for the marks, finding them, changing one, decoding and
// stripping. Pixels and the original bytes must come back unchanged.
TEST(PngCodec, MarkBytesAreFoundSkippedAndPutBack) {
    const ArgbImage img = pattern(9, 5, false);
    auto plain = q7n::codec::encodePng(img);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(q7n::codec::pngMarkOffset(*plain));
    auto marked = q7n::codec::withPngMarkRoom(*plain);
    ASSERT_EQ(marked.size(), plain->size() + 2);
    auto at = q7n::codec::pngMarkOffset(marked);
    ASSERT_TRUE(at);
    // The closing IEND chunk takes 12 bytes (length, type and CRC, 4 each, no data). An offset of
    // size - 14 therefore puts the two mark bytes directly before it.
    EXPECT_EQ(*at, marked.size() - 14);
    // The marks may hold anything: the decoder never sees them.
    marked[*at] = 0x03;
    for (const auto& data : {*plain, marked}) {
        auto back = q7n::codec::decodePng(data);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixels, img.pixels);
    }
    // One mark byte was set to 0x03 above, so stripping must go by position and not by the value
    // the marks hold.
    EXPECT_EQ(q7n::codec::withoutPngMarks(marked), *plain);
}

// The inputs are nothing at all, the bare 8-byte signature, half a file, the start of a JPEG, and
// a whole PNG with one byte flipped. Decoding must report failure for every one.
TEST(PngCodec, DamagedOrForeignDataDoesNotDecode) {
    auto png = *q7n::codec::encodePng(pattern(4, 4, true));
    std::vector<std::vector<UInt8>> bad = {
        {},
        {png.begin(), png.begin() + 8},
        {png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2)},
        {0xFF, 0xD8, 0xFF, 0x00},
    };
    // The signature takes 8 bytes and the IHDR chunk 25, so the next chunk starts at 33 and byte
    // 40 is the last letter of its type. The earlier entries of the list are copies and keep the
    // undamaged bytes.
    png[40] ^= 0xFF; // IDAT damaged
    bad.push_back(png);
    for (const auto& b : bad) EXPECT_FALSE(q7n::codec::decodePng(b)) << b.size();
    // Entry 3 starts like a JPEG but stops at once, so the JPEG decoder must refuse it as well.
    // The push_back above appended at the end and left this index valid.
    EXPECT_FALSE(q7n::codec::decodeJpeg(bad[3]));
}

// The shapes cover an empty row, a single byte, the shortest run, a row without runs, a long run
// and a mixture. One PackBits run spans at most 128 bytes, so 300 equal bytes need three: 128 +
// 128 + 44.
TEST(PackBits, RoundTripsRowsOfEveryShape) {
    const std::vector<std::vector<UInt8>> rows = {
        {}, {7}, {1, 1}, {1, 2, 3}, std::vector<UInt8>(300, 9), {5, 5, 5, 1, 2, 3, 3, 3, 3, 4},
    };
    for (const auto& row : rows) {
        auto packed = q7n::pict::packBits(row);
        // The unpacked length is not stored in PackBits data, so the reader must be given the
        // exact size it has to fill.
        std::vector<UInt8> out(row.size());
        std::size_t used = 0;
        ASSERT_TRUE(q7n::pict::unpackBits(packed, &used, out.data(), out.size()));
        EXPECT_EQ(out, row);
        // The count of consumed bytes must match exactly, because a caller reading several rows
        // from one stream finds the next row by it.
        EXPECT_EQ(used, packed.size());
    }
    // A count byte of 5 announces 6 literal bytes, but only 2 follow. The output has room for 6,
    // so the failure can come only from the short input.
    const std::vector<UInt8> truncated = {5, 1, 2};
    UInt8 out[6];
    EXPECT_FALSE(q7n::pict::unpackBits(truncated, nullptr, out, 6));
}

// One way of writing a picture, with the width that brings it about. Where keepsAlpha is false,
// the alpha read back must be 255 whatever was written.
struct PictCase {
    const char* name;
    q7n::pict::DirectPacking packing;
    long width;
    bool keepsAlpha;
};

class PictRoundTrip : public ::testing::TestWithParam<PictCase> {};

// Encodes a 7-row image, checks the header fields on the raw bytes, then decodes and compares
// pixel by pixel.
TEST_P(PictRoundTrip, WrittenAndReadBackPixelEqual) {
    const PictCase& c = GetParam();
    // Rect lists top, left, bottom, right, so this frame is 17 - 10 = 7 rows high and c.width
    // wide. Its corner is off the origin so that a decoder mixing up frame and image coordinates
    // is noticed.
    const Rect frame{10, 20, 17, short(20 + c.width)};
    const ArgbImage img = pattern(c.width, 7, false);
    auto pict = q7n::pict::encodeDirectBits(img, frame, c.packing);
    ASSERT_TRUE(pict);
    EXPECT_TRUE(q7n::pict::hasVersion2Header(*pict));
    // The first word of a picture holds the low 16 bits of its size, hence the cast before
    // comparing.
    EXPECT_EQ(q7n::getBE16(pict->data()), UInt16(pict->size()));
    auto f = q7n::pict::pictureFrame(*pict);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->top == 10 && f->left == 20 && f->bottom == 17 && f->right == frame.right);
    auto back = q7n::pict::decode(*pict);
    ASSERT_TRUE(back);
    // A wrong width must stop the test here, since the loops below index the decoded rows by
    // c.width.
    ASSERT_EQ(back->width, c.width);
    for (long y = 0; y < 7; ++y)
        for (long x = 0; x < c.width; ++x) {
            const UInt8* a = img.row(y) + x * 4;
            const UInt8* b = back->row(y) + x * 4;
            EXPECT_EQ(b[0], c.keepsAlpha ? a[0] : 255);
            // Compares only the three colour bytes; alpha at offset 0 has its own rule in the line
            // above.
            EXPECT_EQ(std::memcmp(a + 1, b + 1, 3), 0) << x << "," << y;
        }
}

// The widths choose the row format. At 4 bytes a pixel, width 1 gives 4 row bytes, below the 8 at
// which packing starts. Width 40 gives 160, whose packed count fits one byte, and width 90 gives
// 360, above the 250 where PICT changes to a word count. The case names become parts of the test
// names, so they must stay unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Forms, PictRoundTrip,
    ::testing::Values(PictCase{"Unpacked", q7n::pict::DirectPacking::Unpacked, 13, true},
                      PictCase{"PackBitsNarrow", q7n::pict::DirectPacking::PackBitsComponent, 1, false},
                      PictCase{"PackBitsShortCounts", q7n::pict::DirectPacking::PackBitsComponent, 40, false},
                      PictCase{"PackBitsWordCounts", q7n::pict::DirectPacking::PackBitsComponent, 90, false}),
    [](const auto& p) { return std::string(p.param.name); });

// JPEG is lossy, so a single flat colour is used: it has no edges to smear, and a tolerance of 3
// per channel is enough. Alpha must still come back as exactly 255.
TEST(PictCodec, JpegCompressedOpcodeDecodes) {
    ArgbImage flat(16, 8);
    for (std::size_t i = 0; i < flat.pixels.size(); i += 4) {
        flat.pixels[i] = 255;
        flat.pixels[i + 1] = 200;
        flat.pixels[i + 2] = 40;
        flat.pixels[i + 3] = 90;
    }
    auto pict = q7n::pict::encodeJpeg(flat, Rect{0, 0, 8, 16}, 95);
    ASSERT_TRUE(pict);
    auto back = q7n::pict::decode(*pict);
    ASSERT_TRUE(back);
    for (std::size_t i = 0; i < back->pixels.size(); i += 4) {
        EXPECT_EQ(back->pixels[i], 255);
        EXPECT_NEAR(back->pixels[i + 1], 200, 3);
        EXPECT_NEAR(back->pixels[i + 2], 40, 3);
        EXPECT_NEAR(back->pixels[i + 3], 90, 3);
    }
}

TEST(PictCodec, IndexedPackBitsRectWithColourTable) {
    // A hand-made 8 x 2 picture: one 1-bit-deep indexed map, PackBits rows under 8 bytes (raw).
    q7n::BEWriter w;
    // The size word is left at 0, so decoding must rely on the length of the data and not on this
    // field.
    w.u16(0);
    for (short v : {0, 0, 2, 8}) w.s16(v);
    // The version opcode and version 2, then the header opcode and the first word of its data.
    // That data is 24 bytes long, so 22 more follow, and the first drawing opcode lands at byte 2
    // + 8 + 8 + 22 = 40.
    for (UInt16 v : {0x0011, 0x02FF, 0x0C00, 0xFFFE}) w.u16(v);
    w.zeros(22);
    // PackBitsRect, the opcode for an indexed map. The fields after it must keep exactly this
    // order and width, since the format has no tags to find them by.
    w.u16(0x0098);
    // The high bit says that a pixel map follows and not a plain bitmap; the remaining bits are
    // the row bytes.
    w.u16(0x8000 | 2); // row bytes 2 (8 pixels of 2 bits)
    for (short v : {0, 0, 2, 8}) w.s16(v);
    w.u16(0);
    w.u16(0);
    w.u32(0);
    // Resolutions are 16.16 fixed-point numbers, so 72 dots per inch is 72 << 16.
    w.u32(72 << 16);
    w.u32(72 << 16);
    w.u16(0);
    w.u16(2); // pixel size
    w.u16(1);
    w.u16(2);
    w.zeros(12);
    w.u32(0);
    w.u16(0);
    // The table stores its number of entries less one.
    w.u16(1); // two entries
    // Each entry is an index followed by red, green and blue words: 0 is pure red, 1 is pure blue.
    for (UInt16 v : {0, 0xFFFF, 0, 0, 1, 0, 0, 0xFFFF}) w.u16(v);
    // The source and the destination rectangle are the same, so nothing is scaled; the word after
    // them is the transfer mode, 0 for a plain copy.
    for (int k = 0; k < 2; ++k)
        for (short v : {0, 0, 2, 8}) w.s16(v);
    w.u16(0);
    // Two bits a pixel: 0x55 is 01 01 01 01, four pixels of entry 1. At 2 row bytes the rows are
    // stored raw, without a count byte.
    w.u8(0x55); // pixels 1 1 1 1
    w.u8(0x00);
    w.u8(0x00); // pixels 0 ...
    // 0x05 is 00 00 01 01, so the last two pixels of the second row are entry 1. The check on
    // pixel 7 below depends on it.
    w.u8(0x05);
    w.u16(0x00FF);
    auto img = q7n::pict::decode(w.bytes());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->row(0)[3], 255); // entry 1 is blue
    EXPECT_EQ(img->row(0)[1], 0);
    EXPECT_EQ(img->row(1)[1], 255); // entry 0 is red
    EXPECT_EQ(img->row(1)[7 * 4 + 3], 255);
}

TEST(PictCodec, DamagedStreamsNeverReadPastTheirEnd) {
    auto pict = *q7n::pict::encodeDirectBits(pattern(30, 6, true), Rect{0, 0, 6, 30},
                                             q7n::pict::DirectPacking::PackBitsComponent);
    // Every truncation either fails or yields an image; none reads outside (sanitizers watch).
    for (std::size_t n = 0; n < pict.size(); n += 7) {
        std::vector<UInt8> cut(pict.begin(), pict.begin() + std::ptrdiff_t(n));
        auto img = q7n::pict::decode(cut);
        // The size word, the frame and the four words of the version 2 header take 2 + 8 + 8 = 18
        // bytes. Anything shorter cannot be recognised as a picture; longer cuts may still give a
        // partly drawn image.
        if (n < 18) {
            EXPECT_FALSE(img);
        }
    }
    auto big = pict;
    q7n::putBE16(&big[6], 0x7FFF); // frame of 32767 x 32767 is refused, not allocated
    q7n::putBE16(&big[8], 0x7FFF);
    // As a signed word this is -32767, so the height becomes 32767 + 32767 = 65534. That no longer
    // fits in 16 signed bits and must be worked out in a wider type.
    q7n::putBE16(&big[2], 0x8001);
    EXPECT_FALSE(q7n::pict::decode(big));
}

// A stream whose header claims a size: PNG (IHDR, its CRC made again), JPEG (the frame marker)
// or PICT (the frame).
std::vector<UInt8> withPngSize(std::vector<UInt8> png, UInt32 w, UInt32 h) {
    // Width and height open the IHDR data, which starts at byte 16: 8 for the signature, 4 for the
    // chunk length, 4 for its type.
    q7n::putBE32(&png[16], w);
    q7n::putBE32(&png[20], h);
    // The CRC covers the type and the data, 4 + 13 = 17 bytes from offset 12, and must be taken
    // after both sizes are written. Without it a decoder could refuse the stream for its checksum
    // and not for its size.
    q7n::putBE32(&png[29], UInt32(crc32(0, &png[12], 17)));
    return png;
}
std::vector<UInt8> withJpegSize(std::vector<UInt8> jpeg, UInt16 w, UInt16 h) {
    // Looks for the baseline frame marker FF C0. After it come 2 length bytes and 1 precision
    // byte, then height at i + 5 and width at i + 7. The loop bound keeps both writes inside the
    // data; without a marker the stream is returned unchanged.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            q7n::putBE16(&jpeg[i + 5], h);
            q7n::putBE16(&jpeg[i + 7], w);
            break;
        }
    return jpeg;
}
std::vector<UInt8> withPictFrame(std::vector<UInt8> pict, short bottom, short right) {
    // Only bottom and right are replaced, so the arguments equal height and width just for
    // pictures whose frame starts at 0,0.
    q7n::putBE16(&pict[6], UInt16(bottom));
    q7n::putBE16(&pict[8], UInt16(right));
    return pict;
}

TEST(PictCodec, NGSampleMarkIsBitZeroOfTheMarkByteOfAVersion2Picture) {
    // Builds the smallest data the check needs: the version words from byte 10 on, so that the
    // version argument lands at 16, and the mark at byte 39, the last byte of the 40-byte header.
    auto header = [](std::uint16_t version, std::uint8_t mark) {
        std::vector<std::uint8_t> d(48, 0);
        const std::uint16_t words[] = {0x0011, 0x02FF, 0x0C00, version};
        for (int i = 0; i < 4; ++i) {
            d[10 + 2 * i] = std::uint8_t(words[i] >> 8);
            d[11 + 2 * i] = std::uint8_t(words[i]);
        }
        d[39] = mark;
        return d;
    };
    EXPECT_TRUE(q7n::pict::isNGSamplePicture(header(0xFFFE, 1)));
    // A mark of 3 has bit 0 set along with bit 1 and counts; the 2 in the next check has only bit
    // 1 and does not.
    EXPECT_TRUE(q7n::pict::isNGSamplePicture(header(0xFFFF, 3)));
    EXPECT_FALSE(q7n::pict::isNGSamplePicture(header(0xFFFE, 2)));
    EXPECT_FALSE(q7n::pict::isNGSamplePicture(header(0x0000, 1)));
    auto shortData = header(0xFFFE, 1);
    // Cuts the data just before index 39, so the mark byte itself is gone and must not be read.
    shortData.resize(39);
    EXPECT_FALSE(q7n::pict::isNGSamplePicture(shortData));
    EXPECT_FALSE(q7n::pict::isNGSamplePicture({}));
}

TEST(FrameLimit, HeadersClaimingMoreThanTheLargestFrameOrTheirDataAreRefused) {
    const ArgbImage small = pattern(16, 12, true);
    const auto png = *q7n::codec::encodePng(small);
    const auto jpeg = *q7n::codec::encodeJpeg(small, 90);
    const auto pict =
        *q7n::pict::encodeDirectBits(small, Rect{0, 0, 12, 16}, q7n::pict::DirectPacking::Unpacked);
    // These two controls patch in the true size. If they decode, the refusals below come from the
    // claimed sizes and not from damage done by the helpers.
    ASSERT_TRUE(q7n::codec::decodePng(withPngSize(png, 16, 12))) << "the CRC is made again";
    ASSERT_TRUE(q7n::codec::decodeJpeg(withJpegSize(jpeg, 16, 12)));

    struct Case {
        const char* what;
        std::function<bool()> decodes;
    };
    // Two different rules are tried. A side of 30001 is refused for its length alone, while 2000 x
    // 2000 is a modest frame whose 4,000,000 pixels cannot come from data written for 16 x 12 =
    // 192.
    const Case cases[] = {
        {"PNG 30000 x 30000 in a few bytes",
         [&] { return !!q7n::codec::decodePng(withPngSize(png, 30000, 30000)); }},
        {"PNG wider than any frame", [&] { return !!q7n::codec::decodePng(withPngSize(png, 30001, 1)); }},
        {"PNG 2000 x 2000 in a few bytes",
         [&] { return !!q7n::codec::decodePng(withPngSize(png, 2000, 2000)); }},
        {"JPEG 30000 x 30000 in a few bytes",
         [&] { return !!q7n::codec::decodeJpeg(withJpegSize(jpeg, 30000, 30000)); }},
        {"JPEG wider than any frame", [&] { return !!q7n::codec::decodeJpeg(withJpegSize(jpeg, 30001, 8)); }},
        {"PICT frame 32767 x 32767", [&] { return !!q7n::pict::decode(withPictFrame(pict, 32767, 32767)); }},
        {"PICT frame 4000 x 4000 in a thousand bytes",
         [&] { return !!q7n::pict::decode(withPictFrame(pict, 4000, 4000)); }},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.decodes()) << c.what;

    // A pixel map inside the picture that claims more rows than its data holds is not drawn, and
    // not allocated: the frame stays transparent.
    auto tall = pict;
    // Steps by words, since opcodes are word aligned, up to the direct-bits opcode 0x009A. Its
    // base address is 0x000000FF, so the 0xFF at op + 5 tells it from a data word of the same
    // value.
    std::size_t op = q7n::pict::kHeaderEnd;
    while (op + 6 < tall.size() && !(q7n::getBE16(&tall[op]) == 0x009A && tall[op + 5] == 0xFF)) op += 2;
    const std::size_t bottom = op + 2 + 4 + 2 + 4; // opcode, base word, row bytes, then the bounds
    // Confirms that the walk found the map: its bottom must be the 12 rows written above.
    ASSERT_EQ(q7n::getBE16(&tall[bottom]), 12u);
    q7n::putBE16(&tall[bottom], 20000);
    auto drawn = q7n::pict::decode(tall);
    ASSERT_TRUE(drawn);
    // The frame itself is still 16 x 12 and plausible, so decoding succeeds; only the map inside
    // it is skipped, leaving zero bytes.
    EXPECT_EQ(drawn->pixels, std::vector<UInt8>(drawn->pixels.size(), 0));
}

// A chunk's length is a claim like the header's size: an image-data chunk that names more bytes
// than the stream holds counts only those it holds, and the frame is refused before its pixels
// are allocated.
std::string gRefusals;
TEST(FrameLimit, ImageDataCountsOnlyTheBytesPresent) {
    auto png = withPngSize(*q7n::codec::encodePng(pattern(16, 12, true)), 20000, 20000);
    std::size_t idat = 8;
    // A chunk is its data plus 12 bytes of length, type and CRC, so that sum leads to the next
    // one. The type sits 4 bytes into the chunk.
    while (idat + 8 <= png.size() && std::memcmp(&png[idat + 4], "IDAT", 4) != 0)
        idat += 12 + q7n::getBE32(&png[idat]);
    ASSERT_LT(idat + 8, png.size());
    q7n::putBE32(&png[idat], 0x7FFFFFFF);
    gRefusals.clear();
    // The sink has no captures, so the lines are gathered in a variable at namespace scope. It is
    // taken out again right after the call, before later tests can write into it.
    q7n::setLineSink([](std::string_view line) { gRefusals += line; });
    EXPECT_FALSE(q7n::codec::decodePng(png));
    q7n::setLineSink(nullptr);
    // A false result alone would prove little, as the changed length also upsets the chunk's
    // structure. The message shows that the size check did the refusing.
    EXPECT_NE(gRefusals.find("PNG frame 20000 x 20000 refused"), std::string::npos) << gRefusals;
}

// A one-pixel GIF whose screen and image declare width x height, and a BMP of width x height
// with `bits` bits a pixel and `compression`, holding `data` bytes of pixels.
std::vector<UInt8> gifOf(UInt16 w, UInt16 h) {
    std::vector<UInt8> g = {'G', 'I',  'F',  '8',  '9',  'a',  0, 0, 0, 0,    0x80, 0, 0,   0, 0,
                            0,   0xFF, 0xFF, 0xFF, 0x21, 0xF9, 4, 0, 0, 0,    0,    0, ',', 0, 0,
                            0,   0,    0,    0,    0,    0,    0, 2, 2, 0x44, 1,    0, ';'};
    // The size stands twice, low byte first: in the screen descriptor at 6 and in the image
    // descriptor, 5 bytes after its comma at 27. For example 5000 is 0x1388 and is stored as 88
    // 13.
    for (std::size_t at : {std::size_t(6), std::size_t(27 + 5)}) {
        g[at] = UInt8(w);
        g[at + 1] = UInt8(w >> 8);
        g[at + 2] = UInt8(h);
        g[at + 3] = UInt8(h >> 8);
    }
    return g;
}
std::vector<UInt8> bmpOf(std::int32_t w, std::int32_t h, UInt16 bits, UInt32 compression, std::size_t data) {
    // 54 bytes are the 14-byte file header and the 40-byte information header; the pixels after
    // them stay zero.
    std::vector<UInt8> b(54 + data, 0);
    auto le = [&](std::size_t at, UInt32 v, int n) {
        for (int k = 0; k < n; ++k) b[at + std::size_t(k)] = UInt8(v >> (8 * k));
    };
    b[0] = 'B';
    b[1] = 'M';
    le(2, UInt32(b.size()), 4);
    le(10, 54, 4);
    le(14, 40, 4);
    le(18, UInt32(w), 4);
    // A negative height means rows stored top down. The cast keeps its two's complement bits, so
    // -3 is written as FD FF FF FF.
    le(22, UInt32(h), 4);
    le(26, 1, 2);
    le(28, bits, 2);
    le(30, compression, 4);
    return b;
}

// The headers of the pictures the toolkit's readers decode, each against its data.
TEST(FrameLimit, PictureHeadersAreJudgedAgainstTheirData) {
    const ArgbImage small = pattern(16, 12, true);
    const auto png = *q7n::codec::encodePng(small);
    const auto jpeg = *q7n::codec::encodeJpeg(small, 90);
    // Here only the judging function runs, without decoding; holds is the answer it must give.
    struct Case {
        const char* what;
        std::vector<UInt8> data;
        bool (*judge)(std::span<const std::uint8_t>);
        bool holds;
    };
    // BMP rows are padded to 4 bytes: 5 pixels of 3 bytes are 15, padded to 16, and three rows
    // need 48, so 47 is one too few. In the run-length form a two-byte pair covers at most 255
    // pixels: 255 x 2 needs two pairs and has four, while 5000 x 5000 has one.
    const Case cases[] = {
        {"PNG as written", png, q7n::codec::pngDataCanHold, true},
        {"PNG marked", q7n::codec::withPngMarkRoom(png), q7n::codec::pngDataCanHold, true},
        {"PNG of 20000 x 20000", withPngSize(png, 20000, 20000), q7n::codec::pngDataCanHold, false},
        {"JPEG as written", jpeg, q7n::codec::jpegStreamCanHold, true},
        {"JPEG of 8000 x 8000", withJpegSize(jpeg, 8000, 8000), q7n::codec::jpegStreamCanHold, false},
        {"JPEG cut before its frame", std::vector<UInt8>(jpeg.begin(), jpeg.begin() + 40),
         q7n::codec::jpegStreamCanHold, false},
        {"GIF of one pixel", gifOf(1, 1), q7n::codec::gifDataCanHold, true},
        {"GIF of 100 x 100 in 43 bytes", gifOf(100, 100), q7n::codec::gifDataCanHold, true},
        {"GIF of 5000 x 5000 in 43 bytes", gifOf(5000, 5000), q7n::codec::gifDataCanHold, false},
        {"BMP of 5 x 3 rows", bmpOf(5, 3, 24, 0, 48), q7n::codec::bmpDataCanHold, true},
        {"BMP top down", bmpOf(5, -3, 24, 0, 48), q7n::codec::bmpDataCanHold, true},
        {"BMP one row short", bmpOf(5, 3, 24, 0, 47), q7n::codec::bmpDataCanHold, false},
        {"BMP of 5000 x 5000 in 16 bytes", bmpOf(5000, 5000, 24, 0, 16), q7n::codec::bmpDataCanHold, false},
        {"BMP run-length 255 x 2 in 4 runs", bmpOf(255, 2, 8, 1, 8), q7n::codec::bmpDataCanHold, true},
        {"BMP run-length 5000 x 5000 in 2 bytes", bmpOf(5000, 5000, 8, 1, 2), q7n::codec::bmpDataCanHold,
         false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.judge(c.data), c.holds) << c.what;
}

class ToolboxPictures : public ::testing::Test {
protected:
    // Depth 32, 20 rows of 30 pixels. As a member it is made anew for each test, so no pixels
    // carry over.
    q7n::test::TestWorld world{32, Rect{0, 0, 20, 30}};
};

TEST_F(ToolboxPictures, RecordedWorldDrawsBackPixelEqual) {
    ASSERT_TRUE(world.ok());
    world.forEach([&](int h, int v) {
        // With h up to 29 and v up to 19, red reaches 232 and green 228. Neither overflows its
        // byte, so every pixel has its own colour and a shifted picture cannot pass.
        world.setPx(h, v, 0xFF000000u | UInt32(h * 8) << 16 | UInt32(v * 12) << 8 | 77);
    });
    const Rect frame{2, 3, 12, 19};
    PicHandle pic = QDOpenPicture(&frame);
    ASSERT_TRUE(pic);
    EXPECT_EQ(QDOpenPicture(&frame), nullptr); // one recording per port
    // A comment without data in the middle of a recording must not disturb the picture.
    QDPicComment(100, 0, nullptr);
    QDClosePicture();
    Rect bounds{};
    QDGetPictureBounds(pic, &bounds);
    EXPECT_TRUE(EqualRect(&bounds, &frame));
    EXPECT_TRUE(q7n::pict::hasVersion2Header(q7n::qd::handleBytes(reinterpret_cast<Handle>(pic))));

    // Drawing now goes to this world: the picture is drawn without setting a port and looked for
    // here, while the first world keeps the expected pixels.
    q7n::test::TestWorld other{32, Rect{0, 0, 20, 30}};
    ASSERT_TRUE(other.ok());
    other.forEach([&](int h, int v) { other.setPx(h, v, 0xFFFFFFFFu); });
    QDDrawPicture(pic, &frame);
    for (int v = 0; v < 20; ++v)
        for (int h = 0; h < 30; ++h) {
            const Point pt{short(v), short(h)};
            // Inside the frame the pixels must match exactly; outside it the white must be
            // untouched, so drawing may not spill over.
            EXPECT_EQ(other.px(h, v), PtInRect(pt, &frame) ? world.px(h, v) : 0xFFFFFFFFu) << h << "," << v;
        }
    QDKillPicture(pic);
}

TEST_F(ToolboxPictures, DrawingScalesIntoSixteenBitPortsAndNeedsAPicture) {
    ASSERT_TRUE(world.ok());
    world.forEach([&](int h, int v) { world.setPx(h, v, h < 15 ? 0xFFFF0000u : 0xFF0000FFu); });
    const Rect all{0, 0, 20, 30};
    // Nothing is drawn between opening and closing. The picture holds the pixels the port shows
    // inside the frame, here red on the left and blue on the right.
    PicHandle pic = OpenPicture(&all);
    ClosePicture();
    q7n::test::TestWorld deep16{16, Rect{0, 0, 10, 10}};
    ASSERT_TRUE(deep16.ok());
    const Rect half{0, 0, 10, 10};
    QDDrawPicture(nullptr, &half); // nothing, no crash
    QDDrawPicture(pic, &half);
    // 16-bit pixels hold 5 bits a channel with the top bit clear, so full red is 0x7C00 and full
    // blue 0x001F. The 30 x 20 source shrinks to 10 x 10, and the two corners stay well away from
    // the colour border.
    EXPECT_EQ(deep16.px(0, 0), 0x7C00u);
    EXPECT_EQ(deep16.px(9, 9), 0x001Fu);
    KillPicture(pic);
}

// Drawn pictures are decoded once and kept; a picture whose bytes change in its own handle (taught
// again, undone, loaded, pasted over) must be drawn with its new pixels, never the kept ones. Partly
// transparent pixels blend over the port, opaque ones replace it, as before.
TEST_F(ToolboxPictures, KeptPixelsFollowThePictureBytes) {
    ASSERT_TRUE(world.ok());
    const ArgbImage first = pattern(30, 20, false), second = pattern(30, 20, true);
    auto pngOf = [](const ArgbImage& img) {
        auto bytes = q7n::codec::encodePng(img);
        EXPECT_TRUE(bytes);
        return bytes.value_or(std::vector<std::uint8_t>{});
    };
    const std::vector<std::uint8_t> a = pngOf(first), b = pngOf(second);
    Handle h = q7n::qd::newHandleWith(a);
    ASSERT_TRUE(h);
    auto pic = reinterpret_cast<PicHandle>(h);
    const Rect all{0, 0, 20, 30};
    auto expectDrawn = [&](const ArgbImage& img, const char* what) {
        // Repaints the same background before each draw; otherwise blending would pile up from one
        // call to the next.
        world.forEach([&](int x, int y) { world.setPx(x, y, 0xFF204060u); });
        QDDrawPicture(pic, &all);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                const UInt8* in = img.row(y) + x * 4;
                const unsigned alpha = in[0];
                const UInt8 under[4] = {0xFF, 0x20, 0x40, 0x60};
                UInt32 want = 0xFF000000u;
                for (int c = 1; c < 4; ++c) {
                    const unsigned v =
                        alpha == 0 ? under[c] : (in[c] * alpha + under[c] * (255 - alpha) + 127) / 255;
                    // Adding 127 before dividing by 255 rounds to the nearest value. With alpha
                    // 40, green 90 over 64 gives (3600 + 13760 + 127) / 255 = 68. At alpha 255 the
                    // result is the picture's own value.
                    want |= UInt32(v) << (24 - 8 * c);
                }
                if (alpha == 0) want = 0xFF204060u;
                // This ASSERT leaves only the lambda, so the later draws of the test still run
                // after a mismatch.
                ASSERT_EQ(world.px(x, y), want) << what << " at " << x << "," << y;
            }
    };
    expectDrawn(first, "first");
    expectDrawn(first, "first again");
    // Both results live until the comparison is over, so equal addresses mean one shared decoding
    // and not reused memory.
    EXPECT_EQ(q7n::qd::decodedPicture(a).get(), q7n::qd::decodedPicture(a).get()); // decoded once
    // The same handle now holds another picture.
    SetHandleSize(h, Size(b.size()));
    // The handle is dereferenced after the resize because SetHandleSize may move the block; an
    // address taken earlier could be stale.
    std::memcpy(*h, b.data(), b.size());
    expectDrawn(second, "second in the same handle");
    // And back again: both stay kept, each by its own bytes.
    SetHandleSize(h, Size(a.size()));
    std::memcpy(*h, a.data(), a.size());
    expectDrawn(first, "first put back");
    DisposeHandle(h);
    // Let go of everything kept: a picture drawn afterwards decodes again.
    q7n::qd::forgetDecodedPictures();
    EXPECT_TRUE(q7n::qd::decodedPicture(a));
    // Three bytes that are no known format give null, not an empty image.
    EXPECT_EQ(q7n::qd::decodedPicture(std::vector<std::uint8_t>{1, 2, 3}), nullptr);
}

TEST(ToolboxPictureResources, MissingResourceGivesNull) {
    EXPECT_EQ(QDGetPicture(32000), nullptr);
}

} // namespace
