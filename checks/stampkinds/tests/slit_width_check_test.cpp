// SlitWidth objects (kind 18) judged by their check on generated fields of 16- and 32-bit pixels:
// a textured board crossed by straight, tapered, wandering and coloured slits. The brightness
// method measures from edge to edge across the slit (a band of n dark pixels reads n + 1), the
// colour method the filled extent of each line (n pixels read n − 1). One pixel is one board unit
// here (resolution 1000), so widths read directly in units.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "checks/stampkinds/doughnut_check.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "checks/stampkinds/slit_width_check.h"
#include "checks/stampkinds/slit_width_stamp.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/diff_cell_grid.h"
#include "model/objects/slit_width_fields.h"
#include "model/settings/prefers.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test::slit_check {
namespace {

namespace sl = q7n::obj::slit;

constexpr Rect kBounds{0, 0, 240, 240};

struct RGB {
    int r, g, b;
};
const RGB kBoard{150, 135, 95}, kDark{25, 22, 20}, kGreen{40, 170, 70};

struct Verdict {
    bool ng = false;
    SInt16 code = 0;
    SInt32 score = 0;
    SInt16 average = 0;
};
std::string show(const Verdict& v) {
    return std::string(v.ng ? "NG " : "OK ") + std::to_string(v.code) + " score " + std::to_string(v.score) +
           " average " + std::to_string(v.average);
}

// Where a slit lies along its run: the first pixel across (relative to the run's start) and its
// width in pixels, for run position t.
using SlitShape = std::function<std::pair<int, int>(int t)>;

class SlitCheck : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        prefs::write<SInt32>(kPrefResolution, 1000);
        iniDiffCell();
        mydelayTime = true;
        stampkinds::slitVersionOver = false;
    }
    void TearDown() override {
        for (GWorldPtr w : made) DisposeGWorld(w);
        for (OBJ** o : objects)
            if (Handle h = obj::pointMem(o)) {
                DisposeHandle(h);
                (**o).pointMem = 0;
            }
        mydelayTime = false;
        disposeDCell();
        PackTest::TearDown();
    }

    GWorldPtr newWorld(short depth) {
        GWorldPtr w = nullptr;
        EXPECT_EQ(NewGWorld(&w, depth, &kBounds, nullptr, nullptr, 0), noErr);
        made.push_back(w);
        return w;
    }
    static void put(GWorldPtr w, int x, int y, RGB c) {
        PixMapHandle pm = GetGWorldPixMap(w);
        UInt8* p = pixelAddress(pm, x, y);
        const int r = std::clamp(c.r, 0, 255), g = std::clamp(c.g, 0, 255), b = std::clamp(c.b, 0, 255);
        if ((**pm).pixelSize == 16)
            store16(p, UInt16((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
        else
            p[0] = 255, p[1] = UInt8(r), p[2] = UInt8(g), p[3] = UInt8(b);
    }
    // The board with a texture of ±noise.
    GWorldPtr board(short depth, int noise, unsigned seed = 7) {
        GWorldPtr w = newWorld(depth);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> n(-noise, noise);
        for (int y = kBounds.top; y < kBounds.bottom; ++y)
            for (int x = kBounds.left; x < kBounds.right; ++x)
                put(w, x, y, RGB{kBoard.r + n(rng), kBoard.g + n(rng), kBoard.b + n(rng)});
        return w;
    }
    // Paints a slit of colour c (±4 of noise) across the rectangle: horizontal runs along x (the
    // slit's rows at its shape's positions below r.top), else along y.
    static void slit(GWorldPtr w, const Rect& r, bool horizontal, const SlitShape& shape, RGB c) {
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> n(-4, 4);
        const int runFirst = horizontal ? r.left : r.top, runLast = horizontal ? r.right : r.bottom;
        const int across = horizontal ? r.top : r.left;
        for (int t = runFirst - 4; t < runLast + 4; ++t) {
            const auto [first, width] = shape(t - runFirst);
            for (int k = 0; k < width; ++k) {
                const int a = across + first + k;
                const RGB v{c.r + n(rng), c.g + n(rng), c.b + n(rng)};
                if (horizontal)
                    put(w, t, a, v);
                else
                    put(w, a, t, v);
            }
        }
    }

    OBJ** slitObject(Rect r, SInt16 min, SInt16 max, SInt8 tolerance = 0, RGB picked = {},
                     UInt16 options = 0) {
        OBJ** o = newObj();
        objects.push_back(o);
        (**o).rect = r;
        (**o).kind = kKindSLIT;
        obj::set<SInt16>(o, sl::kMin, min);
        obj::set<SInt16>(o, sl::kMax, max);
        obj::set<SInt8>(o, sl::kSpuitP, tolerance);
        obj::set<SInt16>(o, sl::kSpuitRed, SInt16(picked.r));
        obj::set<SInt16>(o, sl::kSpuitGreen, SInt16(picked.g));
        obj::set<SInt16>(o, sl::kSpuitBlue, SInt16(picked.b));
        obj::set<UInt16>(o, sl::kOptions, options);
        return o;
    }
    static Verdict judge(OBJ** o, GWorldPtr world) {
        EXPECT_TRUE(CheckSlitWidth(nullptr, world, o, 0));
        return Verdict{((**o).flags & kObjFlagNG) != 0, (**o).ngCode, (**o).score,
                       obj::get<SInt16>(o, sl::kAverageW)};
    }

    std::vector<GWorldPtr> made;
    std::vector<OBJ**> objects;
    hooks::Hooks<stampkinds::DoughnutHooks>::Scoped keepOverlay;
};

// A tall rectangle 60 wide and 140 high, centre (100, 120).
constexpr Rect kTall{50, 70, 190, 130};

SlitShape straight(int first, int width) {
    return [=](int) { return std::pair{first, width}; };
}

// The brightness method (no tolerance) across a tall rectangle: the slit runs horizontally through
// it and every column is measured top to bottom.
TEST_F(SlitCheck, BrightnessMethodJudgesTheWidthAgainstInclusiveLimits) {
    struct Case {
        const char* name;
        SlitShape shape;
        SInt16 min, max;
        const char* expected;
    };
    // A band of 24 dark rows reads 25 units; 0.25 mm under a 0.30 mm limit is too narrow.
    const Case cases[] = {
        {"width at min", straight(58, 24), 25, 40, "OK 105 score 25 average 25"},
        {"width at max", straight(58, 24), 10, 25, "OK 105 score 25 average 25"},
        {"0.25 mm under a 0.30 mm minimum", straight(58, 24), 30, 40, "NG 103 score 25 average 25"},
        {"over the maximum", straight(58, 24), 10, 24, "NG 104 score 25 average 25"},
        // Tapered from 16 to 36 rows: the middle 60 % of the columns average about 26 units.
        {"tapered, inside wide limits",
         [](int t) {
             return std::pair{60 - t / 6, 16 + t / 3};
         },
         20, 32, "OK 105 score 26 average 26"},
        // A ragged slit whose centre line wanders by 12 rows: not the slit it should be.
        {"wandering centre line, width out of limits",
         [](int t) {
             return std::pair{50 + (t / 10 % 2) * 12, 24};
         },
         30, 40, "NG 102 score -25 average 25"},
        {"wandering centre line within limits",
         [](int t) {
             return std::pair{50 + (t / 10 % 2) * 12, 24};
         },
         20, 40, "OK 105 score 25 average 25"},
        {"wandering by 6 rows only",
         [](int t) {
             return std::pair{56 + (t / 10 % 2) * 6, 24};
         },
         30, 40, "NG 103 score 25 average 25"},
    };
    for (short depth : {short(16), short(32)})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(depth) + "-bit");
            GWorldPtr world = board(depth, 10);
            slit(world, kTall, true, c.shape, kDark);
            // A colour stored with a tolerance of 0 is never used.
            OBJ** o = slitObject(kTall, c.min, c.max, 0, kGreen);
            EXPECT_EQ(show(judge(o, world)), c.expected);
            const bool found = (**o).ngCode != stampkinds::kSlitNGNotFound;
            // The slit rectangle: the mean edges across, the object's rows inset by 12 along.
            if (found && std::string(c.name).find("width at") == 0) {
                EXPECT_EQ(obj::get<SInt16>(o, sl::kSlitTop), kTall.top + 58 - 1);
                EXPECT_EQ(obj::get<SInt16>(o, sl::kSlitBottom), kTall.top + 58 + 24);
                EXPECT_EQ(obj::get<SInt16>(o, sl::kSlitLeft), kTall.left + 12);
                EXPECT_EQ(obj::get<SInt16>(o, sl::kSlitRight), kTall.right - 12);
            }
            if (!found) {
                EXPECT_EQ(obj::get<SInt16>(o, sl::kSlitTop), 0);
                EXPECT_EQ(obj::get<SInt16>(o, sl::kSlitBottom), 0);
            }
        }
}

// The colour method (a tolerance set): the slit of the picked colour runs along the tall rectangle
// and every row is measured left to right.
TEST_F(SlitCheck, ColourMethodJudgesEveryLineAndKeepsTheNGLines) {
    struct Case {
        const char* name;
        SlitShape shape;
        SInt16 min, max;
        UInt16 options;
        const char* expected;
        long ngLines;
    };
    const Case cases[] = {
        // 21 columns of green read 20 units on every row.
        {"width at min", straight(20, 21), 20, 30, 0, "OK 105 score 20 average 20", 0},
        {"width at max", straight(20, 21), 10, 20, 0, "OK 105 score 20 average 20", 0},
        {"too narrow everywhere", straight(20, 21), 25, 30, 0, "NG 103 score 20 average 20", 140},
        // 70 rows of 16 columns (15 units) and 70 of 31 (30 units): as many narrow as large lines.
        {"as many narrow as large lines",
         [](int t) {
             return t < 70 ? std::pair{22, 16} : std::pair{15, 31};
         },
         20, 25, 0, "NG 104 score 30 average 22", 140},
        {"more narrow than large lines",
         [](int t) {
             return t < 80 ? std::pair{22, 16} : std::pair{15, 31};
         },
         20, 25, 0, "NG 103 score 15 average 21", 140},
        // Smoothing over three lines takes the one-row notch out of the profile.
        {"one notched row",
         [](int t) {
             return t == 70 ? std::pair{25, 11} : std::pair{20, 21};
         },
         18, 30, 0, "NG 103 score 10 average 19", 1},
        {"one notched row, smoothed",
         [](int t) {
             return t == 70 ? std::pair{25, 11} : std::pair{20, 21};
         },
         16, 30, sl::kLPF, "OK 105 score 19 average 19", 0},
    };
    for (short depth : {short(16), short(32)})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(depth) + "-bit");
            GWorldPtr world = board(depth, 10);
            slit(world, kTall, false, c.shape, kGreen);
            OBJ** o = slitObject(kTall, c.min, c.max, 10, kGreen, c.options);
            EXPECT_EQ(show(judge(o, world)), c.expected);
            Handle points = obj::pointMem(o);
            const long n = points ? long(GetHandleSize(points)) / long(sizeof(Point)) : 0;
            EXPECT_EQ(n, c.ngLines);
        }
}

// Nothing to measure: a flat board under the brightness method, a board without the picked colour
// under the colour method, an empty rectangle. All read "not found" with the slit rectangle zero.
TEST_F(SlitCheck, NoSlitReadsNotFound) {
    struct Case {
        const char* name;
        Rect r;
        int noise;
        SInt8 tolerance;
    };
    const Case cases[] = {
        {"flat board, brightness", kTall, 0, 0},
        {"textured board without the colour", kTall, 10, 10},
        {"no scan lines, brightness", Rect{50, 70, 190, 70}, 10, 0},
        {"no scan lines, colour", Rect{50, 70, 50, 130}, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GWorldPtr world = board(32, c.noise);
        OBJ** o = slitObject(c.r, 10, 40, c.tolerance, kGreen);
        obj::set<SInt16>(o, sl::kSlitTop, 5);
        EXPECT_EQ(show(judge(o, world)), "NG 102 score 0 average 0");
        EXPECT_EQ(obj::get<SInt16>(o, sl::kSlitTop), 0);
        EXPECT_STREQ(getUniInspectionResultMessage(stampkinds::kSlitSlotNotFound), "SlitNotFind");
    }
}

// The widest pipette tolerance (127) still finds the slit: the seed and fill limits stay in range.
TEST_F(SlitCheck, TheLargestToleranceStillFindsTheSlit) {
    GWorldPtr world = board(32, 10);
    // A dark slit on a light board, so that even the widest tolerance stops at the board.
    for (int y = kBounds.top; y < kBounds.bottom; ++y)
        for (int x = kBounds.left; x < kBounds.right; ++x) put(world, x, y, RGB{235, 235, 235});
    slit(world, kTall, false, straight(20, 21), RGB{20, 20, 20});
    OBJ** o = slitObject(kTall, 10, 30, sl::kSpuitPMax, RGB{20, 20, 20});
    EXPECT_EQ(show(judge(o, world)), "OK 105 score 20 average 20");
}

// A record of a newer program version is never passed: NG, and one alert for the whole program
// run however many such objects are judged.
TEST_F(SlitCheck, ANewerRecordIsNGWithOneAlertPerProgramRun) {
    GWorldPtr world = board(32, 10);
    slit(world, kTall, true, straight(58, 24), kDark);
    for (int i = 0; i < 3; ++i) {
        OBJ** o = slitObject(kTall, 10, 40);
        obj::set<UInt8>(o, sl::kNewerFormat, 1);
        EXPECT_TRUE(judge(o, world).ng);
    }
    EXPECT_EQ(alerts(stampkinds::kSlitNewerFormat), 1);
}

// A turned object is measured on the upright copy of its surroundings: a slit drawn turned by the
// object's angle reads its own width; judged as an unturned object, the same picture shows a wider
// slit whose centre line wanders across the rectangle, which is not taken for the slit.
TEST_F(SlitCheck, ATurnedObjectIsMeasuredUpright) {
    constexpr double kTurn = 40;
    // Object angles run counter-clockwise on the screen (v growing downward).
    const double a = -kTurn * M_PI / 180, cosA = std::cos(a), sinA = std::sin(a);
    const double cx = (kTall.left + kTall.right) / 2.0, cy = (kTall.top + kTall.bottom) / 2.0;
    for (short depth : {short(16), short(32)}) {
        SCOPED_TRACE(depth);
        GWorldPtr world = board(depth, 10);
        // A band 24 pixels across, crossing the object's rectangle in its own frame.
        for (int y = kBounds.top; y < kBounds.bottom; ++y)
            for (int x = kBounds.left; x < kBounds.right; ++x) {
                const double across = -(x + 0.5 - cx) * sinA + (y + 0.5 - cy) * cosA;
                const double along = (x + 0.5 - cx) * cosA + (y + 0.5 - cy) * sinA;
                if (across >= -12 && across < 12 && std::abs(along) < 60) put(world, x, y, kDark);
            }
        OBJ** turned = slitObject(kTall, 22, 28);
        (**turned).rollAngle = SInt16(kTurn);
        const Verdict v = judge(turned, world);
        EXPECT_FALSE(v.ng) << show(v);
        EXPECT_NEAR(v.score, 25, 1) << show(v);
        OBJ** upright = slitObject(kTall, 22, 28);
        const Verdict w = judge(upright, world);
        EXPECT_EQ(w.code, stampkinds::kSlitNGNotFound) << show(w);
        EXPECT_LT(w.score, 0) << "the width measured, negated";
    }
}

// In analysis the working picture is shown on the overlay over the camera view at the object's
// place, turned by its angle, and taken away after the pause.
TEST_F(SlitCheck, AnalysisShowsTheWorkingPictureOnTheOverlay) {
    std::vector<std::string> shown;
    auto& overlay = stampkinds::doughnutHooks();
    overlay.openOverLayTVWin = [&](Rect) {
        shown.push_back("open");
        return true;
    };
    overlay.drawOverLayTVWin = [&](const vImage_Buffer& picture, Rect, double angle) {
        shown.push_back("draw " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                        " at " + std::to_string(int(angle)));
    };
    overlay.hideOverLayTVWin = [&] { shown.push_back("hide"); };
    GWorldPtr world = board(32, 10);
    slit(world, kTall, true, straight(58, 24), kDark);
    OBJ** o = slitObject(kTall, 20, 30);
    (**o).rollAngle = 15;
    EXPECT_TRUE(CheckSlitWidth(nullptr, world, o, 1));
    EXPECT_EQ(shown, (std::vector<std::string>{"open", "draw 60x140 at 15", "hide"}));
    shown.clear();
    EXPECT_TRUE(CheckSlitWidth(nullptr, world, o, 0));
    EXPECT_TRUE(shown.empty()) << "nothing shown outside analysis";
}

// The histogram's threshold: the valley between two peaks, the midpoint when the low peak does not
// lie below the high one, always inside the histogram.
TEST(SlitThreshold, ValleyOrMidpointAlwaysInRange) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, long>> bins;
        int lo, hi; // the threshold's expected range
    };
    const Case cases[] = {
        {"two peaks", {{30, 500}, {31, 500}, {200, 700}, {201, 700}}, 48, 184},
        {"one peak", {{120, 1000}}, 100, 140},
        {"one peak at the top", {{255, 1000}}, 0, 255},
        {"one peak at the bottom", {{0, 1000}}, 0, 255},
        {"empty", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<long, 256> h{};
        for (const auto& [bin, n] : c.bins) h[std::size_t(bin)] = n;
        const int t = stampkinds::slitThreshold(h);
        EXPECT_GE(t, c.lo);
        EXPECT_LE(t, c.hi);
    }
}

} // namespace
} // namespace q7n::test::slit_check
