// The live scroller, the three-state check box and the sliding tab view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <memory>
#include <vector>

#include "ui/panels/mix_check_box.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/scrollers.h"
#include "ui/panels/tab_view.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::ui {
namespace {

// Drives real Qt widgets with synthetic mouse clicks, drags and direct setter calls, then compares
// their state with tables of expected results. The fixture here makes sure the application object
// exists before a test builds a widget, and the scroller and tab fixtures build on it by calling
// its SetUp first. Scroller values and tab slides arrive through the event loop, so those tests
// wait with QTest helpers that keep events running. The slide arithmetic is checked on its own,
// without a widget.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApplication(); }
};

TEST_F(ControlsTest, ScrollerParametersShowOrHideIt) {
    struct Case {
        // answer is both the expected return value of setParam and the expected hidden state.
        // value and proportion are compared just for rows that stay shown, so their zeros in the
        // first row are fillers.
        double total, visible, start, hidden;
        bool answer;
        double value, proportion;
    };
    // In the second row the value is 30 / 75 = 0.4 and the knob covers 25 / 100 = 0.25 of the
    // groove; in the third, 150 / 150 = 1.0 and 50 / 200 = 0.25.
    const Case cases[] = {
        {100, 100, 0, 0, true, 0, 0},          // nothing hidden: hidden away
        {100, 25, 30, 75, false, 0.4, 0.25},   // shown, value start / hidden
        {200, 50, 150, 150, false, 1.0, 0.25}, // scrolled to the end
    };
    QWidget window;
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidden);
        // A stack widget with a parent has to be declared after that parent: it is then destroyed
        // first and detaches itself. The other way round the window would try to delete it.
        MyScroller s(&window);
        s.show();
        EXPECT_EQ(s.setParam(c.total, c.visible, c.start, c.hidden), c.answer);
        EXPECT_EQ(s.isHidden(), c.answer);
        EXPECT_EQ(s.visible_real(), c.visible);
        EXPECT_EQ(s.invisible_real(), c.hidden);
        if (!c.answer) {
            EXPECT_NEAR(s.doubleValue(), c.value, 1e-5);
            EXPECT_NEAR(s.knobProportion(), c.proportion, 1e-9);
        }
    }
    // Hidden, then something to scroll again: shown.
    MyScroller s(&window);
    s.show();
    s.setParam(100, 100, 0, 0);
    EXPECT_FALSE(s.setParam(100, 50, 0, 50));
    EXPECT_FALSE(s.isHidden());
}

// A scroller in a shown window whose target records each value and the thread it arrived on.
class LiveScrollerTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(300, 40);
        // The window owns the scroller through Qt's parent link; the plain pointer lets a test
        // delete it early, which also removes it from the window.
        scroller = new MyScroller(Qt::Horizontal, window.get());
        scroller->setGeometry(0, 0, 300, 16);
        // 20 of 100 units are visible and the start is 0, so the knob begins at value 0 with a
        // proportion of 0.2; knobCentre() relies on both.
        scroller->setParam(100, 20, 0, 80);
        scroller->setTarget_(&target);
        scroller->setTheAction_([this](QObject* t, double v) {
            EXPECT_EQ(t, &target);
            // Checked inside the action, because a value noticed on a worker thread must still be
            // delivered on the application's thread. That also lets values be filled without a
            // lock.
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            values.push_back(v);
        });
        window->show();
    }
    QPoint knobCentre() const {
        // The knob of a scroller at 0 sits at the groove's start; 20 % of it.
        return QPoint(int(300 * 0.1), 8);
    }

    std::unique_ptr<QWidget> window;
    MyScroller* scroller = nullptr;
    QObject target;
    std::vector<double> values;
};

TEST_F(LiveScrollerTest, DraggedKnobReportsOnTheMainThreadAndStopsOnRelease) {
    QTest::mousePress(scroller, Qt::LeftButton, {}, knobCentre());
    EXPECT_TRUE(scroller->run());
    QTest::mouseMove(scroller, knobCentre() + QPoint(60, 0));
    // The wait runs the event loop, without which a queued value would not reach the action. The
    // assertion also guards the values.back() calls below, which need a non-empty vector.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !values.empty(); }, 10000));
    EXPECT_GT(values.back(), 0.0);
    EXPECT_NEAR(values.back(), scroller->doubleValue(), 1e-9);
    QTest::mouseMove(scroller, knobCentre() + QPoint(120, 0));
    // Reports may trail the knob, so this waits until the latest one has caught up with the
    // current value.
    ASSERT_TRUE(QTest::qWaitFor([&] { return values.back() == scroller->doubleValue(); }, 10000));
    QTest::mouseRelease(scroller, Qt::LeftButton, {}, knobCentre() + QPoint(120, 0));
    EXPECT_FALSE(scroller->run());

    // After the release nothing more arrives, even when the value changes.
    const std::size_t count = values.size();
    scroller->setDoubleValue(0.1);
    QTest::qWait(200);
    EXPECT_EQ(values.size(), count);
}

TEST_F(LiveScrollerTest, HeldStillKnobReportsNothing) {
    QTest::mousePress(scroller, Qt::LeftButton, {}, knobCentre());
    // The wait keeps the event loop running while the button is down, so a report of the unchanged
    // value would show up in values.
    QTest::qWait(200);
    QTest::mouseRelease(scroller, Qt::LeftButton, {}, knobCentre());
    EXPECT_TRUE(values.empty());
}

TEST_F(LiveScrollerTest, ScrollerDestroyedWhileHeldDropsItsQueuedValues) {
    QTest::mousePress(scroller, Qt::LeftButton, {}, knobCentre());
    scroller->setDoubleValue(0.7);
    // msleep, unlike qWait, handles no events, so a queued call is still pending when the scroller
    // is deleted.
    QThread::msleep(150); // the worker queues the change; the main thread has not run it yet
    delete scroller;
    // Gives a leftover queued call the chance to run; values must stay empty even so.
    QTest::qWait(50);
    EXPECT_TRUE(values.empty());
}

TEST_F(ControlsTest, ScrollerWithoutTargetStartsNoWorker) {
    QWidget window;
    auto* s = new MyScroller(Qt::Horizontal, &window);
    s->setGeometry(0, 0, 300, 16);
    s->setParam(100, 20, 0, 80);
    window.show();
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(30, 8));
    // run() follows the mouse button even with no target set: true after the press, false after
    // the release.
    EXPECT_TRUE(s->run());
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(30, 8));
    EXPECT_FALSE(s->run());
}

TEST_F(ControlsTest, ThreeStateBoxCyclesOffOnMixedOff) {
    QWidget window;
    auto* box = new MixCheckBox012Cell(QStringLiteral("Mixed"), &window);
    box->setTristate(true);
    // getState below is given the window and this tag, 5, to find the box.
    box->setProperty("tag", 5);
    box->resize(120, 24);
    window.show();
    EXPECT_EQ(box->intValue(), 0);
    // The box starts at 0, so the fourth click shows the cycle wrapping round to 1 again.
    for (SInt32 expected : {1, 2, 0, 1}) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        EXPECT_EQ(box->intValue(), expected);
    }
    box->setIntValue(2);
    EXPECT_EQ(box->intValue(), 2);
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    // The same mixed state reads as 2 through intValue() but as -1 through getState.
    EXPECT_EQ(MyDITL().getState(&window, 5), -1); // the panels read the mixed state
}

TEST_F(ControlsTest, ThreeStateBoxMapsRequestedStates) {
    struct Case {
        bool tristate;
        SInt32 request;
        SInt32 stored;
    };
    // With three states a request does not read back as itself: 0 gives -1, while a plain box
    // keeps 0. Hence setTristate comes before setState in the loop.
    const Case cases[] = {
        {true, -1, 1},  {true, 0, -1}, {true, 1, 0},  {true, 5, 1}, // mapped; others pass
        {false, -1, 0}, {false, 0, 0}, {false, 1, 1},               // a plain box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tristate << " " << c.request);
        MixCheckBox012Cell box;
        box.setTristate(c.tristate);
        box.setState(c.request);
        EXPECT_EQ(box.state(), c.stored);
    }
    struct IntCase {
        bool tristate;
        SInt32 value;
        SInt32 reads;
    };
    // setIntValue, unlike setState, keeps 0, 1 and 2 as given on a three-state box; a plain box
    // turns 2 into 1.
    const IntCase ints[] = {{true, 2, 2}, {true, 1, 1}, {true, 0, 0}, {false, 2, 1}, {false, 0, 0}};
    for (const IntCase& c : ints) {
        SCOPED_TRACE(::testing::Message() << c.tristate << " " << c.value);
        MixCheckBox012Cell box;
        box.setTristate(c.tristate);
        box.setIntValue(c.value);
        EXPECT_EQ(box.intValue(), c.reads);
    }
}

TEST(TabTransition, WindowSlidesFromOldToNewPage) {
    struct Case {
        SInt32 direction;
        double progress, offset;
    };
    // Forward: old page at 0 .. w, new at w .. 2w; backward the other way round. Either way the
    // first frame shows the old page whole and the last the new one.
    const Case cases[] = {{1, 0, 0}, {1, 0.5, 50}, {1, 1, 100}, {-1, 0, 100}, {-1, 0.25, 75}, {-1, 1, 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(tabTransitionOffset(c.direction, 100, c.progress), c.offset);
}

// Three pages of plain colours.
class TabViewTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        view = std::make_unique<PPMTabView>();
        for (QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
            auto* page = new QWidget;
            // Without this the page would not paint its palette colour, and halves() could not
            // tell the pages apart by their pixels.
            page->setAutoFillBackground(true);
            QPalette p = page->palette();
            p.setColor(QPalette::Window, c);
            page->setPalette(p);
            pages.push_back(page);
            view->addTab(page, c.name());
            colours.push_back(c.rgb());
        }
        view->resize(300, 200);
        view->show();
        // Lets the pending show and layout events run, so the pages have their real sizes before a
        // slide pictures them.
        QApplication::processEvents();
    }
    // The transition picture's colour in the middle of its left and right halves.
    std::pair<QRgb, QRgb> halves() const {
        // Valid just while a slide is running; the picture is null afterwards, so callers assert
        // it first.
        const QImage* image = view->transitionImage();
        // w is half the picture, so the samples lie at a quarter and three quarters: x = 150 and
        // 450 for a picture 600 wide.
        const int w = image->width() / 2, h = image->height() / 2;
        return {image->pixel(w / 2, h), image->pixel(w + w / 2, h)};
    }

    std::unique_ptr<PPMTabView> view;
    std::vector<QWidget*> pages;
    std::vector<QRgb> colours;
};

TEST_F(TabViewTest, SelectionSlidesInTheDirectionOfTheTabOrder) {
    struct Case {
        int from, to;
        SInt32 direction;
    };
    // A higher target index slides forward; a lower one, or the page already shown, slides
    // backward.
    const Case cases[] = {{0, 2, 1}, {2, 0, -1}, {1, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << "->" << c.to);
        view->setCurrentIndex(c.from);
        view->selectTabViewItem(c.to);
        ASSERT_NE(view->animation(), nullptr);
        ASSERT_NE(view->transitionImage(), nullptr);
        EXPECT_EQ(view->animation()->direction(), c.direction);
        EXPECT_EQ(view->currentIndex(), c.to);
        // The index changes at once, but the new page stays hidden until the slide ends, as the
        // picture stands in for it.
        EXPECT_TRUE(pages[std::size_t(c.to)]->isHidden());
        // The picture holds two pages side by side, while the area it is drawn in is one page in
        // size.
        EXPECT_EQ(view->imageRect().size(), pages[std::size_t(c.from)]->size());
        const auto [left, right] = halves();
        const QRgb oldColour = colours[std::size_t(c.from)], newColour = colours[std::size_t(c.to)];
        EXPECT_EQ(left, c.direction > 0 ? oldColour : newColour);
        EXPECT_EQ(right, c.direction > 0 ? newColour : oldColour);

        ASSERT_TRUE(QTest::qWaitFor([&] { return view->animation() == nullptr; }, 10000));
        EXPECT_EQ(view->transitionImage(), nullptr);
        EXPECT_TRUE(pages[std::size_t(c.to)]->isVisible());
    }
}

TEST_F(TabViewTest, ClickOnTheShownTabSlidesBackward) {
    view->setCurrentIndex(1);
    QTabBar* bar = view->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    ASSERT_NE(view->animation(), nullptr);
    EXPECT_EQ(view->animation()->direction(), -1);
    // Ends the first slide at once, so the animation checked next belongs to the second click,
    // from tab 1 to tab 2.
    view->finishTransition();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    ASSERT_NE(view->animation(), nullptr);
    EXPECT_EQ(view->animation()->direction(), 1);
    EXPECT_EQ(view->currentIndex(), 2);
}

TEST_F(TabViewTest, NewSelectionFinishesTheRunningSlide) {
    view->setCurrentIndex(0);
    view->selectTabViewItem(1);
    // Arrives while the slide from 0 to 1 is still running, with page 1 hidden for it.
    view->selectTabViewItem(2);
    EXPECT_EQ(view->currentIndex(), 2);
    EXPECT_EQ(view->animation()->direction(), 1);
    // The page of the first slide is not left hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->animation() == nullptr; }, 10000));
    // Going back to page 1 shows whether its hiding for the interrupted slide was undone.
    view->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(pages[1]->isVisible());
    EXPECT_TRUE(pages[2]->isHidden());
}

} // namespace
} // namespace q7n::ui
