// The trial loop of the basic judgement on generated images: a textured part on a grey board,
// taught at its place and then found shifted, missing or recoloured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "inspection/diff_cell_grid.h"
#include "inspection/run/check_basic_trials.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {
namespace {

using namespace inspection::basic;

struct TrialRgb {
    std::uint8_t r, g, b;
};

class World {
public:
    World(short width, short height) {
        const Rect bounds{0, 0, height, width};
        EXPECT_EQ(NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0), noErr);
    }
    ~World() {
        if (world_) DisposeGWorld(world_);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    GWorldPtr get() const { return world_; }
    void set(int h, int v, TrialRgb c) {
        PixMapHandle pm = GetGWorldPixMap(world_);
        auto* p = reinterpret_cast<std::uint8_t*>((**pm).baseAddr + v * (**pm).rowBytes + h * 4);
        p[0] = 0;
        p[1] = c.r;
        p[2] = c.g;
        p[3] = c.b;
    }
    void fill(TrialRgb c) {
        const Rect b = (**GetGWorldPixMap(world_)).bounds;
        for (int v = b.top; v < b.bottom; ++v)
            for (int h = b.left; h < b.right; ++h) set(h, v, c);
    }

private:
    GWorldPtr world_ = nullptr;
};

constexpr TrialRgb kTrialBoard{110, 110, 110};
// A part of 24 x 24 with a texture of 2 x 2 blocks without a period, so that a shift of one pixel
// shows and no shift looks like another.
TrialRgb partColour(int h, int v, TrialRgb a, TrialRgb b) {
    const unsigned x = unsigned(h / 2) * 73856093u ^ unsigned(v / 2) * 19349663u;
    return ((x * 2654435761u) >> 13) & 1 ? a : b;
}
void drawPart(World& w, int left, int top, TrialRgb a, TrialRgb b) {
    for (int v = 0; v < 24; ++v)
        for (int h = 0; h < 24; ++h) w.set(left + h, top + v, partColour(h, v, a, b));
}

constexpr TrialRgb kTrialDark{30, 30, 40};
constexpr TrialRgb kTrialWarm{200, 150, 150};
constexpr TrialRgb kTrialCool{150, 150, 200};

class BasicTrials : public ::testing::Test {
protected:
    void SetUp() override {
        cells = newDiffCell();
        ASSERT_NE(cells, nullptr);
        inspection::layoutSquare(cells, rect, 8, 0);
        picture.fill(kTrialBoard);
        // the taught picture: the object's rectangle (32 x 32 at 40, 40) of the board with the part
        for (int v = 0; v < 24; ++v)
            for (int h = 0; h < 24; ++h) picture.set(4 + h, 4 + v, partColour(h, v, kTrialDark, kTrialWarm));
        settings.passMark = 80;
        settings.passes = 2;
        settings.colour = {3000, 2000, 10};
    }
    void TearDown() override { disposeDCell(cells); }

    TrialOutcome judge(const std::function<void(World&)>& board) {
        World w(128, 128);
        w.fill(kTrialBoard);
        board(w);
        std::vector<TrialPicture> pics(1);
        pics[0].world = picture.get();
        return runTrials(w.get(), rect, pics, cells, settings);
    }

    const Rect rect{40, 40, 72, 72};
    DiffCell* cells = nullptr;
    World picture{32, 32};
    TrialSettings settings;
};

TEST_F(BasicTrials, GeneratedBoards) {
    struct Case {
        std::string name;
        std::function<void(World&)> board;
        bool good;
        std::vector<UInt16> codes;
    };
    const std::vector<Case> cases{
        {"taught", [](World& w) { drawPart(w, 44, 44, kTrialDark, kTrialWarm); }, true, {0}},
        {"shifted 2 px", [](World& w) { drawPart(w, 46, 43, kTrialDark, kTrialWarm); }, true, {0}},
        {"missing", [](World&) {}, false, {1}},
        {"recoloured", [](World& w) { drawPart(w, 44, 44, kTrialDark, kTrialCool); }, false, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        const TrialOutcome out = judge(c.board);
        EXPECT_TRUE(out.tried) << c.name;
        EXPECT_EQ(out.good, c.good) << c.name << " score " << out.score;
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), out.ngCode), c.codes.end())
            << c.name << " code " << out.ngCode;
        if (c.good) {
            EXPECT_GT(out.score, settings.passMark) << c.name;
        }
    }
}

TEST_F(BasicTrials, OnePassReachesOnlyOnePixel) {
    settings.passes = 1;
    const TrialOutcome out = judge([](World& w) { drawPart(w, 46, 44, kTrialDark, kTrialWarm); });
    EXPECT_FALSE(out.good);
    EXPECT_EQ(out.ngCode, 1);
    // the NG place reported is the closest the trials came: one pixel to the right
    EXPECT_EQ(out.reportedRect.left, 41);
    EXPECT_EQ(out.reportedRect.top, 40);
}

TEST_F(BasicTrials, GoodTrialOnNGSampleIsCode20) {
    std::vector<TrialPicture> pics(1);
    pics[0].world = picture.get();
    pics[0].ngSample = true;
    World w(128, 128);
    w.fill(kTrialBoard);
    drawPart(w, 44, 44, kTrialDark, kTrialWarm);
    const TrialOutcome out = runTrials(w.get(), rect, pics, cells, settings);
    EXPECT_TRUE(out.good);
    EXPECT_EQ(out.ngCode, 20);
}

TEST_F(BasicTrials, RectangleAtTheEdgeIsMovedInside) {
    Rect r{-3, 120, 29, 152};
    moveInside(r, Rect{0, 0, 128, 128});
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 96);
    EXPECT_EQ(r.bottom, 32);
    EXPECT_EQ(r.right, 128);
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

using namespace inspection::basic;

// The white-threshold step follows the capture's white count towards the picture's reference; the
// counts here are a table by step.
TEST(BasicWhiteStep, SearchTowardsTheReference) {
    struct Case {
        const char* name;
        std::vector<long> counts; // white count at steps 0..15
        long reference, start, range;
        long step;
    };
    const std::vector<long> rising{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    const Case cases[] = {
        {"already within 1 %", rising, 50, 4, 5, 4},
        {"upward to the match", rising, 70, 4, 5, 6},
        {"downward to the match", rising, 30, 4, 5, 2},
        {"range ends the search", rising, 100, 4, 2, 5},
        {"not past step 14", rising, 1000, 12, 9, 14},
        {"not below step 0", rising, 1, 2, 9, 0},
        // 45 lies between steps 3 (40) and 4 (50): the reversal keeps the nearer (step 4: 0.9 off
        // by 0.1; step 3: 1.125 off by 0.125)
        {"reversal keeps the nearer step", rising, 45, 2, 9, 4},
        {"an empty capture counts as far too dark", std::vector<long>(16, 0), 50, 4, 3, 6},
    };
    for (const Case& c : cases) {
        auto at = [&](long s) { return c.counts[std::size_t(s)]; };
        EXPECT_EQ(searchWhiteStep(at, c.reference, c.start, c.range), c.step) << c.name;
    }
}

TEST(BasicRedLevel, CorrectionByTheRedCount) {
    struct Case {
        long offset, reference, count, range, level;
    };
    const Case cases[] = {
        {0, 100, 100, 5, 0}, // the same red: unchanged
        {2, 150, 100, 9, 7}, // (1.5 - 1) x 10 = 5
        {2, 150, 100, 3, 5}, // limited to +3
        {0, 50, 100, 9, -5}, // paler capture: lowered
        {0, 50, 100, 2, -2}, // limited to -2
        {4, 104, 100, 9, 4}, // 0.4 truncated to 0
        {4, 100, 0, 9, 4},   // no red in the capture: unchanged
    };
    for (const Case& c : cases)
        EXPECT_EQ(correctedRedLevel(c.offset, c.reference, c.count, c.range), c.level)
            << c.offset << " " << c.reference << "/" << c.count << " +-" << c.range;
}

} // namespace
} // namespace q7n::test
