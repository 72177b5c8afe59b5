// The reference-colour plots driven by synthetic mouse and key events on an offscreen view: the
// hue/saturation plane turned to the selected spuit, rectangles wrapping at the edges, the smallest
// rectangle winning a click, drags held inside the view and written on release, Escape abandoning a
// drag, Delete removing the selection, and the older numeric tolerance shown and rewritten.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <vector>

#include "checks/color/panels/hsv_plot.h"
#include "ui/panels/tests/panels_test_support.h"

// A namespace of its own: the panel tests are compiled together in batches.
namespace q7n::test::hsv_plot_view {
namespace {

using color::HSVImageView;
using color::HSVPlotCursor;

// The editor's spuits controller as the plot sees it: the spuits, the selection, and every spuit
// the plot reported as written.
class SpuitList final : public color::HSVSpuitSource {
public:
    plist::Array spuits;
    std::vector<std::size_t> selection;
    std::vector<std::size_t> written;

    std::size_t arrangedCount() const override { return spuits.size(); }
    plist::Dict* arrangedObject(std::size_t index) override {
        return index < spuits.size() ? spuits[index].dict() : nullptr;
    }
    std::vector<std::size_t> selectionIndexes() const override { return selection; }
    void setSelectionIndexes(std::vector<std::size_t> indexes) override { selection = std::move(indexes); }
    void removeSelectedObjects() override {
        std::sort(selection.rbegin(), selection.rend());
        for (const std::size_t i : selection) spuits.erase(spuits.begin() + long(i));
        selection.clear();
    }
    void spuitValuesDidChange(std::size_t index) override { written.push_back(index); }
};

plist::Data wordData(UInt32 w) {
    return plist::Data{{UInt8(w), UInt8(w >> 8), UInt8(w >> 16), UInt8(w >> 24)}};
}

UInt32 wordIn(const plist::Value& spuit, const char* key) {
    const auto& b = spuit.find(key)->data()->bytes;
    return UInt32(b[0]) | UInt32(b[1]) << 8 | UInt32(b[2]) << 16 | UInt32(b[3]) << 24;
}

// A spuit of hue in degrees, saturation and brightness in thousandths, tolerances as bytes.
plist::Value spuitOf(int hue, int saturation, int brightness, int tH, int tS, int tV, int mode = 0) {
    const UInt32 h = UInt32(std::lround(hue / 360.0 * 1000));
    return plist::Dict{
        {"hsv_color", wordData(h << 2 | UInt32(saturation) << 12 | UInt32(brightness) << 22)},
        {"group", wordData(UInt32(tH) << 8 | UInt32(tS) << 16 | UInt32(tV) << 24)},
        {"color_gray", plist::Value(mode)},
    };
}

constexpr int kWidth = 360, kHeight = 200;

// The application exists before the fixture's view.
struct ApplicationFirst {
    ApplicationFirst() { ensureApplication(); }
};

class HSVPlotTest : public ::testing::Test, private ApplicationFirst {
protected:
    void SetUp() override {
        view.resize(kWidth, kHeight);
        view.setArrayController(&list);
        view.show();
        QApplication::setActiveWindow(&view);
        ASSERT_TRUE(view.isActiveWindow());
    }

    // Events at view coordinates (y up from the bottom edge).
    void send(QEvent::Type type, NSPoint at, Qt::MouseButtons buttons) {
        const QPointF local(at.x, kHeight - at.y);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, local, view.mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &e);
    }
    void move(NSPoint at) { send(QEvent::MouseMove, at, Qt::NoButton); }
    void press(NSPoint at) { send(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void drag(NSPoint at) { send(QEvent::MouseMove, at, Qt::LeftButton); }
    void release(NSPoint at) { send(QEvent::MouseButtonRelease, at, Qt::NoButton); }
    void click(NSPoint at) {
        move(at);
        press(at);
        release(at);
    }
    // True when the key went to the plot (an event the plot passes on is left ignored).
    bool key(Qt::Key k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&view, &e);
        return e.isAccepted();
    }
    NSRect frameOf(std::size_t i) { return view.frameRectOfObject(*list.spuits[i].dict()); }

    SpuitList list;
    HSVImageView view;
};

TEST_F(HSVPlotTest, AHueBesideTheSelectedOneIsDrawnTwiceAcrossTheEdge) {
    list.spuits = {spuitOf(350, 500, 1000, 40, 10, 10), spuitOf(120, 500, 1000, 10, 10, 10)};
    list.selection = {1};
    const QImage image = view.grab().toImage();
    // Green selected: the plane turns so that its left edge shows 300 degrees and green is in the
    // middle (the top row there is green at full brightness).
    EXPECT_EQ(view.viewAngle(), 120);
    EXPECT_EQ(view.lastAngle(), 300);
    const QColor middle = image.pixelColor(kWidth / 2, 0);
    EXPECT_GT(middle.green(), 240);
    EXPECT_LT(middle.red(), 10);
    EXPECT_LT(middle.blue(), 10);

    // Hue 350 lies 50 degrees from the left edge and reaches 0.2 of the width to either side: once
    // from the left edge, once more shifted right by the view's width; the selected one comes last.
    const NSRect wrapped = NSMakeRect(50 - 72, 90, 144, 20);
    const std::vector<NSRect>& drawn = view.drawnRects();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].origin.x, wrapped.origin.x);
    EXPECT_EQ(drawn[0].size.width, wrapped.size.width);
    EXPECT_EQ(drawn[1].origin.x, wrapped.origin.x + kWidth);
    EXPECT_EQ(drawn[1].origin.y, wrapped.origin.y);
    EXPECT_EQ(NSMidX(drawn[2]), kWidth / 2);
    // The copy's outline darkens its column at the right of the view.
    const auto level = [&image](int x) {
        const QColor c = image.pixelColor(x, kHeight / 2);
        return c.red() + c.green() + c.blue();
    };
    EXPECT_LT(level(kWidth - 22), level(kWidth - 24));
}

TEST_F(HSVPlotTest, AClickSelectsTheSmallestRectangleUnderIt) {
    // Both of hue 0, in the middle of the plot, the small one inside the large one.
    list.spuits = {spuitOf(0, 500, 1000, 60, 60, 0), spuitOf(0, 500, 1000, 10, 10, 0)};
    view.grab();
    ASSERT_EQ(view.lastAngle(), 180);
    struct Step {
        NSPoint at;
        std::vector<std::size_t> selection;
    };
    const Step steps[] = {
        {{180, 100}, {1}}, // inside both
        {{140, 140}, {0}}, // only the large one
        {{20, 20}, {}},    // none
        {{180, 100}, {1}},
    };
    for (const Step& s : steps) {
        click(s.at);
        EXPECT_EQ(list.selection, s.selection) << s.at.x << "," << s.at.y;
    }
    EXPECT_TRUE(list.written.empty());
}

TEST_F(HSVPlotTest, ThePointerShowsWhatItWouldDrag) {
    list.spuits = {spuitOf(120, 500, 500, 20, 20, 20)};
    list.selection = {0};
    view.grab();
    const NSRect r = frameOf(0); // 144 .. 216 across, 80 .. 120 up
    ASSERT_EQ(NSMinX(r), 144);
    ASSERT_EQ(NSMinY(r), 80);
    struct Case {
        NSPoint at;
        int parts;
        HSVPlotCursor cursor;
    };
    const Case cases[] = {
        {{180, 100}, color::kHSVPartInside, HSVPlotCursor::OpenHand},
        {{180, 119}, color::kHSVPartTop, HSVPlotCursor::ResizeUpDown},
        {{180, 80}, color::kHSVPartBottom, HSVPlotCursor::ResizeUpDown},
        {{144, 100}, color::kHSVPartLeft, HSVPlotCursor::ResizeLeftRight},
        {{215, 100}, color::kHSVPartRight, HSVPlotCursor::ResizeLeftRight},
        {{144, 119}, color::kHSVPartTop + color::kHSVPartLeft, HSVPlotCursor::Resize135},
        {{215, 80}, color::kHSVPartBottom + color::kHSVPartRight, HSVPlotCursor::Resize135},
        {{144, 80}, color::kHSVPartBottom + color::kHSVPartLeft, HSVPlotCursor::Resize45},
        {{215, 119}, color::kHSVPartTop + color::kHSVPartRight, HSVPlotCursor::Resize45},
        {{20, 20}, color::kHSVPartNone, HSVPlotCursor::Arrow},
    };
    for (const Case& c : cases) {
        move(c.at);
        EXPECT_EQ(view.whichParts(), c.parts) << c.at.x << "," << c.at.y;
        EXPECT_EQ(view.plotCursor(), c.cursor) << c.at.x << "," << c.at.y;
    }
}

TEST_F(HSVPlotTest, MovingTheRectangleWritesItsHueAndSaturationOnRelease) {
    list.spuits = {spuitOf(120, 500, 800, 10, 10, 10)};
    list.selection = {0};
    view.grab();
    move({180, 100});
    press({180, 100});
    EXPECT_EQ(view.plotCursor(), HSVPlotCursor::ClosedHand);
    drag({200, 110});
    drag({216, 120});
    EXPECT_EQ(NSMidX(view.draggingRect()), 216);
    EXPECT_TRUE(list.written.empty()) << "nothing is written before the release";
    release({216, 120});
    EXPECT_EQ(list.written, std::vector<std::size_t>{0});
    // 36 points of 360 are 36 degrees: hue 156; saturation 0.6; brightness and tolerances stay.
    EXPECT_EQ(wordIn(list.spuits[0], "hsv_color"), 433u << 2 | 600u << 12 | 800u << 22);
    EXPECT_EQ(wordIn(list.spuits[0], "group"), 10u << 8 | 10u << 16 | 10u << 24);
    EXPECT_TRUE(list.spuits[0].find("image")->data());
    EXPECT_TRUE(NSIsEmptyRect(view.draggingRect()));
    EXPECT_EQ(view.whichParts(), color::kHSVPartInside);
}

TEST_F(HSVPlotTest, TheBrightnessTopEdgeStopsAtTheTopAndStoresTheNewHalfHeight) {
    view.setIsBrightness(true);
    list.spuits = {spuitOf(120, 500, 500, 10, 10, 20)};
    list.selection = {0};
    view.grab();
    ASSERT_EQ(NSMaxY(frameOf(0)), 120);
    move({180, 119});
    ASSERT_EQ(view.whichParts(), color::kHSVPartTop);
    press({180, 119});
    drag({180, 400});
    EXPECT_EQ(NSMaxY(view.draggingRect()), kHeight);
    release({180, 400});
    // 80 .. 200: brightness 0.7, half height 60 of 200 is tolerance 60; hue and saturation stay.
    EXPECT_EQ(wordIn(list.spuits[0], "hsv_color"), 333u << 2 | 500u << 12 | 700u << 22);
    EXPECT_EQ(wordIn(list.spuits[0], "group"), 10u << 8 | 10u << 16 | 60u << 24);
}

TEST_F(HSVPlotTest, EscapeDuringADragRestoresTheRectangle) {
    list.spuits = {spuitOf(120, 500, 800, 10, 10, 10)};
    list.selection = {0};
    const plist::Value before = list.spuits[0];
    view.grab();
    const NSRect frame = frameOf(0);
    move({180, 100});
    press({180, 100});
    drag({230, 150});
    view.grab();
    EXPECT_EQ(NSMidX(view.drawnRects().back()), 230);
    EXPECT_FALSE(key(Qt::Key_Backspace)) << "only Escape acts during a drag";
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_TRUE(NSIsEmptyRect(view.draggingRect()));
    EXPECT_EQ(view.whichParts(), color::kHSVPartNone);
    EXPECT_EQ(view.plotCursor(), HSVPlotCursor::Arrow);
    drag({240, 160});
    release({240, 160});
    EXPECT_EQ(list.spuits[0], before);
    EXPECT_TRUE(list.written.empty());
    view.grab();
    EXPECT_EQ(view.drawnRects().back().origin.x, frame.origin.x);
    EXPECT_EQ(view.drawnRects().back().origin.y, frame.origin.y);
}

TEST_F(HSVPlotTest, DeleteRemovesTheSelectedSpuits) {
    struct Case {
        Qt::Key key;
        std::vector<std::size_t> selection;
        bool taken;
        std::size_t left;
    };
    const Case cases[] = {
        {Qt::Key_Backspace, {0, 2}, true, 1},
        {Qt::Key_Delete, {1}, true, 2},
        {Qt::Key_Delete, {}, false, 3},
        {Qt::Key_A, {1}, false, 3},
    };
    for (const Case& c : cases) {
        list.spuits = {spuitOf(0, 500, 500, 5, 5, 5), spuitOf(120, 500, 500, 5, 5, 5),
                       spuitOf(240, 500, 500, 5, 5, 5)};
        list.selection = c.selection;
        EXPECT_EQ(key(c.key), c.taken) << c.key;
        EXPECT_EQ(list.spuits.size(), c.left) << c.key;
    }
}

TEST_F(HSVPlotTest, AnOlderNumericGroupShowsInAllThreeTolerancesAndIsRewritten) {
    plist::Value spuit = spuitOf(90, 500, 500, 0, 0, 0);
    spuit.dict()->at("group") = plist::Value(20);
    list.spuits = {spuit};
    view.grab();
    // Tolerance 20 reaches 0.1 of the plot to either side.
    EXPECT_EQ(NSWidth(frameOf(0)), 72);
    EXPECT_EQ(NSHeight(frameOf(0)), 40);
    EXPECT_EQ(wordIn(list.spuits[0], "group"), 20u << 8 | 20u << 16 | 20u << 24);
    view.setIsBrightness(true);
    EXPECT_EQ(NSHeight(frameOf(0)), 40);
}

TEST_F(HSVPlotTest, ModesKeepSpuitsOutOfOnePlotAndDotsAreDrawn) {
    list.spuits = {spuitOf(0, 500, 500, 5, 5, 5, 1), spuitOf(0, 500, 500, 5, 5, 5, 2)};
    const plist::Array dots = {wordData(0u << 2 | 250u << 12 | 750u << 22), plist::Value(3)};
    view.setPlotController(&dots);
    view.grab();
    ASSERT_EQ(view.drawnRects().size(), 1u);
    EXPECT_GT(NSWidth(view.drawnRects()[0]), 0);
    // Hue 0 with the left edge at 180 lies in the middle, at saturation 0.25.
    const QImage hue = view.grab().toImage();
    EXPECT_EQ(hue.pixelColor(kWidth / 2, kHeight - 50 - 1), QColor(Qt::black));
    view.setIsBrightness(true);
    const QImage brightness = view.grab().toImage();
    ASSERT_EQ(view.drawnRects().size(), 1u);
    EXPECT_FLOAT_EQ(NSWidth(view.drawnRects()[0]), 0.8f * kWidth);
    EXPECT_EQ(brightness.pixelColor(36 + 144, kHeight - 150 - 1), QColor(Qt::black));
}

TEST_F(HSVPlotTest, WithoutSpuitsTheClicksDoNothing) {
    view.setArrayController(nullptr);
    view.grab();
    click({100, 100});
    EXPECT_FALSE(key(Qt::Key_Delete));
    EXPECT_EQ(view.whichParts(), color::kHSVPartNone);
}

} // namespace
} // namespace q7n::test::hsv_plot_view
