// Autofocus: the focus grid, the target choice on a drawn live frame, the hill climb on scripted
// level curves and on the simulated camera, the mode file and the focus stamp set-up.
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "camera/autofocus.h"
#include "camera/camera.h"
#include "camera/tests/sim_camera_path.h"
#include "camera/tests/up_down_fixture.h"
#include "imaging/filters/noise.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/stage_moves.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/folders.h"
#include "platform/system/property_list.h"
#include "platform/system/user_defaults.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

TEST(FocusGrid, CellsOfCommonFrames) {
    struct Case {
        short width, height;
        short s;
        int n, iv, ih;
    } cases[] = {
        {640, 480, 144, 4, 24, 32},    {1280, 960, 288, 4, 48, 64},
        {1920, 1080, 324, 5, 54, 150}, // 972 % 3 = 0
        {1000, 500, 150, 6, 25, 50},   // 450 % 3 = 0
        {700, 301, 90, 7, 15, 35},     // 270 % 3 = 0; 15.05 truncated
        {700, 313, 93, 6, 16, 71},     // 281 % 3 = 2: 15.65 + 1
    };
    for (const Case& c : cases) {
        const FocusGrid g = focusGridOf(Rect{0, 0, c.height, c.width});
        EXPECT_EQ(g.s, c.s) << c.width << "x" << c.height;
        EXPECT_EQ(g.n, c.n) << c.width << "x" << c.height;
        EXPECT_EQ(g.iv, c.iv) << c.width << "x" << c.height;
        EXPECT_EQ(g.ih, c.ih) << c.width << "x" << c.height;
    }
    const FocusGrid g = focusGridOf(Rect{10, 20, 490, 660});
    EXPECT_EQ(g.cell(1, 2),
              (Rect{short(10 + 24 + 144), short(20 + 32 + 288), short(10 + 24 + 288), short(20 + 32 + 432)}));
    int measured = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < g.n; ++c) measured += FocusGrid::isCorner(r, c, g.n) ? 0 : 1;
    EXPECT_EQ(measured, 8);
}

// A scripted search: levels by call order or by height, and the moves it made.
struct ScriptedSearch {
    std::vector<long> moves;
    std::function<float(long)> curve;
    long at = 0;
    FocusSearch io() {
        FocusSearch s;
        s.moveTo = [this](long h) {
            moves.push_back(h);
            at = h;
        };
        s.measure = [this] { return curve(at); };
        return s;
    }
    // The step of each run between two reversals, for a search whose best height stays `best`
    // (each run starts from it); the last move, to the best height, left out.
    std::vector<long> segmentSteps(long best) const {
        std::vector<long> out;
        long prev = best;
        int dir = 0;
        for (std::size_t i = 0; i + 1 < moves.size(); ++i) {
            const long d = moves[i] - prev;
            const int ndir = d > 0 ? 1 : d < 0 ? -1 : dir;
            if (ndir != dir) out.push_back(std::labs(moves[i] - best));
            dir = ndir;
            prev = moves[i];
        }
        return out;
    }
};

TEST(FocusSearch, StepShrinksAtEverySecondReversalOrAtOnceAfterTwoLimitHits) {
    // Sharp at the start, worse everywhere else: every run reverses after its second worse reading.
    ScriptedSearch s;
    int calls = 0;
    s.curve = [&](long) { return calls++ == 0 ? 50.0f : 10.0f; };
    const long best = runFocusSearch(s.io(), 0, -1000, 1000, 1);
    EXPECT_EQ(best, 0);
    EXPECT_EQ(s.moves.back(), 0);
    EXPECT_EQ(s.segmentSteps(0), (std::vector<long>{100, 100, 50, 50, 20, 20, 10, 10}));
    // Each run starts again from the best height.
    EXPECT_EQ(std::vector<long>(s.moves.begin(), s.moves.begin() + 6),
              (std::vector<long>{100, 200, -100, -200, 50, 100}));
}

TEST(FocusSearch, StartsTowardsTheNearerEndAndAwayFromAnEndItStandsAt) {
    struct Case {
        long cur, low, high;
        long first;
    } cases[] = {
        {100, 0, 1000, 0},    // nearer the low end
        {900, 0, 1000, 1000}, // nearer the high end
        {500, 0, 1000, 600},  // in the middle: up
        {0, 0, 1000, 100},    // at the low end: up
        {1000, 0, 1000, 900}, // at the high end: down
        {-300, -300, 300, -200},
    };
    for (const Case& c : cases) {
        ScriptedSearch s;
        s.curve = [](long) { return 5.0f; };
        runFocusSearch(s.io(), c.cur, c.low, c.high, 1);
        ASSERT_FALSE(s.moves.empty());
        EXPECT_EQ(s.moves.front(), c.first) << c.cur;
    }
}

TEST(FocusSearch, EqualReadingsGoOnToTheLimitAndSmallDifferencesDoNotCount) {
    // Flat: no reversal before the end of the range.
    ScriptedSearch flat;
    flat.curve = [](long) { return 5.0f; };
    runFocusSearch(flat.io(), 500, 0, 1000, 1);
    ASSERT_GE(flat.moves.size(), 5u);
    EXPECT_EQ(std::vector<long>(flat.moves.begin(), flat.moves.begin() + 5),
              (std::vector<long>{600, 700, 800, 900, 1000}));
    EXPECT_EQ(flat.moves.back(), 500);

    // A rise of less than a hundredth is no improvement: the camera returns to where it started.
    ScriptedSearch tiny;
    tiny.curve = [](long h) { return 5.0f + float(h) * 1e-6f; };
    EXPECT_EQ(runFocusSearch(tiny.io(), 500, 0, 1000, 1), 500);

    // Mode 5 widens the range by a step around the start.
    ScriptedSearch wide;
    wide.curve = [](long h) { return float(h); };
    EXPECT_EQ(runFocusSearch(wide.io(), 1000, 0, 1000, 5), 1100);
}

TEST(FocusSearch, FindsThePeakOfASmoothCurve) {
    for (long peak : {1234L, -150L, 2700L, 3L}) {
        ScriptedSearch s;
        s.curve = [peak](long h) { return 80.0f - float(std::labs(h - peak)) / 25.0f; };
        const long best = runFocusSearch(s.io(), 0, -200, 2800, 1);
        std::string path;
        for (long m : s.moves) path += std::to_string(m) + " ";
        EXPECT_LE(std::labs(best - peak), 10) << peak << ": " << path;
    }
}

// ---- the target on a drawn frame ----------------------------------------------------------------

class FocusTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Rect frame{0, 0, 480, 640};
        ASSERT_EQ(NewGWorld(&world, 32, &frame, nullptr, nullptr, 0), noErr);
        paint(frame, 0);
    }
    void TearDown() override { DisposeGWorld(world); }

    // Vertical white lines `period` apart over the rows of rect (0: plain black).
    void paint(const Rect& r, int period, int rows = -1) {
        PixMapHandle pm = GetGWorldPixMap(world);
        auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
        const long rowBytes = GetPixRowBytes(pm);
        const int last = rows < 0 ? r.bottom : r.top + rows;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                UInt8* p = base + y * rowBytes + 4 * x;
                const bool white = period > 0 && y < last && (x - r.left) % period == 0;
                p[0] = 255;
                p[1] = p[2] = p[3] = white ? 255 : 0;
            }
    }

    TempRoot root;
    GWorldPtr world = nullptr;
};

TEST_F(FocusTargetTest, SelectionFollowsTheRunningValueAndWeightsTheMiddleRow) {
    const FocusGrid g = focusGridOf(Rect{0, 0, 480, 640});
    struct Case {
        const char* name;
        int middleLeftPeriod; // cell (1, 0)
        int middleLeftRows;
        const char* winner;
    } cases[] = {
        // (0, 1) is the sparsest cell: a minimum search would take it. The running value rises to
        // the dense (0, 2) and falls to (1, 0) (half as dense), and nothing later is below that.
        {"rises then falls", 8, -1, "winner:0,1\n"},
        // (1, 0) nearly as dense as the rest: the weighted middle cell (1, 1) comes in below it.
        {"weighted middle", 4, 130, "winner:1,1\n"},
    };
    for (const Case& c : cases) {
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < g.n; ++col) paint(g.cell(r, col), 4);
        paint(g.cell(0, 1), 32);
        paint(g.cell(1, 0), c.middleLeftPeriod, c.middleLeftRows);
        ScopedValue<GWorldPtr> live(gVDWorld, world);
        ::testing::internal::CaptureStdout();
        const Rect target = getFocusTarget(7);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("warea:0,480,0,640\nfinsetX:32\nfinsetY:24\n"), std::string::npos) << c.name;
        EXPECT_NE(out.find(c.winner), std::string::npos) << c.name << "\n" << out;
        int cells = 0;
        for (std::size_t at = out.find("R:"); at != std::string::npos; at = out.find("R:", at + 1)) ++cells;
        EXPECT_EQ(cells, 8) << c.name;
        EXPECT_EQ(target.bottom - target.top, 144 - 6) << c.name;
        EXPECT_EQ(target.right - target.left, 144 - 6) << c.name;
    }
    EXPECT_TRUE(std::filesystem::exists(folders::path(folders::Folder::Documents) / "mytarget7.tiff"));
}

TEST_F(FocusTargetTest, AFlatFrameTakesTheMiddleCell) {
    ScopedValue<GWorldPtr> live(gVDWorld, world);
    ::testing::internal::CaptureStdout();
    const Rect target = getFocusTarget(1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("winner:2,1\n"), std::string::npos) << out;
    const FocusGrid g = focusGridOf(Rect{0, 0, 480, 640});
    Rect expected = g.cell(1, 2);
    InsetRect(&expected, 3, 3);
    EXPECT_EQ(target, expected);
}

// ---- settings and stamps ------------------------------------------------------------------------

TEST(AfMode, ReadFromTheSettingsFileOnEveryCall) {
    TempRoot root;
    EXPECT_EQ(getAfMode(), 0);
    const auto dir = folders::path(folders::Folder::ApplicationSupport) / "velkora_AOI";
    std::filesystem::create_directories(dir);
    plist::Dict d;
    d["afmode"] = plist::Value(3);
    ASSERT_TRUE(plist::writeFile(dir / "af.plist", plist::Value(d)));
    EXPECT_EQ(getAfMode(), 3);
    d["afmode"] = plist::Value("3");
    ASSERT_TRUE(plist::writeFile(dir / "af.plist", plist::Value(d)));
    EXPECT_EQ(getAfMode(), 0);
    std::ofstream(dir / "af.plist") << "not a property list";
    EXPECT_EQ(getAfMode(), 0);
}

class FocusStampTest : public ::testing::Test {
protected:
    void SetUp() override { gPreH = NewHandleClear(kPrefersSize); }
    void TearDown() override {
        clearObj();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    TempRoot root;
};

TEST_F(FocusStampTest, ManualStampsBecomeGreySquaresAutofocusStampsKeepTheirLook) {
    OBJ** manual = newObj();
    (**manual).rect = Rect{100, 200, 180, 300};
    (**manual).flags = kObjFlagStampPicLocked;
    obj::set<SInt16>(manual, kObjZFocusHeight, 55);
    initFocusStampType(manual, 0);
    EXPECT_EQ((**manual).kind, kKindZFocus);
    EXPECT_EQ(obj::get<SInt16>(manual, kObjZFocusSubType), 0);
    EXPECT_EQ(obj::get<SInt16>(manual, kObjZFocusHeight), 0);
    EXPECT_EQ((**manual).rect, (Rect{111, 221, 170, 280}));
    EXPECT_NE((**manual).flags & kObjFlagZoomed, 0u);
    EXPECT_EQ((**manual).flags & kObjFlagStampPicLocked, 0u);
    EXPECT_EQ((**manual).picNum, 1);

    OBJ** autofocus = newObj();
    (**autofocus).rect = Rect{10, 20, 90, 200};
    initFocusStampType(autofocus, 1);
    EXPECT_EQ(obj::get<SInt16>(autofocus, kObjZFocusSubType), 1);
    EXPECT_EQ((**autofocus).rect, (Rect{10, 20, 90, 200}));
    EXPECT_EQ((**autofocus).picNum, 0);
    initFocusStampType(nullptr, 0);

    // The move hook only remembers.
    EXPECT_EQ(AFOperation(LongPoint{1, 2}, nullptr, nullptr), 0);
    EXPECT_EQ(AFOperation(LongPoint{1, 2}, nullptr, nullptr), 0);
    long out = 77;
    EXPECT_EQ(autoFocus(1, Rect{}, Point{}, nullptr, nullptr, Point{}, 0, 0, &out), 0);
    EXPECT_EQ(out, 77);
}

// ---- on the simulator ---------------------------------------------------------------------------

std::string afCameraSocket() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-camaf-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

class AutofocusOnSimulator : public UpDownCamTest {
protected:
    void SetUp() override {
        UpDownCamTest::SetUp();
        // The starting live view: 320 x 240 at (20, 20).
        ::tvRect = Rect{20, 20, 260, 340};
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{0, 0});
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 2;
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        camera->setFocusDistance([this] { return unit->height(kZAxis) - focusPlane; });
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        // The live view's steps after a move grab frames of the simulated camera into the live
        // world at the new height.
    }
    void TearDown() override {
        closeSimulatedCameraPath();
        camera.reset();
        stage.reset();
        UpDownCamTest::TearDown();
    }
    float levelAt(long height, const Rect& window) {
        moveUpDownCam2(height, 0);
        return getNoiseLevel_100(gVDWorld, window);
    }

    std::string socket = afCameraSocket();
    double focusPlane = 1234;
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTv{::tvRect, ::tvRect};
};

TEST_F(AutofocusOnSimulator, HillClimbEndsAtTheFocusPlane) {
    useUnitZAxis();
    stage->place(sim::StagePoint{5000, 3000});
    ASSERT_EQ(capture(), 1);
    Rect frame;
    GetPortBounds(gVDWorld, &frame);
    const short cv = short((frame.top + frame.bottom) / 2), ch = short((frame.left + frame.right) / 2);
    const Rect centre{short(cv - 50), short(ch - 50), short(cv + 50), short(ch + 50)};
    // The picture has edges, and defocus takes them away.
    const float sharp = levelAt(1234, centre);
    const float blurred = levelAt(434, centre);
    ASSERT_GT(sharp, blurred + 1.0f) << sharp << " " << blurred;

    moveUpDownCam2(0, 0);
    autoFocus(1, Rect{});
    EXPECT_LE(std::labs(getCurrentMovePointZ() - 1234), 10) << getCurrentMovePointZ();
    EXPECT_LE(std::abs(unit->height(kZAxis) - 1234), 10.0);
}

} // namespace
} // namespace q7n::test
