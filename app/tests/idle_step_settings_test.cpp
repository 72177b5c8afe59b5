// The idle step's branches that the preference record and the machine's answers choose: the LAN
// link's first connection at the deferred start-up, the run refused without a robot or at the
// memory limit, the run cancelled within its pass, the barcode steps with the MES checks, the stamp
// dock and the loader frames of pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "app/main_my_view.h"
#include "app/main_window_controller.h"
#include "app/message_line.h"
#include "app/program_commands.h"
#include "app/tests/idle_fixture.h"
#include "app/tests/qt_application.h"
#include "app/unbuilt_port.h"
#include "editor/boardview/view_navigation.h"
#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "files/recent_files.h"
#include "files/tests/program_fixture.h"
#include "line/lan_link.h"
#include "line/tests/review_server.h"
#include "machine/barcode_reader.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/panels/stamp_dock.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/pictures.h"
#include "platform/system/clock.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/tests/scripted_presenter.h"
#include "tests/support/scoped_value.h"
#include "ui/dialog_routing.h"
#include "ui/message_window.h"
#include "ui/tests/fixed_display.h"
#include "ui/window.h"

namespace q7n::test {
namespace {

class IdleSettingsTest : public IdleStepTest {
protected:
    std::size_t count(const std::string& call) const {
        return std::size_t(std::count(rec.calls.begin(), rec.calls.end(), call));
    }
    ClearedPreferenceRecord prefers;
};

struct LanCase {
    const char* name;
    bool serverListens; // a review server answers on the configured port
    SInt32 connectedAfter;
    bool iconShown; // the command row's LAN icon was drawn again, as not connected
};

void PrintTo(const LanCase& c, std::ostream* os) {
    *os << c.name;
}

class LanAtDeferredStartUp : public IdleSettingsTest, public ::testing::WithParamInterface<LanCase> {};

// The deferred start-up connects the review server's link once, through the streamer daemon.
TEST_P(LanAtDeferredStartUp, FailureMarksTheLinkAndTheStepGoesOn) {
    const LanCase& c = GetParam();
    test::LoopbackReviewServer server;
    if (!c.serverListens) server.vanish();
    // The link's requests to its daemon wait on the real clock (a fake one would run them out at
    // once); the fixture's clock comes back however the test ends.
    struct RealClock {
        time::Clock* fake = &time::clock();
        RealClock() { time::setClock(nullptr); }
        ~RealClock() { time::setClock(fake); }
    } realClock;
    struct Disconnect { // the daemon goes with the link, however the test ends
        ~Disconnect() {
            RemoveLAN();
            gConnected = -1;
        }
    } disconnect;
    gIdleCount = 29;
    // The icon starts hidden: the link setting is off for the process's first drawing.
    rec.mainWindow();
    QWidget* icon = app::getButton(app::kButtonLan);
    prefs::write<SInt32>(kPrefReviewLanLink, 0);
    app::DrawLANStatICon();
    ASSERT_TRUE(icon->isHidden());
    prefs::write<SInt32>(kPrefReviewLanLink, 1);
    prefs::write<SInt32>(kPrefLanPort, server.port());
    prefs::write<SInt32>(kPrefLanAddress, SInt32(server.address()));
    prefs::write<SInt32>(kPrefLanOpenWait, 1);
    app::CocoaMainWindowIdle();
    EXPECT_EQ(gConnected, c.connectedAfter);
    const bool drawnAsNotConnected = !icon->isHidden() && icon->property("image").toString() == "168_.png";
    EXPECT_EQ(drawnAsNotConnected, c.iconShown);
    EXPECT_EQ(count("showBarcodeReadingWindow"), 1u); // the rest of the start-up ran
    app::CocoaMainWindowIdle();
    EXPECT_EQ(server.connections(), c.serverListens ? 1 : 0); // tried once
    EXPECT_EQ(gConnected, c.connectedAfter);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, LanAtDeferredStartUp,
                         ::testing::Values(LanCase{"Connected", true, 1, false},
                                           LanCase{"NoServer", false, 0, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The main window without a map view has the robot layout; no robot logs in here.
TEST_F(IdleSettingsTest, RunWithTheRobotLayoutAndNoRobotSwitchesToStop) {
    ensureApplication();
    app::WinQ7NController controller("VGA");
    ASSERT_TRUE(controller.loadWindowOnly());
    delete controller.window()->findChild<MainMyView*>("mapView");
    ScopedValue<app::WinQ7NController*> mainWindow{myMainWinQ7N, &controller};
    controller.assignMY_View();
    app::initButtons1();
    ScriptedAlertPresenter presenter(clock);
    presenter.answer(0);
    rec.lightCommand(app::kButtonRun);
    app::CocoaMainWindowIdle();
    EXPECT_EQ(rec.litButtons(), std::vector<short>{app::kButtonStop});
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].message, "A robot was not connected, or  communication disorder happened.");
    EXPECT_EQ(count("VoskEvent(5,_)"), 0u) << "no inspection step";
}

// The move tool follows the mouse over the live view while the main window is the key window,
// and only then: another window in front keeps the arrow.
TEST_F(IdleSettingsTest, TheEditToolFollowsTheMouseOverTheKeyMainWindow) {
    app::WinQ7NController& main = rec.mainWindow();
    main.window()->move(0, 0);
    main.window()->show();
    main.window()->activateWindow();
    QApplication::processEvents();
    if (QApplication::activeWindow() != main.window())
        GTEST_SKIP() << "no window activation on this platform";
    MainMyView* live = main.getMainMyView(2);
    ASSERT_NE(live, nullptr);
    const QPoint centre = live->mapToGlobal(live->rect().center());
    input::inputState().mouseMoved(Point{short(centre.y()), short(centre.x())});
    // The move tool's job cursor is shown only over the live view, the TV picture.
    q7n::test::ScopedValue<Rect> savedPicture{::tvRect, main.NSRect2Rect(live)};
    hooks::Hooks<boardview::NavigationHooks>::Scoped savedNavigation;
    std::vector<SInt16> asked;
    rec.answerWith(boardview::navigationHooks().setJobCus, [&](SInt16 job) { asked.push_back(job); });
    rec.lightCommand(app::kButtonMove);
    app::CocoaMainWindowIdle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], app::kButtonMove);

    QWidget other;
    other.setGeometry(700, 500, 50, 50);
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    if (QApplication::activeWindow() == main.window()) GTEST_SKIP() << "the other window did not become key";
    app::CocoaMainWindowIdle();
    EXPECT_EQ(asked.size(), 1u) << "not while another window is the key window";
    main.window()->hide();
}

// A warning given a stop of 60 ticks stays through the passes before it and is gone after them.
TEST_F(IdleSettingsTest, AWarningGoesAtItsStopTick) {
    ensureApplication();
    ui::OpenWarningMessage("Check the board");
    ui::SetStopMessageTick(60);
    ASSERT_NE(gWarningMessageClass, nullptr);
    app::CocoaMainWindowIdle();
    clock.advanceMicros(59 * 1'000'000 / 60);
    app::CocoaMainWindowIdle();
    EXPECT_NE(gWarningMessageClass, nullptr) << "still before its stop";
    clock.advanceMicros(2 * 1'000'000 / 60 + 1);
    app::CocoaMainWindowIdle();
    EXPECT_EQ(gWarningMessageClass, nullptr);
    ui::CloseWarningMessage();
}

TEST_F(IdleSettingsTest, RunAtTheMemoryLimitSwitchesToStopAndMeasuresTheMemoryAgain) {
    rec.lightCommand(app::kButtonRun);
    ScopedValue<SInt32> limit{gVirtual_size_Limit, -1};
    // Meanwhile the process has shrunk below the virtual limit.
    memory::setMemorySource([] {
        return std::optional<memory::ProcessMemory>(memory::ProcessMemory{1000, 1000});
    });
    ScriptedAlertPresenter presenter(clock);
    presenter.answer(0);
    app::CocoaMainWindowIdle();
    EXPECT_EQ(rec.litButtons(), std::vector<short>{app::kButtonStop});
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].message, "It approaches a limit of the memory that use is possible.");
    EXPECT_EQ(gVirtual_size_Limit, 0) << "measured again after the alert";
    memory::setMemorySource({});
    EXPECT_EQ(count("VoskEvent(5,_)"), 0u) << "no inspection step";
}

// The controller's stop key read in the pass of a Run pauses the run at once: the pass runs no
// inspection step and no stopped machine's steps.
TEST_F(ControllerLineTest, StopKeyReadInThePassOfARunPausesIt) {
    IdleRecorder rec;
    gIdleCount = 100;
    rec.lightCommand(app::kButtonRun);
    board.send("\x14"
               "C\r");
    app::CocoaMainWindowIdle();
    const auto count = [&](const std::string& call) {
        return std::count(rec.calls.begin(), rec.calls.end(), call);
    };
    EXPECT_EQ(rec.litButtons(), std::vector<short>{app::kButtonPause});
    EXPECT_EQ(count("VoskEvent(5,_)"), 0) << "no inspection step";
    EXPECT_EQ(count("SetRollPrinterBarCodeNumber(\"\")"), 0) << "the board's number is kept for the run";
}

struct BarcodeCase {
    const char* name;
    SInt32 settings;    // the barcode setting word
    SInt32 mesKind;     // gIsTorva
    short mesAnswer;    // checkTORVA's or checkMES's answer
    bool fileMatches;   // the board's number fits the loaded program
    Calls expected;     // the barcode calls of the pass, from the first barcode read on
    bool mismatchShown; // the operator was asked about a board that does not fit
};

void PrintTo(const BarcodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Barcodes : public IdleSettingsTest, public ::testing::WithParamInterface<BarcodeCase> {};

TEST_P(Barcodes, BarcodeStepsFollowTheSettings) {
    const BarcodeCase& c = GetParam();
    prefs::write<SInt32>(kPrefBarcodePort, c.settings);
    gIsTorva = c.mesKind;
    // The serial reader read a board's code, which the program keeps as the roll printer's number.
    hooks::Hooks<files::BarcodeInputHooks>::Scoped input;
    auto& in = hooks::Hooks<files::BarcodeInputHooks>::get();
    in.readSerialBarcode = [] { return true; };
    in.boardBarcode = [] { return std::string("PCB-42"); };
    auto& line = inspection::codeReadingHooks();
    rec.answer(line.getMESEnable, true);
    rec.answer(line.getMESMode, true);
    rec.answerWith(line.checkTORVA, [&](const char*, char* order) {
        std::strcpy(order, "ORDER-7");
        return c.mesAnswer;
    });
    rec.answer(line.checkMES, c.mesAnswer);
    rec.answer(q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber, std::string("PCB-42"));
    // The loaded program and its product number: a board that does not fit it asks the operator,
    // who stops.
    DisposeRecentListClass();
    RecentParamStruct program{};
    std::strcpy(program.fullPath, "/p/Board");
    std::strcpy(program.number, c.fileMatches ? "PCB-*" : "XY*");
    AddRecentList(&program);
    hooks::Hooks<files::MainWindowFileHooks>::Scoped window;
    hooks::Hooks<WindowToolkitHooks>::Scoped windowToolkit;
    hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [](WindowRef) { return std::string("Board"); };
    ScriptedAlertPresenter presenter(clock);
    presenter.answer(0);
    app::CocoaMainWindowIdle();
    gIsTorva = 0;
    DisposeRecentListClass();
    EXPECT_EQ(between(rec.calls, "RemoteControlReceiver_SerialButton", "isOpenedMarkerEditVuzo"), c.expected);
    EXPECT_EQ(presenter.shown.size(), c.mismatchShown ? 1u : 0u)
        << (presenter.shown.empty() ? std::string() : presenter.shown.front().message);
}

const BarcodeCase kBarcodes[] = {
    {"Off", 0, 0, 0, false, {}, false},
    {"NumberToWildMatch",
     0x3,
     0,
     1,
     false,
     {"is_InLineBCReaderEdit", "GetRollPrinterBarCodeNumber", "getMESEnable", "getMESMode",
      "checkMES(\"PCB-42\")", "GetRollPrinterBarCodeNumber", "SetBarCodeNumber_wildMatch(\"PCB-42\")",
      "SetRollPrinterBarCodeNumber(\"\")"},
     false},
    {"MESRefuses",
     0x3,
     0,
     0,
     false,
     {"is_InLineBCReaderEdit", "GetRollPrinterBarCodeNumber", "getMESEnable", "getMESMode",
      "checkMES(\"PCB-42\")", "SetRollPrinterBarCodeNumber(\"\")", "GetRollPrinterBarCodeNumber",
      "SetBarCodeNumber_wildMatch(\"PCB-42\")", "SetRollPrinterBarCodeNumber(\"\")"},
     false},
    {"NumberMustMatchAFile",
     0x83,
     0,
     1,
     false,
     {"is_InLineBCReaderEdit", "GetRollPrinterBarCodeNumber", "getMESEnable", "getMESMode",
      "checkMES(\"PCB-42\")", "GetRollPrinterBarCodeNumber", "SetRollPrinterBarCodeNumber(\"\")"},
     true},
    {"CustomerMESOrder",
     0x3,
     1,
     1,
     true,
     {"is_InLineBCReaderEdit", "GetRollPrinterBarCodeNumber", "getMESEnable", "getMESMode",
      "checkTORVA(\"PCB-42\",_)", "SetTorvaOrderID(\"ORDER-7\")", "GetRollPrinterBarCodeNumber",
      "SetBarCodeNumber_wildMatch(\"PCB-42\")", "SetRollPrinterBarCodeNumber(\"\")"},
     false},
    {"CustomerMESOff",
     0x3,
     1,
     2,
     true,
     {"is_InLineBCReaderEdit", "GetRollPrinterBarCodeNumber", "getMESEnable", "getMESMode",
      "checkTORVA(\"PCB-42\",_)", "setMESMode(0)", "SetTorvaOrderID(\"\")", "GetRollPrinterBarCodeNumber",
      "SetBarCodeNumber_wildMatch(\"PCB-42\")", "SetRollPrinterBarCodeNumber(\"\")"},
     false},
    {"UsbReaderLeavesTheNumber", 0xB, 0, 1, true, {}, false},
    {"ReadOnceMore",
     0x23,
     0,
     1,
     true,
     {"is_InLineBCReaderEdit", "GetRollPrinterBarCodeNumber", "getMESEnable", "getMESMode",
      "checkMES(\"PCB-42\")", "GetRollPrinterBarCodeNumber", "SetBarCodeNumber_wildMatch(\"PCB-42\")",
      "SetRollPrinterBarCodeNumber(\"\")", "GetRollPrinterBarCodeNumber"},
     false},
    {"ProgramChange",
     0x5,
     0,
     1,
     true,
     // No program belongs to the board's number: its number is taken and the pass goes on.
     {"is_InLineBCReaderEdit", "GetRollPrinterBarCodeNumber", "GetRollPrinterBarCodeNumber",
      "SetBarCodeNumber_wildMatch(\"\")", "SetRollPrinterBarCodeNumber(\"\")"},
     false},
};

INSTANTIATE_TEST_SUITE_P(Settings, Barcodes, ::testing::ValuesIn(kBarcodes),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(IdleSettingsTest, ProgramOpenedByBarcodeSkipsTheRestOfThePass) {
    prefs::write<SInt32>(kPrefBarcodePort, 0x5);
    hooks::Hooks<files::BarcodeInputHooks>::Scoped input;
    hooks::Hooks<files::BarcodeInputHooks>::get().readSerialBarcode = [] { return true; };
    // A program on disk whose recent record carries the board's number.
    TempRoot root;
    const auto path = root.path() / "Board 7";
    const auto bytes = oneObjectProgram();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    FSSpec spec{};
    ASSERT_EQ(fm::makeSpec(path, &spec), noErr);
    DisposeRecentListClass();
    AddRecentList(&spec);
    files::setRecentNumber(FindRecentFNameNode("Board 7"), "7001");
    rec.answer(q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber, std::string("7001"));
    ScopedValue<FSSpec> programInMemory{gFs, FSSpec{}};
    app::CocoaMainWindowIdle();
    const auto opened = std::find_if(rec.calls.begin(), rec.calls.end(), [](const std::string& c) {
        return c.starts_with("SetBarCodeNumber_wildMatch");
    });
    ASSERT_NE(opened, rec.calls.end());
    EXPECT_EQ(q7n::fromPascal(gFs.name), "Board 7");
    // The opening takes the board's number; then only the pass's closing steps run.
    const Calls tail(opened, rec.calls.end());
    EXPECT_EQ(tail, (Calls{"SetBarCodeNumber_wildMatch(\"\")", "SetRollPrinterBarCodeNumber(\"\")"}));
    DisposeRecentListClass();
    // The opened program's objects would make a later test's Run inspect them.
    model::resetProgramState();
}

struct DockCase {
    const char* name;
    short cell;         // the cell clicked (1 to 5 the tools, 6 to 8 the stamps), 0 no click
    short lit;          // the command row's button on after the click, with the drawing tool on before
    short tool;         // the drawing tool chosen (-1: left as it was)
    bool stampCellGone; // the clicked stamp cell, whose stamp no longer exists, was removed
};

void PrintTo(const DockCase& c, std::ostream* os) {
    *os << c.name;
}

// The stamp dock on a 1200 x 800 screen, brought up by its own step as the pointer resting at the
// right edge brings it up, the pointer over a cell of the 66-pixel strip.
class StampDockIdle : public IdleSettingsTest {
protected:
    StampDockIdle() {
        ensureApplication();
        input::inputState().reset();
        pointAt(600, 400);
        OpenCloseMyDock(0);
        prefs::write<SInt32>(kPrefStampDockOptions, 0x4);
        // The marker editor open counts as the main window active for the dock.
        rec.answer(machine::roboMKEditHooks().isOpenedMarkerEditVuzo, true);
    }
    ~StampDockIdle() override {
        pointAt(600, 400);
        OpenCloseMyDock(0);
        removeDockWin();
        clearStampMyDock();
        input::inputState().reset();
    }

    static void pointAt(short h, short v) {
        Point p{};
        p.h = h;
        p.v = v;
        input::inputState().mouseMoved(p);
    }
    // Rests the pointer at the edge over the cell (1 to 8) until the dock shows, hovering it.
    void openOver(short cell) {
        pointAt(1199, short(66 * (cell - 1) + 33));
        for (int ticks = 0; ticks < 60 && GetMyDockWindow() == nullptr; ticks += 2) {
            clock.advanceMicros(2 * 1'000'000 / 60);
            OpenCloseMyDock(1);
        }
        ASSERT_NE(GetMyDockWindow(), nullptr);
    }
    // Three stamp cells with pictures; the last names a stamp that no longer exists.
    static void fillStampCells() {
        const char* names[] = {"first", "second", "gone"};
        for (int i = 0; i < 3; ++i) {
            DockContent& cell = gDockContent[kDockFirstStampCell + i];
            const Rect r{0, 0, 10, 10};
            GWorldPtr world = nullptr;
            ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
            cell.cellPicture = GWorld2PicHandle(world, &r);
            DisposeGWorld(world);
            cell.cellActive = 1;
            std::snprintf(cell.cellName, sizeof cell.cellName, "%s", names[i]);
        }
    }

    FixedDisplay screen_{1200, 800};
};

class StampDock : public StampDockIdle, public ::testing::WithParamInterface<DockCase> {};

TEST_P(StampDock, ClickInTheDock) {
    const DockCase& c = GetParam();
    ASSERT_NE(gDockContent, nullptr);
    fillStampCells();
    openOver(c.cell == 0 ? 1 : c.cell);
    if (c.cell != 0) gMyDockClick = 1;
    rec.lightCommand(app::kButtonDraw);
    ScopedValue<SInt32> tool{gNowTool, -1};
    app::CocoaMainWindowIdle();
    EXPECT_EQ(rec.litButtons(), std::vector<short>{c.lit});
    EXPECT_EQ(gNowTool, c.tool);
    bool gone = true;
    for (int i = kDockFirstStampCell; i < kDockCellCount; ++i)
        if (gDockContent[i].cellPicture && std::strcmp(gDockContent[i].cellName, "gone") == 0) gone = false;
    EXPECT_EQ(gone, c.stampCellGone);
    // The dock stays open under the pointer and makes the working command 9, which sets the arrow
    // cursor.
    EXPECT_NE(GetMyDockWindow(), nullptr);
    EXPECT_EQ(between(rec.calls, "RemoteControlReceiver_Action", "RollPrintingThread"), Calls{});
}

INSTANTIATE_TEST_SUITE_P(Clicks, StampDock,
                         // The first cell is the selection tool, the second the first drawing tool,
                         // the fifth the stamp tool.
                         ::testing::Values(DockCase{"Nothing", 0, app::kButtonDraw, -1, false},
                                           DockCase{"FirstShortcut", 1, app::kButtonSelect, -1, false},
                                           DockCase{"SecondShortcut", 2, app::kButtonDraw, 0, false},
                                           DockCase{"FifthShortcut", 5, app::kButtonDraw, 3, false},
                                           DockCase{"Stamp", 8, app::kButtonDraw, -1, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The dock closes for the operator, while stopped and when a run starts, even with the pointer
// resting over it.
TEST_F(StampDockIdle, ClosedForTheOperatorWhileStoppedAndForARun) {
    openOver(2);
    setUserLevel(1);
    app::CocoaMainWindowIdle();
    EXPECT_EQ(GetMyDockWindow(), nullptr) << "operator";
    setUserLevel(2);

    pointAt(600, 400);
    OpenCloseMyDock(1); // the pointer leaves the edge before it comes back
    openOver(2);
    rec.lightCommand(app::kButtonStop);
    app::CocoaMainWindowIdle();
    EXPECT_EQ(GetMyDockWindow(), nullptr) << "stopped";

    pointAt(600, 400);
    OpenCloseMyDock(1);
    openOver(2);
    rec.lightCommand(app::kButtonRun);
    app::CocoaMainWindowIdle();
    EXPECT_EQ(GetMyDockWindow(), nullptr) << "run";
}

TEST_F(IdleSettingsTest, MessageLineClearedOnceTheBarcodeEraseCounterReaches6) {
    rec.mainWindow();
    app::drawMsg("4901234567894");
    gExtraBarcodeEraceReserve = 4;
    app::CocoaMainWindowIdle(); // 5
    EXPECT_EQ(rec.messageLine(), "4901234567894");
    app::CocoaMainWindowIdle(); // 6
    EXPECT_EQ(rec.messageLine(), "");
    EXPECT_EQ(gExtraBarcodeEraceReserve, 0) << "writing the message line ends the count";
}

} // namespace
} // namespace q7n::test
