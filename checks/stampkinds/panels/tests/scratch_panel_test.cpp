// The Scratch panel, headless and driven by its controls on a generated board: Option alone on a
// point tab turns OK into "To all" and hands the points to the other Scratch objects that have
// some; OK on the regular tab asks before it drops the points; Cancel after trials gives back the
// fields, the points and the mask; the opening tab and title follow the variant; millimetres and
// percent are stored rounded to the nearest hundredth; the 101st point is refused before any
// pick; the trial judges the object with the real check on the current image; OK hands the
// settings, the points and the turned mask to the objects of the stamp.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "camera/z_axis_panel.h"
#include "checks/color/scratch_points.h"
#include "checks/stampkinds/panels/scratch_panel.h"
#include "checks/stampkinds/scratch_check.h"
#include "checks/stampkinds/scratch_stamp.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/board_view_port.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/scratch_fields.h"
#include "model/objects/tests/picture_patterns.h"
#include "model/settings/prefers.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/gport.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace scratch_panel_test {

using namespace q7n;
using stampkinds::Scratch;
namespace sc = obj::scratch;

constexpr Rect kBoard{0, 0, 200, 300};
constexpr Rect kObjRect{40, 60, 160, 240};     // on the board view as on the board
constexpr Rect kScratchBar{90, 100, 100, 130}; // a dark scratch 30 × 10 pixels inside it
// Key codes the input-state service holds.
constexpr int kCommandKey = 55, kShiftKey = 56, kOptionKey = 58;

// What the board view's object command saw of one trial.
struct ScratchTrial {
    short command;
    bool noPause;
    SInt16 min;
    long points;
    SInt16 firstGroup;
};

class ScratchPanelTest : public test::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        test::ensureApplication();
        input::inputState().reset();
        prefs::write<SInt32>(kPrefResolution, 1000); // one pixel is one board unit of 0.01 mm
        // The board: light grey with a dark scratch inside the object.
        ASSERT_EQ(NewGWorld(&board_, 32, &kBoard, nullptr, nullptr, 0), noErr);
        paintBoard(true);
        savedWorld_ = gWorld;
        gWorld = board_;
        ASSERT_EQ(NewGWorld(&window_, 32, &kBoard, nullptr, nullptr, 0), noErr);
        saved_.emplace(window_);
        ::tvRect = kBoard;
        camera::zAxisPanelHooks().PtInMainWin = [](Point) { return true; };
        // The board view's command 1002 runs the object's check on the current image.
        inspection::boardViewPort().extenButton = [this](OBJ** o, short command) {
            const auto points = getSpuitPoints(o);
            trials_.push_back({command, mydelayTime, obj::get<SInt16>(o, sc::kMin),
                               points ? long(points->size()) : 0,
                               points && !points->empty() ? points->front().group : SInt16(0)});
            CheckScratch(nullptr, board_, o, 1);
        };
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts_.push_back(panel.message);
            const std::size_t i = std::min<std::size_t>(std::size_t(answer_), panel.buttons.size() - 1);
            return panel.buttons[i].code;
        };
    }
    void TearDown() override {
        Scratch::release();
        input::inputState().reset();
        gWorld = savedWorld_;
        saved_.reset();
        DisposeGWorld(window_);
        DisposeGWorld(board_);
        PackTest::TearDown();
    }

    void paintBoard(bool withScratch) {
        PixMapHandle pm = GetGWorldPixMap(board_);
        for (int y = kBoard.top; y < kBoard.bottom; ++y)
            for (int x = kBoard.left; x < kBoard.right; ++x) {
                UInt8* p = pixelAddress(pm, x, y);
                const bool dark = withScratch && x >= kScratchBar.left && x < kScratchBar.right &&
                                  y >= kScratchBar.top && y < kScratchBar.bottom;
                // A little noise, as a camera gives.
                const UInt8 level = UInt8((dark ? 40 : 180) + (x * 7 + y * 13) % 5);
                p[0] = 255, p[1] = level, p[2] = level, p[3] = level;
            }
    }

    // A Scratch object of the variant on a side, with n colour points.
    static OBJ** scratch(short variant, int points = 0, long side = kSideA, SInt16 stampNo = 0) {
        SideScope scope(side);
        OBJ** o = newObj();
        initScratch(o, variant);
        (**o).rect = kObjRect;
        (**o).viewRect = kObjRect;
        (**o).stampNo = stampNo;
        // These objects have no taught picture to align to.
        obj::set<SInt8>(o, sc::kSearch, 0);
        for (int i = 0; i < points; ++i) {
            color::SpuitPoint p;
            p.x = SInt16(i), p.y = SInt16(2 * i);
            p.red = 200, p.green = UInt8(i), p.blue = 20;
            p.group = 20;
            EXPECT_TRUE(color::appendSpuitPoint(o, p));
        }
        return o;
    }
    static long pointCount(OBJ** o) {
        const auto points = getSpuitPoints(o);
        return points ? long(points->size()) : -1; // -1: no record at all
    }
    static void setMask(OBJ** o, Rect r) {
        if (RgnHandle old = obj::maskRgn(o)) DisposeRgn(old);
        RgnHandle rgn = NewRgn();
        RectRgn(rgn, &r);
        (**o).maskRgn = obj::toId(rgn);
    }
    static Rect maskBounds(OBJ** o) {
        Rect b{};
        if (RgnHandle rgn = obj::maskRgn(o)) GetRegionBounds(rgn, &b);
        return b;
    }

    // Opens the panel on the object; act runs inside its modal run and ends it.
    static int runOn(OBJ** o, std::function<void(Scratch&)> act) {
        QObject owner;
        test::whenReady(&owner, [act = std::move(act)] {
            Scratch* p = Scratch::shared();
            if (!p || !p->isWindowVisible()) return false;
            act(*p);
            return true;
        });
        return Open_Scratch_Win(o);
    }
    static void press(Scratch& p, SInt32 tag) {
        auto* b = test::byTag<QAbstractButton>(p.window(), tag);
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    static void type(Scratch& p, const char* key, double v) {
        auto* box = p.window()->findChild<QDoubleSpinBox*>(QString::fromLatin1(key));
        ASSERT_NE(box, nullptr) << key;
        box->setValue(v);
    }
    static std::string okTitle(Scratch& p) {
        auto* b = test::byTag<QAbstractButton>(p.window(), stampkinds::kScratchTagOK);
        return b ? b->text().toStdString() : "";
    }
    static std::string label(Scratch& p, const char* name) {
        auto* l = p.window()->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text().toStdString() : "";
    }
    static std::string labelStyle(Scratch& p, const char* name) {
        auto* l = p.window()->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->styleSheet().toStdString() : "";
    }
    // The keys held now, and the modifier change told to the window as the window system does.
    static void holdKeys(Scratch& p, const std::vector<int>& codes) {
        input::inputState().reset();
        for (int code : codes) input::inputState().keyPressed(code);
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
        QApplication::sendEvent(p.window(), &event);
    }
    // A circular colour pick on the board at (v, h): press, drag 8 pixels, release.
    static void pickAt(Scratch& p, SInt32 tag, Point at) {
        test::ScriptedInput script;
        script.at(1, [at](input::InputFeed& f) { f.mouseMoved(at); });
        script.at(3, [at](input::InputFeed& f) { f.buttonPressed(at); });
        script.at(5, [at](input::InputFeed& f) { f.mouseMoved(Point{at.v, short(at.h + 4)}); });
        script.at(7, [at](input::InputFeed& f) { f.mouseMoved(Point{at.v, short(at.h + 8)}); });
        script.at(9, [at](input::InputFeed& f) { f.buttonReleased(Point{at.v, short(at.h + 8)}); });
        press(p, tag);
        input::inputState().flushButtonEvents();
    }

    hooks::Hooks<inspection::BoardViewPort>::Scoped boardView_;
    q7n::test::ScopedValue<Rect> small_{::tvRect, ::tvRect};
    hooks::Hooks<camera::ZAxisPanelHooks>::Scoped zAxis_;
    hooks::Hooks<ui::AlertHooks>::Scoped alertHooks_;
    hooks::Hooks<qd::MainWindowHooks>::Scoped mainWindow_;
    std::vector<ScratchTrial> trials_;
    std::vector<std::string> alerts_;
    int answer_ = 0; // index of the button the alerts answer with
    GWorldPtr board_ = nullptr, window_ = nullptr, savedWorld_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_;
};

TEST(ScratchPanelRules, TheAngleStepperWrapsAtHalfATurn) {
    struct Case {
        int angle;
        bool up;
        int stepped;
    };
    const Case cases[] = {
        {180, true, -165}, {-180, false, 165}, {0, true, 15}, {-165, false, -180}, {165, true, 180}};
    for (const Case& c : cases)
        EXPECT_EQ(stampkinds::scratchSteppedAngle(c.angle, c.up), c.stepped)
            << c.angle << (c.up ? " up" : " down");
}

// The title of OK follows the tab and the modifier keys held: "To all" only on a point tab with
// Option alone.
TEST_F(ScratchPanelTest, OptionAloneTurnsOKIntoToAllOnThePointTabs) {
    struct Case {
        const char* name;
        int tab;
        std::vector<int> keys;
        const char* title;
        int saveType;
    };
    const Case cases[] = {
        {"points, Option", 1, {kOptionKey}, "To all", 1},
        {"points, Option and Shift", 1, {kOptionKey, kShiftKey}, "OK", 0},
        {"points, Option and Command", 1, {kOptionKey, kCommandKey}, "OK", 0},
        {"area, Option", 2, {kOptionKey}, "To all", 1},
        {"regular, Option", 0, {kOptionKey}, "OK", 0},
        {"points, nothing", 1, {}, "OK", 0},
    };
    OBJ** o = scratch(0, 2);
    EXPECT_EQ(runOn(o,
                    [&](Scratch& p) {
                        EXPECT_EQ(p.selectedTab(), 1) << "an object with points opens on the points";
                        for (const Case& c : cases) {
                            SCOPED_TRACE(c.name);
                            holdKeys(p, {});
                            p.tabView()->setCurrentIndex(c.tab);
                            holdKeys(p, c.keys);
                            EXPECT_EQ(okTitle(p), c.title);
                            EXPECT_EQ(p.saveType(), c.saveType);
                        }
                        holdKeys(p, {});
                        press(p, stampkinds::kScratchTagCancel);
                    }),
              2);
}

// OK as "To all" gives this object's points to every other Scratch object that has points (on the
// board sides, the stamp side and inside packs), and to none that has no points.
TEST_F(ScratchPanelTest, ToAllGivesThePointsToTheScratchObjectsWithPoints) {
    OBJ** o = scratch(0, 3);
    OBJ** withPoints = scratch(0, 1, kSideB);
    OBJ** withoutPoints = scratch(0, 0, kSideA);
    OBJ** stampWithPoints = scratch(0, 5, kSideStamp);
    const short changes = upeddata;
    EXPECT_EQ(runOn(o,
                    [&](Scratch& p) {
                        holdKeys(p, {kOptionKey});
                        press(p, stampkinds::kScratchTagOK);
                    }),
              1);
    EXPECT_EQ(pointCount(o), 3);
    EXPECT_EQ(pointCount(withPoints), 3);
    EXPECT_EQ(pointCount(stampWithPoints), 3);
    EXPECT_EQ(pointCount(withoutPoints), -1);
    EXPECT_EQ(getSpuitPoints(withPoints), getSpuitPoints(o));
    EXPECT_EQ(upeddata, changes + 1);

    // Without Option the others keep their own.
    input::inputState().reset();
    OBJ** again = scratch(0, 2);
    EXPECT_EQ(runOn(again, [&](Scratch& p) { press(p, stampkinds::kScratchTagOK); }), 1);
    EXPECT_EQ(pointCount(withPoints), 3);
}

// OK on the regular tab while the object has points asks first: "Cancel" keeps the panel open and
// the points, "OK" ends the run and removes them.
TEST_F(ScratchPanelTest, OKOnTheRegularTabAsksBeforeDroppingThePoints) {
    OBJ** o = scratch(0, 2);
    bool openAfterCancel = false;
    EXPECT_EQ(runOn(o,
                    [&](Scratch& p) {
                        p.tabView()->setCurrentIndex(stampkinds::kScratchTabRegular);
                        answer_ = 0; // "Cancel"
                        press(p, stampkinds::kScratchTagOK);
                        openAfterCancel = p.isWindowVisible();
                        EXPECT_EQ(pointCount(o), 2);
                        answer_ = 1; // "OK"
                        press(p, stampkinds::kScratchTagOK);
                    }),
              1);
    EXPECT_TRUE(openAfterCancel);
    ASSERT_EQ(alerts_.size(), 2u);
    EXPECT_EQ(alerts_[0], stampkinds::kScratchRegularQuestion);
    EXPECT_FALSE(hasMultiSpuitPoints(o));

    // Without points nothing is asked.
    alerts_.clear();
    OBJ** plain = scratch(0, 0);
    EXPECT_EQ(runOn(plain, [&](Scratch& p) { press(p, stampkinds::kScratchTagOK); }), 1);
    EXPECT_TRUE(alerts_.empty());
}

// Trials write the panel's values and points into the object; the mask editor's end keeps the
// object a Scratch object; Cancel then gives back the fields, the points and the mask as they were.
TEST_F(ScratchPanelTest, CancelAfterATrialGivesBackFieldsPointsAndMask) {
    OBJ** o = scratch(0, 3);
    setMask(o, Rect{50, 70, 150, 200});
    const auto pointsBefore = getSpuitPoints(o);
    const Rect maskBefore = maskBounds(o);
    const short changes = upeddata;
    EXPECT_EQ(runOn(o,
                    [&](Scratch& p) {
                        p.pointsTable()->selectRow(0);
                        press(p, stampkinds::kScratchTagRemovePoints);
                        EXPECT_EQ(p.points().countOfSpuitPoints(), 2);
                        p.pointsTable()->item(0, 6)->setText(QStringLiteral("31"));
                        type(p, "min", 0.25); // a value changed runs a trial
                        EXPECT_EQ(obj::get<SInt16>(o, sc::kMin), 25);
                        EXPECT_EQ(pointCount(o), 2);
                        // The mask editor painted a new mask and turned the object into a region.
                        setMask(o, Rect{40, 60, 80, 100});
                        (**o).kind = 2;
                        p.sheetDidEnd(1, o);
                        EXPECT_EQ((**o).kind, 19);
                        EXPECT_NE((**o).changeBits & 0x4, 0) << "the mask-edited bit";
                        press(p, stampkinds::kScratchTagCancel);
                    }),
              2);
    ASSERT_EQ(trials_.size(), 1u);
    EXPECT_EQ(trials_[0].command, stampkinds::kScratchTryCommand);
    EXPECT_TRUE(trials_[0].noPause);
    EXPECT_EQ(trials_[0].min, 25);
    EXPECT_EQ(trials_[0].points, 2);
    EXPECT_EQ(trials_[0].firstGroup, 31) << "the group typed into the table";
    EXPECT_FALSE(mydelayTime);
    EXPECT_EQ(obj::get<SInt16>(o, sc::kMin), 10);
    EXPECT_EQ(getSpuitPoints(o), pointsBefore);
    EXPECT_EQ(maskBounds(o), maskBefore);
    EXPECT_EQ((**o).kind, 19);
    EXPECT_EQ((**o).changeBits, 0);
    EXPECT_EQ(upeddata, changes);
}

// The opening tab, the tabs and the title follow the variant and the area mode.
TEST_F(ScratchPanelTest, TheOpeningTabAndTitleFollowTheVariant) {
    struct Case {
        const char* name;
        short variant;
        int points;
        int area; // -1: as the defaults
        int tab;
        bool tabsShown;
        const char* title;
    };
    const Case cases[] = {
        {"scratch", 0, 0, -1, 0, true, "Scratch Setting"},
        {"scratch with points", 0, 1, -1, 1, true, "Scratch Setting"},
        {"scratch with points, area", 0, 1, 1, 2, true, "Scratch Setting"},
        {"coverage", 1, 0, -1, 2, false, "Coverage Setting"},
        {"coverage without area", 1, 0, 0, 1, false, "Coverage Setting"},
        {"splashes", 2, 0, -1, 2, false, "Splushes Setting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o = scratch(c.variant, c.points);
        if (c.area >= 0) obj::set<UInt8>(o, sc::kArea, UInt8(c.area));
        int tab = -1;
        bool tabsShown = false;
        std::string title;
        EXPECT_EQ(runOn(o,
                        [&](Scratch& p) {
                            tab = p.selectedTab();
                            tabsShown = p.tabView()->tabBar()->isVisibleTo(p.window());
                            title = p.window()->windowTitle().toStdString();
                            press(p, stampkinds::kScratchTagCancel);
                        }),
                  2);
        EXPECT_EQ(tab, c.tab);
        EXPECT_EQ(tabsShown, c.tabsShown);
        EXPECT_EQ(title, c.title);
        disposeObj(o);
    }
    // An object of a stamp that exists shows the stamp's name.
    OBJ** stamp = makeStamp("SCR-01", kObjRect, 19);
    OBJ** o = scratch(0, 0, kSideA, (**stamp).stampNo);
    std::string title;
    runOn(o, [&](Scratch& p) {
        title = p.window()->windowTitle().toStdString();
        press(p, stampkinds::kScratchTagCancel);
    });
    EXPECT_EQ(title, "SCR-01");
}

// Millimetres and percent typed are stored in hundredths to the nearest (0.29 is 28.999... in
// binary); an older record without short-side limits shows and keeps max_short = max; the area
// tab sets the area mode, the regular tab clears it and its per-area switch.
TEST_F(ScratchPanelTest, OKStoresHundredthsRoundedToNearest) {
    OBJ** o = scratch(0);
    runOn(o, [&](Scratch& p) {
        type(p, "min", 0.29);
        type(p, "max", 0.57);
        type(p, "min_short", 0.29);
        type(p, "max_short", 1.13);
        type(p, "area_val", 3.01);
        press(p, stampkinds::kScratchTagOK);
    });
    EXPECT_EQ(obj::get<SInt16>(o, sc::kMin), 29);
    EXPECT_EQ(obj::get<SInt16>(o, sc::kMax), 57);
    EXPECT_EQ(obj::get<UInt16>(o, sc::kMinShort), 29);
    EXPECT_EQ(obj::get<UInt16>(o, sc::kMaxShort), 113);
    EXPECT_EQ(obj::get<UInt16>(o, sc::kAreaVal), 301);
    EXPECT_EQ(obj::get<UInt8>(o, sc::kArea), 0);
    EXPECT_NE((**o).changeBits & 0x2, 0) << "edited in a panel";

    OBJ** older = scratch(0);
    obj::set<SInt16>(older, sc::kMax, 80);
    obj::set<UInt16>(older, sc::kMinShort, 0);
    obj::set<UInt16>(older, sc::kMaxShort, 0);
    obj::set<UInt8>(older, sc::kDetectEachArea, 1);
    double shownMaxShort = -1;
    runOn(older, [&](Scratch& p) {
        shownMaxShort = p.window()->findChild<QDoubleSpinBox*>(QStringLiteral("max_short"))->value();
        press(p, stampkinds::kScratchTagOK);
    });
    EXPECT_DOUBLE_EQ(shownMaxShort, 0.8);
    EXPECT_EQ(obj::get<UInt16>(older, sc::kMaxShort), 80);
    EXPECT_EQ(obj::get<UInt8>(older, sc::kDetectEachArea), 0);

    OBJ** splashes = scratch(2, 1);
    runOn(splashes, [&](Scratch& p) { press(p, stampkinds::kScratchTagOK); });
    EXPECT_EQ(obj::get<UInt8>(splashes, sc::kArea), 1);
    EXPECT_EQ(obj::get<UInt8>(splashes, sc::kDetectEachArea), 1);
}

// A colour point is picked with the pipette until the table holds 100; the 101st is refused with
// the alert before any pick runs, and nothing of the object changes.
TEST_F(ScratchPanelTest, TheHundredAndFirstPointIsRefusedBeforeAnyPick) {
    for (int held : {99, 100}) {
        SCOPED_TRACE(held);
        alerts_.clear();
        OBJ** o = scratch(0, held);
        const SInt16 pickSize = obj::get<SInt16>(o, sc::kSpuitP);
        long listed = 0;
        bool pointCanRun = false;
        runOn(o, [&](Scratch& p) {
            pickAt(p, stampkinds::kScratchTagAddPoint, Point{70, 120});
            listed = p.points().countOfSpuitPoints();
            pointCanRun = p.isExecutable();
            press(p, stampkinds::kScratchTagOK);
        });
        EXPECT_TRUE(pointCanRun);
        EXPECT_EQ(listed, 100);
        EXPECT_EQ(pointCount(o), 100);
        if (held == 100) {
            ASSERT_EQ(alerts_.size(), 1u);
            EXPECT_EQ(alerts_[0], "Not permitted to add more than 100 colors.");
            EXPECT_EQ(obj::get<SInt16>(o, sc::kSpuitP), pickSize);
        } else {
            EXPECT_TRUE(alerts_.empty());
            const color::SpuitPoint added = getSpuitPoints(o)->back();
            EXPECT_NEAR(added.red, 180, 4) << "the board's grey picked";
            EXPECT_EQ(added.green, added.red);
            EXPECT_GT(added.group, 0) << "the pick size is the tolerance";
            EXPECT_EQ(added.exclusion, 0);
        }
    }
}

// The trial judges the object with the panel's values on the current image: the scratch is NG
// (red), and with a lower limit above its length the object is good (blue). The object's own
// values come back with Cancel.
TEST_F(ScratchPanelTest, TheTrialJudgesWithThePanelsValues) {
    OBJ** o = scratch(0);
    std::string ngColour, goodColour, ngResult;
    SInt32 ngScore = 0;
    runOn(o, [&](Scratch& p) {
        press(p, stampkinds::kScratchTagTry);
        ngColour = labelStyle(p, "result");
        ngResult = label(p, "result");
        ngScore = (**o).score;
        EXPECT_NE((**o).flags & kObjFlagNG, 0u);
        type(p, "min", 0.5);
        goodColour = labelStyle(p, "result");
        EXPECT_EQ((**o).flags & kObjFlagNG, 0u);
        press(p, stampkinds::kScratchTagCancel);
    });
    ASSERT_EQ(trials_.size(), 2u);
    EXPECT_EQ(ngColour, "color: #ff0000");
    EXPECT_EQ(goodColour, "color: #0000ff");
    EXPECT_NEAR(ngScore, 30, 3) << "the scratch's long side, 0.30 mm";
    EXPECT_EQ(ngResult, QString::number(ngScore / 100.0, 'f', 2).toStdString());
    EXPECT_EQ(obj::get<SInt16>(o, sc::kMin), 10);

    // On a point tab without points the trial does nothing.
    trials_.clear();
    OBJ** coverage = scratch(1);
    runOn(coverage, [&](Scratch& p) {
        EXPECT_FALSE(p.isExecutable());
        press(p, stampkinds::kScratchTagTry);
        press(p, stampkinds::kScratchTagCancel);
    });
    EXPECT_TRUE(trials_.empty());
}

// OK on an object of a stamp hands its settings and points to the stamp and every other object of
// the stamp, with the mask turned by the difference of their rotations.
TEST_F(ScratchPanelTest, OKHandsTheSettingsToTheObjectsOfTheStamp) {
    OBJ** stamp = makeStamp("SCR-02", kObjRect, 19);
    const SInt16 number = (**stamp).stampNo;
    initScratch(stamp, 0);
    OBJ** o = scratch(0, 2, kSideA, number);
    OBJ** same = scratch(0, 0, kSideB, number);
    OBJ** turned = scratch(0, 0, kSideA, number);
    (**turned).rollFlag = 1; // a quarter turn from the stamp: its rectangle stands upright
    (**turned).rect = Rect{10, 90, 190, 210};
    OBJ** other = scratch(0, 0, kSideA, SInt16(number + 1));
    setMask(o, Rect{40, 60, 60, 120}); // 60 wide, 20 high
    setMask(same, Rect{100, 100, 120, 120});
    runOn(o, [&](Scratch& p) {
        type(p, "max", 2.5);
        press(p, stampkinds::kScratchTagOK);
    });
    for (OBJ** x : {stamp, same, turned}) {
        EXPECT_EQ(obj::get<SInt16>(x, sc::kMax), 250);
        EXPECT_EQ(pointCount(x), 2);
        EXPECT_EQ(getSpuitPoints(x), getSpuitPoints(o));
    }
    const Rect m = maskBounds(same), t = maskBounds(turned);
    EXPECT_EQ(m.right - m.left, 60) << "same rotation: the mask as it is";
    EXPECT_EQ(m.bottom - m.top, 20);
    EXPECT_EQ(t.right - t.left, 20) << "a quarter turn: the mask turned";
    EXPECT_EQ(t.bottom - t.top, 60);
    EXPECT_EQ(obj::get<SInt16>(other, sc::kMax), 100) << "another stamp's object keeps its own";
    EXPECT_EQ(pointCount(other), -1);
    EXPECT_EQ((**o).changeBits & ~0x1, 0) << "the change bits but the area's are cleared";
}

// The single reference colour comes from the slit pipette: its colour and pick size go to the
// object, the automatic level is switched off under a lighting other than 0, and the tolerance
// byte the pipette shares with auto_detect is given back. A press beside the board view picks
// nothing, whatever auto_detect holds.
TEST_F(ScratchPanelTest, TheSinglePickSetsTheReferenceColour) {
    struct Case {
        const char* name;
        UInt8 lighting;
        Point press;
        bool picked;
        UInt8 autoDetect;
    };
    const Case cases[] = {
        {"lighting 2", 2, Point{60, 120}, true, 0},
        {"lighting 0", 0, Point{60, 120}, true, 1},
        {"beside the board view", 2, Point{250, 250}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o = scratch(0);
        (**o).worldNo = c.lighting;
        obj::set<UInt16>(o, 392, 0x5A5A);
        std::string shownSize;
        runOn(o, [&](Scratch& p) {
            test::ScriptedInput script;
            script.at(1, [&](input::InputFeed& f) { f.mouseMoved(c.press); });
            script.at(3, [&](input::InputFeed& f) { f.buttonPressed(c.press); });
            script.at(5, [&](input::InputFeed& f) {
                f.mouseMoved(Point{short(c.press.v + 6), short(c.press.h + 6)});
            });
            script.at(7, [&](input::InputFeed& f) {
                f.mouseMoved(Point{short(c.press.v + 12), short(c.press.h + 12)});
            });
            script.at(9, [&](input::InputFeed& f) {
                f.buttonReleased(Point{short(c.press.v + 12), short(c.press.h + 12)});
            });
            press(p, stampkinds::kScratchTagSinglePick);
            input::inputState().flushButtonEvents();
            shownSize = label(p, "spuit_P");
            press(p, stampkinds::kScratchTagOK);
        });
        const SInt16 size = obj::get<SInt16>(o, sc::kSpuitP);
        EXPECT_EQ(size != 0, c.picked);
        EXPECT_EQ(shownSize, std::to_string(size));
        EXPECT_EQ(obj::get<UInt8>(o, sc::kAutoDetect), c.autoDetect);
        EXPECT_EQ(obj::get<UInt16>(o, 392), 0x5A5A) << "the pipette's switches given back";
        if (c.picked) {
            EXPECT_NEAR(obj::get<SInt16>(o, sc::kSpuitRed), 180, 4) << "the board's grey";
        }
        disposeObj(o);
    }
}

// A picture edit of an object whose stamp keeps the pictures is undone by Cancel: the stamp has
// its pictures of the opening again.
TEST_F(ScratchPanelTest, CancelGivesTheStampItsPicturesBack) {
    OBJ** stamp = makeStamp("SCR-03", kObjRect, 19);
    (**stamp).flags |= kObjFlagStampPicLocked;
    for (UInt32 tag : {11u, 12u}) {
        PicHandle picture = test::checkerPicture(16, 12, 4, 0xFF0000, 0x00FF00);
        test::setPictureTag(picture, tag);
        ASSERT_TRUE(addPic(stamp, picture));
    }
    OBJ** o = scratch(0, 0, kSideA, (**stamp).stampNo);
    runOn(o, [&](Scratch& p) {
        // The picture editor replaced the stamp's pictures by one of its own.
        disposePicHandle(stamp);
        PicHandle picture = test::checkerPicture(16, 12, 4, 0x0000FF, 0xFFFFFF);
        test::setPictureTag(picture, 99);
        addPic(stamp, picture);
        (**o).changeBits = SInt16((**o).changeBits | 0x8);
        press(p, stampkinds::kScratchTagCancel);
    });
    ASSERT_EQ((**stamp).picNum, 2);
    EXPECT_EQ(test::pictureTag(obj::picSlot(stamp, 0)), 11u);
    EXPECT_EQ(test::pictureTag(obj::picSlot(stamp, 1)), 12u);
    EXPECT_EQ((**o).changeBits, 0);
    // The turned copies the stamp keeps for its users go with it (the store leaves them to us).
    release_referStampPics(o);
    release_referStampPics(stamp);
}

// Regrouping recolours the selected points from their groups as typed; removing takes the
// selected points out; OK keeps the rest in table order.
TEST_F(ScratchPanelTest, RegroupAndRemoveWorkOnTheSelectedPoints) {
    OBJ** o = scratch(0, 3);
    std::vector<plist::Color> colours;
    runOn(o, [&](Scratch& p) {
        QTableWidget* table = p.pointsTable();
        table->item(0, 6)->setText(QStringLiteral("45"));
        table->item(1, 6)->setText(QStringLiteral("45"));
        table->item(2, 6)->setText(QStringLiteral("30"));
        for (int row : {0, 2})
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        press(p, stampkinds::kScratchTagRegroup);
        for (const plist::Dict& point : p.points().points())
            colours.push_back(*point.at("groupColor").color());
        EXPECT_EQ(p.points().selection(), (std::vector<std::size_t>{0, 2})) << "the selection stays";
        press(p, stampkinds::kScratchTagRemovePoints);
        press(p, stampkinds::kScratchTagOK);
    });
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours[0], (plist::Color{1, 0, 0, 1})) << "group 45: red";
    EXPECT_EQ(colours[1], (plist::Color{0, 0, 0, 1})) << "not selected: as loaded";
    EXPECT_EQ(colours[2], (plist::Color{0.7f, 0.3f, 0, 1})) << "group 30: orange";
    const auto points = getSpuitPoints(o);
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 1u);
    EXPECT_EQ(points->front().x, 1);
    EXPECT_EQ(points->front().group, 45);
}

// Selecting a point previews the painting over the camera view's layer: the colours of normal
// points in blue (yellow for coverage and splashes), of exclusion points in red, the part of the
// object outside its mask light red, everything else left as it was.
TEST_F(ScratchPanelTest, SelectingAPointPreviewsItsColours) {
    using Pixel = std::array<UInt8, 4>; // memory order: alpha, red, green, blue
    constexpr Pixel kClear{0, 0, 0, 0}, kBlue{255, 0, 0, 255}, kYellow{255, 255, 255, 0},
        kRed{255, 255, 0, 0}, kLightRed{255, 255, 128, 128};
    const Point inBar{95, 110}, onGrey{120, 180}, outsideMask{120, 220}, besideObject{20, 20};
    struct Case {
        const char* name;
        short variant;
        bool greyExcluded;
        bool masked;
        Pixel bar, grey, outside;
    };
    const Case cases[] = {
        {"scratch", 0, false, false, kBlue, kClear, kClear},
        {"coverage", 1, false, false, kYellow, kClear, kClear},
        {"grey excluded", 0, true, false, kBlue, kRed, kRed},
        {"masked", 0, false, true, kBlue, kClear, kLightRed},
    };
    int anchor = 0;
    auto& main = hooks::Hooks<qd::MainWindowHooks>::get();
    q7n::test::ScopedValue<std::vector<qd::MainWindowView>> views{
        qd::gMainWindowViews, {{2, reinterpret_cast<MainMyView*>(&anchor)}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGImageRef layer = createBitMapCGImage(kBoard.right, kBoard.bottom);
        ASSERT_NE(layer, nullptr);
        main.viewImage = [&](MainMyView*) { return layer; };
        auto pixel = [&](Point at) {
            const auto* px = static_cast<const UInt8*>(cg::imagePixels(layer)) +
                             at.v * long(CGImageGetBytesPerRow(layer)) + at.h * 4;
            return Pixel{px[0], px[1], px[2], px[3]};
        };
        OBJ** o = scratch(c.variant);
        color::SpuitPoint dark;
        dark.red = dark.green = dark.blue = 42, dark.group = 30;
        ASSERT_TRUE(color::appendSpuitPoint(o, dark));
        if (c.greyExcluded) {
            color::SpuitPoint grey;
            grey.red = grey.green = grey.blue = 182, grey.group = 30, grey.exclusion = 1;
            ASSERT_TRUE(color::appendSpuitPoint(o, grey));
        }
        if (c.masked) setMask(o, Rect{40, 60, 160, 200});
        Pixel before{}, bar{}, grey{}, outside{}, beside{};
        runOn(o, [&](Scratch& p) {
            before = pixel(inBar);
            p.pointsTable()->selectRow(0);
            bar = pixel(inBar), grey = pixel(onGrey), outside = pixel(outsideMask),
            beside = pixel(besideObject);
            press(p, stampkinds::kScratchTagCancel);
        });
        EXPECT_EQ(before, kClear) << "nothing is shown before a point is chosen";
        EXPECT_EQ(bar, c.bar);
        EXPECT_EQ(grey, c.grey);
        EXPECT_EQ(outside, c.outside);
        EXPECT_EQ(beside, kClear);
        disposeObj(o);
        CGImageRelease(layer);
    }
}

// Choosing a lighting switches the object to it (6 changes nothing) and tries it; with a single
// reference colour the automatic level goes off under any lighting but 0, and the colour well
// is off under the hole lightings 1 and 3. The angle stepper's steps are kept by OK.
TEST_F(ScratchPanelTest, TheLightingChoiceKeepsTheLevelConsistent) {
    struct Case {
        const char* name;
        SInt16 spuitP;
        int chosen;
        UInt8 lighting, autoDetect;
        bool wellEnabled;
    };
    const Case cases[] = {
        {"single colour, lighting 3", 5, 3, 3, 0, false},
        {"single colour, lighting 4", 5, 4, 4, 0, true},
        {"no single colour, lighting 1", 0, 1, 1, 1, false},
        {"lighting 6", 5, 6, 2, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trials_.clear();
        OBJ** o = scratch(0);
        (**o).worldNo = 2;
        obj::set<SInt16>(o, sc::kSpuitP, c.spuitP);
        bool wellEnabled = false;
        runOn(o, [&](Scratch& p) {
            test::byTag<QComboBox>(p.window(), stampkinds::kScratchTagLighting)->setCurrentIndex(c.chosen);
            EXPECT_EQ((**o).worldNo, c.lighting) << "switched at once";
            wellEnabled =
                test::byTag<QAbstractButton>(p.window(), stampkinds::kScratchTagColourWell)->isEnabled();
            test::byTag<QAbstractSpinBox>(p.window(), stampkinds::kScratchTagAngle)->stepUp();
            test::byTag<QAbstractSpinBox>(p.window(), stampkinds::kScratchTagAngle)->stepUp();
            press(p, stampkinds::kScratchTagOK);
        });
        EXPECT_EQ(trials_.size(), 1u) << "the choice is tried";
        EXPECT_EQ((**o).worldNo, c.lighting);
        EXPECT_EQ(obj::get<UInt8>(o, sc::kAutoDetect), c.autoDetect);
        EXPECT_EQ(wellEnabled, c.wellEnabled);
        EXPECT_EQ((**o).rollAngle, 30);
        disposeObj(o);
    }
}

} // namespace scratch_panel_test
