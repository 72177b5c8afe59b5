// The corner reference on the simulated machine: the camera simulator shows a board of textured
// solder mask whose right edge runs down the field of a corner-reference object, beside the dark
// conveyor; the controller simulator moves the stage. The object is the first of its side, so the
// run's first-object phase measures the edge; the fields of the side's other objects are then
// captured as the run captures them, and the controller's move log shows where the stage went.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/field_capture.h"
#include "camera/live_capture.h"
#include "checks/measure/corner_reference.h"
#include "inspection/board_view_port.h"
#include "inspection/run/first_object.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run/tests/run_sim_fixture.h"
#include "inspection/run_results.h"
#include "inspection/shell_port.h"
#include "machine/modem_line.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/resources/resources.h"
#include "platform/system/alert_hook.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_pictures.h"

namespace q7n::test {
namespace {

// The stage's X runs against the machine's (stage x = 45000 - moveX) and the field's centre is
// board picture pixel 0.4 times the stage position: the corner's field is centred on pixel
// (2800, 800); the later fields lie around it.
constexpr LongPoint kCornerSimField{38000, 2000};
constexpr LongPoint kCornerLaterFields[] = {{37000, 2600}, {39500, 1500}, {38000, 3500}};
constexpr int kCornerEdgeColumn = 2830; // the board's right edge on the picture as placed
// 0.2 mm: 20 stage units, 8 pixels of the board picture (2.5 units a pixel).
constexpr long kCornerShiftUnits = 20;
constexpr int kCornerShiftPixels = 8;
// One pixel of the board world is 5 stage units.
constexpr long kCornerWorldPixelUnits = 5;

class CornerReferenceOnSimulator : public RunOnSimulatorTest {
protected:
    void SetUp() override {
        RunOnSimulatorTest::SetUp();
        prepareRunJudgement();
        // The run reaches the measurement as the application registers it; the resolution
        // preference is 0, which counts as 200: a board-world pixel is 5 stage units.
        prefs::write<SInt32>(kPrefResolution, 200);
        inspection::shellPort().pauseButtonOn = [] { return false; };
    }
    void TearDown() override {
        clearObj();
        Razuruv_ClearOffset();
        std::filesystem::remove(boardPath);
        RunOnSimulatorTest::TearDown();
    }

    // The board with its right edge at `edge`, the conveyor beyond it, written for the camera.
    void placeBoard(int edge) {
        cv::Mat picture(3072, 4096, CV_8UC3, cv::Scalar(12, 12, 12)); // the conveyor (BGR)
        cv::Mat mask(picture.rows, edge, CV_8UC3, cv::Scalar(60, 140, 40));
        cv::Mat texture(mask.size(), CV_16SC3);
        cv::RNG(7).fill(texture, cv::RNG::NORMAL, 0, 4);
        cv::Mat textured;
        mask.convertTo(textured, CV_16SC3);
        textured += texture;
        textured.convertTo(picture(cv::Rect(0, 0, edge, picture.rows)), CV_8UC3);
        ASSERT_TRUE(q7n::test::writePicture(boardPath.string(), picture));
        openFieldCamera(boardPath);
        // The white light and the DOAL ring light the board alike, so that any frame the capture
        // takes shows it the same.
        fieldCamera->lights().setLevels(255, 255, 0, 0);
        // A camera just opened can be slow to send: the captures begin once it sent frames of
        // this board.
        int frames = 0;
        for (int tries = 0; tries < 200 && frames < 3; ++tries) frames += sgidle() != 0 ? 1 : 0;
        ASSERT_EQ(frames, 3) << "the camera sends no frames";
    }

    // The side: the corner reference first (a 200 x 100 rectangle across the middle of the board
    // world), then one object in each later field.
    void makeSide() {
        clearObj();
        corner = newObj();
        (**corner).kind = kKindKADO;
        (**corner).rect = Rect{90, 80, 190, 280};
        (**corner).moveX = kCornerSimField.h;
        (**corner).moveY = kCornerSimField.v;
        later.clear();
        for (LongPoint f : kCornerLaterFields) {
            OBJ** o = newObj();
            (**o).kind = kKindRECT;
            (**o).rect = Rect{120, 150, 160, 210};
            (**o).moveX = f.h;
            (**o).moveY = f.v;
            later.push_back(o);
        }
    }

    // The side's first-object phase, then the later fields captured as the run captures them; the
    // stage targets of those captures from the move log.
    std::vector<sim::StagePoint> runSide(unsigned char* firstPhase) {
        // A new board: the run's arming clears the offsets of the last one.
        ClearOffsets();
        *firstPhase = CheckFirstObject(getHeadObj(), nullptr, gWorld);
        const std::size_t before = stage->moves().size();
        for (OBJ** o : later)
            EXPECT_TRUE(camera::moveAndCaptre(nullptr, gWorld, LongPoint{(**o).moveX, (**o).moveY}, false));
        std::vector<sim::StagePoint> out;
        const auto moves = stage->moves();
        for (std::size_t i = before; i < moves.size(); ++i) out.push_back(moves[i].to);
        return out;
    }

    // The edge as the field of the corner shows it now (the stage offsets as they are): the
    // measured offset in board-world pixels.
    long edgeSeenAtCorner() {
        EXPECT_TRUE(
            camera::moveAndCaptre(nullptr, gWorld, LongPoint{kCornerSimField.h, kCornerSimField.v}, false));
        unsigned char good = 0, vertical = 0;
        const long px = RazuRuv_By_edge(corner, gWorld, (**corner).rect, &good, &vertical);
        EXPECT_EQ(good, 1);
        return px;
    }

    OBJ** corner = nullptr;
    std::vector<OBJ**> later;
    std::filesystem::path boardPath =
        std::filesystem::temp_directory_path() / ("q7n-corner-board-" + std::to_string(::getpid()) + ".png");
    ScopedValue<SInt16> analysis{Analysis, 0};
    ScopedValue<long> pendProm{gPendProm, 0};
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScope;
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
};

TEST_F(CornerReferenceOnSimulator, LaterMovesFollowABoardPlacedOff) {
    // Without a measurement: where the stage goes for the later fields.
    placeBoard(kCornerEdgeColumn);
    makeSide();
    Razuruv_ClearOffset();
    const std::size_t start = stage->moves().size();
    for (OBJ** o : later)
        ASSERT_TRUE(camera::moveAndCaptre(nullptr, gWorld, LongPoint{(**o).moveX, (**o).moveY}, false));
    std::vector<sim::StagePoint> plain;
    for (std::size_t i = start; i < stage->moves().size(); ++i) plain.push_back(stage->moves()[i].to);
    ASSERT_EQ(plain.size(), std::size(kCornerLaterFields));

    // The board as placed, and the board 0.2 mm further along: each run's later moves carry its own
    // measured offset, and the two differ by the board's shift.
    struct Run {
        std::vector<sim::StagePoint> moves;
        long offsetX = 0, offsetY = 0, seen = 0;
    } runs[2];
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "as placed" : "placed 0.2 mm off");
        placeBoard(kCornerEdgeColumn + k * kCornerShiftPixels);
        makeSide();
        unsigned char firstPhase = 9;
        runs[k].moves = runSide(&firstPhase);
        EXPECT_EQ(firstPhase, 1);
        EXPECT_EQ((**corner).inspected, 1) << "the corner was judged";
        runs[k].offsetX = gRazuRuvOffsetX;
        runs[k].offsetY = gRazuRuvOffsetY;
        EXPECT_EQ(runs[k].offsetY, 0) << "a wide corner measures across the columns";
        ASSERT_EQ(runs[k].moves.size(), plain.size());
        // Every later move carries the same shift, the measured offset (the stage's X runs against
        // the board's).
        for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(std::labs(runs[k].moves[i].x - plain[i].x), std::labs(runs[k].offsetX)) << i;
            EXPECT_EQ(runs[k].moves[i].y, plain[i].y) << i;
        }
        // Seen through the shifted stage, the edge lies where the field's centre is.
        runs[k].seen = edgeSeenAtCorner();
        EXPECT_LE(std::labs(runs[k].seen), 1) << "the stage follows the board";
    }
    const long shift = std::labs(runs[1].offsetX - runs[0].offsetX);
    EXPECT_LE(std::labs(shift - kCornerShiftUnits), kCornerWorldPixelUnits) << "measured shift " << shift;
    for (std::size_t i = 0; i < plain.size(); ++i)
        EXPECT_LE(std::labs(std::labs(runs[1].moves[i].x - runs[0].moves[i].x) - kCornerShiftUnits),
                  kCornerWorldPixelUnits)
            << i;
}

TEST_F(CornerReferenceOnSimulator, AnalysisModeMeasuresButDoesNotShift) {
    placeBoard(kCornerEdgeColumn + kCornerShiftPixels);
    makeSide();
    Analysis = 1;
    gRazuRuvOffsetX = 300; // left from an earlier board: the measurement clears it
    unsigned char firstPhase = 9;
    const auto moves = runSide(&firstPhase);
    EXPECT_EQ(firstPhase, 1);
    EXPECT_EQ(gRazuRuvOffsetX, 0);
    EXPECT_EQ(gRazuRuvOffsetY, 0);
    EXPECT_EQ(obj::measureOffsetOf(corner).v, 0);
    EXPECT_NE(obj::measureOffsetOf(corner).h, 0) << "the edge was measured";

    Analysis = 0;
    makeSide();
    const std::size_t start = stage->moves().size();
    for (OBJ** o : later)
        ASSERT_TRUE(camera::moveAndCaptre(nullptr, gWorld, LongPoint{(**o).moveX, (**o).moveY}, false));
    ASSERT_EQ(moves.size(), stage->moves().size() - start);
    for (std::size_t i = 0; i < moves.size(); ++i) EXPECT_EQ(moves[i], stage->moves()[start + i].to) << i;
}

TEST_F(CornerReferenceOnSimulator, AFieldWithoutAnEdgeStopsTheSideWithPause) {
    // The board lies far beyond the field: the corner sees only the conveyor.
    placeBoard(kCornerEdgeColumn - 1200);
    makeSide();
    std::vector<std::string> alerts;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
        alerts.push_back(panel.message);
        return panel.buttons.empty() ? 0 : panel.buttons.front().code;
    };
    int pauses = 0;
    commandRow.onPause = [&] { ++pauses; };
    gRazuRuvOffsetX = 300;
    unsigned char firstPhase = 9;
    runSide(&firstPhase);
    EXPECT_EQ(firstPhase, 0) << "the side stops";
    EXPECT_EQ(pauses, 1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], res::indString(measure::kCornerFlatList, measure::kCornerFlatItem).value_or("?"));
    EXPECT_EQ(gRazuRuvOffsetX, 0) << "a failed measurement leaves no offset";
    EXPECT_EQ((**corner).score, 0);
}

} // namespace
} // namespace q7n::test
