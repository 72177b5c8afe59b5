// Angle objects on the simulated machine: the controller simulator moves the stage, the camera
// simulator shows a board of textured solder mask with two chips, one turned 0.3° and one turned
// 1.2°, and the run's per-object judgement inspects angle objects placed round them, as the
// operator places them, in the captured field. The real angle-measurement program measures the
// cut-outs; the angles arrive when the results are asked for at the end of the run.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "camera/live_capture.h"
#include "checks/measure/angle_check.h"
#include "checks/measure/angle_link.h"
#include "checks/measure/angle_protocol.h"
#include "checks/measure/measure_registration.h"
#include "checks/measure/tests/measurement_program_process.h"
#include "files/stamp_reference_registration.h"
#include "inspection/judge/code_reading.h"
#include "inspection/measure_port.h"
#include "inspection/results/result_hooks.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run/tests/run_sim_fixture.h"
#include "inspection/run_results.h"
#include "inspection/shell_port.h"
#include "machine/stage_moves.h"
#include "model/objects/angle_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/store_hooks.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/stamp_hooks.h"
#include "review/message_port.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {
namespace angle_check_sim {

namespace af = q7n::obj::angle;

// The field the stage moves to, centred on board picture pixel (2000, 1600); a white square the
// test finds the field's placement by.
constexpr LongPoint kAngleField{24500, 4000};
constexpr int kAngleCentreX = 2000, kAngleCentreY = 1600;
constexpr int kAngleMarkX = kAngleCentreX - 280, kAngleMarkY = kAngleCentreY - 200, kAngleMarkSize = 8;

struct BoardChip {
    double cx, cy; // on the board picture
    double degrees;
    double length = 110, width = 56;
};

// The chip drawn 8 times larger into its neighbourhood of the board picture and reduced, so that
// its edges fall between pixels as a camera sees them.
void drawChip(cv::Mat& board, const BoardChip& c) {
    constexpr int kScale = 8, kHalf = 90;
    const cv::Rect area(int(c.cx) - kHalf, int(c.cy) - kHalf, 2 * kHalf, 2 * kHalf);
    cv::Mat big;
    cv::resize(board(area), big, area.size() * kScale, 0, 0, cv::INTER_NEAREST);
    const double t = c.degrees * std::numbers::pi / 180, cs = std::cos(t), sn = std::sin(t);
    const double ox = c.cx - area.x, oy = c.cy - area.y;
    auto polygon = [&](double from, double to) {
        std::vector<cv::Point> p;
        for (auto [u, v] :
             {std::pair{from, -c.width / 2}, {to, -c.width / 2}, {to, c.width / 2}, {from, c.width / 2}})
            p.emplace_back(int(std::lround((ox + cs * u - sn * v) * kScale)),
                           int(std::lround((oy + sn * u + cs * v) * kScale)));
        return p;
    };
    cv::fillConvexPoly(big, polygon(-c.length / 2, c.length / 2), cv::Scalar(185, 190, 190)); // BGR
    cv::fillConvexPoly(big, polygon(-c.length / 2 + 14, c.length / 2 - 14), cv::Scalar(50, 45, 45));
    cv::resize(big, board(area), area.size(), 0, 0, cv::INTER_AREA);
}

class AngleCheckOnSimulator : public RunOnSimulatorTest {
protected:
    void SetUp() override {
        RunOnSimulatorTest::SetUp();
        iniSysConfig();
        prepareRunJudgement();
        inspection::shellPort().pauseButtonOn = [] { return false; };
        // The run reaches the angle check, and the program's replies reach the check, as the
        // application registers them.
        measure::registerMeasureChecks();
        files::registerStampReferencePictures();

        cv::Mat board(3072, 4096, CV_8UC3, cv::Scalar(45, 95, 15)); // solder mask (BGR)
        cv::Mat texture(board.size(), board.type());
        cv::randn(texture, cv::Scalar::all(0), cv::Scalar::all(6));
        board += texture;
        chips = {{kAngleCentreX - 130.4, kAngleCentreY + 0.3, 0.3},
                 {kAngleCentreX + 120.6, kAngleCentreY - 0.2, 1.2}};
        for (const BoardChip& c : chips) drawChip(board, c);
        board(cv::Rect(kAngleMarkX, kAngleMarkY, kAngleMarkSize, kAngleMarkSize))
            .setTo(cv::Scalar(255, 255, 255));
        ASSERT_TRUE(q7n::test::writePicture(boardPath.string(), board));
    }
    void TearDown() override {
        if (program) {
            EXPECT_EQ(Send_Angle_Measure_WindowOrder(-1), 0);
            EXPECT_TRUE(program->ended(std::chrono::seconds(20))) << "\"angE\" ends the program";
            program.reset();
        }
        measure::setMeasurementq7nState(0);
        measure::clearAngleReferences();
        review::closeMessagePort();
        clearObj();
        std::filesystem::remove(boardPath);
        RunOnSimulatorTest::TearDown();
    }

    // An angle object round a chip as the field shows it: the chip's extent and 14 pixels more.
    static OBJ** angleObjectOver(const BoardChip& c, int dx, int dy, SInt16 limit) {
        OBJ** o = newObj();
        (**o).kind = kKindANGLE;
        const short h = short(c.length / 2 + 14), v = short(c.width / 2 + 14);
        const short x = short(std::lround(c.cx)) + short(dx), y = short(std::lround(c.cy)) + short(dy);
        (**o).rect = Rect{short(y - v), short(x - h), short(y + v), short(x + h)};
        (**o).moveX = kAngleField.h;
        (**o).moveY = kAngleField.v;
        (**o).flags |= kObjFlagZoomed;
        obj::set<SInt16>(o, af::kLimit, limit);
        return o;
    }

    TempRoot root;
    std::vector<BoardChip> chips;
    std::unique_ptr<MeasurementProgramProcess> program;
    std::filesystem::path boardPath =
        std::filesystem::temp_directory_path() / ("q7n-angle-board-" + std::to_string(::getpid()) + ".png");
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScope;
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
    hooks::Hooks<inspection::MeasurePort>::Scoped measureScope;
    hooks::Hooks<inspection::EndOfBoardHooks>::Scoped endScope;
    hooks::Hooks<inspection::ResultHooks>::Scoped resultScope;
    hooks::Hooks<inspection::RunResultHooks>::Scoped runScope;
    hooks::Hooks<inspection::ArmingHooks>::Scoped armingScope;
    hooks::Hooks<inspection::CodeReadingHooks>::Scoped codeScope;
    hooks::Hooks<review::MessageHubHooks>::Scoped hubScope;
    hooks::Hooks<measure::AngleLinkHooks>::Scoped linkScope;
    hooks::Hooks<model::PackHooks>::Scoped packScope;
    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeScope;
    hooks::Hooks<model::StampHooks>::Scoped stampScope;
};

// The objects are inspected in the field and wait for their angles; asked for at the end of the
// run, the angles arrive: 0.3° is within the limit of 0.5°, 1.2° is not.
TEST_F(AngleCheckOnSimulator, AnglesArriveAtTheEndOfTheRun) {
    openFieldCamera(boardPath);
    // The white light and the DOAL ring light the board alike; the captures begin once the camera
    // sent frames of this board.
    fieldCamera->lights().setLevels(255, 255, 0, 0);
    int frames = 0;
    for (int tries = 0; tries < 200 && frames < 3; ++tries) frames += sgidle() != 0 ? 1 : 0;
    ASSERT_EQ(frames, 3) << "the camera sends no frames";
    ASSERT_TRUE(Aptp(kAngleField.h, kAngleField.v));
    doSGIdleIdle();
    ASSERT_NE(gVDWorld, nullptr);
    int dx = 0, dy = 0;
    ASSERT_TRUE(markedFieldOrigin(kAngleMarkX, kAngleMarkY, dx, dy)) << "the field shows the marked board";
    review::initMessagePort(angle::kSystemPortName);
    ASSERT_TRUE(review::messagePortOpen());
    // Running and listed as running: the link finds it when it first looks.
    program = std::make_unique<MeasurementProgramProcess>(std::filesystem::path{}, root.path() / "proc");
    ASSERT_EQ(find_measurementq7n_app(), 1);

    ::Send_Angle_Measure_Clear(); // the run's start
    std::vector<OBJ**> objects;
    for (const BoardChip& c : chips) objects.push_back(angleObjectOver(c, dx, dy, 5));
    for (OBJ** o : objects) {
        EXPECT_TRUE(checkObjOne(nullptr, gVDWorld, o));
        EXPECT_TRUE(obj::get<UInt16>(o, af::kFilterBits) & af::kPending) << "waits for its angle";
        EXPECT_EQ(obj::get<SInt16>(o, af::kAngle), 0);
    }

    inspection::measurePort().Send_Angle_Measure_Result(); // the end of the run
    const SInt16 expected[][2] = {{2, 3}, {11, 12}};
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(chips[i].degrees);
        OBJ** o = objects[i];
        const SInt16 a = obj::get<SInt16>(o, af::kAngle);
        EXPECT_TRUE(a == expected[i][0] || a == expected[i][1]) << a;
        EXPECT_FALSE(obj::get<UInt16>(o, af::kFilterBits) & af::kPending);
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, i == 1);
        EXPECT_EQ((**o).ngCode, i == 1 ? af::kNgAngle : 0);
    }
}

} // namespace angle_check_sim
} // namespace
} // namespace q7n::test
