// The DOAL lighting and the RGB LED balance against the simulated machine: frames of the flip-flop
// camera sorted into the DOAL worlds whatever the phase, the phase recovered by picture after the
// simulator's skew switch, the on-demand worlds built once per pair, the balance converging on the
// simulator's light law (also past a refused command), and the RGB LED window driven by tags.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>

#include <chrono>
#include <cmath>

#include "camera/tests/doal_sim_fixture.h"
#include "checks/color/pool_jobs.h"
#include "checks/matching/pool_jobs.h"
#include "imaging/tasks/world_copies.h"
#include "ui/panels/rgb_led_window.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using Lines = std::vector<std::string>;

// The board picture: a grey ramp, so that every lighting shows as a plain factor per channel.
constexpr int kBoardW = 1024, kBoardH = 768;
// The stage position that puts the frame's centre on the picture's centre (R = 200).
constexpr sim::StagePoint kOverTheBoard{kBoardW / 2 * 500 / 200, kBoardH / 2 * 500 / 200};

// A 16-bit world's pixels as 5-bit B, G, R.
cv::Mat fiveBits(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect& b = (**pm).bounds;
    cv::Mat out(b.bottom - b.top, b.right - b.left, CV_8UC3);
    const auto* base = reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm));
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) {
            const unsigned char* p = base + y * GetPixRowBytes(pm) + 2 * x;
            const unsigned v = unsigned(p[0] << 8 | p[1]);
            out.at<cv::Vec3b>(y, x) = cv::Vec3b(UInt8(v & 31), UInt8((v >> 5) & 31), UInt8((v >> 10) & 31));
        }
    return out;
}

// The camera's frame of the board under per-channel light factors (red, green, blue), as 5-bit
// B, G, R.
cv::Mat expectedFrame(const cv::Mat& board, sim::StagePoint at, std::array<double, 3> f) {
    cv::Mat cut = sim::cutBoard(board, at, 200, 640, 480);
    for (auto it = cut.begin<cv::Vec3b>(); it != cut.end<cv::Vec3b>(); ++it)
        for (int c = 0; c < 3; ++c) {
            const double factor = f[std::size_t(2 - c)];
            const double x = factor == 1.0 ? (*it)[c] : std::nearbyint((*it)[c] * factor);
            (*it)[c] = UInt8(int(std::clamp(x, 0.0, 255.0)) >> 3);
        }
    return cut;
}

class DOALOnCamera : public DOALSimulatorTest {
protected:
    cv::Mat boardPicture = greyRamp(kBoardW, kBoardH, 40, 230);
    void SetUp() override {
        DOALSimulatorTest::SetUp();
        color::registerPoolJobs();
        matching::registerPoolJobs();
        stage = std::make_unique<sim::SimStage>(*board, kOverTheBoard);
        openCamera(boardPicture);
        // A ring of 16 frames: a grab slowed by a loaded test machine still takes the next frame,
        // so the pairs are not left to the retries alone.
        ASSERT_EQ(q7n::camera::currentDigitiser().setCameraParam(8, 16), noErr);
        gHasDOAL = 1;
        gHasSideLamp = 1;
        // White 150, DOAL 60 with the red side lamp at 200 in flip-flop: the DOAL-lit frame is
        // darker and red, the white-lit one grey.
        set_MAIN_PWM(150);
        set_DOAL_PWM(60);
        q7n::machine::setSideLampLevel255(200); // the lamp's level in 255 steps
    }
    std::array<double, 3> whiteLit() const { return {150 / 255.0, 150 / 255.0, 150 / 255.0}; }
    std::array<double, 3> doalLit() const { return {260 / 255.0, 60 / 255.0, 60 / 255.0}; }
    cv::Mat expected(std::array<double, 3> f) const { return expectedFrame(boardPicture, kOverTheBoard, f); }
    // One step of the live view: a fresh frame, then the DOAL step on it.
    void liveStep() {
        ASSERT_EQ(capture(), 1);
        ASSERT_EQ(GetDOALWorld(gVDWorld), 1);
    }
    // Live steps until one captures a pair an odd number of frames apart (a loaded machine may
    // make the camera skip frames); the steps taken.
    int separatedStep() {
        int steps = 0;
        do {
            liveStep();
            ++steps;
        } while (!q7n::camera::lastDOALPairSeparated() && steps < 6);
        EXPECT_TRUE(q7n::camera::lastDOALPairSeparated());
        return steps;
    }
    void expectSorted(const char* when) {
        EXPECT_EQ(cv::norm(fiveBits(gDOAL_Worlds[1]), expected(whiteLit()), cv::NORM_INF), 0.0) << when;
        EXPECT_EQ(cv::norm(fiveBits(gDOAL_Worlds[0]), expected(doalLit()), cv::NORM_INF), 0.0) << when;
        // Slot 3 is the DOAL frame turned grey: as dark as the DOAL light, far from the white-lit one.
        const cv::Scalar three = cv::mean(fiveBits(gDOAL_Worlds[3]));
        EXPECT_NEAR(three[0], three[2], 1.0) << when;
        EXPECT_LT(three[1], cv::mean(fiveBits(gDOAL_Worlds[1]))[1] * 0.8) << when;
    }
};

// Whatever the flip-flop's phase at the start, the measured phase sorts each pair: slot 1 the
// white-lit frame, slot 0 the DOAL-lit one, step after step.
TEST_F(DOALOnCamera, PairsSortWhateverTheStartParity) {
    for (bool skewed : {false, true}) {
        SCOPED_TRACE(skewed ? "skewed" : "as started");
        gPCI_CaptureCountFlag = -2;
        SwitchWorld(0);
        if (skewed) camera->skewDoalPhase();
        ASSERT_EQ(SetupDOALCaptureCount(), 1);
        ASSERT_GE(gPCI_CaptureCountFlag, 0);
        EXPECT_EQ(camera->doalLit(std::uint32_t(gPCI_CaptureCountFlag)), true)
            << "the flag is the parity of the DOAL-lit frames";
        EXPECT_EQ(gWantsWorld, 0);
        EXPECT_EQ(gDOAL_FF_Stat, 0);
        ASSERT_EQ(SwitchWorld(3), 1);
        // A loaded machine may make the camera skip frames so that a pair lies an even number of
        // frames apart (both frames lit alike); such a step says so, and only the others can sort.
        int separated = 0;
        for (int step = 0; step < 6 && separated < 3; ++step) {
            liveStep();
            if (!q7n::camera::lastDOALPairSeparated()) continue;
            ++separated;
            expectSorted("step");
        }
        EXPECT_EQ(separated, 3);
    }
}

// The skew switch thrown after the phase was measured: with the check by picture on, the first
// step recovers (logged and shown), and later pairs sort right without another recovery.
TEST_F(DOALOnCamera, SkewedPhaseRecoversByPicture) {
    ASSERT_EQ(SetupDOALCaptureCount(), 1);
    ASSERT_EQ(SwitchWorld(3), 1);
    separatedStep();
    expectSorted("measured");
    const SInt32 measured = gPCI_CaptureCountFlag;

    setDOALFlags(kDOALCheckByPic);
    setHS_DOALCheckMode(8);
    camera->skewDoalPhase();
    const int checks = separatedStep();
    EXPECT_EQ(gPCI_CaptureCountFlag, 1 - measured);
    ASSERT_EQ(messages, (std::vector<std::string>{"DOAL timing recoverd."}));
    const std::string log = logFolderText(root.path());
    EXPECT_NE(log.find("recover:flag:" + std::to_string(measured) + " cnt:"), std::string::npos) << log;
    expectSorted("recovered");
    int more = 0;
    for (int step = 0; step < 2; ++step) {
        more += separatedStep();
        expectSorted("after");
    }
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(getHS_DOALCheckMode(), 8 - checks - more) << "every step checked once";
}

// The mixed red world of a pair is built on the first ask and kept for the second; the next pair
// builds it again.
TEST_F(DOALOnCamera, MixedRedBuiltOncePerPair) {
    ASSERT_EQ(SetupDOALCaptureCount(), 1);
    ASSERT_EQ(SwitchWorld(8), 1);
    liveStep();
    GWorldPtr first = GetTargetWorld(8, 0);
    ASSERT_EQ(first, gDOAL_Worlds10[8]);
    // A mark in the camera-size slot shows whether the second ask builds again.
    PixMapHandle pm = GetGWorldPixMap(gDOAL_Worlds[8]);
    auto* p = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pm));
    p[0] = 0x80;
    p[1] = 0x1F;
    EXPECT_EQ(GetTargetWorld(8, 0), first);
    EXPECT_EQ(p[1], 0x1F) << "built a second time";
    liveStep();
    GetTargetWorld(8, 0);
    // The mark is gone: the next pair was mixed again. Its picture is not compared with the first
    // pair's: under load the simulated camera may hand a frame of the other phase, which the
    // phase recovery sorts out only on a later step.
    EXPECT_FALSE(p[0] == 0x80 && p[1] == 0x1F) << "the next pair builds again";
}

class RgbBalanceOnCamera : public DOALSimulatorTest {
protected:
    void SetUp() override {
        DOALSimulatorTest::SetUp();
        // The 1280 x 960 camera: its frame fills the board view at half scale, which the balance
        // measures; the board is larger than the frame. A bright board with a weaker green: the
        // balance ends near (133, 150, 133).
        constexpr int kW = 1600, kH = 1200;
        stage =
            std::make_unique<sim::SimStage>(*board, sim::StagePoint{kW / 2 * 500 / 200, kH / 2 * 500 / 200});
        cv::Mat picture = greyRamp(kW, kH, 235, 255);
        cv::Mat green = greyRamp(kW, kH, 190, 245);
        for (int y = 0; y < picture.rows; ++y)
            for (int x = 0; x < picture.cols; ++x)
                picture.at<cv::Vec3b>(y, x)[1] = green.at<cv::Vec3b>(y, x)[1];
        openCamera(picture, 2);
        gHasDOAL = gHasDOAL2 = gMMCBIs198_RGB = gHasSideLamp = 1;
        ASSERT_EQ(SwitchWorld(0), 0); // the RGB white light: side lamp steady, green and blue LEDs
        ASSERT_TRUE(board->output(sim::kSideLampOutput));
    }
};

// From levels (60, 200, 120) the balance reaches the band on the simulator's light law, though the
// first side-lamp level command is refused: the command channel reports it and the balance goes on
// with the next frame.
TEST_F(RgbBalanceOnCamera, ReachesTheBandPastARefusedCommand) {
    q7n::camera::applyRGBChannelLevel(0, 60);
    q7n::camera::applyRGBChannelLevel(1, 200);
    q7n::camera::applyRGBChannelLevel(2, 120);
    const std::size_t mark = sent().size();
    board->failCommand("PWM ", 2); // "command error in the motion controller"
    const auto t0 = std::chrono::steady_clock::now();
    const q7n::camera::AutoRGBResult r = q7n::camera::autoRGBOnCamera(nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(150)) << "no hang";
    EXPECT_TRUE(r.success) << r.error << " after " << r.iterations;
    EXPECT_TRUE(r.error.empty());
    const Lines lines = sentSince(mark);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "PWM 61,,,7");
    EXPECT_FALSE(alerts.empty()) << "the refused command is reported";
    ASSERT_EQ(capture(), 1);
    const auto f = q7n::camera::rgbFractionsOf(gWorld);
    for (double v : f) {
        EXPECT_GT(v, 0.495);
        EXPECT_LT(v, 0.505);
    }
    const auto lights = camera->lights().state();
    EXPECT_NEAR(lights.side, 133, 6);
    EXPECT_NEAR(lights.green, 150, 6);
    EXPECT_NEAR(lights.blue, 133, 6);
}

// The window, driven headless by tags: each control goes to the mapped light, Save stores the
// levels in the record.
TEST_F(RgbBalanceOnCamera, WindowSendsTheMappedCommands) {
    ensureApplication();
    q7n::camera::applyRGBChannelLevel(0, 100);
    q7n::camera::applyRGBChannelLevel(1, 150);
    q7n::camera::applyRGBChannelLevel(2, 160);
    q7n::camera::RgbLedLights model;
    panels::VuzoRGBLEDWindow window(model);
    QSlider* green = nullptr;
    QSlider* red = nullptr;
    QCheckBox* blueBox = nullptr;
    QPushButton* save = nullptr;
    for (QObject* o : window.findChildren<QObject*>()) {
        const int tag = o->property("tag").toInt();
        if (tag == 12) green = qobject_cast<QSlider*>(o);
        if (tag == 11) red = qobject_cast<QSlider*>(o);
        if (tag == 23) blueBox = qobject_cast<QCheckBox*>(o);
        if (tag == 2) save = qobject_cast<QPushButton*>(o);
    }
    ASSERT_TRUE(green && red && blueBox && save);
    EXPECT_TRUE(blueBox->isChecked());

    std::size_t mark = sent().size();
    green->setValue(0);
    blueBox->setChecked(false);
    red->setValue(77);
    EXPECT_EQ(sentSince(mark), (Lines{"O-22", "2PWM 0,,,7", "O-24", "PWM 77,,,7"}));

    save->click();
    EXPECT_EQ(prefs::read<SInt32>(kPrefSideLampLevel), 77);
    EXPECT_EQ(prefs::read<SInt32>(kPrefHMLGreenLevel), 0);

    // Save applied the levels again: the blue LED is on at 160 once more. With a blue side LED the
    // red slider drives it.
    EXPECT_EQ(gHML_BLUE_STAT, 1);
    gSideLedIsBlue = 1;
    mark = sent().size();
    red->setValue(90);
    EXPECT_EQ(sentSince(mark), (Lines{"2PWM ,90,,7"}));
    gSideLedIsBlue = 0;
}

} // namespace
} // namespace q7n::test
