// The SlitWidth panel, headless and driven by its controls: Cancel gives back the whole object;
// limits typed in millimetres are stored in board units rounded to the nearest, the smallest
// never above the largest; automatic limits lie one step around the measured width; the angle
// stepper wraps at ±180; lighting 6 changes nothing; the colour well takes RGB colours only; OK
// hands the parameters to the objects of the edited stamp and the limits to the selected SlitWidth
// objects of the side.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camera/tests/zoom_camera.h"
#include "camera/z_axis_panel.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "checks/stampkinds/panels/slit_width_panel.h"
#include "checks/stampkinds/slit_width_stamp.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "model/objects/obj_lists.h"
#include "model/objects/slit_width_fields.h"
#include "model/settings/prefers.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace slit_width_panel_test {

using namespace q7n;
using stampkinds::SlitWidth;
namespace sl = obj::slit;

// What the board view's object command saw of one trial.
struct SlitTrial {
    short command;
    bool noPause;
    SInt16 min, max;
    UInt16 options;
};

class SlitWidthPanelTest : public test::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        test::ensureApplication();
        // The object's check as the board view runs it: the double measures `measured` units and
        // judges it against the limits the trial wrote.
        inspection::boardViewPort().extenButton = [this](OBJ** o, short command) {
            trials_.push_back({command, mydelayTime, obj::get<SInt16>(o, sl::kMin),
                               obj::get<SInt16>(o, sl::kMax), obj::get<UInt16>(o, sl::kOptions)});
            (**o).inspected = 1;
            (**o).score = measured_;
            obj::set<SInt16>(o, sl::kAverageW, SInt16(measured_));
            const bool ng =
                measured_ < obj::get<SInt16>(o, sl::kMin) || measured_ > obj::get<SInt16>(o, sl::kMax);
            if (ng)
                (**o).flags |= kObjFlagNG;
            else
                (**o).flags &= ~UInt32(kObjFlagNG);
        };
    }
    void TearDown() override {
        SlitWidth::release();
        PackTest::TearDown();
    }

    // A SlitWidth object of the side, linked into its list.
    static OBJ** slit(long side, SInt16 stampNo, SInt16 min = 20, SInt16 max = 40) {
        SideScope scope(side);
        OBJ** o = newObj();
        setUp(o, stampNo, min, max);
        return o;
    }
    // A SlitWidth object of no list, as the stamp editor hands one over.
    static OBJ** loose(SInt16 stampNo) {
        OBJ** head = nullptr;
        OBJ** o = newObj(&head);
        setUp(o, stampNo, 20, 40);
        return o;
    }
    static void setUp(OBJ** o, SInt16 stampNo, SInt16 min, SInt16 max) {
        (**o).rect = Rect{100, 100, 240, 160};
        (**o).kind = kKindSLIT;
        (**o).stampNo = stampNo;
        (**o).worldNo = 2;
        obj::set<SInt16>(o, sl::kMin, min);
        obj::set<SInt16>(o, sl::kMax, max);
        obj::set<UInt16>(o, sl::kOptions, sl::kLPF | sl::kRCut);
    }
    // Opens the panel on the object; act runs inside its modal run and ends it.
    static int runOn(OBJ** o, std::function<void(SlitWidth&)> act) {
        QObject owner;
        test::whenReady(&owner, [act = std::move(act)] {
            SlitWidth* p = SlitWidth::shared();
            if (!p || !p->isWindowVisible()) return false;
            act(*p);
            return true;
        });
        return Open_SlitWidth_Win(o);
    }
    static void press(SlitWidth& p, SInt32 tag) {
        auto* b = test::byTag<QAbstractButton>(p.window(), tag);
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    static void type(SlitWidth& p, SInt32 tag, double v) {
        auto* box = test::byTag<QDoubleSpinBox>(p.window(), tag);
        ASSERT_NE(box, nullptr) << tag;
        box->setValue(v);
    }
    static std::string label(SlitWidth& p, const char* name) {
        auto* l = p.window()->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text().toStdString() : "";
    }
    static std::vector<UInt8> record(OBJ** o) {
        std::vector<UInt8> bytes(sizeof(OBJ));
        std::memcpy(bytes.data(), *o, sizeof(OBJ));
        return bytes;
    }

    hooks::Hooks<inspection::BoardViewPort>::Scoped board_;
    std::vector<SlitTrial> trials_;
    SInt32 measured_ = 25;
};

// Trials change the object and judge it; Cancel, by button or close box, gives back every byte.
TEST_F(SlitWidthPanelTest, CancelGivesBackTheObjectAfterTrials) {
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox);
        OBJ** o = slit(kSideA, 0);
        const std::vector<UInt8> before = record(o);
        const short changes = upeddata;
        std::string result, average;
        EXPECT_EQ(runOn(o,
                        [&](SlitWidth& p) {
                            type(p, stampkinds::kSlitTagMin, 0.3);
                            test::byTag<QCheckBox>(p.window(), stampkinds::kSlitTagLPF)->click();
                            press(p, stampkinds::kSlitTagTry);
                            EXPECT_EQ(obj::get<SInt16>(o, sl::kMin), 30);
                            EXPECT_EQ(obj::get<UInt16>(o, sl::kOptions), sl::kRCut);
                            EXPECT_NE((**o).flags & kObjFlagNG, 0u) << "judged by the trial";
                            result = label(p, "result"), average = label(p, "average_W");
                            if (closeBox)
                                p.window()->close();
                            else
                                press(p, stampkinds::kSlitTagCancel);
                        }),
                  2);
        EXPECT_EQ(record(o), before);
        EXPECT_EQ(upeddata, changes);
        EXPECT_EQ(result, "0.25");
        EXPECT_EQ(average, "0.25");
        ASSERT_EQ(trials_.size(), 1u);
        EXPECT_EQ(trials_[0].command, stampkinds::kSlitTryCommand);
        EXPECT_TRUE(trials_[0].noPause);
        EXPECT_FALSE(mydelayTime) << "the no-pause flag lives for the trial only";
        trials_.clear();
        disposeObj(o);
    }
}

// Limits typed in millimetres are stored in board units to the nearest unit, the smallest never
// above the largest; what the panel shows at OK is kept even without a trial.
TEST_F(SlitWidthPanelTest, OKStoresTheLimitsRoundedAndInOrder) {
    struct Case {
        double min, max;
        SInt16 storedMin, storedMax;
    };
    const Case cases[] = {
        {0.55, 0.50, 50, 50},
        {0.29, 0.57, 29, 57},
        {0.2, 0.3, 20, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min);
        OBJ** o = slit(kSideA, 0);
        const short changes = upeddata;
        EXPECT_EQ(runOn(o,
                        [&](SlitWidth& p) {
                            type(p, stampkinds::kSlitTagMin, c.min);
                            type(p, stampkinds::kSlitTagMax, c.max);
                            press(p, stampkinds::kSlitTagOK);
                        }),
                  1);
        EXPECT_EQ(obj::get<SInt16>(o, sl::kMin), c.storedMin);
        EXPECT_EQ(obj::get<SInt16>(o, sl::kMax), c.storedMax);
        EXPECT_NE((**o).changeBits & 0x2, 0) << "edited in a panel";
        EXPECT_EQ(upeddata, changes + 1);
        disposeObj(o);
    }
}

// The automatic limits lie one step around the measured average width and are tried at once; the
// step kept in the preferences is 0.02 mm when none was set.
TEST_F(SlitWidthPanelTest, AutomaticLimitsAroundTheMeasuredWidth) {
    prefs::write<SInt32>(kPrefSlitLimitStep, 0);
    measured_ = 250;
    OBJ** o = slit(kSideA, 0, 100, 200);
    runOn(o, [&](SlitWidth& p) {
        EXPECT_DOUBLE_EQ(test::byTag<QDoubleSpinBox>(p.window(), stampkinds::kSlitTagLimitStep)->value(),
                         0.02);
        press(p, stampkinds::kSlitTagAutoLimits);
        ASSERT_EQ(trials_.size(), 2u);
        EXPECT_EQ(trials_[0].min, 100) << "measured first with the old limits";
        EXPECT_EQ(trials_[1].min, 248);
        EXPECT_EQ(trials_[1].max, 252);
        EXPECT_EQ((**o).flags & kObjFlagNG, 0u);
        type(p, stampkinds::kSlitTagLimitStep, 0.05);
        press(p, stampkinds::kSlitTagOK);
    });
    EXPECT_EQ(obj::get<SInt16>(o, sl::kMin), 248);
    EXPECT_EQ(obj::get<SInt16>(o, sl::kMax), 252);
    EXPECT_EQ(prefs::read<SInt32>(kPrefSlitLimitStep), 5);
}

// The angle stepper turns by 15° and wraps at ±180; the angle and a lighting other than 6 are
// stored at OK.
TEST_F(SlitWidthPanelTest, AngleStepperWrapsAndLightingSixChangesNothing) {
    struct Step {
        SInt16 from;
        bool up;
        SInt16 to;
    };
    const Step steps[] = {{180, true, -165}, {-180, false, 165}, {0, true, 15}, {-165, false, -180}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.from);
        EXPECT_EQ(stampkinds::slitSteppedAngle(s.from, s.up), s.to);
    }
    OBJ** o = slit(kSideA, 0);
    (**o).rollAngle = 180;
    std::string shown;
    runOn(o, [&](SlitWidth& p) {
        test::byTag<QAbstractSpinBox>(p.window(), stampkinds::kSlitTagAngle)->stepUp();
        shown = label(p, "angle");
        EXPECT_EQ((**o).rollAngle, 180) << "kept until OK";
        test::byTag<QComboBox>(p.window(), stampkinds::kSlitTagLighting)->setCurrentIndex(6);
        EXPECT_EQ((**o).worldNo, 2);
        press(p, stampkinds::kSlitTagOK);
    });
    EXPECT_EQ(shown, "-165");
    EXPECT_EQ((**o).rollAngle, -165);
    EXPECT_EQ((**o).worldNo, 2) << "lighting 6 is no lighting";
}

// The colour well takes RGB colours only; its colour becomes the picked colour.
TEST_F(SlitWidthPanelTest, TheColourWellTakesRGBColoursOnly) {
    OBJ** o = slit(kSideA, 0);
    runOn(o, [&](SlitWidth& p) {
        p.takeWellColour(QColor::fromRgbF(1.0f, 0.5f, 0.25f));
        EXPECT_EQ(obj::get<SInt16>(o, sl::kSpuitRed), 255);
        EXPECT_EQ(obj::get<SInt16>(o, sl::kSpuitGreen), 127);
        EXPECT_EQ(obj::get<SInt16>(o, sl::kSpuitBlue), 63);
        p.takeWellColour(QColor::fromCmykF(0.5f, 0.5f, 0.5f, 0.0f));
        EXPECT_EQ(obj::get<SInt16>(o, sl::kSpuitRed), 255) << "another colour space is refused";
        press(p, stampkinds::kSlitTagOK);
    });
}

// OK on a loose object of a stamp hands its parameters to every other object of that stamp (sides
// A, B, the stamp list and pack members), never to another stamp's; the selected visible SlitWidth
// objects of the side take its limits and lighting.
TEST_F(SlitWidthPanelTest, OKHandsTheParametersToTheObjectsOfTheStamp) {
    OBJ** stamp = makeStamp("S1", {0, 0, 120, 60}, kKindSLIT);
    OBJ** other = makeStamp("S2", {0, 0, 140, 60}, kKindSLIT);
    const SInt16 n = (**stamp).stampNo;
    OBJ** onA = slit(kSideA, n);
    OBJ** onB = slit(kSideB, n);
    OBJ** ofOther = slit(kSideA, (**other).stampNo);
    OBJ** selected = slit(kSideA, 0);
    (**selected).flags |= kObjFlagSelected;
    OBJ** hidden = slit(kSideA, 0);
    (**hidden).flags |= kObjFlagSelected | kObjFlagHidden;
    const std::vector<UInt8> untouched = stampkinds::slitWidthFieldsOf(ofOther);

    OBJ** o = loose(n);
    obj::set<SInt8>(o, sl::kSpuitP, 12);
    obj::set<SInt16>(o, sl::kSpuitGreen, 200);
    (**o).worldNo = 4;
    runOn(o, [&](SlitWidth& p) {
        type(p, stampkinds::kSlitTagMin, 0.31);
        type(p, stampkinds::kSlitTagMax, 0.45);
        press(p, stampkinds::kSlitTagOK);
    });
    const std::vector<UInt8> handed = stampkinds::slitWidthFieldsOf(o);
    for (OBJ** x : {stamp, onA, onB}) EXPECT_EQ(stampkinds::slitWidthFieldsOf(x), handed);
    EXPECT_EQ(stampkinds::slitWidthFieldsOf(ofOther), untouched);
    EXPECT_EQ(obj::get<SInt16>(selected, sl::kMin), 31);
    EXPECT_EQ(obj::get<SInt16>(selected, sl::kMax), 45);
    EXPECT_EQ((**selected).worldNo, 4);
    EXPECT_EQ(obj::get<SInt16>(hidden, sl::kMin), 20) << "a hidden object is left alone";
    EXPECT_NE((**o).changeBits & 0x1, 0) << "the object's area differs from its stamp's";
    EraseObj(o);
}

// The pipette button picks the slit's colour on the board view: the panel shows the tolerance the
// drag gave and the picked colour in its well; a press off the board view picks nothing, and an
// object without a tolerance stays with the brightness method.
TEST_F(SlitWidthPanelTest, ThePipettePicksTheSlitColourOnTheBoardView) {
    constexpr Rect kBoardView{0, 0, 200, 200};
    GWorldPtr board = nullptr, window = nullptr;
    ASSERT_EQ(NewGWorld(&board, 32, &kBoardView, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&window, 32, &kBoardView, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(board);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            UInt8* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::size_t(y) * GetPixRowBytes(pm) +
                       4 * std::size_t(x);
            const bool inSlit = x >= 80 && x < 120;
            p[0] = 0xFF, p[1] = inSlit ? 40 : 150, p[2] = inSlit ? 170 : 135, p[3] = inSlit ? 70 : 95;
        }
    GWorldPtr savedWorld = gWorld;
    const q7n::qd::SavedGWorld saved(window);
    gWorld = board;
    q7n::test::ScopedValue<Rect> small{::tvRect, ::tvRect};
    hooks::Hooks<camera::ZAxisPanelHooks>::Scoped zAxis;
    ::tvRect = kBoardView;
    camera::zAxisPanelHooks().PtInMainWin = [](Point) { return true; };
    test::ZoomCamera zoomOn(1);

    struct Case {
        const char* what;
        Point press, to;
        SInt8 tolerance; // after the pick
        const char* shown;
    };
    const Case cases[] = {
        {"a 10 x 10 drag in the slit", {90, 95}, {100, 105}, 10, "10"},
        {"a press off the board view", {250, 95}, {260, 105}, 10, "10"},
    };
    OBJ** o = slit(kSideA, 0);
    (**o).rect = (**o).viewRect = Rect{20, 60, 180, 140};
    std::vector<std::string> shown;
    runOn(o, [&](SlitWidth& p) {
        for (const Case& c : cases) {
            test::ScriptedInput script;
            script.at(1, [c](input::InputFeed& f) { f.mouseMoved(c.press); });
            script.at(3, [c](input::InputFeed& f) { f.buttonPressed(c.press); });
            script.at(5, [c](input::InputFeed& f) { f.mouseMoved(c.to); });
            script.at(7, [c](input::InputFeed& f) { f.buttonReleased(c.to); });
            press(p, stampkinds::kSlitTagPipette);
            input::inputState().flushButtonEvents();
            shown.push_back(label(p, "spuit_P"));
            EXPECT_EQ(obj::get<SInt8>(o, sl::kSpuitP), c.tolerance) << c.what;
            EXPECT_EQ(obj::get<SInt16>(o, sl::kSpuitGreen), 170) << c.what;
        }
        press(p, stampkinds::kSlitTagOK);
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"10", "10"}));

    // Without a tolerance a press that picks nothing leaves the brightness method.
    OBJ** plain = slit(kSideA, 0);
    (**plain).rect = (**plain).viewRect = Rect{20, 60, 180, 140};
    runOn(plain, [&](SlitWidth& p) {
        test::ScriptedInput script;
        script.at(1, [](input::InputFeed& f) { f.mouseMoved(Point{90, 95}); });
        script.at(3, [](input::InputFeed& f) { f.buttonPressed(Point{90, 95}); });
        script.at(5, [](input::InputFeed& f) { f.buttonReleased(Point{90, 95}); });
        press(p, stampkinds::kSlitTagPipette);
        input::inputState().flushButtonEvents();
        EXPECT_EQ(label(p, "spuit_P"), "0");
        press(p, stampkinds::kSlitTagOK);
    });
    EXPECT_EQ(obj::get<SInt8>(plain, sl::kSpuitP), 0);

    gWorld = savedWorld;
    DisposeGWorld(window);
    DisposeGWorld(board);
}

// Without a window nothing changes and the answer is 0.
TEST_F(SlitWidthPanelTest, WithoutAWindowNothingChanges) {
    SlitWidth panel(false);
    OBJ** o = slit(kSideA, 0);
    const std::vector<UInt8> before = record(o);
    EXPECT_EQ(panel.open_SlitWidth_Win(o), 0);
    EXPECT_EQ(record(o), before);
}

} // namespace slit_width_panel_test
