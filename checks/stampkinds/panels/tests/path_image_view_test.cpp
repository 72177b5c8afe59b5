// The path image view driven as the user drives it: mouse presses, drags and releases on the
// editable view over a generated image, the time between them set on the fake clock, and the
// resize question answered by a scripted operator. What is checked is the path list and its undo.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "checks/stampkinds/panels/path_image_view.h"
#include "checks/stampkinds/path_commands.h"
#include "checks/stampkinds/path_record.h"
#include "checks/stampkinds/path_view_geometry.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/system/run_loop.h"
#include "platform/system/tests/scripted_presenter.h"
#include "platform/system/user_defaults.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::stampkinds {
namespace {

// A 100 × 100 A, R, G, B picture with some texture, so that cuts have something to hold.
NSImagePtr viewTestImage() {
    auto rep = NSBitmapImageRep::make(100, 100, 4, NSBitmapFormatAlphaFirst);
    for (long y = 0; y < 100; ++y)
        for (long x = 0; x < 100; ++x) {
            std::uint8_t* p = rep->row(y) + x * 4;
            p[0] = 255, p[1] = std::uint8_t(x * 5), p[2] = std::uint8_t(y * 3), p[3] = std::uint8_t(x ^ y);
        }
    auto image = std::make_shared<NSImage>(NSSize{100, 100});
    image->addRepresentation(rep);
    return image;
}

NSRect rectOfPath(const PathRef& p) {
    return pathRectValue(p->record, kPathRect).value_or(NSRect{});
}

void expectLogical(NSRect r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.origin.x, x, 1e-3);
    EXPECT_NEAR(r.origin.y, y, 1e-3);
    EXPECT_NEAR(r.size.width, w, 1e-3);
    EXPECT_NEAR(r.size.height, h, 1e-3);
}

// The pair over a 200 × 200 owner showing the 100 × 100 picture: one logical unit is two view
// units, view (0, 0) the image's lower-left corner.
struct PathViewFixture : ::testing::Test {
    PathViewFixture() : commands(&list, &undo, nullptr), presenter(clock) {
        test::ensureApplication();
        owner = std::make_unique<PathOwnerView>();
        owner->resize(200, 200);
        owner->setImage(viewTestImage());
        PathEditorHost host;
        host.ownerImage = [this] { return owner->image(); };
        commands.setHost(std::move(host));
        views = PathImageView::addPathImageView(owner.get(), &commands);
        view = views.at(1);
    }

    void mouse(QEvent::Type type, NSPoint p, Qt::KeyboardModifiers mods, Qt::MouseButtons held) {
        const QPointF local = view->widgetPoint(p);
        QMouseEvent e(type, local, view->mapToGlobal(local), Qt::LeftButton, held, mods);
        QCoreApplication::sendEvent(view, &e);
    }
    void press(NSPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, p, mods, Qt::LeftButton);
    }
    void drag(NSPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        mouse(QEvent::MouseMove, p, mods, Qt::LeftButton);
    }
    void release(NSPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        mouse(QEvent::MouseButtonRelease, p, mods, Qt::NoButton);
    }
    // A whole gesture: press, drag in a few steps, wait, release.
    void gesture(NSPoint from, NSPoint to, double seconds, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        press(from, mods);
        for (int i = 1; i <= 4; ++i)
            drag({from.x + (to.x - from.x) * float(i) / 4, from.y + (to.y - from.y) * float(i) / 4}, mods);
        clock.advanceSeconds(seconds);
        release(to, mods);
    }
    void wheel(int angle) {
        QWheelEvent e(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, angle),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &e);
    }
    PathRef add(plist::Dict record) {
        PathRef p = makePathItem(std::move(record));
        commands.AddPath(p);
        return p;
    }

    test::TempRoot root;
    test::FakeClock clock;
    PathList list;
    PathUndoStack undo;
    PathCommands commands;
    test::ScriptedOperator presenter;
    std::unique_ptr<PathOwnerView> owner;
    std::vector<PathImageView*> views;
    PathImageView* view = nullptr;
};

TEST_F(PathViewFixture, ThePairLiesOverTheOwnerWithTheEditableViewOnTop) {
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0]->itemForView(), 0);
    EXPECT_FALSE(views[0]->isEditable());
    EXPECT_EQ(view->itemForView(), 1);
    EXPECT_TRUE(view->isEditable());
    EXPECT_EQ(view->pathController(), &commands);
    EXPECT_TRUE(PathImageView::addPathImageView(nullptr, &commands).empty());
    owner->show(); // a hidden widget hears of its new size only when shown
    owner->resize(300, 240);
    EXPECT_EQ(view->size(), QSize(300, 240));
    EXPECT_EQ(views[0]->size(), QSize(300, 240));
}

TEST_F(PathViewFixture, OnlyAHeldDrawingOfMoreThanThreeUnitsMakesAPath) {
    gesture({20, 20}, {80, 60}, 0.15); // a quick click-drag
    EXPECT_TRUE(list.empty());
    gesture({20, 20}, {23, 23}, 0.5); // 3 view units
    EXPECT_TRUE(list.empty());
    view->setTool(kPathViewToolFrame); // the selection frame never draws
    gesture({20, 20}, {80, 60}, 0.5);
    EXPECT_TRUE(list.empty());

    view->setTool(kPathViewToolRect);
    gesture({20, 20}, {80, 60}, 0.3);
    ASSERT_EQ(list.count(), 1u);
    const PathRef drawn = list.arrangedObjects()[0];
    expectLogical(rectOfPath(drawn), 10, 10, 30, 20);
    EXPECT_EQ(pathNumber(drawn->record, kPathSearch), kPathDefaultSearch);
    EXPECT_NE(vimDatasDC(drawn->record, 0), nullptr); // its first reference was cut
    commands.undo();
    EXPECT_TRUE(list.empty());

    view->setTool(kPathViewToolOval); // a circle about the press
    gesture({100, 100}, {100, 120}, 0.3);
    ASSERT_EQ(list.count(), 1u);
    expectLogical(rectOfPath(list.arrangedObjects()[0]), 40, 40, 20, 20);
    EXPECT_EQ(pathNumber(list.arrangedObjects()[0]->record, kPathTool), kPathToolOval);
}

TEST_F(PathViewFixture, AClickInTwoOverlappingPathsGrabsTheSmaller) {
    PathRef small = add(drawnPathRecord(NSMakeRect(30, 30, 10, 10), kPathToolRect));
    PathRef big = add(drawnPathRecord(NSMakeRect(10, 10, 60, 60), kPathToolRect));
    press({70, 70});
    EXPECT_EQ(view->selectedPath(), small);
    EXPECT_TRUE(list.isSelected(small.get()));
    EXPECT_FALSE(list.isSelected(big.get()));
    clock.advanceSeconds(0.3);
    release({70, 70});
    // A path whose check is switched off is not taken by such a click.
    small->record[kPathMatchLimit] = -1.0;
    press({70, 70});
    EXPECT_EQ(view->selectedPath(), nullptr);
    release({70, 70});
}

TEST_F(PathViewFixture, ControlClickRemovesAVertexButATriangleKeepsThree) {
    plist::Dict tri = drawnPathRecord(NSRect{}, kPathToolRect);
    const std::vector<NSPoint> three{{20, 20}, {60, 20}, {40, 60}};
    tri[kPathPoints] = pathPointsData(three);
    MakePolyBox(tri);
    PathRef triangle = add(tri);
    press({40, 40}, Qt::ControlModifier); // vertex 0
    clock.advanceSeconds(0.3);
    release({40, 40}, Qt::ControlModifier);
    EXPECT_EQ(PolyPoints(triangle->record), 3);
    expectLogical(rectOfPath(triangle), 20, 20, 40, 40);

    // A fourth vertex added on the bottom edge with the control key, then taken away again.
    press({80, 41}, Qt::ControlModifier);
    release({80, 41}, Qt::ControlModifier);
    ASSERT_EQ(PolyPoints(triangle->record), 4);
    EXPECT_NEAR(pathPointsOf(triangle->record)[1].x, 40, 1e-3);
    press({80, 41}, Qt::ControlModifier); // now on vertex 1
    release({80, 41}, Qt::ControlModifier);
    EXPECT_EQ(PolyPoints(triangle->record), 3);
    commands.undo(); // the removal
    EXPECT_EQ(PolyPoints(triangle->record), 4);
}

TEST_F(PathViewFixture, ControlDragOfACornerMakesAFourPointPolygon) {
    PathRef path = add(drawnPathRecord(NSMakeRect(20, 20, 40, 40), kPathToolRect)); // view (40, 40, 80, 80)
    presenter.answer(0);                                                            // OK to the question
    gesture({120, 120}, {140, 130}, 0.3, Qt::ControlModifier);                      // the top-right corner
    ASSERT_EQ(presenter.shown.size(), 1u);
    const std::vector<NSPoint> points = pathPointsOf(path->record);
    ASSERT_EQ(points.size(), 4u);
    // Top-left, top-right (moved), bottom-right, bottom-left.
    EXPECT_NEAR(points[0].x, 20, 1e-3);
    EXPECT_NEAR(points[0].y, 60, 1e-3);
    EXPECT_NEAR(points[1].x, 70, 1e-3);
    EXPECT_NEAR(points[1].y, 65, 1e-3);
    EXPECT_NEAR(points[2].x, 60, 1e-3);
    EXPECT_NEAR(points[2].y, 20, 1e-3);
    expectLogical(rectOfPath(path), 20, 20, 50, 45);
    // A new reference was cut for the new shape.
    ASSERT_NE(vimDatasDC(path->record, 0), nullptr);
    EXPECT_EQ(pathSizeValue(path->record, kPathImSize)->width, 50);
}

TEST_F(PathViewFixture, CancelOnTheResizeQuestionLeavesThePath) {
    PathRef path = add(drawnPathRecord(NSMakeRect(20, 20, 40, 40), kPathToolRect));
    const plist::Dict before = path->record;
    presenter.answer(1);                // Cancel
    gesture({120, 40}, {150, 20}, 0.3); // the bottom-right handle outwards
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].buttons.size(), 2u);
    EXPECT_EQ(path->record, before);
    EXPECT_FALSE(undo.canUndo());

    presenter.answer(0); // OK: the new size, its reference images dropped and cut again
    gesture({120, 40}, {150, 20}, 0.3);
    expectLogical(rectOfPath(path), 20, 10, 55, 50);
    EXPECT_EQ(pathSizeValue(path->record, kPathImSize)->width, 55);
    EXPECT_EQ(vimDatasDC(path->record, 1), nullptr);
    commands.undo();
    expectLogical(rectOfPath(path), 20, 20, 40, 40);
}

TEST_F(PathViewFixture, ADragOutOfTheImageDeletesAndUndoRestores) {
    PathRef keep = add(drawnPathRecord(NSMakeRect(70, 70, 10, 10), kPathToolRect));
    PathRef path = add(drawnPathRecord(NSMakeRect(20, 20, 20, 20), kPathToolRect)); // view (40, 40, 40, 40)
    press({60, 60});
    drag({0, 60});
    EXPECT_EQ(view->pathCursor(), PathCursor::Arrow); // still partly inside
    drag({-200, -200});
    EXPECT_EQ(view->pathCursor(), PathCursor::Vanish);
    clock.advanceSeconds(0.5);
    release({-200, -200});
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(list.arrangedObjects()[0], keep);
    commands.undo();
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list.arrangedObjects()[1], path);
    expectLogical(rectOfPath(path), 20, 20, 20, 20);
}

TEST_F(PathViewFixture, ThePathVanishesWithAPuffAtThePointerThatGoesAway) {
    add(drawnPathRecord(NSMakeRect(20, 20, 20, 20), kPathToolRect));
    EXPECT_TRUE(view->findChildren<PathVanishAnimation*>().empty());
    press({60, 60});
    drag({-200, -200});
    clock.advanceSeconds(0.5);
    release({-200, -200});
    ASSERT_EQ(list.count(), 0u);
    const auto puffs = view->findChildren<PathVanishAnimation*>();
    ASSERT_EQ(puffs.size(), 1);
    const PathVanishAnimation* puff = puffs[0];
    EXPECT_TRUE(puff->isWindow());
    EXPECT_TRUE(puff->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(puff->size(), QSize(kPathVanishSize, kPathVanishSize));
    const QPoint pointer = view->mapToGlobal(view->widgetPoint({-200, -200})).toPoint();
    EXPECT_EQ(puff->geometry().topLeft(), pointer - QPoint(kPathVanishSize / 2, kPathVanishSize / 2));
    // It runs on the main run loop's timers: not gone before its time, gone after it.
    for (int i = 1; i < kPathVanishFrames; ++i) {
        clock.advanceSeconds(kPathVanishSeconds / kPathVanishFrames);
        runloop::RunLoop::main().fireDueTimers();
    }
    EXPECT_EQ(view->findChildren<PathVanishAnimation*>().size(), 1);
    clock.advanceSeconds(kPathVanishSeconds / kPathVanishFrames);
    runloop::RunLoop::main().fireDueTimers();
    EXPECT_TRUE(view->findChildren<PathVanishAnimation*>().empty());
    // A drag that stays inside the image shows none.
    add(drawnPathRecord(NSMakeRect(20, 20, 20, 20), kPathToolRect));
    gesture({60, 60}, {80, 80}, 0.5);
    EXPECT_TRUE(view->findChildren<PathVanishAnimation*>().empty());
}

TEST_F(PathViewFixture, PathsCastAShadowDownAndToTheRight) {
    // Rectangle at view (40, 40, 80, 80): on the widget its bottom edge lies at y = 160 and its
    // top edge at y = 80. Probe beside the edges' middles, away from the handles.
    const QPoint below(60, 164), above(60, 75), right(124, 120), left(34, 120);
    const QImage before = owner->grab().toImage();
    add(drawnPathRecord(NSMakeRect(20, 20, 40, 40), kPathToolRect));
    list.setSelectionIndexes({});
    const QImage after = owner->grab().toImage();
    const auto darker = [&](QPoint p) {
        const QColor b = before.pixelColor(p), a = after.pixelColor(p);
        return a.red() + a.green() + a.blue() < b.red() + b.green() + b.blue();
    };
    EXPECT_TRUE(darker(below));
    EXPECT_TRUE(darker(right));
    EXPECT_EQ(before.pixelColor(above), after.pixelColor(above));
    EXPECT_EQ(before.pixelColor(left), after.pixelColor(left));
}

TEST_F(PathViewFixture, SelectedPathsFollowADragAndUndoTogether) {
    PathRef a = add(drawnPathRecord(NSMakeRect(10, 10, 10, 10), kPathToolRect));
    PathRef b = add(drawnPathRecord(NSMakeRect(50, 50, 10, 10), kPathToolRect));
    commands.SelectedPath(a);
    press({110, 110}, Qt::ShiftModifier); // b joins the selection
    release({110, 110}, Qt::ShiftModifier);
    ASSERT_EQ(list.selectedObjects().size(), 2u);
    press({30, 30});
    drag({50, 40});
    // Both follow while the drag goes on.
    expectLogical(rectOfPath(a), 20, 15, 10, 10);
    expectLogical(rectOfPath(b), 60, 55, 10, 10);
    clock.advanceSeconds(0.3);
    release({50, 40});
    expectLogical(rectOfPath(a), 20, 15, 10, 10);
    expectLogical(rectOfPath(b), 60, 55, 10, 10);
    commands.undo();
    expectLogical(rectOfPath(a), 10, 10, 10, 10);
    expectLogical(rectOfPath(b), 50, 50, 10, 10);

    // The arrow keys move the selection by one view unit.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &right);
    expectLogical(rectOfPath(a), 10.5f, 10, 10, 10);
    expectLogical(rectOfPath(b), 50.5f, 50, 10, 10);
}

TEST_F(PathViewFixture, OptionDragDuplicatesAndAShortOneTakesThemBack) {
    PathRef a = add(drawnPathRecord(NSMakeRect(10, 10, 10, 10), kPathToolRect));
    press({30, 30}, Qt::AltModifier);
    EXPECT_EQ(view->dragging(), kPathDragDuplicates);
    EXPECT_EQ(list.count(), 2u);
    clock.advanceSeconds(0.3);
    release({31, 31}, Qt::AltModifier);
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(list.arrangedObjects()[0], a);

    gesture({30, 30}, {70, 30}, 0.3, Qt::AltModifier);
    ASSERT_EQ(list.count(), 2u);
    const PathRef copy = list.arrangedObjects()[1];
    expectLogical(rectOfPath(a), 10, 10, 10, 10);
    expectLogical(rectOfPath(copy), 30, 10, 10, 10);
    EXPECT_EQ(pathNumber(copy->record, kPathIsCopyPath), 0);
    commands.undo();
    EXPECT_EQ(list.count(), 1u);
}

TEST_F(PathViewFixture, TheMagnifierHidesPathsOnEveryViewAndStopsAtItsLimits) {
    sharedMagnifier() = MagnifierState{};
    const QImage plain = owner->grab().toImage();
    wheel(120);
    EXPECT_EQ(views[0]->hidePath(), 1);
    EXPECT_EQ(view->hidePath(), 1);
    for (int i = 0; i < 40; ++i) wheel(120);
    EXPECT_FLOAT_EQ(sharedMagnifier().fraction, kMagnifierMinFraction);
    // The display view shows the enlarged part over the whole view.
    EXPECT_NE(owner->grab().toImage(), plain);
    // Presses go to the magnifier: no path is drawn.
    gesture({100, 100}, {150, 150}, 0.5);
    EXPECT_TRUE(list.empty());
    for (int i = 0; i < 40; ++i) wheel(-120);
    EXPECT_FLOAT_EQ(sharedMagnifier().fraction, kMagnifierMaxFraction);
    EXPECT_EQ(views[0]->hidePath(), 0);
    EXPECT_EQ(view->hidePath(), 0);
    // The close box at the top-left corner switches it off.
    wheel(120);
    press({4, 196});
    release({4, 196});
    EXPECT_EQ(view->hidePath(), 0);
    EXPECT_FLOAT_EQ(sharedMagnifier().fraction, kMagnifierMaxFraction);
}

TEST_F(PathViewFixture, DrawingShowsEveryKindOfPath) {
    plist::Dict tri = drawnPathRecord(NSRect{}, kPathToolRect);
    const std::vector<NSPoint> three{{20, 20}, {60, 20}, {40, 60}};
    tri[kPathPoints] = pathPointsData(three);
    MakePolyBox(tri);
    add(tri);
    plist::Dict oval = drawnPathRecord(NSMakeRect(60, 60, 30, 30), kPathToolOval);
    oval[kPathOffPt] = pointValue({3, 2});
    oval[kPathNG] = 1;
    add(oval);
    const QImage before = owner->grab().toImage();
    press({20, 180});
    drag({60, 150});
    // The picture changes where the paths and the rubber band are drawn.
    const QImage during = owner->grab().toImage();
    EXPECT_NE(before, during);
    release({60, 150});
}

TEST_F(PathViewFixture, HoverAndModifierKeysShowWhatAPressWouldDo) {
    std::vector<int> tools;
    std::vector<int> movedHide;
    PathNotifications n;
    n.pathChangeTool = [&](int tool) { tools.push_back(tool); };
    n.mouseMoved = [&](NSPoint, int hide, NSRect) { movedHide.push_back(hide); };
    commands.setNotifications(std::move(n));
    add(drawnPathRecord(NSMakeRect(10, 10, 40, 40), kPathToolRect)); // view (20, 20, 80, 80)
    plist::Dict tri = drawnPathRecord(NSRect{}, kPathToolRect);
    const std::vector<NSPoint> three{{60, 60}, {90, 60}, {75, 90}};
    tri[kPathPoints] = pathPointsData(three);
    MakePolyBox(tri);
    add(tri);

    mouse(QEvent::MouseMove, {20, 100}, Qt::NoModifier, Qt::NoButton); // top-left corner
    EXPECT_EQ(view->pathCursor(), PathCursor::ResizeDiagonal135);
    EXPECT_EQ(view->rectAnchor(), kRectPartMinXMaxY);
    EXPECT_EQ(movedHide, (std::vector<int>{0}));
    mouse(QEvent::MouseMove, {150, 121}, Qt::NoModifier, Qt::NoButton); // the triangle's bottom edge
    EXPECT_EQ(view->pathCursor(), PathCursor::Crosshair);
    // As the window system reports them: the state before the key, which the toolkit turns over.
    QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &control);
    EXPECT_EQ(view->pathCursor(), PathCursor::ArrowPlus);
    EXPECT_EQ(view->rectAnchor(), kPathAnchorEdge);
    QKeyEvent controlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    QCoreApplication::sendEvent(view, &controlUp);
    EXPECT_EQ(view->pathCursor(), PathCursor::Crosshair);

    // The line tool pressed on empty ground, and the selection frame pressed on a path, ask for
    // the rectangle tool.
    view->setTool(kPathViewToolLine);
    press({190, 10});
    release({190, 10});
    view->setTool(kPathViewToolFrame);
    press({60, 60});
    release({60, 60});
    EXPECT_EQ(tools, (std::vector<int>{kPathViewToolRect, kPathViewToolRect}));
}

TEST_F(PathViewFixture, TheSelectionFrameSelectsThePathsInsideIt) {
    PathRef inside = add(drawnPathRecord(NSMakeRect(10, 10, 10, 10), kPathToolRect)); // view (20, 20, 20, 20)
    PathRef across = add(drawnPathRecord(NSMakeRect(30, 10, 40, 10), kPathToolRect)); // view (60, 20, 80, 20)
    PathRef outside =
        add(drawnPathRecord(NSMakeRect(80, 80, 10, 10), kPathToolRect)); // view (160, 160, 20, 20)
    commands.SelectedPath(outside);
    view->setTool(kPathViewToolFrame);
    press({10, 10});
    drag({100, 60});
    EXPECT_EQ(list.selectedObjects(), (std::vector<PathRef>{inside}));
    drag({150, 60});
    EXPECT_EQ(list.selectedObjects(), (std::vector<PathRef>{inside, across}));
    clock.advanceSeconds(1);
    release({150, 60});
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(list.selectedObjects().size(), 2u);
}

TEST_F(PathViewFixture, ADroppedPictureBecomesTheOwnersImage) {
    const std::string file = (root.path() / "dropped.png").string();
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    // The drop goes to the widget that took the drag when it entered.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    const auto remembered = UserDefaults::standard().object(kDropFileNameKey);
    ASSERT_TRUE(remembered && remembered->string());
    EXPECT_EQ(*remembered->string(), file);
    view->grab(); // the next drawing hands the picture over
    ASSERT_TRUE(owner->image());
    EXPECT_EQ(owner->image()->size().width, 40);
    EXPECT_EQ(owner->image()->size().height, 30);
    EXPECT_FALSE(view->image());
}

} // namespace
} // namespace q7n::stampkinds
