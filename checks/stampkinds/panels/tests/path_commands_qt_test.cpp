// The path commands on the toolkit: paths copied in one editor and pasted in another through the
// application's clipboard, the clipboard's order deciding between paths and file names, path
// documents saved and opened through the toolkit's file panels, and the notifications heard
// through the notification centre.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <string>
#include <vector>

#include "checks/stampkinds/panels/path_commands_qt.h"
#include "checks/stampkinds/path_commands.h"
#include "checks/stampkinds/path_record.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/cocoa/notification_center.h"
#include "platform/system/run_loop.h"
#include "platform/system/user_defaults.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::stampkinds {
namespace {

namespace fs = std::filesystem;

// The extra "hostNote" key stands for data the path commands don't set themselves, so a test can
// see whether it survives the trip through the clipboard.
plist::Dict pathRecord(NSRect r) {
    return plist::Dict{{kPathRect, rectValue(r)},
                       {kPathColor, kPathDefaultColor},
                       {kPathTool, kPathToolRect},
                       {kPathSearch, kPathDefaultSearch},
                       {"hostNote", "kept"}};
}

// A record without a readable rectangle gives the zero rectangle, which matches none of the
// rectangles expected below, so the comparison fails instead of the test crashing.
NSRect rectOf(const PathRef& p) {
    return pathRectValue(p->record, kPathRect).value_or(NSRect{});
}

// The comparison is exact, with no tolerance. That works here because the tests use small whole
// numbers, which floating point holds exactly.
bool NSEqualRects(NSRect a, NSRect b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

// An editor: its list, undo manager and commands on the clipboard-backed pasteboard.
struct QtEditor {
    // The commands are given the addresses of the list and the undo stack, so these two are
    // declared first: members are built in that order and destroyed in reverse. The pasteboard is
    // the general one, shared by all editors, which is what lets one paste what another copied.
    QtEditor() : commands(&list, &undo, &generalPathPasteboard()) {}
    PathList list;
    PathUndoStack undo;
    PathCommands commands;
};

struct PathCommandsQt : ::testing::Test {
    void SetUp() override {
        // The application has to exist before its clipboard can be used.
        test::ensureApplication();
        // The clipboard belongs to the whole process, so paths left by an earlier test would
        // otherwise still be on offer.
        QApplication::clipboard()->clear();
    }
};

TEST_F(PathCommandsQt, PathsCopiedInOneEditorArePastedInAnotherThroughTheClipboard) {
    QtEditor a, b;
    PathRef p = makePathItem(pathRecord(NSMakeRect(20, 30, 10, 8)));
    a.list.addObject(p);
    EXPECT_FALSE(b.commands.validateMenuItem(kActionPaste)) << "an empty clipboard offers no paths";

    a.commands.copy();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // Exactly one format is expected: a copy of paths offers neither text nor file names beside
    // them.
    EXPECT_EQ(data->formats(), QStringList{kMyPathMimeType});
    EXPECT_EQ(generalPathPasteboard().types(), std::vector<std::string>{kMyPathType});
    EXPECT_TRUE(b.commands.validateMenuItem(kActionPaste));

    // Into an empty list the path lands where it was; a second paste meets the first.
    b.commands.paste();
    // The first paste keeps the origin (20, 30). This one finds that place taken and moves by +5
    // across and -5 in y, which gives (25, 25) with the size unchanged.
    b.commands.paste();
    ASSERT_EQ(b.list.count(), 2u);
    EXPECT_TRUE(NSEqualRects(rectOf(b.list.arrangedObjects()[0]), NSMakeRect(20, 30, 10, 8)));
    EXPECT_TRUE(NSEqualRects(rectOf(b.list.arrangedObjects()[1]), NSMakeRect(25, 25, 10, 8)));
    EXPECT_EQ(b.list.arrangedObjects()[1]->record.at("hostNote"), plist::Value("kept"));

    // Cut from b empties it, and undo there brings the paths back.
    b.commands.selectAll();
    b.commands.cut();
    EXPECT_EQ(b.list.count(), 0u);
    // A single undo restores both paths, so the cut counts as one step however many paths it took.
    b.commands.undo();
    EXPECT_EQ(b.list.count(), 2u);
}

// What another program's copy puts on the clipboard, in order, and whether a paste takes paths.
struct ClipboardCase {
    const char* name;
    // Read only when files is set; it decides whether the URLs are put in before or after the
    // paths.
    bool filesFirst;
    bool paths;
    bool files;
    bool text;
    // Expected both of the menu validation and of the paste itself.
    bool pastes;
};

TEST_F(PathCommandsQt, APasteTakesPathsOnlyWhenTheyComeBeforeFileNames) {
    const ClipboardCase cases[] = {
        {"paths alone", false, true, false, false, true},
        {"paths, then file names", false, true, true, false, true},
        {"file names, then paths", true, true, true, false, false},
        {"file names alone", true, false, true, false, false},
        {"text alone", false, false, false, true, false},
        {"text, then paths", false, true, false, true, true},
    };
    QtEditor source;
    source.list.addObject(makePathItem(pathRecord(NSMakeRect(40, 40, 12, 12))));
    source.commands.copy();
    // The bytes are taken from a real copy and held by value, so they remain usable once the loop
    // replaces the clipboard's contents.
    const QByteArray archived = QApplication::clipboard()->mimeData()->data(kMyPathMimeType);

    for (const ClipboardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Not deleted here, because the clipboard takes ownership in setMimeData.
        auto* data = new QMimeData();
        if (c.text) data->setText("board 7");
        const QList<QUrl> files{QUrl::fromLocalFile("/tmp/board.tif")};
        // QMimeData lists its formats in the order they were set, so the position of this call
        // relative to setData is what the case tests.
        if (c.files && c.filesFirst) data->setUrls(files);
        if (c.paths) data->setData(kMyPathMimeType, archived);
        if (c.files && !c.filesFirst) data->setUrls(files);
        QApplication::clipboard()->setMimeData(data);

        QtEditor target;
        EXPECT_EQ(target.commands.validateMenuItem(kActionPaste), c.pastes);
        // Called even where validation said no: the paste must refuse by itself and leave the list
        // empty.
        target.commands.paste();
        EXPECT_EQ(target.list.count(), c.pastes ? 1u : 0u);
    }
}

TEST_F(PathCommandsQt, TheNotificationsReachTheCentreWithTheirInformation) {
    test::FakeClock clock;
    auto& centre = cocoa::NotificationCenter::defaultCenter();
    std::vector<std::pair<std::string, plist::Value>> heard;
    std::vector<cocoa::NotificationCenter::Token> tokens;
    // The name is captured by value, so an entry in heard carries the name its observer was
    // registered for, and the entries stand in order of delivery.
    for (const char* name :
         {kPathChangedRectNotification, kPathChangeToolNotification, kPathSelectionChangeNotification,
          kPathModifyChangeNotification, kMouseMovedNotification})
        tokens.push_back(centre.addObserver(
            name, [&heard, name](const plist::Value& info) { heard.emplace_back(name, info); }));

    QtEditor editor;
    editor.commands.setNotifications(postedPathNotifications());
    editor.commands.notifyPathChangedRect();
    editor.commands.notifyPathChangeTool(3);
    editor.commands.notifyPathSelectionChange();
    editor.commands.notifyMouseMoved(NSMakePoint(12, 34), 1, NSMakeRect(25, 25, 50, 50));
    // Four notifications arrive during their calls, while this one is put off, so heard stops at
    // four entries until time moves on.
    editor.commands.notifyPathModify(1);
    ASSERT_EQ(heard.size(), 4u) << "the modify change waits for the run loop";
    clock.advanceSeconds(kPathModifyDelaySeconds);
    // Both steps are needed: the fake clock makes the timer due, and the run loop fires it only
    // when asked.
    runloop::RunLoop::main().fireDueTimers();
    ASSERT_EQ(heard.size(), 5u);
    for (auto t : tokens) centre.removeObserver(t);

    EXPECT_EQ(heard[0].first, kPathChangedRectNotification);
    EXPECT_EQ(heard[1].first, kPathChangeToolNotification);
    EXPECT_EQ(heard[1].second.find(kPathChangeToolKey)->number(), 3);
    EXPECT_EQ(heard[2].first, kPathSelectionChangeNotification);
    EXPECT_EQ(heard[3].first, kMouseMovedNotification);
    const plist::Dict& moved = *heard[3].second.dict();
    // A missing point would read as y = 0 and fail against 34.
    EXPECT_EQ(pathPointValue(moved, kMouseLocKey).value_or(NSPoint{}).y, 34);
    EXPECT_EQ(pathNumber(moved, kHidePathKey), 1);
    EXPECT_TRUE(NSEqualRects(pathRectValue(moved, kMagnificationRectKey).value_or(NSRect{}),
                             NSMakeRect(25, 25, 50, 50)));
    EXPECT_EQ(heard[4].first, kPathModifyChangeNotification);
    EXPECT_EQ(heard[4].second.find(kFirstImageKey)->number(), 1);
}

// Types the name into the modal file panel once it shows, in the folder, and accepts it.
void answerPanel(const fs::path& folder, const std::string& name, std::vector<QString>* filters) {
    test::whenReady(qApp, [=] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Returning false means not ready yet, and the check is tried again.
        if (!panel || !panel->isVisible()) return false;
        filters->push_back(panel->nameFilters().join(";"));
        panel->setDirectory(QString::fromStdString(folder.string()));
        // The proposed name is recorded before it is overwritten, so filters receives the name
        // filters first and the proposal second.
        if (auto* edit = panel->findChild<QLineEdit*>("fileNameEdit"))
            filters->push_back(edit->text()), edit->setText(QString::fromStdString(name));
        // QFileDialog's accept is protected, so it is invoked by name; the direct connection runs
        // it before the call returns.
        QMetaObject::invokeMethod(panel, "accept", Qt::DirectConnection);
        return true;
    });
}

TEST_F(PathCommandsQt, DocumentsAreSavedAndOpenedThroughTheFilePanels) {
    test::TempRoot root;
    UserDefaults defaults(root.path() / "defaults.plist");
    // This image name should travel inside the saved document; the open at the end looks for it.
    defaults.set(kDropFileNameKey, std::string("/images/board.tif"));

    QtEditor editor;
    PathEditorHost host;
    setPathDocumentPanels(host);
    editor.commands.setHost(host);
    editor.commands.setUserDefaults(&defaults);
    editor.list.addObject(makePathItem(pathRecord(NSMakeRect(5, 6, 7, 8))));

    std::vector<QString> seen;
    answerPanel(root.path(), "boards.v45c", &seen);
    editor.commands.saveDocument();
    // Fatal on failure, because the second half opens this very file.
    ASSERT_TRUE(fs::exists(root.path() / "boards.v45c"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].contains("*.v45c"));
    EXPECT_EQ(seen[1], QString("Sample.v45c")) << "the proposed name";

    QtEditor other;
    other.commands.setHost(host);
    other.commands.setUserDefaults(&defaults);
    // Emptied so that the image name found after opening can only have come from the document.
    defaults.set(kDropFileNameKey, std::string());
    // Drops the save panel's entries, so that seen[0] below is the open panel's filter.
    seen.clear();
    answerPanel(root.path(), "boards.v45c", &seen);
    other.commands.openDocument();
    ASSERT_EQ(other.list.count(), 1u);
    EXPECT_TRUE(NSEqualRects(rectOf(other.list.arrangedObjects()[0]), NSMakeRect(5, 6, 7, 8)));
    EXPECT_EQ(defaults.object(kDropFileNameKey), plist::Value("/images/board.tif"));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen[0].contains("*.v45c")) << "the open panel offers path documents only";
}

} // namespace
} // namespace q7n::stampkinds
