// The marker setting panel offscreen on the marker objects of the demo program: what it shows of
// a stored record (the older size form, a width of 0, values beyond the fields), that edits reach
// the object's record, the shape and stretch rules, a second opening, the key moves of dialog
// mode, and the board view's marker editor opening it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "editor/boardview/marker_edit.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/tools/panels/marker_setting_panel.h"
#include "files/file_hooks.h"
#include "files/tests/program_fixture.h"
#include "inspection/markers/editor_port.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/robot_markers.h"
#include "inspection/obj_selection.h"
#include "machine/lighting_state.h"
#include "machine/robo_mk_edit.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/tests/scripted_presenter.h"
#include "platform/toolbox/input_state.h"
#include "sim/demo/demo.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;
using markers::field;
using markers::setField;

const cv::Mat& nominalDemoBoard() {
    static const cv::Mat picture =
        sim::demo::drawBoard(sim::demo::demoBoard(), sim::demo::BoardForm::Nominal);
    return picture;
}

class MarkerSettingPanel : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        usePreferenceRecord();
        ensureApplication();
        ASSERT_TRUE(sim::demo::buildDemoProgram(sim::demo::demoBoard(), nominalDemoBoard(), {}));
        registerMarkerSettingPanel();
        const std::vector<OBJ**> side = objects(kSideA);
        ASSERT_GE(side.size(), 2u);
        master = side[0];
        second = side[1];
        ASSERT_EQ(+(**master).kind, kKindMarker1);
        ASSERT_EQ(+(**second).kind, kKindMarker2);
    }
    void TearDown() override {
        CloseMarkerEditVuzo();
        setMarkerSettingDialogMode(0);
        input::inputState().reset();
        clearProgram();
        resetMarkerTable();
        ProgramTest::TearDown();
    }

    static MarkerRec& stored(OBJ** o) { return markers::blockMarkerOf(o)->marker; }
    static MarkerSetting& panel() { return *MarkerSetting::sharedIfMade(); }
    static void click(SInt32 tag) {
        auto* b = qobject_cast<QAbstractButton*>(panel().form().searchTagID(panel().window(), tag));
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    // Types into a text field as the operator does: the field's text replaced key by key.
    static void type(SInt32 tag, const char* text) {
        auto* f = qobject_cast<QLineEdit*>(panel().form().searchTagID(panel().window(), tag));
        ASSERT_NE(f, nullptr) << tag;
        f->selectAll();
        QTest::keyClicks(f, QString::fromUtf8(text));
    }
    // Opens the panel on the object as the board view does: the object selected first.
    static void open(OBJ** o) {
        inspection::selObj(o);
        ASSERT_EQ(MarkerSettingVuzo(o, 100), 1);
        ASSERT_TRUE(isOpenedMarkerEditVuzo());
    }

    hooks::Hooks<files::InspectionFileHooks>::Scoped files_;
    hooks::Hooks<boardview::MarkerSettingPort>::Scoped port_;
    hooks::Hooks<markers::EditorPort>::Scoped editor_;
    hooks::Hooks<machine::RoboMKEditHooks>::Scoped robot_;
    hooks::Hooks<markers::MarkerSearchHooks>::Scoped search_;
    ScopedValue<SInt32> sideLamp_{gHasSideLamp, 0};
    OBJ** master = nullptr;
    OBJ** second = nullptr;
};

// The tolerance field shows the stored record's tolerance, the older form converted and values
// beyond the field clipped; nothing reaches the object's record until the first item hit, which
// writes the converted record back.
TEST_F(MarkerSettingPanel, ShowsTheStoredToleranceAndWritesItBackOnTheFirstEdit) {
    struct Case {
        const char* name;
        Point sizeP; // v, h as stored
        SInt16 width;
        SInt32 shown;
        Point written;
    } cases[] = {
        {"older form", {12, 60}, 50, 20, {0, 20}},
        {"older form without a width", {12, 60}, 0, 0, {0, 0}},
        {"beyond the field", {0, 250}, 50, 100, {0, 250}},
        {"newer form", {0, 15}, 50, 15, {0, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerRec& rec = stored(master);
        setField(rec, kMarkerMaxHeight, c.sizeP.v);
        setField(rec, kMarkerMaxWidth, c.sizeP.h);
        Point size = field<Point>(rec, kMarkerNominalSize);
        size.h = c.width;
        setField(rec, kMarkerNominalSize, size);
        open(master);
        EXPECT_EQ(panel().form().number(kMKTolerance), c.shown);
        EXPECT_EQ(field<SInt16>(rec, kMarkerMaxHeight), c.sizeP.v) << "opening writes nothing";
        click(kMKBlackMark);
        EXPECT_EQ(field<SInt16>(rec, kMarkerMaxHeight), c.written.v);
        EXPECT_EQ(field<SInt16>(rec, kMarkerMaxWidth), c.written.h);
        CloseMarkerEditVuzo();
        EXPECT_FALSE(isOpenedMarkerEditVuzo());
    }
}

TEST_F(MarkerSettingPanel, TheShapeCellsSetTheShapeWordAndTheCrossBit) {
    open(master);
    struct Step {
        SInt32 cell;
        SInt16 type;
        bool cross;
    } steps[] = {{kMKCross, 0, true}, {kMKSquare, 1, false}, {kMKCross, 0, true}, {kMKRound, 0, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.cell);
        click(s.cell);
        EXPECT_EQ(field<SInt16>(stored(master), kMarkerMatchType), s.type);
        EXPECT_EQ((field<UInt8>(stored(master), kMarkerShapeFlags) & 1) != 0, s.cross);
    }
}

TEST_F(MarkerSettingPanel, TheStretchMarkerNeedsConfirming) {
    FakeClock clock;
    ScriptedOperator alerts(clock);
    struct Case {
        int button; // 0 OK, 1 Cancel
        bool on;
    } cases[] = {{1, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        open(second);
        ASSERT_FALSE(panel().form().hidden(kMKStretchBox)) << "offered for the second marker";
        alerts.answer(c.button);
        click(kMKStretchBox);
        EXPECT_EQ((field<UInt32>(stored(second), kMarkerFlags) & kMKFuncStretch) != 0, c.on);
        EXPECT_EQ(panel().form().state(kMKStretchBox), c.on ? 1 : 0);
        CloseMarkerEditVuzo();
    }
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[0].message, "Enable stretch marker?");
    open(master);
    EXPECT_TRUE(panel().form().hidden(kMKStretchBox)) << "not for the master";
}

TEST_F(MarkerSettingPanel, OpeningWhileVisibleAnswersOneAndKeepsTheObject) {
    open(master);
    EXPECT_EQ(MarkerSettingVuzo(second, 100), 1);
    EXPECT_EQ(panel().model().selobj(), master);
    EXPECT_TRUE(machine::gMarkerEditOpened);
    CloseMarkerEditVuzo();
    EXPECT_FALSE(machine::gMarkerEditOpened);
    EXPECT_EQ(gSelObj, nullptr) << "closing drops the selection";
}

TEST_F(MarkerSettingPanel, TheBoardViewsMarkerEditorOpensThePanel) {
    boardview::registerMarkerEditEntries();
    EXPECT_EQ(boardview::OpenMarkerEdit(master, 100), 1);
    EXPECT_TRUE(boardview::isOpenedMarkerEdit());
    EXPECT_EQ(panel().model().selobj(), master);
    boardview::DisableCentering();
    EXPECT_FALSE(panel().form().enabled(kMKCentering));
    boardview::CloseMarkerEdit();
    EXPECT_FALSE(boardview::isOpenedMarkerEdit());
}

// Dialog mode's keys move and resize the selected marker in steps, never out of the live view
// inset by 10 and never below 33 x 33 pixels.
TEST_F(MarkerSettingPanel, TheKeysOfDialogModeStopInsideTheView) {
    ScopedValue<Rect> view{tvRect, Rect{20, 20, 500, 660}};
    constexpr int kRight = 124, kDown = 125, kF1 = 122;
    struct Case {
        int key;
        bool (*ends)(const Rect&);
    } cases[] = {
        {kRight, [](const Rect& r) { return r.right <= 650 && r.right + 10 > 650; }},
        {kDown, [](const Rect& r) { return r.bottom <= 490 && r.bottom + 10 > 490; }},
        {kF1, [](const Rect& r) { return r.right - r.left >= 33 && r.right - r.left - 10 < 33; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        inspection::selObj(master);
        const Rect before = (**master).rect;
        input::inputState().keyPressed(c.key);
        MarkerSettingModel model;
        for (int step = 0; step < 80; ++step) model.keyStep();
        input::inputState().keyReleased(c.key);
        EXPECT_TRUE(c.ends((**master).rect)) << (**master).rect.left << " " << (**master).rect.right;
        EXPECT_FALSE((**master).rect.left == before.left && (**master).rect.right == before.right &&
                     (**master).rect.top == before.top && (**master).rect.bottom == before.bottom);
        boardview::ReSizeObj(master, before);
    }
}

// A level result is compared with the marker as memorized (50 x 50 pixels, 100 mark pixels) at a
// size tolerance of 20 %: each size may fall to 80 % of it, the mark's pixel count likewise.
TEST(MarkerLevelResult, DeviationsBeyondTheToleranceAreNamedInOrder) {
    MarkerRec memorized{};
    setField(memorized, kMarkerNominalSize, Point{50, 50});
    setField<SInt32>(memorized, kMarkerDotCount, 100);
    struct Case {
        const char* name;
        Point size; // v, h
        long count;
        std::vector<std::string> named;
    } cases[] = {
        {"narrower within", {50, 45}, 100, {}},
        {"too narrow", {50, 35}, 100, {"sizeH"}},
        {"wider within", {50, 60}, 100, {}},
        {"area at the bound", {50, 50}, 80, {}},
        {"area below", {50, 50}, 79, {"area"}},
        {"twice the area", {50, 50}, 200, {"area"}},
        {"everything off", {30, 30}, 10, {"area", "sizeH", "sizeV"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(levelDeviations(memorized, c.size, c.count, 20), c.named);
    }
    setField<SInt32>(memorized, kMarkerDotCount, 0);
    EXPECT_TRUE(levelDeviations(memorized, Point{5, 5}, 1, 20).empty()) << "nothing memorized";
    EXPECT_EQ(levelCautionText({"area", "sizeH"}).rfind("was memorized first.\rarea\rsizeH\r\r", 0), 0u);
}

TEST_F(MarkerSettingPanel, IgnoringALevelCautionSilencesItUntilReopening) {
    FakeClock clock;
    ScriptedOperator alerts(clock);
    MarkerRec& rec = stored(master);
    setField(rec, kMarkerNominalSize, Point{50, 50});
    setField<SInt32>(rec, kMarkerDotCount, 100);
    setField<SInt16>(rec, kMarkerMaxHeight, 0);
    setField<SInt16>(rec, kMarkerMaxWidth, 20);
    open(master);
    MarkerSettingModel& model = panel().model();
    alerts.answer(1); // Ignore
    EXPECT_FALSE(model.checkLevelResult(Point{50, 35}, 100));
    EXPECT_TRUE(model.checkLevelResult(Point{50, 35}, 100));
    EXPECT_EQ(alerts.shown.size(), 1u);
    CloseMarkerEditVuzo();

    open(master);
    MarkerRec edited = panel().model().mk();
    setField<SInt32>(edited, kMarkerBWLevel, 77);
    panel().model().setMk(edited);
    alerts.answer(0); // cancel
    EXPECT_FALSE(panel().model().checkLevelResult(Point{50, 35}, 100));
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(field<SInt32>(panel().model().mk(), kMarkerBWLevel), field<SInt32>(rec, kMarkerBWLevel))
        << "cancel puts the memorized record back";
}

// The robot-marker adjustment opens the panel in dialog mode: modal with its 0.1 s timer, and the
// adjustment goes on once the panel closes.
TEST_F(MarkerSettingPanel, TheRobotMarkerAdjustmentRunsThePanelUntilItCloses) {
    boardview::registerMarkerEditEntries();
    MarkerRec record = stored(master);
    bool modal = false;
    int interval = 0;
    QTimer::singleShot(0, [&] {
        MarkerSetting* p = MarkerSetting::sharedIfMade();
        modal = p && p->visible() && p->dialogMode();
        interval = p ? p->timer()->interval() : 0;
        CloseMarkerEditVuzo();
    });
    EXPECT_EQ(editRoboMaker(nullptr, &record), 0) << "closed without OK";
    EXPECT_TRUE(modal);
    EXPECT_EQ(interval, 100);
    EXPECT_FALSE(isOpenedMarkerEditVuzo());
    EXPECT_EQ(markerSettingDialogMode(), 0);
}

// Without a camera the marker is never found: a miss answers false, and every call in the 2 s
// after it answers true without searching again.
TEST_F(MarkerSettingPanel, ACenteringMissKeepsTheNextTwoSecondsQuiet) {
    FakeClock clock;
    ScriptedOperator alerts(clock);
    resetMarkerCentering();
    open(master);
    MarkerSettingModel& model = panel().model();
    clock.advanceSeconds(10);
    EXPECT_FALSE(model.MarkerCentering(panel().form()));
    const std::size_t alertsAfterMiss = alerts.shown.size();
    for (double wait : {0.5, 1.0, 0.4}) {
        clock.advanceSeconds(wait);
        EXPECT_TRUE(model.MarkerCentering(panel().form())) << "quiet";
    }
    EXPECT_EQ(alerts.shown.size(), alertsAfterMiss) << "no search while quiet";
    clock.advanceSeconds(0.2);
    EXPECT_FALSE(model.MarkerCentering(panel().form())) << "searched again after 2 s";
    EXPECT_EQ(model.centeringImage(), 0);
    resetMarkerCentering();
}

// The detail fields lie in the part of the panel that shrinking hides: typed into while it is
// shrunk they change nothing; expanded, each edit reaches the record or the preference record,
// limited to its range.
TEST_F(MarkerSettingPanel, TheDetailFieldsTakeEffectOnlyWhileThePanelIsExpanded) {
    open(master);
    ASSERT_TRUE(panel().shrunk());
    const SInt16 shown = SInt16(panel().form().number(kMKTolerance));
    type(kMKTolerance, "45");
    EXPECT_EQ(field<SInt16>(stored(master), kMarkerMaxWidth), shown);
    click(kMKResize);
    ASSERT_FALSE(panel().shrunk());
    struct Case {
        SInt32 tag;
        const char* typed;
        SInt32 shownAfter;
        std::function<SInt32()> stored;
    } cases[] = {
        {kMKTolerance, "45", 45, [this] { return SInt32(field<SInt16>(stored(master), kMarkerMaxWidth)); }},
        {kMKEdgeLevel, "25", 10, [this] { return field<SInt32>(stored(master), kMarkerCountTolerance); }},
        {kMKSettleTime, "5000", 3000, [] { return prefs::read<SInt32>(kPrefMarkerSettleTime); }},
        {kMKRetryCount, "0", 1, [] { return SInt32(prefs::read<SInt16>(kPrefMarkerRetryCount)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        type(c.tag, c.typed);
        EXPECT_EQ(panel().form().number(c.tag), c.shownAfter);
        EXPECT_EQ(c.stored(), c.shownAfter);
    }
}

// Every detail edit writes the flag word anew from the boxes: bits 6 and 7 stay, bit 29 is set,
// every other bit follows its box or goes; OK sets bit 6, unless Shift is held.
TEST_F(MarkerSettingPanel, TheFlagWordIsRebuiltFromTheBoxes) {
    setField<UInt32>(stored(master), kMarkerFlags, 0x0F0000C5);
    setField<SInt32>(stored(master), kMarkerDotCount, 0);
    open(master);
    click(kMKResize);
    click(kMKFlagBox0 + 1); // bit 1 on
    click(kMKFlagBox0);     // bit 0 off
    EXPECT_EQ(field<UInt32>(stored(master), kMarkerFlags), 0x200000C6u);
    struct Case {
        bool shift;
        UInt32 flags;
    } cases[] = {{false, 0x200000C6u}, {true, 0x20000086u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        if (c.shift) input::inputState().keyPressed(56);
        click(kMKOK);
        input::inputState().reset();
        EXPECT_FALSE(isOpenedMarkerEditVuzo());
        EXPECT_EQ(field<UInt32>(stored(master), kMarkerFlags), c.flags);
        open(master);
    }
}
} // namespace
} // namespace q7n::test
