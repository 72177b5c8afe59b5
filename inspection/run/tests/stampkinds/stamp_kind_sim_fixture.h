// The special stamp kinds on the simulated machine: the controller simulator moves the stage to one
// field, the camera simulator shows a generated board there (green solder mask and a white square
// by which a test finds where the board lies in the field), and the run's per-object judgement
// inspects objects placed over what the board shows, as the stamp creation places them.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "inspection/board_view_port.h"
#include "inspection/judge/dispatch.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run/tests/run_sim_fixture.h"
#include "inspection/shell_port.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/settings/sys_config.h"
#include "tests/support/test_pictures.h"

namespace q7n::test {

class StampKindOnSimulator : public RunOnSimulatorTest {
protected:
    // The field the tests look at, the board pixel it is centred on, and the white square.
    static constexpr LongPoint kField{24500, 4000};
    static constexpr int kCentreX = 2000, kCentreY = 1600;
    static constexpr int kMarkX = kCentreX - 280, kMarkY = kCentreY - 200, kMarkSize = 8;

    void SetUp() override {
        RunOnSimulatorTest::SetUp();
        iniSysConfig();
        prepareRunJudgement();
        inspection::shellPort().pauseButtonOn = [] { return false; };
        myConfig[3] = 1; // retries on: no NG picture outside a repeat pass
    }
    void TearDown() override {
        clearObj();
        std::filesystem::remove(boardPath);
        RunOnSimulatorTest::TearDown();
    }

    // A board of green solder mask (BGR), textured by noise of that deviation when it is not 0.
    static cv::Mat solderMaskBoard(double noise) {
        cv::Mat board(3072, 4096, CV_8UC3, cv::Scalar(45, 95, 15));
        if (noise > 0) {
            cv::Mat texture(board.size(), board.type());
            cv::randn(texture, cv::Scalar::all(0), cv::Scalar::all(noise));
            board += texture;
        }
        return board;
    }
    // The board, with its white square, as the camera simulator's picture.
    void writeBoard(cv::Mat& board) {
        board(cv::Rect(kMarkX, kMarkY, kMarkSize, kMarkSize)).setTo(cv::Scalar(255, 255, 255));
        ASSERT_TRUE(q7n::test::writePicture(boardPath.string(), board));
    }
    // Moves to the field, captures it, and finds the board's offset (dx, dy) in it.
    void showField(int& dx, int& dy) {
        openFieldCamera(boardPath);
        ASSERT_TRUE(Aptp(kField.h, kField.v));
        doSGIdleIdle();
        ASSERT_NE(gVDWorld, nullptr);
        ASSERT_TRUE(markedFieldOrigin(kMarkX, kMarkY, dx, dy)) << "the field shows the marked board";
    }
    // A new object of width × height pixels centred on the board pixel (x, y) as the field shows it.
    static OBJ** objectOver(int x, int y, int width, int height, int dx, int dy) {
        OBJ** o = newObj();
        const short left = short(x + dx - width / 2), top = short(y + dy - height / 2);
        (**o).rect = Rect{top, left, short(top + height), short(left + width)};
        (**o).moveX = kField.h;
        (**o).moveY = kField.v;
        (**o).flags |= kObjFlagZoomed;
        (**o).picNum = 1;
        return o;
    }

    std::filesystem::path boardPath = std::filesystem::temp_directory_path() /
                                      ("q7n-stamp-kind-board-" + std::to_string(::getpid()) + ".png");
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScope;
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
};

} // namespace q7n::test
