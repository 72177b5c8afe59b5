// The histogram stamp's frame judgement on generated worlds: the level tables against a plain
// count, the spiral grid and its loose ring, the widening, compared pairs, OR groups and match-NG
// sets, as the run's check meets them through the frame record.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "checks/learndiff/hist_check.h"
#include "checks/learndiff/hist_object.h"
#include "imaging/pixels/pixel_area.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::learndiff {
namespace {

// A world of the given depth over r, every pixel black.
GWorldPtr blackWorld(Rect r, short depth = 32) {
    GWorldPtr w = nullptr;
    EXPECT_EQ(NewGWorld(&w, depth, &r, nullptr, nullptr, 0), noErr);
    px::PixelArea a;
    EXPECT_TRUE(px::mapOf(GetGWorldPixMap(w), a));
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) a.set(h, v, a.black());
    return w;
}

void fill(GWorldPtr w, Rect r, UInt32 value) {
    if (r.bottom <= r.top || r.right <= r.left) return;
    px::PixelArea a;
    ASSERT_TRUE(px::areaOf(GetGWorldPixMap(w), r, a));
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) a.set(h, v, value);
}

// A frame record of its own handle, freed with its mask.
class Record {
public:
    Record() : h_(NewHandleClear(long(sizeof(HistFrames)))) {}
    ~Record() {
        freeHistMask(get());
        DisposeHandle(h_);
    }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    HistFrames* get() { return reinterpret_cast<HistFrames*>(*h_); }
    HistFrameEntry& frame(int k) { return get()->frames[k]; }

    // The mask: a size × size world whose pixel words carry the frames' bits.
    void setMask(GWorldPtr mask) { ASSERT_TRUE(setHistMaskFromWorld(get(), mask)); }
    // Frame k covers r of the mask with one parameter set.
    HistParamSlot& addFrame(GWorldPtr mask, Rect r, float lower, float upper, float ok, UInt8 channel = 0) {
        const int k = get()->count++;
        px::PixelArea a;
        EXPECT_TRUE(px::areaOf(GetGWorldPixMap(mask), r, a));
        for (int v = a.r.top; v < a.r.bottom; ++v)
            for (int h = a.r.left; h < a.r.right; ++h) a.set(h, v, a.get(h, v) | (1u << k));
        HistFrameEntry& e = frame(k);
        e.setCount = 1;
        e.slots[0] = HistParamSlot{lower, upper, ok, 0, channel, 0, 0};
        return e.slots[0];
    }

private:
    Handle h_;
};

constexpr UInt32 kWhite = 0xFFFFFFFFu;
constexpr UInt32 kMidGrey = 0xFF808080u;
const Rect kArea{0, 0, 60, 60};
const Rect kFrame{20, 20, 30, 30};

Rect shifted(Rect r, int dy, int dx) {
    OffsetRect(&r, short(dx), short(dy));
    return r;
}

TEST(HistLevelTables, OnePassGivesEveryPositionsPlainCount) {
    std::mt19937 random(7);
    for (short depth : {short(16), short(32)}) {
        SCOPED_TRACE(depth);
        const Rect worldRect{-5, 3, 45, 63};
        GWorldPtr world = blackWorld(worldRect, depth);
        px::PixelArea wa;
        ASSERT_TRUE(px::mapOf(GetGWorldPixMap(world), wa));
        for (int v = worldRect.top; v < worldRect.bottom; ++v)
            for (int h = worldRect.left; h < worldRect.right; ++h)
                wa.set(h, v, depth == 16 ? random() & 0x7FFF : random() | 0xFF000000u);
        // Three frames over a 30 × 40 mask, overlapping, the last one reaching its edge.
        const Rect maskRect{0, 0, 30, 40};
        GWorldPtr mask = blackWorld(maskRect);
        px::PixelArea ma;
        ASSERT_TRUE(px::mapOf(GetGWorldPixMap(mask), ma));
        for (int v = 0; v < 30; ++v)
            for (int h = 0; h < 40; ++h) ma.set(h, v, random() & 0x7);
        Record rec;
        rec.setMask(mask);
        const vImage_Buffer mb = histMaskView(rec.get());
        // A check rectangle running out of the world at the bottom.
        const Rect check{20, 10, 50, 50};
        const int w = 5;
        std::vector<HistLevelBlock> blocks(w * w);
        GetRGBLevelTableAll_Matrix(world, &mb, check, maskRect, blocks.data(), 3, w);

        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                HistLevelBlock want{};
                for (int r = 0; r < 30; ++r)
                    for (int c = 0; c < 40; ++c) {
                        const int rr = r + dy, cc = c + dx, v = check.top + rr, h = check.left + cc;
                        if (rr < 0 || rr >= 30 || cc < 0 || cc >= 40 || v >= worldRect.bottom) continue;
                        const px::Levels l = px::levelsAt(wa.at(h, v), wa.bytesPerPixel());
                        const int s = depth == 32 ? 3 : 0, red = l.r >> s, green = l.g >> s, blue = l.b >> s;
                        for (int k = 0; k < 3; ++k) {
                            if (!(ma.get(c, r) & (1u << k))) continue;
                            ++want[k][0][(red + green + blue) / 3];
                            ++want[k][1][red];
                            ++want[k][2][green];
                            ++want[k][3][blue];
                        }
                    }
                EXPECT_TRUE(want == blocks[HistBlockIndex(dy, dx, w)]) << "position " << dy << ", " << dx;
            }
        DisposeGWorld(mask);
        DisposeGWorld(world);
    }
}

TEST(HistLevelTables, WindowPercentage) {
    SInt32 bins[32] = {};
    float total = -1, inside = -1;
    EXPECT_EQ(getInnerGray(bins, 0, 1, &total, &inside), 0);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(inside, 0);
    bins[0] = 40;
    bins[31] = 60;
    EXPECT_EQ(getInnerGray(bins, 0, 0.01f, &total, &inside), 40);
    EXPECT_EQ(total, 100);
    EXPECT_EQ(getInnerGray(bins, 0.5f, 1, nullptr, nullptr), 60);
    // A bin just below the window counts by its distance: half a bin's width, half its pixels.
    SInt32 near[32] = {};
    near[15] = 1000;
    EXPECT_NEAR(getInnerGray(near, 0.5f, 1, nullptr, nullptr), 50, 1);
}

TEST(HistGrid, SpiralOrderAndItsSizes) {
    const std::vector<HistOffset> three = HistSpiralOrder(3);
    const HistOffset want[] = {{0, 0}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};
    ASSERT_EQ(three.size(), std::size(want));
    for (std::size_t i = 0; i < three.size(); ++i) {
        EXPECT_EQ(three[i].dy, want[i].dy) << i;
        EXPECT_EQ(three[i].dx, want[i].dx) << i;
    }
    EXPECT_EQ(HistSpiralOrder(1).size(), 1u);
    EXPECT_EQ(HistSpiralOrder(15).size(), 225u);
    // The loose ring of one step: the 16 positions of ring 2 from its top-left corner.
    const std::vector<HistOffset> five = HistSpiralOrder(5);
    ASSERT_EQ(five.size() - 9, 16u);
    EXPECT_EQ(five[9].dy, -2);
    EXPECT_EQ(five[9].dx, -2);
    EXPECT_EQ(five[13].dy, -2);
    EXPECT_EQ(five[13].dx, 2);
    EXPECT_EQ(five[24].dy, -1);
    EXPECT_EQ(five[24].dx, -2);
}

// A frame over kFrame and a white patch it finds only when moved by (dy, dx).
struct Shifted {
    int dy, dx;
    int steps;
    int loose;
    bool ok;
};

TEST(HistMatrix, LocalStepsAndTheLooseRing) {
    const Shifted cases[] = {
        {0, 0, 0, 0, true},   // steps 0: only the found position
        {1, 0, 0, 0, false},  // ... nothing else
        {-7, 7, 7, 0, true},  // steps 7: 15 × 15
        {-7, 7, 9, 0, true},  // more steps stay 15 × 15
        {8, 0, 9, 0, false},  // ... so 8 is never tried
        {-2, 0, 1, 1, true},  // loose with 1 step: ring 2 is tried
        {-2, 0, 1, 0, false}, // ... only when loose
        {3, 0, 1, 1, false},  // ... and no further
    };
    for (const Shifted& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.dy << ", " << c.dx << " steps " << c.steps << " loose " << c.loose);
        GWorldPtr world = blackWorld(kArea);
        GWorldPtr mask = blackWorld(kArea);
        Record rec;
        rec.addFrame(mask, kFrame, 0.9f, 1.0f, 95);
        rec.setMask(mask);
        fill(world, shifted(kFrame, c.dy, c.dx), kWhite);
        EXPECT_EQ(HistDeCheck_Matrix(rec.get(), world, kArea, 2 * c.steps + 1, c.loose, 0) != 0, c.ok);
        const HistFrameEntry& e = rec.frame(0);
        EXPECT_EQ(e.status, c.ok ? hist::kFrameOK : hist::kFrameNG);
        if (c.ok) {
            EXPECT_EQ(e.score, 100);
            // A pass in the loose ring keeps the found position's offsets.
            const bool ring = c.loose && (std::abs(c.dy) > c.steps || std::abs(c.dx) > c.steps);
            EXPECT_EQ(e.offY, ring ? 0 : c.dy);
            EXPECT_EQ(e.offX, ring ? 0 : c.dx);
        } else {
            EXPECT_EQ(e.offX, 0);
            EXPECT_EQ(e.offY, 0);
        }
        DisposeGWorld(mask);
        DisposeGWorld(world);
    }
}

TEST(HistMatrix, WideningOpensTheWindowOnlyForTheLooseStep) {
    // Half the frame black, half mid-grey: the window 0.02..0.98 holds half its pixels; widened
    // by 0.05 it becomes 0..1 and holds all.
    for (float widen : {0.0f, 0.05f}) {
        SCOPED_TRACE(widen);
        GWorldPtr world = blackWorld(kArea);
        GWorldPtr mask = blackWorld(kArea);
        Record rec;
        rec.addFrame(mask, kFrame, 0.02f, 0.98f, 100);
        rec.setMask(mask);
        fill(world, Rect{0, 0, 25, 60}, kMidGrey);
        EXPECT_EQ(HistDeCheck_Matrix(rec.get(), world, kArea, 3, 1, widen) != 0, widen > 0);
        EXPECT_EQ(rec.frame(0).score, widen > 0 ? 100 : 50);
        // Without the loose step there is no widening.
        EXPECT_FALSE(HistDeCheck_Matrix(rec.get(), world, kArea, 3, 0, widen));
        DisposeGWorld(mask);
        DisposeGWorld(world);
    }
}

// Two frames of frame number 3, the first comparing with 2: each shows `rows` white rows of 10.
struct Pair {
    int rowsFirst, rowsSecond;
    bool secondOK;
};

TEST(HistMatrix, ComparedPairDecidesTheSecondByItsBest) {
    const Pair cases[] = {{5, 6, true}, {6, 6, false}, {6, 5, false}, {0, 10, true}};
    for (const Pair& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rowsFirst << " / " << c.rowsSecond);
        GWorldPtr world = blackWorld(kArea);
        GWorldPtr mask = blackWorld(kArea);
        Record rec;
        const Rect a{5, 5, 15, 15}, b{35, 35, 45, 45};
        rec.addFrame(mask, a, 0.9f, 1, 99);
        rec.addFrame(mask, b, 0.9f, 1, 99);
        rec.setMask(mask);
        rec.frame(0).frameNumber = rec.frame(1).frameNumber = 3;
        rec.frame(0).compare = 2;
        fill(world, Rect{a.top, a.left, short(a.top + c.rowsFirst), a.right}, kWhite);
        fill(world, Rect{b.top, b.left, short(b.top + c.rowsSecond), b.right}, kWhite);
        int worst = -1, matchNG = -1;
        EXPECT_EQ(objCheckHistFrames(rec.get(), world, kArea, 0, &worst, &matchNG, false, 0) != 0,
                  c.secondOK);
        EXPECT_EQ(rec.frame(0).status, hist::kFrameOK);
        EXPECT_EQ(rec.frame(1).status, c.secondOK ? hist::kFrameOK : hist::kFrameNG);
        EXPECT_EQ(matchNG, 0);
        DisposeGWorld(mask);
        DisposeGWorld(world);
    }
}

TEST(HistMatrix, OrGroupRescuesAndMatchNGIsReported) {
    struct Case {
        const char* name;
        bool secondMatchNG; // the second frame's set is a match-NG set (white inside its window)
        UInt8 orNumber;
        bool ok;
        int matchFlag;
        UInt8 secondStatus;
        int worst;
    };
    // Frame 0 passes (all white), frame 1 has no white pixel.
    const Case cases[] = {
        {"OR group: one OK, one NG", false, 1, true, 0, hist::kFrameRescued, 100},
        {"no group: NG", false, 0, false, 0, hist::kFrameNG, 0},
        // The second frame is all white and inverted: it matches, NG by match.
        {"match NG alone", true, 0, false, 1, hist::kFrameNG, 100},
        {"match NG rescued by its group", true, 1, true, 1, hist::kFrameRescued, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GWorldPtr world = blackWorld(kArea);
        GWorldPtr mask = blackWorld(kArea);
        Record rec;
        const Rect a{5, 5, 15, 15}, b{35, 35, 45, 45};
        rec.addFrame(mask, a, 0.9f, 1, 90);
        HistParamSlot& second = rec.addFrame(mask, b, 0.9f, 1, 90);
        rec.setMask(mask);
        rec.frame(0).orNumber = rec.frame(1).orNumber = c.orNumber;
        fill(world, a, kWhite);
        if (c.secondMatchNG) {
            second.matchNG = 1;
            fill(world, b, kWhite);
        }
        int worst = -1, matchNG = -1;
        EXPECT_EQ(objCheckHistFrames(rec.get(), world, kArea, 0, &worst, &matchNG, false, 0) != 0, c.ok);
        EXPECT_EQ(matchNG, c.matchFlag);
        EXPECT_EQ(rec.frame(0).status, hist::kFrameOK);
        EXPECT_EQ(rec.frame(1).status, c.secondStatus);
        EXPECT_EQ(worst, c.worst);
        DisposeGWorld(mask);
        DisposeGWorld(world);
    }
}

TEST(HistMatrix, SixteenBitWorldJudgesLikeItsThirtyTwoBitTwin) {
    for (short depth : {short(16), short(32)}) {
        SCOPED_TRACE(depth);
        GWorldPtr world = blackWorld(kArea, depth);
        GWorldPtr mask = blackWorld(kArea);
        Record rec;
        rec.addFrame(mask, kFrame, 0.9f, 1.0f, 95);
        rec.setMask(mask);
        fill(world, shifted(kFrame, 1, -1), depth == 16 ? 0x7FFF : kWhite);
        int worst = -1, matchNG = -1;
        EXPECT_TRUE(objCheckHistFrames(rec.get(), world, kArea, 1, &worst, &matchNG, false, 0));
        EXPECT_EQ(worst, 100);
        EXPECT_EQ(rec.frame(0).offY, 1);
        EXPECT_EQ(rec.frame(0).offX, -1);
        DisposeGWorld(mask);
        DisposeGWorld(world);
    }
}

} // namespace
} // namespace q7n::learndiff
