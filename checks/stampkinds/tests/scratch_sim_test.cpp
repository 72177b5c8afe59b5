// Scratch objects on the simulated machine: the controller simulator moves the stage, the camera
// simulator shows a board of textured green solder mask in which one coated area carries a scratch
// down to the copper, and the run's per-object judgement inspects coverage objects made as the
// stamp creation makes them over that area and over a clean one, and a matrix object between them.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "checks/stampkinds/matrix_stamp.h"
#include "checks/stampkinds/scratch_check.h"
#include "checks/stampkinds/scratch_stamp.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/checks_port.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run/tests/run_sim_fixture.h"
#include "inspection/shell_port.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/objects/scratch_fields.h"
#include "model/settings/sys_config.h"

namespace q7n::test {
namespace {

constexpr LongPoint kScratchField{24500, 4000};
// The board pixel the field is centred on, and a white square the test finds the field's placement
// by.
constexpr int kScratchCentreX = 2000, kScratchCentreY = 1600;
constexpr int kScratchMarkX = kScratchCentreX - 280, kScratchMarkY = kScratchCentreY - 200,
              kScratchMarkSize = 8;
constexpr int kScratchObjectSize = 120;

class ScratchOnSimulator : public RunOnSimulatorTest {
protected:
    void SetUp() override {
        RunOnSimulatorTest::SetUp();
        iniSysConfig();
        prepareRunJudgement();
        // The run reaches the checks as the application registers them.
        inspection::checksPort().CheckScratch = [](WindowRef window, GWorldPtr world, OBJ** obj,
                                                   int analysis) {
            return ::CheckScratch(window, world, obj, analysis);
        };
        inspection::checksPort().CheckMatrix = [](WindowRef window, GWorldPtr world, OBJ** obj,
                                                  int analysis) {
            return ::CheckMatrix(window, world, obj, analysis);
        };
        inspection::shellPort().pauseButtonOn = [] { return false; };
        myConfig[3] = 1; // retries on: no NG picture outside a repeat pass

        cv::Mat board(3072, 4096, CV_8UC3, cv::Scalar(45, 95, 15)); // solder mask (BGR)
        cv::Mat texture(board.size(), board.type());
        cv::randn(texture, cv::Scalar::all(0), cv::Scalar::all(5));
        board += texture;
        // A copper scratch, a little ragged, through the left area.
        const int sx = kScratchCentreX - 150, sy = kScratchCentreY;
        for (int y = sy - 35; y < sy + 35; ++y) {
            const int x = sx - 10 + (y - sy) / 5 + ((y / 7) % 2);
            cv::rectangle(board, cv::Rect(x, y, 6, 1), cv::Scalar(70, 130, 205), cv::FILLED);
        }
        board(cv::Rect(kScratchMarkX, kScratchMarkY, kScratchMarkSize, kScratchMarkSize))
            .setTo(cv::Scalar(255, 255, 255));
        ASSERT_TRUE(cv::imwrite(boardPath.string(), board));
    }
    void TearDown() override {
        clearObj();
        std::filesystem::remove(boardPath);
        RunOnSimulatorTest::TearDown();
    }

    static OBJ** placed(int x, int y, int dx, int dy) {
        OBJ** o = newObj();
        const short left = short(x + dx - kScratchObjectSize / 2),
                    top = short(y + dy - kScratchObjectSize / 2);
        (**o).rect = Rect{top, left, short(top + kScratchObjectSize), short(left + kScratchObjectSize)};
        (**o).moveX = kScratchField.h;
        (**o).moveY = kScratchField.v;
        (**o).flags |= kObjFlagZoomed;
        (**o).picNum = 1;
        return o;
    }

    std::filesystem::path boardPath =
        std::filesystem::temp_directory_path() / ("q7n-scratch-board-" + std::to_string(::getpid()) + ".bmp");
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScope;
    hooks::Hooks<inspection::ChecksPort>::Scoped checksScope;
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
};

TEST_F(ScratchOnSimulator, OnlyTheScratchedCoverageIsNG142) {
    openFieldCamera(boardPath);
    ASSERT_TRUE(Aptp(kScratchField.h, kScratchField.v));
    doSGIdleIdle();
    ASSERT_NE(gVDWorld, nullptr);
    int dx = 0, dy = 0;
    ASSERT_TRUE(markedFieldOrigin(kScratchMarkX, kScratchMarkY, dx, dy))
        << "the field shows the marked board";

    struct Area {
        int x, y;
        bool scratched;
    };
    for (const Area& a : {Area{kScratchCentreX - 150, kScratchCentreY, true},
                          Area{kScratchCentreX + 150, kScratchCentreY, false}}) {
        SCOPED_TRACE(a.scratched ? "scratched" : "clean");
        OBJ** o = placed(a.x, a.y, dx, dy);
        initScratch(o, obj::scratch::kVariantCoverage);
        EXPECT_TRUE(checkObjOne(nullptr, gVDWorld, o));
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, a.scratched) << "result " << (**o).score;
        EXPECT_EQ((**o).ngCode, a.scratched ? 142 : 141);
        EXPECT_EQ((**o).inspected, 1);
    }

    OBJ** matrix = placed(kScratchCentreX, kScratchCentreY, dx, dy);
    (**matrix).kind = kKindMatrix;
    EXPECT_TRUE(checkObjOne(nullptr, gVDWorld, matrix));
    EXPECT_EQ((**matrix).flags & kObjFlagNG, 0u);
}

} // namespace
} // namespace q7n::test
