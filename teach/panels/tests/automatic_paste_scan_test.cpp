// The whole-board paste of the demo board on the simulated machine, the window offscreen: the
// good board lies in the machine, the side holds its two fiducial markers, the global view is
// scanned by high density over the simulated camera, and a stamp of R1 taught from the field the
// camera shows is listed; Start puts one object on each part alike R1 where the good board has
// it, and nowhere else, and the window closes with the stamp ticked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "camera/field_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "checks/matching/auto_paste.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/global_view_scan.h"
#include "editor/globalview/hd_image.h"
#include "editor/globalview/map_sets.h"
#include "imaging/formats/mat_pictures.h"
#include "machine/board_parameters.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/robo_mk_edit.h"
#include "machine/stage_moves.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/markers/marker_record.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/program_state.h"
#include "model/settings/board_units.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/events.h"
#include "sim/camera_sim.h"
#include "sim/demo/demo.h"
#include "sim/stage_sim.h"
#include "teach/board_paste.h"
#include "teach/panels/automatic_paste.h"
#include "teach/panels/teach_panels_registration.h"
#include "teach/panels/tests/teach_panels_scope.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;
using namespace q7n::sim::demo;

std::string scanSocket() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-pastescan-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

class AutomaticPasteScanTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        ensureApplication();
        SimulatedBoardTest::SetUp();
        model::resetProgramState();
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            int code = panel.buttons.empty() ? 1 : panel.buttons.front().code;
            for (const ui::AlertButton& b : panel.buttons)
                if (b.title == "by high density") code = b.code;
            messages.push_back(panel.message);
            return code;
        };
        applyDemoPreferences(demo);
        ::tvRect = kDemoTv;
        tvRect2 = kDemoTv;
        gSide = kSideA;
        qd::registerPortContexts();
        // The good board lies in the machine: the simulated camera serves it.
        ASSERT_TRUE(formats::writePicture(picture, good));
        start("198-DEMO");
        gContType = 2;
        gMyPosition = 9;
        // What the identification takes from the board's configuration words: this board counts
        // stage Y from the far side.
        machine::applyMMCBConfigurationWords(std::uint32_t(GetMMCBValue(3, 20)),
                                             std::uint32_t(GetMMCBValue(3, 21)));
        stage = std::make_unique<sim::SimStage>(*SimulatedBoardTest::board, sim::StagePoint{20000, 15000});
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 2;
        o.boardImagePath = picture.string();
        camera = std::make_unique<sim::SimCamera>(*SimulatedBoardTest::board, *stage, o);
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        // The side as a new program has it after its markers are taught: they give the move area.
        std::copy(std::begin(myConfig), std::end(myConfig), savedConfig.begin());
        configSaved = true;
        beginDemoProgram(false);
        ASSERT_TRUE(teachDemoMarkers(demo.optics, demo.markers, false));
        endDemoProgram();

        registerTeachPanels();
        matching::autoPasteHooks().AutomaticPasteObj_ByGV = [](OBJ** stamp) {
            return AutomaticPasteObj_ByGV(stamp);
        };
        paste = AutomaticPaste::getSharedObject();
        ASSERT_NE(paste->window(), nullptr);
    }
    void TearDown() override {
        if (paste) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (paste->isShowWindow() && (paste->running() || paste->didStarted()) &&
                   std::chrono::steady_clock::now() < limit) {
                runloop::RunLoop::main().runPosted();
                QApplication::processEvents();
            }
            if (paste->isShowWindow()) paste->window()->close();
            paste->windowClose();
        }
        runloop::RunLoop::main().runPosted();
        gNowStampObj = nullptr;
        findStampName_clearTable();
        closeSimulatedCameraPath();
        camera.reset();
        stage.reset();
        setRealPos(LongPoint{0, 0});
        gContType = 0;
        gMyPosition = 0;
        for (short s = 0; s < 2; ++s) iniGlobalView(s);
        ClearBigGVWD();
        model::resetProgramState();
        resetMarkerTable();
        if (configSaved) std::copy(savedConfig.begin(), savedConfig.end(), std::begin(myConfig));
        std::filesystem::remove(picture);
        SimulatedBoardTest::TearDown();
    }
    // The stamp of a part as the operator takes it: the camera moved to where the markers' aid
    // puts the part's field, the frame the program gives the part over the live view.
    OBJ** stampOf(const DemoPart& part) {
        const cv::Point2d aided = demo.placement.place(cv::Point2d(double(part.cell.x), double(part.cell.y)),
                                                       demo.markers[0].centre);
        EXPECT_TRUE(camera::moveAndCaptre(
            nullptr, gWorld, LongPoint{SInt32(std::lround(aided.x)), SInt32(std::lround(aided.y))}));
        SideScope side(kSideStamp);
        OBJ** s = newObj();
        (**s).stampNo = 11;
        (**s).kind = kKindRECT;
        const Rect frame = partFrame(demo, part);
        (**s).rect = frame;
        EXPECT_TRUE(addPic(s, getWorldPicture(gWorld, frame)));
        return s;
    }
    // Where the good board has the part's body, in machine units.
    cv::Point2d placedOnGoodBoard(const DemoPart& part) const {
        const double u2 = std::lround(demo.optics.unitsPerBoardPixel() * 2);
        const cv::Point2d body(double(part.centre.x) - part.offset.x * u2,
                               double(part.centre.y) - part.offset.y * u2);
        return demo.placement.place(body, demo.markers[0].centre);
    }
    static std::vector<OBJ**> pastedOf(short stampNo) {
        std::vector<OBJ**> out;
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o))
            if ((**o).stampNo == stampNo) out.push_back(o);
        return out;
    }

    static constexpr Rect kDemoTv{20, 20, 500, 660};
    DemoBoard demo = demoBoard();
    cv::Mat good = drawBoard(demo, BoardForm::Good);
    std::filesystem::path picture =
        std::filesystem::temp_directory_path() / ("q7n-pastescan-" + std::to_string(::getpid()) + ".png");
    std::string socket = scanSocket();
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    std::vector<std::string> messages;
    AutomaticPaste* paste = nullptr;
    TempRoot root;
    CommandButtonsStandIn commandRow;
    TeachPanelsScope teachPanels;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    hooks::Hooks<machine::RoboMKEditHooks>::Scoped scanScope;
    hooks::Hooks<PortContextHooks>::Scoped keepContexts;
    ScopedValue<Rect> tvScope{::tvRect, ::tvRect};
    ScopedValue<Rect> tv2Scope{tvRect2, tvRect2};
    ScopedValue<long> sideScope{gSide, gSide};
    ScopedValue<SInt32> fieldWidthScope{gXWinmm, 3200};
    ScopedValue<SInt32> fieldHeightScope{gYWinmm, 2400};
    std::array<SInt32, kMyConfigWords> savedConfig{};
    bool configSaved = false;
    ScopedValue<SInt32> machineFlagsScope{gMachineFlags, gMachineFlags};
    ScopedValue<SInt32> idleScope{full_block_timer_idle, 0};
};

TEST_F(AutomaticPasteScanTest, StartPutsOneObjectOnEachPartAlikeTheStampWhereTheGoodBoardHasIt) {
    ASSERT_EQ(makeGlobalView(nullptr), 0);
    ASSERT_NE(getGVGWorldPtr(), nullptr);
    const DemoPart& r1 = demo.parts[0];
    ASSERT_EQ(r1.name, "R1");
    OBJ** stamp = stampOf(r1);
    gNowStampObj = stamp;
    ASSERT_TRUE(open_automatic_paste_win());
    ASSERT_EQ(paste->entries().size(), 1u);
    bool ticked = false;
    matching::autoPasteHooks().automatic_paste_finished = [&](OBJ** s, bool ok) {
        automatic_paste_finished(s, ok);
        ticked = ok;
    };

    byTag<QPushButton>(paste->window(), 1)->click();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (paste->isShowWindow() && std::chrono::steady_clock::now() < limit) {
        runloop::RunLoop::main().runPosted();
        QApplication::processEvents();
        std::this_thread::yield();
    }
    ASSERT_FALSE(paste->isShowWindow());
    EXPECT_TRUE(ticked);

    std::vector<const DemoPart*> alike;
    for (const DemoPart& p : demo.parts)
        if (p.kind == r1.kind && p.width == r1.width && p.height == r1.height && p.colour == r1.colour)
            alike.push_back(&p);
    ASSERT_GE(alike.size(), 2u);
    const std::vector<OBJ**> made = pastedOf(11);
    EXPECT_EQ(made.size(), alike.size());
    // Within the parts' search range of where the good board has them: where the run, moving
    // there, finds them.
    const double range = double(model::pixelToReal(long(demo.searchRange)));
    for (const DemoPart* p : alike) {
        const cv::Point2d want = placedOnGoodBoard(*p);
        int near = 0;
        for (OBJ** o : made)
            if (std::abs((**o).moveX - want.x) <= range && std::abs((**o).moveY - want.y) <= range) ++near;
        EXPECT_EQ(near, 1) << p->name << " at " << want.x << "," << want.y;
    }
}

} // namespace
} // namespace q7n::test
