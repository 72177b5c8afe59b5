// The application's start: the platform checks, the single-instance rule over a process table of
// the test's own, the stored display mode, and the registration list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/message_line.h"
#include "app/start_up.h"
#include "app/start_up_list.h"
#include "camera/cell_optimize.h"
#include "editor/boardview/draw_pass.h"
#include "files/program_file.h"
#include "imaging/filters/red_world.h"
#include "imaging/quartz/picture_handles.h"
#include "inspection/board_position.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/results/result_hooks.h"
#include "machine/origin_return.h"
#include "machine/plate_map.h"
#include "model/objects/store_hooks.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/preference_files.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/cocoa/painter.h"
#include "platform/log/debug_log.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/pictures.h"
#include "platform/resources/resources.h"
#include "platform/services/machine_info.h"
#include "platform/services/running_processes.h"
#include "platform/system/display.h"
#include "platform/system/folders.h"
#include "platform/system/system_globals.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/printing.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using q7n::app::shellSystem;

// The process end asked by myBeginExit, carried out of the start as an exception.
struct StartEnded {
    int status;
};

// The control key's virtual key code (bit 8 of the key word checkKey reads).
constexpr int kControlKeyCode = 59;

class StartUpTest : public ::testing::Test {
protected:
    StartUpTest() {
        Debug_Close();
        q7n::folders::reset();
        savedSystem_ = shellSystem();
        auto& system = shellSystem();
        system.endProcess = [](int status) { throw StartEnded{status}; };
        system.cleanSharedMemory = [this] { ++sharedMemoryCleans; };
        system.release = [this] { return release; };
        q7n::setProcessTableRoot(root.path() / "proc");
        addProcess("/opt/q7n/Q7NX_OLT"); // this process
    }
    ~StartUpTest() override {
        shellSystem() = savedSystem_;
        q7n::setProcessTableRoot("/proc");
        q7n::input::inputState().reset();
        disposeDCell();
        if (gPreH) {
            DisposeHandle(gPreH);
            gPreH = nullptr;
        }
        Debug_Close();
    }

    void addProcess(const std::string& executable) {
        fs::path folder = root.path() / "proc" / std::to_string(nextPid_++);
        fs::create_directories(folder);
        fs::create_symlink(executable, folder / "exe");
    }

    // Runs initAppl: its result, or nothing when it ended the process.
    std::optional<SInt16> start() {
        try {
            return q7n::app::initAppl();
        } catch (const StartEnded& end) {
            endStatus = end.status;
            return std::nullopt;
        }
    }

    std::string logText() {
        Debug_Close();
        std::ifstream in(q7n::folders::path(q7n::folders::Folder::Logs) / kLogFileName);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    q7n::test::TempRoot root;
    q7n::test::RecordingPresenter presenter;
    q7n::test::ScopedValue<SInt32> osVersion{gOSVersion, gOSVersion};
    q7n::test::ScopedValue<SInt16> quit{gQuit, 0};
    q7n::test::ScopedValue<SInt16> depth{temp_depth, temp_depth};
    q7n::SystemVersion release{101300, 10, 13, 0};
    int sharedMemoryCleans = 0;
    std::optional<int> endStatus;

private:
    q7n::app::ShellSystem savedSystem_;
    int nextPid_ = 300;
};

TEST(StartUpVersion, ReleasesTakeTheFormEveryVersionTestCompares) {
    struct Case {
        int major, minor, patch;
        SInt32 value;
    };
    const Case cases[] = {
        {10, 5, 0, 0x1050},  {10, 6, 8, 0x1068},  {10, 7, 2, 0x1072},  {10, 8, 5, 0x1085},
        {10, 10, 5, 0x10A0}, {10, 12, 6, 0x10C0}, {10, 13, 0, 101300}, {10, 14, 0, 101400},
        {11, 2, 3, 110203},  {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << "." << c.patch);
        EXPECT_EQ(q7n::app::versionValueOfRelease({0, c.major, c.minor, c.patch}), c.value);
    }
}

TEST_F(StartUpTest, VersionTableRefusesOldSystemsAndChoosesTheDrawingDepth) {
    struct Case {
        int minor, patch;
        const char* refusal; // null: the start goes on
        short depth;
    };
    const std::string below103 = q7n::res::indString(128, 70).value();
    const Case cases[] = {
        {2, 8, below103.c_str(), 0},
        {3, 9, "This program requires Mac OS-X 10.4 or newer.", 0},
        {4, 11, "This program requires Mac OS-X 10.5 or newer.", 0},
        {5, 0, nullptr, 16},
        {6, 8, nullptr, 16},
        {7, 0, "This program requires Mac OS-X 10.7.2 or newer.", 0},
        {7, 1, "This program requires Mac OS-X 10.7.2 or newer.", 0},
        {7, 2, nullptr, 16},
        {7, 5, nullptr, 16},
        {8, 0, nullptr, 32},
        {12, 6, nullptr, 32},
        {13, 0, nullptr, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "10." << c.minor << "." << c.patch);
        release = {0, 10, c.minor, c.patch};
        presenter.messages.clear();
        endStatus.reset();
        temp_depth = 0;
        setQ7NDepth(0);
        std::optional<SInt16> result = start();
        if (c.refusal) {
            EXPECT_FALSE(result.has_value());
            ASSERT_TRUE(endStatus.has_value());
            EXPECT_NE(*endStatus, 0);
            ASSERT_FALSE(presenter.messages.empty());
            EXPECT_EQ(presenter.messages.back(), c.refusal);
            EXPECT_EQ(temp_depth, 0); // refused before the depth is chosen
        } else {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(*result, 0);
            EXPECT_EQ(gOSVersion, OSVersionValue(10, c.minor, c.patch));
            EXPECT_EQ(getDepth(), c.depth);
            EXPECT_EQ(getQ7NDepth(), c.depth);
            EXPECT_TRUE(presenter.messages.empty()) << presenter.messages.front();
        }
        if (gPreH) {
            DisposeHandle(gPreH);
            gPreH = nullptr;
        }
    }
}

// The object store's low-memory stop, when the operator chose to exit, ends the process at once.
TEST_F(StartUpTest, TheStoresForcedQuitEndsTheProcess) {
    q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::Scoped store;
    q7n::hooks::Hooks<q7n::PortContextHooks>::Scoped contexts;
    q7n::cocoa::PortPainters* savedPainters = q7n::cocoa::portPainters();
    q7n::app::registerStartUp();
    std::optional<int> ended;
    try {
        q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().forceQuit();
    } catch (const StartEnded& e) {
        ended = e.status;
    }
    EXPECT_EQ(ended, 0);
    q7n::cocoa::setPortPainters(savedPainters);
}

TEST_F(StartUpTest, OneRunningCopyPerInstallation) {
    struct Case {
        std::vector<std::string> others; // besides this process
        bool sameInstallation;           // another copy holds this root's lock
        const char* counts;              // ":a:b:c" of the refusal; null: the start goes on
    };
    const Case cases[] = {
        {{}, false, nullptr},
        {{"/home/op/Q7NX_OLT"}, true, ":0:0:2"},
        // A copy of another installation (another root) runs freely beside this one.
        {{"/home/op/Q7NX_OLT", "/srv/ci/build/bin/Q7NX_OLT"}, false, nullptr},
        {{"/Applications/Q7NX"}, false, ":0:1:1"},
        {{"/Applications/Q7NX_i386"}, false, ":1:0:1"},
        {{"/usr/local/bin/q7nx_olt", "/opt/Q7NX_OLT/bin/viewer", "/usr/bin/Q7NX_OLT2"}, false, nullptr},
        {{"Q7NX_OLT", "/x/Q7NX_OLT", "/x/Q7NX"}, true, ":0:1:2"},
    };
    const fs::path lockPath = q7n::folders::path(q7n::folders::Folder::Runtime) / "Q7NX_OLT.lock";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counts ? c.counts : "starts");
        fs::remove_all(root.path() / "proc");
        addProcess("/opt/q7n/Q7NX_OLT");
        for (const auto& other : c.others) addProcess(other);
        q7n::releaseInstallationCopy();
        int otherCopy = -1;
        if (c.sameInstallation) {
            fs::create_directories(lockPath.parent_path());
            otherCopy = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(otherCopy, 0);
            ASSERT_EQ(::flock(otherCopy, LOCK_EX | LOCK_NB), 0);
        }
        presenter.messages.clear();
        std::optional<SInt16> result = start();
        if (c.counts) {
            EXPECT_FALSE(result.has_value());
            ASSERT_EQ(presenter.messages.size(), 1u);
            EXPECT_EQ(presenter.messages[0],
                      std::string("Q7N already running, not possible to start") + c.counts);
        } else {
            EXPECT_TRUE(result.has_value());
        }
        if (otherCopy >= 0) ::close(otherCopy);
        if (gPreH) {
            DisposeHandle(gPreH);
            gPreH = nullptr;
        }
    }
    // The copy that started holds the lock until it ends; a crashed copy's file keeps nobody out.
    q7n::releaseInstallationCopy();
    EXPECT_TRUE(fs::exists(lockPath));
    EXPECT_TRUE(q7n::lockInstallationCopy("Q7NX_OLT"));
    q7n::releaseInstallationCopy();
}

TEST_F(StartUpTest, AGoodStartLogsItsLinesAndCleansTheSharedMemory) {
    ASSERT_EQ(start(), SInt16(0));
    EXPECT_EQ(sharedMemoryCleans, 1);
    EXPECT_EQ(gMyProgramCreater, kQ7NCreator);
    EXPECT_TRUE(gNewPrefer); // a fresh folder has no preference record yet
    const std::string log = logText();
    EXPECT_NE(log.find(" Vers."), std::string::npos);
    EXPECT_NE(log.find(" build:"), std::string::npos);
    EXPECT_NE(log.find("gUseAngleCam : 0"), std::string::npos);
    // The run's difference cells are made before anything inspects.
    EXPECT_NE(gDCellPtr, nullptr);
}

TEST_F(StartUpTest, MissingServicesOfThePlatformEndTheStart) {
    struct Case {
        SInt32 video, appearance;
        std::string text;
    };
    const Case cases[] = {
        {0, 0x0115, q7n::res::indString(137, 2).value()},
        {0x03020000, 0x0115, "QuickTime version 3.0.2 later necessary."},
        {0x07628000, 0, "Appearance Lib is not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        endStatus.reset();
        shellSystem().videoServicesVersion = [&c] { return c.video; };
        shellSystem().appearanceVersion = [&c] { return c.appearance; };
        presenter.messages.clear();
        EXPECT_FALSE(start().has_value());
        EXPECT_TRUE(endStatus.has_value());
        ASSERT_EQ(presenter.messages.size(), 1u);
        EXPECT_EQ(presenter.messages[0], c.text);
    }
}

TEST_F(StartUpTest, StoredDisplayModeIsClearedWhileControlIsHeld) {
    // A first start makes the preference record; the mode is stored in it and saved.
    ASSERT_EQ(start(), SInt16(0));
    q7n::prefs::write<SInt32>(kPrefDisplayMode, (1024 << 16) | 768);
    ASSERT_TRUE(doSavePrefer());
    DisposeHandle(gPreH);
    gPreH = nullptr;

    q7n::input::inputState().keyPressed(kControlKeyCode);
    presenter.messages.clear();
    ASSERT_EQ(start(), SInt16(0));
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefDisplayMode), 0);
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(presenter.messages[0], "Cleared Display mode memory");
    EXPECT_EQ(logText().find("setMyScreenMode"), std::string::npos);
}

// A display with two modes that takes what it is given.
class StartUpDisplay : public q7n::display::Display {
public:
    q7n::display::DisplayMode mode{1920, 1080};
    q7n::display::DisplayMode current() override { return mode; }
    std::vector<q7n::display::DisplayMode> modes() override { return {{1024, 768}, {1920, 1080}}; }
    bool setMode(const q7n::display::DisplayMode& m) override {
        mode = m;
        return true;
    }
    bool reserveFade(double) override { return false; }
    void releaseFade() override {}
    void fadeToBlack(double, bool) override {}
    void fadeFromBlack(double, bool) override {}
};

TEST_F(StartUpTest, StoredDisplayModeIsAppliedAndLogged) {
    q7n::test::FakeClock clock;
    StartUpDisplay display;
    q7n::display::setMainDisplay(&display);
    q7n::test::ScopedValue<UInt32> firstMode{last_screen_mode, 0};
    ASSERT_EQ(start(), SInt16(0));
    q7n::prefs::write<SInt32>(kPrefDisplayMode, (1024 << 16) | 768);
    ASSERT_TRUE(doSavePrefer());
    DisposeHandle(gPreH);
    gPreH = nullptr;

    ASSERT_EQ(start(), SInt16(0));
    EXPECT_EQ(display.mode, (q7n::display::DisplayMode{1024, 768}));
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefDisplayMode), (1024 << 16) | 768);
    EXPECT_TRUE(presenter.messages.empty());
    EXPECT_NE(logText().find("setMyScreenMode displayMode 125830200->67109632 "), std::string::npos);
    EXPECT_EQ(block_timer_idle, 0); // the second of the run loop ran with the idle blocked, then freed it
    q7n::display::setMainDisplay(nullptr);
}

// The red world takes its new frame from the live capture instead of answering the previous one.
TEST(StartUpList, RedWorldGrabsThroughTheLiveCapture) {
    q7n::hooks::Hooks<q7n::filters::RedWorldHooks>::Scoped scope;
    q7n::app::registerStartUp();
    EXPECT_TRUE(q7n::hooks::Hooks<q7n::filters::RedWorldHooks>::get().capture.isSet());
}

// The toolbox's print wrappers reach the Print Manager once the application has started.
TEST(StartUpList, PrintWrappersReachThePrintManager) {
    q7n::hooks::Hooks<q7n::toolbox::PrintSessionHooks>::Scoped scope;
    q7n::app::registerStartUp();
    const auto& h = q7n::hooks::Hooks<q7n::toolbox::PrintSessionHooks>::get();
    for (const q7n::hooks::SlotBase* slot : std::initializer_list<const q7n::hooks::SlotBase*>{
             &h.PMSessionConvertOldPrintRecord, &h.PMSessionGetDocumentFormatGeneration,
             &h.PMSessionSetDocumentFormatGeneration, &h.PMSessionPostScriptBegin, &h.PMSessionPostScriptData,
             &h.PMSessionPostScriptEnd})
        EXPECT_TRUE(slot->isSet()) << slot->name();
    // A null session is a bad argument to the Print Manager, where the unset slot said "not there".
    EXPECT_EQ(xPMSessionPostScriptBegin(nullptr), kPMInvalidParameter);
}

// Ports get bitmap contexts, and the newer views' routines a painter for a port.
TEST(StartUpList, LetsPortsBeDrawnThroughContexts) {
    q7n::hooks::Hooks<q7n::PortContextHooks>::Scoped scope;
    q7n::cocoa::PortPainters* saved = q7n::cocoa::portPainters();
    q7n::app::registerStartUp();
    ASSERT_NE(q7n::cocoa::portPainters(), nullptr);
    const Rect bounds{0, 0, 6, 10};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    CGContextRef c = nullptr;
    EXPECT_EQ(QDCreateCGContextForPort(world, &c), noErr);
    EXPECT_NE(c, nullptr);
    CGContextRelease(c);
    std::shared_ptr<q7n::cocoa::Painter> painter;
    EXPECT_EQ(q7n::cocoa::portPainters()->painterForPort(world, painter), noErr);
    EXPECT_NE(painter, nullptr);
    painter.reset();
    DisposeGWorld(world);
    q7n::cocoa::setPortPainters(saved);
}

// The started application turns pictures (through the contexts over worlds it registers) and
// keeps an object's NG picture as JPEG data.
TEST(StartUpList, TheStartedApplicationTurnsPicturesAndKeepsNGPicturesAsJpeg) {
    q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::Scoped store;
    q7n::hooks::Hooks<q7n::model::PackHooks>::Scoped pack;
    q7n::hooks::Hooks<q7n::PortContextHooks>::Scoped contexts;
    q7n::cocoa::PortPainters* savedPainters = q7n::cocoa::portPainters();
    q7n::app::registerStartUp();
    // A 40 × 20 QuickDraw picture of a world.
    const Rect frame{0, 0, 20, 40};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &frame, nullptr, nullptr, 0), noErr);
    auto picture = [&] { return getWorldPicture(world, frame); };

    PicHandle upright = picture();
    PicHandle turned = turnedPicture(upright, 90.0f);
    DisposeHandle(reinterpret_cast<Handle>(upright));
    ASSERT_TRUE(turned);
    Rect bounds{};
    QDGetPictureBounds(turned, &bounds);
    EXPECT_EQ(bounds.right - bounds.left, 20);
    EXPECT_EQ(bounds.bottom - bounds.top, 40);
    DisposeHandle(reinterpret_cast<Handle>(turned));

    OBJ** head = nullptr;
    OBJ** o = newObj(&head);
    ASSERT_TRUE(o);
    EXPECT_TRUE(addErrPic(o, picture()));
    Handle jpeg = q7n::IdToHandle((**o).errPic);
    ASSERT_TRUE(jpeg);
    ASSERT_GE(GetHandleSize(jpeg), 2);
    EXPECT_EQ(static_cast<unsigned char>((*jpeg)[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>((*jpeg)[1]), 0xD8);
    long width = 0, height = 0;
    EXPECT_EQ(sizeOfJpeg2(*jpeg, GetHandleSize(jpeg), &width, &height), 1);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 20);
    clearObj(head);

    DisposeGWorld(world);
    q7n::cocoa::setPortPainters(savedPainters);
}

// Placing a stamp clears the board view's field-shown mark, and the mark comes back after.
TEST(StartUpList, StampPlacingSetsTheFieldShownMarkAside) {
    q7n::hooks::Hooks<q7n::model::StampCursorHooks>::Scoped scope;
    q7n::app::registerStartUp();
    gNowScreenTrue = 1;
    PushPopStampStatic(0, 1);
    EXPECT_EQ(gNowScreenTrue, 0);
    PushPopStampStatic(0, 0);
    EXPECT_EQ(gNowScreenTrue, 1);
    gNowScreenTrue = 0;
}

} // namespace

// The comment line of an object's result is shown on the main window's message line and the
// message that stood there comes back into its buffer afterwards.
TEST(StartUpList, ResultCommentsReachTheMessageLine) {
    q7n::hooks::Hooks<q7n::inspection::ResultHooks>::Scoped scope;
    q7n::app::registerStartUp();
    auto& results = q7n::inspection::resultHooks();
    for (const q7n::hooks::SlotBase* slot : std::initializer_list<const q7n::hooks::SlotBase*>{
             &results.drawMsgWithStyle, &results.clearMsg, &results.getDrawMsgName, &results.setMegBuffer})
        EXPECT_TRUE(slot->isSet()) << slot->name();
    results.setMegBuffer("Board 12");
    if (q7n::app::getDrawMsgNamePtr()) {
        EXPECT_EQ(results.getDrawMsgName(), "Board 12");
    }
}

// The stage's questions to the up-down camera, the origin return's number panel and the sampling
// run's adjustment window are answered in the running application.
TEST(StartUpList, StageAndPlateMapQuestionsAreAnswered) {
    q7n::hooks::Hooks<q7n::machine::OriginHooks>::Scoped origin;
    q7n::hooks::Hooks<q7n::machine::PlateSamplingHooks>::Scoped sampling;
    q7n::app::registerStartUp();
    const auto& o = q7n::hooks::Hooks<q7n::machine::OriginHooks>::get();
    const auto& p = q7n::hooks::Hooks<q7n::machine::PlateSamplingHooks>::get();
    for (const q7n::hooks::SlotBase* slot : std::initializer_list<const q7n::hooks::SlotBase*>{
             &o.moveUpDownCamZeroPoint, &o.inputFloatNumVuzoWithTitle, &p.adjust})
        EXPECT_TRUE(slot->isSet()) << slot->name();
}

// The cell optimisation measures board positions as the inspection run does and redraws the map.
TEST(StartUpList, CellOptimisationMeasuresAsTheInspectionRun) {
    q7n::hooks::Hooks<q7n::camera::CellOptimizeHooks>::Scoped scope;
    q7n::app::registerStartUp();
    auto& cells = q7n::camera::cellOptimizeHooks();
    for (const q7n::hooks::SlotBase* slot :
         std::initializer_list<const q7n::hooks::SlotBase*>{&cells.getRealLongPoint})
        EXPECT_TRUE(slot->isSet()) << slot->name();
    const Rect r{10, 20, 30, 40};
    const LongPoint want = getRealLongPoint(LongPoint{100, 200}, &r, 1);
    const LongPoint got = cells.getRealLongPoint(LongPoint{100, 200}, &r, 1);
    EXPECT_EQ(got.h, want.h);
    EXPECT_EQ(got.v, want.v);
}
