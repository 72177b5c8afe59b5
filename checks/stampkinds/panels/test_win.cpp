// The stand-alone path editor window. The window holds the widgets; the list and the controller
// belong to the shared instance, which lets the controller go before the window's widgets so that
// no view reaches a controller that has gone.
#include "checks/stampkinds/panels/test_win.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <span>
#include <string_view>

#include "checks/stampkinds/panels/path_image_view.h"
#include "checks/stampkinds/panels/path_object.h"
#include "checks/stampkinds/path_commands.h"
#include "platform/log/debug_log.h"

namespace q7n::stampkinds {

namespace {

// One row describes a menu entry completely, so a new command needs only a row here; perform is
// called on the commands object that addMenu receives.
struct MenuItem {
    const char* title;
    const char* action; // the commands' action name, validated before it runs
    QKeySequence::StandardKey key;
    void (PathCommands::*perform)();
};

constexpr MenuItem kFileItems[] = {
    {"New", kActionNewDocument, QKeySequence::New, &PathCommands::newDocument},
    {"Open...", kActionOpenDocument, QKeySequence::Open, &PathCommands::openDocument},
    {"Save...", kActionSaveDocument, QKeySequence::Save, &PathCommands::saveDocument},
};
constexpr MenuItem kEditItems[] = {
    {"Undo", kActionUndo, QKeySequence::Undo, &PathCommands::undo},
    {"Cut", kActionCut, QKeySequence::Cut, &PathCommands::cut},
    {"Copy", kActionCopy, QKeySequence::Copy, &PathCommands::copy},
    {"Paste", kActionPaste, QKeySequence::Paste, &PathCommands::paste},
    {"Delete", kActionDelete, QKeySequence::Delete, &PathCommands::delete_},
    {"Select All", kActionSelectAll, QKeySequence::SelectAll, &PathCommands::selectAll},
};

// The position is the tool number: it serves as button id, as the argument of setTool and as the
// offset of the tag. "Line" is tool 3 with tag kTemplateToolTagBase + 3, so reordering the titles
// changes which tool a button picks.
constexpr const char* kToolTitles[] = {"Rectangle", "Oval", "Select", "Line"};

// A menu whose items are enabled as the validation says while it is open; a key equivalent is
// validated when it is pressed.
void addMenu(QMenuBar* bar, const char* title, std::span<const MenuItem> items, PathCommands& commands,
             QWidget* window) {
    QMenu* menu = bar->addMenu(title);
    for (const MenuItem& item : items) {
        QAction* action = menu->addAction(item.title);
        action->setObjectName(item.action);
        action->setShortcut(item.key);
        action->setShortcutContext(Qt::WindowShortcut);
        // Attaching the action to the window as well lets its window-wide shortcut work from
        // there, not just through the menu.
        window->addAction(action);
        // The row is copied into the handler, but commands is held by reference and must outlive
        // any trigger the window can deliver.
        QObject::connect(action, &QAction::triggered, window, [&commands, item] {
            if (commands.validateMenuItem(item.action)) (commands.*item.perform)();
        });
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, &commands] {
        for (QAction* action : menu->actions())
            action->setEnabled(commands.validateMenuItem(action->objectName().toStdString()));
    });
    // A disabled action ignores its shortcut. If Undo stayed disabled after the menu closed, its
    // key would do nothing until the menu was opened again, even once there was something to undo.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        for (QAction* action : menu->actions()) action->setEnabled(true);
    });
}

} // namespace

TestWin::TestWin() {
    if (!loadTemplate()) DebugPrintfWithTime("failed to load Template nib");
}

TestWin::~TestWin() {
    // The list needs no line here: as a member it is freed after this body, so the controller,
    // which was given a plain pointer to it, goes first.
    ownedObject_.reset();
    delete window_;
}

// The first call builds the window, so the application object must exist by then. Otherwise the
// instance has no window, and later calls return that same instance without trying again.
TestWin* TestWin::sharedObject() {
    // Made once and kept for the run: at exit the toolkit may already be gone.
    static TestWin* shared = new TestWin();
    return shared;
}

bool TestWin::loadTemplate() {
    // Widgets cannot be made without an application; leaving here means nothing has been allocated
    // yet.
    if (!QApplication::instance()) return false;
    auto* window = new QWidget();
    window->setWindowTitle("Template");
    auto* owner = new PathOwnerView(window);
    owner->setMinimumSize(480, 360);

    pathArray_ = std::make_unique<PathList>();
    ownedObject_ = std::make_unique<PathObject>(owner, pathArray_.get());
    // The handlers below capture this plain pointer; ownership stays with ownedObject_.
    PathObject* object = ownedObject_.get();

    auto* tools = new QHBoxLayout();
    auto* group = new QButtonGroup(window);
    for (int tool = 0; tool < int(std::size(kToolTitles)); ++tool) {
        auto* button = new QToolButton(window);
        button->setText(kToolTitles[tool]);
        button->setCheckable(true);
        button->setProperty("tag", kTemplateToolTagBase + tool);
        // With the tool number as id, idClicked delivers it directly. The group is exclusive by
        // default, so checking one button releases the others.
        group->addButton(button, tool);
        tools->addWidget(button);
    }
    // The starting tool must be 0 to 3, since button() returns null for an id it does not know.
    group->button(object->tool())->setChecked(true);
    QObject::connect(group, &QButtonGroup::idClicked, window, [object](int tool) { object->setTool(tool); });
    // Tool changes made elsewhere come back to the buttons here. idClicked fires for clicks and
    // not for setChecked, so this does not call setTool again. A tool without a button leaves the
    // checked one as it is.
    object->setToolObserver([group](int tool) {
        if (QAbstractButton* button = group->button(tool)) button->setChecked(true);
    });
    auto* hide = new QCheckBox("Hide paths", window);
    hide->setProperty("tag", kTemplateHidePathTag);
    QObject::connect(hide, &QCheckBox::toggled, window,
                     [object](bool on) { object->setHidePath(on ? 1 : 0); });
    tools->addWidget(hide);
    tools->addStretch();

    auto* layout = new QVBoxLayout(window);
    auto* bar = new QMenuBar(window);
    addMenu(bar, "File", kFileItems, object->commands(), window);
    addMenu(bar, "Edit", kEditItems, object->commands(), window);
    layout->setMenuBar(bar);
    layout->addLayout(tools);
    layout->addWidget(owner, 1);

    // Called once the tool observer and the menus are in place, so a tool change reported from
    // here on finds its button.
    object->awakeFromNib();
    setWindow(window);
    setPathObject(object);
    return true;
}

void TestWin::openWindow() {
    // Nothing is shown when loading the template failed.
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

// The result is 0 whether or not a window could be shown.
int OpenTestWindow() {
    TestWin::sharedObject()->openWindow();
    return 0;
}

} // namespace q7n::stampkinds
