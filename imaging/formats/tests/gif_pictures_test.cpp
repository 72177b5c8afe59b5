// GIF snapshots read back by giflib's decoder: the fixed palette and the pixels' indices.
#include <gtest/gtest.h>

#include <cstring>
#include <gif_lib.h>

#include "imaging/formats/gif_pictures.h"

namespace {

using q7n::codec::ArgbImage;

// A read position in a vector that it only points to, so the vector must outlive the decoding. It
// reaches readBytes through the gif's UserData.
struct Reader {
    const std::vector<std::uint8_t>* data;
    std::size_t at = 0;
};

// Copies at most what is left and moves on by that much. Since `at` never passes the size, the
// subtraction cannot wrap, and a count below the request tells giflib that the data has ended.
int readBytes(GifFileType* gif, GifByteType* to, int count) {
    auto* r = static_cast<Reader*>(gif->UserData);
    const std::size_t n = std::min(std::size_t(count), r->data->size() - r->at);
    std::memcpy(to, r->data->data() + r->at, n);
    r->at += n;
    return int(n);
}

struct Decoded {
    int width = 0, height = 0, images = 0, colours = 0;
    std::vector<GifColorType> palette;
    std::vector<GifByteType> indices;
};

// A failed open or slurp gives a Decoded of zeros and empty vectors, which the caller's size
// checks then catch. The palette and indices are copied out because DGifCloseFile frees what the
// gif holds.
Decoded decode(const std::vector<std::uint8_t>& data) {
    Reader reader{&data};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readBytes, &error);
    Decoded d;
    if (!gif) return d;
    if (DGifSlurp(gif) == GIF_OK) {
        d.width = gif->SWidth;
        d.height = gif->SHeight;
        d.images = gif->ImageCount;
        if (gif->SColorMap) {
            d.colours = gif->SColorMap->ColorCount;
            d.palette.assign(gif->SColorMap->Colors, gif->SColorMap->Colors + d.colours);
        }
        if (gif->ImageCount > 0) {
            const SavedImage& image = gif->SavedImages[0];
            d.indices.assign(image.RasterBits,
                             image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height);
        }
    }
    DGifCloseFile(gif, &error);
    return d;
}

TEST(GifPictures, GiflibReadsThePaletteAndEveryPixel) {
    struct Pixel {
        std::uint8_t r, g, b;
        int index; // worked out by hand from the palette rule
    };
    // Cube indices are 36r + 6g + b with steps of 51, and greys start at 216. For 128, grey 20 is
    // (20 * 255 + 19) / 39 = 131, 3 away, against 25 for the cube's 153.
    const Pixel pixels[] = {
        {255, 0, 0, 5 * 36},                 // a cube corner
        {0, 0, 255, 5},                      //
        {255, 255, 255, 215},                // white is the cube's
        {0, 0, 0, 0},                        // and so is black
        {102, 153, 204, 2 * 36 + 3 * 6 + 4}, // exactly on the cube
        {128, 128, 128, 216 + 20},           // level 131 is nearer than the cube's 153
        {110, 120, 20, 2 * 36 + 2 * 6 + 0},  // a colour far from every grey
    };
    const long w = std::size(pixels), h = 3;
    ArgbImage image(w, h);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            std::uint8_t* p = image.row(y) + x * 4;
            p[0] = 255, p[1] = pixels[x].r, p[2] = pixels[x].g, p[3] = pixels[x].b;
        }
    const auto gif = q7n::formats::encodeGif(image);
    ASSERT_TRUE(gif);
    ASSERT_GE(gif->size(), 6u);
    EXPECT_EQ(std::memcmp(gif->data(), "GIF89a", 6), 0);

    const Decoded d = decode(*gif);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    EXPECT_EQ(d.images, 1);
    // Stops here on a smaller palette, since the loops below index up to entry 255.
    ASSERT_EQ(d.colours, 256);
    // Undoes the cube index: 94 gives 94 / 36 = 2, 94 / 6 % 6 = 3 and 94 % 6 = 4, so the colour
    // 102, 153, 204.
    for (int i = 0; i < 216; ++i) {
        EXPECT_EQ(d.palette[std::size_t(i)].Red, i / 36 * 51) << i;
        EXPECT_EQ(d.palette[std::size_t(i)].Green, i / 6 % 6 * 51) << i;
        EXPECT_EQ(d.palette[std::size_t(i)].Blue, i % 6 * 51) << i;
    }
    // Adding 19 before dividing by 39 rounds to the nearest level; the ramp runs from 0 at k = 0
    // to 255 at k = 39.
    for (int k = 0; k < 40; ++k) {
        const GifColorType c = d.palette[std::size_t(216 + k)];
        EXPECT_EQ(c.Red, (k * 255 + 19) / 39) << k;
        EXPECT_TRUE(c.Red == c.Green && c.Green == c.Blue) << k;
    }
    EXPECT_EQ(d.palette[236].Red, 131);
    ASSERT_EQ(d.indices.size(), std::size_t(w * h));
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            EXPECT_EQ(d.indices[std::size_t(y * w + x)], pixels[x].index) << x << "," << y;
}

TEST(GifPictures, EmptyOrOversizedImagesGiveNothing) {
    EXPECT_FALSE(q7n::formats::encodeGif(ArgbImage()));
    // GIF stores its sizes in 16 bits, so 70000 cannot be written. The pixel buffer has the full
    // size for that width, which leaves the width as the reason for refusal.
    ArgbImage wide;
    wide.width = 70000;
    wide.height = 1;
    wide.pixels.assign(std::size_t(70000) * 4, 0);
    EXPECT_FALSE(q7n::formats::encodeGif(wide));
}

} // namespace
