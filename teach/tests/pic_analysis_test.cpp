// The picture-analysis block and the comparisons of two blocks, on generated pictures and on stamps
// made as the stamp store makes them.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "checks/matching/open_cv_utility.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "platform/system/byte_order.h"
#include "teach/candidacy_scores.h"
#include "teach/tests/candidacy_fixture.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

using BlockTest = CandidacyTest;

TEST_F(BlockTest, BinsShareThePixelsAndTheThumbnailIsOpaque) {
    struct Case {
        short w, h;
        Paint paint;
    };
    const Case cases[] = {
        {7, 5, padAndBar}, {31, 31, padAndBar}, {100, 50, padAndBarTurned}, {250, 120, plainBlue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        PicHandle pic = painted(c.w, c.h, c.paint, 7);
        const std::optional<PicAnalysisBlock> b = makeObjPicParam(pic);
        KillPicture(pic);
        ASSERT_TRUE(b.has_value());
        const PicAnalysis f = readPicAnalysis(*b);
        double sum = 0;
        for (float bin : f.bins) {
            EXPECT_GE(bin, 0.0f);
            sum += bin;
        }
        EXPECT_NEAR(sum, 1.0, 1e-6);
        for (int i = 0; i < kThumbPixels; ++i) ASSERT_EQ(f.thumbnail[std::size_t(4 * i)], 255) << i;
        EXPECT_EQ(f.width, 0) << "a bare picture has no size";
        EXPECT_EQ(f.height, 0);
    }
    // The blue picture lands in its one bin: R 0, G 0, B 3.
    PicHandle pic = painted(40, 30, plainBlue, 3, 0);
    const PicAnalysis f = readPicAnalysis(*makeObjPicParam(pic));
    KillPicture(pic);
    EXPECT_FLOAT_EQ(f.bins[3], 1.0f);

    EXPECT_FALSE(makeObjPicParam(nullptr));
    vImage_Buffer empty{};
    EXPECT_FALSE(makeObjPicParamFromVImage(&empty));
}

TEST_F(BlockTest, AnObjectsBlockCarriesItsZoomedSize) {
    OBJ** s = paintedStamp(1, "LIB/R", 100, 50, padAndBar, 1);
    std::optional<PicAnalysisBlock> b = makeObjPicParamFromObj(s);
    ASSERT_TRUE(b);
    EXPECT_EQ(picAnalysisWidth(PicAnalysisBytes(b->bytes)), 200);
    EXPECT_EQ(picAnalysisHeight(PicAnalysisBytes(b->bytes)), 100);
    (**s).flags |= kObjFlagZoomed;
    b = makeObjPicParamFromObj(s);
    ASSERT_TRUE(b);
    EXPECT_EQ(picAnalysisWidth(PicAnalysisBytes(b->bytes)), 100);
    EXPECT_EQ(picAnalysisHeight(PicAnalysisBytes(b->bytes)), 50);

    OBJ** bare = stamp(2, "LIB/none");
    EXPECT_FALSE(makeObjPicParamFromObj(bare)) << "no pictures, no block";
    // Without DOAL lighting the object's own picture is the one target.
    EXPECT_EQ(makeObjPicParamFromObjWorld(s).size(), 1u);
    EXPECT_TRUE(makeObjPicParamFromObjWorld(bare).empty());
}

// With DOAL lighting every lighting kind that has a world gives one target block, in kind order;
// the lighting is switched back afterwards.
TEST_F(BlockTest, DOALLightingGivesABlockPerLightingWorld) {
    OBJ** o = paintedStamp(1, "LIB/R", 60, 30, padAndBar, 1);
    (**o).flags |= kObjFlagZoomed;
    const Rect bounds{0, 0, 300, 300};
    GWorldPtr worlds[2] = {};
    for (GWorldPtr& w : worlds) ASSERT_EQ(NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0), noErr);
    vImage_Buffer b{};
    GWorld2vImage_Buffer(worlds[1], bounds, &b);
    for (std::size_t i = 0; i < b.height * b.rowBytes; ++i)
        static_cast<UInt8*>(b.data)[i] = UInt8(i % 4 ? 200 : 255);
    const SInt32 hadDOAL = gHasDOAL;
    gHasDOAL = 1;
    gDOAL_Worlds[1] = worlds[0];
    gDOAL_Worlds[3] = worlds[1];
    const std::vector<PicAnalysisBlock> blocks = makeObjPicParamFromObjWorld(o);
    gDOAL_Worlds[1] = gDOAL_Worlds[3] = nullptr;
    gHasDOAL = hadDOAL;
    for (GWorldPtr w : worlds) DisposeGWorld(w);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(gWantsWorld, 0) << "back to the ordinary lighting";
    for (const PicAnalysisBlock& block : blocks) {
        EXPECT_EQ(picAnalysisWidth(PicAnalysisBytes(block.bytes)), 60);
        EXPECT_EQ(picAnalysisHeight(PicAnalysisBytes(block.bytes)), 30);
    }
    EXPECT_NE(readPicAnalysis(blocks[0]).bins, readPicAnalysis(blocks[1]).bins) << "kind 1, then kind 3";
}

TEST_F(BlockTest, TheBlockIsWrittenAndReadFieldByFieldLittleEndian) {
    PicAnalysis f;
    std::mt19937 rng(11);
    for (auto& byte : f.thumbnail) byte = UInt8(rng());
    for (std::size_t i = 0; i < f.bins.size(); ++i) f.bins[i] = float(i) / 2016.0f;
    f.width = 200;
    f.height = -3;
    const PicAnalysisBlock b = writePicAnalysis(f);
    EXPECT_EQ(std::memcmp(b.bytes.data(), f.thumbnail.data(), kPicThumbBytes), 0);
    EXPECT_EQ(getLE32(b.bytes.data() + kPicBinsOffset + 4 * 5), std::bit_cast<std::uint32_t>(5.0f / 2016.0f));
    EXPECT_EQ(b.bytes[kPicWidthOffset], 0xC8);
    EXPECT_EQ(b.bytes[kPicWidthOffset + 1], 0x00);
    EXPECT_EQ(b.bytes[kPicHeightOffset], 0xFD);
    EXPECT_EQ(b.bytes[kPicHeightOffset + 1], 0xFF);
    // Read back and written again: the same 4,104 bytes.
    const PicAnalysisBlock again = writePicAnalysis(readPicAnalysis(b));
    EXPECT_EQ(again.bytes, b.bytes);

    // A real block through a stamp's cache: kept byte for byte, valid only at 4,104 bytes.
    OBJ** s = paintedStamp(1, "LIB/R", 60, 30, padAndBar, 2);
    const PicAnalysisBlock made = *makeObjPicParamFromObj(s);
    EXPECT_FALSE(stampPicParam(s));
    ASSERT_TRUE(setStampPicParam(s, made));
    ASSERT_TRUE(stampPicParam(s));
    EXPECT_TRUE(std::equal(made.bytes.begin(), made.bytes.end(), stampPicParam(s)->begin()));
    EXPECT_EQ(writePicAnalysis(readPicAnalysis(*stampPicParam(s))).bytes, made.bytes);
    (**s).candidacySize = 4000;
    EXPECT_FALSE(stampPicParam(s)) << "a block of another size is no cache";
    dropInvalidStampPicParam(s);
    EXPECT_EQ((**s).candidacyBlock, 0u);
    EXPECT_EQ((**s).candidacySize, 0);
    // A valid cache goes with its stamp (the fixture counts the handles left).
    ASSERT_TRUE(setStampPicParam(s, made));
}

TEST_F(BlockTest, SizeGateTable) {
    struct Case {
        SInt16 w, h, cw, ch;
        float score;
    };
    const Case cases[] = {
        {100, 50, 100, 50, 0},
        {100, 50, 120, 60, 30.0f / 64},   // same ratio, 20 and 10 apart
        {100, 50, 140, 50, kNoCandidate}, // 40 apart
        {100, 50, 50, 100, 100.0f / 64},  // fits turned; the straight differences score
        {100, 50, 100, 80, kNoCandidate}, // fits, but 2 against 1.25
        {100, 100, 120, 100, 20.0f / 64},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(sizeCheck(c.w, c.h, c.cw, c.ch), c.score)
            << c.w << "x" << c.h << " vs " << c.cw << "x" << c.ch;
}

TEST_F(BlockTest, IdenticalPicturesScoreZeroAtAngleZero) {
    const PicAnalysisBlock a = block(100, 50, padAndBar, 1);
    CandidacyLevels levels;
    SInt32 angle = -1;
    EXPECT_NEAR(histogramCheck(&a, &a, &levels), 0, 1e-6);
    EXPECT_EQ(square_patternCheck(&a, &a, &angle, &levels), 0.0f);
    EXPECT_EQ(angle, 0);
    EXPECT_NEAR(getCandidacy(&a, &a, 100, 50, 100, 50, &angle, &levels), 0, 1e-6);
    EXPECT_EQ(angle, 0);
    EXPECT_NEAR(levels.histogram_match_level, 0, 1e-6);
    EXPECT_GT(levels.square_match_level, 0.0f) << "the last turn's distance, not the best";

    // A missing block is never a candidate.
    EXPECT_EQ(getCandidacy(&a, nullptr, 100, 50, 100, 50, &angle), kNoCandidate);
    EXPECT_EQ(histogramCheck(nullptr, &a), kNoCandidate);
    EXPECT_EQ(square_patternCheck(&a, nullptr, &angle), kNoCandidate);
}

TEST_F(BlockTest, ALongTargetTakesTheCandidatesOrientation) {
    const PicAnalysisBlock target = block(100, 50, padAndBar, 1);
    // The same picture stretched to stand upright matches unturned: its sizes say 90.
    const PicAnalysisBlock stretched = block(50, 100, padAndBar, 2);
    SInt32 turn = -1, angle = -1;
    square_patternCheck(&target, &stretched, &turn);
    EXPECT_EQ(turn, 0);
    EXPECT_LT(getCandidacy(&target, &stretched, 100, 50, 50, 100, &angle), kNoCandidate);
    EXPECT_EQ(angle, 90);
    // The picture turned a quarter clockwise matches at a quarter turn back, and keeps it.
    const PicAnalysisBlock turned = block(50, 100, padAndBarTurned, 3);
    EXPECT_LT(getCandidacy(&target, &turned, 100, 50, 50, 100, &angle), kNoCandidate);
    EXPECT_EQ(angle, 90);
    // Lying the same way as the target, a quarter turn found in the thumbnails becomes 0.
    const PicAnalysisBlock lying = block(100, 50, padAndBarTurned, 4);
    square_patternCheck(&target, &lying, &turn);
    EXPECT_EQ(turn, 90);
    EXPECT_LT(getCandidacy(&target, &lying, 100, 50, 100, 50, &angle), kNoCandidate);
    EXPECT_EQ(angle, 0);
    // A square target keeps the turn the pattern found.
    const PicAnalysisBlock square = block(60, 60, padAndBar, 5),
                           squareTurned = block(60, 60, padAndBarTurned, 6);
    EXPECT_LT(getCandidacy(&square, &squareTurned, 60, 60, 60, 60, &angle), kNoCandidate);
    EXPECT_EQ(angle, 90);
    // Another colour fails the histogram whatever its sizes.
    const PicAnalysisBlock blue = block(100, 50, plainBlue, 7);
    EXPECT_EQ(getCandidacy(&target, &blue, 100, 50, 100, 50, &angle), kNoCandidate);
}

// A candidate with the target's colours but its pixels shuffled correlates at no turn.
TEST_F(BlockTest, ACorrelationOfAtMostAThirdIsNoCandidate) {
    const PicAnalysisBlock target = block(100, 50, padAndBar, 1);
    const PicAnalysisBlock candidate = shuffled(target, 5);
    const PreparedTarget t = prepareTarget(PicAnalysisBytes(target.bytes));
    const PreparedBlock c = prepareBlock(PicAnalysisBytes(candidate.bytes));
    for (int k = 0; k < 4; ++k) ASSERT_LE(patternLevel(t, c, k), 0.33f) << k;
    SInt32 angle = -1;
    EXPECT_NEAR(histogramCheck(&target, &candidate), 0.0f, 1e-6);
    EXPECT_EQ(square_patternCheck(&target, &candidate, &angle), kNoCandidate);
    EXPECT_EQ(getCandidacy(&target, &candidate, 100, 50, 100, 50, &angle), kNoCandidate);
}

// The turned correlations against the matching layer's correlation of the turned thumbnails, on
// random, structured and flat thumbnails. For a flat target the library means 1 (it matches
// everything) but its rounding sometimes leaves a spread of almost nothing and gives 0; ours is 1.
TEST_F(BlockTest, PatternLevelsAreTheMatchingLayersLevels) {
    std::mt19937 rng(17);
    auto thumbnail = [&](int mode) {
        PicAnalysis f;
        const int base = int(rng() % 200);
        for (int i = 0; i < kThumbPixels; ++i) {
            UInt8* p = &f.thumbnail[std::size_t(4 * i)];
            p[0] = 255;
            for (int k = 1; k < 4; ++k)
                p[k] = mode == 0   ? UInt8(rng())
                       : mode == 1 ? UInt8(base + k)
                                   : UInt8(base + (i % 31) + k * (i / 31) % 7);
        }
        return f;
    };
    // The candidate turned k quarter turns counter-clockwise, as 31 x 31 pixels in rows of 128 bytes.
    auto buffer = [](const PicAnalysis& f, int k, std::vector<UInt8>& pixels) {
        pixels.assign(31 * 128, 0);
        for (int y = 0; y < 31; ++y)
            for (int x = 0; x < 31; ++x) {
                const int from = k == 0   ? y * 31 + x
                                 : k == 1 ? x * 31 + (30 - y)
                                 : k == 2 ? (30 - y) * 31 + (30 - x)
                                          : (30 - x) * 31 + y;
                std::memcpy(&pixels[std::size_t(y * 128 + 4 * x)], &f.thumbnail[std::size_t(4 * from)], 4);
            }
        return vImage_Buffer{pixels.data(), 31, 31, 128};
    };
    const int modes[][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}, {1, 0}, {0, 1}, {2, 1}, {1, 1}};
    for (int round = 0; round < 20; ++round)
        for (const auto& m : modes) {
            const PicAnalysis a = thumbnail(m[0]), b = thumbnail(m[1]);
            const PicAnalysisBlock ab = writePicAnalysis(a), bb = writePicAnalysis(b);
            const PreparedTarget t = prepareTarget(PicAnalysisBytes(ab.bytes));
            const PreparedBlock c = prepareBlock(PicAnalysisBytes(bb.bytes));
            std::vector<UInt8> pa, pb;
            const vImage_Buffer va = buffer(a, 0, pa);
            for (int k = 0; k < 4; ++k) {
                if (m[0] == 1) {
                    EXPECT_EQ(patternLevel(t, c, k), 1.0f);
                    continue;
                }
                const vImage_Buffer vb = buffer(b, k, pb);
                EXPECT_NEAR(patternLevel(t, c, k), cvPatternMatching_MatchLevel(&va, &vb), 1e-4)
                    << "modes " << m[0] << "," << m[1] << " turn " << k;
            }
        }
}

} // namespace
} // namespace q7n::test
