// The result views after a board and on the button, on the simulated machine with the window
// offscreen: the picture made by the system's own scan over the simulated camera, the hold on the
// simulated controller line and its loader frames on the fake clock, and the window's controls and
// menus driven as the operator uses them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/live_hooks.h"
#include "camera/tests/sim_camera_path.h"
#include "editor/boardview/result_banner.h"
#include "editor/boardview/view_hooks.h"
#include "editor/globalview/display_flow.h"
#include "editor/globalview/global_side.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/global_view_output.h"
#include "editor/globalview/global_view_port.h"
#include "editor/globalview/global_view_scan.h"
#include "editor/globalview/hd_image.h"
#include "editor/globalview/panels/global_view_dialog.h"
#include "editor/globalview/panels/global_view_flow.h"
#include "editor/globalview/panels/whole_view.h"
#include "imaging/labelling/draw_tools.h"
#include "inspection/run_state.h"
#include "machine/controller_events.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/robo_mk_edit.h"
#include "machine/stage_moves.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/click_counting.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace gvflow {

using namespace q7n::globalview;
using namespace std::chrono_literals;

constexpr Rect kTv{20, 20, 500, 660};
// Virtual key codes of the modifiers the window reads.
constexpr int kControlKey = 0x3B;
constexpr int kCommandKey = 0x37;

static std::string cameraSocket() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-gvflow-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

class GlobalViewFlow : public SimulatedBoardTest {
protected:
    CommandButtonsStandIn commandRow;
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    std::string socket = cameraSocket();
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    hooks::Hooks<machine::RoboMKEditHooks>::Scoped scanScope;
    hooks::Hooks<GlobalViewPort>::Scoped portScope;
    hooks::Hooks<boardview::BannerHooks>::Scoped bannerScope;
    hooks::Hooks<boardview::BoardViewHooks>::Scoped viewScope;
    hooks::Hooks<labelling::DrawToolHooks>::Scoped drawToolScope;
    hooks::Hooks<machine::SerialMonitorHooks>::Scoped monitorScope;
    ScopedValue<Rect> tvScope{::tvRect, kTv};
    ScopedValue<Rect> tv2Scope{tvRect2, kTv};
    ScopedValue<GlobalZoomMemory> zoomScope{globalZoomMemory(), GlobalZoomMemory{}};
    ScopedValue<UInt32> workScope{gWorkingTick2, 0u};
    ScopedValue<SInt16> runScope{runContFlag, SInt16(0)};
    ScopedValue<SInt32> loaderScope{gVelkoraInlineType, 0};
    ScopedValue<SInt32> connectedScope{gConnected, 0};
    ScopedValue<std::uint64_t> gapScope{ch2microsec, 0u};
    ScopedValue<UInt8> monitorEnable{gSerialMonitorEnable, UInt8(0)};
    ScopedValue<Boolean> sentA{sentGlobalPictureA, Boolean(0)};
    ScopedValue<Boolean> sentB{sentGlobalPictureB, Boolean(0)};
    std::vector<OBJ**> objects;
    std::vector<std::string> alerts;
    const unsigned char title[8] = {7, 'B', 'o', 'a', 'r', 'd', ' ', '1'};

    void SetUp() override {
        ensureApplication();
        SimulatedBoardTest::SetUp();
        model::resetProgramState();
        iniSysConfig();
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return panel.buttons.empty() ? 1 : panel.buttons.front().code;
        };
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        prefs::write<SInt32>(kPrefResolution, 200);
        gXWinmm = 3200;
        gYWinmm = 2400;
        gSide = kSideA;
        start("MMCB-198");
        gContType = 2;
        gMyPosition = 9;
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{20000, 15000});
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 2;
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        // Four parts on a 2 × 2 field board; the run found the second and the fourth NG.
        for (LongPoint p :
             {LongPoint{38000, 3000}, LongPoint{40500, 4100}, LongPoint{39200, 4600}, LongPoint{41000, 3300}})
            objects.push_back(objectAt(p));
        (**objects[1]).flags |= kObjFlagNG;
        (**objects[3]).flags |= kObjFlagNG;
        input::inputState().reset();
        resetClicks();
        resetOverlayPopUpPace();
    }
    void TearDown() override {
        resetOverlayPopUpPace();
        delete gCGlobalView;
        ASSERT_EQ(gCGlobalView, nullptr);
        resetClicks();
        input::inputState().reset();
        setGVNoErase(0);
        closeSimulatedCameraPath();
        camera.reset();
        stage.reset();
        setRealPos(LongPoint{0, 0});
        gContType = 0;
        gMyPosition = 0;
        for (short s = 0; s < 2; ++s) iniGlobalView(s);
        ClearBigGVWD();
        model::resetProgramState();
        SimulatedBoardTest::TearDown();
    }

    static OBJ** objectAt(LongPoint p) {
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).rect = Rect{230, 330, 250, 350};
        (**o).moveX = p.h;
        (**o).moveY = p.v;
        return o;
    }
    // The picture made by the scan and the board's result shown as the end of a board shows it.
    void showResult() {
        ASSERT_EQ(makeGlobalView(nullptr), 0);
        ASSERT_NE(getGVGWorldPtr(), nullptr);
        ASSERT_EQ(doGlobalView(nullptr, title, 0), 1);
        ASSERT_NE(gCGlobalView, nullptr);
        QApplication::processEvents();
    }
    std::vector<std::string> loaderFrames() const {
        std::vector<std::string> out;
        for (const sim::ReceivedLine& l : board->received())
            if (l.loaderFrame) out.push_back(l.text);
        return out;
    }
};

// No-erase 2 and a loader in use after a board that worked long enough: the loader hears the stop
// and pause frames, the view stays until the controller's stop line, then the resume frame; every
// frame at least 28 ms after the one before on the clock in use.
TEST_F(GlobalViewFlow, HoldWithTheLoaderSendsItsFramesApartAndEndsOnTheStopLine) {
    showResult();
    FakeClock clock;
    clock.advanceSeconds(5);
    setGVNoErase(2);
    gVelkoraInlineType = 1;
    gWorkingTick2 = 600;
    std::vector<std::uint64_t> writes;
    gSerialMonitorEnable = 1;
    hooks::Hooks<machine::SerialMonitorHooks>::get().serialMonitorExists = [&] {
        writes.push_back(time::microseconds());
        return true;
    };
    board->clearRecord();
    // A garbled loader answer and a garbled line first: passed over, the hold goes on.
    board->play({{100ms, "\x02Q\x7F?\r\n"},
                 {150ms, "?X\x7F"
                         "3\r\n"},
                 {300ms, "\x14"
                         "C\r\n"}});
    EXPECT_EQ(dialogWaitNextSignal(), 0);
    EXPECT_EQ(gCGlobalView, nullptr) << "the hold ended and the view closed";
    ASSERT_TRUE(board->waitForLines(3, 5s));
    EXPECT_EQ(loaderFrames(), (std::vector<std::string>{"\x02"
                                                        "E1",
                                                        "\x02RRB", "\x02RR0"}));
    ASSERT_EQ(writes.size(), 3u);
    for (std::size_t i = 1; i < writes.size(); ++i) EXPECT_GE(writes[i] - writes[i - 1], 28'000u) << i;
}

// What ends a hold without the loader: a board that worked under 120 ticks closes the view at
// once, a lone byte ends it and goes, the LAN key ends it at its first poll 61 ticks in.
TEST_F(GlobalViewFlow, HoldShortCutLoneByteAndLanKey) {
    showResult();
    FakeClock clock;
    clock.advanceSeconds(5);
    setGVNoErase(2);
    gVelkoraInlineType = 1;
    gWorkingTick2 = 119;
    board->clearRecord();
    const UInt32 before = time::ticks();
    dialogWaitNextSignal();
    EXPECT_EQ(gCGlobalView, nullptr);
    EXPECT_EQ(time::ticks(), before) << "no wait at all";
    EXPECT_TRUE(loaderFrames().empty()) << "no hold, no frames";

    gVelkoraInlineType = 0;
    gWorkingTick2 = 600;
    ASSERT_EQ(doGlobalView(nullptr, title, 0), 1);
    board->play({{150ms, "x"}});
    dialogWaitNextSignal();
    EXPECT_EQ(gCGlobalView, nullptr);
    EXPECT_EQ(GetModemLens(), 0) << "the lone byte was discarded";

    ASSERT_EQ(doGlobalView(nullptr, title, 0), 1);
    prefs::write<SInt32>(1514, 1);
    prefs::write<SInt32>(kPrefReviewLanLink, 1);
    gConnected = 1;
    int polls = 0;
    boardview::bannerHooks().GetTCPIPChar = [&] {
        ++polls;
        return short('G');
    };
    const UInt32 started = time::ticks();
    dialogWaitNextSignal();
    EXPECT_EQ(gCGlobalView, nullptr);
    EXPECT_EQ(polls, 1);
    EXPECT_GE(time::ticks() - started, kHoldLanPollTicks);
    EXPECT_LE(time::ticks() - started, kHoldLanPollTicks + 1) << "the key ends the hold within 61 ticks";
}

// The button: a mode 3 left in the preferences becomes the global view (counted as a change), a
// side without picture gets its picture made and shown in the same call, its sent flag forgotten;
// without a resolution the error shows and nothing opens.
TEST_F(GlobalViewFlow, TheButtonMakesThePictureAndRepairsTheMode) {
    prefs::write<SInt32>(kPrefGlobalDisplayMode, 3);
    prefs::write<SInt32>(kPrefChangeCounter, 4);
    sentGlobalPictureA = 1;
    sentGlobalPictureB = 1;
    ASSERT_EQ(getGVGWorldPtr(), nullptr);
    EXPECT_EQ(doGlobalView(), 1);
    EXPECT_NE(getGVGWorldPtr(), nullptr) << "the picture was made";
    ASSERT_NE(gCGlobalView, nullptr) << "and shown in the same call";
    EXPECT_TRUE(getShowGlobalNow());
    EXPECT_EQ(prefs::read<SInt32>(kPrefGlobalDisplayMode), 0);
    EXPECT_EQ(prefs::read<SInt32>(kPrefChangeCounter), 5);
    EXPECT_EQ(sentGlobalPictureA, 0);
    EXPECT_EQ(sentGlobalPictureB, 1);
    // The window already open: the button opens no second one.
    CGlobalView* shown = gCGlobalView;
    EXPECT_EQ(doGlobalView(), 1);
    EXPECT_EQ(gCGlobalView, shown);
    closeGlobalDp();
    EXPECT_FALSE(getShowGlobalNow());

    prefs::write<SInt32>(kPrefResolution, 0);
    alerts.clear();
    EXPECT_EQ(doGlobalView(), 0);
    EXPECT_EQ(gCGlobalView, nullptr);
    EXPECT_EQ(alerts.size(), 1u);
}

// The list modes: the NG list answers for mode 1; mode 2 without the overlay application opens its
// world list.
TEST_F(GlobalViewFlow, TheListModesAskTheReviewSide) {
    ASSERT_EQ(makeGlobalView(nullptr), 0);
    std::vector<std::string> asked;
    globalViewPort().viewNGList2 = [&](WindowRef, const unsigned char* t) {
        asked.push_back("NG list " + std::string(reinterpret_cast<const char*>(t + 1), t[0]));
        return short(1);
    };
    globalViewPort().OpenWorldListEdit = [&] {
        asked.push_back("world list");
        return short(7);
    };
    prefs::write<SInt32>(kPrefGlobalDisplayMode, kDisplayNGList);
    EXPECT_EQ(doGlobalView(nullptr, title, 0), 1);
    prefs::write<SInt32>(kPrefGlobalDisplayMode, kDisplayWorldList);
    EXPECT_EQ(doGlobalView(), 7);
    EXPECT_EQ(asked, (std::vector<std::string>{"NG list Board 1", "world list"}));
    EXPECT_EQ(gCGlobalView, nullptr);
}

// Counts the pop-up menus shown and closes each as soon as it shows, no choice made.
class PopUpCounter : public QObject {
public:
    PopUpCounter() { QApplication::instance()->installEventFilter(this); }
    ~PopUpCounter() override { QApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
            if (auto* menu = qobject_cast<QMenu*>(o)) {
                ++shown;
                QTimer::singleShot(0, menu, &QMenu::close);
            }
        return false;
    }
    int shown = 0;
};

// The global-view key in the overlay mode while the overlay application is open: a second press
// within a tenth of a second of the first opens no second pop-up; a press after the pause does.
TEST_F(GlobalViewFlow, TwoPressesWithinATenthOfASecondInOverlayModeOpenThePopUpOnce) {
    prefs::write<SInt32>(kPrefGlobalDisplayMode, kDisplayWorldList);
    globalViewPort().openedOverLayWinQ7N = [] { return true; };
    FakeClock clock;
    clock.advanceSeconds(5);
    PopUpCounter popUps;
    EXPECT_EQ(doGlobalView(), 0);
    EXPECT_EQ(popUps.shown, 1);
    clock.advanceSeconds(0.05);
    EXPECT_EQ(doGlobalView(), 0);
    EXPECT_EQ(popUps.shown, 1) << "the second press within 0.1 s";
    clock.advanceSeconds(0.3);
    EXPECT_EQ(doGlobalView(), 0);
    EXPECT_EQ(popUps.shown, 2);
    EXPECT_EQ(prefs::read<SInt32>(kPrefGlobalDisplayMode), kDisplayWorldList);
    EXPECT_EQ(gCGlobalView, nullptr);
}

// The no-erase checkbox clicked with Control and Command held from a stored 0 goes mixed and stores
// 2; a plain click then turns it off.
TEST_F(GlobalViewFlow, NoEraseControlCommandClickGivesTheMixedState) {
    showResult();
    auto* box = qobject_cast<QCheckBox*>(
        wholeViewController->searchTagID(wholeViewController->window(), kGlobalViewNoErase));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->checkState(), Qt::Unchecked);
    input::inputState().keyPressed(kControlKey);
    input::inputState().keyPressed(kCommandKey);
    box->click();
    input::inputState().allReleased();
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(getGVNoErase(nullptr), 2);
    ASSERT_NE(gCGlobalView, nullptr);
    box->click();
    EXPECT_EQ(getGVNoErase(nullptr), 0);
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
}

// The past menu as the operator opens it with three boards counted: the fixed three, the boards
// newest first with their NG counts, "Setting..."; choosing the second board shows it. At user level
// 1 the file and past menus stay shut.
TEST_F(GlobalViewFlow, PastMenuListsTheBoardsAndShowsTheChosenOne) {
    showResult();
    myConfig[32] = 3;
    prefs::write<SInt32>(726, 10);
    labelling::drawToolHooks().pastNgCount = [](long index) { return short(2 - index); };
    std::vector<long> swapped;
    globalViewPort().swapPast = [&](long index) { swapped.push_back(index); };
    QStringList seen;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) seen << (a->isSeparator() ? QString("-") : a->text());
        menu->actions()[4]->trigger();
        menu->close();
    });
    QPushButton* past = wholeViewController->wholeBtPast();
    EXPECT_EQ(gCGlobalView->hitLeftGVButton(kGlobalViewPast, past), 2);
    ASSERT_EQ(seen.size(), 8);
    EXPECT_EQ(seen.mid(3).join("|").toStdString(), "3  (2)|2  (3)|1  (4)|-|\nSetting...");
    EXPECT_EQ(swapped, (std::vector<long>{-1}));
    EXPECT_EQ(gCGlobalView->pastIndex(), -1);
    EXPECT_EQ(wholeViewController->window()->windowTitle().toStdString(), "NG 3 ( 2/3 )");

    prefs::write<SInt32>(kPrefUserLevel, 1);
    bool popped = false;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            popped = true;
            menu->close();
        }
    });
    EXPECT_EQ(gCGlobalView->hitLeftGVButton(kGlobalViewPast, past), 0);
    EXPECT_EQ(gCGlobalView->hitLeftGVButton(kGlobalViewFile, wholeViewController->wholeBtFile()), 0);
    QApplication::processEvents();
    EXPECT_FALSE(popped);
    EXPECT_EQ(swapped.size(), 1u);
}

// The information menu as the operator picks from it: label 3 then label 4 leaves 4 alone set;
// the vertical mirror item flips the side's picture over once and records it in the label word.
TEST_F(GlobalViewFlow, InformationMenuPicksLabelsAndMirrorsThePicture) {
    showResult();
    GlobalView* v = getNowGVPtr();
    ASSERT_NE(v, nullptr);
    v->labelFlags &= ~0x3000Fu;
    const auto pick = [](int item) {
        QTimer::singleShot(0, [item] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(menu->actions().size(), kInfoMenuItems);
            menu->actions()[item - 1]->trigger();
            menu->close();
        });
        gCGlobalView->hitLeftGVButton(kGlobalViewInfo, wholeViewController->wholeBtInfo());
    };
    pick(3);
    EXPECT_EQ(v->labelFlags & 0xC, 0x4u);
    pick(4);
    EXPECT_EQ(v->labelFlags & 0xC, 0x8u) << "label 4 took the place of label 3";

    GWorldPtr picture = getGVGWorldPtr();
    PixMapHandle pm = GetGWorldPixMap(picture);
    const long rowBytes = GetPixRowBytes(pm);
    const short rows = short(v->viewRect.bottom - v->viewRect.top);
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
    const std::vector<std::uint8_t> top(base, base + rowBytes);
    const long rowUsed = long((**pm).pixelSize / 8) * (v->viewRect.right - v->viewRect.left);
    prefs::write<SInt32>(kPrefChangeCounter, 0);
    pick(kInfoMirrorVertical);
    EXPECT_EQ(prefs::read<UInt32>(kPrefWantedMirror) & 1u, 1u);
    EXPECT_NE(v->labelFlags & 0x10000u, 0u) << "the record knows its picture is flipped";
    EXPECT_EQ(prefs::read<SInt32>(kPrefChangeCounter), 1);
    const std::uint8_t* bottom = base + std::ptrdiff_t(rows - 1) * rowBytes;
    EXPECT_TRUE(std::equal(top.begin(), top.begin() + rowUsed, bottom))
        << "the top row is now the bottom row";
    pick(kInfoMirrorVertical);
    EXPECT_EQ(v->labelFlags & 0x10000u, 0u);
    EXPECT_TRUE(std::equal(top.begin(), top.begin() + rowUsed, base));
}

// The result display pop-up's NG list entry closes the window, counts the change and reopens the
// result in the new mode once the window is gone; the print hands the window's mode and zoom to the
// page printing for its length only.
TEST_F(GlobalViewFlow, ResultModeReopensAndPrintHandsTheZoomOver) {
    showResult();
    const PictureZoom zoomed{2.0, Rect{0, 0, 40, 60}};
    gCGlobalView->setZoom(zoomed);
    SInt32 flagWhilePrinting = 0;
    double scaleWhilePrinting = 0;
    int printed = 0;
    boardview::viewHooks().doPrintMain = [&](WindowRef, short page, unsigned char) {
        ++printed;
        EXPECT_EQ(page, boardview::kPrintGlovalView);
        flagWhilePrinting = gvAllOptionsFlag;
        scaleWhilePrinting = globalZoomMemory().subScale;
    };
    EXPECT_FALSE(gCGlobalView->HandleItemHit(kGlobalViewPrint));
    EXPECT_EQ(printed, 1);
    EXPECT_NE(flagWhilePrinting & SInt32(0x80000000u), 0);
    EXPECT_EQ(scaleWhilePrinting, 2.0);
    EXPECT_EQ(gvAllOptionsFlag, 0);

    int reopened = 0;
    globalViewPort().viewNGList2 = [&](WindowRef, const unsigned char*) {
        ++reopened;
        return short(1);
    };
    prefs::write<SInt32>(kPrefChangeCounter, 0);
    setGVNoErase(2);
    wholeViewController->setPopUpButtonIndex(wholeViewController->window(), kGlobalViewResultMode, 1);
    EXPECT_TRUE(gCGlobalView->HandleItemHit(kGlobalViewResultMode)) << "the window closes";
    delete gCGlobalView;
    EXPECT_EQ(prefs::read<SInt32>(kPrefGlobalDisplayMode), kDisplayNGList);
    EXPECT_EQ(prefs::read<SInt32>(kPrefChangeCounter), 1);
    EXPECT_EQ(getGVNoErase(nullptr), 1);
    EXPECT_EQ(reopened, 0);
    QApplication::processEvents();
    EXPECT_EQ(reopened, 1) << "the result reopens in the NG list";
}

} // namespace gvflow
} // namespace q7n::test
