// The main window's set-up: the screen and system checks that stop the start, the controller type
// of a new preference record, the user level, and the order of the start-up steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/main_window_setup.h"
#include "app/tests/lamp_fixture.h"
#include "camera/camera_kind.h"
#include "imaging/pixels/side_led.h"
#include "imaging/tasks/mp_tasks.h"
#include "inspection/marking/bad_marking.h"
#include "machine/serial_ports.h"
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
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"
#include "ui/services/board_map_services.h"
#include "ui/services/board_view_services.h"
#include "ui/services/calibration_services.h"
#include "ui/services/camera_services.h"
#include "ui/services/inspection_run_services.h"
#include "ui/services/line_services.h"
#include "ui/services/machine_services.h"
#include "ui/services/service_tools_services.h"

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
        hooks::Hooks<qd::MainWindowHooks>::get().windowPort = [this](WindowRef) { return port_; };
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return 1;
        };
        recordSteps();
    }

    void TearDown() override {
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
    }

    // Each neighbouring service the set-up calls writes its name into `lines`.
    void recordSteps() {
        auto step = [this](const char* name) { return [this, name] { lines.emplace_back(name); }; };
        auto& machine = services::machineServices();
        machine.setControlerType = [this](long type) {
            lines.push_back("controller type " + std::to_string(type));
        };
        machine.getControlerType = [this] {
            lines.emplace_back("controller reports");
            return controllerType;
        };
        machine.SetVelkoraInlineType = [this](long type) {
            lines.push_back("in-line type " + std::to_string(type));
        };
        machine.GetVelkoraInlineType = [this] { return inlineType; };
        machine.OpenCLoaderWindow = step("loader window");
        machine.isUSBSerial = [this] { return usbSerial; };
        machine.setBarcodePort = step("barcode port");
        auto& camera = services::cameraServices();
        camera.hasVDWorld32 = [this] { return vdWorld32; };
        camera.getNowDZoom2 = [this] {
            lines.emplace_back("digital zoom");
            return SInt16(1);
        };
        services::calibrationServices().setSideLamp = [this](long mode) {
            lines.push_back("side lamp " + std::to_string(mode));
        };
        services::boardMapServices().doCheckLampLife = [this](long flag) {
            lines.push_back("lamp life " + std::to_string(flag));
        };
        auto& tools = services::serviceToolsServices();
        tools.StartUpHourMeterWindow = step("hour meter open");
        tools.CloseHourMeterWindow = step("hour meter close");
        services::boardViewServices().StartUpABAB = step("A/B side");
        auto& line = services::lineServices();
        line.NeximInterface_isAvailable = [this] { return nexim; };
        line.NeximInterface_openInterface = step("placement link open");
        line.TamoInterface_getInstance = [] { return false; };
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
    long controllerType = 1;
    long inlineType = 0;
    bool usbSerial = false;
    bool vdWorld32 = false;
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
    ScopedValue<SInt16> winHeight_{gWinHight, SInt16(0)};
    ScopedValue<SInt16> winHeight2_{gWinHight2, SInt16(0)};

private:
    hooks::Hooks<qd::MainWindowHooks>::Scoped mainWindowBag_;
    hooks::Hooks<ui::AlertHooks>::Scoped alertBag_;
    hooks::Hooks<services::MachineServices>::Scoped machineBag_;
    hooks::Hooks<services::CameraServices>::Scoped cameraBag_;
    hooks::Hooks<services::CalibrationServices>::Scoped calibrationBag_;
    hooks::Hooks<services::InspectionRunServices>::Scoped runBag_;
    hooks::Hooks<services::BoardMapServices>::Scoped mapBag_;
    hooks::Hooks<services::ServiceToolsServices>::Scoped toolsBag_;
    hooks::Hooks<services::BoardViewServices>::Scoped viewBag_;
    hooks::Hooks<services::LineServices>::Scoped lineBag_;
    hooks::Hooks<model::SettingsHooks>::Scoped settingsBag_;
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
    vdWorld32 = c.vdWorld32;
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
    // The controller and in-line types are still set; nothing after them runs.
    EXPECT_EQ(lines, (std::vector<std::string>{"controller type -1", "in-line type 0"}));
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
    app::CMainVuzoWindow();
    if (!c.refused) {
        EXPECT_TRUE(alerts.empty());
        EXPECT_EQ(gQuit, 0);
        EXPECT_TRUE(stepRan("line server off"));
        return;
    }
    EXPECT_EQ(alerts, std::vector<std::string>{"Request OS version 10.13 or less than."});
    EXPECT_EQ(gQuit, 1);
    // A refused start asks the controller nothing, not even its type for a new record.
    EXPECT_EQ(lines, (std::vector<std::string>{"controller type -1", "in-line type 0"}));
}

INSTANTIATE_TEST_SUITE_P(Systems, NewestSystem, ::testing::ValuesIn(kSystems),
                         [](const auto& p) { return std::string(p.param.name); });

// Only a new preference record takes the controller's type (the stage settings that fit it).
struct ControllerCase {
    const char* name;
    bool newPrefer;
    long type;
    SInt32 travelX;
};

const ControllerCase kControllers[] = {
    {"NewRecordFixedSizes", true, 3, 33000},
    {"NewRecordByMoveLimits", true, 2, 29500},
    {"ExistingRecordKeepsItsSettings", false, 3, 1234},
};

class ControllerType : public MainWindowSetup, public ::testing::WithParamInterface<ControllerCase> {};

TEST_P(ControllerType, IsStoredOnlyInANewRecord) {
    const ControllerCase& c = GetParam();
    newPrefer_.set(c.newPrefer);
    controllerType = c.type;
    hooks::Hooks<model::SettingsHooks>::get().readMMCBMoveLimit = [](short axis) {
        return axis == 0 ? 33500L : 30000L;
    };
    setPref(kPrefStageTravelX, 1234);
    app::CMainVuzoWindow();
    EXPECT_EQ(pref(kPrefStageTravelX), c.travelX);
    EXPECT_EQ(stepRan("controller reports"), c.newPrefer);
}

INSTANTIATE_TEST_SUITE_P(Records, ControllerType, ::testing::ValuesIn(kControllers),
                         [](const auto& p) { return std::string(p.param.name); });

// The controller board on an open line is identified at every start, an existing record too (the
// stage moves reach the board); without a line the machine stays without controller, asking
// nothing.
struct LineCase {
    const char* name;
    long openPort;
    std::vector<std::string> steps;
};

const LineCase kLines[] = {
    {"OpenLineIdentifiesTheBoard",
     3,
     {"controller type -1", "in-line type 0", "controller type 0", "controller reports",
      "controller type 2"}},
    {"NoLineWorksWithoutController", 0, {"controller type -1", "in-line type 0"}},
};

class ControllerLine : public MainWindowSetup, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ControllerLine, DecidesWhetherTheBoardIsAsked) {
    const LineCase& c = GetParam();
    ScopedValue<long> open(rsOpenFlag, c.openPort);
    controllerType = 2;
    setPref(kPrefStageTravelX, 1234);
    app::CMainVuzoWindow();
    ASSERT_GE(lines.size(), c.steps.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::ptrdiff_t(c.steps.size())),
              c.steps);
    EXPECT_EQ(stepRan("controller reports"), c.openPort != 0);
    // An existing record keeps its stage settings.
    EXPECT_EQ(pref(kPrefStageTravelX), 1234);
}

INSTANTIATE_TEST_SUITE_P(Lines, ControllerLine, ::testing::ValuesIn(kLines),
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
    inlineType = 2;
    contType_.set(2);
    usbSerial = true;
    nexim = true;
    resultServer = true;
    lineServer = true;
    isUSB3Video = 1;
    doubleSide_.set(2);
    gHasSideLamp = 1;
    setPref(kPrefStopTableMove, 1);
    setPref(kPrefInlineOptions, 1);
    setPref(kPrefSideLedIsBlue, 1);
    prefs::write<UInt16>(kPrefResultServerPort, 5021);
    prefs::write<UInt8>(kPrefResultServerTimeout, 9);
    openBoard();

    app::CMainVuzoWindow();

    EXPECT_EQ(gQuit, 0);
    // The controller line is open, so the board is asked who it is.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "digital zoom",       "controller type -1",  "in-line type 0",       "controller type 0",
                  "controller reports", "controller type 1",   "controller reports",   "lamp life 0",
                  "loader window",      "hour meter open",     "hour meter close",     "A/B side",
                  "side lamp 0",        "barcode port",        "PWM,,200,7\r",         "O20\r",
                  "video digitizer",    "placement link open", "result server 5021 9", "line server off",
                  "line server on"}));
    EXPECT_EQ(gWinHight, 700);
    EXPECT_EQ(gWinHight2, 725);
    EXPECT_EQ(pref(kPrefFireWireWord946), 1);
    EXPECT_EQ(pref(kPrefFireWireWord950), 1);
    EXPECT_EQ(pref(kPrefStopTableMove), 0);
    EXPECT_EQ(pref(kPrefInlineOptions), 1);
    EXPECT_EQ(pref(kPrefBarcodePort) & 8, 8);
    EXPECT_EQ(gSideLedIsBlue, 1);
    EXPECT_EQ(IdleAlertEnable, 1);
    EXPECT_EQ(gHasSideLamp, 1);
    EXPECT_EQ(gSide, 1);
    EXPECT_EQ(gHasMarkingUnit, 2) << "a fitted marking unit is kept";
}

TEST_F(MainWindowSetup, ClearsTheInlineOptionsWithoutAnInlineLoader) {
    setPref(kPrefStopTableMove, 1);
    setPref(kPrefInlineOptions, 1);
    contType_.set(2);
    app::CMainVuzoWindow();
    EXPECT_EQ(pref(kPrefInlineOptions), 0);
    EXPECT_EQ(pref(kPrefStopTableMove), 1);
    EXPECT_FALSE(stepRan("loader window"));
    // Without a line server it is switched off and stays off; no result server is opened.
    EXPECT_TRUE(stepRan("line server off"));
    EXPECT_FALSE(stepRan("line server on"));
    EXPECT_EQ(gSide, 0);
    EXPECT_EQ(gHasSideLamp, 1);
}

} // namespace
} // namespace q7n::test
