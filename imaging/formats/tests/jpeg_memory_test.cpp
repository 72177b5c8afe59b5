// JPEG to and from memory: round trips at both depths, clipping, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

#include "imaging/formats/jpeg_memory.h"
#include "platform/system/alert_hook.h"
#include "tests/support/test_support.h"

namespace {

// Round-trips images between offscreen GWorlds and JPEG data in memory, and drives the in-memory
// compression destination directly. The usual path is to write pixels into a world byte by byte,
// encode it to a pointer block, decode that block into a new world, and compare bounds, pixels or
// the alerts raised. JpegWorld disposes of its world when it goes out of scope, so tests hand a
// decoded world to one by disposing of its 1 by 1 placeholder first and then replacing the
// pointer. AlertCounter collects alert messages in one static list, so only one counter may be in
// use at a time.
struct JpegWorld {
    GWorldPtr w = nullptr;
    JpegWorld(short depth, short width, short height) {
        // Rect takes top, left, bottom, right, so height comes before width.
        const Rect b{0, 0, height, width};
        EXPECT_EQ(NewGWorld(&w, depth, &b, nullptr, nullptr, 0), noErr);
    }
    ~JpegWorld() {
        if (w) DisposeGWorld(w);
    }
    PixMapHandle pm() const { return GetGWorldPixMap(w); }
    UInt8* row(int y) const {
        // Rows are found through the stored row bytes, not width times pixel size, because a row
        // may carry padding at its end.
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm())) + y * GetPixRowBytes(pm());
    }
};

// The colour of a smooth test image at (x, y).
void colourAt(int x, int y, UInt8* rgb) {
    // The image is smooth only while the products fit a byte. At 40 by 30 the peaks are 156 and
    // 174, so nothing wraps; in taller images green does, as 43 * 6 = 258 is stored as 2.
    rgb[0] = UInt8(x * 4);
    rgb[1] = UInt8(y * 6);
    rgb[2] = UInt8(128 + (x - y));
}

void paint(JpegWorld& world, short depth, int width, int height) {
    for (int y = 0; y < height; ++y) {
        UInt8* p = world.row(y);
        for (int x = 0; x < width; ++x) {
            UInt8 c[3];
            colourAt(x, y, c);
            if (depth == 32) {
                // The first byte is deliberately not 0xFF. JPEG carries no alpha, so when readRgb
                // finds 0xFF after a round trip, the decoder must have written it.
                p[4 * x] = 0x40;
                p[4 * x + 1] = c[0];
                p[4 * x + 2] = c[1];
                p[4 * x + 3] = c[2];
            } else {
                // Packs five bits per channel, with red in bits 14 to 10, green in 9 to 5 and blue
                // in 4 to 0. Full red gives 0xF8 << 7 = 0x7C00 and full green 0xF8 << 2 = 0x03E0;
                // bit 15 stays clear.
                const unsigned v = ((c[0] & 0xF8u) << 7) | ((c[1] & 0xF8u) << 2) | (c[2] >> 3);
                // The high byte goes first, so the pixel layout is big-endian whatever the host's
                // byte order.
                p[2 * x] = UInt8(v >> 8);
                p[2 * x + 1] = UInt8(v);
            }
        }
    }
}

// Undoes the layout of paint for one pixel and checks the spare bits on the way: 0xFF in the first
// byte at 32 bits, a clear bit 15 at 16 bits. The results are ints so that callers can subtract
// them without wrapping.
void readRgb(const JpegWorld& world, short depth, int x, int y, int* rgb) {
    const UInt8* p = world.row(y);
    if (depth == 32) {
        EXPECT_EQ(p[4 * x], 0xFF) << "decoded pixels are opaque";
        for (int k = 0; k < 3; ++k) rgb[k] = p[4 * x + 1 + k];
        return;
    }
    const unsigned v = unsigned(p[2 * x]) << 8 | p[2 * x + 1];
    EXPECT_EQ(v & 0x8000u, 0u);
    // Each 5-bit level returns as a multiple of 8 with the low three bits zero, so full red 0x7C00
    // reads as 248 and not 255.
    rgb[0] = int((v >> 7) & 0xF8);
    rgb[1] = int((v >> 2) & 0xF8);
    rgb[2] = int((v << 3) & 0xF8);
}

class JpegRoundTrip : public ::testing::TestWithParam<short> {};

TEST_P(JpegRoundTrip, DecodedImageIsCloseToTheSource) {
    const short depth = GetParam();
    JpegWorld src(depth, 40, 30);
    paint(src, depth, 40, 30);
    UInt32 length = 0;
    Ptr jpeg = IJG_GWorld2jpeg(src.w, Rect{0, 0, 30, 40}, 95, &length);
    ASSERT_NE(jpeg, nullptr);
    ASSERT_GT(length, 4u);
    // 0xFF 0xD8 is the start-of-image marker that opens a JPEG stream.
    EXPECT_EQ(UInt8(jpeg[0]), 0xFF);
    EXPECT_EQ(UInt8(jpeg[1]), 0xD8);

    GWorldPtr out = nullptr;
    ASSERT_EQ(Jpeg2Gworld(jpeg, long(length), &out, depth), noErr);
    // Only the destructor is wanted here. The placeholder world is disposed of at once and
    // replaced by the decoded one, which is then released even if a later check ends the test.
    JpegWorld decoded(depth, 1, 1);
    DisposeGWorld(decoded.w);
    decoded.w = out;
    const Rect b = (**decoded.pm()).bounds;
    EXPECT_EQ(b.right, 40);
    EXPECT_EQ(b.bottom, 30);
    long error = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            int got[3];
            UInt8 want[3];
            readRgb(decoded, depth, x, y, got);
            colourAt(x, y, want);
            // paint dropped the low three bits at 16 bits, so the wanted value is masked in the
            // same way; 174 is compared as 168.
            for (int k = 0; k < 3; ++k)
                error += std::abs(got[k] - (depth == 32 ? want[k] : (want[k] & 0xF8)));
        }
    // There are 40 * 30 * 3 = 3600 samples, so the summed error must stay below 21600.
    EXPECT_LT(double(error) / (40 * 30 * 3), 6.0) << "mean absolute error per channel";
    DisposePtr(jpeg);
}

INSTANTIATE_TEST_SUITE_P(Depths, JpegRoundTrip, ::testing::Values(short(16), short(32)));

TEST(JpegMemory, RectangleIsClippedToTheWorld) {
    JpegWorld src(32, 20, 10);
    paint(src, 32, 20, 10);
    UInt32 length = 0;
    // Top 5, left 12, bottom 40 and right 60 reach past a world 20 wide and 10 high. What remains
    // is columns 12 to 19 and rows 5 to 9, hence the 8 by 5 result.
    Ptr jpeg = IJG_GWorld2jpeg(src.w, Rect{5, 12, 40, 60}, 50, &length);
    ASSERT_NE(jpeg, nullptr);
    GWorldPtr out = nullptr;
    ASSERT_EQ(Jpeg2Gworld(jpeg, long(length), &out, 32), noErr);
    const Rect b = (**GetGWorldPixMap(out)).bounds;
    EXPECT_EQ(b.right, 8);
    EXPECT_EQ(b.bottom, 5);
    DisposeGWorld(out);
    DisposePtr(jpeg);

    // The top edge at 20 lies below the world's height of 10, so the intersection is empty.
    EXPECT_EQ(IJG_GWorld2jpeg(src.w, Rect{20, 0, 30, 10}, 50, &length), nullptr)
        << "nothing left after clipping";
    // length still held the size from the first encode, so zero here shows that the failing call
    // resets it.
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(IJG_GWorld2jpeg(nullptr, Rect{0, 0, 5, 5}, 50, &length), nullptr);
}

TEST(JpegMemory, BadInputFailsWithoutAWorld) {
    q7n::test::TempRoot root;
    // A non-null start value makes the later null check meaningful: the failing decode has to
    // clear the pointer itself.
    GWorldPtr out = reinterpret_cast<GWorldPtr>(1);
    const char garbage[] = "this is no JPEG data at all";
    EXPECT_EQ(Jpeg2Gworld(garbage, sizeof garbage, &out, 32), paramErr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Jpeg2Gworld(garbage, sizeof garbage, &out, 8), paramErr);
    EXPECT_EQ(Jpeg2Gworld(nullptr, 10, &out, 16), paramErr);
}

TEST(JpegMemory, DataCutShortDecodesToTheFullSize) {
    q7n::test::TempRoot root;
    JpegWorld src(32, 64, 64);
    paint(src, 32, 64, 64);
    UInt32 length = 0;
    Ptr jpeg = IJG_GWorld2jpeg(src.w, Rect{0, 0, 64, 64}, 90, &length);
    ASSERT_NE(jpeg, nullptr);
    GWorldPtr out = nullptr;
    // The dimensions stand in the frame header ahead of the scan data, so half the stream is
    // enough to fix the size of the world. Missing scan data is not an error for this decoder.
    ASSERT_EQ(Jpeg2Gworld(jpeg, long(length) / 2, &out, 32), noErr);
    const Rect b = (**GetGWorldPixMap(out)).bounds;
    EXPECT_EQ(b.right, 64);
    EXPECT_EQ(b.bottom, 64);
    DisposeGWorld(out);
    DisposePtr(jpeg);
}

// Counts the error alerts shown while it lives.
struct AlertCounter {
    // As a member it is constructed before the constructor body replaces runModal, and it lives
    // exactly as long as the counter.
    q7n::hooks::Hooks<q7n::ui::AlertHooks>::Scoped scoped;
    // Static so that the hook, a lambda without captures, can reach it. Each new counter clears
    // the list, so messages must be read before the next counter is made.
    static inline std::vector<std::string> messages;
    AlertCounter() {
        messages.clear();
        q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [](const q7n::ui::AlertPanel& panel,
                                                                    q7n::ui::ModalSession&) {
            messages.push_back(panel.message);
            // Answers at once instead of running a dialog, so a test never waits for a user.
            return 1;
        };
    }
};

TEST(JpegMemory, SixteenBitPixelRules) {
    struct Case {
        unsigned word;
        int rgb[3];
    };
    // A 5-bit level is widened by a shift of three, so the top level 31 becomes 31 * 8 = 248, not
    // 255.
    const Case cases[] = {{0x7FFF, {248, 248, 248}},
                          {0x7C00, {248, 0, 0}},
                          {0x03E0, {0, 248, 0}},
                          {0x001F, {0, 0, 248}},
                          {0x0000, {0, 0, 0}}};
    for (const Case& c : cases) {
        // The whole world has one colour and the quality is 100, so the codec adds almost no error
        // and a tolerance of 2 is enough to test the channel order and the widening.
        JpegWorld w(16, 8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                w.row(y)[2 * x] = UInt8(c.word >> 8);
                w.row(y)[2 * x + 1] = UInt8(c.word);
            }
        UInt32 length = 0;
        Ptr jpeg = IJG_GWorld2jpeg(w.w, Rect{0, 0, 8, 8}, 100, &length);
        ASSERT_NE(jpeg, nullptr);
        GWorldPtr out = nullptr;
        ASSERT_EQ(Jpeg2Gworld(jpeg, long(length), &out, 32), noErr);
        JpegWorld decoded(32, 1, 1);
        DisposeGWorld(decoded.w);
        decoded.w = out;
        // Reads pixel (3, 3); the extra 1 skips the first byte of the pixel, which is not a
        // colour.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(decoded.row(3)[4 * 3 + 1 + k], c.rgb[k], 2) << std::hex << c.word;
        DisposePtr(jpeg);
    }
    // White decodes into the 16-bit word with every colour bit set and bit 15 clear.
    JpegWorld white(32, 8, 8);
    // 32 bytes are the 8 pixels of one row at 4 bytes each.
    for (int y = 0; y < 8; ++y) std::memset(white.row(y), 0xFF, 32);
    UInt32 length = 0;
    Ptr jpeg = IJG_GWorld2jpeg(white.w, Rect{0, 0, 8, 8}, 100, &length);
    ASSERT_NE(jpeg, nullptr);
    GWorldPtr out = nullptr;
    ASSERT_EQ(Jpeg2Gworld(jpeg, long(length), &out, 16), noErr);
    JpegWorld decoded(16, 1, 1);
    DisposeGWorld(decoded.w);
    decoded.w = out;
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(unsigned(decoded.row(4)[2 * x]) << 8 | decoded.row(4)[2 * x + 1], 0x7FFFu);
    DisposePtr(jpeg);
}

// Drives the destination the way the library does: bytes written one by one, the block handed
// back whenever it is full.
struct DestinationRun {
    // cinfo keeps a pointer to err, so both are members with the same lifetime and the object must
    // stay where it was built.
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    DestinationRun() {
        // The error manager has to be in place before jpeg_create_compress, which may already
        // report an error through it.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        // jpeg_create_compress clears most of the struct, so a destination installed before it
        // would be lost.
        jpeg_memory_dest(&cinfo);
    }
    ~DestinationRun() {
        // This call still works on cinfo, so it comes before the library tears the struct down.
        jpeg_memory_destroy(&cinfo);
        jpeg_destroy_compress(&cinfo);
    }
    void write(long count) {
        (*cinfo.dest->init_destination)(&cinfo);
        // Seven is odd, so any 256 neighbouring bytes all differ and a copy shifted by one byte
        // would show.
        for (long i = 0; i < count; ++i) {
            *cinfo.dest->next_output_byte++ = JOCTET(i * 7);
            // The block is handed back as soon as its last byte is written, not when the next byte
            // arrives. An exact multiple of the block size therefore ends with a fresh block that
            // holds nothing.
            if (--cinfo.dest->free_in_buffer == 0) {
                ASSERT_TRUE((*cinfo.dest->empty_output_buffer)(&cinfo));
            }
        }
        (*cinfo.dest->term_destination)(&cinfo);
    }
};

TEST(JpegMemory, DestinationBlocksAndCopies) {
    struct Case {
        long bytes;
        std::vector<long> blocks;
    };
    // The cases sit around the block size of 16384. A full block is followed by an empty one,
    // hence {16384, 0}, and 40000 - 2 * 16384 leaves 7232 for the last block.
    const Case cases[] = {{0, {0}},
                          {1, {1}},
                          {16383, {16383}},
                          {16384, {16384, 0}},
                          {16385, {16384, 1}},
                          {40000, {16384, 16384, 7232}}};
    for (const Case& c : cases) {
        DestinationRun run;
        run.write(c.bytes);
        EXPECT_EQ(jpeg_memory_blocks(&run.cinfo), c.blocks) << c.bytes;
        EXPECT_EQ(jpeg_memory_writesize(&run.cinfo), c.bytes);
        // One byte more than the data, filled with a guard value, shows both a refused copy and a
        // write past the end.
        std::vector<UInt8> out(std::size_t(c.bytes) + 1, 0xEE);
        jpeg_memory_fillbuffer(&run.cinfo, out.data(), c.bytes + 1);
        EXPECT_EQ(out, std::vector<UInt8>(out.size(), 0xEE)) << "total + 1 copies nothing, " << c.bytes;
        if (c.bytes == 0) continue;
        jpeg_memory_fillbuffer(&run.cinfo, out.data(), c.bytes);
        bool same = true;
        for (long i = 0; i < c.bytes; ++i) same = same && out[std::size_t(i)] == UInt8(i * 7);
        EXPECT_TRUE(same) << c.bytes;
        EXPECT_EQ(out.back(), 0xEE) << "nothing past the size";
    }
    EXPECT_EQ(jpeg_memory_writesize(nullptr), 0);
}

TEST(JpegMemory, OutputOfManyBlocksDecodesCleanly) {
    // Noisy pixels make output of many blocks, handed back by the entropy coder in mid-scan.
    q7n::test::TempRoot root;
    JpegWorld src(32, 600, 400);
    // A fixed seed gives the same pixels, and so the same stream, in each run.
    unsigned seed = 7;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600 * 4; ++x) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of this generator repeat after short periods, so the byte is taken from
            // bits 16 to 23.
            src.row(y)[x] = UInt8(seed >> 16);
        }
    UInt32 length = 0;
    Ptr jpeg = IJG_GWorld2jpeg(src.w, Rect{0, 0, 400, 600}, 95, &length);
    ASSERT_NE(jpeg, nullptr);
    ASSERT_GT(length, UInt32(8 * kJpegMemoryBlockSize));
    // 0xFF 0xD9 is the end-of-image marker. Finding it in the last two bytes shows that the final,
    // partly filled block was copied and that length is exact.
    EXPECT_EQ(UInt8(jpeg[length - 2]), 0xFF);
    EXPECT_EQ(UInt8(jpeg[length - 1]), 0xD9);
    // Installed after the encode, so the list holds only what the decode reports.
    AlertCounter alerts;
    GWorldPtr out = nullptr;
    ASSERT_EQ(Jpeg2Gworld(jpeg, long(length), &out, 32), noErr);
    EXPECT_EQ(AlertCounter::messages, std::vector<std::string>{}) << "complete data decode without a warning";
    DisposeGWorld(out);
    DisposePtr(jpeg);
}

TEST(JpegMemory, TruncatedDataWarnsOnceAndKeepsTheSize) {
    q7n::test::TempRoot root;
    JpegWorld src(32, 256, 128);
    paint(src, 32, 256, 128);
    UInt32 length = 0;
    Ptr jpeg = IJG_GWorld2jpeg(src.w, Rect{0, 0, 128, 256}, 90, &length);
    ASSERT_NE(jpeg, nullptr);
    // Cut in the scan, and cut there with a run of fill bytes after it.
    std::vector<UInt8> cut(jpeg, jpeg + length / 3);
    std::vector<UInt8> filled = cut;
    // A marker may be preceded by any number of 0xFF fill bytes, so this run never completes one
    // and the decoder still has to cope with the end of the data.
    filled.insert(filled.end(), 64, 0xFF);
    DisposePtr(jpeg);
    for (const auto* data : {&cut, &filled}) {
        for (short depth : {short(16), short(32)}) {
            // A new counter for each pass empties the list, so the count of one below belongs to
            // this decode alone.
            AlertCounter alerts;
            GWorldPtr out = nullptr;
            ASSERT_EQ(Jpeg2Gworld(data->data(), long(data->size()), &out, depth), noErr);
            const Rect b = (**GetGWorldPixMap(out)).bounds;
            EXPECT_EQ(b.right, 256);
            EXPECT_EQ(b.bottom, 128);
            EXPECT_EQ(AlertCounter::messages.size(), 1u) << "only the first warning is shown";
            DisposeGWorld(out);
        }
    }
}

// A small JPEG of one grey component.
std::vector<UInt8> greyJpeg(int width, int height) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates the buffer and may replace it as the output grows. buffer and size are
    // final only after jpeg_finish_compress, and the caller has to free the memory.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    // The defaults are chosen from in_color_space, so that is set first. They also install
    // quantisation tables, so the quality has to follow them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<UInt8> row(std::size_t(width), 200);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop; the same row is
    // sent each time.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<UInt8> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

TEST(JpegMemory, GreyDataDecodeToGreyPixels) {
    // Neither 37 nor 9 is a multiple of 8, so the pixel read below, (36, 8), lies in the partly
    // used block at the bottom right corner.
    const auto grey = greyJpeg(37, 9);
    for (short depth : {short(16), short(32)}) {
        GWorldPtr out = nullptr;
        ASSERT_EQ(Jpeg2Gworld(grey.data(), long(grey.size()), &out, depth), noErr);
        JpegWorld decoded(depth, 1, 1);
        DisposeGWorld(decoded.w);
        decoded.w = out;
        int rgb[3];
        readRgb(decoded, depth, 36, 8, rgb);
        // 200 is already a multiple of 8, so the mask leaves it alone. At 16 bits the neighbouring
        // levels are 192 and 208, so the tolerance of 2 admits only 200 there.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], depth == 32 ? 200 : 200 & 0xF8, 2);
    }
}

TEST(JpegMemory, DamagedStreamsFailWithAMessage) {
    q7n::test::TempRoot root;
    JpegWorld src(32, 64, 48);
    paint(src, 32, 64, 48);
    UInt32 length = 0;
    Ptr jpeg = IJG_GWorld2jpeg(src.w, Rect{0, 0, 48, 64}, 75, &length);
    ASSERT_NE(jpeg, nullptr);
    const std::vector<UInt8> good(jpeg, jpeg + length);
    DisposePtr(jpeg);
    // Offset of the frame header's marker.
    std::size_t sof = 0;
    // Looks for 0xFF 0xC0, the baseline frame header. Counted from the marker, bytes 5 and 6 hold
    // the height, 7 and 8 the width, and 9 the number of components; the cases below overwrite
    // these.
    for (std::size_t i = 0; i + 1 < good.size(); ++i)
        if (good[i] == 0xFF && good[i + 1] == 0xC0) {
            sof = i;
            break;
        }
    // Offset zero means that the marker was not found, since a stream begins with the
    // start-of-image marker.
    ASSERT_GT(sof, 0u);
    struct Case {
        const char* what;
        // The lambdas below capture nothing and so convert to this plain function pointer; the
        // header's offset has to be passed in.
        void (*damage)(std::vector<UInt8>& bytes, std::size_t sof);
    };
    const Case cases[] = {
        {"zero lines", [](std::vector<UInt8>& b, std::size_t at) { b[at + 5] = b[at + 6] = 0; }},
        {"zero samples per line", [](std::vector<UInt8>& b, std::size_t at) { b[at + 7] = b[at + 8] = 0; }},
        {"five components", [](std::vector<UInt8>& b, std::size_t at) { b[at + 9] = 5; }},
        {"no start of image", [](std::vector<UInt8>& b, std::size_t) { b[1] = 0; }},
        {"ends before the frame header", [](std::vector<UInt8>& b, std::size_t at) { b.resize(at); }},
        // The library reads a run of fill bytes without handing back its place in the data: a
        // source that took the stale count for bytes still to come fed the same run for ever.
        {"fill bytes where the frame header should be",
         [](std::vector<UInt8>& b, std::size_t at) {
             b.resize(at);
             b.insert(b.end(), 40, 0xFF);
         }},
        {"garbage in the quantisation table",
         [](std::vector<UInt8>& b, std::size_t) {
             for (std::size_t i = 0; i + 1 < b.size(); ++i)
                 if (b[i] == 0xFF && b[i + 1] == 0xDB) {
                     // Offset 4 skips the two marker bytes and the two length bytes and reaches
                     // the byte that holds precision and table number.
                     b[i + 4] = 0x7F; // table number 15 at a 16-bit precision
                     break;
                 }
         }},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy, so the faults do not add up.
        auto bad = good;
        c.damage(bad, sof);
        AlertCounter alerts;
        GWorldPtr out = reinterpret_cast<GWorldPtr>(1);
        EXPECT_EQ(Jpeg2Gworld(bad.data(), long(bad.size()), &out, 32), paramErr) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
        EXPECT_FALSE(AlertCounter::messages.empty()) << c.what << ": the library's message is shown";
    }
}

} // namespace

namespace q7n::test::jpeg_full_colour {
namespace {

// Mean squared error between two 16-bit worlds of one size, over the 5-bit channels.
double meanSquaredLevels(const JpegWorld& a, const JpegWorld& b, int width, int height) {
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned p = unsigned(a.row(y)[2 * x]) << 8 | a.row(y)[2 * x + 1];
            const unsigned q = unsigned(b.row(y)[2 * x]) << 8 | b.row(y)[2 * x + 1];
            // The shifts pick red, green and blue in turn, each as a level from 0 to 31.
            for (int shift : {10, 5, 0}) {
                // The levels become doubles before the subtraction, because a negative difference
                // of unsigned values would wrap.
                const double d = double((p >> shift) & 31) - double((q >> shift) & 31);
                sum += d * d;
            }
        }
    // The mean runs over all three channels, so a picture that is one level off everywhere scores
    // 1.0.
    return sum / (3.0 * width * height);
}

// Encodes and decodes with a matching pair, either the full-colour encoder with Jpeg2GworldNearest
// or the default encoder with Jpeg2Gworld, and returns a 16-bit world. The checks inside do not
// stop the caller, so callers test w before reading pixels.
JpegWorld roundTrip(const JpegWorld& source, int width, int height, bool fullColour, short quality) {
    UInt32 length = 0;
    const Rect r{0, 0, short(height), short(width)};
    Ptr jpeg = fullColour ? IJG_GWorld2jpegFullColour(source.w, r, quality, &length)
                          : IJG_GWorld2jpeg(source.w, r, quality, &length);
    EXPECT_NE(jpeg, nullptr);
    JpegWorld out(16, 1, 1);
    DisposeGWorld(out.w);
    // The placeholder is already disposed of, so its address must not stay behind for the
    // destructor if the decode stores nothing.
    out.w = nullptr;
    EXPECT_EQ((fullColour ? Jpeg2GworldNearest : Jpeg2Gworld)(jpeg, long(length), &out.w, 16), noErr);
    DisposePtr(jpeg);
    return out;
}

// Flat fields of every 5-bit level come back as the same level: the widening and the narrowing
// meet in the middle of each level (the shifted pair drops a level whenever the codec rounds low).
TEST(JpegFullColour, EveryLevelOfAFlatFieldComesBack) {
    for (unsigned level = 0; level < 32; ++level) {
        JpegWorld w(16, 16, 16);
        // Red rises while green falls, and the exclusive or with 21 reorders blue, so over the
        // loop each channel takes all 32 levels. Level 0 gives red 0, green 31 and blue 21, the
        // word 0x03F5.
        const unsigned word = level << 10 | (31 - level) << 5 | (level ^ 21);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                w.row(y)[2 * x] = UInt8(word >> 8);
                w.row(y)[2 * x + 1] = UInt8(word);
            }
        const JpegWorld back = roundTrip(w, 16, 16, true, 90);
        ASSERT_NE(back.w, nullptr);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(unsigned(back.row(y)[2 * x]) << 8 | back.row(y)[2 * x + 1], word) << level;
    }
}

// Thin coloured lines on a board-like ground (pads, silkscreen): full colour resolution keeps
// them where halved colour smears them, at the same quality.
TEST(JpegFullColour, ThinColouredDetailLosesLessThanTheDefault) {
    constexpr int kW = 96, kH = 64;
    JpegWorld w(16, kW, kH);
    unsigned seed = 7;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Yields -1, 0 or 1. The one value is added to all three channels, so it disturbs
            // brightness much more than colour.
            const int noise = int((seed >> 16) % 3) - 1;
            // Later assignments win, so a silkscreen row runs across the pad edges as well as the
            // mask.
            unsigned r = 4, g = 14, b = 6;          // solder mask
            if (x % 12 < 2) r = 28, g = 26, b = 10; // pad edges
            if (y % 9 == 0) r = g = b = 30;         // silkscreen
            // A level outside 0 to 31 would spill into the neighbouring channel when the word is
            // packed. The sum is made in int so that a noise of -1 works.
            auto clamp = [&](unsigned c) { return unsigned(std::min(31, std::max(0, int(c) + noise))); };
            const unsigned word = clamp(r) << 10 | clamp(g) << 5 | clamp(b);
            w.row(y)[2 * x] = UInt8(word >> 8);
            w.row(y)[2 * x + 1] = UInt8(word);
        }
    const JpegWorld plain = roundTrip(w, kW, kH, false, 75);
    const JpegWorld full = roundTrip(w, kW, kH, true, 75);
    ASSERT_NE(plain.w, nullptr);
    ASSERT_NE(full.w, nullptr);
    const double before = meanSquaredLevels(w, plain, kW, kH), after = meanSquaredLevels(w, full, kW, kH);
    // Full colour has to remove at least two fifths of the default's squared error, not merely
    // come out ahead.
    EXPECT_LT(after, before * 0.6) << "full colour " << after << " default " << before;
}

} // namespace
} // namespace q7n::test::jpeg_full_colour
