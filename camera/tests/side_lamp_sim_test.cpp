// The side lamp on the simulated machine, switched as the machine's events and the lamps ask for
// it: for each controller board (the level in 255 steps by its "WPWM" or its "PWM" command, or in
// 16 steps on four outputs), each sequence of states and levels, the lines the board receives and
// whether the camera's next frame shows the fillets of the board in the lamp's red; and lamp two
// lighting the DOAL-lit frames once the DOAL flip-flop runs.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/doal_lighting.h"
#include "camera/doal_window.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "files/file_hooks.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "machine/calibration_port.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "machine/machine_events.h"
#include "machine/side_lamp.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "sim/board_scene.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using Lines = std::vector<std::string>;

// The boards: a generation-3 board with the "WPWM" command, the same without it (it never answers
// "EVER"), and an older board that takes the level on outputs 13 to 16. Each has a side lamp (word
// 20 bit 3) and no DOAL; the DOAL board is the first with the DOAL flip-flop (bit 7).
enum class Board { Wpwm, Pwm, Outputs, Doal };
sim::BoardProfile profileOf(Board b) {
    if (b == Board::Doal) return sim::mmcbProfile("T3-DOAL", "MMCB-T3-V1.05", 0x0088, 0);
    if (b == Board::Outputs) return sim::mmcbProfile("MMCB-4-SIDE", "MMCB-4AS VER2.02I", 0x0008, 0);
    sim::BoardProfile p = sim::mmcbProfile("T3-SIDE", "MMCB-T3-V1.05", 0x0008, 0);
    if (b == Board::Pwm) {
        p.name = "T3-SIDE-PWM";
        p.everReply.clear();
    }
    return p;
}
const char* nameOf(Board b) {
    if (b == Board::Doal) return "DOAL board";
    return b == Board::Wpwm ? "WPWM board" : b == Board::Pwm ? "PWM board" : "16-step board";
}

// The board under the camera: rows of chip joints on green solder mask, each a flat tinned pad and
// the fillet that climbs from it to the terminal, from 32 to 60 degrees, every 60 x 50 pixels. None
// of these boards has the RGB LEDs, so the side lamp is the low ring these slopes mirror.
constexpr int kSceneW = 1600, kSceneH = 1200;
sim::BoardScene jointRows() {
    sim::BoardScene scene(kSceneW, kSceneH, sim::material::kSolderMask);
    for (int y = 10; y + 30 < kSceneH; y += 50)
        for (int x = 10; x + 50 < kSceneW; x += 60) {
            scene.fillRect(cv::Rect(x, y, 24, 20), sim::material::kPad);
            scene.fillRamp(
                cv::RotatedRect(cv::Point2f(float(x) + 31.f, float(y) + 10.f), cv::Size2f(14, 20), 0),
                sim::material::kFillet, 60, 32, 180);
        }
    return scene;
}
// The stage position whose frame lies in the middle of the board.
constexpr sim::StagePoint kCentre{kSceneW / 2 * 500 / 200, kSceneH / 2 * 500 / 200};

std::string tempName(const std::string& what) {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-sidelamp-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + what))
        .string();
}

class SideLampOnTheSimulator : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        ::tvRect = Rect{20, 20, 500, 660};
        tvRect2 = Rect{20, 20, 500, 660};
        hooks::Hooks<files::MainWindowFileHooks>::get().showMessageLine = [](std::string_view) {};
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        machine::resetSideLampState();
        ASSERT_TRUE(sim::writeScene(jointRows(), albedo, surface));
    }
    void TearDown() override {
        closeSimulatedCameraPath();
        camera.reset();
        stage.reset();
        machine::resetSideLampState();
        std::filesystem::remove(albedo);
        std::filesystem::remove(surface);
        SimulatedBoardTest::TearDown();
    }

    // The machine with the board identified as the system identifies it and the camera over the
    // joints.
    void machineWith(Board b) {
        start(profileOf(b));
        ASSERT_EQ(getControlerType(), 2);
        ASSERT_EQ(gHasSideLamp, 1);
        stage = std::make_unique<sim::SimStage>(*board, kCentre);
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 0;
        o.boardImagePath = albedo;
        o.boardSurfacePath = surface;
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_TRUE(cameraPathOpen());
    }

    // The share of the frame in which red stands out, after two grabs: the second was lit after
    // every command sent so far.
    double redShare() {
        EXPECT_EQ(capture(), 1);
        EXPECT_EQ(capture(), 1);
        return frameRedShare();
    }
    double frameRedShare() const {
        PixMapHandle pm = GetGWorldPixMap(gVDWorld);
        const Rect b = (**pm).bounds;
        long red = 0, all = 0;
        for (int v = b.top; v < b.bottom; ++v)
            for (int h = b.left; h < b.right; ++h) {
                const UInt8* a = pixelAddress(pm, h, v);
                const UInt32 px = (**pm).pixelSize == 16 ? _16to32(short(load16(a))) : load32(a);
                const int r = int((px >> 16) & 0xFF), g = int((px >> 8) & 0xFF);
                if (r > g + 40) ++red;
                ++all;
            }
        return all ? double(red) / double(all) : 0.0;
    }

    std::string albedo = tempName(".png"), surface = tempName("-surface.png"), socket = tempName(".sock");
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    hooks::Hooks<camera::PictureGrabHooks>::Scoped grabScope;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped mainWindowScope;
    hooks::Hooks<machine::MachineEventHooks>::Scoped eventScope;
    hooks::Hooks<machine::CalibrationPort>::Scoped calibrationScope;
    hooks::Hooks<camera::DOALWindowHooks>::Scoped doalWindowScope;
    // The lights as the board powers on: the white LED lit, the DOAL and its flip-flop off.
    ScopedValue<SInt32> whiteOn{gWLED_Stat, 1};
    ScopedValue<SInt32> doalOff{gDOAL_Stat, 0};
    ScopedValue<SInt32> flipFlopOff{gDOAL_FF_Stat, 0};
    ScopedValue<Rect> savedTvRect{::tvRect, ::tvRect};
    ScopedValue<Rect> savedTvRect2{tvRect2, tvRect2};
};

// One call as the machine's events and the lamps make it, and the lines the board receives for it.
struct Step {
    enum Kind { Switch, Level, Preference } kind;
    long value;
    Lines sent;
};
Step lamp(long state, Lines sent) {
    return {Step::Switch, state, std::move(sent)};
}
Step level(long v, Lines sent) {
    return {Step::Level, v, std::move(sent)};
}
Step preference(long v) {
    return {Step::Preference, v, {}};
}

struct Sequence {
    const char* name;
    Board board;
    SInt32 preference; // the operator's level when the machine starts
    std::vector<Step> steps;
    bool red; // the frame after the last step shows the fillets in the lamp's red
};

const Lines kSteady = {"O-12", "O11"};
const Lines kFlipFlop = {"O-11", "O12"};
const Lines kOff = {"O-11", "O-12"};

const Sequence kSequences[] = {
    // 255 steps by "WPWM".
    {"steady at 200", Board::Wpwm, 200, {lamp(1, {"WPWM 200,,,,,,,", "O-12", "O11"})}, true},
    {"steady twice: the second sends nothing",
     Board::Wpwm,
     200,
     {lamp(1, {"WPWM 200,,,,,,,", "O-12", "O11"}), lamp(1, {})},
     true},
    {"steady at 0: lit but dark", Board::Wpwm, 0, {lamp(1, {"WPWM 0,,,,,,,", "O-12", "O11"})}, false},
    {"flip-flop: lamp two waits for the DOAL flip-flop",
     Board::Wpwm,
     200,
     {lamp(2, {"WPWM 200,,,,,,,", "O-11", "O12"})},
     false},
    {"steady, then flip-flop: the level already sent is not sent again",
     Board::Wpwm,
     200,
     {lamp(1, {"WPWM 200,,,,,,,", "O-12", "O11"}), lamp(2, kFlipFlop)},
     false},
    {"off before any switch", Board::Wpwm, 200, {lamp(0, kOff)}, false},
    {"steady, off, steady: the level is not sent again",
     Board::Wpwm,
     200,
     {lamp(1, {"WPWM 200,,,,,,,", "O-12", "O11"}), lamp(0, kOff), lamp(1, kSteady)},
     true},
    {"a new level of the operator goes out with the next switch",
     Board::Wpwm,
     200,
     {lamp(1, {"WPWM 200,,,,,,,", "O-12", "O11"}), lamp(0, kOff), preference(90),
      lamp(1, {"WPWM 90,,,,,,,", "O-12", "O11"})},
     true},
    {"a level set by the lamps, then the same level: sent once",
     Board::Wpwm,
     200,
     {lamp(1, {"WPWM 200,,,,,,,", "O-12", "O11"}), level(120, {"WPWM 120,,,,,,,"}), level(120, {})},
     true},
    {"a level of 0 set by the lamps darkens the steady lamp",
     Board::Wpwm,
     200,
     {lamp(1, {"WPWM 200,,,,,,,", "O-12", "O11"}), level(0, {"WPWM 0,,,,,,,"})},
     false},
    // 255 steps by "PWM".
    {"steady at 120", Board::Pwm, 120, {lamp(1, {"PWM 120,,,7", "O-12", "O11"})}, true},
    {"off after steady", Board::Pwm, 120, {lamp(1, {"PWM 120,,,7", "O-12", "O11"}), lamp(0, kOff)}, false},
    // 16 steps: the four bits of the level on outputs 13 to 16, lowest first.
    {"steady at 9", Board::Outputs, 9, {lamp(1, {"O13", "O-14", "O-15", "O16", "O-12", "O11"})}, true},
    {"steady at 9, then 9 again from the lamps: sent once",
     Board::Outputs,
     9,
     {lamp(1, {"O13", "O-14", "O-15", "O16", "O-12", "O11"}), level(9, {})},
     true},
    {"a level above 15 is taken as 15",
     Board::Outputs,
     9,
     {lamp(1, {"O13", "O-14", "O-15", "O16", "O-12", "O11"}), level(200, {"O13", "O14", "O15", "O16"})},
     true},
    {"steady at 0: lit but dark",
     Board::Outputs,
     0,
     {lamp(1, {"O-13", "O-14", "O-15", "O-16", "O-12", "O11"})},
     false},
    {"flip-flop at 9", Board::Outputs, 9, {lamp(2, {"O13", "O-14", "O-15", "O16", "O-11", "O12"})}, false},
};

// One machine a board; each sequence starts as the application starts, the lamp's outputs off as
// the board powers on.
TEST_F(SideLampOnTheSimulator, EachSequenceSendsItsLinesAndLightsItsFrame) {
    for (Board b : {Board::Wpwm, Board::Pwm, Board::Outputs}) {
        SCOPED_TRACE(nameOf(b));
        machineWith(b);
        if (HasFatalFailure()) return;
        for (const Sequence& s : kSequences) {
            if (s.board != b) continue;
            SCOPED_TRACE(s.name);
            machine::resetSideLampState();
            for (int output : {11, 12, 13, 14, 15, 16}) board->setOutput(output, false);
            camera->lights().setSideLevel(0);
            prefs::write<SInt32>(kPrefSideLampLevel, s.preference);
            EXPECT_LT(redShare(), 0.001) << "no fillet is red before the lamp is switched";
            for (const Step& step : s.steps) {
                const std::size_t mark = sent().size();
                if (step.kind == Step::Switch) machine::setSideLamp(step.value);
                if (step.kind == Step::Level) machine::setSideLampLevel(step.value);
                if (step.kind == Step::Preference)
                    prefs::write<SInt32>(kPrefSideLampLevel, SInt32(step.value));
                const Lines all = sent();
                EXPECT_EQ(Lines(all.begin() + std::ptrdiff_t(mark), all.end()), step.sent)
                    << "after the call with " << step.value;
            }
            const double share = redShare();
            if (s.red)
                EXPECT_GT(share, 0.05) << "the fillets, a tenth of the board, show the lamp's red";
            else
                EXPECT_LT(share, 0.001);
        }
        TearDown();
        SetUp();
    }
}

// Lamp two in flip-flop with the DOAL: once the DOAL flip-flop runs, the DOAL-lit frames show the
// fillets in the lamp's red, the white-lit ones do not.
TEST_F(SideLampOnTheSimulator, LampTwoLightsTheDOALLitFramesOfTheFlipFlop) {
    machineWith(Board::Doal);
    if (HasFatalFailure()) return;
    prefs::write<SInt32>(kPrefSideLampLevel, 200);
    std::size_t mark = sent().size();
    machine::setSideLamp(2);
    Lines all = sent();
    EXPECT_EQ(Lines(all.begin() + std::ptrdiff_t(mark), all.end()),
              (Lines{"WPWM 200,,,,,,,", "O-11", "O12"}));
    mark = all.size();
    camera::doalOnSequence();
    all = sent();
    EXPECT_EQ(Lines(all.begin() + std::ptrdiff_t(mark), all.end()), (Lines{"O-20", "O21"}));
    // A loaded machine may make the camera skip a frame: grab until both lightings were seen.
    bool sawRed = false, sawPlain = false;
    for (int i = 0; i < 12 && !(sawRed && sawPlain); ++i) {
        ASSERT_EQ(capture(), 1);
        const double share = frameRedShare();
        if (share > 0.05) sawRed = true;
        if (share < 0.001) sawPlain = true;
    }
    EXPECT_TRUE(sawRed) << "a DOAL-lit frame";
    EXPECT_TRUE(sawPlain) << "a white-lit frame";
}

} // namespace
} // namespace q7n::test
