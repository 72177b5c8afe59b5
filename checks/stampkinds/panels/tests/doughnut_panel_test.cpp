// The Doughnut panel, headless and driven by its controls: trials run through the board view's
// object command only when a parameter changed, with the check's no-pause flag (and the ruler for
// the foil size) set around them; Cancel gives back the whole object; the bridge search and the
// linear connection exclude each other; the foil size and sensitivity are stored in hundredths,
// rounded; OK hands the parameters to the objects of the edited stamp, or only marks a board
// object; Option on the copper-foil tab offers the foil values to every Doughnut object.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTabWidget>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "checks/stampkinds/doughnut_check.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "checks/stampkinds/panels/doughnut_panel.h"
#include "imaging/pixels/pixels.h"
#include "inspection/board_view_port.h"
#include "inspection/diff_cell_grid.h"
#include "model/objects/doughnut_fields.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/tests/panels_test_support.h"

namespace doughnut_panel_test {

using namespace q7n;
using stampkinds::Doughnut;
using stampkinds::doughnutFieldsOf;
namespace dn = obj::doughnut;

constexpr int kOptionKeyCode = 58;

// What the board view's object command saw of one trial.
struct Trial {
    short command;
    bool noPause, ruler, editing;
    SInt16 foilCheck;
    SInt8 inset;
};

class DoughnutPanelTest : public test::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        test::ensureApplication();
        // The object's check on the current image, as the board view runs it: the double judges
        // NG above an inset of 10 and leaves three times the inset as the ring percentage.
        inspection::boardViewPort().extenButton = [this](OBJ** o, short command) {
            trials_.push_back({command, mydelayTime != 0, viewRedEyeAreaScale != 0, isDoughnutEdtting != 0,
                               obj::get<SInt16>(o, dn::kRedEyeCheck), obj::get<SInt8>(o, dn::kInset)});
            const SInt8 inset = obj::get<SInt8>(o, dn::kInset);
            (**o).inspected = 1;
            (**o).score = 3 * inset;
            if (inset > 10)
                (**o).flags |= kObjFlagNG;
            else
                (**o).flags &= ~UInt32(kObjFlagNG);
        };
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            questions_.push_back(panel.message.empty() ? panel.informative : panel.message);
            const std::size_t i = std::size_t(answer_);
            return i < panel.buttons.size() ? panel.buttons[i].code : 0;
        };
    }
    void TearDown() override {
        Doughnut::release();
        PackTest::TearDown();
    }

    // A Doughnut object of the side, linked into its list.
    static OBJ** doughnut(long side, SInt16 stampNo, Rect r = Rect{100, 100, 160, 160}) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).rect = r;
        initDoughnut(o);
        (**o).stampNo = stampNo;
        return o;
    }
    // A Doughnut object of no list, as the stamp editor hands one over.
    static OBJ** loose(SInt16 stampNo) {
        OBJ** head = nullptr;
        OBJ** o = newObj(&head);
        (**o).rect = Rect{0, 0, 60, 60};
        initDoughnut(o);
        (**o).stampNo = stampNo;
        return o;
    }
    OBJ** member(OBJ** pack, long i, SInt16 stampNo, SInt16 kind = kKindDONUT) {
        OBJ** head = nullptr;
        OBJ** m = newObj(&head);
        initDoughnut(m);
        (**m).kind = kind;
        (**m).stampNo = stampNo;
        pack::setInstance(rec(pack), i, m);
        return m;
    }
    // Opens the panel on the object; act runs inside its modal run and ends it.
    static int runOn(OBJ** o, std::function<void(Doughnut&)> act) {
        QObject owner;
        test::whenReady(&owner, [act = std::move(act)] {
            Doughnut* p = Doughnut::shared();
            if (!p || !p->isWindowVisible()) return false;
            act(*p);
            return true;
        });
        return Open_Doughnut_Win(o);
    }
    static void press(Doughnut& p, SInt32 tag) {
        auto* b = test::byTag<QAbstractButton>(p.window(), tag);
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    static void type(Doughnut& p, SInt32 tag, double v) {
        auto* box = test::byTag<QDoubleSpinBox>(p.window(), tag);
        ASSERT_NE(box, nullptr) << tag;
        box->setValue(v);
    }
    static QCheckBox* box(Doughnut& p, SInt32 tag) { return test::byTag<QCheckBox>(p.window(), tag); }
    static std::vector<UInt8> record(OBJ** o) {
        std::vector<UInt8> bytes(sizeof(OBJ));
        std::memcpy(bytes.data(), *o, sizeof(OBJ));
        return bytes;
    }

    hooks::Hooks<inspection::BoardViewPort>::Scoped board_;
    hooks::Hooks<ui::AlertHooks>::Scoped alertHooks_;
    std::vector<Trial> trials_;
    std::vector<std::string> questions_;
    int answer_ = 0; // index of the button the alerts answer with
};

// Trials change the object and judge it; Cancel, by button or close box, gives back every byte.
TEST_F(DoughnutPanelTest, CancelGivesBackTheObjectAfterTrials) {
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox);
        OBJ** o = doughnut(kSideA, 0);
        const std::vector<UInt8> before = record(o);
        const short changes = upeddata;
        bool editingInside = false;
        const int result = runOn(o, [&](Doughnut& p) {
            editingInside = isDoughnutEdtting != 0;
            type(p, stampkinds::kDoughnutTagInset, 12);
            box(p, stampkinds::kDoughnutTagShape)->click();
            EXPECT_EQ(obj::get<SInt8>(o, dn::kInset), 12);
            EXPECT_EQ(obj::get<UInt8>(o, dn::kShape), 1);
            EXPECT_NE((**o).flags & kObjFlagNG, 0u) << "judged by the trial";
            if (closeBox)
                p.window()->close();
            else
                press(p, stampkinds::kDoughnutTagCancel);
        });
        EXPECT_EQ(result, 2);
        EXPECT_TRUE(editingInside);
        EXPECT_FALSE(isDoughnutEdtting);
        EXPECT_EQ(record(o), before);
        EXPECT_EQ(upeddata, changes);
        ASSERT_EQ(trials_.size(), 2u);
        for (const Trial& t : trials_) {
            EXPECT_EQ(t.command, stampkinds::kDoughnutTryCommand);
            EXPECT_TRUE(t.noPause);
            EXPECT_TRUE(t.editing);
        }
        EXPECT_FALSE(mydelayTime) << "the no-pause flag lives for the trial only";
        trials_.clear();
        disposeObj(o);
    }
}

// A trial runs when a parameter changed or on "check"; the switches wait for the next trial, and a
// trial that changes them leaves the foil search out; the foil size's trial draws the ruler.
TEST_F(DoughnutPanelTest, TrialsRunWhenAParameterChanged) {
    OBJ** o = doughnut(kSideA, 0);
    obj::set<SInt16>(o, dn::kRedEyeCheck, 1);
    std::string shown, colour;
    runOn(o, [&](Doughnut& p) {
        struct Step {
            const char* what;
            std::function<void()> act;
            bool trial;
            SInt16 foilCheck; // in the trial
            bool ruler;
        };
        const Step steps[] = {
            {"the same inset again", [&] { type(p, stampkinds::kDoughnutTagInset, 8); }, false, 0, false},
            {"a new inset", [&] { type(p, stampkinds::kDoughnutTagInset, 11); }, true, 1, false},
            {"check with nothing changed", [&] { press(p, stampkinds::kDoughnutTagTry); }, true, 1, false},
            {"a switch alone", [&] { box(p, stampkinds::kDoughnutTagInvalidShort)->click(); }, false, 0,
             false},
            {"the next change takes the switch", [&] { type(p, stampkinds::kDoughnutTagSens, 20); }, true, 0,
             false},
            {"the foil size", [&] { type(p, stampkinds::kDoughnutTagRedEyeVolume, 0.75); }, true, 1, true},
        };
        for (const Step& s : steps) {
            trials_.clear();
            s.act();
            ASSERT_EQ(trials_.size(), s.trial ? 1u : 0u) << s.what;
            if (!s.trial) continue;
            EXPECT_EQ(trials_[0].foilCheck, s.foilCheck) << s.what;
            EXPECT_EQ(trials_[0].ruler, s.ruler) << s.what;
            EXPECT_EQ(obj::get<SInt16>(o, dn::kRedEyeCheck), 1) << s.what << ": the foil switch is back";
            EXPECT_FALSE(viewRedEyeAreaScale) << s.what;
        }
        EXPECT_EQ(obj::get<UInt8>(o, dn::kSwitches), dn::kInvalidShort);
        auto* result = p.window()->findChild<QLabel*>(QStringLiteral("areaResult"));
        shown = result->text().toStdString();
        colour = result->styleSheet().toStdString();
        press(p, stampkinds::kDoughnutTagOK);
    });
    EXPECT_EQ(shown, "33") << "the ring percentage of the last trial";
    EXPECT_NE(colour.find("red"), std::string::npos) << "an NG trial shows red";
}

// With the content check on, a plain try from another tab than the foil tab leaves the foil
// search out; from the foil tab it runs.
TEST_F(DoughnutPanelTest, ContentCheckTriesWithoutTheFoilUnlessOnTheFoilTab) {
    OBJ** o = doughnut(kSideA, 0);
    obj::set<SInt16>(o, dn::kRedEyeCheck, 1);
    obj::set<UInt8>(o, dn::kSwitches, dn::kCheckContent);
    runOn(o, [&](Doughnut& p) {
        for (int tab :
             {stampkinds::kDoughnutTabRing, stampkinds::kDoughnutTabShort, stampkinds::kDoughnutTabFoil}) {
            p.tabView()->setCurrentIndex(tab);
            trials_.clear();
            press(p, stampkinds::kDoughnutTagTry);
            ASSERT_EQ(trials_.size(), 1u);
            EXPECT_EQ(trials_[0].foilCheck, tab == stampkinds::kDoughnutTabFoil ? 1 : 0) << tab;
        }
        press(p, stampkinds::kDoughnutTagCancel);
    });
}

// "Detect all bridge" turns the short judgement on in the record while the linear connection shows
// off; choosing the linear connection drops the bridge search; a bridge search without the short
// judgement does not survive the next opening.
TEST_F(DoughnutPanelTest, BridgeSearchAndLinearConnectionExcludeEachOther) {
    OBJ** o = doughnut(kSideA, 0);
    runOn(o, [&](Doughnut& p) {
        box(p, stampkinds::kDoughnutTagDetectBridge)->click();
        EXPECT_EQ(obj::get<SInt16>(o, dn::kDetectBridge), 1);
        EXPECT_EQ(obj::get<UInt8>(o, dn::kShortNGOnly), 1);
        EXPECT_FALSE(box(p, stampkinds::kDoughnutTagShortNGOnly)->isChecked());
        box(p, stampkinds::kDoughnutTagShortNGOnly)->click();
        EXPECT_EQ(obj::get<SInt16>(o, dn::kDetectBridge), 0);
        EXPECT_EQ(obj::get<UInt8>(o, dn::kShortNGOnly), 1);
        EXPECT_FALSE(box(p, stampkinds::kDoughnutTagDetectBridge)->isChecked());
        box(p, stampkinds::kDoughnutTagDetectBridge)->click();
        press(p, stampkinds::kDoughnutTagOK);
    });
    EXPECT_EQ(obj::get<SInt16>(o, dn::kDetectBridge), 1);
    EXPECT_EQ(obj::get<UInt8>(o, dn::kShortNGOnly), 1);

    // Reopened with the bridge search alone: it is cleared.
    obj::set<UInt8>(o, dn::kShortNGOnly, 0);
    bool shownOn = true;
    runOn(o, [&](Doughnut& p) {
        shownOn = box(p, stampkinds::kDoughnutTagDetectBridge)->isChecked();
        press(p, stampkinds::kDoughnutTagOK);
    });
    EXPECT_FALSE(shownOn);
    EXPECT_EQ(obj::get<SInt16>(o, dn::kDetectBridge), 0);
}

// Shown in hundredths, stored × 100 to the nearest unit: 0.29 is 28.999... in binary.
TEST_F(DoughnutPanelTest, FoilSizeAndSensitivityAreStoredInHundredthsRounded) {
    struct Case {
        double volume, sense;
        SInt16 storedVolume, storedSense;
    } const cases[] = {
        {0.29, 65.07, 29, 6507}, {0.5, 65, 50, 6500}, {1.15, 0.57, 115, 57}, {3.33, 12.34, 333, 1234}};
    for (const Case& c : cases) {
        OBJ** o = doughnut(kSideA, 0);
        double shownVolume = -1, shownSense = -1;
        runOn(o, [&](Doughnut& p) {
            shownVolume =
                test::byTag<QDoubleSpinBox>(p.window(), stampkinds::kDoughnutTagRedEyeVolume)->value();
            shownSense =
                test::byTag<QDoubleSpinBox>(p.window(), stampkinds::kDoughnutTagRedEyeSense)->value();
            type(p, stampkinds::kDoughnutTagRedEyeVolume, c.volume);
            type(p, stampkinds::kDoughnutTagRedEyeSense, c.sense);
            press(p, stampkinds::kDoughnutTagOK);
        });
        EXPECT_DOUBLE_EQ(shownVolume, 0.5) << "a new object's 50 shown";
        EXPECT_DOUBLE_EQ(shownSense, 65.0);
        EXPECT_EQ(obj::get<SInt16>(o, dn::kRedEyeVolume), c.storedVolume) << c.volume;
        EXPECT_EQ(obj::get<SInt16>(o, dn::kRedEyeSense), c.storedSense) << c.sense;
        disposeObj(o);
    }
}

// A record without a foil sensitivity opens with the foil defaults; Default puts every parameter
// back and tries it, unless they were the defaults already.
TEST_F(DoughnutPanelTest, MissingFoilValuesAndDefault) {
    OBJ** o = doughnut(kSideA, 0);
    obj::set<SInt16>(o, dn::kRedEyeVolume, 7);
    obj::set<SInt16>(o, dn::kRedEyeSense, 0);
    runOn(o, [&](Doughnut& p) {
        EXPECT_EQ(obj::get<SInt16>(o, dn::kRedEyeVolume), 50);
        EXPECT_EQ(obj::get<SInt16>(o, dn::kRedEyeSense), 6500);
        press(p, stampkinds::kDoughnutTagDefault);
        EXPECT_TRUE(trials_.empty()) << "nothing changed, nothing tried";
        type(p, stampkinds::kDoughnutTagInset, 20);
        type(p, stampkinds::kDoughnutTagArcAngle1, 45);
        box(p, stampkinds::kDoughnutTagRedEyeCheck)->click();
        type(p, stampkinds::kDoughnutTagRedEyeSense, 70);
        box(p, stampkinds::kDoughnutTagCheckContent)->click();
        trials_.clear();
        press(p, stampkinds::kDoughnutTagDefault);
        EXPECT_EQ(trials_.size(), 1u);
        press(p, stampkinds::kDoughnutTagOK);
    });
    OBJ** fresh = doughnut(kSideB, 0);
    EXPECT_EQ(doughnutFieldsOf(o), doughnutFieldsOf(fresh));
}

// OK on an object of no list (as the stamp editor edits it) hands its parameters to every object
// of its stamp: both board sides, the stamp list, pack members; others keep theirs. OK on a board
// object only marks it as edited.
TEST_F(DoughnutPanelTest, OKHandsTheParametersToTheObjectsOfTheStamp) {
    OBJ** stamp = makeStamp("D1", {0, 0, 60, 60}, kKindDONUT);
    initDoughnut(stamp);
    OBJ** other = makeStamp("D2", {0, 0, 60, 60}, kKindDONUT);
    initDoughnut(other);
    const SInt16 n = (**stamp).stampNo;
    OBJ** onA = doughnut(kSideA, n);
    OBJ** onB = doughnut(kSideB, n);
    OBJ** ofOther = doughnut(kSideA, (**other).stampNo);
    OBJ** ofNone = doughnut(kSideA, 0);
    OBJ** pack = makePack({200, 200, 300, 300}, {{stamp, {0.0, 0.0}}, {other, {20.0, 0.0}}});
    OBJ** inPack = member(pack, 0, n);
    OBJ** otherInPack = member(pack, 1, (**other).stampNo);
    const std::vector<UInt8> untouched = doughnutFieldsOf(ofOther);

    for (SInt16 edited : {SInt16(0), n}) {
        SCOPED_TRACE(edited);
        OBJ** o = loose(edited);
        const short changes = upeddata;
        obj::set<UInt8>(o, kObjWorldNo, 1);
        runOn(o, [&](Doughnut& p) {
            type(p, stampkinds::kDoughnutTagInset, edited == 0 ? 5 : 14);
            type(p, stampkinds::kDoughnutTagStartAngle1, 90);
            type(p, stampkinds::kDoughnutTagRedEyeDOAL, 0);
            box(p, stampkinds::kDoughnutTagRedOfPic)->click();
            press(p, stampkinds::kDoughnutTagOK);
        });
        EXPECT_EQ(upeddata, changes + 1);
        EXPECT_EQ((**o).worldNo, stampkinds::kDoughnutWorld);
        const std::vector<UInt8> mine = doughnutFieldsOf(o);
        for (OBJ** x : {stamp, onA, onB, inPack})
            EXPECT_EQ(doughnutFieldsOf(x) == mine, edited == n) << "a mate of the stamp";
        for (OBJ** x : {ofOther, otherInPack, ofNone}) EXPECT_EQ(doughnutFieldsOf(x), untouched) << "no mate";
        EXPECT_EQ((**o).changeBits & 0x2, 0);
        EraseObj(o);
    }
    EXPECT_NE((**stamp).timeStamp[0], 0) << "the stamp's edit time";

    // A board object: marked, its mates keep theirs.
    const std::vector<UInt8> mates = doughnutFieldsOf(onB);
    runOn(onA, [&](Doughnut& p) {
        type(p, stampkinds::kDoughnutTagInset, 3);
        press(p, stampkinds::kDoughnutTagOK);
    });
    EXPECT_NE((**onA).changeBits & 0x2, 0);
    EXPECT_EQ(obj::get<SInt8>(onA, dn::kInset), 3);
    EXPECT_EQ(doughnutFieldsOf(onB), mates);
    EXPECT_EQ(doughnutFieldsOf(stamp), mates);
}

// With Option held on the copper-foil tab, OK asks whether every Doughnut object takes the foil
// values; only "OK" hands them over (to Doughnut objects only, pack members included).
TEST_F(DoughnutPanelTest, OptionOnTheFoilTabOffersTheFoilValuesToEveryDoughnut) {
    struct Case {
        const char* what;
        int tab;
        bool option;
        int answer; // button index: 0 "OK", 1 "Cancel"
        bool asked, copied;
    } const cases[] = {
        {"foil tab, Option, OK", stampkinds::kDoughnutTabFoil, true, 0, true, true},
        {"foil tab, Option, Cancel", stampkinds::kDoughnutTabFoil, true, 1, true, false},
        {"ring tab, Option", stampkinds::kDoughnutTabRing, true, 0, false, false},
        {"foil tab without Option", stampkinds::kDoughnutTabFoil, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::resetProgramState();
        OBJ** stamp = makeStamp("D1", {0, 0, 60, 60}, kKindDONUT);
        initDoughnut(stamp);
        OBJ** o = doughnut(kSideA, 0);
        OBJ** onB = doughnut(kSideB, 7);
        OBJ** rect = doughnut(kSideA, 0);
        (**rect).kind = kKindRECT;
        OBJ** pack = makePack({200, 200, 300, 300}, {{stamp, {0.0, 0.0}}, {stamp, {20.0, 0.0}}});
        OBJ** inPack = member(pack, 0, (**stamp).stampNo);
        OBJ** rectInPack = member(pack, 1, (**stamp).stampNo, kKindRECT);
        const std::vector<UInt8> before = doughnutFieldsOf(onB);
        questions_.clear();
        answer_ = c.answer;
        runOn(o, [&](Doughnut& p) {
            p.tabView()->setCurrentIndex(c.tab);
            box(p, stampkinds::kDoughnutTagRedEyeCheck)->click();
            type(p, stampkinds::kDoughnutTagRedEyeVolume, 1.2);
            type(p, stampkinds::kDoughnutTagInset, 9); // no foil value: never handed over
            if (c.option) input::inputState().keyPressed(kOptionKeyCode);
            press(p, stampkinds::kDoughnutTagOK);
        });
        input::inputState().keyReleased(kOptionKeyCode);
        ASSERT_EQ(questions_.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(questions_[0], stampkinds::kDoughnutFoilToAllText);
        }
        for (OBJ** x : {stamp, onB, inPack}) {
            EXPECT_EQ(obj::get<SInt16>(x, dn::kRedEyeCheck), c.copied ? 1 : 0);
            EXPECT_EQ(obj::get<SInt16>(x, dn::kRedEyeVolume), c.copied ? 120 : 50);
            EXPECT_EQ(obj::get<SInt8>(x, dn::kInset), 8);
        }
        for (OBJ** x : {rect, rectInPack})
            EXPECT_EQ(obj::get<SInt16>(x, dn::kRedEyeVolume), 50) << "not a Doughnut";
        EXPECT_EQ(c.copied, doughnutFieldsOf(onB) != before);
    }
}

// The trials judge with the object's real check on a generated field: a red patch just inside the
// land passes at the default ring width and makes the ring NG once a wider ring reaches it; the
// panel shows the verdict and the ring percentage the check left.
TEST_F(DoughnutPanelTest, TrialsJudgeWithTheCheckOnTheCurrentImage) {
    const Rect bounds{0, 0, 160, 160};
    GWorldPtr field = nullptr;
    ASSERT_EQ(NewGWorld(&field, 32, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(field);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x) {
            UInt8* px = pixelAddress(pm, x, y);
            const bool patch = x >= 47 && x < 53 && y >= 75 && y < 86;
            px[0] = 255, px[1] = patch ? 210 : UInt8(20 + (x * 7 + y * 3) % 5), px[2] = 24, px[3] = 22;
        }
    iniDiffCell();
    inspection::boardViewPort().extenButton = [&](OBJ** o, short command) {
        trials_.push_back({command, mydelayTime != 0, viewRedEyeAreaScale != 0, isDoughnutEdtting != 0,
                           obj::get<SInt16>(o, dn::kRedEyeCheck), obj::get<SInt8>(o, dn::kInset)});
        ::CheckDoughnut(nullptr, field, o, 0);
    };
    OBJ** o = doughnut(kSideA, 0, Rect{40, 40, 120, 120});
    obj::set<UInt8>(o, dn::kRgb, 0);
    struct Seen {
        bool ng;
        SInt16 code;
        std::string colour;
        std::string percent;
    };
    std::vector<Seen> seen;
    runOn(o, [&](Doughnut& p) {
        auto* result = p.window()->findChild<QLabel*>(QStringLiteral("areaResult"));
        for (double inset : {8.0, 16.0}) {
            type(p, stampkinds::kDoughnutTagInset, inset);
            if (trials_.empty()) press(p, stampkinds::kDoughnutTagTry);
            trials_.clear();
            seen.push_back({((**o).flags & kObjFlagNG) != 0, (**o).ngCode, result->styleSheet().toStdString(),
                            result->text().toStdString()});
            EXPECT_EQ(result->text().toStdString(), std::to_string((**o).score));
        }
        press(p, stampkinds::kDoughnutTagCancel);
    });
    disposeDCell();
    DisposeGWorld(field);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].ng);
    EXPECT_NE(seen[0].colour.find("blue"), std::string::npos);
    EXPECT_TRUE(seen[1].ng);
    EXPECT_EQ(seen[1].code, stampkinds::kDoughnutNGColour);
    EXPECT_NE(seen[1].colour.find("red"), std::string::npos);
    EXPECT_NE(seen[1].percent, "0");
}

// Without a window the panel answers 0 and the object stays as it was.
TEST_F(DoughnutPanelTest, WithoutAWindowNothingChanges) {
    OBJ** o = doughnut(kSideA, 0);
    obj::set<SInt16>(o, dn::kRedEyeSense, 0);
    const std::vector<UInt8> before = record(o);
    Doughnut panel(false);
    EXPECT_EQ(panel.window(), nullptr);
    EXPECT_EQ(panel.open_Doughnut_Win(o), 0);
    EXPECT_EQ(record(o), before);
    EXPECT_TRUE(logged("failed to load Doughnut nib"));
    EXPECT_FALSE(isDoughnutEdtting);
}

} // namespace doughnut_panel_test
