// The decoded pictures kept by their bytes, asked for from several threads at once (the worker
// pool's tasks draw pictures too): every answer holds the pixels of the bytes asked for, while other
// threads fill the store and let go of it.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/pictures.h"

namespace {

q7n::codec::ArgbImage shadedPicture(long w, long h, int seed) {
    q7n::codec::ArgbImage img(w, h);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            std::uint8_t* p = img.row(y) + x * 4;
            p[0] = 255;
            p[1] = std::uint8_t(x * seed + y);
            p[2] = std::uint8_t(y * 3 + seed);
            p[3] = std::uint8_t((x ^ y) + seed * 7);
        }
    return img;
}

TEST(DecodedPictures, ThreadsGetThePixelsOfTheirBytes) {
    std::vector<q7n::codec::ArgbImage> images;
    std::vector<std::vector<std::uint8_t>> pngs;
    for (int i = 0; i < 6; ++i) {
        images.push_back(shadedPicture(20 + i, 11 + i, i + 1));
        auto png = q7n::codec::encodePng(images.back());
        ASSERT_TRUE(png);
        pngs.push_back(*png);
    }
    q7n::qd::forgetDecodedPictures();
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 300; ++k) {
                const std::size_t i = std::size_t(k * (t + 1) + t) % pngs.size();
                const auto got = q7n::qd::decodedPicture(pngs[i]);
                if (!got || got->width != images[i].width || got->pixels != images[i].pixels) ++wrong[t];
                if (t == 0 && k % 50 == 49) q7n::qd::forgetDecodedPictures();
            }
        });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

} // namespace
