// The previews, the JPEG encodings and the application pictures: sizes that fit the box, colours
// that survive the encoder, and nothing where there is nothing to convert.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "checks/stampkinds/image_utilities.h"
#include "imaging/formats/argb_images.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// An opaque A, R, G, B buffer of one colour the test owns.
struct Pixels {
    Pixels(long w, long h, UInt8 r, UInt8 g, UInt8 b, std::size_t rowBytes = 0)
        : bytes((rowBytes ? rowBytes : std::size_t(w) * 4) * std::size_t(h), 0),
          buffer{bytes.data(), vImagePixelCount(h), vImagePixelCount(w),
                 rowBytes ? rowBytes : std::size_t(w) * 4} {
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                UInt8* p = bytes.data() + std::size_t(y) * buffer.rowBytes + std::size_t(x) * 4;
                p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
            }
    }
    std::vector<UInt8> bytes;
    vImage_Buffer buffer;
};

// An image whose first representation is a straight R, G, B, A bitmap (not the A, R, G, B form).
NSImagePtr rgbaImage(long w, long h, UInt8 r, UInt8 g, UInt8 b) {
    auto rep = NSBitmapImageRep::make(w, h, 4, NSBitmapFormatAlphaNonpremultiplied);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            std::uint8_t* p = rep->row(y) + x * 4;
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        }
    auto image = std::make_shared<NSImage>(NSSize{float(w), float(h)});
    image->addRepresentation(rep);
    return image;
}

void expectNear(const std::uint8_t* argb, int r, int g, int b) {
    EXPECT_NEAR(argb[1], r, 3);
    EXPECT_NEAR(argb[2], g, 3);
    EXPECT_NEAR(argb[3], b, 3);
}

TEST(MakePreviewImage, ScalesToFitTheBox) {
    struct Case {
        long w, h;
        NSSize box;
        long wantW, wantH;
    };
    const Case cases[] = {
        {32, 16, {64, 64}, 64, 32}, // up: the width fills the box
        {40, 80, {20, 20}, 10, 20}, // down: the height fills the box
        {30, 30, {30, 60}, 30, 30}, // already fitting one side
    };
    for (const Case& c : cases) {
        Pixels px(c.w, c.h, 200, 100, 50);
        const NSImagePtr source = vImage2NSImage(&px.buffer);
        ASSERT_TRUE(source);
        const NSImagePtr preview = makePreviewImage(source, c.box);
        ASSERT_TRUE(preview);
        EXPECT_NE(preview, source);
        vImage_Buffer out{};
        ASSERT_EQ(NSImage2VImage(preview.get(), &out), 1);
        EXPECT_EQ(long(out.width), c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(long(out.height), c.wantH) << c.w << "x" << c.h;
        expectNear(static_cast<const std::uint8_t*>(out.data) + (out.height / 2) * out.rowBytes +
                       out.width / 2 * 4,
                   200, 100, 50);
    }
}

TEST(MakePreviewImage, ConvertsOtherFormsAndKeepsWhatItCannot) {
    const NSImagePtr rgba = rgbaImage(32, 16, 10, 220, 30);
    const NSImagePtr preview = makePreviewImage(rgba, NSSize{64, 64});
    ASSERT_TRUE(preview);
    vImage_Buffer out{};
    ASSERT_EQ(NSImage2VImage(preview.get(), &out), 1);
    EXPECT_EQ(out.width, 64u);
    EXPECT_EQ(out.height, 32u);
    expectNear(static_cast<const std::uint8_t*>(out.data) + 5 * out.rowBytes + 7 * 4, 10, 220, 30);

    // An image with nothing to draw has no A, R, G, B form: the image itself comes back.
    const auto empty = std::make_shared<NSImage>(NSSize{10, 10});
    EXPECT_EQ(makePreviewImage(empty, NSSize{64, 64}), empty);
    EXPECT_EQ(makePreviewImage(NSImagePtr{}, NSSize{64, 64}), nullptr);
}

TEST(MakePreviewImage, JpegOfTheFirstRepresentation) {
    for (const NSImagePtr& image : {rgbaImage(24, 12, 40, 90, 160), [] {
                                        Pixels px(24, 12, 40, 90, 160);
                                        return vImage2NSImage(&px.buffer);
                                    }()}) {
        const NSDataPtr jpeg = makePreviewImage(image);
        ASSERT_TRUE(jpeg);
        const auto decoded = q7n::codec::decodeJpeg(jpeg->span());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, 24);
        EXPECT_EQ(decoded->height, 12);
        const std::uint8_t* mid = decoded->row(6) + 12 * 4;
        EXPECT_NEAR(mid[1], 40, 6);
        EXPECT_NEAR(mid[2], 90, 6);
        EXPECT_NEAR(mid[3], 160, 6);
    }
    EXPECT_EQ(makePreviewImage(std::make_shared<NSImage>(NSSize{4, 4})), nullptr);
}

TEST(VImage2Jpeg, EncodesTheBuffersOwnRowsAndRefusesNoPixels) {
    // Rows wider than the pixels: the padding must not shear the picture.
    Pixels px(20, 10, 250, 20, 20, 20 * 4 + 16);
    for (long y = 5; y < 10; ++y)
        for (long x = 0; x < 20; ++x) {
            UInt8* p = px.bytes.data() + std::size_t(y) * px.buffer.rowBytes + std::size_t(x) * 4;
            p[1] = 20, p[3] = 250;
        }
    for (float quality : {0.0f, 0.5f, 1.0f}) {
        Ptr block = vImage2Jpeg(&px.buffer, quality);
        ASSERT_TRUE(block) << quality;
        const auto decoded = q7n::codec::decodeJpeg(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(block), std::size_t(GetPtrSize(block))));
        DisposePtr(block);
        ASSERT_TRUE(decoded) << quality;
        EXPECT_EQ(decoded->width, 20);
        EXPECT_EQ(decoded->height, 10);
        if (quality < 1.0f) continue;
        expectNear(decoded->row(1) + 10 * 4, 250, 20, 20);
        expectNear(decoded->row(8) + 10 * 4, 20, 20, 250);
    }
    vImage_Buffer none{nullptr, 10, 10, 40};
    EXPECT_EQ(vImage2Jpeg(&none, 0.5f), nullptr);
    EXPECT_EQ(vImage2Jpeg(nullptr, 0.5f), nullptr);
}

TEST(ResImage2PicHandle, ApplicationPictureOrNothing) {
    // The application's images are named with or without their extension.
    for (const char* name : {"2000.tif", "2000"}) {
        PicHandle picture = ResImage2PicHandle(name);
        ASSERT_TRUE(picture) << name;
        const Rect frame = (**picture).picFrame;
        EXPECT_GT(frame.right - frame.left, 0);
        EXPECT_GT(frame.bottom - frame.top, 0);
        KillPicture(picture);
    }
    EXPECT_EQ(ResImage2PicHandle("no such picture"), nullptr);
    EXPECT_EQ(ResImage2PicHandle(nullptr), nullptr);
}

} // namespace
