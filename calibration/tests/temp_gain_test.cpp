// The temporary camera and lighting sets: the scale conversion between camera kinds, and the sets
// applied on the simulated machine (its controller board on the pseudo-terminal and the FireWire
// camera through the system's own camera path), with the lines the board receives and the values
// the camera's registers take.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "calibration/calibration_registration.h"
#include "calibration/temp_gain.h"
#include "camera/camera_kind.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "camera/vd_video.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/take_pictures.h"
#include "files/file_hooks.h"
#include "inspection/fillet/calibration_port.h"
#include "machine/calibration_port.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "machine/machine_events.h"
#include "machine/side_lamp.h"
#include "machine/tests/simulated_board_fixture.h"
#include "machine/wanted_world.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/memory.h"
#include "sim/board_profiles.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using calibration::TempGain;
using Lines = std::vector<std::string>;

TEST(TempGainScale, ConvertsBetweenCameraKinds) {
    struct Case {
        const char* what;
        UInt8 kind;
        SInt32 board;
        UInt32 flag;
        SInt32 gain, sharp, satu;
        SInt32 wantGain, wantSharp, wantSatu;
        UInt32 wantFlag;
        bool result;
    };
    // Flag 0x0008 marks the kind-3 scale and 0x0010 the kind-4 scale; neither means the base
    // scale. Into kind 3, gain 0 becomes 2048 and sharpness 64 becomes 64 / 32 = 2, with
    // saturation kept. On the way back 2058 is 10 above the offset and gives 1, while 100 lies
    // below it and is held at 0. With both marks the outcome is the kind-3 rule on the incoming
    // figures alone: 7 * 32 = 224, and saturation stays 512.
    const Case cases[] = {
        {"kind 4 on board 2 from the base scale", 4, 2, 0x0001, 18, 255, 2, 191, 7, 512, 0x0011, true},
        {"kind 4 on another board: no rule, but restored", 4, 0, 0x0001, 18, 255, 2, 18, 255, 2, 0x0001,
         true},
        {"kind 4 already in its scale", 4, 2, 0x0011, 191, 7, 512, 191, 7, 512, 0x0011, false},
        {"kind 1 from the kind-4 scale", 1, 0, 0x0011, 191, 7, 512, 18, 255, 2, 0x0001, true},
        {"kind 3 from the base scale", 3, 0, 0x0001, 0, 64, 300, 2048, 2, 300, 0x0009, true},
        {"kind 1 from the kind-3 scale", 1, 0, 0x0009, 2058, 2, 300, 1, 64, 300, 0x0001, true},
        {"kind 1, a kind-3 gain below its offset", 1, 0, 0x0008, 100, 1, 5, 0, 32, 5, 0x0000, true},
        {"kind 1, a kind-3 gain of 0", 1, 0, 0x0008, 0, 0, 0, 0, 0, 0, 0x0000, true},
        {"kind 1, both marks: the kind-3 rule last", 1, 0, 0x0018, 2058, 7, 512, 1, 224, 512, 0x0000, true},
        {"kind 1 in the base scale", 1, 0, 0x0001, 5, 6, 7, 5, 6, 7, 0x0001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedValue<UInt8> kind{isFWVideo, c.kind};
        ScopedValue<SInt32> board{isPCIVideo, c.board};
        TempGain set;
        set.gain = c.gain;
        set.sharp = c.sharp;
        set.satu = c.satu;
        set.flag = c.flag;
        // The conversion works in place, so the fields below are read after it. True does not
        // prove that a figure changed: kind 4 on board 0 answers true with the whole set
        // untouched.
        EXPECT_EQ(calibration::Convert500to700or(&set), c.result);
        EXPECT_EQ(set.gain, c.wantGain);
        EXPECT_EQ(set.sharp, c.wantSharp);
        EXPECT_EQ(set.satu, c.wantSatu);
        EXPECT_EQ(set.flag, c.wantFlag);
    }
}

std::string tempName(const std::string& what) {
    // The process id separates test programs running side by side, and the counter separates names
    // within one process, so two fixtures never share a socket path.
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-tempgain-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + what))
        .string();
}

class TempGainOnTheSimulator : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        // Saved before setStdConfig overwrites the words, so that TearDown can put back what was
        // there before the test.
        std::memcpy(savedConfig.data(), myConfig, sizeof myConfig);
        setStdConfig();
        ::tvRect = Rect{20, 20, 500, 660};
        // In the Toolbox order top, left, bottom, right, both picture areas are 480 high and 640
        // wide.
        tvRect2 = Rect{20, 20, 500, 660};
        hooks::Hooks<files::MainWindowFileHooks>::get().showMessageLine = [](std::string_view) {};
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        // The lamp and the temporary sets remember what was last applied, and a repeated set sends
        // nothing. Without these two resets a test could inherit that memory and miss the lines it
        // waits for.
        machine::resetSideLampState();
        calibration::resetTempGainState();
    }
    void TearDown() override {
        // Taken down in the reverse order of machineWith: the path lets go of the camera first,
        // then the camera goes before the stage it was built on. The board that both refer to is
        // left to the base class, which therefore comes last.
        closeSimulatedCameraPath();
        camera.reset();
        stage.reset();
        machine::resetSideLampState();
        calibration::resetTempGainState();
        std::memcpy(myConfig, savedConfig.data(), sizeof myConfig);
        SimulatedBoardTest::TearDown();
    }

    // The board identified as the system identifies it, and the camera over the generated board.
    void machineWith(const char* profile) {
        const sim::BoardProfile* p = sim::findBoardProfile(profile);
        ASSERT_NE(p, nullptr) << profile;
        machineWith(*p);
    }
    // A failed ASSERT leaves just this function, not the test. The tests therefore wrap the call
    // in ASSERT_NO_FATAL_FAILURE, so that they don't go on without a camera.
    void machineWith(const sim::BoardProfile& profile) {
        start(profile);
        ASSERT_EQ(getControlerType(), 2);
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{20000, 15000});
        sim::SimCameraOptions o;
        o.socketPath = socket;
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        // The simulated camera already holds this socket path when the system's camera path opens
        // on it; opening first would find no camera there.
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_TRUE(cameraPathOpen());
        ASSERT_NE(GetFrontWindowVideoClass(), nullptr);
        // The lights as the board powers on: the white LED lit, the rest off.
        gWLED_Stat = 1;
        gDOAL_Stat = gDOAL_FF_Stat = gHML_GREEN_STAT = gHML_BLUE_STAT = 0;
        gWLED_PWM0 = gDOAL_PWM0 = -1;
        gWantsWorld = 0;
    }
    Lines sentSince(std::size_t from) const {
        // One copy of the log supplies both iterators. With 12 lines logged and `from` at 10, the
        // last two come back; a `from` beyond the end gives an empty list.
        Lines all = sent();
        return {all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end()};
    }
    // Whether `want` appears in `lines` in this order (other lines may come between).
    static bool inOrder(const Lines& lines, const Lines& want) {
        // `at` counts the wanted lines met so far. Wanting {"O-12", "O11"} succeeds on O-12, O-20,
        // O11 but fails on O11, O-12, since O-12 is then matched last and O11 never follows. An
        // empty `want` always succeeds.
        std::size_t at = 0;
        for (const std::string& l : lines)
            if (at < want.size() && l == want[at]) ++at;
        return at == want.size();
    }
    // Only the low 12 bits are compared, so values up to 4095 can be checked; the kind-3 gain of
    // 2048 still fits. Whatever the register carries above them is dropped.
    std::uint32_t cameraValue(std::uint32_t reg) const { return camera->registerValue(reg) & 0xFFF; }

    std::array<SInt32, kMyConfigWords> savedConfig{};
    std::string socket = tempName(".sock");
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    // The scopes give back the hooks that a test or SetUp replaces, such as the silent
    // showMessageLine.
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    hooks::Hooks<camera::PictureGrabHooks>::Scoped grabScope;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped mainWindowScope;
    // Each of these guards starts with the variable's own current value: nothing changes at
    // construction, but whatever machineWith and the test write is undone at the end.
    ScopedValue<SInt32> whiteStat{gWLED_Stat, gWLED_Stat};
    ScopedValue<SInt32> doalStat{gDOAL_Stat, gDOAL_Stat};
    ScopedValue<SInt32> flipFlopStat{gDOAL_FF_Stat, gDOAL_FF_Stat};
    ScopedValue<SInt32> greenStat{gHML_GREEN_STAT, gHML_GREEN_STAT};
    ScopedValue<SInt32> blueStat{gHML_BLUE_STAT, gHML_BLUE_STAT};
    ScopedValue<SInt32> whiteSent{gWLED_PWM0, gWLED_PWM0};
    ScopedValue<SInt32> doalSent{gDOAL_PWM0, gDOAL_PWM0};
    ScopedValue<UInt8> wanted{gWantsWorld, gWantsWorld};
    ScopedValue<Boolean> flipFlopMode{gSideLampFF_Mode, gSideLampFF_Mode};
    // Starting from 0 lets the tests expect exactly 0 after a call, which shows that every block
    // of the idle timer was released again.
    ScopedValue<SInt32> idleBlock{full_block_timer_idle, 0};
    ScopedValue<Rect> savedTvRect{::tvRect, ::tvRect};
    ScopedValue<Rect> savedTvRect2{tvRect2, tvRect2};
};

TEST_F(TempGainOnTheSimulator, RGBBoardWithTheSecondDOALSwitchesTheSetsChannels) {
    ASSERT_NO_FATAL_FAILURE(machineWith("198-DOAL"));
    ASSERT_EQ(gMMCBIs198_RGB, 1);
    ASSERT_EQ(gHasDOAL2, 1);
    ASSERT_EQ(gHasDOAL, 1);
    TempGain set = calibration::userTempGain(2);
    // Red is the one side lamp colour in the flags, so green and blue must end up off, and the
    // DOAL mark asks for its light as well.
    set.flag = kTempGainOwnValues | kTempGainRed | kTempGainDOAL;
    set.gain = 40;
    calibration::storeUserTempGain(2, set);

    // The log already holds the lines from starting the machine; its length is noted so that the
    // check sees just what this call sends.
    const std::size_t before = sent().size();
    EXPECT_TRUE(calibration::SetTempCalibrate(short(2)));
    const Lines lines = sentSince(before);
    // All channels on first (the side lamp is red), then green and blue off and the DOAL on.
    EXPECT_TRUE(inOrder(lines, {"O-20", "O-12", "O11", "O22", "O24", "O-22", "O-24", "O19"}))
        << testing::PrintToString(lines);
    EXPECT_EQ(machine::getSideLampOnOff(), 1);
    EXPECT_EQ(gDOAL_Stat, 1);
    EXPECT_EQ(gHML_GREEN_STAT, 0);
    EXPECT_EQ(gHML_BLUE_STAT, 0);
    EXPECT_EQ(cameraValue(kRegGain), 40u);
    EXPECT_EQ(calibration::GetUserTempGainNumber(), 2);
    EXPECT_EQ(full_block_timer_idle, 0);

    // The same set again, as for the next object grouped with it: nothing goes out.
    const std::size_t again = sent().size();
    // False means that nothing was applied. Grouped objects rely on this, as each needless switch
    // would send lines to the board again.
    EXPECT_FALSE(calibration::SetTempCalibrate(short(2)));
    EXPECT_EQ(sentSince(again), Lines{});
}

// A generation-3 board with a side lamp (word 20 bit 3) and no DOAL.
sim::BoardProfile sideLampBoard() {
    return sim::mmcbProfile("T3-SIDE", "MMCB-T3-V1.05", 0x0008, 0);
}

TEST_F(TempGainOnTheSimulator, TheStandardSetComesBackAfterAUserSet) {
    ASSERT_NO_FATAL_FAILURE(machineWith(sideLampBoard()));
    ASSERT_EQ(gHasSideLamp, 1);
    // Right after start nothing was applied: only the side lamp goes off.
    const std::size_t start = sent().size();
    EXPECT_FALSE(calibration::ResetTempCalibrate());
    EXPECT_TRUE(inOrder(sentSince(start), {"O-11", "O-12"}));
    EXPECT_EQ(machine::getSideLampOnOff(), 0);

    TempGain standard;
    // All three values differ from those of the user set below, so the registers show without
    // doubt which of the two sets is in force.
    standard.gain = 30;
    standard.sharp = 5;
    standard.satu = 9;
    standard.flag = kTempGainOwnValues;
    calibration::storeStandardTempGain(standard);
    TempGain set = calibration::userTempGain(2);
    // The own-values mark is needed here: without it the set counts as never edited, and the
    // standard values would replace 70, 3 and 11.
    set.flag = kTempGainOwnValues;
    set.gain = 70;
    set.sharp = 3;
    set.satu = 11;
    set.sideLamp = 1;
    calibration::storeUserTempGain(2, set);

    const std::size_t lit = sent().size();
    EXPECT_TRUE(calibration::SetTempCalibrate(short(2)));
    EXPECT_TRUE(inOrder(sentSince(lit), {"O-12", "O11"}));
    EXPECT_EQ(cameraValue(kRegGain), 70u);
    EXPECT_EQ(cameraValue(kRegSharpness), 3u);
    EXPECT_EQ(cameraValue(kRegSaturation), 11u);

    const std::size_t back = sent().size();
    // Going back restores the three camera values, switches both side lamp lines off and sets the
    // current set number to 0. That 0 is why the next call finds nothing to do and answers false.
    EXPECT_TRUE(calibration::ResetTempCalibrate());
    EXPECT_TRUE(inOrder(sentSince(back), {"O-11", "O-12"}));
    EXPECT_EQ(cameraValue(kRegGain), 30u);
    EXPECT_EQ(cameraValue(kRegSharpness), 5u);
    EXPECT_EQ(cameraValue(kRegSaturation), 9u);
    EXPECT_EQ(calibration::GetUserTempGainNumber(), 0);
    // Nothing more to put back.
    EXPECT_FALSE(calibration::ResetTempCalibrate());
}

TEST_F(TempGainOnTheSimulator, AStoredSetKeepsItsOwnScale) {
    ASSERT_NO_FATAL_FAILURE(machineWith("MMCB-198"));
    // Set after machineWith, so that nothing done while the machine starts can replace the kind
    // the test needs.
    ScopedValue<UInt8> kind3{isFWVideo, UInt8(3)};
    TempGain set = calibration::userTempGain(4);
    set.flag = kTempGainOwnValues;
    set.gain = 0;
    set.sharp = 64;
    set.satu = 7;
    calibration::storeUserTempGain(4, set);
    EXPECT_TRUE(calibration::SetTempCalibrate(short(4)));
    // From the base scale, gain 0 becomes 2048, sharpness 64 / 32 = 2, and saturation 7 stays. The
    // checks further down show that the conversion ran on a copy: the stored set keeps 0 and 64
    // and gains no scale mark, so it can still be converted for another kind of camera.
    EXPECT_EQ(cameraValue(kRegGain), 2048u);
    EXPECT_EQ(cameraValue(kRegSharpness), 2u);
    EXPECT_EQ(cameraValue(kRegSaturation), 7u);
    const TempGain stored = calibration::userTempGain(4);
    EXPECT_EQ(stored.gain, 0);
    EXPECT_EQ(stored.sharp, 64);
    EXPECT_EQ(stored.flag, UInt32(kTempGainOwnValues));
}

TEST_F(TempGainOnTheSimulator, ANeverEditedSetBecomesTheStandardSet) {
    ASSERT_NO_FATAL_FAILURE(machineWith("MMCB-198"));
    // A base-scale camera: the set is taken as it is, not converted.
    ScopedValue<UInt8> kind1{isFWVideo, UInt8(1)};
    TempGain standard;
    standard.gain = 25;
    standard.sharp = 4;
    standard.satu = 6;
    standard.sideLamp = 2;
    standard.flag = kTempGainOwnValues | kTempGainLowGainMate;
    calibration::storeStandardTempGain(standard);
    TempGain set = calibration::userTempGain(3);
    // The missing own-values mark is what makes the set count as never edited, although it holds a
    // gain of 99.
    set.flag = kTempGainLowGain;
    set.gain = 99;
    set.sideLamp = 1;
    calibration::storeUserTempGain(3, set);

    EXPECT_TRUE(calibration::SetTempCalibrate(short(3)));
    const TempGain copied = calibration::userTempGain(3);
    EXPECT_EQ(copied.gain, 25);
    EXPECT_EQ(copied.sharp, 4);
    EXPECT_EQ(copied.satu, 6);
    // The side lamp comes from neither side: the standard set has 2 and the user set had 1, yet
    // the result is 0. Of the flags, the set keeps its own low-gain mark, gains the own-values
    // mark and does not take over the standard set's mate mark.
    EXPECT_EQ(copied.sideLamp, 0);
    EXPECT_EQ(copied.flag, UInt32(kTempGainOwnValues | kTempGainLowGain));
    // Names are counted from 0 and sets from 1, so set 3 has the name at index 2.
    EXPECT_EQ(config::customSetName(2), "Custom 3");
    EXPECT_EQ(cameraValue(kRegGain), 25u);
}

TEST_F(TempGainOnTheSimulator, ASetNumberBeyondTheEightSetsAppliesNothing) {
    ASSERT_NO_FATAL_FAILURE(machineWith("MMCB-198"));
    TempGain set = calibration::userTempGain(1);
    set.flag = kTempGainOwnValues;
    set.gain = 50;
    calibration::storeUserTempGain(1, set);
    // A valid set goes first, so that the refused calls have something to disturb: number 1 and
    // gain 50 must survive them. The snapshot of the settings is taken after this call, leaving
    // its own effects out of the comparison.
    ASSERT_TRUE(calibration::SetTempCalibrate(short(1)));
    const std::array<SInt32, kMyConfigWords> before = [] {
        std::array<SInt32, kMyConfigWords> a{};
        std::memcpy(a.data(), myConfig, sizeof myConfig);
        return a;
    }();
    // 9 is the first number past the eight sets; -2 and 200 lie further out on either side. The
    // alerts are cleared in each round because the whole list is compared with a single message.
    for (short n : {short(9), short(-2), short(200)}) {
        SCOPED_TRACE(n);
        alerts.clear();
        const std::size_t from = sent().size();
        EXPECT_FALSE(calibration::SetTempCalibrate(n));
        EXPECT_EQ(alerts, std::vector<std::string>{"Error:Temp gain index over"});
        EXPECT_EQ(sentSince(from), Lines{});
        EXPECT_EQ(calibration::GetUserTempGainNumber(), 1);
        EXPECT_EQ(cameraValue(kRegGain), 50u);
        EXPECT_EQ(full_block_timer_idle, 0);
    }
    EXPECT_EQ(std::memcmp(before.data(), myConfig, sizeof myConfig), 0);
}

TEST_F(TempGainOnTheSimulator, WithoutACameraNoSetIsRecorded) {
    // Calling start directly, not machineWith, leaves the camera path unopened, so there is no
    // video object.
    start("MMCB-198");
    ASSERT_EQ(GetFrontWindowVideoClass(), nullptr);
    EXPECT_FALSE(calibration::SetTempCalibrate(short(2)));
    // Recording number 2 here would make a later call with a camera look like a repeat, and the
    // set would be skipped.
    EXPECT_EQ(calibration::GetUserTempGainNumber(), 0);
    EXPECT_EQ(full_block_timer_idle, 0);
}

// The calibration registered as the application registers it, and objects captured through the
// live view's grab as the editors and the run capture them.
class ObjectSetsOnTheSimulator : public TempGainOnTheSimulator {
protected:
    void SetUp() override {
        TempGainOnTheSimulator::SetUp();
        // Registration fills in the hooks through which the captures below reach the calibration.
        // The scopes declared in this class undo it after the test.
        calibration::registerCalibration();
    }
    void TearDown() override {
        for (Handle h : objects) DisposeHandle(h);
        TempGainOnTheSimulator::TearDown();
    }
    OBJ** object(short gainSet) {
        Handle h = NewHandleClear(long(sizeof(OBJ)));
        // The list owns the handle from here on, and TearDown disposes of it, so tests must not
        // dispose of an object themselves. The record is zeroed apart from its kind and set
        // number.
        objects.push_back(h);
        OBJ** o = reinterpret_cast<OBJ**>(h);
        (**o).kind = kKindCHIP;
        (**o).gainSet = gainSet;
        return o;
    }
    std::vector<Handle> objects;
    hooks::Hooks<machine::MachineEventHooks>::Scoped eventScope;
    hooks::Hooks<machine::CalibrationPort>::Scoped calibrationScope;
    hooks::Hooks<inspection::fillet::CalibrationPort>::Scoped filletScope;
    hooks::Hooks<boardview::CellCaptureHooks>::Scoped cellScope;
    hooks::Hooks<boardview::ObjPictureHooks>::Scoped pictureScope;
    hooks::Hooks<model::SettingsHooks>::Scoped settingsScope;
};

TEST_F(ObjectSetsOnTheSimulator, AnObjectsSetHoldsForItsCaptureOnly) {
    ASSERT_NO_FATAL_FAILURE(machineWith(sideLampBoard()));
    ASSERT_EQ(gHasSideLamp, 1);
    // The camera set up: the standard set holds the camera's values.
    hooks::Hooks<camera::PictureGrabHooks>::get().SetRealVDvalueToSyscon2();
    const TempGain standard = calibration::standardTempGain();
    EXPECT_NE(standard.flag & kTempGainOwnValues, 0u);
    EXPECT_EQ(UInt32(standard.gain), cameraValue(kRegGain));
    TempGain set = calibration::userTempGain(2);
    set.flag = kTempGainOwnValues;
    // Gain and side lamp are the two things set apart from the standard set, so a gain 40 higher
    // in the register proves that the object's set was applied.
    set.gain = standard.gain + 40;
    set.sharp = standard.sharp;
    set.satu = standard.satu;
    set.sideLamp = 1;
    calibration::storeUserTempGain(2, set);

    OBJ** first = object(2);
    OBJ** second = object(2);
    OBJ** plain = object(0);
    const std::size_t from = sent().size();
    EXPECT_EQ(preparPicGet(first), 1);
    EXPECT_TRUE(inOrder(sentSince(from), {"O-12", "O11"}));
    EXPECT_EQ(cameraValue(kRegGain), UInt32(set.gain));
    EXPECT_EQ(calibration::GetUserTempGainNumber(), 2);

    // The next object on the same set: nothing goes out.
    const std::size_t again = sent().size();
    EXPECT_EQ(preparPicGet(second), 1);
    EXPECT_EQ(sentSince(again), Lines{});
    EXPECT_EQ(cameraValue(kRegGain), UInt32(set.gain));

    // After the capture the standard set is back and the side lamp off.
    const std::size_t back = sent().size();
    // Ending the capture is what brings the standard set back; until then the set stays in force,
    // which is how the second object could reuse it.
    endPicGet(0);
    EXPECT_TRUE(inOrder(sentSince(back), {"O-11", "O-12"}));
    EXPECT_EQ(cameraValue(kRegGain), UInt32(standard.gain));
    EXPECT_EQ(calibration::GetUserTempGainNumber(), 0);
    EXPECT_EQ(preparPicGet(plain), 1);
    EXPECT_EQ(cameraValue(kRegGain), UInt32(standard.gain));
    EXPECT_EQ(full_block_timer_idle, 0);

    // The fillet lighting reads the stored set's words; the board view asks whether it uses the DOAL.
    EXPECT_EQ(inspection::fillet::calibrationPort().tempGainSetWord(1, 4), 1);
    // Sets are counted from 0 at this port, so index 8 is just past the eight sets and reads as 0.
    EXPECT_EQ(inspection::fillet::calibrationPort().tempGainSetWord(8, 0), 0);
    EXPECT_FALSE(boardview::pictureHooks().lightingSetUsesDOAL(2));
    EXPECT_FALSE(boardview::pictureHooks().lightingSetUsesDOAL(12));
}

TEST_F(ObjectSetsOnTheSimulator, ASetFromAProgramBeyondTheCamerasRangeIsAppliedClipped) {
    ASSERT_NO_FATAL_FAILURE(machineWith(sideLampBoard()));
    hooks::Hooks<camera::PictureGrabHooks>::get().SetRealVDvalueToSyscon2();
    long gainMin = 0, gainMax = 0, sharpMin = 0, sharpMax = 0;
    GetFrontWindowVideoClass()->GetRealMinMaxValue(0, &gainMin, &gainMax);
    GetFrontWindowVideoClass()->GetRealMinMaxValue(1, &sharpMin, &sharpMax);
    // With an empty range the clipping checks below would prove nothing, so the test stops here.
    ASSERT_LT(gainMin, gainMax) << "the simulated camera announces its gain range";
    ASSERT_LT(sharpMin, sharpMax);
    TempGain set = calibration::userTempGain(6);
    // Every flag bit is set except the two scale marks, so the values count as base scale,
    // whatever else the program's record carries.
    set.flag = 0xFFFFFFE7u & ~UInt32(kTempGainScaleKind3 | kTempGainScaleKind4);
    set.gain = 0x7FFFFFFF;
    set.sharp = -5000;
    calibration::storeUserTempGain(6, set);
    const TempGain stored = calibration::userTempGain(6);

    EXPECT_TRUE(calibration::SetTempCalibrate(short(6)));
    // 0x7FFFFFFF is the largest SInt32 and ends at the upper gain limit, while -5000 ends at the
    // lower sharpness limit. Clipping touches what goes to the camera, not the stored record.
    EXPECT_EQ(long(cameraValue(kRegGain)), gainMax);
    EXPECT_EQ(long(cameraValue(kRegSharpness)), sharpMin);
    const TempGain after = calibration::userTempGain(6);
    EXPECT_EQ(std::memcmp(&after, &stored, sizeof after), 0) << "the program's record stays as it came";
}

TEST_F(ObjectSetsOnTheSimulator, ANewSettingsVersionClearsTheStandardSet) {
    TempGain standard;
    standard.gain = 12;
    standard.flag = kTempGainOwnValues;
    calibration::storeStandardTempGain(standard);
    // The three preferences start at values other than the expected ones, so 8, 0 and 0 afterwards
    // can only come from the hook.
    prefs::write<SInt32>(kPrefSideLampLevel, 3);
    prefs::write<SInt32>(kPrefSideLedIsBlue, 1);
    prefs::write<SInt32>(kPrefTempGainSpare, 5);
    hooks::Hooks<model::SettingsHooks>::get().initFWTempCalibrate();
    EXPECT_EQ(calibration::standardTempGain().gain, 0);
    EXPECT_EQ(calibration::standardTempGain().flag, 0u);
    EXPECT_EQ(prefs::read<SInt32>(kPrefSideLampLevel), 8);
    EXPECT_EQ(prefs::read<SInt32>(kPrefSideLedIsBlue), 0);
    EXPECT_EQ(prefs::read<SInt32>(kPrefTempGainSpare), 0);
}

} // namespace
} // namespace q7n::test
