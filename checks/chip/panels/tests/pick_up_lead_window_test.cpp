// The lead editor's window driven through its tags with no object being edited: the controls and
// the one dictionary behind them, the labels, the named transformers, the lighting pop-ups'
// enabling, the lead part boxes under the mouse, the path editor's selection, the close box and
// the trap list's dragging.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "checks/chip/ic_check.h"
#include "checks/chip/lead_editor_values.h"
#include "checks/chip/panels/chip_parts_ports.h"
#include "checks/chip/panels/line_graph.h"
#include "checks/chip/panels/pick_up_lead.h"
#include "checks/chip/panels/tests/fake_path_editor.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/resources/resources.h"
#include "platform/system/typed_stream.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/tests/panels_test_support.h"
#include "ui/value_transformers.h"

namespace q7n::chip {
namespace {

using ::q7n::chip::test::FakePathEditor;

// Each test gets its own PickUpLead, built around a FakePathEditor that the test can read and
// steer through paths. Controls are driven by tag or by dictionary key, and the process-wide
// lighting and recording values are put back afterwards.
class LeadEditorWindow : public ::q7n::test::StampTest {
protected:
    // The order matters: the application must exist before any widget, and the path editor factory
    // must be in place before PickUpLead is constructed, because the construction is what sets
    // paths. If an assertion here fails, the test body is skipped but TearDown still runs.
    void SetUp() override {
        StampTest::SetUp();
        ::q7n::test::ensureApplication();
        savedDOAL = gHasDOAL;
        savedDOAL2 = gHasDOAL2;
        savedRecording = gICTypeDBSW();
        // The raw pointer is taken before ownership moves to the caller. paths therefore owns
        // nothing and must not be used once the fake's owner has destroyed it.
        chipPartsPorts().makePathEditor = [this](QWidget* parent) {
            auto made = std::make_unique<FakePathEditor>(parent);
            paths = made.get();
            return std::unique_ptr<ui::PathEditor>(std::move(made));
        };
        editor = std::make_unique<PickUpLead>();
        ASSERT_TRUE(editor->windowLoaded());
        ASSERT_EQ(editor->pathObject(), paths);
    }
    void TearDown() override {
        // The editor goes first, while the globals still hold the test's values and the base
        // fixture is still set up.
        editor.reset();
        gHasDOAL = savedDOAL;
        gHasDOAL2 = savedDOAL2;
        gICTypeDBSW() = savedRecording;
        StampTest::TearDown();
    }

    // The editor's control with the tag (the body adjust tab numbers its own controls apart).
    template <class W> W* tagged(int tag) const {
        // A widget without a tag property reads as 0, so asking for tag 0 would match an untagged
        // widget instead of giving null. Callers must pass a real tag; a real tag that no widget
        // of type W carries gives null.
        for (W* w : editor->mWindow->findChildren<W*>())
            if (w->property("tag").toInt() == tag && !editor->mBodyAdjustTab->isAncestorOf(w)) return w;
        return nullptr;
    }
    // Only meaningful for a key that has a control. A key such as LE0 maps to tag 0, which tagged
    // cannot tell from a widget without a tag.
    QWidget* control(std::string_view key) const { return tagged<QWidget>(pickUpLeadControlTag(key)); }

    // Two traps: a mask and a trap judged on its reference image.
    static plist::Array twoTraps() {
        // Index 0 is the mask, told by its negative match_limit, and index 1 the trap at 0.6. The
        // mask deliberately starts with match_or true and search 3, so a test can see both being
        // cleared.
        plist::Dict mask{{"match_limit", -0.01}, {"match_or", true}, {"search", 3}, {"kindOfWorld", 0}};
        plist::Dict trap{{"match_limit", 0.6}, {"match_or", true}, {"search", 3}, {"kindOfWorld", 2}};
        return {plist::Value(mask), plist::Value(trap)};
    }

    // Declared before editor so that it is constructed before it and destroyed after it.
    hooks::Hooks<ChipPartsPorts>::Scoped ports;
    FakePathEditor* paths = nullptr;
    std::unique_ptr<PickUpLead> editor;
    SInt32 savedDOAL = 0, savedDOAL2 = 0;
    int savedRecording = 0;
};

// Walks the observed keys and checks both directions for each: the value loaded from the record
// appears in the control, and a change to the control arrives in the dictionary.
TEST_F(LeadEditorWindow, EveryObservedKeyHasOneTaggedControlAndNoObjectMeansOnlyTheDictionaryChanges) {
    IC_Check_Param record;
    Default_IC_Check_Param(&record);
    editor->check_param2mUIControl(&record);
    ASSERT_EQ(editor->mUIControl.size(), 1u);

    // Collects the tags seen so far. Two keys with one tag would both find the same widget, and
    // the per-key checks alone could miss that.
    std::set<int> tags;
    for (const std::string& key : leadEditorObservedKeys()) {
        SCOPED_TRACE(key);
        const int tag = pickUpLeadControlTag(key);
        ASSERT_NE(tag, 0);
        EXPECT_TRUE(tags.insert(tag).second) << "two keys share a tag";
        QWidget* w = control(key);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->property("key").toString().toStdString(), key);
        // The control shows the dictionary's value, and writes a new one there.
        const int before = editor->controlValue(key);
        if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            EXPECT_EQ(spin->value(), before);
            // setValue emits nothing when the value stays the same, so the new value must differ
            // from the old one: 7 becomes 8, anything else becomes 7.
            spin->setValue(before == 7 ? 8 : 7);
            EXPECT_EQ(editor->controlValue(key), spin->value());
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            EXPECT_EQ(box->isChecked(), before != 0);
            // setChecked emits toggled but not clicked, so the dictionary has to follow the state
            // change itself and not just a user's click.
            box->setChecked(!box->isChecked());
            EXPECT_EQ(editor->controlValue(key), box->isChecked() ? 1 : 0);
        } else if (auto* popUp = qobject_cast<QComboBox*>(w)) {
            EXPECT_EQ(popUp->currentIndex(), before);
            const int other = before == 2 ? 1 : 2;
            // Changing the index in code does not emit activated, which Qt keeps for a user's
            // choice, so the signal is sent by hand. An old index of 2 gives 1, any other gives 2.
            popUp->setCurrentIndex(other);
            emit popUp->activated(other);
            EXPECT_EQ(editor->controlValue(key), other);
        } else {
            ADD_FAILURE() << "no control kind";
        }
    }
    // The colour keys are labels' colours, not controls.
    EXPECT_EQ(pickUpLeadControlTag("LE0"), 0);
    EXPECT_EQ(pickUpLeadControlTag(leadkey::kLeadBalanceErr), 0);

    // Nothing was tested and the record stayed as it was: no object was being edited.
    EXPECT_TRUE(paths->imagesSet.empty());
    EXPECT_FALSE(editor->mHasNG->isVisible());
    // Compares the whole record byte for byte with a value-initialised one, so a control that
    // wrote through to any field would show up here.
    const IC_Check_Param untouched{};
    EXPECT_EQ(std::memcmp(&editor->myIC_Check_Param, &untouched, sizeof untouched), 0);
}

// Loads a record that has 12 and 40 written over the defaults, then expects the button to undo
// both in the dictionary, and the first in its spin box as well.
TEST_F(LeadEditorWindow, TheDefaultButtonPutsTheDefaultsBackIntoTheControls) {
    IC_Check_Param record;
    Default_IC_Check_Param(&record);
    record.LeadNGLevel = 12;
    record.partLeadSize[2] = 40;
    editor->check_param2mUIControl(&record);
    auto* ng = qobject_cast<QSpinBox*>(control(leadkey::kLeadNGLevel));
    ASSERT_NE(ng, nullptr);
    EXPECT_EQ(ng->value(), 12);

    tagged<QAbstractButton>(kPickUpLeadDefault)->click();
    // The expected values are built by the same default routine instead of being written as
    // numbers, so the test keeps working when a default changes.
    IC_Check_Param defaults;
    Default_IC_Check_Param(&defaults);
    EXPECT_EQ(editor->controlValue(leadkey::kLeadNGLevel), defaults.LeadNGLevel);
    EXPECT_EQ(ng->value(), defaults.LeadNGLevel);
    EXPECT_EQ(editor->controlValue("LW2"), defaults.partLeadSize[2]);
}

// The ends go in through the spin boxes, and mUIControl2check_param corrects them on the way to
// the record. It must also write the corrected values back, or the controls would show numbers
// that the record does not hold.
TEST_F(LeadEditorWindow, PartEndsThatCrowdAreReadBackSpreadAndTheControlsFollow) {
    IC_Check_Param record;
    Default_IC_Check_Param(&record);
    editor->check_param2mUIControl(&record);
    const int ends[] = {10, 12, 14, 90, 198};
    for (int k = 0; k < 5; ++k)
        qobject_cast<QSpinBox*>(control(leadPartKey(leadkey::kPartSizeFormat, k)))->setValue(ends[k]);
    editor->mUIControl2check_param(&record);
    // 10, 12 and 198 each come back lower by 3, as 7, 9 and 195, while 14 and 90 stay. The gap
    // between the second and third ends thus grows from 2 to 5.
    const int expected[] = {7, 9, 14, 90, 195};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(record.partLeadSize[k], expected[k]) << k;
        EXPECT_EQ(qobject_cast<QSpinBox*>(control(leadPartKey(leadkey::kPartSizeFormat, k)))->value(),
                  expected[k])
            << k;
    }
}

TEST_F(LeadEditorWindow, LabelsShowTheLocalisedTextsOfAllTheirKeys) {
    ASSERT_EQ(editor->mNameControl.size(), 1u);
    const plist::Dict& names = *editor->mNameControl.front().dict();
    for (const char* key : leadEditorLabelKeys()) {
        SCOPED_TRACE(key);
        const auto text = res::localizedString(key);
        // Has to be a fatal check, because the optional is dereferenced below and an empty one
        // would be undefined behaviour.
        ASSERT_TRUE(text.has_value()) << "no text in the strings";
        ASSERT_TRUE(names.count(key));
        EXPECT_EQ(*names.at(key).string(), *text);
    }
    // The widgets carrying a label key show its text, and the tooltips theirs.
    int labelled = 0;
    for (QWidget* w : editor->mWindow->findChildren<QWidget*>()) {
        // A property that was never set gives an invalid QVariant, which is how widgets without a
        // label key are passed over.
        const QVariant key = w->property("labelKey");
        if (!key.isValid()) continue;
        ++labelled;
        // A widget with a label key must be a QLabel or a QAbstractButton; for any other kind the
        // second cast would give null.
        const QString shown = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                       : qobject_cast<QAbstractButton*>(w)->text();
        EXPECT_EQ(shown.toStdString(), *res::localizedString(key.toString().toStdString()))
            << key.toString().toStdString();
        const QVariant tool = w->property("toolTipKey");
        if (tool.isValid()) {
            EXPECT_EQ(w->toolTip().toStdString(), *res::localizedString(tool.toString().toStdString()));
        }
    }
    // Without this the test would pass even if no widget carried a label key, since the loop would
    // then have compared nothing.
    EXPECT_GT(labelled, 0);
    // Checked by name because the loop reaches a tooltip only on widgets that also have a label
    // key.
    EXPECT_EQ(control(leadkey::kLeadNGLevel)->toolTip().toStdString(),
              *res::localizedString("NG_Sensitivity_Tool"));
}

TEST_F(LeadEditorWindow, TheTransformersAreRegisteredByName) {
    // The lambda returns a value, so it cannot use the ASSERT macros, which need a void function.
    // A missing transformer is reported with its name, and an empty value is returned instead of
    // calling through null.
    auto forward = [](const char* name, plist::Value v) {
        const ui::NamedValueTransformer* t = ui::valueTransformerForName(name);
        EXPECT_NE(t, nullptr) << name;
        return t ? t->transformedValue(v) : plist::Value();
    };
    // Only the sign decides: -0.01 is a mask, while 0.0 is already an ordinary trap.
    EXPECT_EQ(forward(kMatchLimitToMaskTransfer, -0.01), plist::Value(true));
    EXPECT_EQ(forward(kMatchLimitToMaskTransfer, 0.0), plist::Value(false));
    EXPECT_EQ(forward(kNotMatchLimitToMaskTransfer, 0.0), plist::Value(true));
    // The result is one less than the count but does not go below zero: 3 gives 2, and 0 gives 0.
    EXPECT_EQ(forward(kNSArrayControllerCountTransfer, 0), plist::Value(0L));
    EXPECT_EQ(forward(kNSArrayControllerCountTransfer, 3), plist::Value(2L));
    // This one takes a number that is already a percentage and drops the fraction, 42.9 to 42%.
    // The next takes a share of one, 0.5 to 50%.
    EXPECT_EQ(forward("PercentCharTransformer", 42.9), plist::Value("42%"));
    EXPECT_EQ(forward("MyPercentTransformer", 0.5), plist::Value("50%"));

    const ui::NamedValueTransformer* mask = ui::valueTransformerForName(kMatchLimitToMaskTransfer);
    ASSERT_TRUE(mask && mask->allowsReverseTransformation());
    // The way back cannot recover the earlier limit, as a flag holds too little: true becomes
    // -0.01 and false becomes 0.5, whatever the trap had before.
    EXPECT_FLOAT_EQ(float(*mask->reverseTransformedValue(true).number()), -0.01f);
    EXPECT_FLOAT_EQ(float(*mask->reverseTransformedValue(false).number()), 0.5f);
    EXPECT_FALSE(ui::valueTransformerForName(kNotMatchLimitToMaskTransfer)->allowsReverseTransformation());
    EXPECT_FALSE(ui::valueTransformerForName(kNSArrayControllerCountTransfer)->allowsReverseTransformation());
    EXPECT_FLOAT_EQ(
        float(*ui::valueTransformerForName("MyPercentTransformer")->reverseTransformedValue("75%").number()),
        0.75f);
}

TEST_F(LeadEditorWindow, LightingPopUpsAreEnabledOnlyWithDOALWhileNotRecording) {
    // The expected result is (doal or doal2) and not recording. In the case 1, 1, 1 both flags are
    // set, yet recording keeps the pop-ups off.
    struct Case {
        SInt32 doal, doal2;
        int recording;
        bool enabled;
    } cases[] = {{0, 0, 0, false}, {1, 0, 0, true}, {0, 1, 0, true}, {1, 1, 1, false}, {0, 0, 1, false}};
    for (const Case& c : cases) {
        gHasDOAL = c.doal;
        gHasDOAL2 = c.doal2;
        gICTypeDBSW() = c.recording;
        // The three globals are plain values that are simply assigned above, so the enabling has
        // to be asked for after they change.
        editor->LightingButtonEnable();
        EXPECT_EQ(editor->mLightingButton->isEnabled(), c.enabled) << c.doal << c.doal2 << c.recording;
        ASSERT_NE(editor->mLightingButton_Body, nullptr);
        EXPECT_EQ(editor->mLightingButton_Body->isEnabled(), c.enabled);
    }
    // The recording switch turns them off and on again.
    gHasDOAL = 1;
    // The last case left both DOAL flags at 0 and recording at 1. One flag must be set and
    // recording cleared, or the clicks below could not show the pop-up going off and on.
    gICTypeDBSW() = 0;
    auto* recording = tagged<QAbstractButton>(kPickUpLeadRecording);
    recording->click();
    EXPECT_EQ(gICTypeDBSW(), 1);
    EXPECT_FALSE(editor->mLightingButton->isEnabled());
    recording->click();
    EXPECT_EQ(gICTypeDBSW(), 0);
    EXPECT_TRUE(editor->mLightingButton->isEnabled());
    // The lead pop-up's side-body item offers nothing to choose.
    auto* model = qobject_cast<QStandardItemModel*>(editor->mLightingButton->model());
    // A QComboBox uses a QStandardItemModel by default, and it is this model that lets a single
    // item be disabled. The cast would give null if the pop-up were given another kind of model.
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->item(4)->isEnabled());
    EXPECT_TRUE(model->item(2)->isEnabled());
}

TEST_F(LeadEditorWindow, TheMouseOverALeadPartBoxBordersItAndOutlinesThePartForOneTest) {
    // The window needs a real size and must be shown, since the mouse is given as global points
    // that have to fall on laid out boxes.
    editor->mWindow->resize(1000, 900);
    editor->mWindow->show();
    // A plain image, so that a test runs (and shows its images) without finding leads.
    std::vector<std::uint8_t> pixels(64 * 48 * 4, 0x80);
    // The fields are data, height, width and bytes per row: 48 rows of 64 pixels at 4 bytes, so
    // 256 bytes a row. The buffer only points at pixels, which must outlive its use.
    vImage_Buffer image{pixels.data(), 48, 64, 64 * 4};
    editor->vimMaster = &image;
    auto box = [this](int tag) { return tagged<QFrame>(tag); };
    auto move = [this](QPoint global) {
        plist::Dict info{{"mouseLoc", plist::Geometry{plist::Geometry::Kind::Point, double(global.x()),
                                                      double(global.y()), 0, 0}}};
        paths->post("MouseMovedNotification", info);
    };
    // Each test run shows its image once, so the number of images set in the current image slot
    // serves as the count of tests.
    auto testsRun = [this] { return paths->imagesSet[ui::kPathEditorCurrentImage]; };

    for (int tag = kPickUpLeadPartBoxFirst; tag <= kPickUpLeadPartBoxLast; ++tag) {
        QFrame* over = box(tag);
        ASSERT_NE(over, nullptr) << tag;
        // Scrolling moves the box on the screen, so it comes before the box's centre is turned
        // into a global point.
        editor->myScrollView->ensureWidgetVisible(over);
        const int before = testsRun();
        move(over->mapToGlobal(over->rect().center()));
        for (int other = kPickUpLeadPartBoxFirst; other <= kPickUpLeadPartBoxLast; ++other)
            EXPECT_EQ(box(other)->frameShape() == QFrame::Box, other == tag) << tag << " " << other;
        EXPECT_EQ(testsRun(), before + 1) << tag;
        // The outlined part is back to 0 once the test has run, so the next test, started for
        // another reason, outlines nothing.
        EXPECT_EQ(editor->myIC_Check_Param.LeadPartDisp, 0);
        // Moving within the same box tests nothing more.
        move(over->mapToGlobal(over->rect().center() + QPoint(1, 0)));
        EXPECT_EQ(testsRun(), before + 1) << tag;
    }
    // Away from the boxes: none is bordered, and that change is tested once.
    const int before = testsRun();
    move(editor->mySettingView->mapToGlobal(QPoint(-50, -50)));
    for (int tag = kPickUpLeadPartBoxFirst; tag <= kPickUpLeadPartBoxLast; ++tag)
        EXPECT_EQ(box(tag)->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(testsRun(), before + 1);
    // The image is a local of this test, while the editor lives until TearDown, so the pointer is
    // cleared before the pixels go away.
    editor->vimMaster = nullptr;
    editor->mWindow->hide();
}

TEST_F(LeadEditorWindow, SelectingTrapsSwitchesTabsAndMasksTurnGreen) {
    paths->paths = twoTraps();
    // The traps were put straight into the fake, so the list has to be told to read them again.
    editor->reloadTrapList();
    EXPECT_EQ(editor->mTrapTableView->count(), 2);

    // The least match changed: the mask leaves its group and searches nothing; both get colours.
    editor->observeValueForKeyPath("match_limit");
    // Of the two traps only the one with the negative limit is altered: its match_or goes from
    // true to false and its search from 3 to 0. The trap at 0.6 gains a colour and keeps its
    // search of 3.
    const plist::Dict& mask = *paths->paths[0].dict();
    const plist::Dict& trap = *paths->paths[1].dict();
    EXPECT_EQ(mask.at("match_or"), plist::Value(false));
    EXPECT_EQ(mask.at("search").number(), 0);
    EXPECT_EQ(*mask.at("color").color(), kMaskTrapColor);
    EXPECT_EQ(*trap.at("color").color(), kPlainTrapColor);
    EXPECT_EQ(trap.at("search").number(), 3);

    // A double click on a trap opens the body adjust tab; a mask or no selection the lead tab.
    paths->selection = {1};
    // The click count travels in the notification's dictionary. The later posts leave it out, and
    // those count as single clicks, which do not open the body adjust tab.
    paths->post("PathSelectionChangeNotification", {{ui::kPathEditorClickCountKey, 2}});
    EXPECT_EQ(editor->mTabView->currentIndex(), kBodyAdjustTab);
    paths->selection = {0};
    paths->post("PathSelectionChangeNotification");
    EXPECT_EQ(editor->mTabView->currentIndex(), kLeadTab);
    paths->selection = {1};
    paths->post("PathSelectionChangeNotification");
    EXPECT_EQ(editor->mTabView->currentIndex(), kLeadTab) << "a single click keeps the lead tab";
    paths->selection = {};
    paths->post("PathSelectionChangeNotification");
    EXPECT_EQ(editor->mTabView->currentIndex(), kLeadTab);
    // The list follows the editor's selection, and choosing in the list selects in the editor.
    paths->selection = {1};
    editor->reloadTrapList();
    EXPECT_TRUE(editor->mTrapTableView->item(1)->isSelected());
    // Row 1 is still selected from the step before. Clearing it first makes row 0 the whole
    // selection, also in a list that allows several rows.
    editor->mTrapTableView->clearSelection();
    editor->mTrapTableView->item(0)->setSelected(true);
    EXPECT_EQ(paths->selection, std::vector<std::size_t>{0});
}

TEST_F(LeadEditorWindow, ATrapRowsMaskBoxAndLeastMatchWriteTheTrapAndAreObserved) {
    paths->paths = twoTraps();
    editor->reloadTrapList();
    QListWidget* list = editor->mTrapTableView;
    // Looks the row's widget up anew on each call. After a click the test goes through this again
    // and does not reuse mask and match, which would dangle if the list had rebuilt its rows.
    auto rowOf = [list](int row) { return list->itemWidget(list->item(row)); };
    auto* mask = rowOf(1)->findChild<QCheckBox*>();
    auto* match = rowOf(1)->findChild<QSpinBox*>();
    ASSERT_TRUE(mask && match);
    EXPECT_FALSE(mask->isChecked());
    EXPECT_TRUE(match->isEnabled());
    // The spin box shows the limit in percent, so 0.6 reads as 60. For the mask in row 0 it is
    // disabled, as a negative limit is no percentage to edit.
    EXPECT_EQ(match->value(), 60);
    EXPECT_TRUE(rowOf(0)->findChild<QCheckBox*>()->isChecked());
    EXPECT_FALSE(rowOf(0)->findChild<QSpinBox*>()->isEnabled());

    // Made a mask: green, out of its OR group, searching nothing; its least match is no more shown.
    mask->click();
    const plist::Dict& trap = *paths->paths[1].dict();
    EXPECT_FLOAT_EQ(float(*trap.at("match_limit").number()), -0.01f);
    EXPECT_EQ(*trap.at("color").color(), kMaskTrapColor);
    EXPECT_EQ(trap.at("match_or"), plist::Value(false));
    EXPECT_EQ(trap.at("search").number(), 0);
    EXPECT_FALSE(rowOf(1)->findChild<QSpinBox*>()->isEnabled());
    EXPECT_TRUE(list->item(1)->text().endsWith(QStringLiteral("(mask)")));
    EXPECT_EQ(list->item(1)->foreground().color(), Qt::green);
    // Guards against a refresh that appends rows to the list instead of replacing them.
    EXPECT_EQ(list->count(), 2);

    // Back to a trap, then a least match of 70 %.
    rowOf(1)->findChild<QCheckBox*>()->click();
    // The limit returns as 0.5 and not as the 0.6 it had before, because becoming a mask overwrote
    // it with -0.01.
    EXPECT_FLOAT_EQ(float(*paths->paths[1].dict()->at("match_limit").number()), 0.5f);
    EXPECT_EQ(*paths->paths[1].dict()->at("color").color(), kPlainTrapColor);
    rowOf(1)->findChild<QSpinBox*>()->setValue(70);
    EXPECT_FLOAT_EQ(float(*paths->paths[1].dict()->at("match_limit").number()), 0.7f);
}

TEST_F(LeadEditorWindow, DraggedTrapsAreTheArchivedSelectionAndADropMovesNothing) {
    paths->paths = twoTraps();
    editor->reloadTrapList();
    QListWidget* list = editor->mTrapTableView;
    const QString type = QString::fromLatin1(kPickUpLeadTrapDragType);

    // Through the list's model, as a drag starts.
    std::unique_ptr<QMimeData> dragged(list->model()->mimeData({list->model()->index(1, 0)}));
    ASSERT_NE(dragged, nullptr);
    ASSERT_TRUE(dragged->hasFormat(type));
    const QByteArray bytes = dragged->data(type);
    // The span only views the bytes, so the QByteArray is kept in a named variable for as long as
    // it is read.
    const auto back = typedstream::unarchive(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), std::size_t(bytes.size())));
    ASSERT_TRUE(back.has_value());
    ASSERT_NE(back->array(), nullptr);
    // Even a single dragged trap is archived inside an array, so a reader can treat one and
    // several alike.
    ASSERT_EQ(back->array()->size(), 1u);
    EXPECT_EQ(back->array()->front(), paths->paths[1]);
    // With nothing selected there is no drag data at all, not an archive of an empty array.
    EXPECT_EQ(editor->writeTrapsToPasteboard({}), nullptr);
    EXPECT_EQ(editor->validateTrapDrop(), kPickUpLeadDragOperationMove);

    // A drag over the list is taken as a move; accepting the drop only tells the log where it
    // landed, and the traps stay as they are.
    const plist::Array before = paths->paths;
    const QPoint at(5, 5);
    // Both move and copy are offered, so the action checked below is a choice between the two. The
    // enter event goes before the move event, as in a real drag, and both go to the viewport,
    // where item views receive them.
    QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent over(at, Qt::MoveAction | Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &over);
    EXPECT_TRUE(over.isAccepted());
    EXPECT_EQ(over.dropAction(), Qt::MoveAction);
    // The drop is called directly, without a drop event. It reports success although it only
    // writes the row and the drag type to the log.
    EXPECT_TRUE(editor->acceptTrapDrop(1, dragged.get()));
    EXPECT_TRUE(logged("collectionView:1, " + type.toStdString()));
    EXPECT_EQ(paths->paths, before);
    EXPECT_EQ(list->count(), 2);
}

TEST_F(LeadEditorWindow, TheCloseBoxEndsTheRunAsOK) {
    SideScope side(kSideA);
    OBJ** o = newObj();
    (**o).kind = kKindICType;
    (**o).rect = Rect{10, 10, 58, 74};
    std::vector<std::uint8_t> pixels(64 * 48 * 4, 0x80);
    // 48 rows of 64 pixels, the same size as the object's rectangle: 58 - 10 high and 74 - 10
    // wide.
    vImage_Buffer image{pixels.data(), 48, 64, 64 * 4};
    bool closed = false;
    ::q7n::test::whenReady(editor->mWindow, [this, &closed] {
        // open_PickUpLead does not return until the window is closed, so the closing is arranged
        // before the call. False means that the window is not up yet.
        if (!editor->isOpened() || !editor->mWindow->isVisible()) return false;
        // Records that this point was reached, whatever close() returns; the result of the run
        // itself is checked through open_PickUpLead.
        closed = editor->mWindow->close() || true;
        return true;
    });
    EXPECT_EQ(editor->open_PickUpLead(&image, o), kPickUpLeadOK);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(editor->mWindow->isVisible());
    // OK stored the record into the free object.
    EXPECT_NE(getUniversalHandle(o, kICLeadTypeUniversal), nullptr);
}

// Goes through the states in turn: hidden, visible without an image, visible with one, and hidden
// again with the image still set. Only the third gives a size.
TEST_F(LeadEditorWindow, ShownImageBoundsAreGlobalWhileVisibleAndZeroOtherwise) {
    EXPECT_EQ(editor->PickUpViewGlobalBounds().size.width, 0);
    paths->setImage(nullptr, ui::kPathEditorCurrentImage);
    editor->mWindow->show();
    EXPECT_EQ(editor->PickUpViewGlobalBounds().size.width, 0) << "no image shown";
    std::uint8_t pixel[4] = {};
    vImage_Buffer one{pixel, 1, 1, 4};
    paths->setImage(&one, ui::kPathEditorCurrentImage);
    const CGRect r = editor->PickUpViewGlobalBounds();
    // The fake's imageRect is relative to its view, so the expected corner is mapped to the
    // screen, while the width and height carry over unchanged.
    const QPoint origin = paths->view()->mapToGlobal(paths->imageRect.topLeft());
    EXPECT_EQ(r.origin.x, origin.x());
    EXPECT_EQ(r.origin.y, origin.y());
    EXPECT_EQ(r.size.width, paths->imageRect.width());
    EXPECT_EQ(r.size.height, paths->imageRect.height());
    editor->mWindow->hide();
    EXPECT_EQ(editor->PickUpViewGlobalBounds().size.width, 0);
}

TEST_F(LeadEditorWindow, AWaveformColumnFitsItsOwnGraphOverTheShownImage) {
    const WaveResult rows[] = {{0, 3, 1, 0, 0.5f, 0.4f}, {1, 4, 1, 0, 0.7f, 0.5f}, {2, 3, 1, 0, 0.6f, 0.5f}};
    openLineGraph(rows, 3, 1);
    openLineGraph(rows, 3, 2);
    // Remembered before the click, so that the end of the test can show that the other column's
    // graph was left where it was.
    const QRect one = lineGraphAt(1)->window()->geometry();
    editor->mWindow->show();
    std::uint8_t pixel[4] = {};
    vImage_Buffer image{pixel, 1, 1, 4};
    paths->setImage(&image, ui::kPathEditorCurrentImage);
    const CGRect shown = editor->PickUpViewGlobalBounds();
    // An empty rectangle here would make the comparison below meaningless, so the test stops.
    ASSERT_GT(shown.size.width, 0);

    // The group's id, 2, says which graph the column belongs to, while its tag is the general one
    // for wave graph buttons.
    QAbstractButton* column = editor->mWaveDebugViewRadio->button(2);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->property("tag").toInt(), kPickUpLeadWaveGraph);
    column->click();
    EXPECT_EQ(lineGraphAt(2)->window()->geometry(),
              QRect(int(shown.origin.x), int(shown.origin.y), int(shown.size.width), int(shown.size.height)));
    EXPECT_EQ(lineGraphAt(1)->window()->geometry(), one);
    clearLineGraph();
    // clearLineGraph leaves the windows reachable through lineGraphAt, so each is hidden here and
    // does not stay on the screen for later tests.
    for (int slot : {1, 2}) lineGraphAt(slot)->window()->hide();
    editor->mWindow->hide();
}

} // namespace
} // namespace q7n::chip
