// Doughnut objects on the simulated machine: the controller simulator moves the stage, the camera
// simulator shows a board of green solder mask with three round tinned lands, one of them with
// copper splashed onto its margin, and the run's per-object judgement inspects Doughnut objects made
// as the stamp creation makes them over the three lands.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "checks/stampkinds/doughnut_check.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/checks_port.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run/tests/run_sim_fixture.h"
#include "inspection/shell_port.h"
#include "machine/stage_moves.h"
#include "model/objects/doughnut_fields.h"
#include "model/objects/obj_lists.h"
#include "model/settings/sys_config.h"

namespace q7n::test {
namespace {

constexpr LongPoint kLandField{24500, 4000};
// The board pixel the field is centred on, and a white square the test finds the field's
// placement by.
constexpr int kLandCentreX = 2000, kLandCentreY = 1600;
constexpr int kLandMarkX = kLandCentreX - 280, kLandMarkY = kLandCentreY - 200, kLandMarkSize = 8;
constexpr int kLandRadius = 15; // the tinned land
constexpr int kObjectSide = 80; // the object's rectangle: the ring from 20 to 40 pixels out
constexpr SInt8 kObjectInset = 25;

struct Land {
    int x, y; // centre on the board picture
    bool splashed;
};

class DoughnutOnSimulator : public RunOnSimulatorTest {
protected:
    void SetUp() override {
        RunOnSimulatorTest::SetUp();
        iniSysConfig();
        prepareRunJudgement();
        // The run reaches the check as the application registers it.
        inspection::checksPort().CheckDoughnut = [](WindowRef window, GWorldPtr world, OBJ** obj,
                                                    int analysis) {
            return ::CheckDoughnut(window, world, obj, analysis);
        };
        inspection::shellPort().pauseButtonOn = [] { return false; };
        myConfig[3] = 1; // retries on: no NG picture outside a repeat pass

        cv::Mat board(3072, 4096, CV_8UC3, cv::Scalar(45, 95, 15)); // solder mask (BGR)
        lands = {{kLandCentreX - 150, kLandCentreY, false},
                 {kLandCentreX, kLandCentreY, true},
                 {kLandCentreX + 150, kLandCentreY, false}};
        for (const Land& l : lands) {
            cv::circle(board, cv::Point(l.x, l.y), kLandRadius, cv::Scalar(190, 200, 205), cv::FILLED);
            // Copper splashed over a quarter of the margin, clear of the land itself.
            if (l.splashed)
                cv::ellipse(board, cv::Point(l.x, l.y), cv::Size(34, 34), 0, 200, 290,
                            cv::Scalar(60, 120, 220), 10);
        }
        board(cv::Rect(kLandMarkX, kLandMarkY, kLandMarkSize, kLandMarkSize))
            .setTo(cv::Scalar(255, 255, 255));
        ASSERT_TRUE(cv::imwrite(boardPath.string(), board));
    }
    void TearDown() override {
        clearObj();
        std::filesystem::remove(boardPath);
        RunOnSimulatorTest::TearDown();
    }

    // A Doughnut object as the stamp creation makes one, over the land as the field shows it.
    static OBJ** doughnutOver(const Land& l, int dx, int dy) {
        OBJ** o = newObj();
        const short left = short(l.x + dx - kObjectSide / 2), top = short(l.y + dy - kObjectSide / 2);
        (**o).rect = Rect{top, left, short(top + kObjectSide), short(left + kObjectSide)};
        initDoughnut(o);
        obj::set<SInt8>(o, obj::doughnut::kInset, kObjectInset);
        (**o).moveX = kLandField.h;
        (**o).moveY = kLandField.v;
        (**o).flags |= kObjFlagZoomed;
        (**o).picNum = 1;
        return o;
    }

    std::vector<Land> lands;
    std::filesystem::path boardPath = std::filesystem::temp_directory_path() /
                                      ("q7n-doughnut-board-" + std::to_string(::getpid()) + ".bmp");
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScope;
    hooks::Hooks<inspection::ChecksPort>::Scoped checksScope;
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
};

TEST_F(DoughnutOnSimulator, OnlyTheLandWithCopperOnItsMarginIsNG113) {
    openFieldCamera(boardPath);
    ASSERT_TRUE(Aptp(kLandField.h, kLandField.v));
    doSGIdleIdle();
    ASSERT_NE(gVDWorld, nullptr);
    int dx = 0, dy = 0;
    ASSERT_TRUE(markedFieldOrigin(kLandMarkX, kLandMarkY, dx, dy)) << "the field shows the marked board";
    for (const Land& l : lands) {
        SCOPED_TRACE(std::string("land at ") + std::to_string(l.x) + (l.splashed ? ", splashed" : ", clean"));
        OBJ** o = doughnutOver(l, dx, dy);
        EXPECT_TRUE(checkObjOne(nullptr, gVDWorld, o));
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, l.splashed);
        EXPECT_EQ((**o).ngCode, l.splashed ? stampkinds::kDoughnutNGColour : 0);
        if (l.splashed) {
            EXPECT_GT((**o).score, 5) << "a good part of the ring shows copper";
        } else {
            EXPECT_EQ((**o).score, 0);
        }
    }
}

} // namespace
} // namespace q7n::test
