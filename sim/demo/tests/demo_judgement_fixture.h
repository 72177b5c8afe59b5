// A test fixture over the demo program judged by the run's per-object judgement on the fields the
// camera would show: the machine's preference record as the demo's file holds it (a new
// machine's), the object checks and the board view's picture and strip-search entries registered
// as the application registers them, and the demo program taught on the nominal board. The
// camera's place where the markers' aid moves it is `aided`.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "files/tests/program_fixture.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/judge/dispatch.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "sim/demo/demo.h"

namespace q7n::test {

// The camera's sensor noise on a view: every channel of every pixel gets a normal deviate of
// standard deviation sigma, rounded and clamped, as the simulated camera adds it to its frames.
inline cv::Mat withNoise(const cv::Mat& view, double sigma, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    cv::Mat out = view.clone();
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) {
            cv::Vec3b& p = out.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c)
                p[c] = cv::saturate_cast<std::uint8_t>(std::nearbyint(p[c] + noise(random)));
        }
    return out;
}

class DemoJudgementTest : public ProgramTest {
protected:
    explicit DemoJudgementTest(sim::demo::DemoBoard demo)
        : board(std::move(demo)), nominal(drawBoard(board, sim::demo::BoardForm::Nominal)) {}

    void SetUp() override {
        prepareFilterChain();
        if (HasFatalFailure()) return;
        ProgramTest::SetUp();
        savedPrefs = gPreH;
        gPreH = NewHandleClear(kPrefersSize);
        iniSysConfig();
        applyDemoPreferences(board);
        savedWorld = gWorld;
        savedVDWorld = gVDWorld;
        gNowReTry = 0;
        Analysis = 0;
        inspection::registerObjectChecks();
        ASSERT_TRUE(buildDemoProgram(board, nominal, sim::demo::ProgramOptions{}));
    }
    void TearDown() override {
        gWorld = savedWorld;
        gVDWorld = savedVDWorld;
        clearProgram();
        resetMarkerTable();
        DisposeHandle(gPreH);
        gPreH = savedPrefs;
        ProgramTest::TearDown();
    }

    // The camera where the markers' aid moves it: the field's place on the real board.
    sim::demo::StagePos aided(const sim::demo::StagePos& cell) const {
        const cv::Point2d p =
            board.placement.place(cv::Point2d(double(cell.x), double(cell.y)), board.markers[0].centre);
        return sim::demo::StagePos{std::lround(p.x), std::lround(p.y)};
    }

    sim::demo::DemoBoard board;
    cv::Mat nominal;
    Handle savedPrefs = nullptr;
    GWorldPtr savedWorld = nullptr;
    GWorldPtr savedVDWorld = nullptr;
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
};

} // namespace q7n::test
