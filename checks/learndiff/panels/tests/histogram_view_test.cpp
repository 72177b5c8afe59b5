// The level graph widget driven by synthetic mouse events offscreen: the cursor over the window's
// lines, a drag of a line and of the whole window written into the selected set only at the
// release, and the percentage's colour as painted for a passing and a failing set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <cstring>
#include <memory>
#include <optional>

#include "checks/learndiff/hist_editor_frames.h"
#include "checks/learndiff/hist_levels.h"
#include "checks/learndiff/panels/hist_editor_window.h"
#include "checks/learndiff/panels/histogram_view.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/system/alert_hook.h"
#include "ui/panels/tests/panels_test_support.h"

namespace hist = q7n::hist;
namespace plist = q7n::plist;

namespace histogram_view_test {
namespace {

// A view of 338 x 136: the level axis runs from x 14 to 324.
constexpr int kW = 338, kH = 136;
// Maps a level of 0..1 to the nearest pixel: 0.2 gives 14 + 62 = 76 and 0.6 gives 14 + 186 = 200.
// It holds for a view 338 wide and no other.
int axis(double level) {
    return int(14 + level * 310 + 0.5);
}

// The key "xx2" carries the inverted flag: with 1 in it, a set that would pass fails and the other
// way round.
plist::Value graphSet(double lower, double upper, double ok, int matchNG) {
    return plist::Dict{
        {"lower2", lower}, {"upper2", upper}, {"okpercent2", ok}, {"itemRGB2", "GRAY"}, {"xx2", matchNG}};
}

// Builds a frame with one outline and exactly one set, which is why the tests read element 0 of
// "paramArray".
plist::Value graphFrame(plist::Value set) {
    return plist::Dict{{"frameArray", plist::Array{plist::Array{0.0, 0.0, 64.0, 16.0, 1, 1.0, 0, 0},
                                                   plist::Array{0.0, 0.0, 10.0, 10.0}}},
                       {"paramArray", plist::Array{std::move(set)}},
                       {"xx", 1},
                       {"gpNum", 0},
                       {"or_and", 0},
                       {"flag", 0},
                       {"offX", 0},
                       {"offY", 0}};
}

class HistogramViewTest : public ::testing::Test {
protected:
    // The two filled bins have equal counts and the window 0.2..0.6 takes in just the first, so
    // 100 of 200 pixels, or 50 percent, lie inside. The percentage test rests on this. The editor
    // is created before the view, which is built on a reference to it.
    void SetUp() override {
        q7n::test::ensureApplication();
        controller().loadFromBytes(nullptr, 0);
        std::memset(histData, 0, sizeof(histData));
        histData[10] = 100; // level 0.32
        histData[25] = 100; // level 0.81
        editor_.emplace(controller());
        view_ = std::make_unique<q7n::learndiff::HistogramView>(*editor_);
        view_->resize(kW, kH);
        // Records the last value the view sent. An empty optional means that the view did not call
        // the link at all.
        view_->links().setNoRGBViewMode = [this](bool on) { plainImage = on; };
    }
    void TearDown() override {
        // The view is destroyed before the editor it refers to. The frames and level counts are
        // shared by the process, so they are cleared for the next test.
        view_.reset();
        editor_.reset();
        controller().loadFromBytes(nullptr, 0);
        std::memset(histData, 0, sizeof(histData));
    }
    static HistObject& controller() { return *HistObject::shared(); }
    // Replaces all frames by a single one, then selects it so that the editor and the graph pick
    // up the new set.
    void select(double lower, double upper, double ok = 50, int matchNG = 0) {
        controller().frames().clear();
        controller().frames().push_back(graphFrame(graphSet(lower, upper, ok, matchNG)));
        editor_->selFrameArray(0);
    }
    // Reads the shared object and not the view, so it shows what has really been written. The
    // fallback -1 lies outside the levels 0..1 and fails the comparisons.
    double stored(const char* key) {
        const plist::Value& set = (*controller().frames()[0].find("paramArray")->array())[0];
        return set.find(key)->number().value_or(-1);
    }
    QImage draw() { return view_->grab().toImage(); }
    void send(QEvent::Type type, int x, Qt::MouseButtons buttons) {
        // Events go to half the height, so x alone decides what is hit.
        const QPointF at(x, kH / 2);
        // As Qt reports it, a move has no causing button, while the buttons held down travel in
        // the separate mask.
        QMouseEvent e(type, at, view_->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view_.get(), &e);
    }
    // A press at from, moves in ten steps, the release at to.
    void drag(int from, int to) {
        draw();
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The product is formed before the division by 10, so the steps stay in whole pixels and
        // the tenth lands exactly on the end point.
        for (int i = 1; i <= 10; ++i) send(QEvent::MouseMove, from + (to - from) * i / 10, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // How many pixels of the percentage's text area lean to red and to blue.
    std::pair<int, int> textInks(const QImage& image, double lower, double upper) {
        // The area starts 12 pixels left of the window's middle. For 0.2..0.6 that is (76 + 200) /
        // 2 - 12 = 126, so columns 126 to 165 and rows 16 to 29 are searched.
        const int x0 = int((axis(lower) + axis(upper)) / 2.0 - 12);
        int red = 0, blue = 0;
        for (int y = 8 + 20 - 12; y < 8 + 20 + 2; ++y)
            for (int x = x0; x < x0 + 40; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Strict limits count strongly coloured pixels and leave out the pale edges of
                // smoothed letters.
                if (c.red() > 150 && c.blue() < 100 && c.green() < 100) ++red;
                if (c.blue() > 150 && c.red() < 100 && c.green() < 100) ++blue;
            }
        return {red, blue};
    }

    // Declared before the view, so that it is also destroyed after it if the members go without
    // TearDown.
    std::optional<hist::HistEditorFrames> editor_;
    std::unique_ptr<q7n::learndiff::HistogramView> view_;
    std::optional<bool> plainImage;
};

TEST_F(HistogramViewTest, CursorChangesOverTheWindowLinesOnly) {
    select(0.2, 0.6);
    draw();
    const struct {
        // One pixel beside a line still counts as on it, three pixels do not; x 5 lies left of the
        // axis, which starts at 14.
        int x;
        Qt::CursorShape shape;
    } cases[] = {{axis(0.2), Qt::SizeHorCursor},
                 {axis(0.4), Qt::ArrowCursor},
                 {axis(0.6) + 1, Qt::SizeHorCursor},
                 {axis(0.6) + 3, Qt::ArrowCursor},
                 {5, Qt::ArrowCursor}};
    for (const auto& c : cases) {
        send(QEvent::MouseMove, c.x, Qt::NoButton);
        EXPECT_EQ(view_->cursor().shape(), c.shape) << c.x;
    }
}

TEST_F(HistogramViewTest, DragsWriteTheWindowIntoTheSetAtTheRelease) {
    struct Case {
        // from and to are the levels where the drag begins and ends; lower and upper are the
        // window expected afterwards. Dragging the lower line to 0.9 stops it at 0.595, just short
        // of the upper line. Moving the whole window by 0.8 would give 1.0..1.4, so it is pressed
        // against the right end as 0.995..1.0.
        const char* what;
        double from, to, lower, upper;
    } cases[] = {
        {"lower line right", 0.2, 0.3, 0.3, 0.6},
        {"upper line left", 0.6, 0.5, 0.2, 0.5},
        {"lower line past the upper", 0.2, 0.9, 0.595, 0.6},
        {"whole window right", 0.4, 0.5, 0.3, 0.7},
        {"whole window beyond the right", 0.4, 1.2, 0.995, 1.0},
    };
    for (const Case& c : cases) {
        select(0.2, 0.6);
        draw();
        send(QEvent::MouseButtonPress, axis(c.from), Qt::LeftButton);
        EXPECT_EQ(plainImage, true) << c.what;
        for (int i = 1; i <= 10; ++i)
            send(QEvent::MouseMove, axis(c.from + (c.to - c.from) * i / 10), Qt::LeftButton);
        // All the moves are done, yet the set must still hold the old window; the release is what
        // writes it.
        EXPECT_DOUBLE_EQ(stored("lower2"), 0.2) << c.what;
        EXPECT_DOUBLE_EQ(stored("upper2"), 0.6) << c.what;
        send(QEvent::MouseButtonRelease, axis(c.to), Qt::NoButton);
        EXPECT_EQ(plainImage, false) << c.what;
        // One pixel is 1 / 310, about 0.0032, so 0.004 allows for the rounding to whole pixels.
        EXPECT_NEAR(stored("lower2"), c.lower, 0.004) << c.what; // a pixel of the axis
        EXPECT_NEAR(stored("upper2"), c.upper, 0.004) << c.what;
        EXPECT_GE(stored("upper2") - stored("lower2"), hist::kGraphGap - 1e-6) << c.what;
    }
}

TEST_F(HistogramViewTest, WithoutASetTheGraphPaintsNothingAndIgnoresDrags) {
    const QImage blank = draw();
    drag(axis(0.2), axis(0.5));
    // This tests whether the optional is empty, not whether its value is false: the press must not
    // have reached the link.
    EXPECT_FALSE(plainImage);
    select(0.2, 0.6);
    (*controller().frames()[0].dict())["paramArray"] = plist::Array{}; // the frame stays, its set goes
    // Selecting the frame again makes the editor notice that the set is gone; the picture must
    // then equal the one taken before any frame existed.
    editor_->selFrameArray(0);
    EXPECT_EQ(draw(), blank);
    drag(axis(0.2), axis(0.5));
    EXPECT_FALSE(plainImage);
}

TEST_F(HistogramViewTest, PercentageIsPaintedBlueWhenTheSetPassesAndRedWhenItFails) {
    // Half of the pixels lie inside 0.2..0.6.
    struct Case {
        // The limit is inclusive: 50 percent inside passes a limit of 50 and fails one of 60. The
        // inverted flag swaps both results.
        double ok;
        int matchNG;
        bool red;
    } cases[] = {{50, 0, false}, {60, 0, true}, {50, 1, true}, {60, 1, false}};
    for (const Case& c : cases) {
        select(0.2, 0.6, c.ok, c.matchNG);
        const auto [red, blue] = textInks(draw(), 0.2, 0.6);
        if (c.red) {
            EXPECT_GT(red, 5) << c.ok << " " << c.matchNG;
            EXPECT_EQ(blue, 0) << c.ok << " " << c.matchNG;
        } else {
            EXPECT_GT(blue, 5) << c.ok << " " << c.matchNG;
            EXPECT_EQ(red, 0) << c.ok << " " << c.matchNG;
        }
    }
}

TEST_F(HistogramViewTest, BarsArePaintedInTheSetsChannelColourOnTheBaseLine) {
    select(0.2, 0.6);
    const QImage image = draw();
    // Bar 10 spans x 110..118 of the bar area and stands on its bottom (y 127).
    const QColor bar = image.pixelColor(114, 120);
    // The tolerance of 0.02 is about 5 steps of 255.
    EXPECT_NEAR(bar.redF(), 0.5, 0.02);
    EXPECT_NEAR(bar.greenF(), 0.5, 0.02);
    EXPECT_NEAR(bar.blueF(), 0.5, 0.02);
    // An empty bin shows no bar.
    const QColor gap = image.pixelColor(134, 120);
    // The point lies two bars to the right of bar 10, over bin 12, which holds no pixels.
    EXPECT_NE(gap, bar);
    // The window's lines are dashed: along the lower line, purple runs of 5 with gaps of 2.
    const int x = axis(0.2);
    int purple = 0, gaps = 0;
    for (int y = 9; y < 9 + 118; ++y) {
        const QColor c = image.pixelColor(x, y);
        const bool onLine =
            c.red() > 100 && c.red() < 160 && c.green() < 40 && c.blue() > 100 && c.blue() < 160;
        (onLine ? purple : gaps) += 1;
    }
    // A dash and its gap take 7 rows, so of 118 rows about 84 are purple and 33 are not. The
    // margin of 6 covers a pattern cut off at either end.
    EXPECT_NEAR(purple, 118 * 5 / 7, 6);
    EXPECT_NEAR(gaps, 118 * 2 / 7, 6);
}

// The editor window's graph area is the level graph, driven by the window's frame operations.
class HistogramViewInWindow : public q7n::test::PackTest {
protected:
    // An alert would block the test in a modal loop, so the hook answers it with the first button.
    // It is set before the window starts up.
    void SetUp() override {
        PackTest::SetUp();
        q7n::test::ensureApplication();
        q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [](const q7n::ui::AlertPanel& panel,
                                                                    q7n::ui::ModalSession&) {
            return panel.buttons.front().code;
        };
        std::memset(histData, 0, sizeof(histData));
        ASSERT_TRUE(q7n::learndiff::StartUp_VuzoHistDe());
        window = q7n::learndiff::histEditorWindow();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // The window is shut down before the frames it shows are cleared.
        q7n::learndiff::ShutDown_VuzoHistDe();
        HistObject::shared()->frames().clear();
        std::memset(histData, 0, sizeof(histData));
        PackTest::TearDown();
    }

    q7n::hooks::Hooks<q7n::ui::AlertHooks>::Scoped alertScope;
    q7n::learndiff::HistEditorWindow* window = nullptr;
};

TEST_F(HistogramViewInWindow, FrameOperationsRedrawTheGraphAndItsDragsReachTheSet) {
    auto* graph = window->findChild<q7n::learndiff::HistogramView*>("histView");
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(window->frames().hooks().redrawGraph);
    HistObject::shared()->frames() = plist::Array{graphFrame(graphSet(0.2, 0.6, 50, 0))};
    window->frames().selFrameArray(0);
    histData[10] = 100;
    (void)graph->grab(); // the window's layout gives the graph its size
    // The window decides the graph's size, so axis() does not apply here; the positions come from
    // the layout computed for the actual width and height.
    const hist::GraphLayout layout = hist::graphLayout(graph->width(), graph->height());
    auto onAxis = [&layout](double level) { return int(hist::levelX(layout, float(level)) + 0.5); };
    EXPECT_TRUE(graph->graph().enableGraf());

    // The set's inverted flag changed in the set table: the graph shows it at once.
    (*(*HistObject::shared()->frames()[0].dict())["paramArray"].array())[0].dict()->at("xx2") =
        plist::Value(1);
    // The flag was changed directly in the data, which tells nobody, so the change has to be
    // announced by its key path before the graph takes it over.
    window->frames().observeParamChange("arrangedObjects.xx2");
    EXPECT_TRUE(graph->graph().isMatchNG());

    auto send = [graph](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        const QPointF at(x, kH / 2);
        QMouseEvent e(type, at, graph->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(graph, &e);
    };
    send(QEvent::MouseButtonPress, onAxis(0.2), Qt::LeftButton);
    send(QEvent::MouseMove, onAxis(0.3), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, onAxis(0.3), Qt::NoButton);
    // The set is looked up again from the shared object after the release, so the check sees the
    // stored value and not the graph's own copy.
    const plist::Value& set = (*HistObject::shared()->frames()[0].find("paramArray")->array())[0];
    EXPECT_NEAR(set.find("lower2")->number().value_or(-1), 0.3, 0.004);
    EXPECT_GT(window->frames().Edited(), 0);
}

} // namespace
} // namespace histogram_view_test
