// The Qt menu bar offscreen, built from the definition file's menus over the application's own
// handlers: what the operator triggers reaches the dispatcher, what a menu shows follows the model after
// it opened, and the edit items of an edited text field act on the field.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

#include "app/menu_bar.h"
#include "app/menu_dispatch.h"
#include "app/menu_handlers.h"
#include "app/tests/qt_application.h"
#include "app/tests/variation_program_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using app::MenuItem;

// The menus of the definitions file, installed.
void installMenuDefinitions() {
    ensureApplication();
    std::string error;
    auto definitions = app::loadMenuDefinitions(&error);
    ASSERT_TRUE(definitions) << error;
    app::mainMenus().install(std::move(*definitions));
}

// Localises the installed menus and hangs their Qt menu bar on a new window.
void attachMenuBar(std::unique_ptr<QWidget>* window, app::MainMenuBar** bar) {
    app::mainMenus().mainMenuLocalize();
    app::mainMenus().mainMenuLocalize2();
    *window = std::make_unique<QWidget>();
    *bar = app::attachMainMenuBar(window->get());
    ASSERT_NE(*bar, nullptr);
}

void detachMenuBar(std::unique_ptr<QWidget>* window) {
    app::detachMainMenuBar();
    window->reset();
    app::mainMenus().reset();
}

class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(installMenuDefinitions());
        ASSERT_NO_FATAL_FAILURE(attachMenuBar(&window, &bar));
    }
    void TearDown() override { detachMenuBar(&window); }
    QMenu* topMenu(const QString& title) {
        for (QAction* a : bar->bar()->actions())
            if (a->text() == title) return a->menu();
        return nullptr;
    }

    ClearedPreferenceRecord preferences;
    // The program's change counter: an item that reaches the main window's commands (Cut) marks
    // the program changed, and a later opening would ask whether to save it.
    ScopedValue<short> changes{upeddata, short(0)};
    std::unique_ptr<QWidget> window;
    app::MainMenuBar* bar = nullptr;
};

TEST_F(MenuBarTest, TriggeredItemsReachTheDispatcherAndValidationEnablesThem) {
    // "Save" follows the program's change counter each time its menu opens.
    for (const short counter : {short(0), short(1)}) {
        const ScopedValue<short> changed(upeddata, counter);
        bar->rebuild();
        QAction* save = bar->actionFor("Save");
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(save->isEnabled(), counter != 0);
    }
    prefs::write<SInt32>(kPrefDisplayFlags, 0);
    QAction* qxga = bar->actionFor("QXGA");
    ASSERT_NE(qxga, nullptr);
    qxga->trigger();
    EXPECT_EQ(prefs::read<SInt32>(kPrefDisplayFlags), 32) << "the setting handler chose the layout";
}

TEST_F(MenuBarTest, OpeningFileShowsNoItemInTheRecentList) {
    QMenu* file = topMenu("File");
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    QMenu* recent = nullptr;
    for (QAction* a : file->actions())
        if (a->data().toString() == "Open recent file") recent = a->menu();
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_EQ(recent->actions()[0]->text(), "NO ITEM");
    EXPECT_FALSE(recent->actions()[0]->isEnabled());
}

TEST_F(MenuBarTest, TheSecondMenuBarSendsUndo2AsUndo) {
    app::mainMenus().SetMenuBar_Vuzo(1);
    // Its edit items show the plain titles and carry the ordinary ones.
    QAction* undo = bar->actionFor("Undo");
    EXPECT_EQ(bar->actionFor("Save"), nullptr);
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), "Undo");
    EXPECT_EQ(undo->data().toString(), "Undo");
    EXPECT_FALSE(undo->isEnabled()) << "the edit handler knows there is nothing to undo";
    app::mainMenus().SetMenuBar_Vuzo(0);
    EXPECT_NE(bar->actionFor("Save"), nullptr);
}

TEST_F(MenuBarTest, EditItemsActOnAnEditedFieldOfAnotherWindow) {
    QWidget other;
    auto* field = new QLineEdit(&other);
    field->setText("abc");
    field->selectAll();
    other.show();
    field->setFocus();
    // The application's menu bar serves the main window; the other window is the key window.
    bar = app::showApplicationMenuBar(window.get());
    QApplication::setActiveWindow(&other);
    QMenu* edit = topMenu("Edit");
    ASSERT_NE(edit, nullptr);
    emit edit->aboutToShow();
    QAction* cut = bar->actionFor("Cut");
    ASSERT_NE(cut, nullptr);
    if (QApplication::focusWidget() != field) GTEST_SKIP() << "no keyboard focus on this platform";
    cut->trigger();
    EXPECT_EQ(field->text(), "");
    // Back in the main window the dispatcher has them again: the field keeps its text.
    field->setText("abc");
    field->selectAll();
    QApplication::setActiveWindow(window.get());
    emit edit->aboutToShow();
    bar->actionFor("Cut")->trigger();
    EXPECT_EQ(field->text(), "abc");
    const MenuItem* cutItem = app::findItem(*app::mainMenus().mainMenu(), "Cut");
    ASSERT_NE(cutItem, nullptr);
    EXPECT_EQ(cutItem->action, "mainMenuAction:");
}

// The variation submenu of a program with variations, built from the variation files.
class MenuBarVariationTest : public VariationProgramTest {
protected:
    void SetUp() override {
        VariationProgramTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(installMenuDefinitions());
        ASSERT_NO_FATAL_FAILURE(attachMenuBar(&window, &bar));
    }
    void TearDown() override {
        detachMenuBar(&window);
        VariationProgramTest::TearDown();
    }

    std::unique_ptr<QWidget> window;
    app::MainMenuBar* bar = nullptr;
};

// The variation submenu is rebuilt while its first item is validated, in the middle of filling
// the Qt menu from it: the fill goes on over the new entries, and the first item opens the editor.
TEST_F(MenuBarVariationTest, VariationSubmenuFillsWithTheVariationsAndItsFirstItemOpensTheEditor) {
    variation("var1");
    files::ModelVariation::defaultObject().setVariationPath(variation("var2"));
    int editorRuns = 0;
    hooks::Hooks<files::VariationShellHooks>::get().openEditor = [&] { ++editorRuns; };
    for (int pass = 0; pass < 2; ++pass) { // the second fill finds the entries of the first
        bar->rebuild();
        QAction* edit = bar->actionFor("Create/Edit Variation File");
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->isEnabled());
        auto* sub = qobject_cast<QMenu*>(edit->parent());
        ASSERT_NE(sub, nullptr);
        QStringList shown;
        for (QAction* a : sub->actions()) shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
        EXPECT_EQ(shown, (QStringList{QStringLiteral("Create/Edit Variation File"),
                                      QStringLiteral("Set Model Variation"), QStringLiteral("-"),
                                      QStringLiteral("var1"), QStringLiteral("var2")}))
            << shown.join(QStringLiteral("|")).toStdString();
        EXPECT_TRUE(sub->actions().back()->isChecked()) << "the current variation";
        EXPECT_FALSE(sub->actions()[3]->isChecked());
        EXPECT_EQ(sub->actions()[1]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Y")));
    }
    // Not built (programs kept in memory): the item is disabled and the submenu keeps only it.
    prefs::write<SInt32>(kPrefProgramsInMemory, 1);
    bar->rebuild();
    QAction* edit = bar->actionFor("Create/Edit Variation File");
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(qobject_cast<QMenu*>(edit->parent())->actions().size(), 1);

    prefs::write<SInt32>(kPrefProgramsInMemory, 0);
    bar->rebuild();
    bar->actionFor("Create/Edit Variation File")->trigger();
    EXPECT_EQ(editorRuns, 1);
}

} // namespace
} // namespace q7n::test
