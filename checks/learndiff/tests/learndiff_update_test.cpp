/*
 * Runs the learning step, which merges a target image into a learned mean and its deviation
 * envelopes, and compares the pixels with known results. Small worlds are filled with chosen or
 * seeded values, handed over in a parameter record and changed in place: the target ends up
 * holding the difference picture, so it must be refilled before another step. Some tests use
 * numbers worked out by hand, others write the formulas out again, and others set two
 * implementations against each other: banded against single pass, planar against interleaved. The
 * last group goes through a node, where mode and image count select the rule.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "checks/learndiff/learndiff_update.h"
#include "imaging/pixels/float_worlds.h"
#include "imaging/pixels/pixels.h"
#include "imaging/sharedmem/sharemem.h"
#include "platform/system/system_globals.h"
#include "tests/support/pool_guard.h"
#include "tests/support/scoped_value.h"

namespace q7n::learndiff {
namespace {

// The five worlds of one image set, of one size, at the origin.
struct WorldSet {
    // Owns its worlds and disposes of them at the end, so copying is ruled out: two owners would
    // dispose of the same world twice.
    GWorldPtr learned = nullptr, target = nullptr, difference = nullptr, difference2 = nullptr,
              counter = nullptr;
    explicit WorldSet(int height, int width, bool floats = false) {
        Rect r{0, 0, short(height), short(width)};
        for (GWorldPtr* w : {&learned, &target, &difference, &difference2}) {
            if (floats)
                EXPECT_EQ(NewFloatGWorld(w, &r), 0);
            else
                EXPECT_EQ(NewGWorld(w, 32, &r, nullptr, nullptr, 0), 0);
        }
        // The counter is a 16-bit world even in a float set, since it holds three small fields per
        // pixel and no colour values.
        EXPECT_EQ(NewGWorld(&counter, 16, &r, nullptr, nullptr, 0), 0);
    }
    ~WorldSet() {
        for (GWorldPtr w : {learned, target, difference, difference2, counter}) DisposeGWorld(w);
    }
    WorldSet(const WorldSet&) = delete;
    WorldSet& operator=(const WorldSet&) = delete;

    // The record borrows the worlds, so the set must outlive each step run with it. Fields not set
    // here keep the defaults of the record, and tests change them afterwards.
    MakeLearnDiffParamRec params(UInt32 n) const {
        MakeLearnDiffParamRec p;
        p.learned = learned;
        p.target = target;
        p.difference = difference;
        p.difference2 = difference2;
        p.counter = counter;
        p.learnCount = n;
        return p;
    }
};

UInt8* px(GWorldPtr w, int h, int v) {
    return pixelAddress(GetGWorldPixMap(w), h, v);
}
float* fpx(GWorldPtr w, int h, int v) {
    // Colours of a float pixel start at index 0, unlike byte pixels, where they start at 1. The
    // column is doubled for the address; the float test asks for column 0 only.
    return reinterpret_cast<float*>(pixelAddress(GetGWorldPixMap(w), 2 * h, v));
}

void setAll(GWorldPtr w, int h, int v, UInt8 value) {
    // Byte 0 is left alone, which is why a test can later see the update writing 255 there.
    UInt8* p = px(w, h, v);
    p[1] = p[2] = p[3] = value;
}

UInt16 counterWord(unsigned r, unsigned g, unsigned b) {
    // Five bits for each channel with red on top, so a field must stay below 32. Three tens give
    // 10240 + 320 + 10 = 10570.
    return UInt16(r << 10 | g << 5 | b);
}
void setCounter(GWorldPtr w, int h, int v, UInt16 word) {
    UInt8* p = px(w, h, v);
    // The high byte comes first in memory, and getCounter reads it back the same way on any
    // processor.
    p[0] = UInt8(word >> 8);
    p[1] = UInt8(word);
}
UInt16 getCounter(GWorldPtr w, int h, int v) {
    const UInt8* p = px(w, h, v);
    return UInt16(p[0] << 8 | p[1]);
}

// One channel of one pixel before and after a step; every channel of the pixel gets the same values.
struct ByteCase {
    const char* what;
    LearnDiffRule rule;
    UInt32 n;
    UInt8 weight;
    float w;
    int l, t, d, d2;     // before
    int l1, t1, d1, d21; // after
};

// First row: the mean is (100 + 103 + 1) / 2 = 102, and as it rises by 2, d falls to 8 and d2
// rises to 12. Third row: the deviation 20 passes 1.5 x 10, so the value is 20 x 127 / 155 + 127 =
// 143 and d grows to 20. In the fourth the target lies below the mean, so the divisor is the mean
// itself: 20 x 127 / 100 + 127 = 152. In the fifth 200 + 200 = 400 is held at 255.
const ByteCase kByteCases[] = {
    {"mean with the half-divisor term", LearnDiffRule::TwoSided, 1, 127, 1.0f, 100, 103, 10, 10, 102, 0, 8,
     12},
    {"deviation inside the limit grows only", LearnDiffRule::TwoSided, 1000, 127, 1.0f, 100, 112, 10, 10, 100,
     0, 12, 10},
    {"deviation past the limit is scaled", LearnDiffRule::TwoSided, 1000, 127, 1.0f, 100, 120, 10, 10, 100,
     143, 20, 10},
    {"darker deviation scales by the mean", LearnDiffRule::TwoSided, 1000, 127, 1.0f, 100, 80, 5, 5, 100, 152,
     5, 20},
    {"scaled value saturates, never wraps", LearnDiffRule::TwoSided, 1000, 200, 1.0f, 55, 255, 0, 0, 55, 255,
     200, 0},
    {"full envelopes stay full", LearnDiffRule::TwoSided, 1, 127, 1.0f, 100, 103, 255, 255, 102, 0, 255, 255},
    {"half the step grows half the gap", LearnDiffRule::TwoSided, 1000, 127, 0.5f, 100, 120, 10, 10, 100, 143,
     15, 10},
    {"single envelope mean has no half term", LearnDiffRule::Single, 1, 127, 1.0f, 100, 103, 1, 0, 101, 127,
     3, 0},
    {"single envelope inside", LearnDiffRule::Single, 1, 127, 1.0f, 100, 103, 3, 0, 101, 0, 3, 0},
    {"counter rule following clamps at 0", LearnDiffRule::Counter, 1, 127, 0.0f, 100, 90, 0, 2, 95, 139, 5,
     0},
    {"counter rule following clamps at 255", LearnDiffRule::Counter, 1, 127, 0.0f, 100, 110, 254, 0, 105, 0,
     249, 5},
};

TEST(LearnUpdate, OnePixelTable) {
    for (const ByteCase& c : kByteCases) {
        SCOPED_TRACE(c.what);
        WorldSet s(1, 1);
        setAll(s.learned, 0, 0, UInt8(c.l));
        setAll(s.target, 0, 0, UInt8(c.t));
        setAll(s.difference, 0, 0, UInt8(c.d));
        setAll(s.difference2, 0, 0, UInt8(c.d2));
        setCounter(s.counter, 0, 0, counterWord(10, 10, 10));
        MakeLearnDiffParamRec p = s.params(c.n);
        p.weight[0] = p.weight[1] = p.weight[2] = c.weight;
        // With w at 0, as in the two counter rows, an envelope does not grow at all; what changes
        // it is the mean it follows. In the first of them the mean falls from 100 to 95, so d goes
        // from 0 to 5 and d2 from 2 to 0 instead of -3.
        p.appliedLearnWeight = c.w;
        // The single rule works with one envelope for both directions, so its lower envelope is
        // taken away and not compared below.
        if (c.rule == LearnDiffRule::Single) p.difference2 = nullptr;
        MakeLearnDiffWithRule(c.rule, p);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(px(s.learned, 0, 0)[k], c.l1) << k;
            EXPECT_EQ(px(s.target, 0, 0)[k], c.t1) << k;
            EXPECT_EQ(px(s.difference, 0, 0)[k], c.d1) << k;
            if (c.rule != LearnDiffRule::Single) {
                EXPECT_EQ(px(s.difference2, 0, 0)[k], c.d21) << k;
            }
        }
        // The step fills the unused byte of the envelope pixel, whichever rule ran.
        EXPECT_EQ(px(s.difference, 0, 0)[0], 255);
    }
}

// A quiet pixel narrows its envelopes to 80 % on the tenth image; one that keeps deviating past
// twice its envelope keeps them; the counter fields count down independently.
TEST(LearnUpdate, CounterRuleShrinksQuietChannels) {
    WorldSet s(1, 2);
    for (int h = 0; h < 2; ++h) {
        setAll(s.learned, h, 0, 100);
        setAll(s.difference, h, 0, 50);
        setAll(s.difference2, h, 0, 40);
        setCounter(s.counter, h, 0, counterWord(10, 10, 10));
    }
    px(s.difference, 1, 0)[1] = 5; // red of pixel 1 keeps deviating
    // The count is so large that the mean stays at 100: even a target of 120 gives 10,050,120 /
    // 100,001, which rounds down to 100. With the weight at 0 below, the countdown alone can
    // change the envelopes.
    MakeLearnDiffParamRec p = s.params(100000);
    p.appliedLearnWeight = 0.0f;
    for (int i = 1; i <= 10; ++i) {
        // The step before has overwritten the target with its difference values, so both pixels
        // are set again for each image.
        setAll(s.target, 0, 0, 100);
        setAll(s.target, 1, 0, 100);
        px(s.target, 1, 0)[1] = 120;
        MakeLearnDiffWithRule(LearnDiffRule::Counter, p);
        // Nine quiet images have taken the fields from 10 to 1 and changed nothing else; the
        // shrinking comes with the tenth.
        if (i == 9) {
            EXPECT_EQ(px(s.difference, 0, 0)[1], 50);
            EXPECT_EQ(getCounter(s.counter, 0, 0), counterWord(1, 1, 1));
        }
    }
    // 80 % of 50 is 40 and of the lower 40 is 32. The fields then start again at 10.
    EXPECT_EQ(px(s.difference, 0, 0)[1], 40);
    EXPECT_EQ(px(s.difference2, 0, 0)[3], 32);
    EXPECT_EQ(getCounter(s.counter, 0, 0), counterWord(10, 10, 10));
    // Red deviates by 20 against an envelope of 5, so its field stays at 10 and its envelope is
    // not narrowed, while green of the same pixel shrinks.
    EXPECT_EQ(px(s.difference, 1, 0)[1], 5);
    EXPECT_EQ(px(s.difference, 1, 0)[2], 40);
    EXPECT_EQ(getCounter(s.counter, 1, 0), counterWord(10, 10, 10));
}

TEST(LearnUpdate, FloatRuleMeansAndShrinks) {
    WorldSet s(1, 1, true);
    float* l = fpx(s.learned, 0, 0);
    float* d = fpx(s.difference, 0, 0);
    float* d2 = fpx(s.difference2, 0, 0);
    for (int c = 0; c < 3; ++c) l[c] = 100.0f, d[c] = 50.0f, d2[c] = 40.0f;
    setCounter(s.counter, 0, 0, counterWord(10, 10, 10));
    MakeLearnDiffParamRec p = s.params(1);
    float* t = fpx(s.target, 0, 0);
    // Three channels with three fates: 3 above the mean is inside the envelope of 50, 0 is no
    // deviation, and 200 is far outside.
    t[0] = 103.0f, t[1] = 100.0f, t[2] = 300.0f;
    MakeLearnDiffWithRule(LearnDiffRule::Float, p);
    // The plain mean (100 + 103) / 2, with no half term and no rounding down as in the byte rules.
    EXPECT_FLOAT_EQ(l[0], 101.5f);
    EXPECT_FLOAT_EQ(t[0], 0.0f);
    EXPECT_FLOAT_EQ(t[2], 127.0f);          // the weight itself, not a scaled value
    EXPECT_FLOAT_EQ(d[2], 200.0f - 100.0f); // grown to 200, then following the mean up by 100
    // The two quiet channels have counted down once; the deviating one keeps its 10.
    EXPECT_EQ(getCounter(s.counter, 0, 0), counterWord(9, 9, 10));
    p.learnCount = 1000000;
    for (int i = 0; i < 9; ++i) {
        // Setting the target to the mean makes each of these nine images quiet. With the first
        // step that makes ten, so the first two channels reach their shrinking.
        t[0] = l[0], t[1] = l[1], t[2] = l[2];
        MakeLearnDiffWithRule(LearnDiffRule::Float, p);
    }
    // The mean of a million images moves by rounding only.
    EXPECT_NEAR(d[1], 40.0f, 1e-3);
    EXPECT_NEAR(d2[1], 32.0f, 1e-3);
}

TEST(LearnUpdate, PlacementAndMissingWorlds) {
    struct Case {
        const char* what;
        // A Point holds the vertical part first, so these cases move the images sideways. A
        // learned column meets the target column at base minus offset: 3 - 1 = 2 in the second
        // case, while -5 in the first leaves a world of 4 columns without overlap.
        Point base, offset;
        bool dropLower, learns;
    } cases[] = {
        {"no overlap: nothing learned", {0, 0}, {0, 5}, false, false},
        {"overlap by placement", {0, 3}, {0, 1}, false, true},
        {"no lower envelope: the two-sided rule leaves all", {0, 0}, {0, 0}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldSet s(2, 4);
        for (int v = 0; v < 2; ++v)
            for (int h = 0; h < 4; ++h) setAll(s.learned, h, v, 100), setAll(s.target, h, v, 200);
        MakeLearnDiffParamRec p = s.params(1);
        p.baseOffset = c.base;
        p.matchingOffset = c.offset;
        if (c.dropLower) p.difference2 = nullptr;
        MakeLearnDiffWithRule(LearnDiffRule::TwoSided, p);
        bool changed = false;
        // One changed pixel in the top row is enough to say that something was learned.
        for (int h = 0; h < 4; ++h) changed |= px(s.learned, h, 0)[1] != 100;
        EXPECT_EQ(changed, c.learns);
        if (c.learns) {
            // Learned columns 0..1 meet target columns 2..3.
            EXPECT_EQ(px(s.learned, 0, 1)[1], 150);
            EXPECT_EQ(px(s.learned, 2, 1)[1], 100);
            EXPECT_EQ(px(s.target, 1, 1)[1], 200);
        }
    }
}

TEST(LearnUpdate, RuleChoice) {
    struct Case {
        UInt16 mode;
        UInt32 n;
        UInt16 add;
        LearnDiffRule rule;
    } cases[] = {
        {2, 50, 0, LearnDiffRule::TwoSided}, {1, 50, 0, LearnDiffRule::Single},
        {3, 50, 0, LearnDiffRule::TwoSided}, {6, 50, 0, LearnDiffRule::Counter},
        {6, 9, 0, LearnDiffRule::TwoSided},  {6, 50, 2, LearnDiffRule::TwoSided},
        {0x16, 5, 0, LearnDiffRule::Float},  {0x11, 50, 0, LearnDiffRule::Float},
    };
    // The 10 is the number of images after which learning counts as complete. Mode 6 gives the
    // counter rule at 50 and the two-sided rule at 9, or when the last argument is 2. The float
    // modes 0x16 and 0x11 win at any count tried, even at 5.
    for (const Case& c : cases) EXPECT_EQ(chooseLearnDiffRule(c.mode, c.n, 10, c.add), c.rule) << c.mode;
}

void fillNoise(GWorldPtr w, std::mt19937& rng) {
    const PixMap& pm = **GetGWorldPixMap(w);
    const int rows = pm.bounds.bottom - pm.bounds.top;
    auto* base = reinterpret_cast<UInt8*>(pm.baseAddr);
    // The two top bits of a PixMap's row bytes are flags and are masked off before use as a
    // length. Padding bytes get noise too.
    for (int i = 0; i < rows * int(pm.rowBytes & 0x3FFF); ++i) base[i] = UInt8(rng());
}

void copyPixels(GWorldPtr from, GWorldPtr to) {
    const PixMap& pm = **GetGWorldPixMap(from);
    // Both worlds must have the same height and row bytes, since the source's layout decides how
    // much is written into the destination.
    std::memcpy((**GetGWorldPixMap(to)).baseAddr, pm.baseAddr,
                std::size_t(pm.bounds.bottom - pm.bounds.top) * (pm.rowBytes & 0x3FFF));
}

std::vector<UInt8> bytesOf(GWorldPtr w) {
    const PixMap& pm = **GetGWorldPixMap(w);
    const int rows = pm.bounds.bottom - pm.bounds.top,
              width = (pm.bounds.right - pm.bounds.left) * pm.pixelSize / 8;
    std::vector<UInt8> out;
    for (int v = 0; v < rows; ++v) {
        const UInt8* r =
            reinterpret_cast<const UInt8*>(pm.baseAddr) + std::ptrdiff_t(v) * (pm.rowBytes & 0x3FFF);
        out.insert(out.end(), r, r + width);
    }
    return out;
}

// The banded two-sided rule writes the same bytes as one pass, whatever the height and task count.
TEST(LearnUpdate, BandedEqualsSingleThread) {
    registerPoolJobs();
    for (int tasks = 1; tasks <= 8; ++tasks) {
        q7n::test::PoolOf pool(tasks);
        for (int height = 1; height <= 70; ++height) {
            // The seed comes from the height and the task count, so a failing pair named in the
            // message can be run again with the same pixels.
            std::mt19937 rng(unsigned(height * 31 + tasks));
            WorldSet a(height, 5), b(height, 5);
            for (GWorldPtr w : {a.learned, a.target, a.difference, a.difference2}) fillNoise(w, rng);
            for (auto [from, to] : {std::pair{a.learned, b.learned},
                                    {a.target, b.target},
                                    {a.difference, b.difference},
                                    {a.difference2, b.difference2}})
                copyPixels(from, to);
            MakeLearnDiffParamRec pa = a.params(3), pb = b.params(3);
            // Shifting by one row and one column gives the bands an overlap smaller than the
            // image. Heights 1 and 2 get no vertical shift, as one row would otherwise have
            // nothing left to learn.
            pa.matchingOffset = pb.matchingOffset = Point{short(height > 2 ? 1 : 0), 1};
            MP_MakeLearnDiff(pa);
            // The single pass is called directly and expects the overlapping rectangles to be
            // worked out already, so they are computed here from the same offsets as the banded
            // call uses.
            Rect inL{}, inT{};
            ASSERT_TRUE(LearnDiffOverlap(Rect{0, 0, short(height), 5}, Rect{0, 0, short(height), 5},
                                         pb.baseOffset, pb.matchingOffset, &inL, &inT));
            MakeLearnDiff_TwoSided(pb, inL, inT);
            ASSERT_EQ(bytesOf(a.learned), bytesOf(b.learned)) << height << "/" << tasks;
            ASSERT_EQ(bytesOf(a.target), bytesOf(b.target)) << height << "/" << tasks;
            ASSERT_EQ(bytesOf(a.difference), bytesOf(b.difference)) << height << "/" << tasks;
            ASSERT_EQ(bytesOf(a.difference2), bytesOf(b.difference2)) << height << "/" << tasks;
        }
    }
}

// The two-sided rule on noisy worlds, every channel of every pixel against the rule written out
// with plain divisions: the mean with its half term, the envelope a deviation leaves growing by the
// step, the value scaled by the room beside the mean and held to a byte, and both envelopes moved
// with the mean unless full.
TEST(LearnUpdate, TwoSidedRuleOnNoiseFollowsItsFormulas) {
    struct Case {
        // The rows cover the smallest count, parts of a step, other limits and a different weight
        // for each channel, down to a weight of 0 and up to 255.
        UInt32 n;
        float w, limit;
        UInt8 weight[3];
    } cases[] = {
        {1, 1.0f, 1.5f, {127, 127, 127}},
        {50, 0.9f, 1.5f, {200, 31, 255}},
        {3, 0.3f, 1.0f, {1, 90, 160}},
        {1000, 0.5f, 3.0f, {255, 0, 64}},
    };
    // The vector rows where the processor has them, and their plain twin.
    const UInt8 vector = gHasSSE;
    for (UInt8 sse : {vector, UInt8(0)})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "n " << c.n << (sse ? ", vector rows" : ", plain rows"));
            q7n::test::ScopedValue vectorRows(gHasSSE, sse);
            std::mt19937 rng(c.n);
            // 61 is not a multiple of 2, 4, 8 or 16, so rows worked on in groups of such sizes
            // leave pixels over at the end.
            constexpr int kSide = 61;
            WorldSet s(kSide, kSide);
            for (GWorldPtr w : {s.learned, s.target, s.difference, s.difference2}) fillNoise(w, rng);
            // Small envelopes and deviations near the mean, as a learned board has them, among the noise.
            for (int v = 0; v < kSide; v += 2)
                for (int h = 0; h < kSide; ++h)
                    for (int k = 1; k <= 3; ++k) {
                        // Every other row gets targets within 20 of the mean, so the results fall
                        // on both sides of the envelopes of 0 to 15. Pure noise would mostly give
                        // large deviations.
                        px(s.target, h, v)[k] =
                            UInt8(std::clamp(px(s.learned, h, v)[k] + int(rng() % 41) - 20, 0, 255));
                        px(s.difference, h, v)[k] = UInt8(rng() % 16);
                        // Every seventh column has a full lower envelope, which must stay at 255
                        // while the mean moves.
                        px(s.difference2, h, v)[k] = h % 7 == 0 ? 255 : UInt8(rng() % 16);
                    }
            // The step works in place, so the values before it are copied out first for the
            // formulas below.
            const std::vector<UInt8> l0 = bytesOf(s.learned), t0 = bytesOf(s.target),
                                     d0 = bytesOf(s.difference), e0 = bytesOf(s.difference2);
            MakeLearnDiffParamRec p = s.params(c.n);
            p.counter = nullptr;
            p.appliedLearnWeight = c.w;
            for (int k = 0; k < 3; ++k) p.limit[k] = c.limit, p.weight[k] = c.weight[k];
            MakeLearnDiffWithRule(LearnDiffRule::TwoSided, p);
            const std::vector<UInt8> l1 = bytesOf(s.learned), t1 = bytesOf(s.target),
                                     d1 = bytesOf(s.difference), e1 = bytesOf(s.difference2);
            long wrong = 0;
            for (std::size_t px0 = 0; px0 < l0.size(); px0 += 4) {
                EXPECT_EQ(d1[px0], 255);
                EXPECT_EQ(e1[px0], 255);
                for (int k = 1; k <= 3; ++k) {
                    const std::size_t i = px0 + std::size_t(k);
                    const int l = l0[i], t = t0[i];
                    int d = d0[i], e = e0[i], value = 0;
                    // 64 bits keep the product of mean and count from overflowing. For l 100, t
                    // 103 and n 1 this is (1 + 100 + 103) / 2 = 102.
                    const int mean =
                        int((UInt64(c.n + 1) / 2 + UInt64(l) * c.n + UInt64(t)) / (UInt64(c.n) + 1));
                    // The deviation is measured from the old mean, not from the one just computed.
                    const int dev = t - l;
                    const unsigned weight = c.weight[k - 1];
                    if (dev > d) {
                        // The limit is tested against the envelope before it grows. The divisor
                        // 255 - l cannot be 0 here: a positive deviation means that t is above l,
                        // so l is below 255. In the lower branch l is above 0 for the same reason.
                        if (float(dev) > float(d) * c.limit)
                            value = int(unsigned(dev) * weight / unsigned(255 - l) + weight);
                        // The growth is cut to a whole number before it is added: a gap of 5 at
                        // weight 0.5 adds 2.
                        d = UInt8(d + int(float(dev - d) * c.w));
                    } else if (-dev > e) {
                        if (float(-dev) > float(e) * c.limit)
                            value = int(unsigned(-dev) * weight / unsigned(l) + weight);
                        e = UInt8(e + int(float(-dev - e) * c.w));
                    }
                    // The shift fits a signed byte even at the extremes with n 1: l 0 and t 255
                    // give a mean of 128 and a shift of -128, l 255 and t 0 give 127.
                    const int shift = SInt8(UInt8(l - mean));
                    // 255 marks a full envelope and is not moved. Others follow the mean in
                    // opposite directions and are held to a byte.
                    if (d != 255) d = std::clamp(d + shift, 0, 255);
                    if (e != 255) e = std::clamp(e - shift, 0, 255);
                    if (l1[i] != mean || t1[i] != std::min(value, 255) || d1[i] != d || e1[i] != e) {
                        // The first five differences are printed in full and the rest only
                        // counted, so a broken rule does not flood the log.
                        if (++wrong <= 5)
                            ADD_FAILURE() << "byte " << i << " l " << l << " t " << t << " d " << int(d0[i])
                                          << " d2 " << int(e0[i]) << ": got " << int(l1[i]) << "/"
                                          << int(t1[i]) << "/" << int(d1[i]) << "/" << int(e1[i]) << ", want "
                                          << mean << "/" << std::min(value, 255) << "/" << d << "/" << e;
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
        }
}

// The six plane threads together give the counter rule of the world path, channel by channel,
// over both halves of an odd height.
TEST(LearnUpdate, PlanarThreadsMatchTheWorldCounterRule) {
    // With 7 rows the two halves cannot be equal, so the seam between them is tested as well as
    // the odd row.
    const int height = 7, width = 9;
    std::mt19937 rng(5);
    WorldSet s(height, width);
    Iutil_BufferRec planes[5] = {};
    for (Iutil_BufferRec& r : planes) ASSERT_EQ(Iutil_CreateImage(&r, height, width, Iutil_Planer8), 0);
    GWorldPtr worlds[4] = {s.learned, s.target, s.difference, s.difference2};
    for (int i = 0; i < 4; ++i)
        for (int v = 0; v < height; ++v)
            for (int h = 0; h < width; ++h) {
                UInt8* p = px(worlds[i], h, v);
                for (int c = 0; c < 3; ++c) {
                    // The target is full noise, the mean lies between 60 and 179 and the envelopes
                    // between 0 and 39, so small and large deviations both occur. World and plane
                    // receive the same value.
                    p[1 + c] = UInt8(i == 1 ? rng() : i == 0 ? 60 + rng() % 120 : rng() % 40);
                    vImage_Buffer& b = c == 0   ? planes[i].planeR
                                       : c == 1 ? planes[i].planeG
                                                : planes[i].planeB;
                    static_cast<UInt8*>(b.data)[v * b.rowBytes + h] = p[1 + c];
                }
            }
    for (int v = 0; v < height; ++v)
        for (int h = 0; h < width; ++h) {
            // Different start values tell the channels apart: a quiet red channel at 1 reaches its
            // shrinking in this very step, while green at 2 and blue at 3 just count down.
            setCounter(s.counter, h, v, counterWord(1, 2, 3));
            static_cast<UInt8*>(planes[4].planeR.data)[v * planes[4].planeR.rowBytes + h] = 1;
            static_cast<UInt8*>(planes[4].planeG.data)[v * planes[4].planeG.rowBytes + h] = 2;
            static_cast<UInt8*>(planes[4].planeB.data)[v * planes[4].planeB.rowBytes + h] = 3;
        }
    MakeLearnDiffParamRec p = s.params(4);
    // Both parts are non-zero and of opposite sign, so the overlap is cut on both axes, and the
    // comparison below also covers the pixels that must stay untouched.
    p.matchingOffset = Point{1, -2};
    p.appliedLearnWeight = 0.7f;
    MakeLearnDiffWithRule(LearnDiffRule::Counter, p);
    vImageMakeLearnDiffParamRec q;
    q.learnMode = 0x26;
    q.learned = &planes[0], q.target = &planes[1], q.difference = &planes[2], q.difference2 = &planes[3];
    q.counter = &planes[4];
    q.matchingOffset = p.matchingOffset;
    q.learnCount = 4;
    // Count, offset and weight must equal those of the world call above, or the two paths would
    // rightly differ.
    q.appliedLearnWeight = 0.7f;
    vImage_MakeLearnDiffThreads(q);
    for (int i = 0; i < 4; ++i)
        for (int v = 0; v < height; ++v)
            for (int h = 0; h < width; ++h)
                for (int c = 0; c < 3; ++c) {
                    vImage_Buffer& b = c == 0   ? planes[i].planeR
                                       : c == 1 ? planes[i].planeG
                                                : planes[i].planeB;
                    ASSERT_EQ(static_cast<UInt8*>(b.data)[v * b.rowBytes + h], px(worlds[i], h, v)[1 + c])
                        << i << " " << h << "," << v << " " << c;
                }
    for (Iutil_BufferRec& r : planes) Iutil_DisposeImage(&r);
}

// Through the node: the counter rule only once learning is complete, on the node's worlds, in
// shared memory or planar.
TEST(LearnUpdate, NodeStepFollowsModeAndCount) {
    // World nodes leave the fields at 10 while 5 images are learned and count down at 12. Planar
    // nodes count down at both.
    struct Case {
        UInt16 mode;
        UInt32 count;
        bool countsDown;
    } cases[] = {{0x6, 12, true}, {0x6, 5, false}, {0x26, 12, true}, {0x26, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.count);
        ULearnDiff node;
        ASSERT_TRUE(node.SetLearnMode(c.mode));
        node.learnCount = c.count;
        node.appliedLearnWeight = 1.0f;
        const Rect r{0, 0, 1, 1};
        if (c.mode & kModePlanar) {
            LearnDiffvImagesRec& v = node.current.v;
            for (Iutil_BufferRec* b : {&v.learned, &v.target, &v.difference, &v.difference2, &v.counter})
                ASSERT_EQ(Iutil_CreateImage(b, 1, 1, Iutil_Planer8), 0);
            for (const vImage_Buffer* b : {&v.learned.planeR, &v.learned.planeG, &v.learned.planeB})
                *static_cast<UInt8*>(b->data) = 100;
            // One above the mean of 100 and inside the upper envelope of 5, so the pixel is quiet
            // and its difference value becomes 0.
            for (const vImage_Buffer* b : {&v.target.planeR, &v.target.planeG, &v.target.planeB})
                *static_cast<UInt8*>(b->data) = 101;
            for (const vImage_Buffer* b : {&v.difference.planeR, &v.difference.planeG, &v.difference.planeB})
                *static_cast<UInt8*>(b->data) = 5;
            *static_cast<UInt8*>(v.counter.planeG.data) = 10;
            doCalc_LearnDiffvImage(node);
            EXPECT_EQ(*static_cast<UInt8*>(v.target.planeG.data), 0); // inside: no difference
            EXPECT_EQ(*static_cast<UInt8*>(v.counter.planeG.data), c.countsDown ? 9 : 10);
            continue;
        }
        LearnDiffGImagesRec& g = node.current;
        for (GWorldPtr* w : {&g.learned, &g.target, &g.difference, &g.difference2})
            ASSERT_EQ(ShareMem_NewGWorld(w, 32, &r), 0);
        ASSERT_EQ(ShareMem_NewGWorld(&g.counter, 16, &r), 0);
        // The worlds lie in shared memory, so they stay locked from the first pixel written until
        // the last one is read.
        node.ShareMemLockImages();
        setAll(g.learned, 0, 0, 100);
        setAll(g.target, 0, 0, 101);
        setAll(g.difference, 0, 0, 5);
        setAll(g.difference2, 0, 0, 5);
        setCounter(g.counter, 0, 0, counterWord(10, 10, 10));
        doCalc_LearnDiffGWorld(node);
        EXPECT_EQ(px(g.target, 0, 0)[2], 0); // inside: no difference
        EXPECT_EQ(getCounter(g.counter, 0, 0), c.countsDown ? counterWord(9, 9, 9) : counterWord(10, 10, 10));
        node.ShareMemUnlockImages();
    }
}

// Planar float images write the deviation itself as soon as it leaves the envelope, with no limit.
TEST(LearnUpdate, PlanarFloatWritesTheDeviation) {
    Iutil_BufferRec planes[5] = {};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Iutil_CreateImage(&planes[i], 3, 2, Iutil_PlanerF), 0);
    ASSERT_EQ(Iutil_CreateImage(&planes[4], 3, 2, Iutil_Planer8), 0);
    // The deviation of 12 lies outside the envelope of 10 but within 1.5 times it. A byte rule
    // would write 0 here, as the second row of the one-pixel table shows.
    const float start[4] = {100.0f, 112.0f, 10.0f, 10.0f}; // l, t (dev 12 inside 1.5 x 10), d, d2
    for (int i = 0; i < 4; ++i)
        for (const vImage_Buffer* b : {&planes[i].planeR, &planes[i].planeG, &planes[i].planeB})
            for (int v = 0; v < 3; ++v)
                for (int h = 0; h < 2; ++h)
                    reinterpret_cast<float*>(static_cast<UInt8*>(b->data) + v * b->rowBytes)[h] = start[i];
    // The counters are byte planes even beside float images, two bytes for the two columns of each
    // row.
    for (const vImage_Buffer* b : {&planes[4].planeR, &planes[4].planeG, &planes[4].planeB})
        for (int v = 0; v < 3; ++v) std::memset(static_cast<UInt8*>(b->data) + v * b->rowBytes, 10, 2);
    vImageMakeLearnDiffParamRec q;
    q.learnMode = 0x36;
    q.learned = &planes[0], q.target = &planes[1], q.difference = &planes[2], q.difference2 = &planes[3];
    q.counter = &planes[4];
    q.learnCount = 1000000;
    vImage_MakeLearnDiffThreads(q);
    for (const vImage_Buffer* b : {&planes[1].planeR, &planes[1].planeG, &planes[1].planeB})
        for (int v = 0; v < 3; ++v)
            for (int h = 0; h < 2; ++h)
                EXPECT_FLOAT_EQ(reinterpret_cast<float*>(static_cast<UInt8*>(b->data) + v * b->rowBytes)[h],
                                12.0f)
                    << h << "," << v;
    for (Iutil_BufferRec& r : planes) Iutil_DisposeImage(&r);
}

// Every (mean, target) pair against the mean formulas, with and without the half-divisor term.
TEST(LearnUpdate, NewMeanOfEveryPair) {
    for (LearnDiffRule rule : {LearnDiffRule::TwoSided, LearnDiffRule::Single})
        for (UInt32 n : {1u, 2u, 7u, 1000u, 70000u, 4000000000u}) {
            WorldSet s(256, 256);
            for (int v = 0; v < 256; ++v)
                for (int h = 0; h < 256; ++h) {
                    setAll(s.learned, h, v, UInt8(v));
                    setAll(s.target, h, v, UInt8(h));
                    // Full envelopes cannot be exceeded by any byte deviation, so the mean is
                    // tested free of the other parts of the rule.
                    setAll(s.difference, h, v, 255);
                    setAll(s.difference2, h, v, 255);
                }
            MakeLearnDiffWithRule(rule, s.params(n));
            // The half term decides ties: mean 100 and target 101 with n 1 give 202 / 2 = 101 in
            // the two-sided rule and 201 / 2 = 100 in the single one.
            const UInt64 half = rule == LearnDiffRule::TwoSided ? (UInt64(n) + 1) / 2 : 0;
            for (int v = 0; v < 256; ++v)
                for (int h = 0; h < 256; ++h)
                    ASSERT_EQ(px(s.learned, h, v)[2], (UInt64(h) + half + UInt64(v) * n) / (UInt64(n) + 1))
                        << n << " l " << v << " t " << h;
        }
}

} // namespace
} // namespace q7n::learndiff
