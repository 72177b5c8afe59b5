// The colour-level editor view driven headless by mouse events at chart positions: which edge a
// press takes, what a drag leaves behind, what is drawn while it runs, and the points it plots
// and adds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <memory>

#include "checks/stampkinds/cie_chart.h"
#include "checks/stampkinds/panels/cie_xy_edit_view.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using q7n::stampkinds::CIExyContent;
using q7n::stampkinds::CIExyEditView;

// A white chart image the size of the view's image area, so that anything drawn over it shows.
NSImagePtr cieWhiteImage(int side) {
    auto image = std::make_shared<NSImage>(NSSize{float(side), float(side)});
    auto rep = NSBitmapImageRep::make(side, side, 4, NSBitmapFormatAlphaFirst);
    for (long y = 0; y < side; ++y)
        for (long x = 0; x < side * 4; ++x) rep->row(y)[x] = 255;
    image->addRepresentation(rep);
    return image;
}

class CIExyEditViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        view_ = std::make_unique<CIExyEditView>();
        view_->setImage(cieWhiteImage(int(view_->imageSize())));
    }

    // The widget position of the point at fraction t along the level line of the colour.
    QPointF at(int colorIndex, int level, float t = 0.5f) const {
        NSPoint a{}, b{};
        intersectionPoint(colorIndex - 1, level, view_->thresholdMin(), view_->thresholdMax(), &a, &b);
        const NSPoint chroma{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        const NSPoint v = view_->chartFrame().toView(chroma);
        return {double(v.x), double(view_->height()) - double(v.y)};
    }

    void mouse(QEvent::Type type, QPointF p) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, p, view_->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view_.get(), &e);
    }

    // Grey of the view's drawing at a widget position (0 black .. 255 white).
    static int grey(const QImage& shot, QPointF p) {
        return qGray(shot.pixel(int(std::lround(p.x())), int(std::lround(p.y()))));
    }
    // The darkest grey within a few pixels of the position, so that a dash gap does not hide a
    // line.
    static int darkest(const QImage& shot, QPointF p, int reach = 3) {
        int best = 255;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) best = std::min(best, grey(shot, p + QPointF(dx, dy)));
        return best;
    }
    QImage shot() const { return view_->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<CIExyEditView> view_;
};

TEST_F(CIExyEditViewTest, DefaultsOfALoadedView) {
    EXPECT_EQ(view_->thresholdMax(), 80);
    EXPECT_EQ(view_->thresholdMin(), -20);
    EXPECT_EQ(view_->colorIndex(), 0);
    EXPECT_TRUE(view_->isEditThreshold());
    EXPECT_FALSE(view_->drag().active());
    EXPECT_EQ(view_->drag().startLevel, kCIExyNone);
    // The chart fills the view inside its margin.
    EXPECT_FLOAT_EQ(view_->imageSize() + 2 * view_->imageMargin(), float(view_->width()));
    EXPECT_GT(view_->imageSize(), view_->graphMargin());
    EXPECT_EQ(view_->focusPolicy(), Qt::ClickFocus);
    view_->takeIntValueFrom(2);
    EXPECT_EQ(view_->colorIndex(), 2);
}

TEST_F(CIExyEditViewTest, DragsMoveTheEdgeThePressPicked) {
    struct Case {
        const char* what;
        int colour;
        int press;  // level under the press
        int moveTo; // level of the last move; the press level for a click
        bool moves;
        int lower, upper; // after the release
    };
    // Every case starts from lower 10, upper 30 of its colour.
    const Case cases[] = {
        {"a press within 1 of the upper level drags that edge", 1, 29, 50, true, 10, 51},
        {"a press on the lower edge drags it", 2, 10, 0, true, 0, 30},
        {"a press inside the range moves both", 3, 20, 25, true, 15, 35},
        {"a click without a move changes nothing", 1, 20, 20, false, 10, 30},
        {"a click on the upper edge changes nothing", 2, 30, 30, false, 10, 30},
        {"the lower edge stops at the upper level", 3, 10, 70, true, 30, 30},
        {"the upper edge stops at the lower level", 1, 30, -15, true, 10, 10},
        {"a press outside the range starts nothing", 2, 50, 70, true, 10, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view_->setLevels(c.colour, 10, 30);
        view_->setColorIndex(c.colour);
        mouse(QEvent::MouseButtonPress, at(c.colour, c.press, 0.3f));
        if (c.moves) {
            mouse(QEvent::MouseMove, at(c.colour, (c.press + c.moveTo) / 2, 0.6f));
            mouse(QEvent::MouseMove, at(c.colour, c.moveTo, 0.45f));
        }
        mouse(QEvent::MouseButtonRelease, at(c.colour, c.moveTo, 0.45f));
        EXPECT_EQ(view_->lower(c.colour), c.lower);
        EXPECT_EQ(view_->upper(c.colour), c.upper);
        EXPECT_FALSE(view_->drag().active());
        EXPECT_EQ(view_->drag().startLevel, kCIExyNone);
    }
}

TEST_F(CIExyEditViewTest, PressesDoNothingWithoutAColourOrWithEditingOff) {
    view_->setLevels(1, 10, 30);
    for (bool noColour : {true, false}) {
        view_->setColorIndex(noColour ? 0 : 1);
        view_->setIsEditThreshold(noColour);
        mouse(QEvent::MouseButtonPress, at(1, 30));
        EXPECT_FALSE(view_->drag().active());
        mouse(QEvent::MouseMove, at(1, 60));
        mouse(QEvent::MouseButtonRelease, at(1, 60));
        EXPECT_EQ(view_->lower(1), 10);
        EXPECT_EQ(view_->upper(1), 30);
    }
    // Keys are left to the window around the view.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(view_.get(), &key);
    EXPECT_FALSE(key.isAccepted());
}

TEST_F(CIExyEditViewTest, LevelLinesFollowTheRunningDrag) {
    view_->setLevels(1, 0, 40);
    // No colour: no level lines.
    QImage plain = shot();
    EXPECT_GT(darkest(plain, at(1, 40)), 240);
    EXPECT_GT(darkest(plain, at(1, 0)), 240);

    view_->setColorIndex(1);
    QImage lines = shot();
    EXPECT_LT(darkest(lines, at(1, 40)), 200);
    EXPECT_LT(darkest(lines, at(1, 0)), 200);
    EXPECT_GT(darkest(lines, at(1, 60)), 240);
    // The lines are dashed: walking along one meets ink and gaps in turn.
    int ink = 0, gaps = 0;
    for (int i = 0; i <= 200; ++i) {
        const int g = grey(lines, at(1, 40, 0.2f + 0.6f * float(i) / 200));
        ink += g < 200;
        gaps += g > 235;
    }
    EXPECT_GT(ink, 20);
    EXPECT_GT(gaps, 20);

    // Mid-drag the upper line is drawn where the pointer has taken it; the stored level waits
    // for the release.
    mouse(QEvent::MouseButtonPress, at(1, 40));
    mouse(QEvent::MouseMove, at(1, 60));
    QImage dragging = shot();
    EXPECT_LT(darkest(dragging, at(1, 60)), 200);
    EXPECT_GT(darkest(dragging, at(1, 40)), 240);
    EXPECT_EQ(view_->upper(1), 40);
    mouse(QEvent::MouseButtonRelease, at(1, 60));
    EXPECT_EQ(view_->upper(1), 60);
}

TEST_F(CIExyEditViewTest, PlotsTheContentAndAddsLevelPoints) {
    auto content = std::make_shared<CIExyContent>();
    content->arrangedObjects = {
        plist::Dict{{"x", 0.45}, {"y", 0.4}, {"A", 0.05}}, // selected: point and tolerance circle
        plist::Dict{{"x", 0.25}, {"y", 0.3}, {"A", 0.05}}, // not selected: the point only
        plist::Dict{{"x", 0.0}, {"y", 0.5}, {"A", 0.05}},  // x 0: not plotted
    };
    content->selectionIndexes = {0, 2};
    view_->setContent(content);
    const float scale = view_->imageSize() - view_->graphMargin();
    const auto widget = [&](float x, float y) {
        const NSPoint v = view_->chartFrame().toView(NSPoint{x, y});
        return QPointF(v.x, view_->height() - v.y);
    };
    const QImage image = shot();
    EXPECT_LT(darkest(image, widget(0.45f, 0.4f), 1), 200);
    EXPECT_LT(darkest(image, widget(0.45f, 0.4f) + QPointF(0.05 * scale, 0), 1), 200);
    EXPECT_LT(darkest(image, widget(0.25f, 0.3f), 1), 200);
    EXPECT_GT(darkest(image, widget(0.25f, 0.3f) + QPointF(0.05 * scale, 0), 2), 240);
    EXPECT_GT(darkest(image, widget(0.0f, 0.5f) + QPointF(0.05 * scale, 0), 2), 240);

    // Level points of the green primary's top level: both at the primary, with their level.
    view_->calcPointOfRed(80); // no colour yet: nothing
    EXPECT_EQ(content->arrangedObjects.size(), 3u);
    view_->setColorIndex(2);
    view_->calcPointOfRed(80);
    ASSERT_EQ(content->arrangedObjects.size(), 5u);
    for (std::size_t i = 3; i < 5; ++i) {
        const plist::Value& p = content->arrangedObjects[i];
        EXPECT_NEAR(p.find("x")->number().value_or(0), initCIExy().primary[1].x, 1e-4);
        EXPECT_NEAR(p.find("y")->number().value_or(0), initCIExy().primary[1].y, 1e-4);
        EXPECT_EQ(p.find("L")->number().value_or(0), 80);
    }
    // Without content there is nowhere to add them.
    view_->setContent(nullptr);
    view_->calcPointOfRed(10);
    EXPECT_EQ(content->arrangedObjects.size(), 5u);
}

TEST_F(CIExyEditViewTest, CaptionSitsTopRightWithALeaderFromItsPoint) {
    QImage canvas(view_->size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // Base point at view (100, 100), y upward: widget (100, height − 100).
        view_->drawXY(painter, 0.3127f, 0.329f, "x %.3f y %.3f", QPointF(100, 100), QPointF(0, 0), Qt::black);
    }
    const int h = view_->height();
    // The leader leaves the base point.
    EXPECT_LT(darkest(canvas, QPointF(100, h - 100), 1), 128);
    // Ink in the top-right quarter, where the caption goes; none in the bottom-right one.
    const auto inkIn = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += qGray(canvas.pixel(x, y)) < 128;
        return n;
    };
    const int w = view_->width();
    EXPECT_GT(inkIn(w * 3 / 4 - 2, 0, w, 30), 20);
    EXPECT_EQ(inkIn(w * 3 / 4, h - 40, w, h), 0);
}

} // namespace
} // namespace q7n::test
