// The Z axis panel's window driven by its controls' tags on the simulated up-down camera: what the
// extra-axis unit is sent and what the panel returns, the missing window, and the sweep's graph.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPushButton>
#include <QSlider>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/panels/z_axis_window.h"
#include "camera/panels/z_windows.h"
#include "camera/tests/up_down_fixture.h"
#include "platform/log/debug_log.h"
#include "platform/system/folders.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using camera::UpDownCam2;

// Reads the whole log into one string. A file that cannot be opened gives an empty string, which
// makes the search in the test below fail.
std::string zAxisWindowLog() {
    std::ifstream in(folders::path(folders::Folder::Logs) / kLogFileName);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Without the window toolkit there is no window: logged, cancelled, no value. Only a program in
// which no test has started the toolkit yet can show it.
TEST(ZAxisWindowMissing, WithoutTheToolkitThePanelIsLoggedAndAnswersNothing) {
    // The toolkit instance lasts beyond a single test, so an earlier window test in the same
    // process rules this case out and it is skipped.
    if (QApplication::instance() != nullptr) GTEST_SKIP() << "the toolkit runs already";
    TempRoot root;
    Debug_Close();
    long result = 0;
    // The three-argument form replies 1 or 0 and puts the height in result. result starts at 0
    // here, so finding kNoMovePoint shows that it is written on failure too. The two-argument form
    // returns the height itself.
    EXPECT_EQ(camera::NewMovePointZ_Block(1234, 0, &result), 0);
    EXPECT_EQ(result, camera::kNoMovePoint);
    EXPECT_EQ(camera::NewMovePointZ_Block(1234, 0), camera::kNoMovePoint);
    Debug_Close();
    EXPECT_NE(zAxisWindowLog().find("failed to load UpDownCam2 nib"), std::string::npos);
}

// Runs the panel on the base fixture's simulated axis. A test queues a step with whenOpen, calls
// NewMovePointZ_Block, which blocks until the step ends the window, and then compares the result
// with the heights sent to the unit.
class ZAxisWindowTest : public UpDownCamTest {
protected:
    void SetUp() override {
        // The toolkit must be up before the shared controller is asked for, since without it there
        // is no window.
        ensureApplication();
        UpDownCamTest::SetUp();
        useUnitZAxis();
        camera::writeSliderDirection(0);
        controller = UpDownCam2::getSharedController();
        ASSERT_NE(controller, nullptr);
    }
    void TearDown() override {
        // The mouse position is shared state and would otherwise carry over into later tests.
        input::inputState().reset();
        UpDownCamTest::TearDown();
    }
    // Acts inside the modal loop once the window is up.
    void whenOpen(std::function<void(UpDownCam2&)> step) {
        whenReady(qApp, [this, step = std::move(step)] {
            // Asked again on each attempt, because there may be no current window until the panel
            // opens.
            QWidget* w = controller->currentWindow();
            if (!w || !w->isVisible()) return false;
            step(*controller);
            return true;
        });
    }
    template <class T> T* tagged(long tag) {
        // The cast gives null both for a missing control and for one of another type. The failure
        // message carries the tag.
        auto* c = qobject_cast<T*>(controller->control(tag));
        EXPECT_NE(c, nullptr) << tag;
        return c;
    }

    UpDownCam2* controller = nullptr;
};

TEST_F(ZAxisWindowTest, TheSliderMovesTheAxisAndOkReturnsTheHeight) {
    // Point takes the vertical coordinate first: 300 down, 200 across. The window is expected at x
    // 200 and y 270, which is 30 above the mouse.
    input::inputState().mouseMoved(Point{300, 200});
    whenOpen([this](UpDownCam2& c) {
        EXPECT_EQ(c.currentWindow(), c.heightWindow());
        EXPECT_EQ(c.currentWindow()->pos(), QPoint(200, 270));
        EXPECT_EQ(c.currentWindow()->width(), 110);
        // One slider step is ten height units. 1234 shows as 123 and is sent as 1230, and setting
        // 50 gives 500.
        EXPECT_EQ(tagged<QSlider>(camera::kZPanelSlider)->value(), 123);
        EXPECT_FALSE(c.control(camera::kZPanelDirection)->isVisible());
        tagged<QSlider>(camera::kZPanelSlider)->setValue(50);
        tagged<QPushButton>(camera::kZPanelOK)->click();
    });
    long result = 0;
    EXPECT_EQ(camera::NewMovePointZ_Block(1234, 0, &result), 1);
    EXPECT_EQ(result, 500);
    // The first entry is sent on opening, the second by the slider move. OK adds no further move.
    EXPECT_EQ(sentHeights(), (std::vector<long>{1230, 500}));
    EXPECT_EQ(gUpDownCamHeightEdit, 0);
    EXPECT_FALSE(controller->isAFEnabled());
}

TEST_F(ZAxisWindowTest, TheStandardHeightWindowTakesTheDisplayScale) {
    whenOpen([this](UpDownCam2& c) {
        // The second argument picks the window: 1 gives the standard height window, 0 the height
        // window used in the other tests.
        EXPECT_EQ(c.currentWindow(), c.zeroWindow());
        EXPECT_EQ(c.currentWindow()->windowTitle(), "Customize PCB surface height");
        // The box works in display units of 100 height units, so 2.5 comes back as 250.
        tagged<QDoubleSpinBox>(camera::kZPanelScale)->setValue(2.5);
        tagged<QPushButton>(camera::kZPanelOK)->click();
    });
    EXPECT_EQ(camera::NewMovePointZ_Block(0, 1), 250);
    // The standard height is the axis's own height (the side's standard height is not added).
    EXPECT_EQ(sentHeights(), (std::vector<long>{0, 250}));
}

TEST_F(ZAxisWindowTest, CancelAndClosingReturnNoValue) {
    whenOpen([this](UpDownCam2&) {
        // The slider moves the axis at once. Cancel withholds the value but sends no move back, so
        // the list of heights ends with 700.
        tagged<QSlider>(camera::kZPanelSlider)->setValue(70);
        tagged<QPushButton>(camera::kZPanelCancel)->click();
    });
    long result = 0;
    EXPECT_EQ(camera::NewMovePointZ_Block(1234, 0, &result), 0);
    EXPECT_EQ(result, camera::kNoMovePoint);
    EXPECT_EQ(sentHeights(), (std::vector<long>{1230, 700}));

    whenOpen([](UpDownCam2& c) { c.currentWindow()->close(); });
    EXPECT_EQ(camera::NewMovePointZ_Block(1234, 0), camera::kNoMovePoint);
}

TEST_F(ZAxisWindowTest, ExpandingKeepsTheTopEdgeAndTheGraphDrawsTheSweep) {
    whenOpen([this](UpDownCam2& c) {
        QWidget* w = c.currentWindow();
        const QPoint topLeft = w->pos();
        // Goes from widest to narrowest: 440, 200, then 110, with the height fixed at 378. The
        // position is compared after each step, so a drift in either direction shows.
        for (int state : {2, 1, 0}) {
            c.expandPanel(state);
            EXPECT_EQ(w->size(), QSize(state == 2 ? 440 : state == 1 ? 200 : 110, 378));
            EXPECT_EQ(w->pos(), topLeft);
        }
        tagged<QPushButton>(camera::kZPanelCancel)->click();
    });
    EXPECT_EQ(camera::NewMovePointZ_Block(0, 0), camera::kNoMovePoint);

    // The controller still gives the graph after the panel has closed, so it can be tested without
    // another modal run.
    camera::focusGraphView* graph = controller->graphView();
    ASSERT_NE(graph, nullptr);
    // The plot's 230 across are divided into 25 parts, 9.2 each, and its 300 down into 50 parts, 6
    // each.
    EXPECT_DOUBLE_EQ(graph->horizontalScale(), 230.0 / 25);
    EXPECT_DOUBLE_EQ(graph->verticalScale(), 300.0 / 50);
    graph->setArrayData({{300, 0, 2800, 0, 1.0f}, {600, 0, 2800, 0, 4.0f}, {900, 0, 2800, 0, 8.0f}});
    // grab() paints the widget into a picture, which needs no visible window.
    const QImage picture = graph->grab().toImage();
    int black = 0, level = 0, height = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // The background must be exactly black, while the two curves are matched by wide
            // colour bands so that softened edges still count. White or yellow pixels fall into
            // neither band, because both bands require one of red and green to be low.
            if (c == Qt::black) ++black;
            if (c.red() > 200 && c.green() < 150) ++level;
            if (c.green() > 200 && c.red() < 150) ++height;
        }
    EXPECT_GT(black, picture.width() * picture.height() / 2);
    // A low floor is enough to show that a curve was drawn without tying the test to exact pixels.
    EXPECT_GT(level, 20);
    EXPECT_GT(height, 20);
}

} // namespace
} // namespace q7n::test
