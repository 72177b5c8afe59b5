// The path object controller over a real owner view and view pair, headless: the list operations
// (moving the selection as a block, setting and replacing the paths), the reference images of the
// selected path (adding, deleting, replacing by the last, half turns), the cut of the selected
// paths through the clipboard and its undo, the tool notification reaching the editable view, and
// the stand-alone test window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "checks/stampkinds/panels/path_commands_qt.h"
#include "checks/stampkinds/panels/path_image_view.h"
#include "checks/stampkinds/panels/path_object.h"
#include "checks/stampkinds/panels/test_win.h"
#include "checks/stampkinds/panels/tests/path_test_support.h"
#include "checks/stampkinds/path_commands.h"
#include "checks/stampkinds/path_record.h"
#include "imaging/formats/argb_images.h"
#include "platform/cocoa/notification_center.h"
#include "platform/system/run_loop.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::stampkinds {
namespace {

using pathtest::entryCount;
using pathtest::kName;
using pathtest::pathRecord;
using pathtest::sendMouse;

// A textured A, R, G, B image; the seed makes images that differ everywhere.
NSImagePtr texturedImage(long w, long h, int seed) {
    auto rep = NSBitmapImageRep::make(w, h, 4, NSBitmapFormatAlphaFirst);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            std::uint8_t* p = rep->row(y) + x * 4;
            p[0] = 255, p[1] = std::uint8_t(x * 7 + y + seed), p[2] = std::uint8_t(y * 5 + seed * 3),
            p[3] = std::uint8_t((x ^ y) + seed * 11);
        }
    auto image = std::make_shared<NSImage>(NSSize{float(w), float(h)});
    image->addRepresentation(rep);
    return image;
}

std::string nameOf(const plist::Dict& record) {
    auto it = record.find(kName);
    return it != record.end() && it->second.string() ? *it->second.string() : std::string();
}

std::string nameOf(const PathRef& p) {
    return p ? nameOf(p->record) : std::string();
}

std::vector<std::string> namesOf(const std::vector<PathRef>& paths) {
    std::vector<std::string> out;
    for (const PathRef& p : paths) out.push_back(nameOf(p));
    return out;
}

// The packed pixels of a reference-image entry (empty without one).
std::vector<std::uint8_t> entryBytes(const plist::Dict& path, long index) {
    const plist::Data* d = vimDatasData(path, index);
    return d ? d->bytes : std::vector<std::uint8_t>{};
}

// The pixel (x, y) of a packed entry, rows from the top, as a host word.
std::uint32_t entryPixel(const plist::Dict& path, long index, long x, long y) {
    vImage_Buffer b{};
    if (!vimDataToBuffer(*vimDatasData(path, index), &b)) return 0;
    std::uint32_t word = 0;
    std::memcpy(&word, static_cast<std::uint8_t*>(b.data) + y * long(b.rowBytes) + x * 4, 4);
    std::free(b.data);
    return word;
}

NSSize entrySize(const plist::Dict& path, long index) {
    vImage_Buffer b{};
    if (!vimDataToBuffer(*vimDatasData(path, index), &b)) return {};
    std::free(b.data);
    return NSSize{float(b.width), float(b.height)};
}

// An owner view with its image, its list and the controller with its view pair, as an interface
// file makes them.
struct PathObjectTest : ::testing::Test {
    // The widgets below need the application first.
    static void SetUpTestSuite() { test::ensureApplication(); }
    void SetUp() override {
        QApplication::clipboard()->clear();
        owner.resize(200, 160);
        owner.setImage(texturedImage(200, 160, 0));
        object.awakeFromNib();
    }
    // A path drawn over the owner's image: its first reference image cut, selected.
    PathRef draw(const std::string& name, NSRect r) {
        PathRef p = makePathItem(pathRecord(name, r));
        object.commands().AddPath(p);
        return p;
    }
    void select(std::vector<std::size_t> indexes) { list.setSelectionIndexes(std::move(indexes)); }

    test::FakeClock clock;
    PathOwnerView owner;
    PathList list;
    PathObject object{&owner, &list};
};

TEST_F(PathObjectTest, TheViewPairLiesOverTheOwnerAndTheViewsAreFoundByIndex) {
    ASSERT_EQ(object.subViews().size(), 2u);
    EXPECT_EQ(object.viewAtIndex(kPathOwnerViewIndex), &owner);
    EXPECT_EQ(object.viewAtIndex(0), object.subViews()[0]);
    EXPECT_EQ(object.viewAtIndex(1), object.subViews()[1]);
    EXPECT_EQ(object.viewAtIndex(2), nullptr);
    EXPECT_EQ(object.editableView(), object.subViews()[1]);
    EXPECT_FALSE(object.subViews()[0]->isEditable());

    // Images by index: a copy of the buffer, or none.
    vImage_Buffer pixels{};
    const NSImagePtr source = texturedImage(30, 20, 5);
    ASSERT_EQ(NSImage2VImage(source.get(), &pixels), 1);
    object.setImage(&pixels, kPathOwnerViewIndex);
    ASSERT_NE(object.imageAtIndex(kPathOwnerViewIndex), nullptr);
    EXPECT_EQ(object.imageAtIndex(kPathOwnerViewIndex)->size().width, 30);
    EXPECT_EQ(owner.image(), object.imageAtIndex(kPathOwnerViewIndex));
    object.setImage(nullptr, kPathOwnerViewIndex);
    EXPECT_EQ(owner.image(), nullptr);
    object.setImage(&pixels, 2); // no such view: nothing
    EXPECT_EQ(object.imageAtIndex(2), nullptr);
}

TEST_F(PathObjectTest, PathsAreSetReplacedAndRemovedThroughTheController) {
    const std::vector<plist::Dict> two{pathRecord("a", NSMakeRect(10, 10, 20, 20)),
                                       pathRecord("b", NSMakeRect(50, 50, 20, 20))};
    EXPECT_TRUE(object.setPaths(two));
    EXPECT_EQ(object.count(), 2u);
    EXPECT_TRUE(object.selectionIndexes().empty()) << "set paths come unselected";
    EXPECT_EQ(object.getSelectedPath(), nullptr);
    EXPECT_EQ(namesOf(object.getPaths()), (std::vector<std::string>{"a", "b"}));

    const std::vector<plist::Dict> one{pathRecord("c", NSMakeRect(30, 30, 10, 10))};
    object.replacePaths(one);
    EXPECT_EQ(namesOf(object.getPaths()), std::vector<std::string>{"c"});
    EXPECT_EQ(nameOf(object.getSelectedPath()), "c");

    object.removeAllPaths();
    EXPECT_EQ(object.count(), 0u);

    // Without a list there is nothing to count or set.
    PathObject bare(&owner, nullptr);
    EXPECT_FALSE(bare.setPaths(two));
    EXPECT_EQ(bare.count(), 0u);
    EXPECT_TRUE(bare.getPaths().empty());
}

struct MoveCase {
    const char* name;
    std::vector<std::size_t> selected;
    bool next;
    std::vector<std::string> order;
    std::vector<std::size_t> selection;
};

TEST_F(PathObjectTest, MovePreviousAndNextMoveTheSelectionOnePlaceAsOneBlock) {
    const MoveCase cases[] = {
        {"next on the last path", {3}, true, {"A", "B", "C", "D"}, {3}},
        {"previous on the first path", {0}, false, {"A", "B", "C", "D"}, {0}},
        {"next on a middle path", {1}, true, {"A", "C", "B", "D"}, {2}},
        {"previous on a middle path", {2}, false, {"A", "C", "B", "D"}, {1}},
        {"next on paths apart", {0, 2}, true, {"B", "A", "C", "D"}, {1, 2}},
        {"previous on paths apart", {1, 3}, false, {"B", "D", "A", "C"}, {0, 1}},
        {"next on the last two", {2, 3}, true, {"A", "B", "C", "D"}, {2, 3}},
        {"nothing selected", {}, true, {"A", "B", "C", "D"}, {}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<plist::Dict> four{
            pathRecord("A", NSMakeRect(0, 0, 10, 10)), pathRecord("B", NSMakeRect(20, 0, 10, 10)),
            pathRecord("C", NSMakeRect(40, 0, 10, 10)), pathRecord("D", NSMakeRect(60, 0, 10, 10))};
        object.replacePaths(four);
        select(c.selected);
        if (c.next)
            object.moveNext();
        else
            object.movePrevious();
        EXPECT_EQ(namesOf(object.getPaths()), c.order);
        EXPECT_EQ(object.selectionIndexes(), c.selection);
    }
}

TEST_F(PathObjectTest, ReferenceImagesAreAddedAndDeletedOnTheSelectedPath) {
    PathRef p = draw("p", NSMakeRect(20, 20, 30, 25));
    ASSERT_EQ(entryCount(p->record), 1u);
    const std::vector<std::uint8_t> first = entryBytes(p->record, 0);

    // A further cut from the owner's current image appends; the first stays.
    owner.setImage(texturedImage(200, 160, 9));
    object.addImage();
    ASSERT_EQ(entryCount(p->record), 2u);
    EXPECT_EQ(entryBytes(p->record, 0), first);
    EXPECT_NE(entryBytes(p->record, 1), first);

    object.delImage(5); // beyond the list: nothing
    EXPECT_EQ(entryCount(p->record), 2u);
    object.delImage(0);
    ASSERT_EQ(entryCount(p->record), 1u);
    EXPECT_NE(entryBytes(p->record, 0), first);

    // Without a selection nothing is cut or deleted.
    select({});
    object.addImage();
    object.delImage(0);
    EXPECT_EQ(entryCount(p->record), 1u);
}

TEST_F(PathObjectTest, ReplaceImagePutsTheLastInPlaceAndAlwaysDropsTheLast) {
    PathRef p = draw("p", NSMakeRect(20, 20, 30, 25));
    owner.setImage(texturedImage(200, 160, 7));
    object.addImage();
    owner.setImage(texturedImage(200, 160, 13));
    object.addImage();
    ASSERT_EQ(entryCount(p->record), 3u);
    const auto e0 = entryBytes(p->record, 0), e1 = entryBytes(p->record, 1), e2 = entryBytes(p->record, 2);
    (*vimDatasDC(p->record, 1))[kPathModify] = 0;

    // The last index: that image is simply gone.
    object.replaceImage(2);
    ASSERT_EQ(entryCount(p->record), 2u);
    EXPECT_EQ(entryBytes(p->record, 0), e0);
    EXPECT_EQ(entryBytes(p->record, 1), e1);

    // Into place 1: it takes the last image and is marked modified; the preview stays.
    owner.setImage(texturedImage(200, 160, 21));
    object.addImage();
    const auto captured = entryBytes(p->record, 2);
    const plist::Value preview = p->record.at(kPathImage);
    object.replaceImage(1);
    ASSERT_EQ(entryCount(p->record), 2u);
    EXPECT_EQ(entryBytes(p->record, 1), captured);
    EXPECT_EQ(pathNumber(*vimDatasDC(p->record, 1), kPathModify), 1);
    EXPECT_EQ(p->record.at(kPathImage), preview);

    // Into place 0: the path's image becomes the full-size image of it.
    object.addImage();
    const auto again = entryBytes(p->record, 2);
    object.replaceImage(0);
    ASSERT_EQ(entryCount(p->record), 2u);
    EXPECT_EQ(entryBytes(p->record, 0), again);
    NSImagePtr full = pathImageOf(p->record.at(kPathImage));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->size().width, entrySize(p->record, 0).width);
    EXPECT_EQ(full->size().height, entrySize(p->record, 0).height);

    // Beyond the list: the last goes, nothing else changes.
    object.replaceImage(9);
    ASSERT_EQ(entryCount(p->record), 1u);
    EXPECT_EQ(entryBytes(p->record, 0), again);
}

TEST_F(PathObjectTest, Image180TurnsTheEntryByHalfATurn) {
    PathRef p = draw("p", NSMakeRect(20, 20, 30, 25));
    object.addImage();
    ASSERT_EQ(entryCount(p->record), 2u);
    const NSSize size = entrySize(p->record, 1);
    const long w = long(size.width), h = long(size.height);
    const std::uint32_t corner = entryPixel(p->record, 1, w - 1, h - 1);
    const std::uint32_t origin = entryPixel(p->record, 1, 0, 0);
    (*vimDatasDC(p->record, 1))[kPathModify] = 0;
    const plist::Value preview = p->record.at(kPathImage);

    object.image180(1);
    EXPECT_EQ(entryPixel(p->record, 1, 0, 0), corner);
    EXPECT_EQ(entryPixel(p->record, 1, w - 1, h - 1), origin);
    EXPECT_EQ(pathNumber(*vimDatasDC(p->record, 1), kPathModify), 0) << "modify is left as it was";
    EXPECT_EQ(p->record.at(kPathImage), preview);

    // Index 0 also gives the path's image, full size and turned.
    object.image180(0);
    NSImagePtr full = pathImageOf(p->record.at(kPathImage));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->size().width, entrySize(p->record, 0).width);

    const auto before = entryBytes(p->record, 1);
    object.image180(2); // beyond: nothing
    EXPECT_EQ(entryBytes(p->record, 1), before);
    EXPECT_EQ(entryCount(p->record), 2u);
}

TEST_F(PathObjectTest, RemoveSelectedPathsPutsThemOnThePasteboardAndUndoBringsThemBack) {
    draw("a", NSMakeRect(10, 10, 20, 20));
    draw("b", NSMakeRect(40, 10, 20, 20));
    draw("c", NSMakeRect(70, 10, 20, 20));
    select({0, 2});
    object.removeSelectedPaths();
    EXPECT_EQ(namesOf(object.getPaths()), std::vector<std::string>{"b"});

    auto bytes = generalPathPasteboard().dataForType(kMyPathType);
    ASSERT_TRUE(bytes.has_value());
    auto records = unarchivePathRecords(*bytes);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ(nameOf((*records)[0]), "a");
    EXPECT_EQ(nameOf((*records)[1]), "c");

    object.commands().undo();
    EXPECT_EQ(object.count(), 3u);
    std::vector<std::string> names = namesOf(object.getPaths());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));

    // Nothing selected: nothing cut, the pasteboard keeps what it had.
    select({});
    object.trashAction();
    EXPECT_EQ(object.count(), 3u);
}

TEST_F(PathObjectTest, TheToolNotificationSwitchesTheEditableView) {
    PathImageView* editable = object.editableView();
    ASSERT_NE(editable, nullptr);
    object.setTool(kPathViewToolOval);
    EXPECT_EQ(editable->tool(), kPathViewToolOval);

    cocoa::NotificationCenter::defaultCenter().post(kPathChangeToolNotification,
                                                    plist::Dict{{kPathChangeToolKey, kPathViewToolRect}});
    EXPECT_EQ(object.tool(), kPathViewToolRect);
    EXPECT_EQ(editable->tool(), kPathViewToolRect);

    // As the editor posts it.
    object.commands().notifyPathChangeTool(kPathViewToolLine);
    EXPECT_EQ(editable->tool(), kPathViewToolLine);

    // The hide-paths switch reaches every view over the owner.
    object.setHidePath(1);
    for (PathImageView* view : object.subViews()) EXPECT_EQ(view->hidePath(), 1);
    object.setHidePath(0);
}

TEST_F(PathObjectTest, AControllerThatGoesLeavesItsViewsAndTheNotificationsAlone) {
    auto other = std::make_unique<PathObject>(&owner, &list);
    other->awakeFromNib();
    std::vector<PathImageView*> views = other->subViews();
    ASSERT_EQ(views.size(), 2u);
    other.reset();
    EXPECT_EQ(views[1]->pathController(), nullptr);
    // A tool notification after it has gone reaches only the living controller.
    cocoa::NotificationCenter::defaultCenter().post(kPathChangeToolNotification,
                                                    plist::Dict{{kPathChangeToolKey, kPathViewToolOval}});
    EXPECT_EQ(object.tool(), kPathViewToolOval);
    EXPECT_NE(views[1]->tool(), kPathViewToolOval);
    delete views[0];
    delete views[1];
    EXPECT_EQ(object.subViews().size(), 2u);
}

TEST_F(PathObjectTest, ADrawnPathIsCutFromTheOwnersImageAndAnnouncedThroughTheCentre) {
    auto& centre = cocoa::NotificationCenter::defaultCenter();
    std::vector<std::string> heard;
    int firstImage = -1;
    const auto selection = centre.addObserver(kPathSelectionChangeNotification,
                                              [&](const plist::Value&) { heard.push_back("selection"); });
    const auto modify = centre.addObserver(kPathModifyChangeNotification, [&](const plist::Value& info) {
        heard.push_back("modify");
        firstImage = int(info.find(kFirstImageKey)->number().value_or(-1));
    });

    QWidget* view = object.editableView();
    sendMouse(view, QEvent::MouseButtonPress, QPointF(40, 40), Qt::LeftButton);
    clock.advanceSeconds(0.3);
    sendMouse(view, QEvent::MouseMove, QPointF(100, 90), Qt::LeftButton);
    clock.advanceSeconds(0.2);
    sendMouse(view, QEvent::MouseButtonRelease, QPointF(100, 90), Qt::NoButton);

    ASSERT_EQ(object.count(), 1u);
    PathRef p = object.getSelectedPath();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(entryCount(p->record), 1u) << "the first reference image is cut from the owner's image";
    // The press on empty ground clears the selection and the new path selects itself; the cut is
    // heard only once the run loop has turned.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "selection");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "modify"), 0);
    clock.advanceSeconds(kPathModifyDelaySeconds);
    runloop::RunLoop::main().fireDueTimers();
    EXPECT_EQ(heard.back(), "modify");
    EXPECT_EQ(firstImage, 1);

    // Undo of the drawing takes the path away again.
    object.commands().undo();
    EXPECT_EQ(object.count(), 0u);
    centre.removeObserver(selection);
    centre.removeObserver(modify);
}

// ---- The test window ----

QAbstractButton* tagged(QWidget* window, int tag) {
    for (auto* b : window->findChildren<QAbstractButton*>())
        if (b->property("tag").toInt() == tag) return b;
    return nullptr;
}

QAction* menuAction(QWidget* window, const char* action) {
    for (QAction* a : window->findChildren<QAction*>())
        if (a->objectName() == action) return a;
    return nullptr;
}

TEST(TestWindow, TheTemplateWindowOpensWithItsControllerAndControls) {
    test::ensureApplication();
    EXPECT_EQ(OpenTestWindow(), 0);
    TestWin* win = TestWin::sharedObject();
    ASSERT_EQ(win, TestWin::sharedObject());
    ASSERT_NE(win->window(), nullptr);
    EXPECT_TRUE(win->window()->isVisible());
    PathObject* object = win->pathObject();
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->editableView(), nullptr);
    EXPECT_EQ(object->ownerView()->window(), win->window());

    // The tool buttons set the controller's tool, and a tool notification checks the button.
    tagged(win->window(), kTemplateToolTagBase + kPathViewToolOval)->click();
    EXPECT_EQ(object->tool(), kPathViewToolOval);
    EXPECT_EQ(object->editableView()->tool(), kPathViewToolOval);
    object->commands().notifyPathChangeTool(kPathViewToolRect);
    EXPECT_TRUE(tagged(win->window(), kTemplateToolTagBase + kPathViewToolRect)->isChecked());

    static_cast<QCheckBox*>(tagged(win->window(), kTemplateHidePathTag))->setChecked(true);
    EXPECT_EQ(object->hidePath(), 1);
    static_cast<QCheckBox*>(tagged(win->window(), kTemplateHidePathTag))->setChecked(false);

    // The menu items run the commands as the validation allows.
    const std::vector<plist::Dict> two{pathRecord("a", NSMakeRect(10, 10, 20, 20)),
                                       pathRecord("b", NSMakeRect(50, 50, 20, 20))};
    object->replacePaths(two);
    object->pathArray()->setSelectionIndexes({});
    menuAction(win->window(), kActionCut)->trigger(); // nothing selected: refused
    EXPECT_EQ(object->count(), 2u);
    menuAction(win->window(), kActionSelectAll)->trigger();
    menuAction(win->window(), kActionCut)->trigger();
    EXPECT_EQ(object->count(), 0u);
    menuAction(win->window(), kActionUndo)->trigger();
    EXPECT_EQ(object->count(), 2u);

    // An opening menu shows what the validation allows: nothing to save in an empty list.
    object->removeAllPaths();
    object->undoManager().removeAllActions();
    for (QMenu* menu : win->window()->findChildren<QMenu*>()) QMetaObject::invokeMethod(menu, "aboutToShow");
    EXPECT_FALSE(menuAction(win->window(), kActionSaveDocument)->isEnabled());
    EXPECT_FALSE(menuAction(win->window(), kActionUndo)->isEnabled());
    EXPECT_TRUE(menuAction(win->window(), kActionOpenDocument)->isEnabled());
    for (QMenu* menu : win->window()->findChildren<QMenu*>()) QMetaObject::invokeMethod(menu, "aboutToHide");
    win->window()->hide();
}

} // namespace
} // namespace q7n::stampkinds
