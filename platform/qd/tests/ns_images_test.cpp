// Bitmap images as drawing-layer images.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/qd/ns_images.h"

TEST(NSImageToCGImage, SamplesBecomePremultipliedArgb) {
    struct Case {
        int samples;
        NSBitmapFormat format;
        std::uint8_t in[4];
        std::uint8_t argb[4];
    };
    const Case cases[] = {
        {4, 0, {10, 20, 30, 40}, {40, 10, 20, 30}},
        {4, NSBitmapFormatAlphaFirst, {40, 10, 20, 30}, {40, 10, 20, 30}},
        {4, NSBitmapFormatAlphaNonpremultiplied, {255, 102, 0, 102}, {102, 102, 41, 0}},
        {3, 0, {1, 2, 3, 0}, {255, 1, 2, 3}},
        {1, 0, {9, 0, 0, 0}, {255, 9, 9, 9}},
    };
    // Colours without premultiplication are scaled by alpha: 102 of 255 is 0.4, so 255 becomes 102
    // and 102 becomes 41. Three samples get alpha 255, and a single grey sample is repeated for
    // each colour.
    for (const Case& c : cases) {
        auto rep = NSBitmapImageRep::make(2, 1, c.samples, c.format);
        // Fills the second of the two pixels, which is read back at byte 4, so the step from pixel
        // to pixel is tested too.
        std::memcpy(rep->row(0) + c.samples, c.in, std::size_t(c.samples));
        NSImage image(NSMakeSize(1, 1)); // the pixel size counts, not the size in points
        image.addRepresentation(rep);
        CGImageRef cg = CGImageCreateWithNSImage(&image);
        ASSERT_TRUE(cg);
        EXPECT_EQ(CGImageGetWidth(cg), 2u);
        EXPECT_TRUE(q7n::cg::hasContextLayout(cg));
        EXPECT_EQ(std::memcmp(static_cast<std::uint8_t*>(q7n::cg::imagePixels(cg)) + 4, c.argb, 4), 0)
            << c.samples << " " << c.format;
        CGImageRelease(cg);
    }
    // An image without representations gives null, as does a null image.
    NSImage empty;
    EXPECT_FALSE(CGImageCreateWithNSImage(&empty));
    EXPECT_FALSE(CGImageCreateWithNSImage(nullptr));
}
