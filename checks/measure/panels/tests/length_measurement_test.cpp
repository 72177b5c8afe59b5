// The length-measurement link editor, headless and driven through its controls while its modal
// loop runs: a new link opens on the distances of the two centres and Cancel takes it away again;
// OK on an unnamed setting asks for a name first; a named setting is shared with every setting of
// that name; editing through the target edits its fiducial's setting; removal asks first and then
// clears both ends; an attachment of another version is refused; the measure buttons take the
// chosen edges; the name list's order.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "checks/chip/panels/chip_parts_ports.h"
#include "checks/measure/length_links.h"
#include "checks/measure/length_measure.h"
#include "checks/measure/panels/length_measurement.h"
#include "files/model_variation.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "platform/system/tests/scripted_presenter.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::measure;

// Fixture that drives the editor from within its own modal loop. Tests build objects and stored
// links directly in the object store, call edit() with a callback that works the controls, and
// then read the entries back from the objects. Questions the editor asks go to the scripted
// presenter rather than to a person.
class LinkEditor : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        registerLengthMeasurementEditor();
    }
    void TearDown() override {
        // The driver goes before the store, so a callback still waiting on it cannot run against
        // objects that have been torn down.
        driver_.reset();
        StoreTest::TearDown();
    }
    // The rectangle gives the place in the picture and moveX and moveY the place of the field on
    // the board, in hundredths of a millimetre. Objects sharing one rectangle therefore differ
    // only by their moves.
    OBJ** placed(Rect r, long moveX, long moveY) {
        OBJ** o = newObj();
        (**o).rect = r;
        (**o).kind = kKindRECT;
        (**o).moveX = SInt32(moveX);
        (**o).moveY = SInt32(moveY);
        return o;
    }
    // A stored link: the setting on the fiducial (named when name is given), the result on the target.
    static void link(OBJ** f, OBJ** t, LMSetting s = {}, const char* name = nullptr) {
        // Both identifiers must exist before the entries are made, because each end names its
        // partner by identifier: the setting on f holds the one of t, the result on t the one of
        // f.
        files::addObjectId(f);
        files::addObjectId(t);
        plist::Dict setting = *makeSettingEntry(objIdOf(t), s).dict();
        // Without a name the key is left out altogether, which nameIn() reads back as an empty
        // string.
        if (name) setting[kLMDataName] = plist::Value(name);
        addParamToObj(f, setting);
        addParamToObj(t, *makeResultEntry(objIdOf(f)).dict());
    }
    // The returned pointer points into the static array, which the next call replaces. Copy the
    // dictionary, or finish with it, before calling settingOf() again.
    static const plist::Dict* settingOf(OBJ** f, OBJ** t) {
        static plist::Array held;
        held = arrayFromObj(f);
        for (const plist::Value& e : held)
            if (entryDataType(e) == kLMSettingEntry && entryObjId(e) == objIdOf(t)) return e.dict();
        return nullptr;
    }
    // The target comes first here, the other way round from settingOf(), because the entries
    // counted are those the target holds about f. A count rather than a flag lets a test notice a
    // doubled entry.
    static int results(OBJ** t, OBJ** f) {
        const plist::Array entries = arrayFromObj(t);
        return int(std::count_if(entries.begin(), entries.end(), [&](const plist::Value& e) {
            return entryDataType(e) == kLMResultEntry && entryObjId(e) == objIdOf(f);
        }));
    }
    // A missing key and a value that is not a string both come back as an empty name, so callers
    // need no null check.
    static std::string nameIn(const plist::Dict& d) {
        const auto it = d.find(kLMDataName);
        return it != d.end() && it->second.string() ? *it->second.string() : std::string();
    }

    // Opens the editor on the pair; once its window is up, act runs inside its modal loop (it
    // must end the loop). The editor's answer.
    bool edit(OBJ** f, OBJ** t, std::function<void(LengthMeasurementEditor&, QWidget&)> act) {
        driver_ = std::make_unique<QObject>();
        whenReady(driver_.get(), [act = std::move(act)] {
            LengthMeasurementEditor* e = glengthMeasurementEditor;
            // False means that the window is not ready yet. The window is taken from the global at
            // that moment because it does not exist before setLinkObject() runs.
            if (!e || !e->window() || !e->window()->isVisible()) return false;
            act(*e, *e->window());
            return true;
        });
        // This call blocks until act ends the loop. If the editor refuses to open, it returns
        // without act having run, and dropping the driver then discards the wait, whose callback
        // may refer to locals of the test.
        const bool ok = setLinkObject(f, t);
        driver_.reset();
        return ok;
    }
    static void click(QWidget& w, int tag) {
        auto* b = byTag<QAbstractButton>(&w, tag);
        // A failed ASSERT leaves this helper but not the calling test, so act carries on with its
        // next step.
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    static std::string text(QWidget& w, int tag) {
        auto* f = byTag<QLineEdit>(&w, tag);
        // The marker tells a missing field from an empty one and shows up in the failure message.
        return f ? f->text().toStdString() : std::string("<none>");
    }
    // setText() swaps the whole text without key events, so Qt emits textChanged but not
    // textEdited. The sheet fixture in pack_sheets_test.cpp types real keys instead.
    static void type(QWidget& w, int tag, const char* value) { byTag<QLineEdit>(&w, tag)->setText(value); }
    static void selectName(QWidget& w, const char* name) {
        auto* list = byTag<QListWidget>(&w, kLMEditNameList);
        const auto found = list->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        // Exactly one match is demanded, so this also checks that a name carried by several
        // settings has a single row.
        ASSERT_EQ(found.size(), 1) << name;
        list->setCurrentItem(found[0]);
    }
    static std::string selectedName(QWidget& w) {
        auto* item = byTag<QListWidget>(&w, kLMEditNameList)->currentItem();
        return item ? item->text().toStdString() : std::string();
    }

    // The clock is declared before the presenter that is built on it, so it is also destroyed
    // after it.
    FakeClock clock;
    ScriptedOperator presenter{clock};
    // The guards live as long as the fixture because a test may plant lambdas in these tables that
    // capture its own locals.
    hooks::Hooks<LengthLinkHooks>::Scoped keepLinks_;
    hooks::Hooks<chip::ChipPartsPorts>::Scoped keepPorts_;
    std::unique_ptr<QObject> driver_;
};

// Rect runs top, left, bottom, right, so this is a pad of 40 by 40 pixels.
constexpr Rect kPad{200, 300, 240, 340};

TEST_F(LinkEditor, NewLinkShowsTheCentreDistancesAndCancelTakesItAway) {
    OBJ** f = placed(kPad, 10000, 20000);
    OBJ** t = placed(kPad, 12345, 16789);
    OBJ** other = placed(Rect{10, 10, 30, 30}, 10000, 20000);
    LMSetting kept;
    kept.distanceX = 7.5f;
    // A second link on the same fiducial gives Cancel something it must not touch when it takes
    // the new one away.
    link(f, other, kept, "L1");
    const plist::Array before = arrayFromObj(f);

    bool seenWhileOpen = false;
    const bool ok = edit(f, t, [&](LengthMeasurementEditor&, QWidget& w) {
        // The distance is the difference of the moves without its sign: 12345 - 10000 = 2345
        // hundredths gives 23.45, and 16789 - 20000 = -3211 gives 32.11.
        EXPECT_EQ(text(w, kLMEditDistanceX), "23.45");
        EXPECT_EQ(text(w, kLMEditDistanceY), "32.11");
        for (int tag : {kLMEditAllowanceX, kLMEditAllowanceX2, kLMEditAllowanceY, kLMEditAllowanceY2})
            EXPECT_EQ(text(w, tag), "0") << tag;
        EXPECT_FALSE(byTag<QCheckBox>(&w, kLMEditNotInspectionX)->isChecked());
        EXPECT_FALSE(byTag<QCheckBox>(&w, kLMEditNotInspectionY)->isChecked());
        EXPECT_EQ(byTag<QComboBox>(&w, kLMEditPositionX)->currentIndex(), 0);
        EXPECT_EQ(selectedName(w), kLMUnnamed);
        seenWhileOpen = settingOf(f, t) != nullptr;
        click(w, kLMEditCancel);
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(seenWhileOpen) << "the new setting is added on opening";
    EXPECT_EQ(settingOf(f, t), nullptr);
    // The target had no measure data before the editor opened, so none may be left behind after
    // Cancel.
    EXPECT_FALSE(hasLengthMeasureData(t));
    EXPECT_EQ(arrayFromObj(f), before) << "the fiducial's other links stay as they were";
    EXPECT_TRUE(files::hasObjectId(t)) << "both keep their new identifiers";
}

TEST_F(LinkEditor, OkOnAnUnnamedSettingStoresItOnlyOnceANameIsAccepted) {
    struct Case {
        int sheet;   // what the name sheet answers
        bool passes; // whether the final rules accept the name
        bool stored; // the link is stored, under the name
    };
    // In turn: the sheet is cancelled although the name would pass, the sheet is accepted but the
    // name is refused, and both agree. Storing needs both answers.
    const Case cases[] = {{0, true, false}, {1, false, false}, {1, true, true}};
    for (const Case& c : cases) {
        // Each case starts from an empty store, so a name stored by an earlier case cannot
        // influence this one.
        model::resetProgramState();
        OBJ** f = placed(kPad, 10000, 20000);
        OBJ** t = placed(kPad, 10500, 20000);
        int asked = 0;
        auto& ports = chip::chipPartsPorts();
        ports.HS_InputName = [&](QWidget*, const char*, char* name) {
            ++asked;
            // The name is filled in even when the sheet answers 0, so the first case shows that
            // the answer decides and not what stands in the buffer.
            std::snprintf(name, 1024, "%s", "L7");
            return c.sheet;
        };
        ports.HS_vuzo_checkInputName = [&](const char* typed, char* buffer) {
            std::snprintf(buffer, 1024, "%s", typed);
            return c.passes;
        };
        const bool ok = edit(f, t, [&](LengthMeasurementEditor&, QWidget& w) {
            click(w, kLMEditOK);
            // Without an accepted name the editor stays open, and the loop would not end unless
            // Cancel is clicked. After a successful OK the window is hidden and the click is
            // skipped.
            if (w.isVisible()) click(w, kLMEditCancel);
        });
        // One question for each OK: a refused name does not bring the sheet up again by itself.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ok, c.stored);
        const plist::Dict* s = settingOf(f, t);
        EXPECT_EQ(s != nullptr, c.stored);
        EXPECT_EQ(results(t, f), c.stored ? 1 : 0);
        if (s) {
            EXPECT_EQ(nameIn(*s), "L7");
        }
    }
}

TEST_F(LinkEditor, ANamedSettingIsAppliedAndSharedWithItsNamesakes) {
    OBJ** a = placed(kPad, 10000, 20000);
    OBJ** b = placed(kPad, 11000, 20000);
    OBJ** c = placed(kPad, 12000, 20000);
    OBJ** d = placed(kPad, 13000, 20000);
    LMSetting shared;
    shared.distanceX = 4.0f;
    shared.allowanceX = 0.05f;
    shared.allowanceX2 = -0.05f;
    shared.notInspectionY = true;
    shared.positionX = kLMFacingEdges;
    // The links are a to b and c to d under A10, and b to d under A9. Object c is thus a fiducial
    // already when it becomes the target of a.
    link(a, b, shared, "A10");
    link(c, d, shared, "A10");
    link(b, d, {}, "A9");

    // A new link from a to c, named A10 and its distance changed: both A10 settings take it.
    const bool ok = edit(a, c, [&](LengthMeasurementEditor& e, QWidget& w) {
        // Four settings exist at this point, but the list has three rows: the unnamed one, A9 and
        // A10, the last standing for two settings.
        ASSERT_EQ(e.names().size(), 3u);
        EXPECT_EQ(nameIn(e.names()[0]), kLMUnnamed);
        EXPECT_EQ(nameIn(e.names()[1]), "A9") << "digits compare by value";
        // Selecting a row does not load its values; the Apply button does that.
        selectName(w, "A10");
        click(w, kLMEditApplyName);
        // The centres of a and c are 2000 hundredths apart, which would read 20, so a 4 can only
        // have come from the A10 setting.
        EXPECT_EQ(text(w, kLMEditDistanceX), "4");
        EXPECT_EQ(text(w, kLMEditAllowanceX2), "-0.05");
        EXPECT_TRUE(byTag<QCheckBox>(&w, kLMEditNotInspectionY)->isChecked());
        EXPECT_EQ(byTag<QComboBox>(&w, kLMEditPositionX)->currentIndex(), kLMFacingEdges);
        // The change is made after applying, so OK has to carry the edited distance to the
        // namesakes together with the values that were left alone.
        type(w, kLMEditDistanceX, "4.25");
        click(w, kLMEditOK);
    });
    EXPECT_TRUE(ok);
    // The first pair was edited. The other two were not opened, and their 4.25 shows that OK
    // rewrote them by name.
    for (auto [f, t] : {std::pair{a, c}, std::pair{a, b}, std::pair{c, d}}) {
        const plist::Dict* s = settingOf(f, t);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(nameIn(*s), "A10");
        const LMSetting got = settingFromEntry(plist::Value(*s));
        EXPECT_FLOAT_EQ(got.distanceX, 4.25f);
        EXPECT_FLOAT_EQ(got.allowanceX, 0.05f);
        EXPECT_TRUE(got.notInspectionY);
    }
    EXPECT_FLOAT_EQ(settingFromEntry(plist::Value(*settingOf(b, d))).distanceX, 0.0f) << "A9 is another name";
    EXPECT_EQ(results(c, a), 1);

    // OK while a named row is selected, without applying it: the setting stays unnamed.
    OBJ** e = placed(kPad, 14000, 20000);
    // OK succeeds here with no name sheet set up, unlike OK with the unnamed row selected.
    EXPECT_TRUE(edit(d, e, [&](LengthMeasurementEditor&, QWidget& w) {
        selectName(w, "A9");
        click(w, kLMEditOK);
    }));
    ASSERT_NE(settingOf(d, e), nullptr);
    EXPECT_EQ(nameIn(*settingOf(d, e)), "");
}

TEST_F(LinkEditor, EditingThroughTheTargetEditsItsFiducialsSetting) {
    OBJ** f = placed(kPad, 10000, 20000);
    OBJ** t = placed(kPad, 10800, 20300);
    LMSetting s;
    s.distanceX = 8.0f;
    link(f, t, s, "L1");
    // Passing one object at both places opens the link from its target; the editor finds the
    // fiducial through the result entry the target holds.
    const bool ok = edit(t, t, [&](LengthMeasurementEditor& e, QWidget& w) {
        EXPECT_EQ(e.myoh1(), f);
        EXPECT_EQ(text(w, kLMEditDistanceX), "8");
        EXPECT_EQ(selectedName(w), "L1");
        type(w, kLMEditAllowanceY, "0.1");
        click(w, kLMEditOK);
    });
    EXPECT_TRUE(ok);
    // The count stays at one because the existing setting is changed in place instead of a second
    // one being added.
    EXPECT_EQ(arrayFromObj(f).size(), 1u);
    EXPECT_FLOAT_EQ(settingFromEntry(plist::Value(*settingOf(f, t))).allowanceY, 0.1f);
    EXPECT_EQ(arrayFromObj(t).size(), 1u) << "no second result entry";

    // A field that is no number cannot be committed: OK leaves the editor open.
    EXPECT_FALSE(edit(t, t, [&](LengthMeasurementEditor&, QWidget& w) {
        type(w, kLMEditDistanceY, "12,x");
        click(w, kLMEditOK);
        EXPECT_TRUE(w.isVisible());
        click(w, kLMEditCancel);
    }));
    EXPECT_FLOAT_EQ(settingFromEntry(plist::Value(*settingOf(f, t))).allowanceY, 0.1f);

    // A target whose fiducial is gone, or an object that is no target: no editor.
    LengthMeasure_RejectData(f);
    // The target gets a result entry naming f while f has lost its setting and is hidden, which
    // makes a link whose other end cannot be used.
    addParamToObj(t, *makeResultEntry(objIdOf(f)).dict());
    (**f).flags |= kObjFlagHidden;
    bool opened = false;
    EXPECT_FALSE(edit(t, t, [&](LengthMeasurementEditor&, QWidget& w) {
        opened = true;
        // If the editor did open, Cancel ends its loop, so the test fails on the flag instead of
        // hanging.
        click(w, kLMEditCancel);
    }));
    OBJ** lone = placed(kPad, 0, 0);
    EXPECT_FALSE(edit(lone, lone, [&](LengthMeasurementEditor&, QWidget& w) {
        opened = true;
        click(w, kLMEditCancel);
    }));
    EXPECT_FALSE(opened);
}

TEST_F(LinkEditor, RemoveAsksFirstThenClearsBothEnds) {
    OBJ** f = placed(kPad, 10000, 20000);
    OBJ** t = placed(kPad, 10800, 20300);
    OBJ** u = placed(kPad, 11800, 20300);
    link(f, t, {}, "L1");
    link(f, u, {}, "L1");
    // The same two objects now hold entries for both directions, so removal must match the kind of
    // entry as well as the partner.
    link(t, f, {}, "L2"); // the other direction stays
    // Answers are used in this order and are button indices: 0 is Cancel and 1 is OK, as the
    // checks on the shown buttons confirm.
    presenter.answer(0);  // Cancel
    presenter.answer(1);  // OK
    const bool ok = edit(f, t, [&](LengthMeasurementEditor&, QWidget& w) {
        click(w, kLMEditRemove);
        EXPECT_TRUE(w.isVisible()) << "Cancel keeps the editor and the link";
        EXPECT_NE(settingOf(f, t), nullptr);
        // The confirmed removal closes the editor itself, so no further click is needed to end the
        // loop.
        click(w, kLMEditRemove);
    });
    EXPECT_FALSE(ok);
    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(presenter.shown[0].message, kLMRemoveQuestion);
    ASSERT_EQ(presenter.shown[0].buttons.size(), 2u);
    EXPECT_EQ(presenter.shown[0].buttons[0].title, "Cancel");
    EXPECT_EQ(presenter.shown[0].buttons[1].title, "OK");
    EXPECT_EQ(settingOf(f, t), nullptr);
    EXPECT_EQ(results(t, f), 0);
    // This link carries the same name L1 and survives: removal goes by partner, whereas OK shares
    // by name.
    EXPECT_NE(settingOf(f, u), nullptr);
    EXPECT_NE(settingOf(t, f), nullptr);
    EXPECT_EQ(results(f, t), 1);
}

TEST_F(LinkEditor, AnAttachmentOfAnotherVersionIsNotOpened) {
    OBJ** f = placed(kPad, 10000, 20000);
    OBJ** t = placed(kPad, 10800, 20300);
    link(f, t);
    UniObj** att = getUniversalHandle(f, kLengthMeasureTypeUniversal);
    ASSERT_NE(att, nullptr);
    (**att).version = 1;
    bool opened = false;
    EXPECT_FALSE(edit(f, t, [&](LengthMeasurementEditor&, QWidget& w) {
        opened = true;
        click(w, kLMEditCancel);
    }));
    EXPECT_FALSE(opened);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].message, kLMVersionNotReadable);
    ASSERT_EQ(presenter.shown[0].buttons.size(), 1u);
    EXPECT_EQ(presenter.shown[0].buttons[0].title, "OK");
    // Comparing the handle itself shows that the attachment was neither removed nor replaced by a
    // new one.
    EXPECT_EQ(getUniversalHandle(f, kLengthMeasureTypeUniversal), att) << "the attachment is left alone";
}

TEST_F(LinkEditor, MeasureButtonsTakeTheChosenEdges) {
    // Two 40-pixel pads side by side on one field, 200 pixels apart centre to centre, and one
    // above the other: facing edges are one pad narrower than the centres, outer ones one wider.
    struct Case {
        Rect target;
        int tag;
        int position;
        double factor; // of the centre distance
    };
    // The centre column is 120. A target at columns 300 to 340 has its centre at 320, 200 pixels
    // away. The facing edges lie 300 - 140 = 160 apart, factor 0.8, and the outer edges 340 - 100
    // = 240, factor 1.2.
    const Rect fiducial{200, 100, 240, 140};
    const Case cases[] = {
        {Rect{200, 300, 240, 340}, kLMEditMeasureX, kLMCentres, 1.0},
        {Rect{200, 300, 240, 340}, kLMEditMeasureX, kLMFacingEdges, 0.8},
        {Rect{200, 300, 240, 340}, kLMEditMeasureX, kLMOuterEdges, 1.2},
        {Rect{200, -100, 240, -60}, kLMEditMeasureX, kLMFacingEdges, 0.8}, // target to the left
        {Rect{200, -100, 240, -60}, kLMEditMeasureX, kLMOuterEdges, 1.2},
        {Rect{0, 100, 40, 140}, kLMEditMeasureY, kLMFacingEdges, 0.8}, // target above
        {Rect{400, 100, 440, 140}, kLMEditMeasureY, kLMOuterEdges, 1.2},
    };
    for (const Case& c : cases) {
        model::resetProgramState();
        OBJ** f = placed(fiducial, 10000, 20000);
        // Both moves are equal, so the distance comes from the rectangles alone.
        OBJ** t = placed(c.target, 10000, 20000);
        // The link has a name, so OK finishes without asking for one.
        link(f, t, {}, "L1");
        double centres = 0, measured = 0;
        const bool x = c.tag == kLMEditMeasureX;
        edit(f, t, [&](LengthMeasurementEditor&, QWidget& w) {
            // The first measurement uses the default position, the centres, and serves as the
            // reference. The test thereby needs no knowledge of the scale from pixels to
            // millimetres.
            click(w, c.tag);
            centres = std::atof(text(w, x ? kLMEditDistanceX : kLMEditDistanceY).c_str());
            byTag<QComboBox>(&w, x ? kLMEditPositionX : kLMEditPositionY)->setCurrentIndex(c.position);
            click(w, c.tag);
            measured = std::atof(text(w, x ? kLMEditDistanceX : kLMEditDistanceY).c_str());
            click(w, kLMEditOK);
        });
        // Without this check a field that reads as 0 would pass the comparison below, since 0
        // times the factor is 0 as well.
        EXPECT_GT(centres, 0.0);
        // The tolerance covers two readings rounded to 0.01: at factor 1.2 the error can reach
        // 0.005 + 1.2 × 0.005 = 0.011.
        EXPECT_NEAR(measured, centres * c.factor, 0.011) << c.position << " / " << c.tag;
        const LMSetting s = settingFromEntry(plist::Value(*settingOf(f, t)));
        EXPECT_NEAR(x ? s.distanceX : s.distanceY, measured, 1e-4);
        EXPECT_EQ(x ? s.positionX : s.positionY, c.position);
    }
}

TEST(LMStampNameSortDescriptorTest, NamesCompareWithDigitRunsByValue) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Runs of digits count as numbers, so 9 in L9x decides before the x is reached and leading
    // zeros make no difference. Other characters compare by code, which puts B before a, and a
    // name that is the beginning of another comes first.
    const Case cases[] = {
        {"L2", "L10", -1},  {"L10", "L10", 0},  {"L010", "L10", 0}, {"L9x", "L10", -1},
        {"-----", "A", -1}, {"-----", "0", -1}, {"A", "B", -1},     {"B", "a", -1},
        {"L1", "L1a", -1},  {"", "A", -1},      {"10", "9", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LMStampNameSortDescriptor::compareNames(c.a, c.b), c.order) << c.a << " " << c.b;
        // Swapping the names must negate the result exactly; a sort relies on this symmetry.
        EXPECT_EQ(LMStampNameSortDescriptor::compareNames(c.b, c.a), -c.order) << c.b << " " << c.a;
    }
    const plist::Dict two{{kLMDataName, plist::Value("L2")}}, ten{{kLMDataName, plist::Value("L10")}};
    EXPECT_EQ(LMStampNameSortDescriptor(true).compareObject(two, ten), -1);
    // With false the descriptor turns the order round, so the same pair gives the opposite sign.
    EXPECT_EQ(LMStampNameSortDescriptor(false).compareObject(two, ten), 1);
}

} // namespace
} // namespace q7n::test
