// SlitWidth objects on the simulated machine: the controller simulator moves the stage, the camera
// simulator shows a board of textured green solder mask with three routed slits (the light fixture
// under the board shows through them), one of them narrower than the others, and the run's per-object
// judgement inspects SlitWidth objects made as the stamp creation makes them (their limits learned from the
// first slit) over the three slits.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "checks/stampkinds/slit_width_check.h"
#include "checks/stampkinds/slit_width_stamp.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/checks_port.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run/tests/run_sim_fixture.h"
#include "inspection/shell_port.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/objects/slit_width_fields.h"
#include "model/settings/sys_config.h"

namespace q7n::test {
namespace {

constexpr LongPoint kSlitField{24500, 4000};
// The board pixel the field is centred on, and a white square the test finds the field's placement
// by.
constexpr int kSlitCentreX = 2000, kSlitCentreY = 1600;
constexpr int kSlitMarkX = kSlitCentreX - 280, kSlitMarkY = kSlitCentreY - 200, kSlitMarkSize = 8;
constexpr int kSlitObjectWidth = 60, kSlitObjectHeight = 140;

struct Slot {
    int x, y;   // centre on the board picture
    int height; // the slit's width across the object, pixels
    bool narrow;
};

class SlitWidthOnSimulator : public RunOnSimulatorTest {
protected:
    void SetUp() override {
        RunOnSimulatorTest::SetUp();
        iniSysConfig();
        prepareRunJudgement();
        // The run reaches the check as the application registers it.
        inspection::checksPort().CheckSlitWidth = [](WindowRef window, GWorldPtr world, OBJ** obj,
                                                     int analysis) {
            return ::CheckSlitWidth(window, world, obj, analysis);
        };
        inspection::shellPort().pauseButtonOn = [] { return false; };
        myConfig[3] = 1; // retries on: no NG picture outside a repeat pass

        cv::Mat board(3072, 4096, CV_8UC3, cv::Scalar(45, 95, 15)); // solder mask (BGR)
        cv::Mat texture(board.size(), board.type());
        cv::randn(texture, cv::Scalar::all(0), cv::Scalar::all(6));
        board += texture;
        slots = {{kSlitCentreX - 150, kSlitCentreY, 40, false},
                 {kSlitCentreX, kSlitCentreY, 16, true},
                 {kSlitCentreX + 150, kSlitCentreY, 44, false}};
        for (const Slot& s : slots)
            cv::rectangle(board, cv::Rect(s.x - 60, s.y - s.height / 2, 120, s.height),
                          cv::Scalar(200, 200, 200), cv::FILLED);
        board(cv::Rect(kSlitMarkX, kSlitMarkY, kSlitMarkSize, kSlitMarkSize))
            .setTo(cv::Scalar(255, 255, 255));
        ASSERT_TRUE(cv::imwrite(boardPath.string(), board));
    }
    void TearDown() override {
        clearObj();
        std::filesystem::remove(boardPath);
        RunOnSimulatorTest::TearDown();
    }

    // A SlitWidth object over the slit as the field shows it, made as the stamp creation makes one.
    static OBJ** slitOver(const Slot& s, int dx, int dy) {
        OBJ** o = newObj();
        const short left = short(s.x + dx - kSlitObjectWidth / 2),
                    top = short(s.y + dy - kSlitObjectHeight / 2);
        (**o).rect = Rect{top, left, short(top + kSlitObjectHeight), short(left + kSlitObjectWidth)};
        (**o).moveX = kSlitField.h;
        (**o).moveY = kSlitField.v;
        (**o).flags |= kObjFlagZoomed;
        (**o).picNum = 1;
        initSlitWidth(o);
        return o;
    }

    std::vector<Slot> slots;
    std::filesystem::path boardPath =
        std::filesystem::temp_directory_path() / ("q7n-slit-board-" + std::to_string(::getpid()) + ".bmp");
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScope;
    hooks::Hooks<inspection::ChecksPort>::Scoped checksScope;
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
};

TEST_F(SlitWidthOnSimulator, OnlyTheNarrowSlitIsNG103) {
    openFieldCamera(boardPath);
    ASSERT_TRUE(Aptp(kSlitField.h, kSlitField.v));
    doSGIdleIdle();
    ASSERT_NE(gVDWorld, nullptr);
    int dx = 0, dy = 0;
    ASSERT_TRUE(markedFieldOrigin(kSlitMarkX, kSlitMarkY, dx, dy)) << "the field shows the marked board";

    // The stamp learns its limits from the first slit; its objects share them.
    OBJ** taught = slitOver(slots[0], dx, dy);
    const SInt16 min = obj::get<SInt16>(taught, obj::slit::kMin),
                 max = obj::get<SInt16>(taught, obj::slit::kMax);
    EXPECT_EQ(max - min, 2 * stampkinds::kSlitStartMargin);
    EXPECT_GT(min, 0) << "the first trial found the slit";
    EXPECT_EQ(obj::get<UInt16>(taught, obj::slit::kOptions), obj::slit::kLPF | obj::slit::kRCut);

    for (const Slot& s : slots) {
        SCOPED_TRACE(std::string("slit at ") + std::to_string(s.x) + (s.narrow ? ", narrow" : ", good"));
        OBJ** o = slitOver(s, dx, dy);
        obj::set<SInt16>(o, obj::slit::kMin, min);
        obj::set<SInt16>(o, obj::slit::kMax, max);
        EXPECT_TRUE(checkObjOne(nullptr, gVDWorld, o));
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, s.narrow);
        EXPECT_EQ((**o).ngCode, s.narrow ? stampkinds::kSlitNGNarrow : stampkinds::kSlitOK);
        EXPECT_EQ(s.narrow, (**o).score < min) << "score " << (**o).score;
    }
}

} // namespace
} // namespace q7n::test
