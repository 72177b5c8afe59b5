// The automatic camera calibration on the simulated machine: the controller board on its
// pseudo-terminal and the FireWire camera over a card in front of it, opened through the system's
// own camera path. The loops run as a machine without the panel runs them, on their own meter; the
// only stand-in is a panel that counts the readings the loops ask for.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "calibration/fw_calib_auto.h"
#include "calibration/temp_gain.h"
#include "camera/camera_kind.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "camera/vd_video.h"
#include "files/file_hooks.h"
#include "files/variation_menu.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/date_wrappers.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/memory.h"
#include "sim/board_profiles.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using calibration::FWCalibLoops;

std::string calibTempName(const std::string& what) {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-autocalib-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + what))
        .string();
}

// The loops on their own meter, counting the readings they take.
class CountingLoops : public FWCalibLoops {
public:
    float doCalib() override {
        ++readings;
        last = FWCalibLoops::doCalib();
        return last;
    }
    int readings = 0;
    float last = 0;
};

// A card of one colour (8-bit red, green, blue) as big as the simulated board.
cv::Mat greyCard(int r, int g, int b) {
    return cv::Mat(3072, 4096, CV_8UC3, cv::Scalar(b, g, r));
}

class AutoCalibrationOnTheSimulator : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        std::memcpy(savedConfig.data(), myConfig, sizeof myConfig);
        setStdConfig();
        // The starting live view, which the board world's half-scale frame fills.
        ::tvRect = Rect{20, 20, 260, 340};
        tvRect2 = Rect{20, 20, 260, 340};
        hooks::Hooks<files::MainWindowFileHooks>::get().showMessageLine = [](std::string_view) {};
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        // The frames stay as bright as the camera makes them while the calibration looks at them.
        prefs::write<SInt32>(kPrefFWDarkLevel, 100);
        prefs::write<SInt32>(kPrefFWGainOverPercent, 30);
        machine::resetSideLampState();
        calibration::resetTempGainState();
    }
    void TearDown() override {
        closeSimulatedCameraPath();
        camera.reset();
        stage.reset();
        machine::resetSideLampState();
        calibration::resetTempGainState();
        std::memcpy(myConfig, savedConfig.data(), sizeof myConfig);
        std::filesystem::remove(cardPath);
        SimulatedBoardTest::TearDown();
    }

    // The machine of `profile` with the camera over `picture`.
    void machineWith(const sim::BoardProfile& profile, const cv::Mat& picture, sim::SimCameraOptions o = {}) {
        start(profile);
        // The board identified as the system identifies it: its lamps and their steps.
        ASSERT_EQ(getControlerType(), 2);
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{5000, 4000});
        ASSERT_TRUE(writePicture(cardPath, picture));
        o.socketPath = socket;
        o.boardImagePath = cardPath.string();
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_NE(gVideo, nullptr);
        gWLED_Stat = 1;
        gDOAL_Stat = gDOAL_FF_Stat = gHML_GREEN_STAT = gHML_BLUE_STAT = 0;
        gWLED_PWM0 = gDOAL_PWM0 = -1;
    }
    void machineWith(const char* profile, const cv::Mat& picture, sim::SimCameraOptions o = {}) {
        const sim::BoardProfile* p = sim::findBoardProfile(profile);
        ASSERT_NE(p, nullptr) << profile;
        machineWith(*p, picture, o);
    }
    // The format-0 camera whose gain doubles every 192 units: a law the lightness loop's steps
    // converge on. Its noise, as a real sensor's, lets the mean of the 16-bit frame fall between
    // the 5-bit levels of a flat card.
    static sim::SimCameraOptions gentleGain() {
        sim::SimCameraOptions o;
        o.format = 0;
        o.gainDoubling = 192;
        o.noise = 4;
        return o;
    }
    std::uint32_t reg(std::uint32_t offset) const { return camera->registerValue(offset); }
    // The side-lamp level at which the simulator's light law shows a grey card of `albedo` with
    // the mean `mean` in `channel` (0 red, 2 blue) after the colour pick the adjustment measures
    // through (twice the channel's excess over the larger of the two others), the other lights as
    // the board holds them now.
    long levelForMean(int albedo, int channel, double mean) const {
        sim::LightState s = camera->lights().state();
        s.sideOn = true;
        const double exposure = sim::exposureFactor(0, reg(0x820), reg(0x81C), 192);
        long best = 1;
        double bestError = 1e9;
        for (int level = 1; level <= 255; ++level) {
            s.side = level;
            const auto f = sim::lightFactors(s);
            const double c = albedo * f[std::size_t(channel)] * exposure, o1 = albedo * f[1] * exposure,
                         o2 = albedo * f[std::size_t(2 - channel)] * exposure;
            const double seen = std::clamp(2 * c - o1 - o2 - std::fabs(o1 - o2), 0.0, 255.0);
            if (std::fabs(seen - mean) < bestError) {
                bestError = std::fabs(seen - mean);
                best = level;
            }
        }
        return best;
    }
    std::string logText() const {
        std::ifstream in(root.path() / "Library/Logs" / kLogFileName);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The lightness x 256 the loops read now.
    static long reading(CountingLoops& loops) {
        gVideo->flushVDBuffer();
        for (int i = 0; i < 2; ++i) gVideo->CaptureCapture();
        return long(loops.doCalib());
    }

    TempRoot root;
    std::array<SInt32, kMyConfigWords> savedConfig{};
    std::string socket = calibTempName(".sock");
    std::filesystem::path cardPath = calibTempName(".png");
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped mainWindowScope;
    ScopedValue<SInt32> whiteStat{gWLED_Stat, gWLED_Stat};
    ScopedValue<SInt32> doalStat{gDOAL_Stat, gDOAL_Stat};
    ScopedValue<SInt32> flipFlopStat{gDOAL_FF_Stat, gDOAL_FF_Stat};
    ScopedValue<SInt32> greenStat{gHML_GREEN_STAT, gHML_GREEN_STAT};
    ScopedValue<SInt32> blueStat{gHML_BLUE_STAT, gHML_BLUE_STAT};
    ScopedValue<SInt32> whiteSent{gWLED_PWM0, gWLED_PWM0};
    ScopedValue<SInt32> doalSent{gDOAL_PWM0, gDOAL_PWM0};
    ScopedValue<Boolean> flipFlopMode{gSideLampFF_Mode, gSideLampFF_Mode};
    ScopedValue<SInt32> idleBlock{full_block_timer_idle, 0};
    ScopedValue<Rect> savedTvRect{::tvRect, ::tvRect};
    ScopedValue<Rect> savedTvRect2{tvRect2, tvRect2};
    ScopedValue<bool> calibOpen{gFWCalibOpened, true};
    ScopedValue<SInt32> standardShutter{calibration::gShutterSpeed, 1};
    ScopedValue<SInt32> secondShutter{calibration::gShutterSpeed2, 1};
    ScopedValue<SInt32> settleWait{calibration::gShutterBegin, 0};
    ScopedValue<SInt32> sheet{gShutterSpeedTempSheet, 0};
};

TEST_F(AutoCalibrationOnTheSimulator, LightnessComesToMidScaleOnAFireWireCamera) {
    struct Case {
        const char* what;
        int grey;
        long startGain;
        bool gainMoves;
    };
    const Case cases[] = {
        {"a dark card from gain 10", 80, 10, true},
        {"a darker card from gain 10", 60, 10, true},
        // 128 at the power-on gain reads 128.5: already within the tolerance.
        {"a card already at mid-scale", 128, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(machineWith("MMCB-198", greyCard(c.grey, c.grey, c.grey), gentleGain()));
        ASSERT_EQ(isFWVideo, 1);
        gVideo->setVDRealGain(c.startGain);
        calibration::gShutterSpeed = 0;
        CountingLoops loops;
        const short gain = loops.AutoLightness();
        EXPECT_EQ(long(gain), gVideo->getVDRealGain());
        EXPECT_EQ(gain != c.startGain, c.gainMoves) << gain;
        // The gain loop reads at most 8 times on this camera; the brightness trim after it 5.
        EXPECT_LE(loops.readings, 8 + 5);
        CountingLoops check;
        EXPECT_LT(std::labs(reading(check) - 0x8000), 417) << "gain " << gain;
        // The first automatic lightness remembers the standard row shutter.
        EXPECT_EQ(prefs::read<SInt32>(kPrefRowShutter), calibration::gShutterSpeed);
        TearDown();
        SetUp();
    }
}

TEST_F(AutoCalibrationOnTheSimulator, ACameraThatAnswersNoRangeKeepsItsValues) {
    ASSERT_NO_FATAL_FAILURE(machineWith("MMCB-198", greyCard(80, 80, 80), gentleGain()));
    gVideo->setVDRealGain(10);
    const std::uint32_t gainBefore = reg(0x820), brightnessBefore = reg(0x800);
    camera->setUnplugged(true);
    CountingLoops loops;
    EXPECT_EQ(loops.AutoLightness(), 0);
    EXPECT_EQ(loops.AutoLightness(0x8000, 10), 0);
    camera->setUnplugged(false);
    EXPECT_EQ(reg(0x820), gainBefore);
    EXPECT_EQ(reg(0x800), brightnessBefore);
    EXPECT_NE(logText().find("AutoLightness: no gain range"), std::string::npos);
}

TEST_F(AutoCalibrationOnTheSimulator, LightnessToAStoredTargetFindsTheGainThatGivesIt) {
    ASSERT_NO_FATAL_FAILURE(machineWith("MMCB-198", greyCard(80, 80, 80), gentleGain()));
    // The lightness the card shows at gain 100, then found again from a gain far below.
    gVideo->setVDRealGain(100);
    CountingLoops probe;
    const long target = reading(probe);
    CountingLoops loops;
    const short gain = loops.AutoLightness(UInt16(target), 40);
    EXPECT_NEAR(gain, 100, 3);
    EXPECT_EQ(long(gain), gVideo->getVDRealGain());
    EXPECT_LE(loops.readings, 2 + 16);
}

TEST_F(AutoCalibrationOnTheSimulator, WhiteBalanceBringsRedAndBlueToGreen) {
    sim::SimCameraOptions o = gentleGain();
    o.whiteBalance = true;
    struct Case {
        const char* what;
        int r, g, b;
        bool reset;
    };
    const Case cases[] = {
        {"a warm card from mid-scale", 140, 128, 112, true},
        {"a cold card from the camera's own levels", 110, 128, 146, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(machineWith("MMCB-198", greyCard(c.r, c.g, c.b), o));
        CountingLoops loops;
        loops.AutoWhiteBarance(c.reset);
        CountingLoops check;
        reading(check);
        const calibration::CalibMeter& m = check.calibMeter();
        EXPECT_NEAR(m._red, m._green, 5);
        EXPECT_NEAR(m._blue, m._green, 5);
        // Two readings a pass, at most 7 passes on this camera.
        EXPECT_LE(loops.readings, 14);
        TearDown();
        SetUp();
    }
}

TEST_F(AutoCalibrationOnTheSimulator, TheSecondShutterKeepsTheLightnessUnderTheSheet) {
    ASSERT_NO_FATAL_FAILURE(machineWith("MMCB-198", greyCard(120, 120, 120), gentleGain()));
    CountingLoops loops;
    gVideo->setVDRealGain(loops.AutoLightness());
    const long target = reading(loops);
    long start = 0;
    ASSERT_EQ(gVideo->GetRowShutter(&start), 0);
    const long found = loops.GetSecondShutter(UInt16(target), 190);
    EXPECT_EQ(gShutterSpeedTempSheet, 0);
    EXPECT_GT(found, start) << "a brighter sheet wants a shorter shutter";
    long now = 0;
    ASSERT_EQ(gVideo->GetRowShutter(&now), 0);
    EXPECT_EQ(now, found);
    // The simulator's exposure law: the sheet's 190 % under the shutter found sits within one step
    // of the search (65536 / (range / 100)) of mid-scale.
    long lo = 0, hi = 0;
    gVideo->getMinMaxValue(kRegShutterInquiry, &lo, &hi);
    const double step = 65536.0 / double((hi - lo) / 100);
    const std::uint32_t g = reg(0x820) & 0xFFF;
    const double ratio = sim::exposureFactor(0, g, std::uint32_t(found), 192) /
                         sim::exposureFactor(0, g, std::uint32_t(start), 192);
    EXPECT_LT(std::fabs(double(target) * 1.9 * ratio - 0x8000), step);
}

TEST_F(AutoCalibrationOnTheSimulator, AShutterRangeTooNarrowForAStepKeepsTheShutter) {
    sim::SimCameraOptions o = gentleGain();
    o.shutterSpan = 50;
    ASSERT_NO_FATAL_FAILURE(machineWith("MMCB-198", greyCard(120, 120, 120), o));
    long start = 0;
    ASSERT_EQ(gVideo->GetRowShutter(&start), 0);
    CountingLoops loops;
    for (short level : {short(190), short(230), short(70)}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(loops.GetSecondShutter(0x8000, level), start);
        EXPECT_EQ(long(reg(0x81C) & 0xFFF), start);
        EXPECT_EQ(gShutterSpeedTempSheet, 0);
    }
    EXPECT_EQ(loops.readings, 0);
    EXPECT_NE(logText().find("GetSecondShutter: shutter range"), std::string::npos);
}

TEST_F(AutoCalibrationOnTheSimulator, ARowShutterCameraPinnedAtTopGainLengthensItsShutter) {
    // A black card: no gain is ever enough, so the loop runs out of shutter changes.
    ASSERT_NO_FATAL_FAILURE(machineWith("MMCB-198", greyCard(0, 0, 0), gentleGain()));
    struct MessageLine : model::BoardDisplay {
        void drawMsg(std::string_view text) override { message = text; }
        std::string message;
    } line;
    model::showBoardIn(&line);
    ScopedValue<SInt32> usb3{isUSB3Video, 17};
    long start = 0;
    ASSERT_EQ(gVideo->GetRowShutter(&start), 0);
    CountingLoops loops;
    loops.AutoLightness();
    long now = 0;
    ASSERT_EQ(gVideo->GetRowShutter(&now), 0);
    EXPECT_EQ(now, start - 16 * 50);
    EXPECT_GE(now, 250);
    model::stopShowingBoardIn(&line);
    EXPECT_EQ(line.message, "Shutter speed was set up with " + std::to_string(now) + ".");
}

// The 198 board with a side lamp of 255 steps and no RGB LEDs.
sim::BoardProfile sideLampMachine() {
    sim::BoardProfile p = *sim::findBoardProfile("MMCB-198");
    p.name = "198-SIDE";
    p.parameters = sim::mmcbParameters(0x0108, 0, "198");
    return p;
}

TEST_F(AutoCalibrationOnTheSimulator, TheSideLampFindsItsLevel) {
    struct Case {
        const char* what;
        SInt32 usb3;
        bool blueLamp;
        int r, g, b;
    };
    const Case cases[] = {
        {"a red lamp on a FireWire camera", 0, false, 100, 100, 100},
        {"a red lamp on a USB 3 camera", 4, false, 100, 100, 100},
        {"a blue lamp aims the blue mean", 0, true, 100, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(machineWith(sideLampMachine(), greyCard(c.r, c.g, c.b), gentleGain()));
        ASSERT_NE(gHasSideLamp, 0);
        ScopedValue<SInt32> usb3{isUSB3Video, c.usb3};
        camera->lights().setSideLampBlue(c.blueLamp);
        prefs::write<SInt32>(kPrefSideLedIsBlue, c.blueLamp ? 1 : 0);
        prefs::write<SInt32>(kPrefSideLampLevel, 8);
        CountingLoops loops;
        loops.AutoSideLamp();
        const long level = prefs::read<SInt32>(kPrefSideLampLevel);
        EXPECT_NEAR(level, levelForMean(100, c.blueLamp ? 2 : 0, 128), 2);
        EXPECT_EQ(machine::getSideLampOnOff(), 0) << "the lamp goes off after";
        EXPECT_EQ(camera->lights().state().side, level);
        TearDown();
        SetUp();
    }
}

TEST_F(AutoCalibrationOnTheSimulator, ASwingingLampEndsOnItsResonanceCount) {
    ASSERT_NO_FATAL_FAILURE(machineWith(sideLampMachine(), greyCard(100, 100, 100), gentleGain()));
    ScopedValue<SInt32> usb3{isUSB3Video, 8};
    // Started close to its level, the lamp swings across the target at every new level.
    const long steady = levelForMean(100, 0, 128);
    camera->lights().setSideSwing(8);
    prefs::write<SInt32>(kPrefSideLampLevel, SInt32(steady - 3));
    CountingLoops loops;
    loops.AutoSideLamp();
    EXPECT_NE(logText().find("resonanceCnt over 10:diff:"), std::string::npos);
    // Stopped by the count, well before the 64 passes of a lamp that never reaches its target.
    EXPECT_LT(loops.readings, 64);
    // Where it stops lies within the lamp's swing of the level a steady lamp would take.
    EXPECT_NEAR(prefs::read<SInt32>(kPrefSideLampLevel), steady, 8);
}

// The scheduled calibration on a fake clock, with a camera in front that no loop can adjust and no
// controller line: what it decides and what it leaves.
class ScheduledCalibration : public ::testing::Test {
protected:
    void SetUp() override {
        gPreH = NewHandleClear(kPrefersSize);
        prefs::write<SInt32>(kPrefFWCalibAutoLight, 1);
        prefs::write<SInt32>(kPrefFWCalibMinuteStr, 1440);
        prefs::write<UInt8>(kPrefCalibOptionFlags, kCalibLogFlag);
        model::resetProgramState();
    }
    void TearDown() override {
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        Debug_Close();
    }
    static UInt32 now() {
        UInt32 t = 0;
        xGetDateTime(&t);
        return t;
    }
    static UInt32 nextTime() { return prefs::read<UInt32>(kPrefFWCalibNextTime); }
    std::string logText() const {
        std::ifstream in(root.path() / "Library/Logs" / kLogFileName);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempRoot root;
    FakeClock clock;
    VDVideo bare;
    ScopedValue<VDVideo*> front{gVideo, &bare};
    ScopedValue<SInt32> count{calibration::gCalibCount4NC, 0};
    ScopedValue<SInt32> idleBlock{full_block_timer_idle, 0};
    ScopedValue<Handle> prefsHandle{gPreH, nullptr};
};

TEST_F(ScheduledCalibration, WithoutACalibrationPlaceItNeverRunsButKeepsItsTime) {
    EXPECT_EQ(calibration::FWAutoCalib(1), 1);
    const UInt32 first = nextTime();
    EXPECT_EQ(first, now() + 1440u * 60u);
    // Not due yet: nothing moves.
    clock.advanceSeconds(600);
    EXPECT_EQ(calibration::FWAutoCalib(1), 1);
    EXPECT_EQ(nextTime(), first);
    // Due again: the next time moves by the interval once more, still without a run.
    clock.advanceSeconds(1440 * 60);
    EXPECT_EQ(calibration::FWAutoCalib(1), 1);
    EXPECT_EQ(nextTime(), now() + 1440u * 60u);
    EXPECT_EQ(full_block_timer_idle, 0);
    EXPECT_EQ(logText().find("FWAutoCalib::EXEC"), std::string::npos);
    EXPECT_NE(logText().find("FWAutoCalib::"), std::string::npos);
}

TEST_F(ScheduledCalibration, AFailedMoveWaitsForTheNextInterval) {
    prefs::write<SInt32>(kPrefCalibPosX, 12000);
    prefs::write<SInt32>(kPrefCalibPosY, 8000);
    EXPECT_EQ(calibration::FWAutoCalib(1), 0);
    const UInt32 planned = nextTime();
    EXPECT_EQ(planned, now() + 1440u * 60u);
    clock.advanceSeconds(60);
    EXPECT_EQ(calibration::FWAutoCalib(1), 1) << "no retry before the interval";
    EXPECT_EQ(nextTime(), planned);
    // A call that is not due-only tries at once.
    EXPECT_EQ(calibration::FWAutoCalib(0), 0);
    EXPECT_EQ(full_block_timer_idle, 0);
}

TEST_F(ScheduledCalibration, ACalibrationDueWhileCellsCannotBeArrangedWaitsForThem) {
    // An object still at its NC placement point: the cells cannot be arranged.
    OBJ** nc = newObj();
    (**nc).rect = Rect{230, 305, 250, 335};
    (**nc).flags = kObjFlagPlacementPoint;
    ASSERT_FALSE(files::possibleAutoDeal());
    EXPECT_EQ(calibration::FWAutoCalib(1), 1);
    EXPECT_EQ(calibration::gCalibCount4NC, 1);
    // Due again while the cells still cannot be arranged: the run waits, its time stays.
    clock.advanceSeconds(1441 * 60);
    const UInt32 waiting = nextTime();
    EXPECT_EQ(calibration::FWAutoCalib(1), 1);
    EXPECT_EQ(nextTime(), waiting);
    EXPECT_EQ(calibration::gCalibCount4NC, 1);
    // Arranged: the waiting calibration runs at the next call.
    (**nc).flags = 0;
    EXPECT_EQ(calibration::FWAutoCalib(1), 1);
    EXPECT_EQ(nextTime(), now() + 1440u * 60u);
    EXPECT_EQ(calibration::gCalibCount4NC, 1);
}

// The full sequence for a camera the loops cannot adjust: the program's sets keep what they hold.
TEST_F(ScheduledCalibration, ACameraThatCannotBeAdjustedLeavesTheSetsAlone) {
    std::array<SInt32, kMyConfigWords> saved{};
    std::memcpy(saved.data(), myConfig, sizeof myConfig);
    for (int n = 1; n <= 8; ++n) {
        calibration::TempGain set = calibration::userTempGain(n);
        set.gain = 70 + n;
        set.mylightness = UInt16(n % 2 == 0 ? 30000 : 0);
        calibration::storeUserTempGain(n, set);
    }
    std::array<SInt32, kMyConfigWords> before{};
    std::memcpy(before.data(), myConfig, sizeof myConfig);
    // The panel's count of objects per set: every set is used.
    struct EverySetUsed : CountingLoops {
        long useN(int) override { return 1; }
    } loops;
    loops.FWAutoCalib();
    EXPECT_EQ(std::memcmp(before.data(), myConfig, sizeof myConfig), 0);
    std::memcpy(myConfig, saved.data(), sizeof myConfig);
}

} // namespace
} // namespace q7n::test
