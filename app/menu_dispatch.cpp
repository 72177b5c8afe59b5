// Invariants: the preparation passes run once per installed set of menus; afterwards an item's
// represented title never changes, only the edit items switch between the dispatcher and the
// standard edit actions, and only the run-time submenus (recent files, programs in memory,
// variations) and the eject menu gain or lose items. defaultEditItem_ points into the edit menu,
// whose item list is never changed after preparation.
#include "app/menu_dispatch.h"

#include <algorithm>
#include <cstring>

#include "app/app_delegate.h"
#include "app/cell_buttons.h"
#include "app/main_keys.h"
#include "app/main_window_functions.h"
#include "app/menu_bar.h"
#include "app/menu_handlers.h"
#include "app/message_line.h"
#include "app/program_commands.h"
#include "app/quit.h"
#include "app/recent_file_window.h"
#include "app/unbuilt_port.h"
#include "camera/camera_kind.h"
#include "editor/boardview/key_moves.h"
#include "files/inspection_name.h"
#include "files/panels/program_list_monitor.h"
#include "files/program_list.h"
#include "files/recent_files.h"
#include "files/variation_menu.h"
#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run/service_tools_port.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/loader_channel.h"
#include "machine/roll_printer.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "platform/base/not_yet.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/input_panels.h"

namespace q7n::app {

// Titles that the preparation passes route to mainMenuAction. They are compared exactly and in
// English, so the test must run before an item is localised. A new entry needs a larger array
// size, while a size that is too large would add empty titles at the end.
const std::array<std::string_view, 135> kHandledTitles = {
    "About Q7N ...",
    "New",
    "Open...",
    "Open recent file",
    "Import Data File",
    "Save",
    "Save As...",
    "Export Data",
    "Information output",
    "Position output",
    "Past out put",
    "Stamp information",
    "Snap Shot",
    "Save image",
    "Open image",
    "Blend image",
    "Open virtual PCB",
    "Model Variation",
    "Create/Edit Variation File",
    "Switch to RAM file",
    "Page Setup...",
    "Print...",
    "Preview",
    "Authorisation",
    "Operator mode",
    "Programmer mode",
    "Supervisor mode",
    "Shut Down",
    "Edit",
    "Undo",
    "Cut",
    "Copy",
    "Paste",
    "Select All",
    "Row Copy...",
    "Matrix Copy into Cells",
    "Arrange...",
    "Auto Reposition",
    "Flip/Turn",
    "Flip Horizontal",
    "Flip Vertical",
    "Rotate Right",
    "Rotate Left",
    "Initialize",
    "Delete Log Data",
    "Clear Local Master Pictures",
    "Clear Objects",
    "FullAutoReposition",
    "Side Edit",
    "Swap AB side",
    "Copy this side",
    "Assign Fiducial Mark",
    "Assign side marker",
    "Combine Cells After Import",
    "Rotate Stamp",
    "Part name to comment",
    "Setting",
    "Calibrate",
    "Configuration",
    "General",
    "Object Frame",
    "For Supervisor",
    "Tendency NG...",
    "Operator Account",
    "Let Q7N stay in this display mode",
    "Mode to start next time",
    "VGA",
    "SXGA",
    "UXGA",
    "FHD",
    "FHD2",
    "QXGA",
    "5M",
    "Tact simulation",
    "Load _vs file Cell by Cell",
    "Calibrate Pixel/cm",
    "Machine Setup",
    "Controller TTY",
    "Mechanical Calibration",
    "UpdateDistortion",
    "NewDistortion",
    "CheckDistortion",
    "Pixel/cm coarse setting",
    "Test Report",
    "AOI Test",
    "AOI Configuration",
    "AOI Test Report",
    "Reset Camera",
    "Stop an automatic table movement.",
    "Length Measurement Setting",
    "NG marking set...",
    "NG mark point",
    "Stamp",
    "Stamp list",
    "View Selected Stamps",
    "New Stamp",
    "Change",
    "Delete",
    "Make Stamp Reversible",
    "Use Stamp Picture",
    "Open Stamp File",
    "automatic paste (current View)",
    "automatic paste (Map View)",
    "Ungroup",
    "Edit Group",
    "Copy Group",
    "Renew Group Picture",
    "Create Stamp Pack",
    "Edit Stamp Pack",
    "rearrange contents of the pack.",
    "Window",
    "Hour Counter",
    "Solder Paste Check",
    "Conveyer operation",
    "Show/Hide Object Type",
    "LAN Window",
    "UserLogin",
    "Edit Recent Files",
    "Histogram Analyzer",
    "Open Hist Window",
    "Active Hist Sampling",
    "Filter Setting Window",
    "RGB Pickup Window",
    "DOAL Control Window",
    "RGB LED control window",
    "Main LED control window",
    "LED Check Window",
    "LED Type Check and Evaluation",
    "Zoom",
    "Zoom In",
    "Hide Zoomed-in Objects",
    "Hide Unzoomed Objects",
    "Flip Zoom/Unzoom",
    "Q7N Help",
    "Engineer Menu",
};

// These titles keep the action of their definition even when kHandledTitles has them too, as with
// "Edit" and "Setting".
const std::array<std::string_view, 13> kOmittedTitles = {
    "MainWinQ7N", "Services", "Hide Q7N", "Hide Others", "Show All", "File", "Edit",
    "Setting",    "Stamp",    "Window",   "Zoom",        "Help",     "",
};

// Items with these titles are remembered in defaultEditItem_, so that validation can switch them
// between the board and a focused text field.
const std::array<std::string_view, 5> kEditTitles = {"Undo", "Cut", "Copy", "Paste", "Select All"};

// The titles ending in 2 belong to the second menu bar. mainMenuLocalize2_ rewrites their
// represented title so that the handlers see the plain name.
const std::array<std::string_view, 8> kSecondMenuTitles = {
    "About Q7N ...", "Return to main view", "Set Filter", "Edit2", "Undo2", "Cut2", "Copy2", "Paste2",
};

namespace {

constexpr const char* kMainMenuAction = "mainMenuAction:";

bool optionKeyHeld() {
    return checkKey(4) != 0;
}

bool programsInMemory() {
    return prefs::read<SInt32>(kPrefProgramsInMemory) != 0;
}

// The localised text of an English title in the table "MainWinQ7N"; nothing without an entry.
std::optional<std::string> localize(std::string_view key) {
    return res::localizedString(key, "MainWinQ7N");
}

// The loupe setting (the message line's magnifier word): on when not 0. The operator's menu
// switches it on at the first step or off, and the message line shows its icon again.
bool loupeMode() {
    return prefs::read<SInt32>(kPrefMagnifierMode) != 0;
}

void toggleLoupeMode() {
    prefs::write<SInt32>(kPrefMagnifierMode, loupeMode() ? 0 : 1);
    drawMsg();
}

// Lights the Option-key rules ask about besides the DOAL and the RGB board's outputs: the CL
// board's own LED, and a USB3 camera's lamp that the DOAL does not drive.
bool drivesMainLed() {
    return gMMCBIsCLdeLED != 0;
}

bool usb3CameraWithoutDOAL() {
    return isUSB3Video != 0 && gHasDOAL == 0;
}

template <std::size_t N> bool contains(const std::array<std::string_view, N>& table, std::string_view title) {
    return std::find(table.begin(), table.end(), title) != table.end();
}

// The parent menu of an item inside the menu tree; null when the item is not in it.
Menu* parentOf(Menu& menu, const MenuItem* item) {
    // Depth first and by address, not by title, so a copy of an item is never found. The address
    // test works because a deque keeps its elements in place when items are added or removed at
    // its end.
    for (MenuItem& i : menu.items) {
        if (&i == item) return &menu;
        if (i.submenu)
            if (Menu* found = parentOf(*i.submenu, item)) return found;
    }
    return nullptr;
}

// Text from the program's C-string encoding: UTF-8 when it reads as such, else the interface's
// encodings in order, else the bytes as they are.
std::string textOfScratch(const std::string& bytes) {
    if (enc::toUTF8(bytes, kUTF8StringEncoding)) return bytes;
    if (auto s = MainWinQ7NAppDelegate::GetNSString(bytes.c_str())) return *s;
    return bytes;
}

// The title back in the program's C-string encoding, at most 255 bytes; nothing when it cannot be
// written in it.
std::optional<std::string> cStringOfTitle(const std::string& title) {
    for (StringEncoding encoding : {MainWinQ7NAppDelegate::C_Encoding(), kDefaultCStringEncoding}) {
        if (auto s = enc::fromUTF8(title, encoding, 255)) return s;
    }
    return std::nullopt;
}

} // namespace

namespace {

// The entries of the recent-files list and of the programs kept in memory, as their builders make
// them for the program shown.
void recentFilesMenu(ScratchMenu& menu) {
    std::vector<RecentMenuItem> items;
    ::UpdateRecentListMenu(hooks::Hooks<WindowToolkitHooks>::get().windowTitle(gMainWin), items);
    menu.clear();
    for (RecentMenuItem& item : items)
        menu.push_back({std::move(item.text), item.enabled, item.checked, item.italic});
}

// Calling this can change more than the list: the builder also frees kept programs when the
// feature is off, and UpdateRecentListMenu calls it for that alone.
void keptProgramsMenu(ScratchMenu& menu) {
    std::vector<RecentMenuItem> items;
    ::UpdateProgListMenu(gMainWin, &items);
    menu.clear();
    for (RecentMenuItem& item : items)
        menu.push_back({std::move(item.text), item.enabled, item.checked, item.italic});
}

// The main window's title (UTF-8) as the operator sees it.
void setMainWindowTitle(std::string_view title) {
    hooks::Hooks<WindowToolkitHooks>::get().setWindowTitle(gMainWin, title);
    if (gMainWin != nullptr) mainWindowTitle();
}

} // namespace

// The list is replaced even when the builder reports failure, so a caller must look at the result
// before using it.
bool UpdateModelVariationMenu(ScratchMenu& menu) {
    std::vector<files::VariationMenuItem> items;
    const bool built = files::UpdateModelVariationMenu(items);
    menu.clear();
    for (files::VariationMenuItem& item : items)
        menu.push_back({std::move(item.text), item.enabled, item.checked, false});
    return built;
}

// The position counts from 1 and includes separators, so the menu passed must hold every row in
// its shown order.
void ModelVatiationAction(const ScratchMenu& menu, short position) {
    std::vector<files::VariationMenuItem> items;
    for (const ScratchMenuItem& entry : menu) items.push_back({entry.text, entry.enabled, entry.checked});
    files::ModelVatiationAction(items, position);
}

namespace {

constexpr SInt32 kRollPaperDestination = 2;
constexpr short kNoRollPrinterList = 129;
constexpr short kNoRollPrinterItem = 32;
// At the Mac's 60 ticks a second this is just under two seconds.
constexpr std::uint32_t kRollPrintWaitTicks = 119;

// The operator's print: only a roll-paper printer serves it; the menu stays until the roll
// printout has gone or a short while has passed.
void workerPrint() {
    // Destinations below 2 get the note and print nothing; 2 and above count as roll paper.
    if (prefs::read<SInt32>(kPrefPrintDestination) < kRollPaperDestination) {
        doNote_vuzo(kNoRollPrinterList, kNoRollPrinterItem);
        return;
    }
    boardview::doPrint(gMainWin, 0);
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    const std::uint32_t start = time::ticks();
    while (::RollPrintingThread() && time::ticks() - start < kRollPrintWaitTicks) time::sleepTicks(1);
}

} // namespace

// The number is the item's place in the operator's menu, counted from 1 without separators by
// workerModeMenu. Moving an item in that menu therefore changes which case it reaches; number 2
// has no case and does nothing.
void workerAction(long number) {
    switch (number) {
    case 1:
        doOpen(gMainWin, nullptr);
        break;
    case 7:
        toggleLoupeMode();
        break;
    case 3:
        configPort().UserLogin(false); // without the quit button
        break;
    case 4:
        // The level-1 password (or the master word) leaves operator mode.
        if (ui::Open_PassWordInput(0, 1) == 1) LeaveOperationMode();
        break;
    case 5:
        workerPrint();
        break;
    case 6:
        // With Option held and programs kept in memory, their monitor opens in place of the list.
        if (optionKeyHeld() && programsInMemory()) {
            OpenPLList();
            break;
        }
        // The same item opens and closes the list: an open window is closed and nothing else
        // happens.
        if (IsRecentFileEdit() != nullptr) {
            CloseRecentFileEdit();
            break;
        }
        Open_FileUsedRecently_Win("L");
        break;
    case 8:
        // The question is asked here; the termination request must not ask it again.
        if (preQuitProgram(2)) {
            gQuit = 2;
            if (cocoaMainMain != nullptr) cocoaMainMain->setQuitFromWindowClose(true);
            terminateApplication();
        }
        break;
    default:
        break;
    }
}

// y grows downwards. With the screen at 0, a window at 10 is placed at 22 and one at 50 stays at
// 50, so a window is only ever moved down.
double frameYBelowMenuBar(const ScreenFrame& window, const ScreenFrame& screen) {
    constexpr double kMenuBarHeight = 22;
    const double lowestTop = screen.y + kMenuBarHeight;
    return window.y < lowestTop ? lowestTop : window.y;
}

// Made at the first call and the same object from then on, so pointers into its menus may be kept
// until install or reset.
MainMenus& mainMenus() {
    static MainMenus menus;
    return menus;
}

// Flag 0 enables the menus and any other value disables them: the method called takes "enable",
// against its name. Before the application delegate exists the call has no effect.
void CocoaDisableMenu(short flag) {
    if (cocoaMainMain != nullptr) mainMenus().CocoaDisableMenu(flag == 0);
}

void adjustEjectMenu() {
    if (GetVelkoraInlineType() == 0) return;
    // The width command needs the eject axis of the machine or the desktop board's conveyor.
    mainMenus().adjustEjectMenu((gMachineFlags & 0x10) != 0 || gMMCBIsMQ7NF != 0);
}

void menu_validate_Variation_loadTime() {
    mainMenus().menu_validate_Variation_loadTime();
}

// The reset comes first because defaultEditItem_ and the shown and saved bars point into the old
// menus, and because the new menus need their preparation passes again.
void MainMenus::install(MenuDefinitions d) {
    reset();
    mainMenu_ = std::move(d.mainMenu);
    mainMenu2_ = std::move(d.mainMenu2);
    mainMenu3_ = std::move(d.mainMenu3);
    toolMenu_ = std::move(d.toolMenu);
    ejectMenu_ = std::move(d.ejectMenu);
    cellEditMenu_ = std::move(d.cellEditMenu);
    blendLevelMenu_ = std::move(d.blendLevelMenu);
    menu156_ = std::move(d.menu156);
    menu159_ = std::move(d.menu159);
    menu172_ = std::move(d.menu172);
    menu178_ = std::move(d.menu178);
    // Moving the owning pointers leaves the menus at their addresses, so this plain pointer holds
    // until the next install or reset.
    shownMenuBar_ = mainMenu_.get();
}

// Assigning a fresh object returns the pass flags, the saved bar and the operator menu's localised
// flag to their initial values together with the menus.
void MainMenus::reset() {
    *this = MainMenus();
}

// A title missing from the table stays in English.
std::string MainMenus::localized(const std::string& title) const {
    return localize(title).value_or(title);
}

// An item with a submenu is never a target, even with a listed title, because it only opens its
// menu.
bool MainMenus::isMyTarget(const MenuItem& item) {
    return !item.hasSubmenu() && contains(kHandledTitles, item.title);
}

bool MainMenus::isMyTarget2(const MenuItem& item) {
    return !item.hasSubmenu() && contains(kSecondMenuTitles, item.title);
}

bool MainMenus::omit_Item(std::string_view title) {
    return contains(kOmittedTitles, title);
}

// Marks the menus whose opening calls menuNeedsUpdate. The titles are English, so this must run
// before the menu's own title is localised.
bool MainMenus::setMenuDelegateItem(Menu& menu) {
    static constexpr std::array<std::string_view, 4> kDelegated = {"File", "Edit", "Stamp", "Window"};
    if (!contains(kDelegated, menu.title)) return false;
    menu.delegated = true;
    return true;
}

// The pass must not run twice: the second time it would store the localised title as the
// represented one, and no handler would know the item any more.
void MainMenus::mainMenuLocalize() {
    if (mainMenu_ && !(passesRun_ & kPassMain)) mainMenuLocalize2(*mainMenu_);
    passesRun_ |= kPassMain;
}

void MainMenus::mainMenuLocalize2(Menu& menu) {
    setMenuDelegateItem(menu);
    menu.title = localized(menu.title);
    // The items below get the dispatcher's action, so the flag must agree or set_Q7NEditItem and
    // pop_defaultEditItem would skip their work.
    editMenuForQ7N_ = true;
    for (MenuItem& item : menu.items) {
        if (item.separator) continue;
        // Copied before the title is overwritten. From here on the represented title is what
        // identifies the item, whatever language is shown.
        const std::string english = item.title;
        item.represented = english;
        if (isMyTarget(item) && !omit_Item(english)) {
            if (contains(kEditTitles, english)) {
                defaultEditItem_.push_back(&item);
                item.action = kMainMenuAction;
                item.target = MenuTarget::Nil; // through the responder chain to the delegate
            } else {
                item.target = MenuTarget::Delegate;
                item.action = kMainMenuAction;
            }
        }
        item.title = localized(english);
        // Hidden from the start; showHideItem2 has no case for it, so the Option key does not
        // bring it back.
        if (english == "Stop an automatic table movement.") item.hidden = true;
        if (item.submenu) mainMenuLocalize2(*item.submenu);
    }
}

void MainMenus::mainMenuLocalize2() {
    if (mainMenu2_ && !(passesRun_ & kPassSecond)) mainMenuLocalize2_(*mainMenu2_);
    passesRun_ |= kPassSecond;
}

// "Undo2" is looked up in the table under its own name, while its represented title becomes
// "Undo", so the second bar's item reaches the same handlers as the first bar's. These menus are
// not marked as delegated, so opening them does not run menuNeedsUpdate.
void MainMenus::mainMenuLocalize2_(Menu& menu) {
    static constexpr std::pair<std::string_view, std::string_view> kRewrites[] = {
        {"Edit2", "Edit"}, {"Undo2", "Undo"}, {"Cut2", "Cut"}, {"Copy2", "Copy"}, {"Paste2", "Paste"}};
    menu.title = localized(menu.title);
    for (MenuItem& item : menu.items) {
        if (item.separator) continue;
        const std::string english = item.title;
        item.represented = english;
        if (isMyTarget2(item)) {
            item.target = MenuTarget::Delegate;
            item.action = kMainMenuAction;
        }
        item.title = localized(english);
        for (const auto& [from, to] : kRewrites)
            if (english == from) item.represented = std::string(to);
        if (item.submenu) mainMenuLocalize2_(*item.submenu);
    }
}

// Gives all items of a pop-up menu one action; the English represented title tells them apart when
// they are chosen. Items are enabled whatever their definition said.
void MainMenus::prepareItemsToController(Menu* menu, const char* action) {
    if (menu == nullptr) return;
    for (MenuItem& item : menu->items) {
        if (item.separator) continue;
        item.represented = item.title;
        item.target = MenuTarget::Controller;
        item.action = action;
        item.enabled = true;
        item.tag = kTagPopup;
        item.title = localized(item.title);
    }
}

void MainMenus::initToolMenu() {
    if (passesRun_ & kPassTools) return;
    passesRun_ |= kPassTools;
    prepareItemsToController(blendLevelMenu_.get(), "BlendLevelAction:");
    if (blendLevelMenu_) {
        const long level = stampBlendLevel();
        long position = 0;
        for (MenuItem& item : blendLevelMenu_->items) {
            // Separators count in the position, so level 3 marks the third row. A level that falls
            // on a separator or past the end marks nothing.
            ++position;
            if (!item.separator && position == level) item.state = 1;
        }
    }
    prepareItemsToController(cellEditMenu_.get(), "CellMenuAction:");
    prepareItemsToController(toolMenu_.get(), "ToolChoiceAction:");
    prepareItemsToController(ejectMenu_.get(), "EjectChoiceAction:");
}

// These four menus are only translated: they get no represented title, action or target. The pass
// flag keeps translated titles from being looked up again.
void MainMenus::popUpMenuLocalize() {
    if (passesRun_ & kPassPopUps) return;
    passesRun_ |= kPassPopUps;
    popUpMenuLocalize(menu156_.get());
    popUpMenuLocalize(menu159_.get());
    popUpMenuLocalize(menu172_.get());
    popUpMenuLocalize(menu178_.get());
}

void MainMenus::popUpMenuLocalize(Menu* menu) {
    // Also ends the recursion, since an item without a submenu passes null.
    if (menu == nullptr) return;
    for (MenuItem& item : menu->items) {
        if (item.separator) continue;
        item.title = localized(item.title);
        popUpMenuLocalize(item.submenu.get());
    }
}

// Serves both the click and the validation. The handlers are asked in the listed order and the
// first that returns true ends the search; in validation that answer enables the item, and an item
// no handler accepts is grey.
bool MainMenus::mainMenuAction_sub(MenuItem& item) {
    // A handler recognises nothing in an item without a represented title.
    if (!item.represented) return false;
    for (bool (*handler)(MenuItem&) :
         {fileMenuAction, editMenuAction, settingMenuAction, stampMenuAction, windowMenuAction,
          zoomMenuAction, helpMenuAction, fileMenuAction2, editMenuAction2})
        if (handler(item)) return true;
    return false;
}

bool MainMenus::validateMenuItem(MenuItem& item) {
    // With another window in front that has an editable field, the edit items act on that field;
    // in all other cases they go to the dispatcher.
    if (!keyWindowIsMain() && keyWindowHasEditableField())
        pop_defaultEditItem();
    else
        set_Q7NEditItem();
    // Raised only around this call, because the very same handlers carry out the command on a
    // click. It must be down again before returning.
    menuValidate_ = true;
    const bool enabled = mainMenuValidate(item);
    menuValidate_ = false;
    return enabled;
}

bool MainMenus::mainMenuValidate(MenuItem& item) {
    // These items are built at run time or belong to pop-ups. Their titles, such as file names,
    // are not among the handled ones, so asking the handlers would turn them grey.
    if (item.tag == kTagRecent || item.tag == kTagRamFile || item.tag == kTagPopup ||
        item.tag == kTagVariation)
        return true;
    return mainMenuAction_sub(item);
}

// Changes only the action names; the target is Nil in both states. The flag makes a repeated call
// return at once, which matters as validation calls this for each item.
void MainMenus::pop_defaultEditItem() {
    static constexpr std::pair<std::string_view, const char*> kStandard[] = {{"Undo", "undo:"},
                                                                             {"Cut", "cut:"},
                                                                             {"Copy", "copy:"},
                                                                             {"Paste", "paste:"},
                                                                             {"Select All", "selectAll:"}};
    if (!editMenuForQ7N_) return;
    for (MenuItem* item : defaultEditItem_) {
        for (const auto& [title, action] : kStandard)
            if (item->representedIs(title)) item->action = action;
        item->target = MenuTarget::Nil;
    }
    editMenuForQ7N_ = false;
}

void MainMenus::set_Q7NEditItem() {
    if (editMenuForQ7N_) return;
    for (MenuItem* item : defaultEditItem_) {
        item->target = MenuTarget::Nil;
        item->action = kMainMenuAction;
    }
    editMenuForQ7N_ = true;
}

// A menu recognised as the file menu ends here, so opening it does not change the Option items.
// Any other delegated menu updates the Option items of the whole main menu, not just its own.
void MainMenus::menuNeedsUpdate(Menu& menu) {
    if (AddRecentListMenu(menu)) return;
    optionMenu_ = optionKeyHeld();
    showHideItem(optionMenu_);
}

void MainMenus::menuDidClose(Menu&) {
    // If Option is still held, the extra items stay shown until a later opening or closing finds
    // the key up.
    if (!optionKeyHeld()) showHideItem(false);
}

bool MainMenus::AddRecentListMenu(Menu& menu) {
    // The file menu is known by its first item, because its title is localised by now.
    if (menu.items.empty() || !menu.items.front().representedIs("New")) return false;
    bool found = false;
    const bool inMemory = programsInMemory();
    for (MenuItem& item : menu.items) {
        if (!item.submenu) continue;
        if (item.representedIs("Open recent file")) {
            UpdateRecentListMenu(*item.submenu, 0);
            found = true;
        } else if (item.representedIs("Switch to RAM file")) {
            item.enabled = inMemory;
            UpdateRecentListMenu(*item.submenu, inMemory ? 1 : -1);
            found = true;
        } else if (item.representedIs("Model Variation")) {
            // Variations are not available while programs are kept in memory. This alone does not
            // count as found.
            item.enabled = !inMemory;
        }
    }
    return found;
}

// Mode 0 lists the recent files, 1 the programs kept in memory, and -1 leaves the submenu empty.
// The old items are destroyed, so the QMenu showing them must be filled again before one is
// chosen.
void MainMenus::UpdateRecentListMenu(Menu& submenu, int mode) {
    submenu.items.clear();
    if (mode == -1) {
        // Built with the feature off: the kept programs but the shown one are freed.
        ScratchMenu none;
        keptProgramsMenu(none);
        return;
    }
    ScratchMenu scratch;
    if (mode == 0)
        recentFilesMenu(scratch);
    else
        keptProgramsMenu(scratch);
    for (const ScratchMenuItem& entry : scratch) {
        MenuItem item;
        item.title = textOfScratch(entry.text);
        // A disabled entry gets neither action nor tag, so it is shown but cannot be chosen.
        if (entry.enabled) {
            item.action = "recentMenuAction:";
            item.target = MenuTarget::Delegate;
            item.tag = mode == 1 ? kTagRamFile : kTagRecent;
        } else {
            item.enabled = false;
        }
        if (entry.checked) item.state = 1;
        item.italic = entry.italic;
        submenu.items.push_back(std::move(item));
    }
    // Keeps an empty list from opening as a blank menu. Mode -1 has returned before this and gets
    // no such row.
    if (scratch.empty()) {
        MenuItem none;
        none.title = "NO ITEM";
        none.enabled = false;
        submenu.items.push_back(std::move(none));
    }
}

// Without an item the first recent file is taken, or nothing happens when the list is empty.
void MainMenus::recentMenuAction(const MenuItem* item) {
    long tag = kTagRecent;
    std::string title;
    if (item != nullptr) {
        tag = item->tag;
        title = item->title;
    } else {
        ScratchMenu scratch;
        recentFilesMenu(scratch);
        if (scratch.empty()) return;
        title = textOfScratch(scratch.front().text);
    }
    // The openers take C strings, so the title is converted back. A title that cannot be converted
    // ends the action with nothing opened and the window title unchanged.
    const auto text = cStringOfTitle(title);
    if (!text) return;
    // The openers expect a list and a position in it, so the chosen text is passed as a list of
    // one with position 1.
    const ScratchMenu one{ScratchMenuItem{*text}};
    if (tag == kTagRamFile)
        CocoaSwicth_RAM_File(one, 1, *text, gMainWin);
    else if (tag == kTagRecent)
        // The window's current title tells the program already shown, which is not opened again.
        CocoaOpenFromRecentList(one, 1, hooks::Hooks<WindowToolkitHooks>::get().windowTitle(gMainWin),
                                gMainWin);
    setMainWindowTitle(title);
}

// Rebuilds everything after the first item of the variation submenu. That first item must stay in
// place, because the caller may be validating it and holds a reference to it.
bool MainMenus::menu_validate_Variation(MenuItem& first, bool fromLoad) {
    Menu* menu = mainMenu_ ? parentOf(*mainMenu_, &first) : nullptr;
    if (menu == nullptr || menu->items.empty()) return false;
    // Erased before the new list is built, so after a failed build only the first item is left.
    menu->items.erase(menu->items.begin() + 1, menu->items.end());
    ScratchMenu scratch;
    const bool built = UpdateModelVariationMenu(scratch);
    if (!built) return false;
    // Row 0 of the list stands for the item that was kept. With five rows, rows 1 to 4 are
    // appended and the menu has five items again.
    for (std::size_t i = 1; i < scratch.size(); ++i) {
        const ScratchMenuItem& entry = scratch[i];
        MenuItem item;
        if (entry.text == "-") {
            item.separator = true;
            menu->items.push_back(std::move(item));
            continue;
        }
        item.title = textOfScratch(entry.text);
        item.action = "variationMenuAction:";
        item.target = MenuTarget::Delegate;
        item.enabled = true;
        if (i == 1) {
            item.keyEquivalent = "y";
            item.keyModifiers = kCommandKeyMask;
            // At load time the first variation can be chosen whatever the builder says; on a menu
            // opening the builder decides.
            if (fromLoad || entry.enabled) {
                item.tag = kTagVariation;
            } else {
                // The empty action, besides the disabled flag, keeps the row grey when the QMenu
                // is filled.
                item.action.clear();
                item.enabled = false;
            }
        } else {
            item.tag = kTagVariation;
            if (entry.checked) item.state = 1;
        }
        menu->items.push_back(std::move(item));
    }
    return built;
}

// Renews the submenu without a menu being opened, so that its items match the program just loaded.
// It needs an existing first item to build behind.
void MainMenus::menu_validate_Variation_loadTime() {
    if (!mainMenu_) return;
    MenuItem* variations = findItem(*mainMenu_, "Model Variation");
    if (variations == nullptr || !variations->submenu || variations->submenu->items.empty()) return;
    menu_validate_Variation(variations->submenu->items.front(), true);
}

// Rebuilds the list from the rows now shown, so the position fits what the operator saw.
void MainMenus::variationMenuAction(const MenuItem& sender) {
    Menu* menu = mainMenu_ ? parentOf(*mainMenu_, &sender) : nullptr;
    if (menu == nullptr) return;
    ScratchMenu scratch;
    short position = 0;
    for (const MenuItem& item : menu->items) {
        scratch.push_back(ScratchMenuItem{item.separator ? std::string("-") : item.title});
        // Taken after the row was added, so it counts from 1: for a first item, a variation, a
        // separator and the chosen variation the position is 4. With equal titles the first row
        // counts.
        if (position == 0 && !item.separator && item.title == sender.title) position = short(scratch.size());
    }
    if (position == 0) return;
    ModelVatiationAction(scratch, position);
    // Read after the action, so the title names the program as it is now.
    setMainWindowTitle(files::GetInspectionName(gMainWin, 1));
}

// Works on the first menu bar only, also while the second one is shown.
void MainMenus::showHideItem(bool option) {
    if (!mainMenu_) return;
    for (MenuItem& item : mainMenu_->items) {
        if (!item.submenu) continue;
        if (item.representedIs("AMainMenu") || item.representedIs("MainWinQ7N")) continue;
        showHideItem2(*item.submenu, option);
    }
}

void MainMenus::showHideItem2(Menu& menu, bool option) {
    // Shown only with Option: the item flips when its state disagrees.
    auto optionOnly = [option](MenuItem& item) {
        // hidden equal to option means the two disagree: hidden with the key down is shown, and
        // shown with the key up is hidden.
        if (item.hidden == option) item.hidden = !option;
    };
    for (MenuItem& item : menu.items) {
        if (item.separator) {
            // Only separators tagged -1 follow the Option key; the others keep their state.
            if (item.tag == -1) item.hidden = !option;
        } else if (item.representedIs("RGB Pickup Window")) {
            optionOnly(item);
        } else if (item.representedIs("DOAL Control Window")) {
            // Without this hardware the item keeps the state it had, so the Option key does not
            // reveal it. The two LED window items below follow the same rule.
            if (gHasDOAL != 0) optionOnly(item);
        } else if (item.representedIs("RGB LED control window")) {
            if (gMMCBIs198_RGB != 0) optionOnly(item);
        } else if (item.representedIs("Main LED control window")) {
            if (drivesMainLed() || usb3CameraWithoutDOAL()) optionOnly(item);
        } else if (item.representedIs("rearrange contents of the pack.")) {
            item.hidden = !option;
        } else if (item.representedIs("Rotate Right")) {
            // These two items stay visible; only their picture changes with the Option key.
            item.image = option ? "260.png" : "";
        } else if (item.representedIs("Rotate Left")) {
            item.image = option ? "261.png" : "";
        } else if (item.representedIs("Combine Cells After Import") || item.representedIs("Rotate Stamp") ||
                   item.representedIs("Part name to comment")) {
            // Imported NC data whose cells are not combined yet.
            item.hidden = myConfig[kConfigNCImport] == 0;
        }
        if (item.submenu) showHideItem2(*item.submenu, option);
    }
}

void MainMenus::adjustEjectMenu(bool show) {
    if (!ejectMenu_) return;
    auto& items = ejectMenu_->items;
    // The number of items tells the state: 3 without the width command, 5 with it and its
    // separator. A repeated call finds the state already reached and returns without a rebuild.
    if (show && items.size() == 3) {
        MenuItem separator;
        separator.separator = true;
        items.push_back(std::move(separator));
        MenuItem width;
        // The represented title keeps the table key, which identifies the command even when the
        // table has no text for it.
        width.title = localize("PCBWidthSetting").value_or(std::string());
        width.action = "EjectChoiceAction:";
        width.represented = "PCBWidthSetting";
        width.target = MenuTarget::Controller;
        width.enabled = true;
        width.tag = kTagPopup;
        items.push_back(std::move(width));
    } else if (!show && items.size() == 5) {
        // The last item goes first, so that index 3 still means the separator.
        items.erase(items.begin() + 4);
        items.erase(items.begin() + 3);
    } else {
        return;
    }
    menuBarChanged();
}

// Layout 2 sets only the hidden flag and keeps the current bar; layout 1 takes the second bar if
// there is one. A value other than 0, 1 or 2 changes neither, but the window position is still
// checked and the bar rebuilt. The result is always 0.
short MainMenus::SetMenuBar_Vuzo(short layout) {
    // Saved at the first call only, so that layout 0 can return to this bar after layout 1
    // replaced it.
    if (mainMenuSave_ == nullptr) mainMenuSave_ = shownMenuBar_;
    if (layout == 2) {
        menuBarHidden_ = true;
    } else if (layout == 1) {
        if (mainMenu2_) shownMenuBar_ = mainMenu2_.get();
        menuBarHidden_ = false;
    } else if (layout == 0) {
        if (mainMenuSave_ != nullptr) shownMenuBar_ = mainMenuSave_;
        menuBarHidden_ = false;
    }
    if (const auto frame = mainWindowFrame()) {
        const double y = frameYBelowMenuBar(*frame, screenFrame());
        // Moved only when the height changes, with x passed back as it was.
        if (y != frame->y) moveMainWindow(frame->x, y);
    }
    menuBarChanged();
    return 0;
}

void MainMenus::CocoaDisableMenu(bool enable) {
    if (!mainMenu_) return;
    bool first = true;
    for (MenuItem& item : mainMenu_->items) {
        if (!item.submenu) continue;
        if (first) { // the application menu stays
            first = false;
            continue;
        }
        // The flag on the submenu is the one the Qt bar reads, both for the top-level menu and for
        // each item when it is filled.
        item.submenu->enabled = enable;
        item.enabled = enable;
    }
    menuBarChanged();
}

// Returns false while the mouse button is down, so the timer asks again, and true once the work is
// done. A missing menu also returns true, as the timer would otherwise run on for nothing.
bool MainMenus::workerModeMenu() {
    if (Button()) return false;
    if (!mainMenu3_) return true;
    long number = 0;
    for (MenuItem& item : mainMenu3_->items) {
        if (item.separator) continue;
        // Separators do not count. The number is stored as the represented title and selects the
        // case in workerAction.
        ++number;
        // Done in the first run only, because a translated title is no longer a key of the table.
        if (!workerTitlesLocalised_) item.title = localized(item.title);
        item.target = MenuTarget::Delegate;
        item.action = "workerModeAction:";
        item.tag = kTagPopup;
        item.represented = std::to_string(number);
        if (item.submenu) UpdateRecentListMenu(*item.submenu, 0);
        // Set at each opening, since the loupe setting can change between two openings.
        if (number == 7) item.state = loupeMode() ? 1 : 0;
    }
    // Returns when the menu has closed and a chosen action has run, so the user level read next
    // already reflects a choice that left operator mode.
    popUpContextMenu(*mainMenu3_);
    // Outside operator mode the title strip may be dragged again.
    if (::getUserLevel() != 1) setMainWindowVuzoMoveable(true);
    workerTitlesLocalised_ = true;
    return true;
}

void MainMenus::workerModeAction(const MenuItem& item) {
    if (!item.represented) return;
    // Turns "6" back into 6. Text that is not a number gives 0, for which workerAction does
    // nothing.
    const long number = std::strtol(item.represented->c_str(), nullptr, 10);
    workerAction(number);
}

} // namespace q7n::app
