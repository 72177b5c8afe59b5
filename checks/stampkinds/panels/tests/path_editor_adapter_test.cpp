// The stamp kinds' path editor seen through the abstract editor a lower window embeds, headless:
// the records go in and come out as copies while pathAt reaches the live one; the shown image's
// rectangle; the reference images of the selected path; the listener hearing this editor's own
// notifications only, with the pointer in global coordinates; and the view and the editor going
// in either order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "checks/stampkinds/panels/path_editor_adapter.h"
#include "checks/stampkinds/panels/path_image_view.h"
#include "checks/stampkinds/panels/path_object.h"
#include "checks/stampkinds/panels/tests/path_test_support.h"
#include "checks/stampkinds/path_commands.h"
#include "checks/stampkinds/path_record.h"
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

// A textured ARGB image of its own pixels.
struct TexturedBuffer {
    std::vector<std::uint8_t> pixels;
    vImage_Buffer buffer{};
    TexturedBuffer(long w, long h, int seed) : pixels(std::size_t(w * h * 4)) {
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                std::uint8_t* p = &pixels[std::size_t((y * w + x) * 4)];
                p[0] = 255, p[1] = std::uint8_t(x * 7 + y + seed), p[2] = std::uint8_t(y * 5 + seed * 3),
                p[3] = std::uint8_t((x ^ y) + seed * 11);
            }
        buffer = vImage_Buffer{pixels.data(), vImagePixelCount(h), vImagePixelCount(w), std::size_t(w * 4)};
    }
};

std::string nameIn(const plist::Value& record) {
    const plist::Dict* d = record.dict();
    auto it = d ? d->find(kName) : plist::Dict::const_iterator();
    return d && it != d->end() && it->second.string() ? *it->second.string() : std::string();
}

struct Heard {
    std::string name;
    plist::Dict info;
};

// An editor placed in a shown host window, as the lead editor places it.
struct AdapterTest : ::testing::Test {
    static void SetUpTestSuite() { test::ensureApplication(); }
    void SetUp() override {
        host.resize(320, 260);
        editor = std::make_unique<PathEditorAdapter>(&host);
        editor->view()->setGeometry(10, 20, 300, 216);
        host.show();
        editor->setListener([this](const std::string& name, const plist::Dict& info) {
            heard.push_back({name, info});
        });
    }
    QWidget* editable() const { return editor->pathObject()->editableView(); }
    // A path dragged out with the mouse over the editor's image: selected, its first reference
    // image cut.
    void drawPath(PathEditorAdapter& on, QPointF from, QPointF to) {
        QWidget* view = on.pathObject()->editableView();
        sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
        clock.advanceSeconds(0.3);
        sendMouse(view, QEvent::MouseMove, to, Qt::LeftButton);
        clock.advanceSeconds(0.2);
        sendMouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    void turnRunLoop() {
        clock.advanceSeconds(kPathModifyDelaySeconds);
        runloop::RunLoop::main().fireDueTimers();
    }
    std::vector<std::string> heardNames() const {
        std::vector<std::string> out;
        for (const Heard& h : heard) out.push_back(h.name);
        return out;
    }

    test::FakeClock clock;
    QWidget host;
    std::unique_ptr<PathEditorAdapter> editor;
    std::vector<Heard> heard;
};

TEST_F(AdapterTest, RecordsGoInAndComeOutAsCopiesWhilePathAtReachesTheLiveOne) {
    plist::Array records{pathRecord("a", NSMakeRect(10, 10, 20, 20)), plist::Value(3),
                         pathRecord("b", NSMakeRect(50, 50, 20, 20))};
    ASSERT_TRUE(editor->setPaths(records));
    ASSERT_EQ(editor->count(), 2u) << "what is no record is no path";
    EXPECT_TRUE(editor->selectionIndexes().empty()) << "paths set by the host come unselected";

    plist::Array copies = editor->getPaths();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(nameIn(copies[0]), "a");
    EXPECT_EQ(nameIn(copies[1]), "b");
    (*copies[0].dict())[kName] = std::string("changed copy");
    EXPECT_EQ(nameIn(editor->getPaths()[0]), "a") << "a copy handed out never changes the editor";

    plist::Dict* live = editor->pathAt(1);
    ASSERT_NE(live, nullptr);
    (*live)[kName] = std::string("edited");
    editor->pathsEdited();
    EXPECT_EQ(nameIn(editor->getPaths()[1]), "edited");
    EXPECT_EQ(editor->pathAt(2), nullptr);

    editor->setSelectionIndexes({1, 7});
    EXPECT_EQ(editor->selectionIndexes(), std::vector<std::size_t>{1});
    // Further paths come after those there are.
    ASSERT_TRUE(editor->setPaths(plist::Array{pathRecord("c", NSMakeRect(0, 0, 5, 5))}));
    EXPECT_EQ(nameIn(editor->getPaths()[2]), "c");
    editor->removeAllPaths();
    EXPECT_EQ(editor->count(), 0u);
    EXPECT_TRUE(editor->getPaths().empty());
}

TEST_F(AdapterTest, TheShownImageIsFittedIntoTheViewInsetByEight) {
    EXPECT_TRUE(editor->shownImageRect().isEmpty()) << "no image, no rectangle";
    // A 2:1 image in a 300 x 216 view: the inset frame is 284 x 200, so the width governs.
    TexturedBuffer wide(200, 100, 1);
    editor->setImage(&wide.buffer, ui::kPathEditorCurrentImage);
    EXPECT_TRUE(editor->hasImage(ui::kPathEditorCurrentImage));
    EXPECT_FALSE(editor->hasImage(ui::kPathEditorOverlay0));
    EXPECT_EQ(editor->shownImageRect(), QRect(8, 37, 284, 142));
    // A tall one: the height governs and the picture is centred across.
    TexturedBuffer tall(50, 100, 2);
    editor->setImage(&tall.buffer, ui::kPathEditorCurrentImage);
    EXPECT_EQ(editor->shownImageRect(), QRect(100, 8, 100, 200));

    editor->setImage(&wide.buffer, ui::kPathEditorOverlay0);
    EXPECT_TRUE(editor->hasImage(ui::kPathEditorOverlay0));
    editor->setImage(nullptr, ui::kPathEditorOverlay0);
    editor->setImage(nullptr, ui::kPathEditorCurrentImage);
    EXPECT_FALSE(editor->hasImage(ui::kPathEditorOverlay0));
    EXPECT_FALSE(editor->hasImage(ui::kPathEditorCurrentImage));
    EXPECT_TRUE(editor->shownImageRect().isEmpty());
}

TEST_F(AdapterTest, ReferenceImagesOfTheSelectedPathAreAddedAndDeleted) {
    TexturedBuffer image(200, 100, 3);
    editor->setImage(&image.buffer, ui::kPathEditorCurrentImage);
    drawPath(*editor, QPointF(60, 60), QPointF(140, 120));
    ASSERT_EQ(editor->count(), 1u);
    ASSERT_EQ(editor->selectionIndexes(), std::vector<std::size_t>{0});
    plist::Dict* path = editor->pathAt(0);
    ASSERT_EQ(entryCount(*path), 1u) << "drawing cuts the first reference image";

    editor->addImage();
    editor->addImage();
    EXPECT_EQ(entryCount(*path), 3u);
    editor->delImage(0);
    EXPECT_EQ(entryCount(*path), 2u);
    editor->replaceImage(0);
    EXPECT_EQ(entryCount(*path), 1u) << "the newest takes the place of the first";

    // Nothing is selected: nothing changes.
    editor->setSelectionIndexes({});
    editor->addImage();
    editor->delImage(0);
    EXPECT_EQ(entryCount(*editor->pathAt(0)), 1u);
}

TEST_F(AdapterTest, TheListenerHearsThisEditorsNotificationsOnly) {
    TexturedBuffer image(200, 100, 4);
    editor->setImage(&image.buffer, ui::kPathEditorCurrentImage);
    QWidget otherHost;
    PathEditorAdapter other(&otherHost);
    other.view()->setGeometry(0, 0, 300, 216);
    otherHost.show();
    other.setImage(&image.buffer, ui::kPathEditorCurrentImage);
    // Every observer of the centre still hears both editors.
    auto& centre = cocoa::NotificationCenter::defaultCenter();
    int centreHeard = 0;
    const auto token =
        centre.addObserver(kPathSelectionChangeNotification, [&](const plist::Value&) { ++centreHeard; });

    drawPath(other, QPointF(60, 60), QPointF(140, 120));
    turnRunLoop();
    EXPECT_GT(centreHeard, 0);
    EXPECT_TRUE(heard.empty()) << "another path editor's notifications are not this editor's";

    centreHeard = 0;
    drawPath(*editor, QPointF(60, 60), QPointF(140, 120));
    EXPECT_GT(centreHeard, 0);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().name, kPathSelectionChangeNotification);
    turnRunLoop();
    EXPECT_EQ(heard.back().name, kPathModifyChangeNotification);
    EXPECT_EQ(pathNumber(heard.back().info, kFirstImageKey), 1) << "the first reference image was cut";

    // A double click on the trap is announced as a selection change of two clicks, though the
    // second click changes nothing; a single click says one.
    const QPointF inside(100, 90);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        clock.advanceSeconds(0.05);
        sendMouse(editable(), type, inside,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
    }
    ASSERT_EQ(editor->selectionIndexes(), std::vector<std::size_t>{0});
    ASSERT_EQ(heard.back().name, kPathSelectionChangeNotification);
    EXPECT_EQ(pathNumber(heard.back().info, ui::kPathEditorClickCountKey), 2);
    sendMouse(editable(), QEvent::MouseButtonPress, QPointF(250, 200), Qt::LeftButton);
    sendMouse(editable(), QEvent::MouseButtonRelease, QPointF(250, 200), Qt::NoButton);
    EXPECT_TRUE(editor->selectionIndexes().empty());
    ASSERT_EQ(heard.back().name, kPathSelectionChangeNotification);
    EXPECT_EQ(pathNumber(heard.back().info, ui::kPathEditorClickCountKey), 1);

    // The pointer arrives where it is on the screen.
    const QPointF at(30, 40);
    sendMouse(editable(), QEvent::MouseMove, at, Qt::NoButton);
    ASSERT_EQ(heard.back().name, kMouseMovedNotification);
    const std::optional<NSPoint> loc = pathPointValue(heard.back().info, kMouseLocKey);
    ASSERT_TRUE(loc.has_value());
    const QPoint global = editable()->mapToGlobal(at.toPoint());
    EXPECT_EQ(QPoint(int(loc->x), int(loc->y)), global);

    // An empty listener hears nothing further.
    editor->setListener({});
    const std::size_t before = heard.size();
    sendMouse(editable(), QEvent::MouseMove, QPointF(50, 50), Qt::NoButton);
    EXPECT_EQ(heard.size(), before);
    centre.removeObserver(token);
}

TEST_F(AdapterTest, TheViewAndTheEditorMayGoInEitherOrder) {
    // The host's widget tree takes the view first: the editor answers as one without a list.
    ASSERT_TRUE(editor->setPaths(plist::Array{pathRecord("a", NSMakeRect(10, 10, 20, 20))}));
    delete editor->view();
    EXPECT_EQ(editor->view(), nullptr);
    EXPECT_EQ(editor->pathObject(), nullptr);
    EXPECT_EQ(editor->count(), 0u);
    EXPECT_FALSE(editor->setPaths(plist::Array{pathRecord("b", NSMakeRect(10, 10, 20, 20))}));
    EXPECT_EQ(editor->pathAt(0), nullptr);
    EXPECT_TRUE(editor->shownImageRect().isEmpty());
    TexturedBuffer image(20, 20, 5);
    editor->setImage(&image.buffer, ui::kPathEditorCurrentImage);
    editor->addImage();
    editor->pathsEdited();
    editor.reset();

    // The editor goes first, with a cut still to be announced: its view goes with it, and the
    // announcement never comes.
    auto second = std::make_unique<PathEditorAdapter>(&host);
    second->view()->setGeometry(0, 0, 300, 216);
    second->view()->show();
    second->setImage(&image.buffer, ui::kPathEditorCurrentImage);
    QPointer<QWidget> view = second->view();
    second->setListener([this](const std::string& name, const plist::Dict& info) {
        heard.push_back({name, info});
    });
    drawPath(*second, QPointF(60, 60), QPointF(140, 120));
    heard.clear();
    second.reset();
    EXPECT_TRUE(view.isNull());
    turnRunLoop();
    EXPECT_TRUE(heard.empty());
}

} // namespace
} // namespace q7n::stampkinds
