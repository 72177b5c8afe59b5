// Bitmap images to and from worlds, ARGB images, packed buffers, turned pictures and TIFF files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/formats/argb_images.h"
#include "imaging/formats/bitmap_worlds.h"
#include "imaging/formats/tiff_images.h"
#include "platform/base/not_yet.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/test_support.h"

namespace {

// Owns one off-screen world for the length of a test and frees it on scope exit. Pixels are
// addressed in whole bytes, so the depth has to be a multiple of 8; the tests use 16 and 32.
struct BitmapWorld {
    // Starts as null so that the destructor has nothing to dispose of if NewGWorld fails;
    // EXPECT_EQ reports that failure without leaving the constructor.
    GWorldPtr w = nullptr;
    short depth;
    BitmapWorld(short d, short width, short height) : depth(d) {
        // Rect is top, left, bottom, right, so height comes before width here, the reverse of the
        // constructor's own arguments.
        const Rect b{0, 0, height, width};
        EXPECT_EQ(NewGWorld(&w, d, &b, nullptr, nullptr, 0), noErr);
    }
    ~BitmapWorld() {
        if (w) DisposeGWorld(w);
    }
    // A copy would dispose of the same world a second time.
    BitmapWorld(const BitmapWorld&) = delete;
    BitmapWorld& operator=(const BitmapWorld&) = delete;
    PixMapHandle pm() const { return GetGWorldPixMap(w); }
    // The row stride comes from the pixel map, since a row may be longer than its pixels. The byte
    // offset is x * depth / 8: pixel 2 starts at byte 4 of a 16-bit row and at byte 8 of a 32-bit
    // one. Coordinates are not checked against the bounds.
    UInt8* at(int x, int y) const {
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm())) + y * GetPixRowBytes(pm()) + x * depth / 8;
    }
    // Reads a 16-bit pixel high byte first whatever the host's byte order: bytes 0x7C, 0x00 give
    // 0x7C00.
    unsigned word(int x, int y) const { return unsigned(at(x, y)[0]) << 8 | at(x, y)[1]; }
    // Sets the pixels row by row and leaves any bytes between the last pixel and the row's end
    // untouched. It takes the bounds to start at (0, 0), as the constructor makes them. In a
    // 32-bit world the alpha byte is set as well.
    void fill(UInt8 byte) const {
        const Rect b = (*pm())->bounds;
        for (int y = 0; y < b.bottom; ++y)
            std::memset(at(0, y), byte, std::size_t(b.right) * std::size_t(depth / 8));
    }
};

// A bitmap whose every sample says where it is: sample k of pixel (x, y) is 16 y + 4 x + k + 1.
std::shared_ptr<NSBitmapImageRep> codedBitmapRep(long w, long h, int samples, NSBitmapFormat format) {
    auto rep = NSBitmapImageRep::make(w, h, samples, format);
    // Values are distinct only within four columns: pixel (4, 0) starts with 17, just like pixel
    // (0, 1). The largest bitmap built here, 9 x 7 with 4 samples, peaks at 96 + 32 + 3 + 1 = 132,
    // so nothing wraps in a byte.
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            for (int k = 0; k < samples; ++k) rep->row(y)[x * samples + k] = UInt8(16 * y + 4 * x + k + 1);
    return rep;
}

// The image's size in points is given separately from the bitmap's pixel counts, so a test can
// make the two disagree.
NSImagePtr imageHolding(std::shared_ptr<NSImageRep> rep, NSSize size) {
    auto image = std::make_shared<NSImage>(size);
    image->addRepresentation(std::move(rep));
    return image;
}

// Takes the bitmap to have four bytes a pixel. The pointer leads into the image's own bitmap, so
// the image must outlive its use.
const UInt8* imageRgbaAt(const NSImage& image, long x, long y) {
    return getBitmapRep(&image)->row(y) + 4 * x;
}

// A 32-bit world whose pixel (x, y) is (255, x, y, x ^ y), and its picture.
struct CodedPicture {
    // The world stays available beside the picture, so a test can draw from either source and
    // expect the same pixels.
    BitmapWorld world;
    PicHandle pict = nullptr;
    CodedPicture(short w, short h) : world(32, w, h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                UInt8* p = world.at(x, y);
                p[0] = 255, p[1] = UInt8(x), p[2] = UInt8(y), p[3] = UInt8(x ^ y);
            }
        // The picture is recorded only after the loop has written every pixel, because it has to
        // capture the coded contents.
        const Rect b{0, 0, h, w};
        pict = GWorld2PicHandle(world.w, &b);
    }
    // The picture goes first, then the world, whose destructor runs after this body.
    ~CodedPicture() {
        if (pict) KillPicture(pict);
    }
    CodedPicture(const CodedPicture&) = delete;
    CodedPicture& operator=(const CodedPicture&) = delete;
};

// Steps by the buffer's rowBytes, not width * 4, because rows may be padded. Byte 0 of the result
// is alpha, then red, green and blue.
const UInt8* argbBufferAt(const vImage_Buffer& b, long x, long y) {
    return static_cast<const UInt8*>(b.data) + y * b.rowBytes + x * 4;
}

} // namespace

// --- images from worlds ---

TEST(BitmapWorlds, WorldPixelsBecomeRgbaByShiftingNotReplicating) {
    struct Case {
        unsigned pixel16;
        UInt8 rgba[4];
    };
    // Each 5-bit channel is shifted left by 3, so full red 31 becomes 248; replicating its high
    // bits would give 255. 0x8421 has the top bit and the lowest bit of each channel set, and
    // comes out as 8, 8, 8.
    const Case cases[] = {
        {0x7C00, {248, 0, 0, 255}},     {0x03E0, {0, 248, 0, 255}}, {0x001F, {0, 0, 248, 255}},
        {0x7FFF, {248, 248, 248, 255}}, {0x8421, {8, 8, 8, 255}}, // the spare bit is ignored
    };
    for (const Case& c : cases) {
        BitmapWorld w(16, 1, 1);
        // The pixel is stored high byte first, the order in which worlds keep 16-bit pixels.
        w.at(0, 0)[0] = UInt8(c.pixel16 >> 8), w.at(0, 0)[1] = UInt8(c.pixel16);
        for (NSImagePtr image : {GWorldToNSImage(w.w), GWorld2NSImage(w.w)}) {
            ASSERT_TRUE(image);
            EXPECT_EQ(std::memcmp(imageRgbaAt(*image, 0, 0), c.rgba, 4), 0) << std::hex << c.pixel16;
        }
    }
    BitmapWorld w32(32, 1, 1);
    // The 32-bit case only reorders: alpha moves from the first byte to the last and keeps its
    // value 0x40, and the colours are not multiplied by it.
    const UInt8 argb[4] = {0x40, 1, 2, 3}, rgba[4] = {1, 2, 3, 0x40};
    std::memcpy(w32.at(0, 0), argb, 4);
    // The temporary image lives until the end of this full expression, so the pointer into its
    // pixels is still valid while memcmp reads it.
    EXPECT_EQ(std::memcmp(imageRgbaAt(*GWorldToNSImage(w32.w), 0, 0), rgba, 4), 0);
    EXPECT_FALSE(GWorldToNSImage(nullptr));
}

TEST(BitmapWorlds, RectangleHalfOutsideTheWorldIsOpaqueWhiteOutside) {
    for (short depth : {16, 32}) {
        BitmapWorld w(depth, 4, 4);
        // Zero also clears the alpha byte of the 32-bit world, which lets the alpha check below
        // tell copied pixels from filled ones.
        w.fill(0);
        const Rect half{1, 2, 3, 6}; // columns 2-3 inside, 4-5 outside
        NSImagePtr image = GWorld2NSImage(w.w, half);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size().width, 4);
        EXPECT_EQ(image->size().height, 2);
        const NSBitmapImageRep* rep = getBitmapRep(image.get());
        // The stride formula always adds room beyond the pixels: 4 pixels take 16 bytes, and (16 +
        // 16) & ~15 is 32, not 16. Code that walks these images must therefore use bytesPerRow.
        EXPECT_EQ(rep->bytesPerRow(), (4 * 4 + 16) & ~15);
        for (long y = 0; y < 2; ++y)
            for (long x = 0; x < 4; ++x) {
                const UInt8* p = imageRgbaAt(*image, x, y);
                const UInt8 expect = x < 2 ? 0 : 255;
                EXPECT_EQ(p[0], expect) << depth << " " << x;
                EXPECT_EQ(p[1], expect);
                EXPECT_EQ(p[2], expect);
                // Inside the world a 32-bit pixel brings its own alpha, here 0, while a 16-bit
                // pixel has none to bring and becomes opaque. Outside, alpha is 255 for both
                // depths.
                EXPECT_EQ(p[3], x < 2 && depth == 32 ? 0 : 255);
            }
    }
}

TEST(BitmapWorlds, SixteenBitWorldImageIsThatOfItsThirtyTwoBitCopy) {
    BitmapWorld w16(16, 5, 3), w32(32, 5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // The largest value is 4 * 6 + 2 * 1000 = 2024, or 0x07E8: red 1, green 31, blue 8.
            // The spare top bit therefore stays clear in all pixels.
            const unsigned v = unsigned(x * 6 + y * 1000) & 0x7FFF;
            w16.at(x, y)[0] = UInt8(v >> 8), w16.at(x, y)[1] = UInt8(v);
        }
    const Rect b{0, 0, 3, 5};
    // The conversion to 32 bits is done by the blitter, so the test ties its widening of 5-bit
    // channels to the one used when an image is made directly from a 16-bit world.
    QDCopyBits(reinterpret_cast<const BitMap*>(*w16.pm()), reinterpret_cast<const BitMap*>(*w32.pm()), &b, &b,
               srcCopy, nullptr);
    NSImagePtr a = NSGWorld2Image(w16.w), c = NSGWorld2Image(w32.w);
    ASSERT_TRUE(a && c);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(getBitmapRep(a.get())->row(y), getBitmapRep(c.get())->row(y), 20), 0);
}

TEST(BitmapWorlds, ScaledAndPictureImagesKeepTheirPixels) {
    CodedPicture pic(6, 4);
    NSImagePtr image = NSPic2Image(pic.pict);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 6);
    EXPECT_EQ(image->size().height, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const UInt8* p = imageRgbaAt(*image, x, y);
            EXPECT_EQ(p[0], x);
            EXPECT_EQ(p[1], y);
            EXPECT_EQ(p[2], x ^ y);
        }
    // The source is 3 wide and 2 high, the destination 6 wide and 4 high. Only the destination's
    // size counts for the image; its offset of 10 adds no margin.
    const Rect src{0, 0, 2, 3}, dst{10, 10, 14, 16}; // doubled
    NSImagePtr big = NSGWorld2Image(pic.world.w, src, dst);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size().width, 6);
    EXPECT_EQ(big->size().height, 4);
    // Doubling maps the last pixel (5, 3) back to source pixel (2, 1), hence red 2 and green 1.
    EXPECT_EQ(imageRgbaAt(*big, 5, 3)[0], 2);
    EXPECT_EQ(imageRgbaAt(*big, 5, 3)[1], 1);
    EXPECT_FALSE(NSPic2Image(nullptr));
}

// --- images into worlds ---

TEST(BitmapWorlds, ThirtyTwoBitCopiesKeepAlphaOnlyFromAlphaFirstBitmaps) {
    // The first expected byte is the world's alpha. An alpha-first bitmap is copied byte for byte,
    // so 21 lands there; with alpha last, the fourth sample, 24, is dropped and 255 is written,
    // whether or not the colours are premultiplied.
    struct Case {
        int samples;
        NSBitmapFormat format;
        UInt8 expect[4]; // world bytes of pixel (1, 1)
    };
    // Pixel (1, 1) of the coded bitmap has samples 21, 22, 23 (, 24).
    const Case cases[] = {
        {4, NSBitmapFormatAlphaFirst, {21, 22, 23, 24}},
        {4, 0, {255, 21, 22, 23}},
        {4, NSBitmapFormatAlphaNonpremultiplied, {255, 21, 22, 23}},
        {3, 0, {255, 18, 19, 20}}, // 3 samples: 16 + 4 + 0 + 1 ...
    };
    for (const Case& c : cases) {
        // Point size and pixel size are both 2 x 2, so the question of which one limits the copy
        // does not arise here.
        NSImagePtr image = imageHolding(codedBitmapRep(2, 2, c.samples, c.format), NSMakeSize(2, 2));
        BitmapWorld w(32, 2, 2);
        CopyNSImageToGWorld32(image.get(), w.w);
        UInt8 expect[4];
        std::memcpy(expect, c.expect, 4);
        if (c.samples == 3) {
            // samples of pixel (1, 1) in a 3-sample coded bitmap: 16 + 4 + k + 1
            expect[1] = 21, expect[2] = 22, expect[3] = 23;
        }
        EXPECT_EQ(std::memcmp(w.at(1, 1), expect, 4), 0) << c.samples << " " << c.format;
    }
}

TEST(BitmapWorlds, SizeInPointsOrPixelCountsDecideHowMuchIsCopied) {
    auto rep = codedBitmapRep(4, 4, 4, 0);
    rep->setSize(NSMakeSize(2, 2)); // a double-density bitmap
    NSImagePtr image = imageHolding(rep, NSMakeSize(2, 2));
    struct Case {
        void (*copy)(const NSImage*, GWorldPtr);
        int copied;
    };
    for (const Case& c : {Case{CopyNSImageToGWorld32, 4}, Case{CopyNSImageToGWorld32pixels, 16}}) {
        BitmapWorld w(32, 4, 4);
        // The value 7 marks untouched pixels: a copy from this alpha-last bitmap writes 255 into
        // byte 0, so a 7 there means nothing was written.
        w.fill(7);
        c.copy(image.get(), w.w);
        int copied = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                if (w.at(x, y)[0] == 7) continue;
                ++copied;
                // Both copies work pixel for pixel. The one limited by points takes the top-left 2
                // x 2 pixels of the bitmap, not a reduced version of all 16.
                EXPECT_EQ(w.at(x, y)[1], 16 * y + 4 * x + 1);
                EXPECT_TRUE((x < 2 && y < 2) || c.copied == 16) << x << "," << y;
            }
        EXPECT_EQ(copied, c.copied);
    }
    // The same distinction decides the size of a newly made world: 4 wide from the pixel count, 2
    // wide from the size in points. Both worlds belong to the caller.
    GWorldPtr byPixels = NSImage2GWorldByPixels(image.get());
    GWorldPtr byPoints = NSImage2GWorld(image.get());
    ASSERT_TRUE(byPixels && byPoints);
    Rect b{};
    EXPECT_EQ(GetPortBounds(byPixels, &b)->right, 4);
    EXPECT_EQ(GetPortBounds(byPoints, &b)->right, 2);
    DisposeGWorld(byPixels);
    DisposeGWorld(byPoints);
}

// An image larger than the world it is copied into is cut to the world's bounds.
TEST(BitmapWorlds, CopiesIntoWorldsStopAtTheWorldsBounds) {
    NSImagePtr image = imageHolding(codedBitmapRep(9, 7, 4, 0), NSMakeSize(9, 7));
    // Every copy into every depth: ASan reports a write past the pixels. A copy meant for the
    // other depth leaves the world alone.
    for (auto copy : {CopyNSImageToGWorld16, CopyNSImageToGWorld32, CopyNSImageToGWorld32pixels}) {
        for (short depth : {16, 32}) {
            BitmapWorld w(depth, 3, 2);
            w.fill(0);
            copy(image.get(), w.w);
            // True when the copy's depth and the world's depth agree: the 16-bit copy with a
            // 16-bit world, or either 32-bit copy with a 32-bit world.
            const bool matches = (copy == CopyNSImageToGWorld16) == (depth == 16);
            if (depth == 32) {
                // Pixel (2, 1) is the last one inside the 3 x 2 world, so its red sample 25 shows
                // that the copy reaches the edge before it stops.
                EXPECT_EQ(w.at(2, 1)[1], matches ? 16 + 8 + 1 : 0);
            } else {
                // Each of the samples 25, 26 and 27 shifted right by 3 gives 3, and 3 << 10 | 3 <<
                // 5 | 3 is 0x0C63.
                EXPECT_EQ(w.word(2, 1), matches ? 0x0C63u : 0u); // 25, 26, 27 packed
            }
        }
    }
    // Written at a corner close to the world's edge: only the part inside lands.
    BitmapWorld w(32, 4, 4);
    w.fill(0);
    EXPECT_EQ(DrawImage2GWorld(image.get(), w.w, Rect{2, 2, 20, 20}), 1);
    // The rectangle's corner (2, 2) receives bitmap pixel (0, 0), so world pixel (3, 3) holds
    // bitmap pixel (1, 1), whose red is 21.
    EXPECT_EQ(w.at(3, 3)[1], 16 + 4 + 1);
    EXPECT_EQ(w.at(1, 1)[1], 0);
    // A bitmap smaller than the rectangle writes only its own pixels.
    NSImagePtr small = imageHolding(codedBitmapRep(1, 1, 3, 0), NSMakeSize(1, 1));
    w.fill(0);
    EXPECT_EQ(DrawImage2GWorld(small.get(), w.w, Rect{0, 0, 4, 4}), 1);
    // The single pixel has three samples and gets alpha 255. Its neighbour keeps the 0 from the
    // fill, so the bitmap is neither stretched nor padded to the 4 x 4 rectangle.
    EXPECT_EQ(w.at(0, 0)[0], 255);
    EXPECT_EQ(w.at(1, 0)[0], 0);
}

TEST(BitmapWorlds, SixteenBitCopiesPackTheTopFiveBits) {
    auto rep = NSBitmapImageRep::make(1, 1, 3, 0);
    // Shifted right by 3 the samples become 31, 16 and 0; 31 << 10 | 16 << 5 gives 0x7E00. The low
    // three bits are cut, not rounded, so 7 turns into 0.
    rep->row(0)[0] = 255, rep->row(0)[1] = 128, rep->row(0)[2] = 7;
    NSImagePtr image = imageHolding(rep, NSMakeSize(1, 1));
    GWorldPtr out = nullptr;
    CopyNSImageToNewGWorld16(image.get(), &out);
    ASSERT_TRUE(out);
    const UInt8* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(GetGWorldPixMap(out)));
    EXPECT_EQ(unsigned(p[0]) << 8 | p[1], 0x7E00u);
    DisposeGWorld(out);
    // The variable still holds the address of the world just disposed of. The call has to
    // overwrite it with null even though there is no image, or the caller would keep a dangling
    // pointer.
    CopyNSImageToNewGWorld16(nullptr, &out);
    EXPECT_FALSE(out);
}

TEST(BitmapWorlds, BitmapsAreWrittenAtOneToOnePicturesAreScaled) {
    CodedPicture pic(2, 2);
    auto pictRep = NSPICTImageRep::make(pic.pict);
    ASSERT_TRUE(pictRep);
    NSImagePtr vector = imageHolding(pictRep, NSMakeSize(2, 2));
    BitmapWorld w(32, 4, 4);
    w.fill(0);
    // A picture representation is drawn to fill the rectangle, so 2 x 2 becomes 4 x 4, unlike the
    // bitmaps of the previous tests, which keep their pixel size.
    EXPECT_EQ(DrawImage2GWorld(vector.get(), w.w, Rect{0, 0, 4, 4}), 1);
    // Pixel (1, 0) of the picture covers (2-3, 0-1) of the world.
    EXPECT_EQ(w.at(3, 1)[1], 1);
    EXPECT_EQ(w.at(3, 1)[2], 0);
    // World pixel (3, 3) comes from picture pixel (1, 1), whose green byte is its row, 1.
    EXPECT_EQ(w.at(3, 3)[2], 1);
    // Drawing a picture-backed image into a bitmap for a copy.
    BitmapWorld w2(32, 2, 2);
    // A picture has no samples to copy, so it must first be rendered. Pixel (1, 1) then shows blue
    // 1 ^ 1 = 0, and pixel (1, 0) shows red 1.
    CopyNSImageToGWorld32(vector.get(), w2.w);
    EXPECT_EQ(w2.at(1, 1)[3], 0);
    EXPECT_EQ(w2.at(1, 0)[1], 1);
}

TEST(BitmapWorlds, WorldIntoAnExistingBitmapLeavesAlphaAlone) {
    for (NSBitmapFormat format : {NSBitmapFormat(0), NSBitmapFormatAlphaFirst}) {
        auto rep = codedBitmapRep(3, 3, 4, format);
        NSImagePtr image = imageHolding(rep, NSMakeSize(3, 3));
        BitmapWorld w(32, 2, 2); // smaller than the bitmap: the rest stays
        w.fill(0x11);
        // Writes into the bitmap the image already holds. The test keeps its own reference to that
        // bitmap and so sees the change through rep.
        CopyGWorld2NSImage(w.w, image.get());
        // Here a is the index of the alpha sample and c that of the first colour sample: 3 and 0
        // with alpha last, 0 and 1 with alpha first.
        const int a = format ? 0 : 3, c = format ? 1 : 0;
        // Pixel (1, 1) keeps its coded alpha, 24 or 21 depending on the format, although the
        // world's own alpha byte is 0x11.
        EXPECT_EQ(rep->row(1)[4 + a], 16 + 4 + a + 1);
        EXPECT_EQ(rep->row(1)[4 + c], 0x11);
        // Pixel (2, 2) lies outside the 2 x 2 world and keeps its coded colour, 41 or 42.
        EXPECT_EQ(rep->row(2)[8 + c], 16 * 2 + 8 + c + 1);
    }
}

TEST(BitmapWorlds, TiffDecodedUnionAndPixelMapWorlds) {
    auto rep = codedBitmapRep(4, 2, 4, NSBitmapFormatAlphaNonpremultiplied);
    // Full alpha keeps the expected colours exact: premultiplying or blending an opaque pixel
    // changes nothing.
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 4; ++x) rep->row(y)[4 * x + 3] = 255;
    NSImagePtr image = imageHolding(rep, NSMakeSize(8, 4)); // shown at twice its pixel size
    // Natural pixel size, or scaled to the image's size.
    GWorldPtr natural = NSImage2GWorld_ByTiff(image.get());
    GWorldPtr sized = NewGWorldFromNSImage(image.get());
    ASSERT_TRUE(natural && sized);
    Rect b{};
    EXPECT_EQ(GetPortBounds(natural, &b)->right, 4);
    EXPECT_EQ(GetPortBounds(sized, &b)->right, 8);
    // Points at the last pixel of the last row: (3, 1) in the natural world here, and (7, 3) in
    // the doubled one below. Both stem from bitmap pixel (3, 1), so one expected value serves for
    // both: 255, 29, 30, 31.
    const UInt8* n = reinterpret_cast<UInt8*>(GetPixBaseAddr(GetGWorldPixMap(natural))) +
                     GetPixRowBytes(GetGWorldPixMap(natural)) + 3 * 4;
    const UInt8* s = reinterpret_cast<UInt8*>(GetPixBaseAddr(GetGWorldPixMap(sized))) +
                     3 * GetPixRowBytes(GetGWorldPixMap(sized)) + 7 * 4;
    const UInt8 expect[4] = {255, 16 + 12 + 1, 16 + 12 + 2, 16 + 12 + 3};
    EXPECT_EQ(std::memcmp(n, expect, 4), 0);
    EXPECT_EQ(std::memcmp(s, expect, 4), 0);
    DisposeGWorld(natural);
    DisposeGWorld(sized);

    // Two images joined at their placements: the result covers both.
    NSImagePtr a = imageHolding(codedBitmapRep(2, 2, 3, 0), NSMakeSize(2, 2));
    NSImagePtr c = imageHolding(codedBitmapRep(3, 1, 3, 0), NSMakeSize(3, 1));
    NSRect placement{};
    NSImagePtr joined =
        CreateUnionImage(a.get(), NSMakeRect(0, 0, 2, 2), c.get(), NSMakeRect(4, 3, 3, 1), &placement);
    ASSERT_TRUE(joined);
    // The union runs from (0, 0) to the second rectangle's far corner, 4 + 3 = 7 across and 3 + 1
    // = 4 up. The gap between the two images counts towards the size.
    EXPECT_EQ(placement.size.width, 7);
    EXPECT_EQ(placement.size.height, 4);
    EXPECT_EQ(joined->size().width, 7);

    // A pixel map's rectangle, opaque, white beyond the map.
    BitmapWorld w(32, 3, 3);
    w.fill(0x20);
    // Pixel (0, 0) of the part is map pixel (2, 2), the last one inside. Pixel (1, 1) would be (3,
    // 3), beyond the map. The map's alpha 0x20 is replaced by 255 here, whereas GWorld2NSImage
    // keeps the alpha of a 32-bit world.
    NSImagePtr part = PixMapToNSImageWithRect(w.pm(), Rect{2, 2, 4, 4});
    ASSERT_TRUE(part);
    const UInt8 inside[4] = {0x20, 0x20, 0x20, 255}, white[4] = {255, 255, 255, 255};
    EXPECT_EQ(std::memcmp(imageRgbaAt(*part, 0, 0), inside, 4), 0);
    EXPECT_EQ(std::memcmp(imageRgbaAt(*part, 1, 1), white, 4), 0);

    // Fitted into a view frame twice the rectangle's size.
    NSImagePtr fitted = NSGWorld2Image(w.w, Rect{0, 0, 3, 3}, NSMakeRect(0, 0, 12, 6));
    ASSERT_TRUE(fitted);
    // The frame would allow a scale of 12 / 3 = 4 across but only 6 / 3 = 2 down. The smaller
    // scale is used for both directions, so the square stays square.
    EXPECT_EQ(fitted->size().width, 6);
    EXPECT_EQ(fitted->size().height, 6);
}

// --- ARGB images and buffers ---

TEST(ArgbImages, PackedBufferRoundTripCopiesIntoNewMemory) {
    vImage_Buffer b{};
    // A return of 1 means success. The pixels are allocated for the caller, who releases them with
    // free.
    ASSERT_EQ(makeVimage_Buffer(5, 3, &b), 1);
    // Fills whole rows, padding included, because the comparison after the round trip covers
    // rowBytes * height bytes.
    for (std::size_t i = 0; i < b.rowBytes * b.height; ++i) static_cast<UInt8*>(b.data)[i] = UInt8(i * 7);
    NSDataPtr packed = vImage2NSData(&b);
    ASSERT_TRUE(packed);
    ASSERT_EQ(packed->length(), 16 + b.rowBytes * 3);
    // The 16-byte header holds four little-endian 32-bit fields: zero, height, width and rowBytes.
    // Height comes before width, and the pixel rows follow with their padding.
    const UInt8 header[16] = {0, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, UInt8(b.rowBytes), 0, 0, 0};
    EXPECT_EQ(std::memcmp(packed->bytes(), header, 16), 0);
    vImage_Buffer back{};
    ASSERT_EQ(NSData2vImage(packed.get(), &back), 1);
    EXPECT_EQ(back.height, b.height);
    EXPECT_EQ(back.width, b.width);
    EXPECT_EQ(back.rowBytes, b.rowBytes);
    // The unpacked buffer has its own allocation, so both are freed separately below.
    EXPECT_NE(back.data, b.data);
    EXPECT_EQ(std::memcmp(back.data, b.data, b.rowBytes * b.height), 0);
    std::free(back.data);
    std::free(b.data);
}

TEST(ArgbImages, DamagedPackedBuffersAreRefused) {
    // Builds a header from the given fields and adds a pixel area of an independent length, so
    // that the two can contradict each other.
    auto packed = [](std::uint32_t h, std::uint32_t w, std::uint32_t rb, std::size_t pixels) {
        std::vector<UInt8> bytes(16 + pixels, 0);
        for (int k = 0; k < 4; ++k) {
            bytes[4 + k] = UInt8(h >> (8 * k));
            bytes[8 + k] = UInt8(w >> (8 * k));
            bytes[12 + k] = UInt8(rb >> (8 * k));
        }
        return NSData(std::move(bytes));
    };
    // The last case needs care with overflow: 0xFFFFFFFF * 0xFFFFFFF0 cut to 32 bits is 16, which
    // would seem to fit into the 64 bytes present. In the second case 4 rows of 16 bytes need 64,
    // and 63 are there.
    const NSData cases[] = {
        NSData(std::vector<UInt8>(10, 0)),     // shorter than the header
        packed(4, 4, 16, 63),                  // one byte of pixels short
        packed(0, 4, 16, 0),                   // no rows
        packed(2, 8, 4, 8),                    // rows too short for the width
        packed(0xFFFFFFFF, 4, 0xFFFFFFF0, 64), // sizes beyond the data
    };
    for (const NSData& d : cases) {
        // Starts with a non-null pointer, so the check below proves that a refusal clears the
        // buffer and does not merely leave it alone.
        vImage_Buffer out{reinterpret_cast<void*>(1), 1, 1, 4};
        EXPECT_EQ(NSData2vImage(&d, &out), 0);
        EXPECT_EQ(out.data, nullptr);
    }
}

TEST(ArgbImages, ArgbFormsAndBuffersOverTheImagesOwnPixels) {
    vImage_Buffer b{};
    ASSERT_EQ(makeVimage_Buffer(3, 2, &b), 1);
    std::memset(b.data, 0x5A, b.rowBytes * 2);
    NSImagePtr argb = vImage2NSImage(&b);
    // Freed before the image is examined, which works only because the image has its own copy of
    // the pixels.
    std::free(b.data);
    ASSERT_TRUE(argb);
    EXPECT_TRUE(checkARGB(argb.get()));
    // Null here means that no conversion was needed, not that one failed; grayImage returns the
    // very same image in that case.
    EXPECT_FALSE(setImage_ARGB(argb.get()));
    EXPECT_EQ(grayImage(argb), argb);
    vImage_Buffer over{};
    ASSERT_EQ(NSImage2VImage(argb.get(), &over), 1);
    // This buffer borrows the image's pixels: it must not be freed and is usable only while the
    // image lives.
    EXPECT_EQ(over.data, getBitmapRep(argb.get())->bitmapData());
    NSDataPtr packed = NSImage2vImageData(argb.get());
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->bytes()[16], 0x5A);

    // RGBA sources: premultiplied ones become opaque, straight ones keep alpha; grey spreads.
    struct Case {
        int samples;
        NSBitmapFormat format;
        UInt8 in[4];
        UInt8 argbOut[4];
    };
    // In the first case alpha 40 is discarded and the premultiplied colours stay 10, 20, 30; they
    // are not divided back. In the straight case the 40 moves to the front. A single grey sample
    // 77 fills all three colours.
    const Case cases[] = {
        {4, 0, {10, 20, 30, 40}, {255, 10, 20, 30}},
        {4, NSBitmapFormatAlphaNonpremultiplied, {10, 20, 30, 40}, {40, 10, 20, 30}},
        {3, 0, {10, 20, 30, 0}, {255, 10, 20, 30}},
        {1, 0, {77, 0, 0, 0}, {255, 77, 77, 77}},
    };
    for (const Case& c : cases) {
        auto rep = NSBitmapImageRep::make(1, 1, c.samples, c.format);
        // Copies only as many bytes as the one-pixel bitmap has samples; the rest of the table
        // entry is filler.
        std::memcpy(rep->row(0), c.in, std::size_t(c.samples));
        NSImagePtr image = imageHolding(rep, NSMakeSize(1, 1));
        EXPECT_FALSE(checkARGB(image.get()));
        NSImagePtr made = setImage_ARGB(image.get());
        ASSERT_TRUE(made) << c.samples;
        EXPECT_TRUE(checkARGB(made.get()));
        EXPECT_EQ(made->cacheMode(), NSImageCacheNever);
        EXPECT_EQ(std::memcmp(getBitmapRep(made.get())->row(0), c.argbOut, 4), 0)
            << c.samples << " " << c.format;
        EXPECT_EQ(grayImage(image)->representations().front()->asBitmap()->bitmapFormat(),
                  NSBitmapFormatAlphaFirst);
    }
    EXPECT_FALSE(setImage_ARGB(static_cast<const NSImage*>(nullptr)));
    // A buffer without pixels gives no image.
    const vImage_Buffer noData{};
    EXPECT_FALSE(vImage2NSImage(&noData));
}

TEST(ArgbImages, ImagePartIsMeasuredFromTheBottomLeft) {
    // 50 wide, 100 high; pixel (x, y from the top) is (255, x, y, 0).
    vImage_Buffer b{};
    ASSERT_EQ(makeVimage_Buffer(50, 100, &b), 1);
    for (long y = 0; y < 100; ++y)
        for (long x = 0; x < 50; ++x) {
            UInt8* p = static_cast<UInt8*>(b.data) + y * b.rowBytes + x * 4;
            p[0] = 255, p[1] = UInt8(x), p[2] = UInt8(y), p[3] = 0;
        }
    NSImagePtr image = vImage2NSImage(&b);
    std::free(b.data);
    NSImagePtr part = Image2Image(image, NSMakeRect(10, 20, 30, 40));
    ASSERT_TRUE(part);
    const NSBitmapImageRep* rep = getBitmapRep(part.get());
    ASSERT_EQ(rep->pixelsWide(), 30);
    ASSERT_EQ(rep->pixelsHigh(), 40);
    EXPECT_EQ(rep->row(0)[1], 10);
    // The rectangle's top edge is 20 + 40 = 60 above the bottom, so its first row is 100 - 60 = 40
    // from the top and its last is 79. Columns run from 10 to 39.
    EXPECT_EQ(rep->row(0)[2], 40);
    EXPECT_EQ(rep->row(39)[29 * 4 + 1], 39);
    EXPECT_EQ(rep->row(39)[29 * 4 + 2], 79);
    // Halves round away from zero; an empty rectangle gives nothing; a part beyond the edge is cut.
    NSImagePtr rounded = Image2Image(image, NSMakeRect(0.5f, 0, 2.5f, 1.5f));
    ASSERT_TRUE(rounded);
    // Origin 0.5 rounds to 1 and width 2.5 to 3; rounding halves to even would give 0 and 2.
    EXPECT_EQ(getBitmapRep(rounded.get())->pixelsWide(), 3);
    EXPECT_EQ(getBitmapRep(rounded.get())->row(0)[1], 1);
    EXPECT_FALSE(Image2Image(image, NSMakeRect(5, 5, 0, 10)));
    NSImagePtr cut = Image2Image(image, NSMakeRect(40, 0, 30, 10));
    ASSERT_TRUE(cut);
    // Only columns 40-49 exist, so 10 of the 30 requested remain.
    EXPECT_EQ(getBitmapRep(cut.get())->pixelsWide(), 10);
    // Without an ARGB form the image itself comes back.
    NSImagePtr empty = std::make_shared<NSImage>(NSMakeSize(4, 4));
    EXPECT_EQ(Image2Image(empty, NSMakeRect(0, 0, 2, 2)), empty);
}

TEST(ArgbImages, SourceRectangleIsScaledIntoANewArgbImage) {
    auto rep = NSBitmapImageRep::make(4, 4, 3, 0);
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 4; ++x) rep->row(y)[3 * x] = UInt8(x * 10 + y);
    NSImagePtr image = imageHolding(rep, NSMakeSize(4, 4));
    // The top-right quarter (x 2-3, y 2-3 from the bottom = rows 0-1 from the top) at its size.
    NSImagePtr out = Image2ARGBImage(image.get(), NSMakeRect(2, 2, 2, 2), NSMakeSize(2, 2));
    ASSERT_TRUE(out);
    EXPECT_TRUE(checkARGB(out.get()));
    const NSBitmapImageRep* o = getBitmapRep(out.get());
    // The first pixel is source (2, 0), red 20; the last is source (3, 1), red 31. The source has
    // no alpha, and the result is opaque.
    EXPECT_EQ(o->row(0)[1], 20);
    EXPECT_EQ(o->row(1)[4 + 1], 31);
    EXPECT_EQ(o->row(1)[4], 255);
    // Doubled: the new size, the quarter's colours (sampled between its pixels).
    NSImagePtr doubled = Image2ARGBImage(image.get(), NSMakeRect(2, 2, 2, 2), NSMakeSize(4, 4));
    ASSERT_TRUE(doubled);
    EXPECT_EQ(getBitmapRep(doubled.get())->pixelsWide(), 4);
    // The far corner still shows exactly 31, the quarter's own corner pixel, so sampling at the
    // edge mixes in nothing from outside the source rectangle.
    EXPECT_EQ(getBitmapRep(doubled.get())->row(3)[3 * 4 + 1], 31);
    EXPECT_EQ(makeThumbnail(image.get()), 1);
    EXPECT_EQ(makeThumbnail(nullptr), 0);
}

TEST(ArgbImages, PicturesTurnByQuarterTurns) {
    CodedPicture pic(100, 50);
    ASSERT_TRUE(pic.pict);
    struct Case {
        float angle;
        long width, height;
        long x, y; // where the picture's top-left pixel lands
    };
    // The angles turn counterclockwise: at 90 the top-left pixel goes to the bottom-left (0, 99),
    // at 270 to the top-right (49, 0). Width and height change places at both.
    const Case cases[] = {
        {0, 100, 50, 0, 0},
        {90, 50, 100, 0, 99},
        {180, 100, 50, 99, 49},
        {270, 50, 100, 49, 0},
    };
    for (const Case& c : cases) {
        vImage_Buffer b{};
        Pic2Vimage_Buffer_Angle(pic.pict, c.angle, &b);
        ASSERT_TRUE(b.data) << c.angle;
        EXPECT_EQ(long(b.width), c.width) << c.angle;
        EXPECT_EQ(long(b.height), c.height) << c.angle;
        const UInt8* p = argbBufferAt(b, c.x, c.y);
        // Only the picture's top-left pixel has red and green both 0 together with alpha 255. An
        // uncovered pixel would have alpha 0, so the three checks pin the position down.
        EXPECT_EQ(p[0], 255) << c.angle;
        EXPECT_EQ(p[1], 0) << c.angle;
        EXPECT_EQ(p[2], 0) << c.angle;
        std::free(b.data);
    }
    // A free angle keeps the picture's own size; what the turned picture does not cover is zero.
    vImage_Buffer free45{};
    Pic2Vimage_Buffer_Angle(pic.pict, 45, &free45);
    ASSERT_TRUE(free45.data);
    EXPECT_EQ(free45.width, 100u);
    EXPECT_EQ(free45.height, 50u);
    // At 45 degrees the corners of the 100 x 50 result lie outside the turned picture, so even
    // alpha is 0 there.
    EXPECT_EQ(argbBufferAt(free45, 99, 49)[0], 0);
    std::free(free45.data);
    NSImagePtr turned = Pic2NSImage_Angle(pic.pict, 90);
    ASSERT_TRUE(turned);
    EXPECT_TRUE(checkARGB(turned.get()));
    EXPECT_EQ(getBitmapRep(turned.get())->pixelsWide(), 50);
    vImage_Buffer none{};
    Pic2Vimage_Buffer_Angle(nullptr, 90, &none);
    EXPECT_FALSE(none.data);
    // A damaged picture of 64 bytes whose frame claims 30000 x 30000 pixels: nothing is made
    // (it once zeroed 3.6 GB before finding that nothing could be drawn).
    Handle damaged = NewHandleClear(64);
    // The start of a picture in big-endian words: the size 64, then top 0, left 0, bottom 0x7530 =
    // 30000 and right 30000. The other 54 bytes stay 0 from NewHandleClear.
    const UInt8 frame[] = {0, 64, 0, 0, 0, 0, 0x75, 0x30, 0x75, 0x30};
    std::memcpy(*damaged, frame, sizeof frame);
    vImage_Buffer refused{};
    Pic2Vimage_Buffer_Angle(reinterpret_cast<PicHandle>(damaged), 0, &refused);
    EXPECT_FALSE(refused.data);
    DisposeHandle(damaged);
}

TEST(ArgbImages, SmallPicturesFitTheTarget) {
    CodedPicture pic(100, 50);
    NSImagePtr small = Pic2SmallNSImage(pic.pict, Rect{0, 0, 20, 20});
    ASSERT_TRUE(small);
    // The scale is the smaller of 20 / 100 and 20 / 50, so the 100 x 50 picture becomes 20 x 10
    // and keeps its proportions.
    EXPECT_EQ(getBitmapRep(small.get())->pixelsWide(), 20);
    EXPECT_EQ(getBitmapRep(small.get())->pixelsHigh(), 10);
    // This target has a height of 0; an empty target gives no image, just as a null picture does.
    EXPECT_FALSE(Pic2SmallNSImage(pic.pict, Rect{0, 0, 0, 20}));
    EXPECT_FALSE(Pic2SmallNSImage(nullptr, Rect{0, 0, 20, 20}));
}

TEST(ArgbImages, CropRotateBringsTheCentreToTheMiddle) {
    // 8 × 6 image, pixel (x, y from the top) coded in red and green.
    auto rep = NSBitmapImageRep::make(8, 6, 4, 0);
    for (long y = 0; y < 6; ++y)
        for (long x = 0; x < 8; ++x) {
            UInt8* p = rep->row(y) + 4 * x;
            p[0] = UInt8(x * 10), p[1] = UInt8(y * 10), p[2] = 0, p[3] = 255;
        }
    NSImagePtr image = imageHolding(rep, NSMakeSize(8, 6));
    // x = 2, y = 1 from the bottom, 4 × 3: columns 2-5, rows 2-4 from the top.
    NSImagePtr crop = CropRotateNSImage(image.get(), NSMakeRect(2, 1, 4, 3), 0, false);
    ASSERT_TRUE(crop);
    const NSBitmapImageRep* out = getBitmapRep(crop.get());
    ASSERT_EQ(out->pixelsWide(), 4);
    ASSERT_EQ(out->pixelsHigh(), 3);
    // Four pixels of 4 bytes and no padding, unlike the images that GWorld2NSImage makes.
    EXPECT_EQ(out->bytesPerRow(), 16);
    for (long y = 0; y < 3; ++y)
        for (long x = 0; x < 4; ++x) {
            // The rectangle's top is 1 + 3 = 4 above the bottom of the 6 rows, so output row 0 is
            // image row 2; output column 0 is image column 2.
            EXPECT_EQ(out->row(y)[4 * x], (x + 2) * 10) << x << "," << y;
            EXPECT_EQ(out->row(y)[4 * x + 1], (y + 2) * 10) << x << "," << y;
        }
    // A half turn about the rectangle's centre shows the same part upside down.
    NSImagePtr turned =
        CropRotateNSImage(image.get(), NSMakeRect(2, 1, 4, 3), float(3.14159265358979), false);
    ASSERT_TRUE(turned);
    // The half turn brings the crop's last pixel to the front: image column 5, row 4, hence 50 and
    // 40.
    EXPECT_EQ(getBitmapRep(turned.get())->row(0)[0], 50);
    EXPECT_EQ(getBitmapRep(turned.get())->row(0)[1], 40);
    EXPECT_FALSE(CropRotateNSImage(nullptr, NSMakeRect(0, 0, 2, 2), 0, false));
}

// --- TIFF files and paths ---

TEST(TiffFiles, WorldsAndBuffersRoundTripThroughFiles) {
    q7n::test::TempRoot root;
    BitmapWorld w(32, 5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            UInt8* p = w.at(x, y);
            // The largest values are 4 * 50 = 200 and 3 * 60 = 180, so every column and row keeps
            // a distinct byte.
            p[0] = 255, p[1] = UInt8(x * 50), p[2] = UInt8(y * 60), p[3] = 9;
        }
    const std::string file = (root.path() / "world.tiff").string();
    GWorldToTiffFile(w.w, file.c_str());
    auto back = q7n::formats::readTiff(file);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width, 5);
    ASSERT_EQ(back->height, 4);
    // Offset 16 in row 3 is pixel (4, 3). All four bytes match the world's, so readTiff returns
    // the alpha-first order that worlds use.
    EXPECT_EQ(std::memcmp(back->row(3) + 16, w.at(4, 3), 4), 0);

    vImage_Buffer b{};
    ASSERT_EQ(makeVimage_Buffer(3, 2, &b), 1);
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 3; ++x) {
            UInt8* p = static_cast<UInt8*>(b.data) + y * b.rowBytes + 4 * x;
            p[0] = 255, p[1] = UInt8(x), p[2] = UInt8(y), p[3] = 200;
        }
    const std::string nested = (root.path() / "a/b/buffer.tiff").string();
    // The third argument decides whether missing folders are created. Without it the write fails
    // with -1; the next call, with it set, makes a/b and returns 0.
    EXPECT_EQ(vImageToTiffFile(&b, nested.c_str(), false, true), -1) << "no folder, no file";
    EXPECT_EQ(vImageToTiffFile(&b, nested.c_str(), true, true), 0);
    NSImagePtr read = NSImage::imageWithContentsOfFile(nested);
    ASSERT_TRUE(read);
    // The image as read need not be alpha-first, so it is brought to that form before its bytes
    // are indexed.
    NSImagePtr argb = grayImage(read);
    ASSERT_TRUE(checkARGB(argb.get()));
    EXPECT_EQ(getBitmapRep(argb.get())->row(1)[4 * 2 + 1], 2);
    EXPECT_EQ(getBitmapRep(argb.get())->row(1)[4 * 2 + 3], 200);
    std::free(b.data);
}

TEST(TiffFiles, DamagedFilesGiveAClearErrorAndStayAsTheyWere) {
    q7n::test::TempRoot root;
    BitmapWorld w(16, 16, 16);
    w.fill(0x3C);
    const auto file = root.path() / "good.tiff";
    GWorldToTiffFile(w.w, file.c_str());
    std::vector<char> bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 100u);
    std::string said;
    static std::string* sink = nullptr;
    // The lambda captures nothing and reaches the string through this static pointer. The string
    // is cleared before each step, so a message found afterwards belongs to that step.
    sink = &said;
    q7n::setLineSink([](std::string_view line) { *sink += std::string(line) + "\n"; });
    // Cut short, the header's directory offset garbled, the pixels cut off.
    const std::size_t cuts[] = {3, 8, bytes.size() / 2};
    for (std::size_t cut : cuts) {
        const auto damaged = root.path() / ("cut" + std::to_string(cut) + ".tiff");
        {
            std::ofstream out(damaged, std::ios::binary);
            out.write(bytes.data(), std::streamsize(cut));
        }
        said.clear();
        EXPECT_FALSE(NSImage::imageWithContentsOfFile(damaged)) << cut;
        EXPECT_NE(said.find("TIFF"), std::string::npos) << said;
        EXPECT_EQ(std::filesystem::file_size(damaged), cut) << "reading never changes the file";
        EXPECT_FALSE(q7n::formats::readTiff(damaged));
    }
    std::vector<char> garbled = bytes;
    // Bytes 4 to 7 of a TIFF file give the offset of its first directory. These values point far
    // beyond the end of the file in either byte order.
    garbled[4] = char(0xFF), garbled[5] = char(0xFF), garbled[6] = char(0xFF), garbled[7] = char(0x7F);
    said.clear();
    EXPECT_FALSE(
        NSImage::imageWithData(std::span(reinterpret_cast<const UInt8*>(garbled.data()), garbled.size())));
    EXPECT_FALSE(said.empty());
    // A write that cannot happen leaves the good file in place.
    said.clear();
    // With no world there is nothing to write. The error is reported and the existing file is not
    // truncated, which its unchanged size shows.
    GWorldToTiffFile(nullptr, file.c_str());
    EXPECT_FALSE(said.empty());
    EXPECT_EQ(std::filesystem::file_size(file), bytes.size());
    // The sink has to be removed before the string it writes to goes out of scope.
    q7n::setLineSink(nullptr);
    EXPECT_TRUE(NSImage::imageWithContentsOfFile(file));
}

TEST(TiffFiles, FullPathsGiveFSSpecsForFilesOnly) {
    q7n::test::TempRoot root;
    const auto file = root.path() / "item.dat";
    std::ofstream(file) << "x";
    FSSpec spec{};
    // A zero length byte serves as the marker that nothing has filled the name.
    spec.name[0] = 0;
    EXPECT_EQ(GetRefNumFromFullPath(root.path().c_str(), &spec), noErr);
    EXPECT_EQ(spec.name[0], 0) << "a folder fills no FSSpec";
    EXPECT_EQ(GetRefNumFromFullPath(file.c_str(), &spec), noErr);
    // The name is a Pascal string: byte 0 holds the length, here 8, and the characters start at
    // byte 1 without a terminating zero to rely on.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(spec.name + 1), spec.name[0]), "item.dat");
    // A folder returns noErr without a name, but a path that does not exist returns fnfErr, so
    // callers must look at both the result and the name.
    EXPECT_EQ(GetRefNumFromFullPath(std::string_view((root.path() / "missing").string()), &spec), fnfErr);
}
