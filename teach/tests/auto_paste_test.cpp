// The automatic paste's search: the feature ratio of a picture, which of several finds survive
// (overlaps, confirmation, Shift and Control), the pictures worth searching, and the cell paste of
// stamps taught from a generated board: parts turned by quarter turns, a symmetric part, a plain
// pad that only a third quick press searches.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checks/matching/auto_paste.h"
#include "checks/matching/buffer_bridge.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/undo.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/qd_wrappers.h"
#include "teach/auto_paste.h"
#include "teach/auto_paste_match.h"
#include "teach/tests/generated_parts.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

// ---------------------------------------------------------------------------------------------
// Feature ratio

OwnedArgb filledArgb(int w, int h, const std::function<std::array<int, 3>(int x, int y)>& paint) {
    OwnedArgb b{std::size_t(w), std::size_t(h)};
    for (int y = 0; y < h; ++y) {
        auto* p = static_cast<UInt8*>(b.b.data) + std::size_t(y) * b.b.rowBytes;
        for (int x = 0; x < w; ++x, p += 4) {
            const auto c = paint(x, y);
            p[0] = 255;
            for (int k = 0; k < 3; ++k) p[1 + k] = UInt8(c[std::size_t(k)]);
        }
    }
    return b;
}

TEST(FeatureRatioTest, TheShareOutsideTheBrightestBandOfThirtyTwoBins) {
    struct Case {
        const char* what;
        std::function<std::array<int, 3>(int, int)> paint;
        float ratio;
    };
    const Case cases[] = {
        {"one grey",
         [](int, int) {
             return std::array<int, 3>{100, 100, 100};
         },
         0.0f},
        {"half black, half white",
         [](int x, int) {
             return x < 10 ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{255, 255, 255};
         },
         0.5f},
        // Neighbouring bins (8 apart) fall in the band of the peak: still featureless.
        {"two neighbouring greys",
         [](int x, int) {
             return x < 12 ? std::array<int, 3>{96, 96, 96} : std::array<int, 3>{104, 104, 104};
         },
         0.0f},
        // Two bins apart leaves the band.
        {"greys two bins apart, a quarter",
         [](int x, int) {
             return x < 15 ? std::array<int, 3>{96, 96, 96} : std::array<int, 3>{112, 112, 112};
         },
         0.25f},
        // The band at the dark end: [0, 2] holds bins 0 to 2.
        {"black and bin 2",
         [](int x, int) {
             return x < 10 ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{16, 16, 16};
         },
         0.0f},
        // At the bright end the band moves down: [29, 31].
        {"white over bin 29",
         [](int x, int) {
             return x < 12 ? std::array<int, 3>{255, 255, 255} : std::array<int, 3>{232, 232, 232};
         },
         0.0f},
        // Colour counts by its mean: pure red, green and blue land in one bin.
        {"red, green and blue stripes",
         [](int x, int) {
             const int k = x % 3;
             return std::array<int, 3>{k == 0 ? 255 : 0, k == 1 ? 255 : 0, k == 2 ? 255 : 0};
         },
         0.0f},
    };
    for (const Case& c : cases) {
        const OwnedArgb b = filledArgb(20, 10, c.paint);
        EXPECT_NEAR(GetImageFeatureRatio(&b.b, 32), c.ratio, 1e-6) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Which finds survive

struct Hit {
    int turn;
    float x, y, score;
};

// The finds of a search whose turned pictures are w x h (turns 0 and 2) and h x w (1 and 3), over
// a 200 x 200 image; the turns and places of those placed, in order.
std::vector<std::array<int, 3>> resolved(const std::vector<Hit>& hits, float confirm = 0, int w = 40,
                                         int h = 20, const OwnedArgb* image = nullptr) {
    FourTurnFinds f;
    for (int r = 0; r < 4; ++r)
        f.turned[std::size_t(r)] =
            (r & 1) ? OwnedArgb(std::size_t(h), std::size_t(w)) : OwnedArgb(std::size_t(w), std::size_t(h));
    for (const Hit& hit : hits) {
        const int i = f.counts[std::size_t(hit.turn)]++;
        f.points[std::size_t(hit.turn * kPasteFindCapacity + i)] = CGPoint{hit.x, hit.y};
        f.scores[std::size_t(hit.turn * kPasteFindCapacity + i)] = hit.score;
    }
    const OwnedArgb blank{200, 200};
    std::vector<std::array<int, 3>> placed;
    resolveFinds(f, image ? image->b : blank.b, confirm, 0, [&](const PasteFind& p) {
        placed.push_back({p.turn, p.x, p.y});
        return true;
    });
    return placed;
}

TEST(ResolveFindsTest, OverlappingFindsKeepTheHigherScoreAndSeparateOnesAllStay) {
    using Placed = std::vector<std::array<int, 3>>;
    struct Case {
        const char* what;
        std::vector<Hit> hits;
        Placed placed;
    };
    const Case cases[] = {
        {"two apart", {{0, 10, 10, 0.9f}, {0, 100, 100, 0.8f}}, {{0, 10, 10}, {0, 100, 100}}},
        {"a later point in the core, scoring higher, wins",
         {{0, 50, 50, 0.8f}, {0, 55, 52, 0.9f}},
         {{0, 55, 52}}},
        {"a later point in the core, scoring lower, goes",
         {{0, 50, 50, 0.9f}, {0, 55, 52, 0.8f}},
         {{0, 50, 50}}},
        {"equal scores keep the first", {{0, 50, 50, 0.9f}, {0, 55, 52, 0.9f}}, {{0, 50, 50}}},
        // Outside the core (moved up and left by a quarter) but covering more than 0.3 of the hit.
        {"same width, wide intersection", {{0, 50, 50, 0.9f}, {0, 35, 50, 0.8f}}, {{0, 50, 50}}},
        {"same width, narrow intersection",
         {{0, 50, 50, 0.9f}, {0, 85, 50, 0.8f}},
         {{0, 50, 50}, {0, 85, 50}}},
        // A quarter turn of a non-square picture overlaps only where the intersection is square.
        {"quarter turn, square intersection", {{0, 50, 50, 0.8f}, {1, 70, 30, 0.9f}}, {{1, 70, 30}}},
        {"quarter turn, oblong intersection",
         {{0, 50, 50, 0.8f}, {1, 80, 30, 0.9f}},
         {{0, 50, 50}, {1, 80, 30}}},
        // An earlier turn is not compared again with a later one's finds once it has placed.
        {"the first turn's winner consumes the later turn's find",
         {{0, 50, 50, 0.9f}, {2, 52, 50, 0.8f}},
         {{0, 50, 50}}},
        {"a hit reaching out of the image", {{0, 170, 10, 0.9f}, {0, 10, 185, 0.9f}}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(resolved(c.hits), c.placed) << c.what;
}

TEST(ResolveFindsTest, AFindThatFailsTheConfirmationIsPlacedOnlyWithShiftAndControl) {
    // The image under the hit is plain grey, the picture a checker board: it correlated (the find
    // exists) but its colours and shape disagree.
    const OwnedArgb image = filledArgb(200, 200, [](int, int) { return std::array<int, 3>{128, 128, 128}; });
    const std::vector<Hit> hit = {{0, 50, 50, 0.9f}};
    EXPECT_TRUE(resolved(hit, kPasteConfirmLevel, 40, 20, &image).empty());
    EXPECT_EQ(resolved(hit, 0, 40, 20, &image).size(), 1u);

    struct Keys {
        const char* what;
        std::vector<int> held;
        float level;
    };
    constexpr int kShift = 56, kControl = 59, kOption = 58;
    const Keys keys[] = {
        {"none", {}, kPasteConfirmLevel},
        {"Shift", {kShift}, kPasteConfirmLevel},
        {"Control", {kControl}, kPasteConfirmLevel},
        {"Shift and Option", {kShift, kOption}, kPasteConfirmLevel},
        {"Shift and Control", {kShift, kControl}, 0.0f},
    };
    auto& input = input::inputState();
    for (const Keys& k : keys) {
        for (int code : k.held) input.keyPressed(code);
        EXPECT_EQ(pasteConfirmLevel(), k.level) << k.what;
        input.allReleased();
    }
}

// ---------------------------------------------------------------------------------------------
// The cell paste on a generated board

using PartPaint = std::function<std::array<int, 3>(int x, int y)>;

// A QFN-like part of w x h: a dark body, pads along the long sides and the pin-1 dot at the
// top-left. No quarter turn of it looks like another.
PartPaint qfn(int w, int h) {
    return [w, h](int x, int y) -> std::array<int, 3> {
        const bool pad = (y < 5 || y >= h - 5) && x >= 4 && x < w - 4 && (x - 4) % 6 < 3;
        if (pad) return {205, 200, 185};
        if (y < 5 || y >= h - 5 || x < 2 || x >= w - 2) return {40, 110, 60}; // laminate between pads
        const int dx = x - 8, dy = y - 10;
        if (dx * dx + dy * dy <= 6) return {235, 235, 230};
        return {45, 45, 50};
    };
}

// A square part the same in every quarter turn: a body with a pad in the middle of each side.
PartPaint symmetric(int s) {
    return [s](int x, int y) -> std::array<int, 3> {
        const int m = s / 2;
        const bool edge = x < 5 || y < 5 || x >= s - 5 || y >= s - 5;
        const bool middle = std::abs(x - m) < 4 || std::abs(y - m) < 4;
        if (edge && middle) return {210, 205, 190};
        if (edge) return {40, 110, 60};
        return {50, 50, 55};
    };
}

PartPaint plainPad() {
    return [](int, int) -> std::array<int, 3> { return {190, 120, 60}; };
}

// The colour a part turned by k quarter turns (counter-clockwise) shows at (x, y).
std::array<int, 3> turnedPaint(const PartPaint& p, int w, int h, int k, int x, int y) {
    switch (k & 3) {
    case 1:
        return p(w - 1 - y, x);
    case 2:
        return p(w - 1 - x, h - 1 - y);
    case 3:
        return p(y, h - 1 - x);
    default:
        return p(x, y);
    }
}

struct BoardPart {
    PartPaint paint;
    int w, h; // upright
    int turn;
    int cx, cy; // centre on the board view
    Rect rect() const {
        const int ww = (turn & 1) ? h : w, hh = (turn & 1) ? w : h;
        const int left = cx - ww / 2, top = cy - hh / 2;
        return Rect{short(top), short(left), short(top + hh), short(left + ww)};
    }
};

UInt16 pack16(const std::array<int, 3>& c) {
    auto q = [](int v) { return unsigned(std::clamp(v, 0, 255)) >> 3; };
    return UInt16(0x8000 | q(c[0]) << 10 | q(c[1]) << 5 | q(c[2]));
}

class CellPasteTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        tv = Rect{20, 20, 500, 660};
        gSide = kSideA;
        resetCellPasteState();
        // Stamp pictures are drawn into the search's worlds through a context over the world.
        qd::registerPortContexts();
    }
    void TearDown() override {
        resetCellPasteState();
        gWorld = savedWorld;
        board.reset();
        BoardViewTest::TearDown();
    }
    // The board: laminate with noise and the parts on it; it is the live frame too.
    void makeBoard(const std::vector<BoardPart>& parts) {
        board = std::make_unique<PixelWorld>(tv, [](int x, int y) {
            const int n = boardNoise(x, y, 1);
            return pack16({40 + n, 110 + n, 60 + n});
        });
        for (const BoardPart& p : parts) {
            const Rect r = p.rect();
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    auto c = turnedPaint(p.paint, p.w, p.h, p.turn, x - r.left, y - r.top);
                    const int n = boardNoise(x, y, 2);
                    board->set(x, y, pack16({c[0] + n, c[1] + n, c[2] + n}));
                }
        }
        gWorld = board->w;
        gVDWorld = gWorld;
    }
    // A stamp taught from the board: its frame over the part, its picture what the board shows there.
    OBJ** teachStamp(const BoardPart& p, short number) {
        SideScope side(kSideStamp);
        OBJ** s = newObj();
        (**s).stampNo = number;
        (**s).kind = kKindRECT;
        (**s).rect = p.rect();
        EXPECT_TRUE(addPic(s, getWorldPicture(gWorld, p.rect())));
        return s;
    }
    static std::vector<OBJ**> placedObjects() {
        std::vector<OBJ**> out;
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) out.push_back(o);
        return out;
    }
    std::unique_ptr<PixelWorld> board;
    GWorldPtr savedWorld = gWorld;
    ScopedValue<long> savedUndo{undoJob, 0};
    hooks::Hooks<PortContextHooks>::Scoped savedContexts;
};

TEST_F(CellPasteTest, AQFNPartTurnedFourWaysGivesFourObjectsAtTheirPlacesAndTurns) {
    const PartPaint part = qfn(44, 28);
    const std::vector<BoardPart> parts = {{part, 44, 28, 0, 150, 130},
                                          {part, 44, 28, 1, 350, 140},
                                          {part, 44, 28, 2, 160, 340},
                                          {part, 44, 28, 3, 460, 330}};
    makeBoard(parts);
    OBJ** stamp = teachStamp(parts[0], 7);

    EXPECT_EQ(doAutomaticPasteObjToCell(stamp, gWorld), 4);
    const std::vector<OBJ**> made = placedObjects();
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(undoJob, matching::kUndoJobAutoPaste);
    for (const BoardPart& p : parts) {
        const Rect want = p.rect();
        OBJ** found = nullptr;
        for (OBJ** o : made) {
            const Rect r = (**o).rect;
            if (std::abs((r.left + r.right) - (want.left + want.right)) <= 2 &&
                std::abs((r.top + r.bottom) - (want.top + want.bottom)) <= 2)
                found = o;
        }
        ASSERT_NE(found, nullptr) << "turn " << p.turn;
        const Rect r = (**found).rect;
        EXPECT_EQ(r.right - r.left, want.right - want.left) << "turn " << p.turn;
        // A quarter turn of the picture is a turn of the copy the other way round in the
        // stamp-relative turn count.
        EXPECT_EQ((**found).rollFlag & 3, (4 - p.turn) % 4) << "turn " << p.turn;
        EXPECT_EQ((**found).stampNo, 7);
        EXPECT_EQ((**found).undoMark, 3);
        EXPECT_EQ((**found).flags & kObjFlagSelected, 0u);
        EXPECT_NE((**found).flags & kObjFlagNG, 0u);
        EXPECT_NE((**found).flags & 0x200000u, 0u); // placed by a position aid
        EXPECT_NE((**found).flagBytes262[1] & kObjAutoPasteMark, 0);
        EXPECT_EQ((**found).rect2.left, r.left);
        EXPECT_EQ((**found).rect2.bottom, r.bottom);
    }
    // Pressed again at once: the placed parts are masked, nothing new is found.
    EXPECT_EQ(doAutomaticPasteObjToCell(stamp, gWorld), 0);
    EXPECT_EQ(placedObjects().size(), 4u);
}

// The main thread's run loop as the application turns it: it records how it was turned and
// whether the idle step was held off meanwhile, then lets the time pass.
class TurnRecordingEvents : public HeadlessEventSource {
public:
    struct Turn {
        std::string mode;
        double seconds;
        SInt32 idleBlock;
    };
    TurnRecordingEvents() : previous_(eventSource()) { setEventSource(this); }
    ~TurnRecordingEvents() override { setEventSource(&previous_); }
    SInt32 runInMode(std::string_view mode, double seconds, bool handled) override {
        turns.push_back(Turn{std::string(mode), seconds, block_timer_idle});
        return HeadlessEventSource::runInMode(mode, seconds, handled);
    }
    std::vector<Turn> turns;

private:
    EventSource& previous_;
};

TEST_F(CellPasteTest, TheMainRunLoopTurnsWhileTheFourTurnsAreSearched) {
    const PartPaint part = qfn(44, 28);
    const std::vector<BoardPart> parts = {{part, 44, 28, 0, 150, 130}, {part, 44, 28, 1, 350, 140}};
    makeBoard(parts);
    OBJ** stamp = teachStamp(parts[0], 7);
    const ScopedValue<SInt32> idle(block_timer_idle, 0);
    TurnRecordingEvents events;

    EXPECT_EQ(doAutomaticPasteObjToCell(stamp, gWorld), 2);
    // A look at each of the four workers at least, each followed by a turn of 0.01 s.
    ASSERT_GE(events.turns.size(), 4u);
    for (const TurnRecordingEvents::Turn& t : events.turns) {
        EXPECT_EQ(t.mode, kCFRunLoopDefaultMode);
        EXPECT_DOUBLE_EQ(t.seconds, 0.01);
        EXPECT_EQ(t.idleBlock, 1);
    }
    EXPECT_EQ(block_timer_idle, 0);
}

TEST_F(CellPasteTest, ASymmetricPartFoundInEveryTurnAtOnePlaceGivesOneObject) {
    const BoardPart part{symmetric(32), 32, 32, 0, 300, 250};
    makeBoard({part});
    OBJ** stamp = teachStamp(part, 3);
    EXPECT_EQ(doAutomaticPasteObjToCell(stamp, gWorld), 1);
    const std::vector<OBJ**> made = placedObjects();
    ASSERT_EQ(made.size(), 1u);
    const Rect r = (**made[0]).rect;
    EXPECT_NEAR((r.left + r.right) / 2.0, 300, 1.0);
    EXPECT_NEAR((r.top + r.bottom) / 2.0, 250, 1.0);
}

TEST_F(CellPasteTest, APlainPadIsRefusedTwiceAndSearchedOnTheThirdQuickPress) {
    const BoardPart pad{plainPad(), 40, 40, 0, 300, 250};
    makeBoard({pad});
    OBJ** stamp = teachStamp(pad, 4);
    EXPECT_EQ(doAutomaticPasteObjToCell(stamp, gWorld), -1);
    EXPECT_EQ(doAutomaticPasteObjToCell(stamp, gWorld), -1);
    EXPECT_GE(doAutomaticPasteObjToCell(stamp, gWorld), 0);
    // A new run of presses starts again with a refusal.
    resetCellPasteState();
    EXPECT_EQ(doAutomaticPasteObjToCell(stamp, gWorld), -1);
}

TEST_F(CellPasteTest, OnlyPicturesWorthSearchingAreLeft) {
    const PartPaint part = qfn(44, 28);
    const BoardPart upright{part, 44, 28, 0, 150, 130}, half{part, 44, 28, 2, 350, 130},
        other{symmetric(44), 44, 44, 0, 150, 330}, pad{plainPad(), 44, 28, 0, 400, 330};
    makeBoard({upright, half, other, pad});
    struct Case {
        const char* what;
        std::vector<BoardPart> pictures;
        int left;
        PictureSkipList skip;
    };
    const Case cases[] = {
        {"one picture, even plain", {pad}, 1, {}},
        {"the same picture twice", {upright, upright}, 1, {0, -1}},
        {"the second is the first turned by a half", {upright, half}, 1, {0, -1}},
        {"two different pictures", {upright, other}, 2, {0, 0}},
        {"a plain picture between two", {upright, pad, other}, 2, {0, -1, 0}},
        {"a plain first picture", {pad, upright}, 1, {-1, 0}},
    };
    for (const Case& c : cases) {
        SideScope side(kSideStamp);
        OBJ** s = newObj();
        (**s).stampNo = 9;
        (**s).rect = upright.rect();
        for (const BoardPart& p : c.pictures) {
            Rect r = p.rect();
            r.right = short(r.left + 44);
            r.bottom = short(r.top + 28);
            ASSERT_TRUE(addPic(s, getWorldPicture(gWorld, r)));
        }
        PictureSkipList skip{};
        EXPECT_EQ(picUpFindPic(s, (**s).rect, skip), c.left) << c.what;
        EXPECT_EQ(skip, c.skip) << c.what;
        disposeObj(s);
    }
}

} // namespace
} // namespace q7n::test
