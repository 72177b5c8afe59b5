// The global view scan on the simulated machine: the stage moved by the system's own moves, the
// frames grabbed by the simulated camera, the picture compared with the simulator's board where
// the stage stood; and the questions before the scan, answered through the alert seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "camera/tests/up_down_fixture.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/global_view_scan.h"
#include "editor/globalview/hd_image.h"
#include "editor/globalview/map_sets.h"
#include "files/program_records.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/robo_mk_edit.h"
#include "machine/stage_moves.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace gvscan {

using namespace q7n::globalview;

constexpr Rect kTv{20, 20, 500, 660};

// A visible (or hidden) object whose camera field is at p, as the teaching places it.
static OBJ** objectAt(LongPoint p, bool hidden = false) {
    OBJ** o = newObj();
    (**o).kind = kKindRECT;
    (**o).rect = Rect{230, 310, 250, 330};
    (**o).flags = hidden ? UInt32(kObjFlagHidden) : 0u;
    (**o).moveX = p.h;
    (**o).moveY = p.v;
    return o;
}

// The picture's pixels as 5-bit levels (blue, green, red, as the simulator's pictures).
static cv::Mat levelsOf(GWorldPtr w, const Rect& r) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect b = (**pm).bounds;
    cv::Mat out(r.bottom - r.top, r.right - r.left, CV_8UC3);
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm)) +
                            std::ptrdiff_t(r.top - b.top + y) * GetPixRowBytes(pm) +
                            2 * (r.left - b.left + x);
            const unsigned word = unsigned(p[0] << 8 | p[1]);
            out.at<cv::Vec3b>(y, x) =
                cv::Vec3b(UInt8(word & 31), UInt8(word >> 5 & 31), UInt8(word >> 10 & 31));
        }
    return out;
}

static cv::Mat to5Bits(const cv::Mat& bgr) {
    cv::Mat out = bgr.clone();
    for (auto it = out.begin<cv::Vec3b>(); it != out.end<cv::Vec3b>(); ++it)
        *it = cv::Vec3b(UInt8((*it)[0] >> 3), UInt8((*it)[1] >> 3), UInt8((*it)[2] >> 3));
    return out;
}

static double meanDifference(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    const cv::Scalar m = cv::mean(d);
    return (m[0] + m[1] + m[2]) / 3.0;
}

static std::string cameraSocket() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-gvscan-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

// The questions an alert showed, with its buttons; the answer given is the button of `answer`'s
// title, else the first.
struct Asked {
    std::string message;
    std::vector<std::string> buttons;
};

class GlobalViewScan : public SimulatedBoardTest {
protected:
    q7n::test::CommandButtonsStandIn commandRow;
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    std::string socket = cameraSocket();
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    q7n::test::ScopedValue<Rect> tvScope{::tvRect, ::tvRect};
    hooks::Hooks<machine::RoboMKEditHooks>::Scoped scanScope;
    std::vector<Asked> asked;
    std::string answer = "OK";
    std::vector<std::pair<short, short>> released;
    // The main window's live view itself: what a case writes here the scan reads.
    Rect& tv = ::tvRect;
    bool withCamera = true;

    void SetUp() override {
        SimulatedBoardTest::SetUp();
        model::resetProgramState();
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            asked.push_back(Asked{panel.message, {}});
            int code = panel.buttons.empty() ? 1 : panel.buttons.front().code;
            for (const ui::AlertButton& b : panel.buttons) {
                asked.back().buttons.push_back(b.title);
                if (b.title == answer) code = b.code;
            }
            return code;
        };
        tv = kTv;
        tvRect2 = tv;
        commandRow.onHilite = [this](short n, short s) { released.emplace_back(n, s); };
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        // The simulated camera's resolution: one live-view pixel is 5 stage units.
        prefs::write<SInt32>(kPrefResolution, 200);
        gXWinmm = 3200;
        gYWinmm = 2400;
        gSide = 0;
        if (!withCamera) return;
        start("MMCB-198");
        gContType = 2;
        gMyPosition = 9;
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{20000, 15000});
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 2;
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_TRUE(cameraPathOpen());
    }
    void TearDown() override {
        if (withCamera) {
            closeSimulatedCameraPath();
            camera.reset();
            stage.reset();
            setRealPos(LongPoint{0, 0});
            gContType = 0;
            gMyPosition = 0;
        }
        for (short s = 0; s < 2; ++s) iniGlobalView(s);
        ClearBigGVWD();
        model::resetProgramState();
        SimulatedBoardTest::TearDown();
    }

    // The stage position the simulator holds when the system sends the stage to p.
    sim::StagePoint stageAt(LongPoint p) {
        EXPECT_TRUE(Aptp(p.h, p.v)) << p.h << "," << p.v;
        return stage->position();
    }
    // The simulator's board where the stage stands at s, as the live view shows it (the frame
    // at half scale), in 5-bit levels.
    cv::Mat boardAt(sim::StagePoint s) {
        const cv::Mat frame = to5Bits(sim::cutBoard(camera->boardImage(), s, 200, 1280, 960));
        cv::Mat view;
        cv::resize(frame, view, cv::Size(640, 480), 0, 0, cv::INTER_NEAREST);
        return view;
    }
    static cv::Mat reduced(const cv::Mat& view, const Rect& cell) {
        cv::Mat out;
        cv::resize(view, out, cv::Size(cell.right - cell.left, cell.bottom - cell.top), 0, 0,
                   cv::INTER_NEAREST);
        return out;
    }
    GWorldPtr picture() const { return gvWorldOf(gGView[0].world); }
    // The cell the display gives: 192 x 108 beside a live world 960 pixels high, else 160 x 120.
    static Rect cellOfDisplay() {
        Rect b{};
        GetPortBounds(gWorld, &b);
        return b.bottom - b.top == 960 ? Rect{0, 0, 108, 192} : Rect{0, 0, 120, 160};
    }
};

// Over the generated board: every field of the picture is the board where the stage stood for
// it, reduced; column 0 at the right edge, row 0 at the bottom. The record is the grid of the move
// area with one spare field each way.
TEST_F(GlobalViewScan, TheFieldsAreTheBoardWhereTheStageStood) {
    objectAt({38000, 3000});
    objectAt({40500, 4100});
    objectAt({39000, 3300}, true); // hidden objects do not count
    ASSERT_EQ(makeGlobalView(nullptr), 0);
    const GlobalView& v = gGView[0];
    EXPECT_EQ(v.startX, 38000);
    EXPECT_EQ(v.startY, 3000);
    EXPECT_EQ(v.columns, 2500 / 3200 + 2);
    EXPECT_EQ(v.rows, 1100 / 2400 + 2);
    EXPECT_EQ(v.stepX, 3200);
    EXPECT_EQ(v.depth, 16);
    const Rect cell = cellOfDisplay();
    EXPECT_EQ(v.cellRect, cell);
    EXPECT_EQ(v.viewRect, (Rect{0, 0, short(cell.bottom * v.rows), short(cell.right * v.columns)}));
    EXPECT_DOUBLE_EQ(v.scale, cell.right / 3200.0);
    ASSERT_NE(picture(), nullptr);
    ASSERT_EQ(asked.size(), 1u) << "the high-resolution question only";
    EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"OK", "Cancel", "by high density"}));
    EXPECT_NE(readLog().find("[UI Operation] makeGlobalView(canMakeHD) btn:1"), std::string::npos);

    for (long r = 0; r < v.rows; ++r)
        for (long c = 0; c < v.columns; ++c) {
            SCOPED_TRACE(testing::Message() << "field " << c << "," << r);
            const Rect field = globalViewFieldRect(v, c, r);
            const cv::Mat want = reduced(
                boardAt(stageAt({v.startX + SInt32(c) * v.stepX, v.startY + SInt32(r) * v.stepY})), field);
            EXPECT_LE(meanDifference(levelsOf(picture(), field), want), 1.0);
        }
    // Column 0, row 0 is the bottom-right field.
    EXPECT_EQ(globalViewFieldRect(v, 0, 0).right, v.viewRect.right);
    EXPECT_EQ(globalViewFieldRect(v, 0, 0).bottom, v.viewRect.bottom);
}

// A move the board refuses half-way stops the scan: the fields before it are grabbed, the rest stay
// white, and the record is made all the same.
TEST_F(GlobalViewScan, AMoveRefusedHalfWayLeavesWhiteFieldsAndAMadeRecord) {
    objectAt({38000, 3000});
    objectAt({41000, 3000});
    // The third field (column 0 of row 1) is refused by the board, every time it is asked.
    const MoveCommand refused = buildMoveCommand(LongPoint{38000, 3000 + 2400}, 1);
    ASSERT_EQ(refused.result, MoveBuild::Send);
    board->failCommand(refused.text.substr(0, refused.text.find('\r')), 7, -1, -1);
    ASSERT_EQ(makeGlobalView(nullptr), 0);
    const GlobalView& v = gGView[0];
    ASSERT_EQ(v.columns, 2);
    ASSERT_EQ(v.rows, 2);
    ASSERT_NE(picture(), nullptr);
    for (long r = 0; r < 2; ++r)
        for (long c = 0; c < 2; ++c) {
            const cv::Mat got = levelsOf(picture(), globalViewFieldRect(v, c, r));
            const bool white = cv::countNonZero(got.reshape(1) != 31) == 0;
            EXPECT_EQ(white, r == 1) << "field " << c << "," << r;
        }
}

// A grid that runs past the X travel: with room below the lowest X the grid moves back inside (and
// says so in the log); without, the last column is grabbed at the limit, its frame moved right by
// the remainder with a black strip at its left.
TEST_F(GlobalViewScan, PastTheXTravelTheGridMovesBackOrTheFieldIsGrabbedAtTheLimit) {
    // Travel 6000 with this board's X counted from the far end: the fields lie over the picture.
    prefs::write<SInt32>(kPrefStageTravelX, 6000);
    objectAt({0, 3000});
    objectAt({5000, 3000});
    ASSERT_EQ(makeGlobalView(nullptr), 0);
    const GlobalView& v = gGView[0];
    ASSERT_EQ(v.columns, 3);
    EXPECT_EQ(v.startX, 0) << "no room below 0: the grid stays";
    // Column 2 at 6400 is 400 units past the travel: grabbed at 6000, moved right by 80 pixels.
    for (long r = 0; r < v.rows; ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        cv::Mat view = boardAt(stageAt({6000, v.startY + SInt32(r) * v.stepY}));
        cv::Mat shifted(view.size(), view.type(), cv::Scalar::all(0));
        view(cv::Rect(0, 0, 640 - 80, 480)).copyTo(shifted(cv::Rect(80, 0, 640 - 80, 480)));
        const Rect cell = globalViewFieldRect(v, 2, r);
        const cv::Mat got = levelsOf(picture(), cell);
        EXPECT_LE(meanDifference(got, reduced(shifted, cell)), 1.0);
        const int strip = (cell.right - cell.left) * 80 / 640;
        EXPECT_EQ(cv::countNonZero(got(cv::Rect(0, 0, strip, got.rows)).reshape(1)), 0) << "black strip";
    }

    // A grid of two columns from 4000 ends at 7200: moved back by 1200 it starts at 2800, inside.
    iniGlobalView(0);
    model::resetProgramState();
    objectAt({4000, 3000});
    objectAt({5000, 3000});
    ASSERT_EQ(makeGlobalView(nullptr), 0);
    EXPECT_EQ(gGView[0].startX, 2800);
    EXPECT_NE(readLog().find("[Log] GlobalView aidPositin (4000,3000)->(2800,3000)"), std::string::npos);
}

// With high resolution the working file holds every frame at full size, at the field's place in
// the image by the same half-turn rule; the side's image counts as new.
TEST_F(GlobalViewScan, ByHighDensityTheWorkingFileHoldsTheFrames) {
    answer = "by high density";
    objectAt({38000, 3000});
    ASSERT_EQ(makeGlobalView(nullptr), 0);
    const GlobalView& v = gGView[0];
    const long wf = 640 * v.columns, hf = 480 * v.rows;
    EXPECT_EQ(gIsNewHDImage[0], 1);
    EXPECT_EQ(gBigRect[0].right, wf);
    EXPECT_EQ(gBigRect[0].bottom, hf);
    GWorldPtr full = nullptr;
    const Rect frame{0, 0, 480, 640};
    ASSERT_EQ(NewGWorld(&full, 16, &frame, nullptr, nullptr, 0), noErr);
    for (long r = 0; r < v.rows; ++r)
        for (long c = 0; c < v.columns; ++c) {
            SCOPED_TRACE(testing::Message() << "field " << c << "," << r);
            const LongRect cell = globalViewFieldRect(wf, hf, v.columns, v.rows, c, r);
            ASSERT_GE(ReadHDImage(full, frame, cell), 0);
            const cv::Mat want =
                boardAt(stageAt({v.startX + SInt32(c) * v.stepX, v.startY + SInt32(r) * v.stepY}));
            EXPECT_LE(meanDifference(levelsOf(full, frame), want), 1.0);
        }
    DisposeGWorld(full);
}

// The questions before the scan, without a machine: nothing is asked and nothing is made without
// a visible object; the high-resolution offer stops at 65,536 pixels of width; a cancel leaves the
// old record and releases the remake button.
class GlobalViewQuestions : public GlobalViewScan {
protected:
    void SetUp() override {
        withCamera = false;
        GlobalViewScan::SetUp();
    }
};

TEST_F(GlobalViewQuestions, TheQuestionsComeBeforeAnythingIsMade) {
    struct Case {
        const char* name;
        short frameWidth;      // of the live view
        long columns;          // the grid the objects give; 0: every object hidden
        const char* expectKey; // the button that tells the question apart
        bool offered;          // "by high density" among the buttons
    };
    const Case cases[] = {
        {"all hidden", 640, 0, nullptr, false},
        {"65,536 wide", 1024, 64, "OK", false},
        {"65,535 wide", 1285, 51, "by high density", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        model::resetProgramState();
        gGView[0].columns = 77; // an old record that must stay
        asked.clear();
        released.clear();
        tv = Rect{20, 20, 500, short(20 + k.frameWidth)};
        if (k.columns == 0) {
            objectAt({1000, 1000}, true);
        } else {
            objectAt({1000, 1000});
            objectAt({SInt32(1000 + (k.columns - 2) * 3200), 1000});
        }
        answer = "Cancel";
        EXPECT_EQ(makeGlobalView(nullptr), 255);
        EXPECT_EQ(gGView[0].columns, 77);
        if (k.columns == 0) {
            EXPECT_TRUE(asked.empty());
            continue;
        }
        ASSERT_EQ(asked.size(), 1u);
        const auto& b = asked[0].buttons;
        EXPECT_EQ(std::find(b.begin(), b.end(), "by high density") != b.end(), k.offered);
        EXPECT_EQ(b.front(), "OK");
        // The note's cancel releases the remake button; the caution's does not.
        EXPECT_EQ(released.size(), k.offered ? 1u : 0u);
        if (k.offered) {
            EXPECT_EQ(released[0], (std::pair<short, short>{10, 0}));
        }
    }
    gGView[0].columns = 0;
}

// Before the camera's field size is known (no main window laid out yet) there is no grid to
// divide into: nothing is asked and nothing is made.
TEST_F(GlobalViewQuestions, WithoutAFieldSizeNothingIsMade) {
    objectAt({1000, 1000});
    gXWinmm = 0;
    EXPECT_EQ(makeGlobalView(nullptr), 255);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(gGView[0].columns, 0);
}

// The object store's last side has no record in the table: it is refused before anything is
// asked, and no record beyond the table is written.
TEST_F(GlobalViewQuestions, ASideBeyondTheTableIsRefused) {
    ScopedValue<long> side{gSide, kSideCount - 1};
    ASSERT_GE(gSide, kGlobalViewCount);
    objectAt({1000, 1000});
    objectAt({5000, 3000});
    EXPECT_EQ(makeGlobalView(nullptr), 255);
    EXPECT_TRUE(asked.empty());
}

// One visible object gives a 2 x 2 grid: a move area of no width still takes one spare field
// each way. The operator of level 1 gets nothing.
TEST_F(GlobalViewScan, OneVisibleObjectGivesTwoByTwoAndLevelOneGetsNothing) {
    objectAt({39000, 4000});
    prefs::write<SInt32>(kPrefUserLevel, 1);
    EXPECT_EQ(makeGlobalView(nullptr), 255);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(picture(), nullptr);
    prefs::write<SInt32>(kPrefUserLevel, 0);
    ASSERT_EQ(makeGlobalView(nullptr), 0);
    EXPECT_EQ(gGView[0].columns, 2);
    EXPECT_EQ(gGView[0].rows, 2);
    const Rect cell = cellOfDisplay();
    EXPECT_EQ(gGView[0].viewRect, (Rect{0, 0, short(2 * cell.bottom), short(2 * cell.right)}));
}

// The Z move at a scan position on a continuous Z axis: the object whose move point is nearest
// decides (the earlier one on a tie); a block with its own Z move point sends the camera there,
// any other object leaves the axis where it is.
class GlobalViewZMove : public UpDownCamTest {};

TEST_F(GlobalViewZMove, TheNearestObjectDecidesTheHeight) {
    useUnitZAxis();
    auto block = [](LongPoint p, SInt32 z) {
        OBJ** o = addObj(kKindRECT, p);
        (**o).blockFlags = kObjBlockSpecial;
        (**o).zMovePoint = z;
    };
    block({1000, 1000}, 150);
    block({3000, 1000}, 250);
    addObj(kKindRECT, {8000, 8000});
    struct Case {
        LongPoint p;
        std::vector<long> sent;
    };
    const Case cases[] = {
        {{2900, 1100}, {250}}, // nearer the second block
        {{2000, 1000}, {150}}, // as near to both: the earlier in the list
        {{7000, 7000}, {}},    // the plain object: no move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.h << "," << c.p.v);
        unit->clearCommands();
        EXPECT_EQ(moveZofnearPoint(c.p), 1);
        EXPECT_EQ(sentHeights(), c.sent);
    }
}

} // namespace gvscan
} // namespace q7n::test
