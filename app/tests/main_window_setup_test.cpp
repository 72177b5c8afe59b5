// The main window's set-up: the screen and system checks that stop the start, the controller's
// identification on an open line (a simulated board) and the type a new preference record takes,
// the user level, and the order of the start-up steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window_setup.h"
#include "app/tests/lamp_fixture.h"
#include "app/unbuilt_port.h"
#include "camera/camera_kind.h"
#include "camera/live_capture.h"
#include "editor/boardview/view_hooks.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/side_led.h"
#include "imaging/tasks/mp_tasks.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/run/line_port.h"
#include "machine/barcode_reader.h"
#include "machine/line_links.h"
#include "machine/loader_channel.h"
#include "machine/loader_panel.h"
#include "machine/machine_events.h"
#include "machine/panels/loader_panel_window.h"
#include "machine/serial_ports.h"
#include "machine/side_lamp.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "platform/qd/view_ports.h"
#include "platform/services/operator_files.h"
#include "platform/system/alert_hook.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"
#include "platform/ui/dialog_items.h"
#include "sim/machine_sim.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"

namespace q7n::test {
namespace {

constexpr Rect kPortBounds{0, 0, 700, 1000}; // top, left, bottom, right

class MainWindowSetup : public LampFixture {
protected:
    void SetUp() override {
        LampFixture::SetUp();
        gProtectPasswordFile.clear();
        usePortDepth(32);
        gMainWin = ui::newWindow(kPortBounds);
        window_ = gMainWin;
        qd::gMainWindowPort.window = window_;
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return 1;
        };
        recordSteps();
    }

    void TearDown() override {
        closeBoard();
        delete gMainWindowClass;
        gMainWindowClass = nullptr;
        gMainWin = nullptr;
        ui::disposeWindow(window_);
        if (port_) DisposeGWorld(port_);
        StopMPTasks();
        gProtectPasswordFile.clear();
        LampFixture::TearDown();
    }

    void usePortDepth(short depth) {
        if (port_) DisposeGWorld(port_);
        port_ = nullptr;
        ASSERT_EQ(NewGWorld(&port_, depth, &kPortBounds, nullptr, nullptr, 0), QDErr(0));
        qd::gMainWindowPort.port = port_;
    }

    // The controller line to a simulated board of the named profile.
    void openBoard(const char* profileName) {
        resetControllerLineState();
        resetIdentificationState();
        machine::resetSerialDriverForTest();
        const sim::BoardProfile* profile = sim::findBoardProfile(profileName);
        ASSERT_NE(profile, nullptr) << profileName;
        board_ = std::make_unique<sim::MachineSimulator>(*profile);
        configureControllerPort("usbserial-FXLINEUP", board_->slavePath());
        ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
        gIsUSBSerial = 0; // a pseudo-terminal wants no extra CR after each command
        // The line's monitor shows each command exactly as it was written, among the steps.
        openSerialMonitor();
        gSerialMonitorEnable = 1;
    }
    void closeBoard() {
        if (!board_) return;
        CloseModemPort();
        machine::resetSerialDriverForTest();
        resetControllerLineState();
        resetIdentificationState();
        board_.reset();
    }
    // Whether the board was asked who it is.
    bool boardAsked() const {
        if (!board_) return false;
        for (const sim::ReceivedLine& l : board_->received())
            if (l.text.find("VER") != std::string::npos) return true;
        return false;
    }

    // Each neighbour not built yet that the set-up calls writes its name into `lines`.
    void recordSteps() {
        auto step = [this](const char* name) { return [this, name] { lines.emplace_back(name); }; };
        auto& tools = app::serviceToolsPort();
        tools.StartUpHourMeterWindow = step("hour meter open");
        tools.CloseHourMeterWindow = step("hour meter close");
        // The A/B sequence's start shows the side it wants through the main window's side switch
        // (told whether the camera is not a USB3 one).
        boardview::viewHooks().SwitchSideMain = [this](short flag) {
            lines.push_back("A/B side " + std::to_string(flag));
        };
        auto& line = app::linePort();
        line.NeximInterface_isAvailable = [this] { return nexim; };
        line.NeximInterface_openInterface = step("placement link open");
        line.TamoInterface_create = [this] { return resultServer; };
        line.TamoInterface_serverOpen = [this](UInt16 port, UInt8 timeout) {
            lines.push_back("result server " + std::to_string(port) + " " + std::to_string(timeout));
        };
        line.ZUREdorivInterface_isAvailable = [this] { return lineServer; };
        line.ZUREdorivInterface_systemDisable = step("line server off");
        line.ZUREdorivInterface_systemEnable = step("line server on");
    }

    bool stepRan(const std::string& name) const {
        for (const std::string& l : lines)
            if (l == name) return true;
        return false;
    }

    std::vector<std::string> alerts;
    bool nexim = false;
    bool resultServer = false;
    bool lineServer = false;

    TempRoot root_;
    ScopedValue<SInt16> quit_{gQuit, SInt16(0)};
    ScopedValue<SInt32> os_{gOSVersion, kEmulatedOSVersion};
    ScopedValue<Boolean> newPrefer_{gNewPrefer, Boolean(false)};
    ScopedValue<long> side_{gSide, 0L};
    ScopedValue<SInt32> idleAlerts_{IdleAlertEnable, 0};
    ScopedValue<SInt32> blue_{gSideLedIsBlue, 0};
    ScopedValue<long> contType_{gContType, 0L};
    ScopedValue<SInt32> doubleSide_{gIsDoubleSideModel, 0};
    // No result server's interface before the set-up makes one.
    ScopedValue<bool> tamo_{machine::lineLinks().tamoInterface, false};
    hooks::Hooks<boardview::BoardViewHooks>::Scoped viewHooks_;
    ScopedValue<SInt16> winHeight_{gWinHight, SInt16(0)};
    ScopedValue<SInt16> winHeight2_{gWinHight2, SInt16(0)};
    ScopedValue<OSType> usbSerial_{gIsUSBSerial, OSType(0)};
    ScopedValue<SInt16> zoom_{gNowDZoom2, SInt16(0)};
    // The identification of a board with a marking unit tells the run so: a later test's origin
    // return would move the pen.
    ScopedValue<SInt16> markingUnit_{gHasMarkingUnit, SInt16(0)};

private:
    hooks::Hooks<qd::MainWindowHooks>::Scoped mainWindowBag_;
    ScopedValue<qd::MainWindowPort> mainWindowPort_{qd::gMainWindowPort, qd::gMainWindowPort};
    hooks::Hooks<ui::AlertHooks>::Scoped alertBag_;
    hooks::Hooks<app::MachinePort>::Scoped machineBag_;
    hooks::Hooks<app::CameraPort>::Scoped cameraBag_;
    hooks::Hooks<app::BoardMapPort>::Scoped mapBag_;
    hooks::Hooks<app::ServiceToolsPort>::Scoped toolsBag_;
    hooks::Hooks<app::BoardViewPort>::Scoped viewBag_;
    hooks::Hooks<app::LinePort>::Scoped lineBag_;
    hooks::Hooks<inspection::LinePort>::Scoped runLineBag_;
    hooks::Hooks<machine::MachineEventHooks>::Scoped eventsBag_;
    hooks::Hooks<machine::IdentificationHooks>::Scoped identificationBag_;
    hooks::Hooks<machine::RunPort>::Scoped machineRunBag_;
    hooks::Hooks<model::SettingsHooks>::Scoped settingsBag_;
    std::unique_ptr<sim::MachineSimulator> board_;
    GWorldPtr port_ = nullptr;
    WindowRef window_ = nullptr;
};

// The colour depth the screen must have: 16 bits up to 10.4 while the camera path draws in 16
// bits, 32 bits otherwise.
struct DepthCase {
    const char* name;
    SInt32 osVersion;
    bool vdWorld32;
    short portDepth;
    const char* message; // empty: the start goes on
};

const DepthCase kDepths[] = {
    {"Tiger16", 0x1049, false, 16, ""},
    {"Tiger32", 0x1049, false, 32, "Start again after setting up color depth in thousands color."},
    {"Tiger32WithVideo32", 0x1049, true, 32, ""},
    {"Tiger16WithVideo32", 0x1049, true, 16, "Start again after setting up color depth in millions color."},
    {"MountainLion16", 0x1080, false, 16, "Start again after setting up color depth in millions color."},
    {"HighSierra32", 101300, false, 32, ""},
};

class ColourDepth : public MainWindowSetup, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(ColourDepth, StopsTheStartOnTheWrongDepth) {
    const DepthCase& c = GetParam();
    os_.set(c.osVersion);
    // The camera path's 32-bit frame world (the Hitachi camera's pair) exists or not.
    struct Frame32 {
        GWorldPtr world = nullptr;
        ~Frame32() {
            if (world) DisposeGWorld(world);
        }
    } frame32;
    if (c.vdWorld32) {
        const Rect small{0, 0, 4, 4};
        ASSERT_EQ(NewGWorld(&frame32.world, 32, &small, nullptr, nullptr, 0), noErr);
    }
    ScopedValue<GWorldPtr> video32(gVDWorld32, frame32.world);
    usePortDepth(c.portDepth);
    setPref(kPrefDisplayMode, 0x04000300);
    prefs::setUpdateFlag(3);
    app::CMainVuzoWindow();

    ASSERT_NE(gMainWindowClass, nullptr);
    if (*c.message == 0) {
        EXPECT_TRUE(alerts.empty());
        EXPECT_EQ(gQuit, 0);
        EXPECT_EQ(pref(kPrefDisplayMode), 0x04000300);
        EXPECT_TRUE(stepRan("line server off"));
        return;
    }
    EXPECT_EQ(alerts, std::vector<std::string>{c.message});
    EXPECT_EQ(gQuit, 1);
    // The next start does not switch the screen again.
    EXPECT_EQ(pref(kPrefDisplayMode), 0);
    EXPECT_EQ(prefs::updateFlag(), 4);
    // The controller and in-line types are still reset; nothing after them runs.
    EXPECT_EQ(gContType, -1);
    EXPECT_EQ(GetVelkoraInlineType(), 0);
    EXPECT_TRUE(lines.empty());
}

INSTANTIATE_TEST_SUITE_P(Screens, ColourDepth, ::testing::ValuesIn(kDepths),
                         [](const auto& p) { return std::string(p.param.name); });

struct OsCase {
    const char* name;
    SInt32 osVersion;
    bool refused;
};

const OsCase kSystems[] = {
    {"HighSierra1306", 101306, false},
    {"Mojave1400", 101400, true},
    {"Catalina1500", 101500, true},
};

class NewestSystem : public MainWindowSetup, public ::testing::WithParamInterface<OsCase> {};

TEST_P(NewestSystem, IsRefusedFromMojaveOn) {
    const OsCase& c = GetParam();
    os_.set(c.osVersion);
    newPrefer_.set(true);
    openBoard("SDX-INLINE");
    app::CMainVuzoWindow();
    if (!c.refused) {
        EXPECT_TRUE(alerts.empty());
        EXPECT_EQ(gQuit, 0);
        EXPECT_TRUE(boardAsked());
        EXPECT_TRUE(stepRan("line server off"));
        return;
    }
    EXPECT_EQ(alerts, std::vector<std::string>{"Request OS version 10.13 or less than."});
    EXPECT_EQ(gQuit, 1);
    // A refused start asks the controller nothing, not even its type for a new record.
    EXPECT_FALSE(boardAsked());
    EXPECT_EQ(gContType, -1);
    EXPECT_TRUE(lines.empty());
}

INSTANTIATE_TEST_SUITE_P(Systems, NewestSystem, ::testing::ValuesIn(kSystems),
                         [](const auto& p) { return std::string(p.param.name); });

// Only a new preference record takes the controller's type (the stage settings that fit it).
struct ControllerCase {
    const char* name;
    const char* board;
    bool newPrefer;
    long type;
    SInt32 travelX;
};

const ControllerCase kControllers[] = {
    {"NewRecordFixedSizes", "SDX-INLINE", true, 3, 33000},
    {"NewRecordByMoveLimits", "MMCB", true, 2, 29500},
    {"ExistingRecordKeepsItsSettings", "SDX-INLINE", false, 3, 1234},
};

class ControllerType : public MainWindowSetup, public ::testing::WithParamInterface<ControllerCase> {};

TEST_P(ControllerType, IsStoredOnlyInANewRecord) {
    const ControllerCase& c = GetParam();
    newPrefer_.set(c.newPrefer);
    openBoard(c.board);
    hooks::Hooks<model::SettingsHooks>::get().readMMCBMoveLimit = [](short axis) {
        return axis == 0 ? 33500L : 30000L;
    };
    setPref(kPrefStageTravelX, 1234);
    app::CMainVuzoWindow();
    EXPECT_EQ(gContType, c.type);
    EXPECT_EQ(pref(kPrefStageTravelX), c.travelX);
}

INSTANTIATE_TEST_SUITE_P(Records, ControllerType, ::testing::ValuesIn(kControllers),
                         [](const auto& p) { return std::string(p.param.name); });

// The controller board on an open line is identified at every start, an existing record too (the
// stage moves reach the board); without a line the machine stays without controller, asking
// nothing.
struct SetupLineCase {
    const char* name;
    const char* board; // null: no line
    long type;
};

const SetupLineCase kSetupLines[] = {
    {"OpenLineIdentifiesTheBoard", "MMCB", 2},
    {"NoLineWorksWithoutController", nullptr, -1},
};

class ControllerLine : public MainWindowSetup, public ::testing::WithParamInterface<SetupLineCase> {};

TEST_P(ControllerLine, DecidesWhetherTheBoardIsAsked) {
    const SetupLineCase& c = GetParam();
    if (c.board) openBoard(c.board);
    contType_.set(3); // a type from before the start does not survive it
    setPref(kPrefStageTravelX, 1234);
    app::CMainVuzoWindow();
    EXPECT_EQ(gContType, c.type);
    EXPECT_EQ(boardAsked(), c.board != nullptr);
    // An existing record keeps its stage settings.
    EXPECT_EQ(pref(kPrefStageTravelX), 1234);
}

INSTANTIATE_TEST_SUITE_P(Lines, ControllerLine, ::testing::ValuesIn(kSetupLines),
                         [](const auto& p) { return std::string(p.param.name); });

struct LevelCase {
    const char* name;
    SInt32 operatorWord;
    SInt32 supervisorWord;
    const char* password;
    long level;
};

const LevelCase kLevels[] = {
    {"SupervisorWithoutPasswordWorksAsProgrammer", 0, 1, "", 2},
    {"SupervisorWithPasswordStays", 0, 1, "guard", 0},
    {"OperatorStays", 1, 0, "", 1},
    {"ProgrammerStays", 0, 0, "", 2},
};

class UserLevelAtStart : public MainWindowSetup, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(UserLevelAtStart, SupervisorNeedsAPassword) {
    const LevelCase& c = GetParam();
    setPref(kPrefUserLevel, c.operatorWord);
    setPref(kPrefSupervisorFlag, c.supervisorWord);
    char store[4][256] = {};
    std::strcpy(store[0], c.password);
    ASSERT_EQ(SetProtectPassword(store), 1);
    app::CMainVuzoWindow();
    EXPECT_EQ(getUserLevel(), c.level);
}

INSTANTIATE_TEST_SUITE_P(Levels, UserLevelAtStart, ::testing::ValuesIn(kLevels),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(MainWindowSetup, RunsTheStartStepsInOrderOnAnInlineMachine) {
    newPrefer_.set(true);
    ScopedValue<UInt8> fireWire{isFWVideo, 1};
    ScopedValue<SInt16> markingUnit{gHasMarkingUnit, 2};
    openBoard("MMCB-INLINE");
    gNowDZoom2 = 1;
    nexim = true;
    resultServer = true;
    lineServer = true;
    ScopedValue<SInt32> usb3Video{isUSB3Video, 1};
    doubleSide_.set(2);
    gHasSideLamp = 1;
    setPref(kPrefStopTableMove, 1);
    setPref(kPrefInlineOptions, 1);
    setPref(kPrefSideLedIsBlue, 1);
    // The A/B sequence armed with side B wanted for the next board.
    setPref(kPrefABAlternating, 1);
    setPref(kPrefABABWantedSide, 1);
    prefs::write<UInt16>(kPrefResultServerPort, 5021);
    prefs::write<UInt8>(kPrefResultServerTimeout, 9);

    app::CMainVuzoWindow();

    EXPECT_EQ(gQuit, 0);
    EXPECT_EQ(gContType, 2);
    EXPECT_NE(GetVelkoraInlineType(), 0);
    // The FireWire camera's zoom level is read again: without an open camera there is none.
    EXPECT_EQ(gNowDZoom2, -1);
    // The loader panel opens at its place in the order and stops the loader, automatic start off.
    // The identified board has the white-LED PWM extension and no side lamp of its own. The
    // identification's own questions come first; the steps follow them.
    const auto steps = std::find(lines.begin(), lines.end(), std::string("\x02LC\r\n"));
    EXPECT_EQ(
        std::vector<std::string>(steps, lines.end()),
        (std::vector<std::string>{"\x02LC\r\n",
                                  "\x02"
                                  "A0\r\n",
                                  "hour meter open", "hour meter close", "A/B side 0", "WPWM ,,200,,,,,\r\n",
                                  "O20\r", "video digitizer", "placement link open", "result server 5021 9",
                                  "line server off", "line server on"}));
    EXPECT_TRUE(isLoaderWindowOpened()) << "the in-line machine shows its loader panel";
    CloseCLoaderWindow();
    EXPECT_EQ(gWinHight, 700);
    EXPECT_EQ(gWinHight2, 725);
    EXPECT_EQ(pref(kPrefFireWireWord946), 1);
    EXPECT_EQ(pref(kPrefFireWireWord950), 1);
    EXPECT_EQ(pref(kPrefStopTableMove), 0);
    EXPECT_EQ(pref(kPrefInlineOptions), 1);
    EXPECT_EQ(gSideLedIsBlue, 1);
    EXPECT_EQ(IdleAlertEnable, 1);
    EXPECT_EQ(gHasSideLamp, 1);
    EXPECT_EQ(gSide, 1);
    EXPECT_EQ(gHasMarkingUnit, 2) << "a fitted marking unit is kept";
}

// A fitted side lamp is switched off at the start, and stays counted as fitted.
TEST_F(MainWindowSetup, AFittedSideLampGoesOff) {
    gHasSideLamp = 1;
    app::CMainVuzoWindow();
    EXPECT_EQ(machine::getSideLampOnOff(), 0) << "switched off";
    EXPECT_EQ(gHasSideLamp, 1);
}

// A USB-serial adapter marks the barcode port's word (bit 8) before the reader's settings are
// copied.
TEST_F(MainWindowSetup, AUsbSerialAdapterMarksTheBarcodePort) {
    gIsUSBSerial = 1;
    setPref(kPrefBarcodePort, 1);
    setPref(kPrefBarcodePort2, 0x201);
    app::CMainVuzoWindow();
    EXPECT_EQ(pref(kPrefBarcodePort), 9);
    EXPECT_EQ(gBarCodeMode, 9);
    EXPECT_EQ(gBarCodeModeReaderSerials, 0x201);
    q7n::machine::resetBarcodeReaderForTest();
}

TEST_F(MainWindowSetup, ClearsTheInlineOptionsWithoutAnInlineLoader) {
    setPref(kPrefStopTableMove, 1);
    setPref(kPrefInlineOptions, 1);
    openBoard("MMCB");
    setPref(kPrefBarcodePort, 1);
    app::CMainVuzoWindow();
    ASSERT_EQ(gContType, 2);
    EXPECT_EQ(pref(kPrefBarcodePort), 1) << "the controller's pseudo-terminal is no USB-serial adapter";
    EXPECT_EQ(pref(kPrefInlineOptions), 0);
    EXPECT_EQ(pref(kPrefStopTableMove), 1);
    EXPECT_FALSE(isLoaderWindowOpened());
    // Without a line server it is switched off and stays off; no result server is opened.
    EXPECT_TRUE(stepRan("line server off"));
    EXPECT_FALSE(stepRan("line server on"));
    EXPECT_EQ(gSide, 0);
    EXPECT_EQ(gHasSideLamp, 1);
}

} // namespace
} // namespace q7n::test
