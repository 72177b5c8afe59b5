// NC placement mode on the simulated machine: pending objects of one part type at several NC
// angles, the mode entered as the inspection run enters it, the live picture running through the
// idle step, and the frame taught by a rectangle dragged with the mouse, by a stamp candidate or
// by the current stamp. The camera frames come from the simulator through the system's own camera
// path; the mouse is fed through the input-state service on the real clock.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/camera.h"
#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/nc_placement.h"
#include "editor/boardview/nc_teach_port.h"
#include "editor/boardview/stamp_paste.h"
#include "editor/boardview/view_hooks.h"
#include "imaging/cache/sleep_queue.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/marker_picture.h"
#include "machine/machine_hooks.h"
#include "machine/robo_mk_edit.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/log/message_strings.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/dialog_items.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace nc_placement {
namespace {

using namespace q7n::boardview;

constexpr Rect kNcTv{20, 20, 500, 660}; // centre h 340, v 260
constexpr short kPartType = 7;
constexpr SInt16 kQuarter = SInt16(0x8000);

std::string ncCameraSocket() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-ncsim-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

// A press at `from`, a few readings later the mouse at `to`, then the release there.
class MouseDrag {
public:
    MouseDrag(Point from, Point to) {
        auto& in = input::inputState();
        in.reset();
        in.mouseMoved(from);
        in.buttonPressed(from);
        in.setPump([this, to] {
            auto& s = input::inputState();
            ++polls_;
            if (polls_ == 3) s.mouseMoved(to);
            if (polls_ == 6) s.buttonReleased(to);
        });
    }
    ~MouseDrag() { input::inputState().reset(); }
    MouseDrag(const MouseDrag&) = delete;
    MouseDrag& operator=(const MouseDrag&) = delete;

private:
    int polls_ = 0;
};

class NCPlacementOnSimulator : public SimulatedBoardTest {
protected:
    TempRoot root;
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    std::string socket = ncCameraSocket();
    GWorldPtr port = nullptr;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    q7n::test::ScopedValue<Rect> tvScope{::tvRect, ::tvRect};
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped copyScope;
    hooks::Hooks<qd::MainWindowHooks>::Scoped windowScope;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> windowScopePort{q7n::qd::gMainWindowPort,
                                                                    q7n::qd::gMainWindowPort};
    hooks::Hooks<NCModeHooks>::Scoped modeScope;
    hooks::Hooks<q7n::machine::RoboMKEditHooks>::Scoped hiliteScope;
    hooks::Hooks<markers::MarkerSearchHooks>::Scoped runButtonScope;
    hooks::Hooks<cache::SleepHooks>::Scoped stopButtonScope;
    hooks::Hooks<ui::AlertServices>::Scoped pauseButtonScope;
    hooks::Hooks<NCTeachServices>::Scoped teachScope;
    hooks::Hooks<BoardViewHooks>::Scoped viewScope;
    hooks::Hooks<model::StampCursorHooks>::Scoped cursorScope;
    hooks::Hooks<machine::ShellHooks>::Scoped shellScope;
    hooks::Hooks<machine::RoboMKEditHooks>::Scoped markerScope;
    hooks::Hooks<SoundHooks>::Scoped soundScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped runScope;
    // The main window, which opens in front of the others.
    std::unique_ptr<OpaqueWindowPtr> mainWindow{ui::newWindow(Rect{0, 0, 600, 800})};
    ScopedValue<WindowRef> mainWin{gMainWin, mainWindow.get()};
    ScopedValue<OBJ**> savedStamp{gNowStampObj, nullptr};
    ScopedValue<short> savedAngle{stampAngle, 0};

    long mainMode = 0;
    OBJ** teaching = nullptr;
    // The active tool, the command row's.
    ScopedValue<SInt32> toolGuard{gNowTool, 0};
    SInt32& tool = gNowTool;
    short job = 2;
    int beeps = 0;
    std::vector<std::string> calls;

    q7n::test::CommandButtonsStandIn commandRow;
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        model::resetProgramState();
        start("MMCB-198");
        ::tvRect = kNcTv;
        tvRect2 = kNcTv;
        const Rect content{0, 0, 600, 800};
        ASSERT_EQ(NewGWorld(&port, 16, &content, nullptr, nullptr, 0), noErr);
        GetGWorld(&savedPort, &savedDevice);
        SetGWorld(port, nullptr);
        WindowRef window = gMainWin;
        qd::gMainWindowPort = qd::MainWindowPort{window, port};
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{2000, 1500});
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 2;
        o.boardImagePath = (root.path() / "board.png").string();
        ASSERT_TRUE(q7n::test::writePicture(o.boardImagePath, boardPicture()));
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        prefs::write<SInt32>(kPrefResolution, 500);
        prefs::write<SInt32>(kPrefMinObjectArea, 0);
        prefs::write<SInt32>(kPrefMaxObjectArea, 640 * 480);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_TRUE(cameraPathOpen());

        auto& mode = ncModeHooks();
        mode.SetMainMode = [this](long m) { mainMode = m; };
        mode.ncTeachObject = [this] { return teaching; };
        mode.setNcTeachObject = [this](OBJ** nc) {
            teaching = nc;
            return true;
        };
        commandRow.onRun = [this] { calls.push_back("run"); };
        commandRow.onStop = [this] { calls.push_back("stop"); };
        commandRow.onPause = [this] { calls.push_back("pause"); };
        commandRow.onHilite = [this](short n, short s) {
            calls.push_back("hilite " + std::to_string(n) + " " + std::to_string(s));
        };
        mode.changeToTool = [this](short t) {
            tool = t;
            calls.push_back("tool " + std::to_string(t));
            return true;
        };
        mode.trackButton = [this](short n) {
            calls.push_back("track " + std::to_string(n));
            return short(1);
        };
        machine::roboMKEditHooks().closeMarkerEdit = [this] { calls.push_back("close marker edit"); };
        commandRow.onCommandJob = [this] { return job; };
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
        registerNCPlacement();
        registerStampPaste();
        gSide = kSideA;
    }
    void TearDown() override {
        input::inputState().reset();
        closeSimulatedCameraPath();
        camera.reset();
        stage.reset();
        SetGWorld(savedPort, savedDevice);
        if (port) DisposeGWorld(port);
        model::resetProgramState();
        SimulatedBoardTest::TearDown();
    }
    static cv::Mat boardPicture() {
        cv::Mat m(1200, 1600, CV_8UC3);
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x)
                m.at<cv::Vec3b>(y, x) =
                    cv::Vec3b(UInt8(x / 6), UInt8(y / 5), UInt8((x / 40 + y / 40) % 2 * 200));
        return m;
    }

    // A pending placement as the NC import leaves it: a point at its cell, its part type and angle.
    static OBJ** placement(short partType, SInt16 angle, LongPoint cell, const char* name = nullptr) {
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).rect = Rect{258, 338, 262, 342};
        (**o).flags = kObjFlagPlacementPoint;
        (**o).stampNo = partType;
        (**o).moveX = cell.h;
        (**o).moveY = cell.v;
        setNcAngle(o, angle);
        setBeginningDay(o);
        if (name) setObjName(o, name);
        return o;
    }
    static void nameStamp(OBJ** o, const std::string& name) {
        disposeDataHandle(o);
        Handle h = NewHandleClear(long(name.size()) + 1);
        std::memcpy(*h, name.c_str(), name.size() + 1);
        (**o).dataHandle = HandleToId(h);
    }
    static OBJ** stampOf(short number, Rect r) {
        SideScope side(kSideStamp);
        OBJ** s = newObj();
        (**s).stampNo = number;
        (**s).kind = kKindRECT;
        (**s).rect = r;
        return s;
    }
    // The mode entered for nc and the live picture run until the prompt has shown.
    void enter(OBJ** nc) {
        ASSERT_TRUE(inspection::boardViewPort().doDcideNCRect(gMainWin, nc));
        for (int i = 0; i < 4; ++i) NCIdle();
    }
    static int countOf(short stampNo) {
        int n = 0;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) n += (**o).stampNo == stampNo;
        return n;
    }
    void candidateMode(bool on) { prefs::write<UInt32>(kPrefStampOptions, on ? kPrefNCCandidateModeBit : 0); }
};

TEST_F(NCPlacementOnSimulator, EnteringShowsThePromptWithThePartsName) {
    OBJ** nc = placement(kPartType, 0, LongPoint{2000, 1500}, "C12");
    std::vector<std::string> lines;
    hooks::Hooks<model::ObjectEditHooks>::Scoped keepEdit;
    q7n::test::BoardDisplayRecorder boardDisplay;
    boardDisplay.onDrawMsg = [&](std::string_view t) { lines.emplace_back(t); };
    enter(nc);
    EXPECT_EQ(mainMode, 1);
    EXPECT_EQ(teaching, nc);
    EXPECT_EQ(calls, (std::vector<std::string>{"pause", "hilite 2 1", "tool 0", "close marker edit"}));
    EXPECT_EQ(beeps, 2) << "two beeps on the third idle step, none after";
    EXPECT_STREQ(pendStampName, "C12");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("C12"), std::string::npos) << lines[0];

    // Without a name the stamp number stands for it; in candidate mode button 1 lights instead.
    OBJ** unnamed = placement(9, 0, LongPoint{2000, 1500});
    candidateMode(true);
    calls.clear();
    enter(unnamed);
    EXPECT_STREQ(pendStampName, "Z9");
    EXPECT_EQ(calls.at(1), "hilite 1 1");

    // A placement whose picture stands turned holds the idle count at the turned picture's step;
    // an absolute angle does not turn the picture.
    OBJ** turned = placement(9, 0, LongPoint{2000, 1500});
    (**turned).rollAngle = 30;
    enter(turned);
    for (int i = 0; i < 3; ++i) NCIdle();
    EXPECT_EQ(idlecount, 3);
    (**turned).rollRectFlag = 1;
    enter(turned);
    for (int i = 0; i < 3; ++i) NCIdle();
    EXPECT_EQ(idlecount, 7);

    // Without a main window to keep it the run gets false and nothing changes.
    ncModeHooks().setNcTeachObject = [](OBJ**) { return false; };
    mainMode = 0;
    calls.clear();
    EXPECT_FALSE(inspection::boardViewPort().doDcideNCRect(gMainWin, nc));
    EXPECT_EQ(mainMode, 0);
    EXPECT_TRUE(calls.empty());
}

// A program's placements left waiting in the mode: the live picture is shown frame after frame,
// and the log gains no line a frame (a machine left waiting overnight would fill its disk).
TEST_F(NCPlacementOnSimulator, WaitingInTheModeAddsNoLogLineAFrame) {
    OBJ** nc = placement(kPartType, 0, LongPoint{2000, 1500}, "C12");
    placement(kPartType, 90, LongPoint{2400, 1500}, "C13");
    auto logText = [&] {
        Debug_Close();
        std::ifstream in(root.path() / "Library/Logs" / kLogFileName);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    enter(nc);
    const std::size_t before = logText().size();
    constexpr int kFrames = 100;
    for (int frame = 0; frame < kFrames; ++frame) NCIdle();
    const std::string added = logText().substr(before);
    EXPECT_LE(std::count(added.begin(), added.end(), '\n'), 2) << kFrames << " frames added:\n" << added;
}

// Four placements of one part, the frame dragged on the upright one: each other placement gets
// the frame turned about the centre of the live picture by its own angle (counter-clockwise), the
// rotation code of its own NC angle, and the new stamp's number.
TEST_F(NCPlacementOnSimulator, ARectangleOnTheUprightPlacementIsTurnedForTheOthers) {
    OBJ** upright = placement(kPartType, 0, LongPoint{2000, 1500}, "R5");
    OBJ** quarter = placement(kPartType, 90, LongPoint{2400, 1500});
    OBJ** half = placement(kPartType, 180, LongPoint{2000, 1900});
    OBJ** threeQuarter = placement(kPartType, 270, LongPoint{2400, 1900});
    OBJ** otherPart = placement(8, 90, LongPoint{2000, 1500});
    OBJ** hidden = placement(kPartType, 90, LongPoint{2000, 1500});
    (**hidden).flags |= kObjFlagHidden;
    const Rect otherFrame = (**otherPart).rect;
    enter(upright);
    calls.clear();

    // 40 wide, 20 high, its centre 40 right of and 50 above the view centre (340, 260).
    {
        MouseDrag drag(Point{200, 360}, Point{220, 400});
        NCHandleMouseDown(Point{200, 360}, 0);
    }
    EXPECT_EQ((**upright).rect, (Rect{200, 360, 220, 400}));
    EXPECT_EQ((**quarter).rect, (Rect{200, 280, 240, 300}));
    EXPECT_EQ((**half).rect, (Rect{300, 280, 320, 320}));
    EXPECT_EQ((**threeQuarter).rect, (Rect{280, 380, 320, 400}));
    EXPECT_EQ((**upright).rollFlag, 0);
    EXPECT_EQ((**quarter).rollFlag, SInt16(3 | kQuarter));
    EXPECT_EQ((**half).rollFlag, 2);
    EXPECT_EQ((**threeQuarter).rollFlag, SInt16(1 | kQuarter));

    const short made = (**upright).stampNo;
    EXPECT_NE(made, kPartType);
    OBJ** stamp = getShapeObj2(made);
    ASSERT_NE(stamp, nullptr) << "a stamp is made from the taught object";
    char name[256] = {};
    searchShapeName(made, name);
    EXPECT_STREQ(name, "R5");
    EXPECT_TRUE((**stamp).flags204 & kObjFlags204NCStamp);
    EXPECT_EQ((**stamp).rollFlag, 0);
    EXPECT_GT((**stamp).picNum, 0) << "its picture comes from the live frame";
    for (OBJ** o : {upright, quarter, half, threeQuarter}) {
        EXPECT_FALSE((**o).flags & kObjFlagPlacementPoint);
        EXPECT_TRUE((**o).flags & kObjFlagStampPicLocked);
        EXPECT_EQ((**o).stampNo, made);
        EXPECT_EQ((**o).picNum, (**stamp).picNum) << "one empty slot per stamp picture";
        for (int i = 0; i < (**o).picNum; ++i) EXPECT_EQ(obj::picSlot(o, i), nullptr);
    }
    // Another part type and a hidden placement stay as they were.
    EXPECT_TRUE((**otherPart).flags & kObjFlagPlacementPoint);
    EXPECT_EQ((**otherPart).rect, otherFrame);
    EXPECT_TRUE((**hidden).flags & kObjFlagPlacementPoint);
    EXPECT_EQ((**hidden).stampNo, kPartType);
    EXPECT_EQ(mainMode, 0);
    EXPECT_EQ(calls, std::vector<std::string>{"run"});
}

// A press released where it went down drags no frame: refused, every placement stays pending; a
// histogram part taught on a rectangle is a plain rectangle from then on.
TEST_F(NCPlacementOnSimulator, ARectangleModePlacementWithoutAFrameIsRefused) {
    OBJ** a = placement(kPartType, 0, LongPoint{2000, 1500}, "H1");
    OBJ** b = placement(kPartType, 90, LongPoint{2400, 1500});
    (**a).kind = (**b).kind = kKindHISTs;
    enter(a);
    calls.clear();
    alerts.clear();
    {
        MouseDrag still(Point{200, 360}, Point{200, 360});
        NCHandleMouseDown(Point{200, 360}, 0);
    }
    EXPECT_TRUE(((**a).flags & kObjFlagPlacementPoint) && ((**b).flags & kObjFlagPlacementPoint));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], getCStrings(128, 32));
    EXPECT_EQ(calls, std::vector<std::string>{"stop"});
    EXPECT_EQ(mainMode, 0);

    // Placed again, on a frame this time.
    enter(a);
    {
        MouseDrag drag(Point{200, 360}, Point{220, 400});
        NCHandleMouseDown(Point{200, 360}, 0);
    }
    for (OBJ** o : {a, b}) {
        EXPECT_FALSE((**o).flags & kObjFlagPlacementPoint);
        EXPECT_EQ((**o).kind, kKindRECT);
    }
}

// An NC angle of 45 degrees: the rectangle handed to the stamp candidates is turned back about
// the view centre and carries the angle; the other placements turn by the quarter turns below
// their difference.
TEST_F(NCPlacementOnSimulator, AnAngleOffTheQuartersTurnsTheDraggedRectangle) {
    OBJ** taught = placement(kPartType, 45, LongPoint{2000, 1500}, "U3");
    OBJ** near = placement(kPartType, 50, LongPoint{2400, 1500});
    OBJ** quarter = placement(kPartType, 135, LongPoint{2000, 1900});
    OBJ** half = placement(kPartType, 225, LongPoint{2400, 1900});
    enter(taught);
    job = 1;
    Rect offered{};
    int offeredAngle = -1;
    std::string offeredName;
    OBJ** candidate = nullptr;
    auto& view = viewHooks();
    view.CandidancySelectionSub = [&](Rect& r, int nc, const char* name, SInt32, int angle) {
        EXPECT_EQ(nc, 1);
        offered = r;
        offeredAngle = angle;
        offeredName = name;
        // The operator makes a stamp of the rectangle's size and takes it.
        candidate = stampOf(kPartType + 20, Rect{0, 0, short(r.bottom - r.top), short(r.right - r.left)});
        setgNowStampObj(candidate);
        tool = 3;
        return 2L;
    };
    view.getLastSelectionRect = [&] { return offered; };

    // The dragged rectangle's centre (380, 210), 40 right of and 50 above the view centre.
    {
        MouseDrag drag(Point{200, 360}, Point{220, 400});
        NCHandleMouseDown(Point{200, 360}, 0);
    }
    EXPECT_EQ(offeredAngle, 45);
    EXPECT_EQ(offeredName, "U3");
    // Turned by -45 degrees about (340, 260): (40, -50) becomes (-7.07, -63.64).
    EXPECT_EQ(offered, (Rect{186, 313, 206, 353}));
    ASSERT_NE(candidate, nullptr);
    for (OBJ** o : {taught, near, quarter, half}) {
        EXPECT_FALSE((**o).flags & kObjFlagPlacementPoint);
        EXPECT_TRUE((**o).flags & kObjFlagHidden) << "the pending object gives way to a paste";
    }
    EXPECT_EQ((**taught).rect, offered);
    EXPECT_EQ((**near).rect, offered) << "5 degrees apart: no quarter turn";
    EXPECT_EQ((**quarter).rect, (Rect{247, 266, 287, 286}));
    EXPECT_EQ((**half).rect, (Rect{314, 327, 334, 367}));
    EXPECT_EQ(countOf(kPartType + 20), 4) << "one paste of the candidate per placement";
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if ((**o).stampNo == kPartType + 20) {
            EXPECT_TRUE((**o).moveX == 2000 || (**o).moveX == 2400);
        }
    EXPECT_EQ(mainMode, 0);
}

struct StampCase {
    const char* name;
    Rect stampFrame;
    short angleCode; // quarter turns of the stamp cursor
    Point click;
    bool placed;
};

// The current stamp at the click: refused with a beep and error 32 when its frame, turned by the
// cursor's angle, leaves the live picture; the placements stay pending for another try.
TEST_F(NCPlacementOnSimulator, TheCurrentStampMustStayInsideTheLivePicture) {
    const StampCase cases[] = {
        {"wide stamp upright", {0, 0, 40, 500}, 0, {260, 340}, true},
        {"wide stamp turned upright", {0, 0, 40, 500}, 1, {260, 340}, false},
        {"small stamp at the edge", {0, 0, 40, 60}, 0, {260, 640}, false},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearObj();
        OBJ** a = placement(kPartType, 0, LongPoint{2000, 1500}, "Q1");
        OBJ** b = placement(kPartType, 90, LongPoint{2400, 1500});
        OBJ** s = stampOf(30, c.stampFrame);
        enter(a);
        setgNowStampObj(s);
        tool = 3;
        // The operator turns the cursor of the stamp in hand.
        getShapeObj(1);
        stampAngle = c.angleCode;
        beeps = 0;
        alerts.clear();
        calls.clear();
        NCHandleMouseDown(c.click, 0);
        stampAngle = 0;
        EXPECT_EQ(((**a).flags & kObjFlagPlacementPoint) == 0, c.placed);
        EXPECT_EQ(((**b).flags & kObjFlagPlacementPoint) == 0, c.placed);
        EXPECT_EQ(countOf(30), c.placed ? 2 : 0);
        EXPECT_EQ(beeps, c.placed ? 0 : 1);
        ASSERT_EQ(alerts.size(), c.placed ? 0u : 1u);
        if (!c.placed) {
            EXPECT_EQ(alerts[0], getCStrings(128, 32));
        }
        EXPECT_EQ(calls, std::vector<std::string>{c.placed ? "run" : "stop"});
        EXPECT_EQ(mainMode, 0);
        setgNowStampObj(nullptr);
        {
            SideScope side(kSideStamp);
            clearObj();
        }
    }
}

// Return places the current stamp at the view centre, with the stamp tool only.
TEST_F(NCPlacementOnSimulator, ReturnPlacesTheStampOnlyWithTheStampTool) {
    OBJ** a = placement(kPartType, 0, LongPoint{2000, 1500}, "Q2");
    OBJ** s = stampOf(31, Rect{0, 0, 30, 50});
    enter(a);
    setgNowStampObj(s);
    EventRecord key{};
    key.what = keyDown;
    key.message = 13 | (36 << 8);
    calls.clear();
    for (short other : {0, 1, 2}) {
        tool = other;
        EXPECT_EQ(NCHandleKeyDown(key), 0);
        EXPECT_TRUE((**a).flags & kObjFlagPlacementPoint) << "tool " << other;
        EXPECT_EQ(mainMode, 1);
    }
    // Command-Return belongs to the menus.
    tool = 3;
    key.modifiers = cmdKey;
    NCHandleKeyDown(key);
    EXPECT_TRUE((**a).flags & kObjFlagPlacementPoint);
    EXPECT_TRUE(calls.empty());

    key.modifiers = 0;
    NCHandleKeyDown(key);
    EXPECT_FALSE((**a).flags & kObjFlagPlacementPoint);
    EXPECT_EQ(countOf(31), 1);
    EXPECT_EQ((**a).rect, (Rect{245, 315, 275, 365})) << "the stamp centred on the view";
    EXPECT_EQ(mainMode, 0);
    EXPECT_EQ(calls, std::vector<std::string>{"run"});
}

// Outside the live picture only the toolbar buttons count: Stop ends the mode; button 2 is not
// tracked in candidate mode.
TEST_F(NCPlacementOnSimulator, ButtonsOutsideThePicture) {
    OBJ** a = placement(kPartType, 0, LongPoint{2000, 1500});
    short under = 0;
    viewHooks().findButton = [&](Point) { return under; };
    struct {
        short button;
        bool candidates;
        std::vector<std::string> calls;
        long mode;
    } const cases[] = {
        {7, false, {"track 7", "stop"}, 0}, {2, false, {"track 2"}, 1}, {2, true, {}, 1},
        {1, true, {"track 1"}, 1},          {5, false, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " candidates " << c.candidates);
        candidateMode(c.candidates);
        enter(a);
        calls.clear();
        under = c.button;
        NCHandleMouseDown(Point{550, 700}, 0);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(mainMode, c.mode);
        EXPECT_TRUE((**a).flags & kObjFlagPlacementPoint);
    }
    // With another window in front the click only brings that one forward.
    std::unique_ptr<OpaqueWindowPtr> inFront{ui::newWindow(Rect{100, 100, 300, 400})};
    Point forwarded{};
    ncModeHooks().selectClickedWindow = [&](Point p) { forwarded = p; };
    calls.clear();
    NCHandleMouseDown(Point{260, 340}, 0);
    EXPECT_EQ(forwarded.v, 260);
    EXPECT_EQ(forwarded.h, 340);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE((**a).flags & kObjFlagPlacementPoint);
}

// With the palette's copy-stamp button on, the placements get a new stamp under the part's name
// (a "+" while the name is taken), upright and marked as made here; the palette's stamp stays.
TEST_F(NCPlacementOnSimulator, TheCopyStampButtonPlacesACopyUnderThePartsName) {
    OBJ** a = placement(kPartType, 0, LongPoint{2000, 1500}, "L4");
    OBJ** b = placement(kPartType, 180, LongPoint{2400, 1500});
    OBJ** palette = stampOf(32, Rect{0, 0, 30, 50});
    nameStamp(palette, "L4");
    (**palette).rollFlag = 2;
    enter(a);
    bool copyButton = true;
    ncModeHooks().copyStampButton = [&] { return copyButton; };
    ncModeHooks().setCopyStampButton = [&](bool on) { copyButton = on; };
    setgNowStampObj(palette);
    tool = 3;
    NCHandleMouseDown(Point{260, 340}, 0);
    EXPECT_TRUE(copyButton) << "the button's state is kept";
    EXPECT_EQ((**palette).stampNo, 32);
    OBJ** copy = findStampName("L4+");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE((**copy).stampNo, 32);
    EXPECT_EQ((**copy).rollFlag, 0);
    EXPECT_TRUE((**copy).flags204 & kObjFlags204NCStamp);
    EXPECT_EQ(countOf((**copy).stampNo), 2);
    EXPECT_EQ(countOf(32), 0);
    EXPECT_TRUE(((**a).flags & kObjFlagHidden) && ((**b).flags & kObjFlagHidden));
}

// A cancelled candidate choice leaves everything pending and the mode on.
TEST_F(NCPlacementOnSimulator, ACancelledCandidateChoiceChangesNothing) {
    OBJ** a = placement(kPartType, 0, LongPoint{2000, 1500});
    enter(a);
    candidateMode(true);
    calls.clear();
    {
        MouseDrag drag(Point{200, 360}, Point{220, 400});
        NCHandleMouseDown(Point{200, 360}, 0);
    }
    EXPECT_TRUE((**a).flags & kObjFlagPlacementPoint);
    EXPECT_EQ(mainMode, 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(gNCAngle, 0);
}

// ---- The join step -------------------------------------------------------------------------------

class JoinStepTest : public SimulatedBoardTest {
protected:
    hooks::Hooks<NCTeachServices>::Scoped teachScope;
    ScopedValue<UInt8> allObjects{gJointToAllObj, 0};
    ScopedValue<UInt8> dealt{gAutoDealed, 0};
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        model::resetProgramState();
        gSide = kSideA;
    }
    void TearDown() override {
        model::resetProgramState();
        SimulatedBoardTest::TearDown();
    }
};

TEST_F(JoinStepTest, TheJoinWindowsAnswerDecides) {
    struct {
        const char* name;
        long join;
        bool candidates;
        short question;
        Boolean result;
        UInt8 dealt;
    } const cases[] = {
        {"joined", 1, false, 0, 1, 0},
        {"cancelled", 2, false, 0, 0, 1},
        {"no window", 0, false, 0, 0, 0},
        {"joined, teaching started", 1, true, 2, 2, 0},
        {"joined, teaching declined", 1, true, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearObj();
        OBJ** plain = newObj();
        OBJ** nc = newObj();
        (**nc).flags = kObjFlagPlacementPoint;
        prefs::write<UInt32>(kPrefStampOptions, c.candidates ? kPrefNCCandidateModeBit : 0);
        int opened = 0, asked = 0;
        gAutoDealed = 1;
        ncTeachServices().Open_VuzoNCJoin = [&](long) {
            ++opened;
            return c.join;
        };
        ncTeachServices().ShowMessageOfStartTeaching = [&] {
            ++asked;
            return c.question;
        };
        EXPECT_EQ(JointShape(false), c.result);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(asked, c.candidates ? 1 : 0);
        EXPECT_EQ(gAutoDealed, c.dealt);
        EXPECT_EQ(checkDataSize(nc), kObjInfoSize) << "a pending object gets its information record";
        EXPECT_EQ(checkDataSize(plain), 0);
    }
}

TEST_F(JoinStepTest, WithoutAnObjectToCheckTheStepEndsJoined) {
    int opened = 0;
    ncTeachServices().Open_VuzoNCJoin = [&](long) {
        ++opened;
        return 0L;
    };
    // An empty side, a side without pending objects, and the first object without record when
    // every object counts.
    EXPECT_EQ(JointShape(false), 1);
    newObj();
    EXPECT_EQ(JointShape(false), 1);
    gJointToAllObj = 1;
    OBJ** nc = newObj();
    (**nc).flags = kObjFlagPlacementPoint;
    EXPECT_EQ(JointShape(false), 1);
    EXPECT_EQ(checkDataSize(nc), 0) << "every object counts: no record is made";
    EXPECT_EQ(opened, 0);
}

} // namespace
} // namespace nc_placement
} // namespace q7n::test
