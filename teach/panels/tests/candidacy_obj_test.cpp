// The stamp candidates window offscreen, driven by its tags from inside its modal run: the debug
// area, the pack-folder sheet of NC mode and its validation, the first focus, the double click,
// the close box, and the search's list filtered by the lighting picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/nc_teach_port.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "teach/candidacy_selection.h"
#include "teach/panels/candidacy_obj.h"
#include "teach/panels/teach_panels_registration.h"
#include "teach/panels/tests/teach_panels_scope.h"
#include "teach/teach_hooks.h"
#include "teach/template_store.h"
#include "teach/tests/template_fixture.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

// Opens the shared stamp candidates window over one object of the store and checks what the modal
// run answers, what it does to the object and what it leaves behind. Each test first queues its
// steps and then calls the blocking open call, so the steps run while that call is still waiting.
// Values seen inside the run are kept in locals of the test and are judged after the window has
// closed. The controller is one shared instance, so the focus last confirmed and the chosen light
// outlive a single opening, and several tests depend on that or undo it.
constexpr int kShiftKey = 0x38;
constexpr int kOptionKey = 0x3A;
constexpr int kControlKey = 0x3B;

// Members are constructed before SetUp runs, so the temporary root and the template scope are
// already in place when the first object or controller is made. They are destroyed in reverse
// order after TearDown, the template scope before the root.
class CandidacyWindowTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        // The preference block starts zeroed, so a test sees only the preferences written here. It
        // has to exist before the first write below.
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        prefs::write<SInt32>(kPrefSeparatorChar, SInt32(':'));
        // Key state is global; a modifier still held from elsewhere would turn a plain Cancel into
        // the debug toggle.
        input::inputState().reset();
        controller = CandidacyObj::getSharedController();
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(controller->window(), nullptr);
        obj = newObj();
        (**obj).rect = Rect{100, 100, 150, 200};
        (**obj).viewRect = (**obj).rect;
    }
    void TearDown() override {
        input::inputState().reset();
        // Dropping the owner ends a script that has not run out, before the preferences and the
        // store it could reach are torn down.
        owner.reset();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    // Runs the steps one after the other from inside the window's modal run; each step is taken
    // once the window's modal run is going and the step before it answered.
    void script(std::vector<std::function<void()>> steps) {
        // A second script in the same test replaces the owner, which destroys the previous one, so
        // two scripts never drive the window together.
        owner = std::make_unique<QObject>();
        // The position is held through a shared pointer because the lambda is not mutable and may
        // be copied; every copy then advances the same count.
        auto next = std::make_shared<std::size_t>(0);
        whenReady(owner.get(), [this, next, steps = std::move(steps)] {
            if (!controller->running()) return false;
            // The count goes up before the step is called, so if the step lets events run and the
            // condition is asked again, the following step is due and not the same one twice. One
            // step is taken per call, which lets the window handle a click before the next step
            // looks at the result.
            if (*next < steps.size()) steps[(*next)++]();
            return *next >= steps.size();
        });
    }
    // A failed assertion here leaves only this helper; the step that called it goes on.
    void press(int tag) const {
        auto* button = qobject_cast<QPushButton*>(controller->control(tag));
        ASSERT_NE(button, nullptr) << tag;
        button->click();
    }
    // A non-zero mode also passes a name, "R12", while the default passes a null name with mode 0.
    // The call returns only when the window has closed.
    long open(long ncMode = 0) {
        return Open_CandidacyObj_Win(obj, ncMode ? "R12" : nullptr, kNoZData, ncMode);
    }

    CandidacyObj* controller = nullptr;
    // It is a double pointer, so results are read through it again after the window closes.
    OBJ** obj = nullptr;
    std::unique_ptr<QObject> owner;
    TempRoot root; // the user defaults of this test
    TemplateStoreScope templates;
};

TEST_F(CandidacyWindowTest, CancelWithShiftAndControlTogglesTheDebugAreaAndKeepsTheWindowOpen) {
    int heightBefore = 0;
    bool stillOpen = false;
    // Both keys stay down through the second step, so the second press of Cancel toggles the area
    // back. Only after the reset in the third step does the same button really cancel.
    script({[&] {
                heightBefore = controller->window()->height();
                input::inputState().keyPressed(kShiftKey);
                input::inputState().keyPressed(kControlKey);
                press(2);
            },
            [&] {
                stillOpen = controller->window()->isVisible();
                // Bit 0 of the debug mode is tied to the area being shown: 1 with the box visible
                // and the window taller by the area's height, 0 with it hidden.
                EXPECT_EQ(controller->debugMode() & 1, 1u);
                EXPECT_FALSE(controller->debugBox()->isHidden());
                EXPECT_EQ(controller->window()->height(), heightBefore + kCandidacyDebugAreaHeight);
                press(2); // and back
            },
            [&] {
                EXPECT_EQ(controller->debugMode() & 1, 0u);
                EXPECT_TRUE(controller->debugBox()->isHidden());
                input::inputState().reset();
                press(2);
            }});
    EXPECT_EQ(open(), kCandidacyNothing);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(controller->window()->isVisible());
}

// The first OK only brings up the sheet, and the window below stays visible. Accepting the sheet
// hides it but does not close the window, which is why another OK is needed.
TEST_F(CandidacyWindowTest, OKInNCModeWithoutAPackFolderAsksForItFirstAndASecondOKCloses) {
    bool sheetShown = false;
    bool openWithSheet = false;
    QString proposed;
    struct Typed {
        const char* text;
        bool valid;
        const char* message;
    };
    // The first two names contain the ':' that SetUp stored as separator and are refused with no
    // message. The third has 26 + 6 = 32 characters, one more than allowed. The fourth holds a yen
    // sign in UTF-8 and a backslash, and its message names the yen sign. The valid name must come
    // last, because it is what remains in the field when the sheet is accepted.
    const Typed typed[] = {
        {"a::b", false, ""},
        {":a", false, ""},
        {"abcdefghijklmnopqrstuvwxyzABCDEF", false, "Less than 32 characters is necessary."},
        {"a\xC2\xA5\\", false, "\xC2\xA5 is bad charactor."},
        {"Parts", true, ""}};
    script({[&] { press(1); },
            [&] {
                sheetShown = controller->ncConfigWindow()->isVisible();
                openWithSheet = controller->window()->isVisible();
                auto* field =
                    controller->ncConfigWindow()->findChild<QLineEdit*>(QStringLiteral("folderName"));
                ASSERT_NE(field, nullptr);
                // Read before the loop overwrites it; this is the default name the sheet offers
                // while no folder is set.
                proposed = field->text();
                for (const Typed& t : typed) {
                    field->setText(QString::fromUtf8(t.text));
                    EXPECT_EQ(controller->ncConfigValid(), t.valid) << t.text;
                    EXPECT_EQ(controller->ncConfigErrorMessage().toStdString(), t.message) << t.text;
                }
                controller->ncConfigAction(1);
            },
            [&] {
                EXPECT_FALSE(controller->ncConfigWindow()->isVisible());
                press(1);
            }});
    open(1);
    EXPECT_TRUE(sheetShown);
    EXPECT_TRUE(openWithSheet);
    EXPECT_EQ(proposed.toStdString(), kDefaultFolderNameOfStampInPack);
    char folder[kFolderNameBufferSize];
    EXPECT_STREQ(getFolderNameOfStampInPack(folder), "Parts");
    EXPECT_FALSE(controller->window()->isVisible()) << "the second OK closed the window";
}

// Four openings in a row build on each other: nothing to list, a template confirmed from the list,
// the list remembered, and the remembered list emptied.
TEST_F(CandidacyWindowTest, TheFirstFocusIsTheListLastConfirmedUnlessItIsEmptyElseTheTypePopUp) {
    QWidget* focus = nullptr;
    script({[&] {
        focus = controller->window()->firstResponder();
        press(2);
    }});
    open();
    EXPECT_EQ(focus, controller->typeSelectButton()) << "no candidates and no templates";
    EXPECT_EQ(controller->controllerAtKind(2), controller->newTableView());
    EXPECT_EQ(controller->controllerAtKind(3), nullptr);

    // An operator's template of the lead check, added from an object of that kind.
    OBJ** lead = newObj();
    (**lead).rect = Rect{40, 40, 100, 120};
    (**lead).kind = 5;
    addTemplateToStore(lead, "my lead");
    // The source object can go at once, since the template is listed and used afterwards without
    // it.
    disposeObj(lead);
    // With the focus on the list, OK takes the selected row; with it on the type pop-up, OK would
    // go by the chosen type instead, as the last test of the window shows.
    script({[&] {
        controller->window()->makeFirstResponder(controller->newTableView());
        controller->newTableView()->selectRow(0);
        press(1);
    }});
    EXPECT_EQ(open(), kCandidacyDone) << "the focused list decides";
    EXPECT_EQ((**obj).kind, 5) << "the object became the template's kind";
    EXPECT_EQ(controller->typeSelectButton()->itemText(0).toStdString(), "select special stamps")
        << "a list with the focus puts the placeholder first in the type pop-up";

    // This run ends with Cancel, so the focus it reports comes from the OK of the run before.
    script({[&] {
        focus = controller->window()->firstResponder();
        press(2);
    }});
    open();
    EXPECT_EQ(focus, controller->newTableView()) << "the list last confirmed";

    // Both the files and the open store have to go, so the next opening finds no templates. The
    // remembered list is then passed over and the focus falls back to the pop-up.
    std::filesystem::remove_all(templatePath());
    TemplateStore::shared().close();
    script({[&] {
        focus = controller->window()->firstResponder();
        press(2);
    }});
    open();
    EXPECT_EQ(focus, controller->typeSelectButton()) << "the remembered template list is empty";
}

// The object starts with another kind, so finding the histogram kind afterwards shows the template
// was applied.
TEST_F(CandidacyWindowTest, ADoubleClickedTemplateTurnsTheObjectIntoItsKindAndCountsTheUse) {
    OBJ** histogram = newObj();
    (**histogram).rect = Rect{40, 40, 100, 120};
    (**histogram).kind = kKindHISTs;
    addTemplateToStore(histogram, "my histogram");
    disposeObj(histogram);

    script({[&] {
        QTableWidget* list = controller->newTableView();
        ASSERT_EQ(list->rowCount(), 1);
        EXPECT_EQ(list->item(0, 0)->text().toStdString(), "my histogram");
        controller->window()->makeFirstResponder(list);
        list->selectRow(0);
        // The click goes to the viewport because the row rectangle is in viewport coordinates and
        // that is where an item view receives its mouse events.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(list->item(0, 0)).center());
    }});
    EXPECT_EQ(open(), kCandidacyDone);
    EXPECT_EQ((**obj).kind, kKindHISTs);

    // Closing the store before listing it again keeps the check from resting on the list the
    // window was using; one double click must give a count of exactly 1.
    TemplateStore::shared().close();
    const std::vector<TemplateEntry>& listed = TemplateStore::shared().init_New_Controller(0);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].usedCount, 1) << "the use is counted in the store";
}

// Both templates are added in the same way, and only one has an entry in the strings table. The
// translation alone is what keeps it from being deleted.
TEST_F(CandidacyWindowTest, AnOptionDoubleClickDeletesTheOperatorsTemplateButNotATranslatedFactoryOne) {
    std::filesystem::create_directories(templatePath() / "strings");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the window opens. The key is the stored template text and the value is what the list
    // shows.
    std::ofstream(templatePath() / "strings" / "Localizable.json")
        << R"json({"polarity (IC,clear)": "Polarit\u00e4t (IC, klar)"})json";
    OBJ** source = newObj();
    (**source).rect = Rect{40, 40, 100, 120};
    addTemplateToStore(source, "polarity (IC,clear)");
    addTemplateToStore(source, "mine");
    disposeObj(source);
    RecordingPresenter alerts;
    // Every alert is answered with 1, which agrees to the deletion, so the translated template
    // survives in spite of a yes.
    alerts.answer = 1;

    // Rows are looked up by their shown text each time, since a deletion shifts them. A missing
    // text gives -1, which the double click helper refuses and the last step expects.
    const auto rowOf = [this](const char* text) {
        QTableWidget* list = controller->newTableView();
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text() == QString::fromUtf8(text)) return r;
        return -1;
    };
    const auto optionDoubleClick = [this](int row) {
        QTableWidget* list = controller->newTableView();
        ASSERT_GE(row, 0);
        controller->window()->makeFirstResponder(list);
        // Option is held just for the double click, so the Cancel in the last step sees no
        // modifier.
        input::inputState().keyPressed(kOptionKey);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(list->item(row, 0)).center());
        input::inputState().reset();
    };
    script({[&] {
                ASSERT_EQ(controller->newTableView()->rowCount(), 2);
                optionDoubleClick(rowOf("Polarit\u00e4t (IC, klar)"));
            },
            [&] {
                EXPECT_EQ(controller->newTableView()->rowCount(), 2) << "the translated template stays";
                optionDoubleClick(rowOf("mine"));
            },
            [&] {
                EXPECT_EQ(controller->newTableView()->rowCount(), 1);
                EXPECT_EQ(rowOf("mine"), -1);
                press(2);
            }});
    open();
    // The question comes up twice, so it is asked for the translated template too, although that
    // one stays.
    EXPECT_EQ(alerts.messages, (std::vector<std::string>(2, "Do you delete this template?")));
    TemplateStore::shared().close();
    const std::vector<TemplateEntry>& kept = TemplateStore::shared().init_New_Controller(0);
    ASSERT_EQ(kept.size(), 1u);
    // The store keeps the untranslated text even though the list showed the translation.
    EXPECT_EQ(kept[0].templateText, "polarity (IC,clear)");
}

TEST_F(CandidacyWindowTest, TheSearchsListIsFilteredByTheLightAndADoubleClickWithOptionDoesNothing) {
    // A carries light 1, while B and C keep the default light. The first filter therefore lists B
    // and C, and choosing light 1 leaves A alone.
    std::vector<StampCandidate> found(3);
    found[0].stampName = "A";
    found[0].light = 1;
    found[1].stampName = "B";
    found[2].stampName = "C";
    bool openAfterOptionClick = false;
    script({[&] {
                EXPECT_TRUE(controller->isMakingCandidacy());
                // The window opens with the search under way, and handing over the results ends
                // it. A copy is passed, so the test's own vector is untouched.
                controller->candidaryFinished(std::vector<StampCandidate>(found));
                EXPECT_FALSE(controller->isMakingCandidacy());
                ASSERT_EQ(controller->stampView()->count(), 2) << "only the candidates of the first light";
                EXPECT_EQ(controller->stampView()->currentRow(), 0);
                EXPECT_EQ(controller->stampView()->item(0)->text().toStdString(), "B");
                // The counter puts the number listed before the number found: 2 of the 3
                // candidates pass the filter.
                EXPECT_EQ(StampArrayCountTransformer(QStringLiteral("2")).toStdString(), "2/3");
                controller->setEnabledSelectedForLight(true, true, 1);
                // Changing the light does not by itself stand for a new list here; the action that
                // follows is what the one-row check comes after, and it leaves the focus on the
                // candidates.
                controller->myAction(100);
                ASSERT_EQ(controller->stampView()->count(), 1);
                EXPECT_EQ(controller->window()->firstResponder(), controller->stampView());
                input::inputState().keyPressed(kOptionKey);
                QTest::mouseDClick(controller->stampView()->viewport(), Qt::LeftButton);
            },
            [&] {
                openAfterOptionClick = controller->window()->isVisible();
                input::inputState().reset();
                // Without a position the double click lands at the centre of the viewport.
                QTest::mouseDClick(controller->stampView()->viewport(), Qt::LeftButton);
            }});
    EXPECT_EQ(open(), kCandidacyNothing) << "the stamp source found nothing to place";
    EXPECT_TRUE(openAfterOptionClick);
    // Cancel gives the same answer as a search with nothing to place, so the remembered focus is
    // what tells a confirmation from a cancellation.
    EXPECT_EQ(controller->lastResponder(), controller->stampView()) << "the double click confirmed";
    EXPECT_EQ(controller->stampView()->count(), 0) << "the list is emptied when the window closes";
    // The shared controller goes back to the first light, so a later opening does not start with
    // light 1 chosen.
    controller->setEnabledSelectedForLight(true, true, 0);
}

TEST_F(CandidacyWindowTest, TheCloseBoxCancelsAndTheRegisteredSlotOpensTheWindow) {
    script({[&] { controller->window()->close(); }});
    EXPECT_EQ(open(), kCandidacyNothing);

    // The scope is set up before the registration, so it encloses the slots filled in the next
    // line.
    TeachPanelsScope teachPanels;
    registerTeachPanels();
    script({[&] {
        // An IC lead object opens its editor next.
        QComboBox* types = controller->typeSelectButton();
        // The entry is found by the kind stored as its data, not by its text or position, which
        // can change when the placeholder is put first.
        types->setCurrentIndex(types->findData(int(kKindICGAP)));
        press(1);
    }});
    // Called through the dispatch port instead of directly, this shows the registration connected
    // the slot. The answer differs from that of a chosen template: the object got a new type from
    // the pop-up.
    EXPECT_EQ(boardview::editorDispatchPort().Open_CandidacyObj_Win(obj, nullptr, kNoZData, 0),
              kCandidacyNewType)
        << "OK with the type pop-up focused";
}

} // namespace
} // namespace q7n::test
