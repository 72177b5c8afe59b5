// The camera calibration panel's item commands offscreen on the simulated FireWire camera, driven
// as the operator drives them: the shutter menu with its custom shutter and wait value, the virtual
// sheet menu under Control, and the temporary set menu; what the preferences and the camera keep.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calibration/fw_calib.h"
#include "calibration/fw_calib_auto.h"
#include "calibration/panels/fw_calib_vuzo.h"
#include "calibration/panels/input_num_vuzo.h"
#include "calibration/panels/pci_dma_window.h"
#include "calibration/temp_gain.h"
#include "camera/camera_kind.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "camera/vd_video.h"
#include "files/file_hooks.h"
#include "inspection/run/run_arming.h"
#include "machine/side_lamp.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"
#include "ui/message_window.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using calibration::FWCalibVuzo;

// The process id keeps test processes running at the same time apart, and the counter keeps calls
// within one process apart: the first call with ".sock" gives a name ending in "-0.sock", the next
// in "-1.sock". Only the name is made, not the file.
std::string commandsTempName(const std::string& what) {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-fwcommands-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + what))
        .string();
}

// A modifier key held for a scope.
struct HeldKey {
    // The key counts as pressed from here to the end of the enclosing block, early returns
    // included. Copying is deleted because a copy's destructor would release the key while the
    // first holder still needs it.
    explicit HeldKey(int key) : code(key) { input::inputState().keyPressed(key); }
    ~HeldKey() { input::inputState().keyReleased(code); }
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;
    int code;
};
constexpr int kControlKey = 0x3B;

// Once the pop-up menu shows: its entries' texts and enabled states, and the entry with `tag`
// chosen (none for 0). The watch ends with `scope`.
struct MenuSeen {
    // Both lists follow the menu's order and count from 0, so in a menu tagged from 1 without gaps
    // the entry with tag 3 is at index 2.
    QStringList texts;
    std::vector<bool> enabled;
    // Stays false when no menu appeared, which lets a test check that a command did not open one.
    bool shown = false;
};
// Call this before the command that opens the menu. The watch writes through a reference to
// `seen`, which therefore has to stay alive for as long as the watch can fire.
void chooseFromMenu(QObject& scope, int tag, MenuSeen& seen) {
    whenReady(&scope, [tag, &seen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Answering false keeps the watch waiting; true, once the menu has been handled, ends it.
        if (!menu) return false;
        for (QAction* a : menu->actions()) {
            seen.texts << a->text();
            seen.enabled.push_back(a->isEnabled());
        }
        seen.shown = true;
        // An action without a tag property reads as 0, so 0 has to be excluded explicitly or
        // "choose none" would trigger such entries.
        for (QAction* a : menu->actions())
            if (tag != 0 && a->property("tag").toInt() == tag) a->trigger();
        menu->close();
        return true;
    });
}

// Once the number window shows: `typed` entered and OK, or Cancel when typed is null. The watch
// ends with `scope`.
void answerNumber(QObject& scope, const char* typed) {
    // Armed together with the menu watch, before the command runs. It finds no visible number
    // window while the menu is up, so the two act in the right order by themselves. Only the
    // pointer `typed` is captured, so the text must outlive the watch; the tests pass string
    // literals.
    whenReady(&scope, [typed] {
        calibration::InputNumVuzo* panel = calibration::sharedInputNumVuzo();
        if (panel == nullptr || !panel->window()->isVisible()) return false;
        QDialog& w = *panel->window();
        if (typed == nullptr) {
            byTag<QPushButton>(&w, calibration::kInputNumCancel)->click();
            return true;
        }
        auto* field = byTag<QLineEdit>(&w, calibration::kInputNumField);
        // With the old text selected, the typed keys replace it. Otherwise "20" typed into a field
        // holding "100" would be added to those digits.
        field->selectAll();
        QTest::keyClicks(field, typed);
        byTag<QPushButton>(&w, calibration::kInputNumOK)->click();
        return true;
    });
}

// Runs the panel against a simulated board, stage and camera. Each part is built on the one before
// it, so SetUp makes them in that order and TearDown takes them down in reverse.
class FWCalibCommands : public SimulatedBoardTest {
protected:
    void SetUp() override {
        ensureApplication();
        SimulatedBoardTest::SetUp();
        // The copy is taken before setStdConfig overwrites the table, and TearDown writes it back
        // so that sets stored by one test do not reach the next.
        std::memcpy(savedConfig.data(), myConfig, sizeof myConfig);
        setStdConfig();
        ::tvRect = Rect{20, 20, 260, 340};
        // The rect's order is top, left, bottom, right, so both views are 240 high and 320 wide.
        tvRect2 = Rect{20, 20, 260, 340};
        hooks::Hooks<files::MainWindowFileHooks>::get().showMessageLine = [](std::string_view) {};
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        prefs::write<SInt32>(kPrefFWDarkLevel, 100);
        machine::resetSideLampState();
        calibration::resetTempGainState();
        calibration::InitFWVideoParam();
        model::resetProgramState();

        start("MMCB-198");
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{5000, 4000});
        sim::SimCameraOptions o;
        o.socketPath = socket;
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        // The camera was given this same socket path and already exists when the path to it is
        // opened.
        openSimulatedCameraPath(socket);
        // A fatal failure here skips the test body, and gVideo is not dereferenced below while
        // null. TearDown still runs.
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_NE(gVideo, nullptr);
        calibration::SetRealVDvalueToSyscon2();
        // The gain preference starts from what the camera itself reports, so the two agree when a
        // test opens the panel.
        prefs::write<UInt16>(kPrefCameraGain, UInt16(gVideo->getVDRealGain()));
    }
    void TearDown() override {
        // The panel goes first, while the camera it works on still exists. The camera path is
        // closed before the camera is destroyed, and the camera goes before the stage it was built
        // on.
        calibration::disposeFWCalibVuzo();
        ui::CloseWarningMessage();
        closeSimulatedCameraPath();
        camera.reset();
        stage.reset();
        machine::resetSideLampState();
        calibration::resetTempGainState();
        model::resetProgramState();
        std::memcpy(myConfig, savedConfig.data(), sizeof myConfig);
        SimulatedBoardTest::TearDown();
    }
    static FWCalibVuzo& open() {
        EXPECT_EQ(calibration::Open_FWCalibVuzo(0), 1);
        return *calibration::getFWCalibVuzo();
    }
    // A tag without a widget reads as disabled, as does a control inside a disabled parent.
    static bool enabled(FWCalibVuzo& panel, int tag) {
        auto* w = qobject_cast<QWidget*>(panel.searchTagID(panel.window(), tag));
        return w != nullptr && w->isEnabled();
    }
    // Only the low 12 bits are compared, so a change in the higher bits of the register does not
    // count as a shutter change.
    std::uint32_t shutterRegister() const { return camera->registerValue(0x81C) & 0xFFF; }

    std::array<SInt32, kMyConfigWords> savedConfig{};
    // Evaluated for each fixture object, so each test has a socket of its own.
    std::string socket = commandsTempName(".sock");
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    ScopedValue<bool> verdict{gFWGainOver, false};
    ScopedValue<bool> opened{gFWCalibOpened, false};
    ScopedValue<SInt32> secondShutter{calibration::gShutterSpeed2, 1};
    ScopedValue<SInt32> sheetLevel{gShutterSpeedTempSheet, 0};
    // Setting the rect to its own value changes nothing. The point is to hold the value from
    // before SetUp, since members are built before SetUp runs.
    ScopedValue<Rect> savedTvRect{::tvRect, ::tvRect};
    ScopedValue<Rect> savedTvRect2{tvRect2, tvRect2};
};

// A typed value outside the range is not refused but moved to the nearest limit: on capture path
// 2, "20" is stored as 30 and "5000" as 2000, while path 16 keeps 5000.
TEST_F(FWCalibCommands, TheCustomShutterIsKeptWithinItsPathsRange) {
    struct Case {
        const char* what;
        SInt32 path;
        const char* typed;
        SInt32 stored;
    };
    const Case cases[] = {
        {"too short", 2, "20", 30},
        {"too long for capture path 2", 2, "5000", 2000},
        {"within capture path 16's range", 16, "5000", 5000},
        {"too long for capture path 8", 8, "12000", 10000},
    };
    FWCalibVuzo& panel = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedValue<SInt32> path{isPCIVideo, c.path};
        QObject scopeSeen;
        MenuSeen seen;
        // Both watches are armed first because HandleItemHit runs the menu and the number window
        // before it returns; the checks below rely on the finished result.
        chooseFromMenu(scopeSeen, 15, seen);
        answerNumber(scopeSeen, c.typed);
        panel.HandleItemHit(15);
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(prefs::read<SInt32>(kPrefFWCustomShutter), c.stored);
        EXPECT_EQ(panel.state().shutterValue, 15);
    }
    // The stored custom shutter names its entry.
    QObject scopeSeen;
    MenuSeen seen;
    chooseFromMenu(scopeSeen, 0, seen);
    panel.HandleItemHit(15);
    // The size check guards the index below. The text expected there comes from the last case of
    // the table, which left 10000 stored, so another last case would change it.
    ASSERT_GE(seen.texts.size(), 15);
    EXPECT_EQ(seen.texts[14], "Custom 10000");
}

TEST_F(FWCalibCommands, TheWaitValueNeverTouchesTheCameraShutter) {
    FWCalibVuzo& panel = open();
    ScopedValue<SInt32> path{isPCIVideo, 2};
    // Read after the panel has opened, so that only what the wait command does can make a
    // difference.
    const std::uint32_t before = shutterRegister();
    const short shutterItem = panel.state().shutterValue;
    struct Case {
        const char* what;
        const char* typed;
        UInt8 stored;
        SInt32 secondShutterAfter;
    };
    // The rows build on each other: the cancelled one expects 30 because the row before it stored
    // that, having cut 45 down to 30.
    const Case cases[] = {
        {"entered", "12", 12, 0},
        {"above its range", "45", 30, 0},
        {"cancelled", nullptr, 30, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set to 1 again for each case, so that a 0 afterwards can only come from this command;
        // Cancel has to leave the 1.
        calibration::gShutterSpeed2 = 1;
        QObject scopeSeen;
        MenuSeen seen;
        chooseFromMenu(scopeSeen, 17, seen);
        answerNumber(scopeSeen, c.typed);
        panel.HandleItemHit(15);
        EXPECT_EQ(prefs::read<UInt8>(kPrefFWShutterWait), c.stored);
        EXPECT_EQ(calibration::gShutterSpeed2, c.secondShutterAfter) << "a new wait forces a new search";
        EXPECT_EQ(shutterRegister(), before);
        EXPECT_EQ(panel.state().shutterValue, shutterItem);
    }
}

TEST_F(FWCalibCommands, VirtualSheetsAreKeptWithinTheirLimits) {
    FWCalibVuzo& panel = open();
    ScopedValue<SInt32> path{isPCIVideo, 2};
    prefs::write<SInt32>(kPrefFWVirtualSheet1, 150);
    prefs::write<SInt32>(kPrefFWVirtualSheet2, 200);
    prefs::write<SInt32>(kPrefFWVirtualSheet3, 80);
    struct Case {
        const char* what;
        int entry;
        long offset;
        const char* typed;
        SInt32 stored;
    };
    // Cancel stores nothing, so the third sheet keeps its 80, yet choosing its entry still applies
    // that 80 to the frames.
    const Case cases[] = {
        {"first sheet below its range", 2, kPrefFWVirtualSheet1, "90", 100},
        {"second sheet above its range", 3, kPrefFWVirtualSheet2, "260", 250},
        {"third sheet cancelled", 4, kPrefFWVirtualSheet3, nullptr, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Released at the end of each pass, so Control is up when the check after the loop runs.
        const HeldKey control(kControlKey);
        QObject scopeSeen;
        MenuSeen seen;
        chooseFromMenu(scopeSeen, c.entry, seen);
        answerNumber(scopeSeen, c.typed);
        panel.HandleItemHit(4);
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(prefs::read<SInt32>(c.offset), c.stored);
        // The sheet chosen stays applied to the frames.
        EXPECT_EQ(gShutterSpeedTempSheet, c.stored);
    }
    // Without Control the menu does not open.
    QObject scopeSeen;
    MenuSeen seen;
    chooseFromMenu(scopeSeen, 0, seen);
    panel.HandleItemHit(4);
    // Runs the event loop long enough for the watch to notice a menu if one had opened.
    QTest::qWait(50);
    EXPECT_FALSE(seen.shown);
    QApplication::processEvents();
}

TEST_F(FWCalibCommands, AUserSetLeavesTheStandardItemsAndAnUnusedSetIsDisabled) {
    // Set 2 used by an object of the program, set 3 by none.
    OBJ** o = newObj();
    (**o).rect = Rect{100, 100, 140, 160};
    (**o).gainSet = 2;
    calibration::TempGain set = calibration::userTempGain(2);
    set.flag = kTempGainOwnValues;
    // A gain to recognise the set by: the camera must report 60 once the set is chosen.
    set.gain = 60;
    set.mylightness = 30000;
    calibration::storeUserTempGain(2, set);

    FWCalibVuzo& panel = open();
    QObject scopeSeen;
    MenuSeen seen;
    chooseFromMenu(scopeSeen, 3, seen); // entry 3: user set 2
    // Entry 1 is the standard set, so an entry's tag is the set number plus one. Choosing 3 gives
    // gain index 2, and the enabled list, counted from 0, has user set 2 at index 2.
    EXPECT_EQ(panel.SetTempGainMenu(), 3);
    ASSERT_GE(seen.enabled.size(), 11u);
    EXPECT_TRUE(seen.enabled[2]) << "the set an object uses";
    EXPECT_FALSE(seen.enabled[3]) << "a set no object uses";
    EXPECT_EQ(panel.state().fwGainIndex, 2);
    for (int tag : {2, 3, 6, 7, 8}) EXPECT_FALSE(enabled(panel, tag)) << tag;
    EXPECT_EQ(gVideo->getVDRealGain(), 60);
    // White balance on a user set needs Option: without it the camera's balance stays.
    const std::uint32_t balance = camera->registerValue(0x80C);
    panel.HandleItemHit(14);
    EXPECT_EQ(camera->registerValue(0x80C), balance);

    // Back to the standard set: its items and gain come back.
    QObject scopeBack;
    MenuSeen back;
    chooseFromMenu(scopeBack, 1, back);
    EXPECT_EQ(panel.SetTempGainMenu(), 1);
    for (int tag : {3, 6, 7, 8}) EXPECT_TRUE(enabled(panel, tag)) << tag;
    EXPECT_EQ(gVideo->getVDRealGain(), panel.state().stdGain);
}

// The interrupt timing window: the first click only arms it, later ones hand the timing to the
// board at once, and only OK stores it.
TEST(PCIBusSpeed, OnlyOkKeepsTheTiming) {
    ensureApplication();
    const Handle savedPrefs = gPreH;
    // This test works without the fixture, so it brings its own cleared preferences and puts the
    // earlier handle back at the end.
    gPreH = NewHandleClear(kPrefersSize);
    prefs::write<SInt32>(kPrefPCIDMATiming, 300);
    struct Case {
        const char* what;
        std::vector<int> clicks;
        int finish; // 0: the close box
        long timingSeen;
        SInt32 stored;
    };
    // Each case opens a new window, so its first click is again spent on arming. In the second row
    // 11 arms, 5 gives 500 and OK stores it; the last two rows reach 400 and 150 but leave that
    // 500 stored.
    const Case cases[] = {
        {"one click changes nothing", {11}, calibration::kPCIDMAOK, 300, 300},
        {"the second click applies", {11, 5}, calibration::kPCIDMAOK, 500, 500},
        {"Cancel keeps the stored timing", {0, 1}, calibration::kPCIDMACancel, 400, 500},
        {"the close box keeps it too", {0, 2}, 0, 150, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects -1, so a watch that never fired shows up as a failure.
        long seen = -1;
        whenReady(qApp, [&c, &seen] {
            calibration::setPCIDMAVuzo* w = calibration::openedPCIDMAVuzo();
            if (w == nullptr || !w->window()->isVisible()) return false;
            for (int cell : c.clicks) byTag<QRadioButton>(w->window(), cell)->click();
            // Read before the window is dismissed, because this is the timing in use, which Cancel
            // and the close box do not store.
            seen = w->timing();
            if (c.finish != 0)
                byTag<QPushButton>(w->window(), c.finish)->click();
            else
                w->window()->close();
            return true;
        });
        calibration::setPCIDMAVuzo window;
        // The cell of the stored timing is the one selected as the window opens.
        const SInt32 stored = prefs::read<SInt32>(kPrefPCIDMATiming);
        for (QRadioButton* r : window.window()->findChildren<QRadioButton*>())
            EXPECT_EQ(r->isChecked(), r->text().toInt() == stored) << r->text().toStdString();
        // The close box answers the same code as Cancel.
        EXPECT_EQ(window.setPCIDMA(), c.finish == 0 ? calibration::kPCIDMACancel : c.finish);
        EXPECT_EQ(seen, c.timingSeen);
        EXPECT_EQ(prefs::read<SInt32>(kPrefPCIDMATiming), c.stored);
    }
    // The test's own handle is disposed while gPreH still points to it; restoring first would
    // dispose the saved one.
    DisposeHandle(gPreH);
    gPreH = savedPrefs;
}

} // namespace
} // namespace q7n::test
