// The path check on generated board pictures: references cut from one picture as the editor cuts
// them, searched in shifted, turned, damaged and unrelated pictures; the grid cells; the colour,
// lightness and edge judgement and its text; the measurements that feed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "checks/matching/ic_image_ops.h"
#include "checks/stampkinds/path_check.h"
#include "checks/stampkinds/path_record.h"
#include "imaging/formats/argb_images.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"

// Named inside the unnamed namespace: the test programs are built in batches of files.
namespace {
namespace path_check_test {

using namespace q7n;
using namespace q7n::stampkinds;

// An A, R, G, B picture the test owns.
struct Picture {
    Picture(long w, long h)
        : bytes(std::size_t(w * h) * 4, 255), buffer{bytes.data(), vImagePixelCount(h), vImagePixelCount(w),
                                                     std::size_t(w) * 4} {}
    Picture(const Picture& o) : bytes(o.bytes), buffer(o.buffer) { buffer.data = bytes.data(); }
    Picture(Picture&& o) noexcept : bytes(std::move(o.bytes)), buffer(o.buffer) {
        buffer.data = bytes.data();
    }
    Picture& operator=(const Picture&) = delete;
    std::uint8_t* at(long x, long y) {
        return bytes.data() + std::size_t(y) * buffer.rowBytes + std::size_t(x) * 4;
    }
    const std::uint8_t* at(long x, long y) const {
        return bytes.data() + std::size_t(y) * buffer.rowBytes + std::size_t(x) * 4;
    }
    void set(long x, long y, int r, int g, int b) {
        std::uint8_t* p = at(x, y);
        p[0] = 255, p[1] = std::uint8_t(std::clamp(r, 0, 255)), p[2] = std::uint8_t(std::clamp(g, 0, 255)),
        p[3] = std::uint8_t(std::clamp(b, 0, 255));
    }
    std::vector<std::uint8_t> bytes;
    vImage_Buffer buffer;
};

// A board-like canvas: green solder mask with noise and a shading, copper tracks, and bright pads
// of many sizes scattered by a seeded generator, so that every window of it looks different.
Picture boardCanvas(long side, unsigned seed) {
    Picture p(side, side);
    unsigned state = seed;
    const auto next = [&](unsigned range) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    };
    for (long y = 0; y < side; ++y)
        for (long x = 0; x < side; ++x) {
            const int n = int(next(17)) - 8;
            p.set(x, y, 30 + int(x * 20 / side) + n, 100 + int(y * 30 / side) + n, 45 + n);
        }
    for (int t = 0; t < int(side / 12); ++t) {
        const bool across = next(2) == 0;
        const long at = long(next(unsigned(side))), from = long(next(unsigned(side))),
                   length = 40 + long(next(160));
        const long width = 2 + long(next(3));
        for (long i = from; i < std::min(side, from + length); ++i)
            for (long w = at; w < std::min(side, at + width); ++w)
                across ? p.set(i, w, 120, 160, 70) : p.set(w, i, 120, 160, 70);
    }
    for (int k = 0; k < int(side * side / 500); ++k) {
        const long x0 = long(next(unsigned(side))), y0 = long(next(unsigned(side)));
        const long w = 4 + long(next(16)), h = 4 + long(next(16));
        const int level = 190 + int(next(50));
        for (long y = y0; y < std::min(side, y0 + h); ++y)
            for (long x = x0; x < std::min(side, x0 + w); ++x) p.set(x, y, level, level, level - 10);
    }
    return p;
}

// The window of the canvas whose top-left corner is at (x, y).
Picture window(const Picture& canvas, long x, long y, long w, long h) {
    Picture p(w, h);
    for (long row = 0; row < h; ++row) std::memcpy(p.at(0, row), canvas.at(x, y + row), std::size_t(w) * 4);
    return p;
}

constexpr long kSide = 400; // pictures are 400 × 400: one logical unit is 4 pixels
constexpr NSRect kFrame{{0, 0}, {float(kSide), float(kSide)}};
constexpr long kOrigin = 60; // where the reference picture lies in the canvas

const Picture& canvas() {
    static const Picture c = boardCanvas(560, 7);
    return c;
}
const Picture& otherCanvas() {
    static const Picture c = boardCanvas(560, 991);
    return c;
}
// The reference picture, and the same board moved by (dx, dy) pixels, x right, y down.
Picture shifted(long dx, long dy) {
    return window(canvas(), kOrigin - dx, kOrigin - dy, kSide, kSide);
}
Picture unrelated() {
    return window(otherCanvas(), kOrigin, kOrigin, kSide, kSide);
}

// A new path over the logical rectangle as the editor draws one.
plist::Dict newPath(NSRect logical, int tool = kPathToolRect) {
    plist::Dict path;
    path[kPathRect] = rectValue(logical);
    path[kPathTool] = tool;
    path[kPathColor] = kPathDefaultColor;
    path[kPathSearch] = kPathDefaultSearch;
    path[kPathMatchLimit] = 0.0;
    return path;
}

void cut(plist::Dict& path, const Picture& picture, int modify = 0, int append = 0) {
    vImage_Buffer pixels = picture.buffer;
    ASSERT_TRUE(setLocalImage(path, vImage2NSImage(&pixels), modify, append).done);
}

NSPoint offPt(const plist::Dict& d) {
    return pathPointValue(d, kPathOffPt).value_or(NSPoint{-999, -999});
}
double number(const plist::Dict& d, const char* key) {
    return pathNumber(d, key).value_or(-999);
}
// Logical units of a pixel offset in the 400-pixel frame.
float logical(long pixels) {
    return float(pixels) * 100.0f / float(kSide);
}

class PathCheckTest : public ::testing::Test {
protected:
    PathCheckTest() {
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts_.push_back(panel.informative.empty() ? panel.message : panel.informative);
            return 1;
        };
    }
    int check(plist::Dict& path, const Picture& picture, short angle = 0) {
        return PathCheck(path, kFrame, &picture.buffer, angle);
    }
    hooks::Hooks<ui::AlertHooks>::Scoped keepAlerts_;
    std::vector<std::string> alerts_;
};

// ---- Where the match is found ------------------------------------------------------------------

struct PlaceCase {
    const char* name;
    NSRect rect; // logical
    long dx, dy; // the board's move in pixels, x right, y down
};

class PathCheckPlaceTest : public PathCheckTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PathCheckPlaceTest, FindsTheMovedBoardAndReportsTheMoveInLogicalUnits) {
    const PlaceCase& c = GetParam();
    plist::Dict path = newPath(c.rect);
    cut(path, shifted(0, 0));
    EXPECT_EQ(check(path, shifted(c.dx, c.dy)), 0);
    EXPECT_EQ(number(path, kPathNG), 0);
    EXPECT_GT(number(path, kPathMatchResult), 0.9);
    EXPECT_NEAR(offPt(path).x, logical(c.dx), 1e-4);
    EXPECT_NEAR(offPt(path).y, logical(c.dy), 1e-4);
    // The entry keeps what its own search found.
    const plist::Dict* entry = vimDatasDC(path, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_NEAR(offPt(*entry).x, logical(c.dx), 1e-4);
    EXPECT_DOUBLE_EQ(number(*entry, kPathMatchResult), number(path, kPathMatchResult));
    EXPECT_TRUE(alerts_.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Places, PathCheckPlaceTest,
    ::testing::Values(PlaceCase{"Square100Shifted3", NSMakeRect(40, 40, 25, 25), 3, 3},
                      PlaceCase{"Small40", NSMakeRect(20, 60, 10, 10), 3, -2},
                      PlaceCase{"Wide200", NSMakeRect(30, 20, 50, 30), -3, 3},
                      // The search area sticks out at the left and top: the offset is still taken
                      // from the expected place, not from the clipped copy's corner.
                      PlaceCase{"ClippedAtLeftAndTop", NSMakeRect(0, 75, 20, 25), 3, 3},
                      PlaceCase{"NotMoved", NSMakeRect(55, 10, 30, 12), 0, 0}),
    [](const auto& place) { return std::string(place.param.name); });

TEST_F(PathCheckTest, ATurnedObjectIsCheckedWithItsReferenceTurnedTheSameWay) {
    plist::Dict path = newPath(NSMakeRect(15, 55, 30, 20));
    cut(path, shifted(0, 0));
    // The object's picture turned a quarter counter-clockwise, as the camera sees it at 90 degrees.
    Picture flat = shifted(0, 0);
    vImage_Buffer turned{nullptr, 0, 0, 0};
    ASSERT_EQ(vImageRotate90(&flat.buffer, &turned, 1), kvImageNoError);
    EXPECT_EQ(PathCheck(path, kFrame, &turned, 90), 0);
    EXPECT_GT(number(path, kPathMatchResult), 0.9);
    EXPECT_NEAR(offPt(path).x, 0, 1e-4);
    EXPECT_NEAR(offPt(path).y, 0, 1e-4);
    // Unturned, the reference does not fit that place.
    EXPECT_EQ(PathCheck(path, kFrame, &turned, 0), 1);
    std::free(turned.data);
}

// ---- The verdict -------------------------------------------------------------------------------

TEST_F(PathCheckTest, AScoreExactlyAtTheLimitIsNG) {
    plist::Dict path = newPath(NSMakeRect(40, 40, 25, 25));
    cut(path, shifted(0, 0));
    const Picture moved = shifted(3, 3);
    ASSERT_EQ(check(path, moved), 0);
    const double score = number(path, kPathMatchResult);
    path[kPathMatchLimit] = float(score);
    EXPECT_EQ(check(path, moved), 1);
    EXPECT_EQ(number(path, kPathNG), 1);
    EXPECT_DOUBLE_EQ(number(path, kPathMatchResult), score);
    EXPECT_EQ(offPt(path).x, 0);
    EXPECT_EQ(offPt(path).y, 0);
}

TEST_F(PathCheckTest, TheSecondOfTwoReferencesMatchingMakesThePathGoodWithItsOffset) {
    plist::Dict path = newPath(NSMakeRect(40, 40, 25, 25));
    cut(path, unrelated());
    cut(path, shifted(0, 0), 0, 1);
    ASSERT_EQ(vimDatasDC(path, 1) != nullptr, true);
    EXPECT_EQ(check(path, shifted(-3, 3)), 0);
    const plist::Dict* first = vimDatasDC(path, 0);
    const plist::Dict* second = vimDatasDC(path, 1);
    EXPECT_LT(number(*first, kPathMatchResult), 0.5);
    EXPECT_EQ(offPt(*first).x, 0);
    EXPECT_GT(number(*second, kPathMatchResult), 0.9);
    EXPECT_DOUBLE_EQ(number(path, kPathMatchResult), number(*second, kPathMatchResult));
    EXPECT_NEAR(offPt(path).x, logical(-3), 1e-4);
    EXPECT_NEAR(offPt(path).y, logical(3), 1e-4);
    // Neither matching: NG.
    EXPECT_EQ(check(path, window(otherCanvas(), 150, 20, kSide, kSide)), 1);
}

TEST_F(PathCheckTest, ALimitOfZeroJudgesAtOneHalfAndStoresNoScores) {
    plist::Dict path = newPath(NSMakeRect(40, 40, 25, 25));
    cut(path, shifted(0, 0));
    // What the unrelated board scores: above 0, below one half.
    path[kPathMatchLimit] = 0.01f;
    check(path, unrelated());
    const double unrelatedScore = number(path, kPathMatchResult);
    ASSERT_GT(unrelatedScore, 0.01);
    ASSERT_LT(unrelatedScore, kPathDefaultMatchLimit);

    // A path that was never checked with a positive limit, judged with 0.
    path = newPath(NSMakeRect(40, 40, 25, 25));
    cut(path, shifted(0, 0));
    path[kPathMatchLimit] = 0.0;
    EXPECT_EQ(check(path, unrelated()), 1);
    EXPECT_EQ(check(path, shifted(3, 3)), 0);
    EXPECT_EQ(number(path, kPathMatchResult), 0);
    EXPECT_EQ(offPt(path).x, 0);
    EXPECT_EQ(offPt(path).y, 0);
    const plist::Dict* entry = vimDatasDC(path, 0);
    EXPECT_EQ(entry->count(kPathMatchResult), 0u);
    EXPECT_EQ(entry->count(kPathOffPt), 0u);
}

TEST_F(PathCheckTest, ANegativeLimitSwitchesTheCheckOff) {
    plist::Dict path = newPath(NSMakeRect(40, 40, 25, 25));
    cut(path, shifted(0, 0));
    path[kPathMatchLimit] = -1.0;
    EXPECT_EQ(check(path, unrelated()), 0);
    EXPECT_EQ(number(path, kPathMatchResult), 0);
    EXPECT_TRUE(alerts_.empty());
}

TEST_F(PathCheckTest, AReferenceLargerThanItsSearchAreaIsReportedAndNG) {
    plist::Dict path = newPath(NSMakeRect(40, 40, 25, 25));
    cut(path, shifted(0, 0));
    // The path shrunk after the cut, with no search margin: the 100-pixel reference cannot fit.
    path[kPathRect] = rectValue(NSMakeRect(40, 40, 20, 20));
    path[kPathSearch] = 0;
    EXPECT_EQ(check(path, shifted(0, 0)), 1);
    EXPECT_EQ(number(path, kPathNG), 1);
    EXPECT_EQ(number(path, kPathMatchResult), 0);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], "Geometry error for cvPatternMatching");
    // A picture too small for the place is the same case.
    path[kPathRect] = rectValue(NSMakeRect(40, 40, 25, 25));
    const Picture small = window(canvas(), 0, 0, 120, 120);
    EXPECT_EQ(check(path, small), 1);
    EXPECT_EQ(alerts_.size(), 2u);
}

TEST_F(PathCheckTest, APathWithoutReferencesIsNeverNG) {
    plist::Dict path = newPath(NSMakeRect(40, 40, 25, 25));
    EXPECT_EQ(check(path, unrelated()), 0);
    EXPECT_EQ(number(path, kPathNG), 0);
    EXPECT_EQ(number(path, kPathMatchResult), 0);
    // Too small to cut: still no reference.
    plist::Dict tiny = newPath(NSMakeRect(40, 40, 0.5f, 10));
    const Picture board = shifted(0, 0);
    vImage_Buffer pixels = board.buffer;
    EXPECT_FALSE(setLocalImage(tiny, vImage2NSImage(&pixels), 0, 0).done);
    EXPECT_EQ(check(tiny, unrelated()), 0);
}

TEST_F(PathCheckTest, DamagedSettingsAndReferencesNeverCrashTheCheck) {
    struct Case {
        const char* key;
        plist::Value value;
    };
    const Case cases[] = {
        {kPathSearch, 1e12}, {kPathSearch, -1e12}, {kPathGrid, 1e12},  {kPathGrid, -7},
        {kPathBlur, -3},     {kPathBlur, 1e9},     {kPathAutoBW, "x"}, {kPathMatchLimit, 7.0},
    };
    const Picture board = shifted(3, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        plist::Dict path = newPath(NSMakeRect(40, 40, 10, 10));
        cut(path, shifted(0, 0));
        path[c.key] = c.value;
        const int ng = check(path, board);
        EXPECT_TRUE(ng == 0 || ng == 1);
        EXPECT_EQ(number(path, kPathNG), ng);
    }
    // A reference whose data ends before its pixels cannot be checked: it counts as matched.
    plist::Dict path = newPath(NSMakeRect(40, 40, 10, 10));
    cut(path, shifted(0, 0));
    plist::Data data = *vimDatasData(path, 0);
    data.bytes.resize(data.bytes.size() / 2);
    (*vimDatasDC(path, 0))[kPathVimData] = data;
    EXPECT_EQ(check(path, unrelated()), 0);
}

TEST_F(PathCheckTest, ALargeLocalDefectFailsByTheGridThoughTheOverallScoreIsHigh) {
    plist::Dict path = newPath(NSMakeRect(40, 40, 25, 25)); // 100 × 100 pixels, top-left (160, 140)
    cut(path, shifted(0, 0));
    path[kPathMatchLimit] = 0.7f;
    Picture damaged = shifted(3, 3);
    // One 25-pixel grid cell of the reference's place turned into its negative.
    for (long y = 140 + 3 + 25; y < 140 + 3 + 50; ++y)
        for (long x = 160 + 3 + 50; x < 160 + 3 + 75; ++x) {
            std::uint8_t* p = damaged.at(x, y);
            p[1] = std::uint8_t(255 - p[1]), p[2] = std::uint8_t(255 - p[2]), p[3] = std::uint8_t(255 - p[3]);
        }
    path[kPathGrid] = 0;
    ASSERT_EQ(check(path, damaged), 0);
    const double overall = number(path, kPathMatchResult);
    EXPECT_GT(overall, 0.7);

    path[kPathGrid] = 4;
    EXPECT_EQ(check(path, damaged), 1);
    EXPECT_LT(number(path, kPathMatchResult), 0.7); // the failing cell's similarity
    EXPECT_NEAR(offPt(path).x, logical(3), 1e-4);   // found where it was, all the same
    // The undamaged board passes the same grid.
    EXPECT_EQ(check(path, shifted(3, 3)), 0);
}

TEST_F(PathCheckTest, AnOvalsMaskedCornersMatchAsWhite) {
    // The same place as a rectangle and as an oval: the oval's corners are white in its reference
    // but board in the picture, so it finds the same place with a lower score.
    plist::Dict square = newPath(NSMakeRect(40, 40, 25, 25));
    plist::Dict oval = newPath(NSMakeRect(40, 40, 25, 25), kPathToolOval);
    cut(square, shifted(0, 0));
    cut(oval, shifted(0, 0));
    for (plist::Dict* path : {&square, &oval}) {
        (*path)[kPathGrid] = 0;
        (*path)[kPathMatchLimit] = 0.3f;
        EXPECT_EQ(check(*path, shifted(2, -3)), 0) << number(*path, kPathMatchResult);
        EXPECT_NEAR(offPt(*path).x, logical(2), 1e-4);
        EXPECT_NEAR(offPt(*path).y, logical(-3), 1e-4);
    }
    EXPECT_LT(number(oval, kPathMatchResult), number(square, kPathMatchResult) - 0.2);
}

// ---- Grids -------------------------------------------------------------------------------------

std::vector<Rect> cellsOf(Ptr block) {
    std::vector<Rect> cells(std::size_t(gridCellCount(block)));
    if (block) std::memcpy(cells.data(), block, cells.size() * sizeof(Rect));
    DisposePtr(block);
    return cells;
}

struct GridCase {
    long width, height;
    int n;
    std::size_t cells; // 0: no grid
    short cellWidth, cellHeight;
};

TEST(PathGridTest, CellsFollowTheShorterSideAndNeverGoBelowFourPixels) {
    const GridCase cases[] = {
        {100, 8, 4, 50, 4, 4},                          // n drops to 2: rows 0-3 and 4-7, 25 columns of 4
        {8, 100, 4, 50, 4, 4},                          // the same turned: the width is the shorter side
        {100, 7, 4, 0, 0, 0},                           // 7 / 2 is below 4: no grid
        {40, 40, 4, 16, 10, 10},                        // no drop
        {100, 40, 4, 40, 10, 10}, {40, 40, 1, 0, 0, 0}, // below 2: no grid
        {40, 40, 0, 0, 0, 0},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " n " << c.n);
        Picture p(c.width, c.height);
        const std::vector<Rect> cells = cellsOf(gridRects(&p.buffer, c.n));
        ASSERT_EQ(cells.size(), c.cells);
        if (cells.empty()) continue;
        EXPECT_EQ(cells[0].top, 0);
        EXPECT_EQ(cells[0].left, 0);
        EXPECT_EQ(cells[0].right - cells[0].left, c.cellWidth);
        EXPECT_EQ(cells[0].bottom - cells[0].top, c.cellHeight);
        // Rows outer, columns inner; the last cell ends at the buffer's corner.
        EXPECT_EQ(cells[1].top, 0);
        EXPECT_EQ(cells.back().right, c.width);
        EXPECT_EQ(cells.back().bottom, c.height);
    }
}

TEST(PathGridTest, TheNGCellsAreThoseThatDifferBeyondTheThreshold) {
    const Picture a = window(canvas(), 0, 0, 100, 8);
    Picture b = a;
    EXPECT_EQ(gridCheckNG_Rect(&a.buffer, &b.buffer, 4, 0.9f), nullptr); // identical
    // Cell (row 1, column 3), pixels 12-15 of rows 4-7, inverted.
    for (long y = 4; y < 8; ++y)
        for (long x = 12; x < 16; ++x) b.at(x, y)[1] = std::uint8_t(255 - a.at(x, y)[1]);
    std::vector<Rect> ng = cellsOf(gridCheckNG_Rect(&a.buffer, &b.buffer, 4, 0.9f));
    ASSERT_EQ(ng.size(), 1u);
    EXPECT_EQ(ng[0].top, 4);
    EXPECT_EQ(ng[0].left, 12);
    EXPECT_EQ(ng[0].bottom, 8);
    EXPECT_EQ(ng[0].right, 16);
    // A threshold at or below the cell's similarity fails nothing.
    EXPECT_EQ(gridCheckNG_Rect(&a.buffer, &b.buffer, 4, 0.0f), nullptr);
    // Seven rows have no grid, so no cell can fail.
    const Picture a7 = window(canvas(), 0, 0, 100, 7);
    Picture b7 = a7;
    for (long x = 0; x < 100; ++x) b7.at(x, 3)[1] = std::uint8_t(255 - a7.at(x, 3)[1]);
    EXPECT_EQ(gridCheckNG_Rect(&a7.buffer, &b7.buffer, 4, 1.0f), nullptr);
}

long greenPixels(const Picture& p) {
    long count = 0;
    for (long y = 0; y < long(p.buffer.height); ++y)
        for (long x = 0; x < long(p.buffer.width); ++x) {
            const std::uint8_t* q = p.at(x, y);
            count += q[2] > 100 && q[1] < 50 && q[3] < 50;
        }
    return count;
}

TEST(PathGridTest, DrawingReturnsTheCellCountUsedAndDrawsEvenOneCellAcross) {
    struct Case {
        NSRect rect;
        int n, used;
        bool draws;
    };
    const Case cases[] = {
        {NSMakeRect(2, 2, 40, 40), 4, 4, true},
        {NSMakeRect(2, 2, 6, 30), 2, 1, true}, // narrower than 8: one cell across, still drawn
        {NSMakeRect(2, 2, 40, 40), 1, 1, false},
        {NSMakeRect(2, 2, 0, 30), 2, 1, false}, // nothing to draw, and no endless lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.size.width << " n " << c.n);
        Picture p(50, 50);
        for (long y = 0; y < 50; ++y)
            for (long x = 0; x < 50; ++x) p.set(x, y, 0, 0, 0);
        EXPECT_EQ(gridDraw(&p.buffer, c.n, c.rect), c.used);
        EXPECT_EQ(greenPixels(p) > 0, c.draws);
    }
}

TEST(PathGridTest, GlobalMatchScoresTheTemplateInTheImage) {
    const Picture image = window(canvas(), 0, 0, 120, 120);
    const Picture templ = window(canvas(), 30, 20, 60, 60);
    EXPECT_NEAR(gridGlobal_match(&templ.buffer, &image.buffer), 1.0, 1e-4);
    const Picture other = window(otherCanvas(), 30, 20, 60, 60);
    EXPECT_LT(gridGlobal_match(&other.buffer, &image.buffer), 0.6);
}

// ---- Judgement ---------------------------------------------------------------------------------

plist::Dict judged(double d, double dL, double dE, int cen, int len, int een) {
    plist::Dict path;
    path[kPathX0] = 0.30f, path[kPathY0] = 0.30f, path[kPathX1] = float(0.30 + d), path[kPathY1] = 0.30f;
    path[kPathL0] = 0.5f, path[kPathL1] = float(0.5 + dL), path[kPathE0] = 0.2f,
    path[kPathE1] = float(0.2 + dE);
    path[kPathAC] = 0.1f, path[kPathAL] = 0.1f, path[kPathAE] = 0.05f;
    path[kPathCEn] = cen, path[kPathLEn] = len, path[kPathEEn] = een;
    return path;
}

TEST(PathJudgmentTest, EachSwitchedJudgementFailsBeyondItsAllowance) {
    struct Case {
        const char* name;
        double d, dL, dE;
        int cen, len, een;
        int flags;
        float out[3];
    };
    const Case cases[] = {
        {"AllWithin", 0.05, 0.05, 0.01, 1, 1, 1, 0, {0.05f, 0.05f, 0.01f}},
        {"Colour", 0.3, 0, 0, 1, 1, 1, 1, {0.2f, 0, 0}},
        {"ColourSwitchedOff", 0.3, 0, 0, 0, 1, 1, 0, {0.3f, 0, 0}},
        {"ColourOnWhenEven", 0.3, 0, 0, 2, 0, 0, 1, {0.2f, 0, 0}},
        {"DarkerByMoreThanAllowed", 0, -0.4, 0, 0, 1, 0, 2, {0, -0.5f, 0}},
        {"LightnessOffWhenEven", 0, -0.4, 0, 0, 2, 0, 0, {0, -0.4f, 0}},
        {"Edge", 0, 0, 0.25, 0, 0, 1, 4, {0, 0, 0.2f}},
        {"All", 0.3, 0.4, -0.25, 1, 1, 1, 7, {0.2f, 0.3f, -0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plist::Dict path = judged(c.d, c.dL, c.dE, c.cen, c.len, c.een);
        float out[3] = {-1, -1, -1};
        EXPECT_EQ(PathJudgment(path, out), c.flags);
        EXPECT_EQ(number(path, kPathNG), c.flags);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-5) << i;
        const plist::Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
        EXPECT_EQ(*path[kPathCxy].color(), (c.flags & 1) ? red : blue);
        EXPECT_EQ(*path[kPathCL].color(), (c.flags & 2) ? red : blue);
        EXPECT_EQ(*path[kPathCE].color(), (c.flags & 4) ? red : blue);
    }
    plist::Dict path = judged(0.3, 0, 0, 1, 0, 0);
    EXPECT_EQ(PathJudgment(path, nullptr), 1);
}

TEST(PathJudgmentTest, TheInfoNamesTheFailedJudgementsOneALine) {
    plist::Dict path = judged(0.3, 0.4, 0, 1, 1, 0);
    path[kPathNG] = 3;
    const auto info = judgmentInfo(path);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->text, "Colors are different 0.200\rLightness are different 0.300");
    EXPECT_EQ(info->font, "Helvetica");
    EXPECT_EQ(info->size, 9);
    EXPECT_EQ(info->color, (plist::Color{0, 0, 0, 1}));

    plist::Dict edge = judged(0, 0, 0.25, 0, 0, 1);
    edge[kPathNG] = 4;
    EXPECT_EQ(judgmentInfo(edge)->text, "Ege level are different 0.200");

    plist::Dict good = judged(0.3, 0.4, 0, 1, 1, 0);
    good[kPathNG] = 0;
    EXPECT_FALSE(judgmentInfo(good).has_value());
    EXPECT_EQ(good.count(kPathCxy), 0u); // not judged at all
}

// ---- Measurements ------------------------------------------------------------------------------

void fill(Picture& p, long x0, long x1, int r, int g, int b) {
    for (long y = 0; y < long(p.buffer.height); ++y)
        for (long x = x0; x < x1; ++x) p.set(x, y, r, g, b);
}
void maskColumns(Picture& p, long x0, long x1) {
    for (long y = 0; y < long(p.buffer.height); ++y)
        for (long x = x0; x < x1; ++x) std::memcpy(p.at(x, y), kMaskedPixelBytes, 4);
}

TEST(PathMeasureTest, ColourAndLightnessOfTheUnmaskedPixels) {
    struct Case {
        const char* name;
        int r, g, b;
        bool halfMasked, allMasked;
        float x, y, L;
    };
    const Case cases[] = {
        {"AllMasked", 10, 20, 30, false, true, 0, 0, 0},
        {"Black", 0, 0, 0, false, false, 0.333f, 0.333f, 0},
        {"White", 255, 255, 255, false, false, 1.0f / 3, 1.0f / 3, 1},
        {"Red", 255, 0, 0, false, false, 0.49f / 0.66697f, 0.17697f / 0.66697f, 0.299f},
        {"RedBesideAMaskedHalf", 255, 0, 0, true, false, 0.49f / 0.66697f, 0.17697f / 0.66697f, 0.299f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p(20, 10);
        fill(p, 0, 20, c.r, c.g, c.b);
        if (c.halfMasked) maskColumns(p, 10, 20);
        if (c.allMasked) maskColumns(p, 0, 20);
        float x = -1, y = -1, L = -1;
        getImageParam(&p.buffer, &x, &y, &L);
        EXPECT_NEAR(x, c.x, 1e-5);
        EXPECT_NEAR(y, c.y, 1e-5);
        EXPECT_NEAR(L, c.L, 1e-5);
    }
}

TEST(PathMeasureTest, EdgeLevelCountsOnlyWhereTheReferenceIsNotMasked) {
    // Left half textured, right half flat; the reference masks one half or the other.
    Picture image = window(canvas(), 0, 0, 64, 32);
    fill(image, 32, 64, 90, 90, 90);
    Picture keepLeft(64, 32), keepRight(64, 32);
    maskColumns(keepLeft, 32, 64);
    maskColumns(keepRight, 0, 32);
    float textured = -1, flat = -1, none = -1;
    getImageParamEG(&keepLeft.buffer, &image.buffer, NSSize{0, 0}, &textured);
    getImageParamEG(&keepRight.buffer, &image.buffer, NSSize{0, 0}, &flat);
    EXPECT_GT(textured, 0.1f);
    EXPECT_LT(flat, 0.02f);
    // Scaled to half the size, the texture still shows.
    float half = -1;
    getImageParamEG(&keepLeft.buffer, &image.buffer, NSSize{32, 16}, &half);
    EXPECT_GT(half, 0.1f);
    // Nothing unmasked: nothing counted.
    Picture allMasked(64, 32);
    maskColumns(allMasked, 0, 64);
    getImageParamEG(&allMasked.buffer, &image.buffer, NSSize{0, 0}, &none);
    EXPECT_EQ(none, 0);
}

} // namespace path_check_test
} // namespace
