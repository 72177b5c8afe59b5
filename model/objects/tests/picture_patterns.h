// Real pictures for the tests that redraw, scale or turn object pictures: drawn pixel by pixel into
// a world and recorded as the system records its pictures, read back as their decoded pixels, and
// the system's 4-byte tag in the picture header.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "imaging/pixels/pixels.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {

// A w x h picture (frame at the origin) whose pixel (x, y) has the colour 0xRRGGBB of `colour`.
inline PicHandle patternPicture(short w, short h, const std::function<UInt32(int, int)>& colour) {
    const Rect r{0, 0, h, w};
    GWorldPtr world = nullptr;
    EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
    if (!world) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) store32(pixelAddress(pm, x, y), 0xFF000000u | colour(x, y));
    PicHandle p = getWorldPicture(world, r);
    DisposeGWorld(world);
    return p;
}

// Squares of `cell` pixels alternating between two colours, `a` at the top-left.
inline PicHandle checkerPicture(short w, short h, int cell, UInt32 a, UInt32 b) {
    return patternPicture(w, h, [=](int x, int y) { return ((x / cell + y / cell) % 2) ? b : a; });
}

// The decoded pixels (A, R, G, B bytes per pixel) of a picture.
inline std::optional<codec::ArgbImage> picturePixels(PicHandle p) {
    return qd::decodePicture(qd::handleBytes(reinterpret_cast<Handle>(p)));
}

// The colour 0xRRGGBB of a decoded pixel.
inline UInt32 pixelColour(const codec::ArgbImage& image, long x, long y) {
    const std::uint8_t* px = image.row(y) + x * 4;
    return (UInt32(px[1]) << 16) | (UInt32(px[2]) << 8) | px[3];
}

inline Rect pictureFrame(PicHandle p) {
    Rect f{};
    QDGetPictureBounds(p, &f);
    return f;
}

// The tag the system keeps at bytes 36 to 39 of a picture.
inline void setPictureTag(PicHandle p, UInt32 tag) {
    ASSERT_GE(GetHandleSize(reinterpret_cast<Handle>(p)), 40);
    std::memcpy(*reinterpret_cast<Handle>(p) + 36, &tag, 4);
}
inline UInt32 pictureTag(PicHandle p) {
    UInt32 tag = 0;
    if (GetHandleSize(reinterpret_cast<Handle>(p)) >= 40)
        std::memcpy(&tag, *reinterpret_cast<Handle>(p) + 36, 4);
    return tag;
}

} // namespace q7n::test
