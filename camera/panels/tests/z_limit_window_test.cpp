// The movement-limit windows offscreen, driven by tag as the operator clicks: the block height
// choice, the limit window storing its values, the assistant teaching the corners on the simulated
// stage with its position timer, and the clear question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <vector>

#include "camera/panels/z_limit_window.h"
#include "camera/panels/z_windows.h"
#include "camera/tests/z_limits_fixture.h"
#include "editor/boardview/view_hooks.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

// The control with the tag among a window's children of type T.
template <class T> T* zLimitTagged(QWidget* window, int tag) {
    // Tag 0 is a real button in the limit windows, and a widget without the property also reads as
    // 0. Searching by type keeps other kinds of widget from matching.
    for (T* c : window->findChildren<T*>())
        if (c->property("tag").toInt() == tag) return c;
    return nullptr;
}

void zLimitClick(QWidget* window, int tag) {
    QPushButton* b = zLimitTagged<QPushButton>(window, tag);
    ASSERT_NE(b, nullptr) << tag;
    b->click();
}

// The block height choice while it is up.
QWidget* zLimitChoice() {
    // The choice is looked up among the application's windows by object name. Hidden ones are
    // passed over, so null means that none is up.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("selectMovePointZ") && w->isVisible()) return w;
    return nullptr;
}

// The choice blocks while it is up, so choose() queues the answer first and leaves what it saw in
// items and selected for the test to compare.
class ZLimitChoiceWindow : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }

    // Runs the choice over the list; act sees the pop-up's items and selection, then answers.
    long choose(const long* values, int pick, int button) {
        QObject owner;
        whenReady(&owner, [&] {
            QWidget* w = zLimitChoice();
            if (!w) return false;
            QComboBox* popUp = zLimitTagged<QComboBox>(w, 3);
            if (popUp) {
                // Entries are appended, so a test that compares the list again has to clear it
                // between runs.
                for (int i = 0; i < popUp->count(); ++i) items.push_back(popUp->itemText(i));
                // Noted before the pick below changes it, so it is the entry the window opened
                // with.
                selected = popUp->currentIndex();
                popUp->setCurrentIndex(pick);
            }
            zLimitClick(w, button);
            return true;
        });
        return camera::selectMovePointZ(values);
    }
    QStringList items;
    int selected = -1;
};

TEST_F(ZLimitChoiceWindow, OffersTheHeightsAndAnswersTheChoice) {
    // kNoMovePoint ends the list and is not offered itself. 500 and 300 appear as "5.00" and
    // "3.00".
    const long heights[] = {500, 300, camera::kNoMovePoint};
    EXPECT_EQ(choose(heights, 0, 1), 500);
    EXPECT_EQ(items, (QStringList{"5.00", "3.00"}));
    EXPECT_EQ(selected, 0);
    items.clear();
    EXPECT_EQ(choose(heights, 1, 1), 300);
    // Button 2 cancels: the answer is kNoMovePoint although an entry was selected.
    EXPECT_EQ(choose(heights, 0, 2), camera::kNoMovePoint);
    // Nothing is queued for this call, so a null list must be answered without waiting for a
    // window.
    EXPECT_EQ(camera::selectMovePointZ(nullptr), camera::kNoMovePoint);
}

TEST_F(ZLimitChoiceWindow, TheBoardViewAsksThroughIt) {
    hooks::Hooks<boardview::BoardViewHooks>::Scoped scoped;
    long chosen = 0;
    // Before registration the slot answers false. This call would hang if it opened a choice, as
    // no answer is queued yet.
    EXPECT_FALSE(boardview::viewHooks().selectMovePointZ({500, 300}, &chosen));
    camera::registerZLimitWindows();
    QObject owner;
    whenReady(&owner, [] {
        QWidget* w = zLimitChoice();
        if (!w) return false;
        zLimitTagged<QComboBox>(w, 3)->setCurrentIndex(1);
        zLimitClick(w, 1);
        return true;
    });
    // The hook's list has no end marker. It replies whether a height was chosen and puts the
    // height in chosen.
    EXPECT_TRUE(boardview::viewHooks().selectMovePointZ({500, 300}, &chosen));
    EXPECT_EQ(chosen, 300);
    whenReady(&owner, [] {
        QWidget* w = zLimitChoice();
        if (!w) return false;
        zLimitClick(w, 2);
        return true;
    });
    EXPECT_FALSE(boardview::viewHooks().selectMovePointZ({500, 300}, &chosen));
}

// Builds on the stored limits and simulated stage of ZLimitsTest. The windows are shared and not
// modal, so tests call and click directly in sequence without queuing scripts.
class ZLimitWindowTest : public ZLimitsTest {
protected:
    void SetUp() override {
        ensureApplication();
        ZLimitsTest::SetUp();
        windows = camera::ZLimitWindows::shared();
        ASSERT_NE(windows, nullptr);
    }
    void TearDown() override {
        // Both kinds of window are put away before the base fixture is taken down, because the
        // shared object would carry them into the next test.
        windows->limitWindow()->hide();
        if (windows->currentWindow()) windows->currentWindow()->close();
        ZLimitsTest::TearDown();
    }
    // Lets queued events (the sheet, repaints) happen.
    static void settle() {
        // Repeated so that events queued by handlers in one pass get their turn in a later one.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    camera::ZLimitWindows* windows = nullptr;
};

TEST_F(ZLimitWindowTest, LimitWindowOpensStoresAndResizes) {
    // The first four values are edges in the order left, right, front, rear, and 2500 is the
    // height. The window shows hundredths: 25.00 in field 14 and 100.00 in field 10.
    storeEdges(10000, 30000, 5000, 25000, 2500);
    EXPECT_EQ(camera::setZAxisMoveLimit(0), 0);
    QWidget* w = windows->limitWindow();
    ASSERT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->size(), QSize(474, 139));
    EXPECT_EQ(zLimitTagged<QLineEdit>(w, 14)->text(), QStringLiteral("25.00"));
    EXPECT_EQ(zLimitTagged<QLineEdit>(w, 10)->text(), QStringLiteral("100.00"));
    // Button 2 opens the window out from 139 to 358 high, with the width unchanged.
    zLimitClick(w, 2);
    EXPECT_EQ(w->size(), QSize(474, 358));
    EXPECT_EQ(windows->limitView()->left(), 10000);
    // The rear edge, 25000, is the top of the drawing.
    EXPECT_EQ(windows->limitView()->top(), 25000);
    // The operator types a new rear edge and confirms.
    QLineEdit* rear = zLimitTagged<QLineEdit>(w, 13);
    // Selecting everything makes the typed text replace the old value instead of being added to
    // it.
    rear->selectAll();
    QTest::keyClicks(rear, QStringLiteral("300.5"));
    // The working area is made wrong on purpose, so finding it right afterwards proves that
    // confirming recomputed it.
    spoilArea();
    zLimitClick(w, 0);
    EXPECT_FALSE(w->isVisible());
    // 300.5 becomes 30050, and the other three edges and the height stay as they were.
    EXPECT_EQ(stored(), (StoredLimits{10000, 30000, 5000, 30050, 2500}));
    EXPECT_EQ(area(), areaOf(10000, 30000, 5000, 30050));
    // Cancel stores nothing.
    EXPECT_EQ(camera::setZAxisMoveLimit(1), 0);
    EXPECT_EQ(w->size(), QSize(474, 358));
    zLimitTagged<QLineEdit>(w, 10)->selectAll();
    QTest::keyClicks(zLimitTagged<QLineEdit>(w, 10), QStringLiteral("1.00"));
    zLimitClick(w, 1);
    EXPECT_FALSE(w->isVisible());
    // The typed 1.00 would have been stored as 100.
    EXPECT_EQ(stored().left, 10000);
}

TEST_F(ZLimitWindowTest, CornersFromTheStageRedrawTheArea) {
    camera::setZAxisMoveLimit(2);
    QWidget* w = windows->limitWindow();
    // The first corner is right and rear, taught by button 3. The second, with button 4, is left
    // and front. Fields 11 and 12 then show 300.00 and 50.00.
    moveStage(30000, 25000);
    zLimitClick(w, 3);
    moveStage(10000, 5000);
    zLimitClick(w, 4);
    EXPECT_EQ(zLimitTagged<QLineEdit>(w, 11)->text(), QStringLiteral("300.00"));
    EXPECT_EQ(zLimitTagged<QLineEdit>(w, 12)->text(), QStringLiteral("50.00"));
    camera::ZMoveLimitView* view = windows->limitView();
    EXPECT_EQ(view->right(), 30000);
    EXPECT_EQ(view->bottom(), 5000);
    EXPECT_GT(view->button1Y(), view->button2Y());
    // The drawing paints without its corner pictures too.
    EXPECT_FALSE(view->grab().isNull());
    zLimitClick(w, 1);
}

TEST_F(ZLimitWindowTest, AssistantTeachesTheCornersWithTheTimerOnItsMiddlePages) {
    // All edges start at zero so that the values found at the end can only come from the taught
    // corners. The height stays at 2500.
    storeEdges(0, 0, 0, 0, 2500);
    EXPECT_EQ(camera::setZAxisMoveLimitAssistant(0), 0);
    QTimer* timer = windows->positionTimer();
    auto page = [this](int p) { return windows->guideWindow(p); };
    ASSERT_EQ(windows->currentWindow(), page(0));
    EXPECT_TRUE(page(0)->isVisible());
    EXPECT_FALSE(timer->isActive());
    zLimitClick(page(0), 0);
    ASSERT_EQ(windows->currentWindow(), page(1));
    EXPECT_FALSE(page(0)->isVisible());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 500);
    moveStage(30000, 25000);
    // The timer follows the stage on the page.
    QEventLoop wait;
    // The wait is longer than the 500 ms interval, so at least one tick falls after the stage has
    // moved.
    QTimer::singleShot(700, &wait, &QEventLoop::quit);
    wait.exec();
    // The model works in display units: 30000 / 100 = 300.0. On this page the field follows the
    // stage, though 30000 ends up stored as the right edge.
    EXPECT_FLOAT_EQ(windows->model().MovementLimitController.movable_limit_left, 300.0f);
    zLimitClick(page(1), 0);
    ASSERT_EQ(windows->currentWindow(), page(2));
    EXPECT_TRUE(timer->isActive());
    moveStage(10000, 5000);
    zLimitClick(page(2), 0);
    ASSERT_EQ(windows->currentWindow(), page(3));
    EXPECT_FALSE(timer->isActive());
    // Spoiled just before the last page's button, so the area check below covers that button and
    // not an earlier step.
    spoilArea();
    // Stores the two corners sorted into edges. The page stays open, which lets the next click
    // start again from it.
    zLimitClick(page(3), 0);
    EXPECT_EQ(stored(), (StoredLimits{10000, 30000, 5000, 25000, 2500}));
    EXPECT_EQ(area(), areaOf(10000, 30000, 5000, 25000));
    // Start again, go to the first corner and close it by its close box: the timer stops.
    zLimitClick(page(3), 3);
    ASSERT_EQ(windows->currentWindow(), page(0));
    zLimitClick(page(0), 0);
    ASSERT_TRUE(timer->isActive());
    // Closing a middle page by its close box must do what leaving it normally does: stop the timer
    // and leave no current window.
    page(1)->close();
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(page(1)->isVisible());
    EXPECT_EQ(windows->currentWindow(), nullptr);
}

TEST_F(ZLimitWindowTest, ClearQuestionClearsOnOkOnly) {
    storeEdges(10000, 30000, 5000, 25000, 2500);
    camera::setZAxisMoveLimitAssistant(0);
    QWidget* first = windows->guideWindow(0);
    // Cancel goes first, because OK clears the edges on which the expected area depends.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        spoilArea();
        // The question does not block, so the test goes on and finds the sheet itself.
        zLimitClick(first, 2);
        // The area is recomputed as soon as the question is shown.
        EXPECT_EQ(area(), areaOf(10000, 30000, 5000, 25000));
        QMessageBox* sheet = windows->clearSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->text(), QStringLiteral("Z axis movement limit will be cleared. OK?"));
        // Buttons are picked by their text, since these belong to the message box and carry no
        // tags used here.
        for (QAbstractButton* b : sheet->buttons())
            if (b->text() == (ok ? QStringLiteral("OK") : QStringLiteral("Cancel"))) b->click();
        // The sheet's closing is finished by queued events, so they have to run before the pointer
        // is checked for null.
        settle();
        EXPECT_EQ(windows->clearSheet(), nullptr);
    }
    // Clearing zeroes the four edges but keeps the height. With no edges stored, the area becomes
    // the full travel of both axes.
    EXPECT_EQ(stored(), (StoredLimits{0, 0, 0, 0, 2500}));
    EXPECT_EQ(area(), (Area{0, kTravelX, 0, kTravelY}));
    zLimitClick(first, 1);
    EXPECT_EQ(windows->currentWindow(), nullptr);
}

} // namespace
} // namespace q7n::test
