// The global view window on the simulated machine, its window offscreen: the picture made by the
// system's own scan over the simulated camera, the objects' results as the run leaves them, and the
// operator's double clicks, hovering and buttons reaching the stage, the selection and the
// confirmation bar. Also what leaves the global view for the review side.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "editor/globalview/global_side.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/global_view_output.h"
#include "editor/globalview/global_view_port.h"
#include "editor/globalview/global_view_scan.h"
#include "editor/globalview/hd_image.h"
#include "editor/globalview/map_sets.h"
#include "editor/globalview/panels/global_view_dialog.h"
#include "editor/globalview/panels/global_view_print.h"
#include "editor/globalview/panels/globalview_panels_registration.h"
#include "editor/globalview/panels/whole_view.h"
#include "files/program_records.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/run_state.h"
#include "machine/robo_mk_edit.h"
#include "machine/stage_moves.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/click_counting.h"
#include "platform/ui/dialog_items.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"
#include "ui/object_marks.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace gvwindow {

using namespace q7n::globalview;

constexpr Rect kTv{20, 20, 500, 660};
constexpr std::size_t kPrefConfirmationMode = 830;
constexpr Rect kEmptyRect{0, 0, 0, 0};

static std::string cameraSocket() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-gvwindow-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

class GlobalViewWindow : public SimulatedBoardTest {
protected:
    CommandButtonsStandIn commandRow;
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    std::string socket = cameraSocket();
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    hooks::Hooks<machine::RoboMKEditHooks>::Scoped scanScope;
    hooks::Hooks<GlobalViewPort>::Scoped portScope;
    ScopedValue<Rect> tvScope{::tvRect, kTv};
    ScopedValue<Rect> tv2Scope{tvRect2, kTv};
    ScopedValue<GlobalZoomMemory> zoomScope{globalZoomMemory(), GlobalZoomMemory{}};
    std::vector<OBJ**> objects;
    std::vector<std::string> alerts;

    void SetUp() override {
        ensureApplication();
        SimulatedBoardTest::SetUp();
        model::resetProgramState();
        iniSysConfig();
        // The scan's question about the high-resolution file: the first button.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return panel.buttons.empty() ? 1 : panel.buttons.front().code;
        };
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        // The simulated camera's resolution: one live-view pixel is 5 stage units.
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
        ASSERT_TRUE(cameraPathOpen());
        // Four parts on a 2 × 2 field board; the run found the second and the fourth NG.
        for (LongPoint p :
             {LongPoint{38000, 3000}, LongPoint{40500, 4100}, LongPoint{39200, 4600}, LongPoint{41000, 3300}})
            objects.push_back(objectAt(p));
        ASSERT_EQ(makeGlobalView(nullptr), 0);
        ASSERT_NE(getGVGWorldPtr(), nullptr);
        (**objects[1]).flags |= kObjFlagNG;
        (**objects[3]).flags |= kObjFlagNG;
        // The window stays open after a double click (no-erase on).
        setGVNoErase(1);
        input::inputState().reset();
        resetClicks();
    }
    void TearDown() override {
        delete gCGlobalView;
        ASSERT_EQ(gCGlobalView, nullptr);
        resetClicks();
        doubleClickCount = 0;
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

    // A part taught as the editor places it: its camera field at p, the part in the field's middle.
    static OBJ** objectAt(LongPoint p) {
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).rect = Rect{230, 330, 250, 350};
        (**o).moveX = p.h;
        (**o).moveY = p.v;
        return o;
    }

    CGlobalView* open(SInt32 mode = 0) {
        gCGlobalView = new CGlobalView();
        const unsigned char title[] = {7, 'B', 'o', 'a', 'r', 'd', ' ', '1'};
        gCGlobalView->SetUp(nullptr, title, mode);
        QApplication::processEvents();
        return gCGlobalView;
    }

    // The global side's copy of a board object.
    static OBJ** copyOf(OBJ** source) {
        for (OBJ** c = getGlobaHeadObj(); c != nullptr; c = obj::next(c))
            if (reinterpret_cast<OBJ**>(obj::field(c, kObjFilterParam62)) == source) return c;
        return nullptr;
    }
    Point markCentre(OBJ** source) {
        Rect mark{};
        gCGlobalView->getGloval1Rect(copyOf(source), &mark);
        return Point{short((mark.top + mark.bottom) / 2), short((mark.left + mark.right) / 2)};
    }
    static Point toGlobal(Point local) {
        const WindowRef w = gCGlobalView->GetClassWindow();
        return Point{short(local.v + w->content.top), short(local.h + w->content.left)};
    }
    // The operator rests the mouse at a point of the picture; the panel's timer runs one idle step.
    void hover(Point local) {
        input::inputState().mouseMoved(toGlobal(local));
        gCGlobalView->Idle();
    }
    // A double click at a point of the picture in the board view as the window system delivers it
    // (a press and a release, then the second press as a double click).
    void pressTwice(Point local) {
        input::inputState().mouseMoved(toGlobal(local));
        QTest::mouseClick(wholeViewController->view(), Qt::LeftButton, {}, QPoint(local.h, local.v));
        QTest::mouseDClick(wholeViewController->view(), Qt::LeftButton, {}, QPoint(local.h, local.v));
    }
    // A double click, then the timer's idle step.
    void doubleClick(Point local) {
        pressTwice(local);
        gCGlobalView->Idle();
    }
    sim::StagePoint stageAt(LongPoint p) {
        EXPECT_TRUE(Aptp(p.h, p.v));
        return stage->position();
    }
};

TEST_F(GlobalViewWindow, ADoubleClickOnAnNGMarkMovesTheStageToTheObjectAndSelectsIt) {
    open();
    ASSERT_NE(wholeViewController, nullptr);
    EXPECT_TRUE(wholeViewController->window()->isVisible());
    EXPECT_EQ(gCGlobalView->ngTotal(), 2);
    const sim::StagePoint before = stage->position();
    doubleClick(markCentre(objects[1]));
    ASSERT_NE(gCGlobalView, nullptr) << "no-erase keeps the window";
    EXPECT_EQ(gCGlobalView->busy(), 0);
    EXPECT_EQ(gSelObj, objects[1]);
    EXPECT_NE((**objects[1]).flags & 0x200000u, 0u);
    const sim::StagePoint reached = stage->position();
    EXPECT_FALSE(reached == before);
    EXPECT_TRUE(reached == stageAt(LongPoint{(**objects[1]).moveX, (**objects[1]).moveY}));
    // A part that is not NG does not answer in display mode 0: the double click is one on the
    // picture, which selects nothing.
    doubleClick(markCentre(objects[0]));
    EXPECT_EQ(gSelObj, nullptr);
    EXPECT_EQ((**objects[0]).flags & 0x200000u, 0u);
}

TEST_F(GlobalViewWindow, ARefusedMoveStillCountsAsHandledAndSelectsNothing) {
    open();
    const LongPoint target{(**objects[3]).moveX, (**objects[3]).moveY};
    const MoveCommand refused = buildMoveCommand(target, 1);
    ASSERT_EQ(refused.result, MoveBuild::Send);
    board->failCommand(refused.text.substr(0, refused.text.find('\r')), 7, -1, -1);
    pressTwice(markCentre(objects[3]));
    ASSERT_TRUE(doubleClickCount);
    const sim::StagePoint before = stage->position();
    EXPECT_TRUE(gCGlobalView->Search()) << "handled";
    EXPECT_EQ(gCGlobalView->busy(), 0);
    EXPECT_EQ(gSelObj, nullptr);
    EXPECT_TRUE(stage->position() == before);
}

TEST_F(GlobalViewWindow, ADoubleClickElsewhereMovesToTheBoardPlaceUnderThePoint) {
    open();
    const Rect& picture = gCGlobalView->pictureRect();
    const Point p{short(picture.bottom / 2 + 7), short(picture.right / 3)};
    LongPoint expected{};
    ASSERT_TRUE(q7n::globalview::unGlovalPoint(gGView[0], p, PictureZoom{1.0, picture}, &expected));
    doubleClick(p);
    ASSERT_NE(gCGlobalView, nullptr);
    EXPECT_EQ(gCGlobalView->busy(), 0);
    const sim::StagePoint reached = stage->position();
    EXPECT_TRUE(reached == stageAt(expected));
    // The top 12 pixels of the whole picture move nothing.
    const sim::StagePoint there = stage->position();
    doubleClick(Point{5, p.h});
    EXPECT_TRUE(stage->position() == there);
}

TEST_F(GlobalViewWindow, ConfirmationModeOneFillsTheBarOncePerNGObject) {
    prefs::write<SInt32>(kPrefConfirmationMode, 1);
    open();
    QProgressBar* bar = wholeViewController->yellowBarControl();
    ASSERT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->maximum(), 2);
    EXPECT_EQ(wholeViewController->yellowNumControl()->text(), "2");
    hover(markCentre(objects[1]));
    EXPECT_TRUE(gCGlobalView->ngPicShown());
    EXPECT_EQ(gCGlobalView->ngConfirmed(), 1);
    EXPECT_EQ(bar->value(), 1);
    // Pointing at the same part again, or at a part that is not NG, confirms nothing more.
    hover(Point{2, 2});
    hover(markCentre(objects[1]));
    hover(markCentre(objects[0]));
    EXPECT_EQ(gCGlobalView->ngConfirmed(), 1);
    hover(markCentre(objects[3]));
    EXPECT_EQ(gCGlobalView->ngConfirmed(), 2);
    EXPECT_EQ(bar->value(), 2);
    EXPECT_EQ(wholeViewController->yellowNumControl()->text(), "0");
    hover(Point{2, 2});
    hover(markCentre(objects[3]));
    EXPECT_EQ(gCGlobalView->ngConfirmed(), 2);
    prefs::write<SInt32>(kPrefConfirmationMode, 0);
}

TEST_F(GlobalViewWindow, TagTwoRemakesThePictureAndClosesTheWindow) {
    open();
    // A part taught further out since the picture was made: the new picture covers it.
    objects.push_back(objectAt(LongPoint{44500, 3000}));
    const SInt16 columnsBefore = gGView[0].columns;
    EXPECT_TRUE(gCGlobalView->HandleItemHit(kGlobalViewNew));
    EXPECT_EQ(gCGlobalView->busy(), 0);
    EXPECT_FALSE(wholeViewController->window()->isVisible());
    EXPECT_GT(gGView[0].columns, columnsBefore);
    EXPECT_EQ(zMoveMapflag, 0);
}

TEST_F(GlobalViewWindow, TheZoomIsKeptForTheNextWindowOverTheSamePicture) {
    open();
    const Rect picture = gCGlobalView->pictureRect();
    const PictureZoom zoomed{2.0, Rect{0, 0, short(picture.bottom / 2), short(picture.right / 2)}};
    gCGlobalView->setZoom(zoomed);
    delete gCGlobalView;
    EXPECT_EQ(getGlobaHeadObj(), nullptr) << "the global side goes with the window";
    EXPECT_FALSE(wholeViewController->window()->isVisible());
    open();
    EXPECT_EQ(gCGlobalView->zoom().scale, 2.0);
    EXPECT_TRUE(EqualRect(&gCGlobalView->zoom().rect, &zoomed.rect));
    // Zoomed, double clicks on empty places move nothing.
    const sim::StagePoint there = stage->position();
    doubleClick(Point{short(picture.bottom / 2), short(picture.right / 2)});
    EXPECT_TRUE(stage->position() == there);
}

// The checks are told while the window is shown, so that they frame no results in the main
// window behind it, and told again when it goes.
TEST_F(GlobalViewWindow, TheChecksKnowWhileTheWindowIsShown) {
    EXPECT_FALSE(gGlobalViewShown);
    open();
    EXPECT_TRUE(gGlobalViewShown);
    delete gCGlobalView;
    EXPECT_FALSE(gGlobalViewShown);
}

TEST_F(GlobalViewWindow, ThePictureGoesToTheReviewSideOncePerBoardMirroredAndBack) {
    prefs::write<SInt32>(kPrefPopUpPictureMirror, 3);
    GWorldPtr picture = getGVGWorldPtr();
    PixMapHandle pm = GetGWorldPixMap(picture);
    const std::size_t bytes = std::size_t(GetPixRowBytes(pm)) * std::size_t(gGView[0].viewRect.bottom);
    const std::vector<std::uint8_t> before(
        static_cast<std::uint8_t*>(static_cast<void*>(GetPixBaseAddr(pm))),
        static_cast<std::uint8_t*>(static_cast<void*>(GetPixBaseAddr(pm))) + bytes);
    std::vector<std::vector<std::uint8_t>> sent;
    globalViewPort().SendJPEG = [&](GWorldPtr w, Rect, short kind) {
        EXPECT_EQ(kind, 6);
        auto* p = static_cast<std::uint8_t*>(static_cast<void*>(GetPixBaseAddr(GetGWorldPixMap(w))));
        sent.emplace_back(p, p + bytes);
        return short(0);
    };
    ScopedValue<Boolean> sentA{sentGlobalPictureA, Boolean(0)};
    SendGlobalPicture(&gGView[0]);
    SendGlobalPicture(&gGView[0]);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0], before) << "sent mirrored";
    const auto* p = static_cast<std::uint8_t*>(static_cast<void*>(GetPixBaseAddr(pm)));
    EXPECT_EQ(std::vector<std::uint8_t>(p, p + bytes), before);
    prefs::write<SInt32>(kPrefPopUpPictureMirror, 0);
}

// The window's marks and the toolkit's plain marks (which a printout without a window draws) are
// one geometry, whole and zoomed alike.
TEST_F(GlobalViewWindow, TheWindowsMarksAreTheToolkitsUnderTheSameZoom) {
    open();
    const Rect picture = gCGlobalView->pictureRect();
    const PictureZoom zooms[] = {
        PictureZoom{1.0, picture},
        PictureZoom{2.0, Rect{0, 0, short(picture.bottom / 2), short(picture.right / 2)}}};
    for (const PictureZoom& zoom : zooms) {
        gCGlobalView->setZoom(zoom);
        setGloba1RectUpdate();
        globalZoomMemory().subScale = zoom.scale;
        globalZoomMemory().getVrRect = zoom.rect;
        for (OBJ** o : objects) {
            Rect window{}, toolkit{};
            gCGlobalView->getGloval1Rect(copyOf(o), &window);
            ui::getGloval1Rect(o, &toolkit);
            EXPECT_TRUE(EqualRect(&window, &toolkit)) << zoom.scale;
        }
    }
}

// A run starting while the window is open: with no-erase on it stays, its remake, print, result
// and no-erase controls off; with no-erase off it closes.
TEST_F(GlobalViewWindow, ARunStartingKeepsTheWindowOnlyWithNoEraseOn) {
    open();
    commandRow.onCommandJob = [] { return short(6); };
    gCGlobalView->Idle();
    ASSERT_NE(gCGlobalView, nullptr);
    EXPECT_EQ(gCGlobalView->runState(), 6);
    for (SInt32 tag : {2, 4, 5, 6})
        EXPECT_FALSE(wholeViewController->enableItem(wholeViewController->window(), tag)) << tag;
    delete gCGlobalView;
    commandRow.onCommandJob = [] { return short(0); };
    setGVNoErase(0);
    open();
    commandRow.onCommandJob = [] { return short(6); };
    ui::gClassDeleted = 0;
    gCGlobalView->Idle();
    EXPECT_EQ(gCGlobalView, nullptr);
    EXPECT_TRUE(ui::gClassDeleted);
    EXPECT_FALSE(wholeViewController->window()->isVisible());
    ui::gClassDeleted = 0;
    commandRow.onCommandJob = [] { return short(0); };
}

// ---- Presses in the picture, on scripted input ----

// The operator's hand during a press: each poll of the input state takes the next step; a step
// answering false is taken again on the next poll.
class Hand {
public:
    explicit Hand(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {
        input::inputState().setPump([this] {
            if (next_ < steps_.size() && steps_[next_]()) ++next_;
        });
    }
    ~Hand() { input::inputState().setPump({}); }
    Hand(const Hand&) = delete;
    Hand& operator=(const Hand&) = delete;

private:
    std::vector<std::function<bool()>> steps_;
    std::size_t next_ = 0;
};

class GlobalViewPresses : public GlobalViewWindow {
protected:
    // A press at a point of the picture held while the hand's steps run.
    void press(Point local, std::vector<std::function<bool()>> steps) {
        const Point global = toGlobal(local);
        input::inputState().mouseMoved(global);
        input::inputState().buttonPressed(global);
        Hand hand(std::move(steps));
        QTest::mousePress(wholeViewController->view(), Qt::LeftButton, {}, QPoint(local.h, local.v));
        input::inputState().buttonReleased(input::inputState().mouse());
        input::inputState().flushButtonEvents();
    }
    std::function<bool()> moveBy(Point from, short dh, short dv) {
        return [this, from, dh, dv] {
            input::inputState().mouseMoved(toGlobal(Point{short(from.v + dv), short(from.h + dh)}));
            return true;
        };
    }
    static std::function<bool()> release() {
        return [] {
            input::inputState().buttonReleased(input::inputState().mouse());
            return true;
        };
    }
    // Held still until the ticks have passed since the step was first polled.
    static std::function<bool()> holdFor(UInt32 ticks) {
        auto since = std::make_shared<std::optional<UInt32>>();
        return [since, ticks] {
            if (!*since) *since = time::ticks();
            return time::ticks() - **since >= ticks;
        };
    }
};

TEST_F(GlobalViewPresses, ARubberBandZoomsOnItsSelectionAndASmallOneDoesNot) {
    open();
    const Point p{60, 80};
    press(p, {moveBy(p, 6, 6), release()});
    EXPECT_FALSE(gCGlobalView->zoom().zoomed()) << "a band under 8 × 8 points is none";
    press(p, {moveBy(p, 40, 30), release()});
    ASSERT_TRUE(gCGlobalView->zoom().zoomed());
    const Rect& z = gCGlobalView->zoom().rect;
    // The selection widened to the picture's proportions around the band.
    EXPECT_LE(z.left, p.h);
    EXPECT_LE(z.top, p.v);
    EXPECT_GE(z.right, p.h + 40);
    EXPECT_GE(z.bottom, p.v + 30);
    const Rect& picture = gCGlobalView->pictureRect();
    EXPECT_NEAR(double(z.right - z.left) / (z.bottom - z.top), double(picture.right) / picture.bottom, 0.05);
}

TEST_F(GlobalViewPresses, ALongPressZoomsAroundThePointMovedDown) {
    open();
    const Point p{100, 150};
    press(p, {holdFor(32), release()});
    ASSERT_TRUE(gCGlobalView->zoom().zoomed());
    const Rect& z = gCGlobalView->zoom().rect;
    // The 64 × 64 square moved 28 pixels down, widened to the picture's proportions.
    EXPECT_LE(z.top, p.v - 32 + 28);
    EXPECT_GE(z.bottom, p.v + 32 + 28);
    EXPECT_EQ((z.top + z.bottom) / 2, p.v + 28);
}

TEST_F(GlobalViewPresses, AZoomedPressPansWithinThePictureAndALongOneReturnsToTheWhole) {
    open();
    const Rect picture = gCGlobalView->pictureRect();
    gCGlobalView->setZoom(
        PictureZoom{2.0, Rect{60, 80, short(60 + picture.bottom / 2), short(80 + picture.right / 2)}});
    const Point p{100, 100};
    // The mouse 20 pixels left: the zoomed part moves 10 picture pixels right.
    press(p, {moveBy(p, -20, 0), release()});
    EXPECT_EQ(gCGlobalView->zoom().rect.left, 90);
    EXPECT_EQ(gCGlobalView->zoom().rect.top, 60);
    // Far up and left: the part stops at the picture's top and right edges.
    press(p, {moveBy(p, -600, 400), release()});
    EXPECT_EQ(gCGlobalView->zoom().rect.right, picture.right);
    EXPECT_EQ(gCGlobalView->zoom().rect.top, 0);
    EXPECT_TRUE(gCGlobalView->zoom().zoomed());
    // Held still 13 ticks: the long-press cursor, then the whole picture on release.
    std::vector<short> cursors;
    input::inputState().setHooks(input::InputHooks{[&](short n) { cursors.push_back(n); }, {}, {}});
    press(p, {holdFor(14), release()});
    EXPECT_FALSE(gCGlobalView->zoom().zoomed());
    EXPECT_TRUE(EqualRect(&gCGlobalView->zoom().rect, &picture));
    EXPECT_NE(std::find(cursors.begin(), cursors.end(), 182), cursors.end());
    ASSERT_FALSE(cursors.empty());
    EXPECT_EQ(cursors.back(), 0);
}

TEST_F(GlobalViewPresses, OptionWhileZoomedMovesThePicturesOriginNotTheZoom) {
    open();
    const Rect picture = gCGlobalView->pictureRect();
    const Rect part{60, 80, short(60 + picture.bottom / 2), short(80 + picture.right / 2)};
    gCGlobalView->setZoom(PictureZoom{2.0, part});
    const SInt32 startX = gGView[0].startX, startY = gGView[0].startY;
    input::inputState().keyPressed(0x3A);
    const Point p{100, 100};
    press(p, {moveBy(p, 20, 10), release()});
    input::inputState().keyReleased(0x3A);
    EXPECT_TRUE(EqualRect(&gCGlobalView->zoom().rect, &part));
    EXPECT_EQ(gGView[0].startX, startX + 20 * 5);
    EXPECT_EQ(gGView[0].startY, startY + 10 * 5);
}

TEST_F(GlobalViewWindow, CuttingAPartWhileTheWindowIsOpenDropsItsCopyAndKeepsTheNGList) {
    registerGlobalViewPanels();
    int closed = 0;
    globalViewPort().CloseNGListViewVuzo = [&] { ++closed; };
    open();
    cutGlobalOneObj(objects[1]);
    EXPECT_EQ(copyOf(objects[1]), nullptr);
    EXPECT_EQ(gCGlobalView->blinkList(), nullptr);
    EXPECT_EQ(closed, 0);
    // With no window open the NG list closes, since it may list the part.
    delete gCGlobalView;
    ASSERT_EQ(CopyToGlobalSide(), 0);
    cutGlobalOneObj(objects[3]);
    EXPECT_EQ(copyOf(objects[3]), nullptr);
    EXPECT_EQ(closed, 1);
}

TEST_F(GlobalViewWindow, CommandNRemakesThePictureOnlyWhileThePanelShows) {
    open();
    wholeViewController->window()->hide();
    QTest::keyClick(wholeViewController->view(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_NE(gCGlobalView, nullptr) << "hidden, the key goes on";
    wholeViewController->open_WholeView();
    objects.push_back(objectAt(LongPoint{44500, 3000}));
    const SInt16 columnsBefore = gGView[0].columns;
    QTest::keyClick(wholeViewController->view(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(gCGlobalView, nullptr) << "remade and closed";
    EXPECT_GT(gGView[0].columns, columnsBefore);
    EXPECT_EQ(full_block_timer_idle, 0);
}

// ---- The panel ----

TEST_F(GlobalViewWindow, ThePanelShowsTheTotalsAndHidesTheSecondPictureButtonWithoutAVirtualScreen) {
    open();
    EXPECT_TRUE(wholeViewController->wholeBtRedWd()->isHidden());
    EXPECT_EQ(wholeViewController->wholeBtPast()->width(), 120 + 12);
    EXPECT_TRUE(wholeViewController->wholeBtPast()->text().endsWith("(RTY 0.0%)"))
        << wholeViewController->wholeBtPast()->text().toStdString();
    myConfig[32] = 8;
    myConfig[38] = 1;
    gContType = 3;
    wholeViewController->set3rd_button();
    EXPECT_EQ(wholeViewController->wholeBtPast()->text(), "PCB TTL 8  OK 7( 87.5%) NG 1");
    gContType = 2;
    myConfig[32] = myConfig[38] = 0;
}

// The side's picture at a point as 8-bit channels (its 16-bit words of five bits a channel).
static void sidePixel(GWorldPtr w, int x, int y, int rgb[3]) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const auto* row = static_cast<const std::uint8_t*>(static_cast<const void*>(GetPixBaseAddr(pm))) +
                      std::ptrdiff_t(y) * GetPixRowBytes(pm);
    const unsigned word = unsigned(row[2 * x] << 8 | row[2 * x + 1]);
    const unsigned c[3] = {word >> 10 & 31, word >> 5 & 31, word & 31};
    for (int i = 0; i < 3; ++i) rgb[i] = int(c[i] << 3 | c[i] >> 2);
}
static void pagePixel(GWorldPtr w, int x, int y, int rgb[3]) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const auto* p = static_cast<const std::uint8_t*>(static_cast<const void*>(GetPixBaseAddr(pm))) +
                    std::ptrdiff_t(y) * GetPixRowBytes(pm) + 4 * x;
    for (int i = 0; i < 3; ++i) rgb[i] = p[1 + i];
}

// Printing while zoomed with options 0: the page shows the whole picture below the header, and the
// window keeps its zoom.
TEST_F(GlobalViewWindow, APrintoutWhileZoomedShowsTheWholePictureAndKeepsTheZoom) {
    open();
    const Rect picture = gCGlobalView->pictureRect();
    const PictureZoom zoomed{2.0, Rect{0, 0, short(picture.bottom / 2), short(picture.right / 2)}};
    gCGlobalView->setZoom(zoomed);
    int headers = 0;
    Point headerPen{};
    globalViewPort().printHeader = [&] {
        ++headers;
        GetPen(&headerPen);
    };
    Rect page{0, 0, 800, 600};
    GWorldPtr paper = nullptr;
    ASSERT_EQ(NewGWorld(&paper, 32, &page, nullptr, nullptr, 0), noErr);
    {
        const qd::SavedGWorld into(paper);
        EraseRect(&page);
        printGlovalView2(nullptr, &page, 1, 0);
    }
    EXPECT_EQ(gCGlobalView->zoom().scale, 2.0);
    EXPECT_TRUE(EqualRect(&gCGlobalView->zoom().rect, &zoomed.rect));
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(headerPen.v, 12);
    EXPECT_EQ(headerPen.h, 20);
    Rect placed{};
    ASSERT_EQ(getGlobalViewPrintRect(&placed, &page, 1), 1);
    ASSERT_EQ(placed.right - placed.left, picture.right);
    ASSERT_EQ(placed.bottom - placed.top, picture.bottom);
    GWorldPtr side = getGVGWorldPtr();
    // The page carries the marks of the whole picture over it; the samples compare the picture.
    std::vector<Rect> marks;
    for (OBJ** o = getGlobaHeadObj(); o != nullptr; o = obj::next(o)) {
        Rect m = globalMarkRect(*getNowGVPtr(), o, PictureZoom{1.0, picture});
        InsetRect(&m, -4, -4);
        marks.push_back(m);
    }
    const auto onMark = [&](int x, int y) {
        const Point p{short(y), short(x)};
        return std::any_of(marks.begin(), marks.end(), [&](const Rect& m) { return PtInRect(p, &m); });
    };
    int differing = 0;
    for (int y = 4; y < picture.bottom - 4; y += 16)
        for (int x = 4; x < picture.right - 4; x += 16) {
            if (onMark(x, y)) continue;
            int want[3], got[3];
            sidePixel(side, x, y, want);
            pagePixel(paper, placed.left + x, placed.top + y, got);
            for (int i = 0; i < 3; ++i)
                if (std::abs(want[i] - got[i]) > 8) ++differing;
        }
    EXPECT_EQ(differing, 0) << "the whole picture, not the zoomed quarter";
    DisposeGWorld(paper);
}

TEST_F(GlobalViewWindow, WithoutAPictureNothingIsPrintedAndTheErrorShows) {
    iniGlobalView(0);
    ASSERT_EQ(getGVGWorldPtr(), nullptr);
    int headers = 0;
    globalViewPort().printHeader = [&] { ++headers; };
    Rect page{0, 0, 800, 600};
    alerts.clear();
    printGlovalView2(nullptr, &page, 1, 0);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(headers, 0);
    Rect r{1, 1, 1, 1};
    EXPECT_EQ(getGlobalViewPrintRect(&r, &page, 1), 0);
    EXPECT_TRUE(EqualRect(&r, &kEmptyRect));
}

TEST_F(GlobalViewWindow, TheMapExcerptIsMadeOncePerKeyAndMarksTheObject) {
    Rect r{0, 0, 120, 160};
    GWorldPtr out = nullptr;
    ASSERT_EQ(NewGWorld(&out, 32, &r, nullptr, nullptr, 0), noErr);
    const long made = mapWorldMadeCount();
    const Point first = DrawCellInMapForWorldList(out, r, objects[1], 1);
    const Point again = DrawCellInMapForWorldList(out, r, objects[1], 1);
    EXPECT_EQ(mapWorldMadeCount(), made + 1);
    EXPECT_EQ(first.h, again.h);
    EXPECT_EQ(first.v, again.v);
    // The picture (320 × 240) fitted into 160 × 120: the mark's centre halved.
    Rect mark{};
    ui::getGloval1Rect(objects[1], &mark);
    EXPECT_EQ(first.h, (mark.left + mark.right) / 2 / 2);
    EXPECT_EQ(first.v, (mark.top + mark.bottom) / 2 / 2);
    // The circle's edge is red, its centre is the map's.
    int edge[3], centre[3];
    pagePixel(out, first.h + 4, first.v, edge);
    pagePixel(out, first.h, first.v, centre);
    EXPECT_EQ(edge[0], 255);
    EXPECT_EQ(edge[1], 0);
    EXPECT_FALSE(centre[0] == 255 && centre[1] == 0 && centre[2] == 0);
    // Another size is another key.
    Rect smaller{0, 0, 60, 80};
    DrawCellInMapForWorldList(nullptr, smaller, objects[1], 0);
    EXPECT_EQ(mapWorldMadeCount(), made + 2);
    DisposeGWorld(out);
}

TEST(GlobalViewPage, ThePictureIsFittedBelowTheHeaderInsideTheMargins) {
    struct Case {
        Rect picture, page;
        long k;
        Rect inset;
        Point header;
        short text;
        Rect placed;
    };
    const Case cases[] = {
        // A picture wider than the page: shrunk to the inset width, its top below the header.
        {Rect{0, 0, 300, 1200}, Rect{0, 0, 800, 600}, 1, Rect{30, 20, 780, 580}, Point{12, 20}, 10,
         Rect{30, 20, 170, 580}},
        // A picture that fits at four printer pixels a screen pixel keeps its size, centred across.
        {Rect{0, 0, 100, 400}, Rect{0, 0, 3200, 2400}, 4, Rect{120, 80, 3120, 2320}, Point{48, 80}, 40,
         Rect{120, 400, 520, 2000}},
    };
    for (const Case& c : cases) {
        const GlobalViewPage page = globalViewPage(c.picture, c.page, c.k);
        EXPECT_TRUE(EqualRect(&page.inset, &c.inset)) << c.k;
        EXPECT_EQ(page.header.v, c.header.v);
        EXPECT_EQ(page.header.h, c.header.h);
        EXPECT_EQ(page.textSize, c.text);
        EXPECT_TRUE(EqualRect(&page.picture, &c.placed))
            << c.k << ": " << page.picture.top << "," << page.picture.left << "," << page.picture.bottom
            << "," << page.picture.right;
    }
}

} // namespace gvwindow
} // namespace q7n::test
