// Fixture of the candidate tests: the stamp fixture with the stamp-picture code registered (so that
// a stamp's block goes with the stamp), pictures painted from a function of the place with noise at
// any size, and stamps carrying them.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "checks/matching/buffer_bridge.h"
#include "files/stamp_reference_registration.h"
#include "model/objects/store_hooks.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/pictures.h"
#include "teach/pic_analysis.h"

namespace q7n::test {

// The colour at (u, v), both 0..1 from the top left.
using Paint = std::function<std::array<int, 3>(double u, double v)>;

// A dark board with a bright pad in the top-left quarter and a red bar along the bottom: no turn
// of it looks like itself.
inline std::array<int, 3> padAndBar(double u, double v) {
    if (u > 0.1 && u < 0.45 && v > 0.1 && v < 0.45) return {230, 220, 200};
    if (v > 0.8) return {200, 40, 30};
    return {30, int(60 + 60 * u), 40};
}

// The same turned a quarter clockwise on screen (its top-left corner at the top right).
inline std::array<int, 3> padAndBarTurned(double u, double v) {
    return padAndBar(v, 1 - u);
}

inline std::array<int, 3> plainBlue(double, double) {
    return {20, 40, 220};
}

class CandidacyTest : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        files::registerStampReferencePictures();
    }

    // The bags the stamp-picture code fills, put back after the test: a later test's turned stamp
    // would otherwise be given borrowed pictures that nothing in that test releases.
    hooks::Hooks<model::ObjectStoreHooks>::Scoped savedStore;
    hooks::Hooks<model::StampHooks>::Scoped savedStamps;

    // A w x h picture of the paint with noise of +-noise on every channel.
    static PicHandle painted(short w, short h, const Paint& paint, unsigned seed, int noise = 6) {
        GWorldPtr g = nullptr;
        const Rect r{0, 0, h, w};
        EXPECT_EQ(NewGWorld(&g, 32, &r, nullptr, nullptr, 0), noErr);
        vImage_Buffer b{};
        GWorld2vImage_Buffer(g, r, &b);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> n(-noise, noise);
        for (int y = 0; y < h; ++y) {
            auto* p = static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes;
            for (int x = 0; x < w; ++x, p += 4) {
                const std::array<int, 3> c = paint((x + 0.5) / w, (y + 0.5) / h);
                p[0] = 255;
                for (int k = 0; k < 3; ++k) p[1 + k] = UInt8(std::clamp(c[std::size_t(k)] + n(rng), 0, 255));
            }
        }
        PicHandle pic = getWorldPicture(g, r);
        DisposeGWorld(g);
        return pic;
    }
    // The block of a painted picture with the size of an object of w x h (zoomed pixels).
    static teach::PicAnalysisBlock block(short w, short h, const Paint& paint, unsigned seed) {
        PicHandle pic = painted(w, h, paint, seed);
        std::optional<teach::PicAnalysisBlock> b = teach::makeObjPicParam(pic);
        KillPicture(pic);
        EXPECT_TRUE(b.has_value());
        if (!b) return {};
        teach::setPicAnalysisSize(*b, w, h);
        return *b;
    }
    // The block with its thumbnail's pixels shuffled: the same colours, no pattern.
    static teach::PicAnalysisBlock shuffled(const teach::PicAnalysisBlock& b, unsigned seed) {
        teach::PicAnalysis f = teach::readPicAnalysis(b);
        const teach::PicAnalysis original = f;
        std::vector<int> order(teach::kThumbPixels);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(seed));
        for (int i = 0; i < teach::kThumbPixels; ++i)
            std::memcpy(&f.thumbnail[std::size_t(4 * i)],
                        &original.thumbnail[std::size_t(4 * order[std::size_t(i)])], 4);
        return teach::writePicAnalysis(f);
    }
    // A stamp of the stamp side with an unzoomed w x h frame and one picture of it (the picture
    // at the zoomed size, twice the frame, as the board view takes it).
    OBJ** paintedStamp(short number, const std::string& name, short w, short h, const Paint& paint,
                       unsigned seed, SInt16 kind = kKindRECT) {
        OBJ** s = stamp(number, name.c_str(), kind);
        (**s).rect = Rect{100, 100, short(100 + h), short(100 + w)};
        EXPECT_TRUE(addPic(s, painted(short(2 * w), short(2 * h), paint, seed)));
        return s;
    }
};

} // namespace q7n::test
