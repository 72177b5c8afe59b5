// The range slider, the small slider and the left-bar panel headless: each view is painted (its
// hit rectangles are those of its last drawing) and then driven with mouse events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QToolButton>

#include <vector>

#include "platform/log/debug_log.h"
#include "ui/panels/custom_sliders.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using ui::LeftBarCustomWin;
using ui::TinySlider;
using ui::TwoSliderView;

void sendMouse(QWidget* w, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Presses at from, drags to to, releases there, painting between as the screen would.
void drag(QWidget* w, QPointF from, QPointF to) {
    sendMouse(w, QEvent::MouseButtonPress, from);
    w->grab();
    sendMouse(w, QEvent::MouseMove, to);
    w->grab();
    sendMouse(w, QEvent::MouseButtonRelease, to);
    w->grab();
}

void click(QWidget* w, QPointF at) {
    sendMouse(w, QEvent::MouseButtonPress, at);
    sendMouse(w, QEvent::MouseButtonRelease, at);
    w->grab();
}

// The application exists before the fixtures' widgets.
struct WithApplication {
    WithApplication() { ensureApplication(); }
};

struct TwoSlider : WithApplication {
    TwoSlider() {
        view.resize(216, 60);
        view.awakeFromNib();
        view.grab();
    }
    // The x of a value on the band, as the view maps it.
    double x(double value) const {
        return value * view.barRect().width() / view.max() + view.barRect().left();
    }
    QPointF at(double value) const { return QPointF(x(value), view.barRect().center().y()); }
    TwoSliderView view;
};

TEST(TwoSliderView, StartsWithTheKnobsAtAQuarterAndThreeQuartersAroundTheMiddle) {
    TwoSlider s;
    EXPECT_EQ(s.view.label1(), "-25");
    EXPECT_EQ(s.view.label2(), "+25");
    const QRectF band = s.view.barRect();
    ASSERT_GT(band.width(), 100);
    EXPECT_NEAR(s.view.midRect().center().x(), band.center().x(), 0.5);
    EXPECT_NEAR(s.view.knobRect1().center().x(), band.left() + band.width() / 4, 1);
    EXPECT_NEAR(s.view.knobRect2().center().x(), band.left() + band.width() * 3 / 4, 1);
    EXPECT_EQ(s.view.scaleLabels(), (std::vector<QString>{"0", "25", "50", "75", "100"}));
}

// Each drag starts on the named item and ends at a value of the scale.
TEST(TwoSliderView, DragsKeepTheKnobsOnTheirSideOfTheMiddleAndWithinTheRange) {
    enum Item { kLower, kUpper, kMiddle };
    struct Case {
        const char* what;
        Item item;
        double to;
        double knob1, knob2, mid;
    } cases[] = {
        {"lower knob past the middle", kLower, 80, 0, 25, 50},
        {"lower knob down", kLower, 30, -20, 25, 50},
        {"upper knob below the middle", kUpper, 10, -25, 0, 50},
        {"upper knob beyond the end", kUpper, 100, -25, 50, 50},
        {"middle to 90 pulls the upper knob in", kMiddle, 90, -25, 10, 90},
        {"middle to 10 pulls the lower knob in", kMiddle, 10, -10, 25, 10},
    };
    for (const Case& c : cases) {
        TwoSlider s;
        const QRectF& from = c.item == kLower   ? s.view.knobRect1()
                             : c.item == kUpper ? s.view.knobRect2()
                                                : s.view.midRect();
        drag(&s.view, from.center(), s.at(c.to));
        EXPECT_NEAR(s.view.knobValue1(), c.knob1, 0.5) << c.what;
        EXPECT_NEAR(s.view.knobValue2(), c.knob2, 0.5) << c.what;
        EXPECT_NEAR(s.view.mid(), c.mid, 0.5) << c.what;
        EXPECT_EQ(s.view.dragge(), 0) << c.what;
    }
}

TEST(TwoSliderView, AClickInTheBandJumpsTheKnobOfThatSideAndDragsIt) {
    TwoSlider s;
    sendMouse(&s.view, QEvent::MouseButtonPress, s.at(62));
    EXPECT_EQ(s.view.dragge(), 2);
    EXPECT_NEAR(s.view.knobValue2(), 12, 0.5);
    s.view.grab();
    sendMouse(&s.view, QEvent::MouseMove, s.at(70));
    EXPECT_NEAR(s.view.knobValue2(), 20, 0.5);
    sendMouse(&s.view, QEvent::MouseButtonRelease, s.at(70));

    sendMouse(&s.view, QEvent::MouseButtonPress, s.at(40));
    EXPECT_EQ(s.view.dragge(), 1);
    EXPECT_NEAR(s.view.knobValue1(), -10, 0.5);
    sendMouse(&s.view, QEvent::MouseButtonRelease, s.at(40));
    s.view.grab();
    EXPECT_EQ(s.view.label1(), "-10");
    EXPECT_EQ(s.view.label2(), "+20");
}

struct Tiny : WithApplication {
    explicit Tiny(QSize size = QSize(150, 30)) {
        slider.resize(size);
        slider.awakeFromNib();
        slider.setTarget(&slider);
        slider.setTheAction([this](TinySlider* s) { sent.push_back(s->knobValue()); });
        slider.grab();
    }
    // The point of the track where a value lies.
    QPointF at(double value) const {
        const QRectF t = slider.barRect();
        const double f = (value - slider.min()) / (slider.max() - slider.min());
        return slider.vertical() ? QPointF(t.center().x(), t.bottom() - f * t.height())
                                 : QPointF(t.left() + f * t.width(), t.center().y());
    }
    TinySlider slider;
    std::vector<double> sent;
};

// A click on the track sets the value there, whole with stepInt (halves to the even neighbour),
// sends the action, and the knob's label shows the sign.
TEST(TinySlider, AClickSnapsToWholeStepsAndLabelsWithTheSign) {
    struct Case {
        double clicked;
        double value;
        const char* label;
    } cases[] = {{3.3, 3, "+3"}, {-3.3, -3, "-3"}, {0.2, 0, "0"},  {2.5, 2, "+2"},
                 {3.5, 4, "+4"}, {-2.5, -2, "-2"}, {50, 50, "+50"}};
    for (const Case& c : cases) {
        Tiny t;
        // The knob stands at the middle; click beside it so the track, not the knob, takes the click.
        t.slider.setKnobValue(c.clicked > 0 ? -40 : 40);
        t.slider.grab();
        click(&t.slider, t.at(c.clicked));
        EXPECT_EQ(t.slider.knobValue(), c.value) << c.clicked;
        EXPECT_EQ(t.slider.label(), c.label) << c.clicked;
        EXPECT_EQ(t.sent, std::vector<double>{c.value}) << c.clicked;
    }
}

TEST(TinySlider, TheKnobDraggedFollowsTheMouseWithinTheRange) {
    Tiny t;
    drag(&t.slider, t.slider.knobRect().center(), t.at(20));
    EXPECT_EQ(t.slider.knobValue(), 20);
    drag(&t.slider, t.slider.knobRect().center(), QPointF(t.slider.width() + 50, t.at(0).y()));
    EXPECT_EQ(t.slider.knobValue(), 50) << "kept within the range";
    EXPECT_FALSE(t.slider.dragging());
    EXPECT_EQ(t.sent.back(), 50);
}

TEST(TinySlider, AnInactiveSliderIsDrawnHalfTransparentAndIgnoresClicks) {
    Tiny t;
    t.slider.setActive(false);
    t.slider.grab();
    EXPECT_EQ(t.slider.drawnOpacity(), 0.5);
    click(&t.slider, t.at(30));
    drag(&t.slider, t.slider.knobRect().center(), t.at(-30));
    EXPECT_EQ(t.slider.knobValue(), 0);
    EXPECT_TRUE(t.sent.empty());
    t.slider.setActive(true);
    t.slider.grab();
    EXPECT_EQ(t.slider.drawnOpacity(), 1.0);
    click(&t.slider, t.at(30));
    EXPECT_EQ(t.slider.knobValue(), 30);
}

TEST(TinySlider, ATallViewIsVerticalWithTheMinimumAtTheBottom) {
    Tiny t(QSize(30, 150));
    ASSERT_EQ(t.slider.vertical(), 1);
    t.slider.setKnobValue(-50);
    t.slider.grab();
    EXPECT_GT(t.slider.knobRect().center().y(), 110);
    click(&t.slider, t.at(25));
    EXPECT_EQ(t.slider.knobValue(), 25);
    EXPECT_LT(t.slider.knobRect().center().y(), 75);
    EXPECT_EQ(Tiny(QSize(150, 30)).slider.vertical(), 0);
}

TEST(LeftBarCustomWin, TheButtonsHighlightWhileTheMouseIsOverTheCloseButtonEvenAfterAResize) {
    ensureApplication();
    LeftBarCustomWin win(0);
    win.resize(240, 160);
    EXPECT_EQ(win.styleMask(), 529);
    // A column at the left edge, the close button on top.
    EXPECT_EQ(win.closeButton()->x(), -1);
    EXPECT_LT(win.closeButton()->y(), win.minimizeButton()->y());
    EXPECT_LT(win.minimizeButton()->y(), win.zoomButton()->y());
    for (const int height : {160, 400, 90}) {
        win.resize(240, height);
        const QPointF overClose = win.closeButton()->geometry().center();
        sendMouse(&win, QEvent::MouseMove, overClose);
        EXPECT_TRUE(win.highlighted()) << height;
        sendMouse(&win, QEvent::MouseMove, QPointF(120, height - 10));
        EXPECT_FALSE(win.highlighted()) << height;
    }
    // Moving onto the close button itself lights the bar too.
    sendMouse(win.closeButton(), QEvent::MouseMove, QPointF(5, 5));
    EXPECT_TRUE(win.highlighted());
    win.windowWillMiniaturize();
    EXPECT_FALSE(win.highlighted());
    // That wrote to the log: close it, so that later tests open theirs where they expect.
    Debug_Close();
}

} // namespace
} // namespace q7n::test
