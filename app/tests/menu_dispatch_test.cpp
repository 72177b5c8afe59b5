// The main menu headless: the menus of the definition file prepared as at start-up with the
// program's own string table, asking the application's own nine handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/cell_buttons.h"
#include "app/main_keys.h"
#include "app/main_menu.h"
#include "app/main_window_controller.h"
#include "app/menu_bar.h"
#include "app/menu_dispatch.h"
#include "app/menu_handlers.h"
#include "app/menu_model.h"
#include "app/tests/password_typing.h"
#include "app/tests/qt_application.h"
#include "app/tests/variation_program_fixture.h"
#include "app/unbuilt_port.h"
#include "camera/camera_kind.h"
#include "files/program_list.h"
#include "files/recent_files.h"
#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run/service_tools_port.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/roll_printer.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/settings/tests/cleared_preferences.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alert_panels.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using app::Menu;
using app::MenuItem;
using app::MenuTarget;

constexpr int kMenuOptionKeyCode = 58;

class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto definitions = app::loadMenuDefinitions(&error);
        ASSERT_TRUE(definitions) << error;
        menus().install(std::move(*definitions));
        menus().mainMenuLocalize();
        menus().mainMenuLocalize2();
        menus().initToolMenu();
        menus().popUpMenuLocalize();
    }
    void TearDown() override { menus().reset(); }

    static app::MainMenus& menus() { return app::mainMenus(); }
    MenuItem& item(std::string_view title) {
        MenuItem* found = app::findItem(*menus().mainMenu(), title);
        EXPECT_NE(found, nullptr) << title;
        return found ? *found : dummy;
    }
    Menu& topMenu(std::string_view title) { return *item(title).submenu; }
    // A recent record of a program at /programs/<name> last opened at `when`.
    static void remember(const char* name, const char* number, UInt32 when) {
        RecentParamStruct record{};
        std::snprintf(record.fullPath, sizeof record.fullPath, "/programs/%s", name);
        std::snprintf(record.number, sizeof record.number, "%s", number);
        record.date_time = when;
        AddRecentList(&record);
    }

    // The row of the handler that knows the title, null when none does.
    static const app::MenuCommandRow* owningRow(std::string_view title) {
        for (int handler = 0; handler < 9; ++handler)
            for (const app::MenuCommandRow& row : app::menuCommandTable(handler))
                if (row.title == title) return &row;
        return nullptr;
    }

    hooks::Hooks<WindowToolkitHooks>::Scoped toolkitScope;
    ClearedPreferenceRecord clearedRecord;
    MenuItem dummy;
};

// Every item the preparation routes to the dispatcher carries its English title, the titles routed
// are the handled titles without a submenu, and validating one answers what the row of the handler
// that knows its title answers (a title nobody knows is disabled).
TEST_F(MainMenuTest, EveryRoutedItemIsValidatedByTheHandlerThatKnowsItsEnglishTitle) {
    const ScopedValue<short> changed(upeddata, 1);
    std::set<std::string> routed;
    app::forEachItem(*menus().mainMenu(), [&](MenuItem& i) {
        if (i.action != "mainMenuAction:") return;
        ASSERT_TRUE(i.represented) << i.title;
        const app::MenuCommandRow* row = owningRow(*i.represented);
        const bool expected = row != nullptr && (row->validate == nullptr || row->validate(i));
        EXPECT_EQ(menus().validateMenuItem(i), expected) << *i.represented;
        routed.insert(*i.represented);
    });
    std::set<std::string> expected;
    app::forEachItem(*menus().mainMenu(), [&](MenuItem& i) {
        if (!i.separator && !i.hasSubmenu() && app::MainMenus::isMyTarget(i)) expected.insert(*i.represented);
    });
    EXPECT_EQ(routed, expected);
    // Every handled title without a submenu of its own is in the file.
    for (std::string_view title : app::kHandledTitles)
        EXPECT_NE(app::findItem(*menus().mainMenu(), title), nullptr) << title;
}

// The dispatcher answers what the handler that knows the title answers: true after an ordinary
// command, false after a row that passes the item on, false for a title nobody knows.
TEST_F(MainMenuTest, TheDispatcherAnswersWhatTheKnowingHandlerAnswers) {
    prefs::write<SInt32>(kPrefDisplayFlags, 0);
    MenuItem& qxga = item("QXGA");
    EXPECT_TRUE(app::MainMenus::isMyTarget(qxga));
    EXPECT_EQ(qxga.action, "mainMenuAction:");
    EXPECT_EQ(qxga.target, MenuTarget::Delegate);
    EXPECT_TRUE(menus().mainMenuAction_sub(qxga));
    EXPECT_EQ(prefs::read<SInt32>(kPrefDisplayFlags), 32) << "the setting handler chose the layout";

    EXPECT_FALSE(menus().mainMenuAction_sub(item("Conveyer operation")));
    MenuItem unknown;
    unknown.represented = "No such command";
    EXPECT_FALSE(menus().mainMenuAction_sub(unknown));
    EXPECT_FALSE(menus().validateMenuItem(unknown));
}

TEST_F(MainMenuTest, AnItemWithoutRepresentedTitleIsIgnoredAndDisabled) {
    const ScopedValue<short> changed(upeddata, 1);
    MenuItem& save = item("Save");
    EXPECT_TRUE(menus().validateMenuItem(save));
    save.represented.reset();
    EXPECT_FALSE(menus().mainMenuAction_sub(save));
    EXPECT_FALSE(menus().validateMenuItem(save));
    EXPECT_EQ(upeddata, 1) << "nothing was saved";
}

TEST_F(MainMenuTest, ValidationAsksTheHandlersWithTheFlagSetAndClearsItAfterwards) {
    // "Save" follows the change counter; validating it saves nothing.
    for (const short counter : {short(0), short(1)}) {
        const ScopedValue<short> changed(upeddata, counter);
        EXPECT_EQ(menus().validateMenuItem(item("Save")), counter != 0);
        EXPECT_EQ(upeddata, counter);
        EXPECT_FALSE(menus().menuValidate());
    }
    // Validating "Shut Down" does not quit.
    const SInt16 quit = gQuit;
    EXPECT_TRUE(menus().validateMenuItem(item("Shut Down")));
    EXPECT_EQ(gQuit, quit);
}

TEST_F(MainMenuTest, TaggedItemsAreValidWithoutAHandler) {
    const ScopedValue<short> unchanged(upeddata, 0); // "Save" itself would be disabled
    for (long tag : {app::kTagRecent, app::kTagRamFile, app::kTagPopup, app::kTagVariation}) {
        MenuItem tagged;
        tagged.tag = tag;
        tagged.represented = "Save";
        EXPECT_TRUE(menus().validateMenuItem(tagged)) << tag;
    }
    EXPECT_FALSE(menus().validateMenuItem(item("Save")));
}

TEST_F(MainMenuTest, SecondMenuEditItemsArriveAsTheOrdinaryEditTitles) {
    Menu& second = *menus().mainMenu2();
    struct Case {
        const char* fileTitle;
        const char* arrives;
    };
    for (Case c : {Case{"Undo2", "Undo"}, Case{"Cut2", "Cut"}, Case{"Copy2", "Copy"}, Case{"Paste2", "Paste"},
                   Case{"Return to main view", "Return to main view"}}) {
        MenuItem* found = nullptr;
        // The string table shows the file's title as the ordinary one.
        app::forEachItem(second, [&](MenuItem& i) {
            if (!i.separator && i.title == c.arrives) found = &i;
        });
        ASSERT_NE(found, nullptr) << c.fileTitle;
        EXPECT_EQ(found->action, "mainMenuAction:") << c.fileTitle;
        EXPECT_TRUE(found->representedIs(c.arrives)) << c.fileTitle;
        EXPECT_NE(owningRow(c.arrives), nullptr) << c.arrives << " is known to a handler";
    }
    EXPECT_TRUE(second.items[2].representedIs("Edit")); // "Edit2"
}

// The edit items follow the key window of the application's menu bar: an editable field in
// another window gives them the standard actions, the main window the dispatcher again.
TEST_F(MainMenuTest, EditItemsSwitchWithTheKeyWindow) {
    struct Case {
        bool keyIsMain;
        bool editableField;
        bool standard;
    };
    ensureApplication();
    QWidget main;
    QWidget other;
    auto* mainField = new QLineEdit(&main);
    auto* otherField = new QLineEdit(&other);
    main.show();
    other.show();
    app::showApplicationMenuBar(&main);
    const std::vector<std::pair<std::string, std::string>> kStandard = {{"Undo", "undo:"},
                                                                        {"Cut", "cut:"},
                                                                        {"Copy", "copy:"},
                                                                        {"Paste", "paste:"},
                                                                        {"Select All", "selectAll:"}};
    ASSERT_EQ(menus().defaultEditItems().size(), 5u);
    for (Case c : {Case{false, true, true}, Case{true, true, false}, Case{false, false, false},
                   Case{false, true, true}, Case{true, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.keyIsMain << c.editableField);
        QApplication::setActiveWindow(c.keyIsMain ? &main : &other);
        mainField->setReadOnly(!c.editableField);
        otherField->setReadOnly(!c.editableField);
        menus().validateMenuItem(item("Save"));
        for (const auto& [title, action] : kStandard) {
            EXPECT_EQ(item(title).action, c.standard ? action : "mainMenuAction:") << title;
            EXPECT_EQ(item(title).target, MenuTarget::Nil) << title;
        }
        EXPECT_EQ(menus().editMenuForQ7N(), !c.standard);
    }
    app::detachMainMenuBar();
}

// The Option rules, by represented title, with and without Option and the lights present.
TEST_F(MainMenuTest, OptionRules) {
    struct Case {
        const char* title;
        bool option;
        bool lightPresent;
        bool ncImported;
        bool hidden;
        const char* image;
    };
    const Case cases[] = {
        {"RGB Pickup Window", true, false, false, false, ""},
        {"RGB Pickup Window", false, false, false, true, ""},
        {"DOAL Control Window", true, true, false, false, ""},
        {"DOAL Control Window", true, false, false, true, ""}, // no DOAL: stays as the file has it
        {"RGB LED control window", true, true, false, false, ""},
        {"RGB LED control window", true, false, false, true, ""},
        {"Main LED control window", true, true, false, false, ""},
        {"rearrange contents of the pack.", true, false, false, false, ""},
        {"rearrange contents of the pack.", false, false, false, true, ""},
        {"Rotate Right", true, false, false, false, "260.png"},
        {"Rotate Left", true, false, false, false, "261.png"},
        {"Rotate Right", false, false, false, false, ""},
        {"Combine Cells After Import", true, false, false, true, ""},
        {"Combine Cells After Import", false, false, true, false, ""},
        {"Part name to comment", true, false, true, false, ""},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        const ScopedValue<SInt32> doal(gHasDOAL, c.lightPresent ? 1 : 0);
        const ScopedValue<SInt32> rgbBoard(gMMCBIs198_RGB, c.lightPresent ? 1 : 0);
        const ScopedValue<SInt32> ledBoard(gMMCBIsCLdeLED, c.lightPresent ? 1 : 0);
        const ScopedValue<SInt32> usb3(isUSB3Video, 0);
        const ScopedValue<SInt32> ncImport(myConfig[kConfigNCImport], c.ncImported ? 1 : 0);
        menus().showHideItem(c.option);
        const MenuItem& i = item(c.title);
        EXPECT_EQ(i.hidden, c.hidden) << c.title << " option " << c.option;
        EXPECT_EQ(i.image, c.image) << c.title << " option " << c.option;
    }
    // The main LED window also follows Option for a USB3 camera whose lamp no DOAL drives.
    for (const bool doal : {false, true}) {
        TearDown();
        SetUp();
        const ScopedValue<SInt32> ledBoard(gMMCBIsCLdeLED, 0);
        const ScopedValue<SInt32> usb3(isUSB3Video, 4);
        const ScopedValue<SInt32> doalFitted(gHasDOAL, doal ? 1 : 0);
        menus().showHideItem(true);
        EXPECT_EQ(item("Main LED control window").hidden, doal) << "DOAL " << doal;
    }
    // Separators tagged -1 follow Option.
    menus().showHideItem(false);
    int hiddenSeparators = 0;
    app::forEachItem(*menus().mainMenu(), [&](MenuItem& i) {
        if (i.separator && i.tag == -1) hiddenSeparators += i.hidden ? 1 : 0;
    });
    EXPECT_GT(hiddenSeparators, 0);
    menus().showHideItem(true);
    app::forEachItem(*menus().mainMenu(), [&](MenuItem& i) {
        if (i.separator && i.tag == -1) {
            EXPECT_FALSE(i.hidden);
        }
    });
}

TEST_F(MainMenuTest, OpeningFileRebuildsTheRecentListButNotTheOptionRules) {
    input::inputState().keyPressed(kMenuOptionKeyCode);
    menus().menuNeedsUpdate(topMenu("File"));
    const Menu& recent = *item("Open recent file").submenu;
    ASSERT_EQ(recent.items.size(), 1u);
    EXPECT_EQ(recent.items[0].title, "NO ITEM");
    EXPECT_TRUE(recent.items[0].action.empty());
    EXPECT_TRUE(item("RGB Pickup Window").hidden);
    EXPECT_FALSE(menus().optionMenu());
    // Another menu applies them.
    menus().menuNeedsUpdate(topMenu("Window"));
    EXPECT_FALSE(item("RGB Pickup Window").hidden);
    EXPECT_TRUE(menus().optionMenu());
    // Closing without Option hides them again; with Option held they stay.
    menus().menuDidClose(topMenu("Window"));
    EXPECT_FALSE(item("RGB Pickup Window").hidden);
    input::inputState().keyReleased(kMenuOptionKeyCode);
    menus().menuDidClose(topMenu("Window"));
    EXPECT_TRUE(item("RGB Pickup Window").hidden);
}

// The recent records (newest first) and the programs kept in memory as their lists have them,
// the program shown ("boardB") checked and not chosen again.
TEST_F(MainMenuTest, RecentAndInMemoryListsTakeTheBuildersEntries) {
    DisposeRecentListClass();
    remember("boardA", "", 200);
    remember("boardB", "12*", 100);
    hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [](WindowRef) { return std::string("boardB"); };
    const ClearedPreferenceRecord preferences;
    for (bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory);
        prefs::write<SInt32>(kPrefProgramsInMemory, inMemory ? 1 : 0);
        if (inMemory) {
            OpenProgListClass(true);
            SaveProg("kept");
        }
        menus().menuNeedsUpdate(topMenu("File"));
        const Menu& recent = *item("Open recent file").submenu;
        ASSERT_EQ(recent.items.size(), 2u);
        EXPECT_EQ(recent.items[0].title, "boardA");
        EXPECT_EQ(recent.items[0].tag, app::kTagRecent);
        EXPECT_EQ(recent.items[0].action, "recentMenuAction:");
        EXPECT_FALSE(recent.items[0].italic);
        EXPECT_EQ(recent.items[1].title, "boardB");
        EXPECT_EQ(recent.items[1].state, 1);
        EXPECT_TRUE(recent.items[1].italic); // it has a barcode number
        EXPECT_EQ(recent.items[1].tag, 0);
        EXPECT_TRUE(recent.items[1].action.empty());
        const MenuItem& ram = item("Switch to RAM file");
        EXPECT_EQ(ram.enabled, inMemory);
        EXPECT_EQ(ram.submenu->items.size(), inMemory ? 1u : 0u);
        if (inMemory) {
            EXPECT_EQ(ram.submenu->items[0].title, "kept");
            EXPECT_EQ(ram.submenu->items[0].tag, app::kTagRamFile);
        }
        EXPECT_EQ(item("Model Variation").enabled, !inMemory);
    }
    DisposeProgListClass();
    DisposeRecentListClass();
}

TEST_F(MainMenuTest, RecentActionTitlesTheWindowAndOpensOnlyAProgramThatExists) {
    std::vector<std::string> titles;
    hooks::Hooks<WindowToolkitHooks>::get().setWindowTitle = [&](WindowRef, std::string_view t) {
        titles.emplace_back(t);
    };
    const FSSpec before = gFs;
    MenuItem recent;
    recent.title = "boardA";
    recent.tag = app::kTagRecent;
    menus().recentMenuAction(&recent); // no recent record of that name
    recent.tag = app::kTagRamFile;
    menus().recentMenuAction(&recent); // no program kept in memory
    // Nil: the first recent file; an empty list opens nothing.
    DisposeRecentListClass();
    menus().recentMenuAction(nullptr);
    EXPECT_EQ(titles, (std::vector<std::string>{"boardA", "boardA"}));
    EXPECT_EQ(q7n::fromPascal(gFs.name), q7n::fromPascal(before.name)) << "nothing was opened";
}

// The menus prepared as at start-up over a saved program with variations.
class MainMenuVariationTest : public VariationProgramTest {
protected:
    void SetUp() override {
        VariationProgramTest::SetUp();
        std::string error;
        auto definitions = app::loadMenuDefinitions(&error);
        ASSERT_TRUE(definitions) << error;
        menus().install(std::move(*definitions));
        menus().mainMenuLocalize();
        menus().mainMenuLocalize2();
    }
    void TearDown() override {
        menus().reset();
        VariationProgramTest::TearDown();
    }
    static app::MainMenus& menus() { return app::mainMenus(); }
    MenuItem& item(std::string_view title) {
        MenuItem* found = app::findItem(*menus().mainMenu(), title);
        EXPECT_NE(found, nullptr) << title;
        return found ? *found : dummy;
    }

    hooks::Hooks<WindowToolkitHooks>::Scoped toolkitScope;
    MenuItem dummy;
};

TEST_F(MainMenuVariationTest, VariationSubmenuCopiesTheVariations) {
    variation("var1");
    files::ModelVariation::defaultObject().setVariationPath(variation("var2"));
    MenuItem& first = item("Create/Edit Variation File");
    for (bool fromLoad : {false, true}) {
        EXPECT_TRUE(menus().menu_validate_Variation(first, fromLoad));
        const Menu& sub = *item("Model Variation").submenu;
        ASSERT_EQ(sub.items.size(), 5u);
        const MenuItem& set = sub.items[1]; // disabled by the builder: nothing is selected
        EXPECT_EQ(set.title, "Set Model Variation");
        EXPECT_EQ(set.keyEquivalent, "y");
        EXPECT_EQ(set.keyModifiers, app::kCommandKeyMask);
        EXPECT_EQ(set.tag, fromLoad ? app::kTagVariation : 0);
        EXPECT_EQ(set.enabled, fromLoad);
        EXPECT_TRUE(sub.items[2].separator);
        EXPECT_EQ(sub.items[3].title, "var1");
        EXPECT_EQ(sub.items[3].tag, app::kTagVariation);
        EXPECT_EQ(sub.items[3].state, 0);
        EXPECT_EQ(sub.items[4].state, 1) << "the current variation";
    }
    // Where no variation menu is offered (programs kept in memory) only the first item stays.
    prefs::write<SInt32>(kPrefProgramsInMemory, 1);
    EXPECT_FALSE(menus().menu_validate_Variation(first, false));
    EXPECT_EQ(item("Model Variation").submenu->items.size(), 1u);
}

TEST_F(MainMenuVariationTest, VariationActionOpensTheChosenVariationAndRetitles) {
    const std::string v1 = variation("var1");
    menus().menu_validate_Variation(item("Create/Edit Variation File"), true);
    std::vector<std::string> opened;
    hooks::Hooks<files::VariationShellHooks>::get().openFile = [&](const FSSpec& f) {
        opened.push_back(q7n::fm::pathOf(f).value_or(std::filesystem::path()).string());
    };
    std::string title;
    // Without the main window the inspection name is the window's title as the toolkit has it.
    hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [](WindowRef) { return std::string("board"); };
    hooks::Hooks<WindowToolkitHooks>::get().setWindowTitle = [&](WindowRef, std::string_view t) {
        title = t;
    };
    menus().variationMenuAction(item("Model Variation").submenu->items[3]);
    EXPECT_EQ(opened, std::vector<std::string>{v1});
    EXPECT_EQ(title, "board");
}

TEST_F(MainMenuTest, EjectMenuGainsTheBoardWidthItemAtThreeAndLosesItAtFive) {
    Menu& eject = *menus().ejectMenu();
    ASSERT_EQ(eject.items.size(), 3u);
    menus().adjustEjectMenu(false); // 3 items, show clear: nothing
    EXPECT_EQ(eject.items.size(), 3u);
    menus().adjustEjectMenu(true);
    ASSERT_EQ(eject.items.size(), 5u);
    EXPECT_TRUE(eject.items[3].separator);
    const MenuItem& width = eject.items[4];
    EXPECT_EQ(width.title, "Board Width Setting");
    EXPECT_TRUE(width.representedIs("PCBWidthSetting"));
    EXPECT_EQ(width.action, "EjectChoiceAction:");
    EXPECT_EQ(width.target, MenuTarget::Controller);
    EXPECT_EQ(width.tag, app::kTagPopup);
    menus().adjustEjectMenu(true); // 5 items, show set: nothing
    EXPECT_EQ(eject.items.size(), 5u);
    menus().adjustEjectMenu(false);
    EXPECT_EQ(eject.items.size(), 3u);
    EXPECT_TRUE(eject.items[2].representedIs("Origin"));
}

TEST_F(MainMenuTest, PopUpMenusGoToTheControllerAndTheBlendLevelIsChecked) {
    TearDown();
    const long savedBlend = app::stampBlendLevel();
    app::setStampBlendLevel(3);
    SetUp();
    app::setStampBlendLevel(savedBlend);
    for (Menu* m :
         {menus().toolMenu(), menus().ejectMenu(), menus().cellEditMenu(), menus().blendLevelMenu()}) {
        for (const MenuItem& i : m->items) {
            EXPECT_EQ(i.target, MenuTarget::Controller) << i.title;
            EXPECT_EQ(i.tag, app::kTagPopup) << i.title;
            EXPECT_TRUE(i.represented.has_value());
        }
    }
    EXPECT_EQ(menus().toolMenu()->items[0].action, "ToolChoiceAction:");
    const auto& blend = menus().blendLevelMenu()->items;
    for (std::size_t i = 0; i < blend.size(); ++i) EXPECT_EQ(blend[i].state, i == 2 ? 1 : 0);
}

TEST_F(MainMenuTest, MenuBarLayoutsAndTheRememberedMainMenu) {
    Menu* main = menus().mainMenu();
    EXPECT_EQ(menus().SetMenuBar_Vuzo(1), 0);
    EXPECT_EQ(menus().menuBar(), menus().mainMenu2());
    EXPECT_EQ(menus().SetMenuBar_Vuzo(2), 0);
    EXPECT_EQ(menus().menuBar(), nullptr);
    EXPECT_EQ(menus().SetMenuBar_Vuzo(0), 0);
    EXPECT_EQ(menus().menuBar(), main);
    EXPECT_EQ(menus().SetMenuBar_Vuzo(1), 0);
    EXPECT_EQ(menus().SetMenuBar_Vuzo(0), 0);
    EXPECT_EQ(menus().menuBar(), main);
}

// The main window served by the application's menu bar keeps its top 22 points below the top of
// the main screen.
TEST_F(MainMenuTest, TheMainWindowMovesBelowTheMenuBar) {
    ensureApplication();
    struct Case {
        int top;
        int after;
    };
    QWidget main;
    app::showApplicationMenuBar(&main);
    const int screenTop = int(app::screenFrame().y);
    for (Case c : {Case{0, 22}, Case{21, 22}, Case{22, 22}, Case{300, 300}}) {
        main.move(40, screenTop + c.top);
        menus().SetMenuBar_Vuzo(0);
        EXPECT_EQ(main.frameGeometry().y(), screenTop + c.after) << c.top;
        EXPECT_EQ(main.frameGeometry().x(), 40) << c.top;
    }
    app::detachMainMenuBar();
    // Without a main window served there is nothing to move.
    EXPECT_FALSE(app::mainWindowFrame());
}

TEST_F(MainMenuTest, DisablingKeepsTheApplicationMenu) {
    menus().CocoaDisableMenu(false);
    const auto& top = menus().mainMenu()->items;
    EXPECT_TRUE(top[0].submenu->enabled);
    for (std::size_t i = 1; i < top.size(); ++i) EXPECT_FALSE(top[i].submenu->enabled) << top[i].title;
    menus().CocoaDisableMenu(true);
    for (const auto& t : top) EXPECT_TRUE(t.submenu->enabled);
}

TEST_F(MainMenuTest, PreparationHidesTheTableStopAndDelegatesFourMenus) {
    EXPECT_TRUE(item("Stop an automatic table movement.").hidden);
    for (const char* title : {"File", "Edit", "Stamp", "Window"})
        EXPECT_TRUE(topMenu(title).delegated) << title;
    for (const char* title : {"Setting", "Zoom", "Help", "MainWinQ7N"})
        EXPECT_FALSE(topMenu(title).delegated) << title;
    // Items the dispatcher does not own keep the file's action.
    EXPECT_EQ(item("Quit Q7N").action, "terminate:");
    EXPECT_EQ(item("Quit Q7N").target, MenuTarget::Application);
}

TEST_F(MainMenuTest, WorkerMenuNumbersItsItemsAndWaitsForTheButton) {
    const ClearedPreferenceRecord preferences;
    prefs::write<SInt32>(kPrefMagnifierMode, 1); // the loupe on
    // The operator's title strip fixed, as operator mode leaves it.
    app::WinQ7NController controller("VGA");
    const ScopedValue<app::WinQ7NController*> mainController(myMainWinQ7N, &controller);
    controller.setMovable(false);
    // The pop-up menu appears on a menu bar in a window; it is closed as soon as it shows.
    ensureApplication();
    QWidget window;
    app::attachMainMenuBar(&window);
    int shown = 0;
    auto closeThePopUp = [&shown] {
        QTimer::singleShot(0, [&shown] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                ++shown;
                popup->close();
            }
        });
    };
    input::inputState().buttonPressed(Point{10, 10});
    closeThePopUp();
    EXPECT_FALSE(menus().workerModeMenu());
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 0);
    input::inputState().buttonReleased(Point{10, 10});
    closeThePopUp();
    EXPECT_TRUE(menus().workerModeMenu());
    EXPECT_EQ(shown, 1);
    input::ButtonEvent pending;
    while (input::inputState().takeButtonEvent(&pending)) {
    }
    // Outside operator mode the title strip is made movable again; in it, it stays fixed.
    EXPECT_TRUE(controller.isMovable());
    controller.setMovable(false);
    ::setUserLevel(1);
    closeThePopUp();
    EXPECT_TRUE(menus().workerModeMenu());
    EXPECT_FALSE(controller.isMovable());
    app::detachMainMenuBar();
    Menu& worker = *menus().mainMenu3();
    long n = 0;
    for (MenuItem& i : worker.items) {
        if (i.separator) continue;
        ++n;
        EXPECT_EQ(*i.represented, std::to_string(n));
        EXPECT_EQ(i.tag, app::kTagPopup);
        EXPECT_EQ(i.state, n == 7 ? 1 : 0);
    }
    // Item 7 switches the loupe off, and on again at its first step.
    MenuItem* loupe = nullptr;
    n = 0;
    for (MenuItem& i : worker.items)
        if (!i.separator && ++n == 7) loupe = &i;
    ASSERT_NE(loupe, nullptr);
    menus().workerModeAction(*loupe);
    EXPECT_EQ(prefs::read<SInt32>(kPrefMagnifierMode), 0);
    menus().workerModeAction(*loupe);
    EXPECT_EQ(prefs::read<SInt32>(kPrefMagnifierMode), 1);
}

TEST_F(MainMenuTest, CommandKeysFindTheirMenuAndItem) {
    struct Case {
        char key;
        long expected; // menu in the high word, item in the low word, both from 1
    };
    for (Case c :
         {Case{'s', (2L << 16) | 12}, Case{'S', (2L << 16) | 12}, Case{'q', (1L << 16) | 9}, Case{'j', 0}}) {
        EXPECT_EQ(app::MenuKey(c.key), c.expected) << c.key;
    }
    // Disabled menus answer no key; the application menu keeps its own.
    menus().CocoaDisableMenu(false);
    EXPECT_EQ(app::MenuKey('s'), 0);
    EXPECT_EQ(app::MenuKey('q'), (1L << 16) | 9);
}

TEST_F(MainMenuTest, WorkerLoginAndLeavingOperatorModeNeedTheirPanels) {
    hooks::Hooks<app::ConfigPort>::Scoped config;
    std::vector<int> logins;
    app::configPort().UserLogin = [&](Boolean withQuit) {
        logins.push_back(withQuit);
        return Boolean(true);
    };
    app::workerAction(3);
    EXPECT_EQ(logins, std::vector<int>{0});
    const ClearedPreferenceRecord preferences;
    const TestMasterPassword master;
    ::setUserLevel(1);
    gLastProtectMode = 2;
    ASSERT_EQ(putMyPassWord("operator-word", 1), 1);
    {
        PasswordOperator atThePanel; // a wrong password is refused
        atThePanel.answer(1, "not-the-word");
        app::workerAction(4);
        EXPECT_EQ(atThePanel.prompts(), 1) << "the panel asked once";
        EXPECT_EQ(::getUserLevel(), 1) << "operator mode stays on";
    }
    {
        PasswordOperator atThePanel; // the operator level's own password leaves operator mode
        atThePanel.answer(1, "operator-word");
        app::workerAction(4);
        EXPECT_EQ(::getUserLevel(), 2) << "back to the level before operator mode";
    }
    gLastProtectMode = 0;
}

// The operator's print goes to the roll-paper printer only; the menu then waits, on the clock, for
// the roll printout that is still pending, but not for ever.
TEST_F(MainMenuTest, WorkerPrintNeedsTheRollPaperPrinterAndWaitsForItsPrintout) {
    hooks::Hooks<inspection::EndOfBoardHooks>::Scoped endOfBoard;
    hooks::Hooks<inspection::ServiceToolsPort>::Scoped tools;
    hooks::Hooks<ui::AlertHooks>::Scoped alerts;
    std::vector<std::string> shown;
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
        shown.push_back(panel.message);
        return panel.buttons.empty() ? 1 : panel.buttons.front().code;
    };
    int prints = 0;
    FakeClock clock;
    // Steps of the network thread that still find the print running: each look at the printer
    // steps it twice while the print runs (before the print's step and with it), and after
    // `pendingFor` steps the print has gone.
    int pendingFor = 0;
    // The roll-paper printout (the print modes from 2 on) starts the roll print.
    inspection::serviceToolsPort().doPrintToRollPaper = [&](WindowRef, short, long, long,
                                                            const DateTimeRec*) {
        ++prints;
        nowRollPrintting = 1;
    };
    newThread(
        &gLAN_Thread,
        [](void* steps) -> void* {
            if ((*static_cast<int*>(steps))-- <= 0) nowRollPrintting = 0;
            return steps;
        },
        &pendingFor);
    const ClearedPreferenceRecord preferences;
    const struct {
        SInt32 destination;
        int pendingFor;
        bool noted;
        std::uint32_t minTicks, maxTicks; // time the menu waited
    } cases[] = {
        {0, 0, true, 0, 0},         // page printer with NG shapes: nothing printed
        {1, 0, true, 0, 0},         // page printer with the global view: nothing printed
        {2, 20, false, 9, 11},      // the printout goes after ten looks of a tick each
        {3, 2000, false, 119, 121}, // a printout that never goes is waited for 119 ticks at most
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        shown.clear();
        prints = 0;
        pendingFor = c.pendingFor;
        prefs::write<SInt32>(app::kPrefPrintDestination, c.destination);
        const std::uint32_t start = time::ticks();
        app::workerAction(5);
        const std::uint32_t waited = time::ticks() - start;
        EXPECT_EQ(shown,
                  c.noted ? std::vector<std::string>{getSTR_ByID_ITEM(129, 32)} : std::vector<std::string>{});
        EXPECT_EQ(prints, c.noted ? 0 : 1);
        EXPECT_GE(waited, c.minTicks);
        EXPECT_LE(waited, c.maxTicks);
    }
    disposeThread(&gLAN_Thread);
    nowRollPrintting = 0;
}

TEST(MenuDefinitions, DamagedFilesGiveAnErrorAndNoMenus) {
    for (const char* text : {"", "{", "[]", "{\"mainMenu\": 3}", "{\"mainMenu\": {\"items\": 7}}",
                             "{\"mainMenu\": {\"items\": [{\"title\": \"a\", \"target\": \"elsewhere\"}]}}",
                             "{\"mainMenu\": {\"items\": [5]}}", "{\"toolMenu\": {\"items\": []}}"}) {
        std::string error;
        EXPECT_FALSE(app::parseMenuDefinitions(text, &error)) << text;
        EXPECT_NE(error.find("menu definitions"), std::string::npos) << text;
    }
    // Nesting beyond what a menu bar can show is refused, not followed.
    std::string deep = "{\"title\": \"x\"}";
    for (int i = 0; i < 20; ++i) deep = "{\"title\": \"x\", \"items\": [" + deep + "]}";
    std::string error;
    EXPECT_FALSE(app::parseMenuDefinitions("{\"mainMenu\": {\"items\": [" + deep + "]}}", &error));
}

} // namespace
} // namespace q7n::test
