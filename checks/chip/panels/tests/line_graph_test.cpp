// The waveform graph windows: the slots (an index outside them does nothing, a slot's window is
// made once and cascaded, clearing empties every slot), the titles, one label per mouse move, a
// line whose largest value is 0 left out, and the fit over the lead editor's picture.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "checks/chip/panels/line_graph.h"
#include "checks/chip/panels/pick_up_lead.h"
#include "checks/chip/panels/tests/fake_path_editor.h"
#include "inspection/run/tests/chip/ic_board_scene.h"
#include "ui/panels/tests/panels_test_support.h"

namespace {

using namespace q7n::chip;

// Rows of a lead search: norms and frequencies rising to a peak in the middle, clusters by thirds.
std::vector<WaveResult> rows(int n, float normScale = 1, int hzScale = 1) {
    // The rows are a function of the index alone, so a test can work out in advance what any row
    // holds.
    std::vector<WaveResult> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The triangle starts at 1, never 0: for n = 5 the peaks are 1, 2, 3, 2, 1, and for n = 20
        // row 0 gives 1, row 10 gives 11 and row 19 gives 2. A scale of 0 is therefore the way to
        // get a line whose values are all 0.
        const int peak = n / 2 - std::abs(i - n / 2) + 1;
        // Integer division makes the thirds: with n = 20, rows 0 to 6 get cluster 0, rows 7 to 13
        // get 1 and rows 14 to 19 get 2.
        out[std::size_t(i)] =
            WaveResult{i, peak * hzScale, 0, i * 3 / n, normScale * float(peak) / float(n), 0.5f};
    }
    return out;
}

// Qt lists hidden top-level widgets too, so this counts windows that were made, whether or not
// they are shown.
int graphWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->objectName() == QStringLiteral("LineGraph");
    return n;
}

// Pixels of a pure colour (the label's fill, the lines) in a picture of the view.
int pixelsOf(const QImage& image, QRgb colour) {
    // The mask drops the alpha byte and the match is exact, so a pixel blended at an antialiased
    // edge does not count.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

// Each call makes the view paint once. That matters to the label test, where one painting uses up
// the mouse position.
QImage picture(LineGraphView* view) {
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The point is given with y counted upwards, as the plotted points are, while Qt counts from the
// top: in a view 300 high, y = 100 is sent as 200.
void moveMouse(LineGraphView* view, QPointF viewPoint) {
    const QPointF at(viewPoint.x(), view->height() - viewPoint.y());
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // Sent rather than posted, so the view has handled the move before the next line of the test
    // runs.
    QCoreApplication::sendEvent(view, &move);
}

class LineGraphTest : public ::testing::Test {
protected:
    void SetUp() override { q7n::test::ensureApplication(); }
};

TEST_F(LineGraphTest, IndexesOutsideTheSlotsAreIgnored) {
    const auto wave = rows(20);
    openLineGraph(wave.data(), int(wave.size()), 0);
    ASSERT_NE(lineGraphAt(0), nullptr);
    // Counted after slot 0 is opened, so that only a window made for a bad index can change the
    // number.
    const int windows = graphWindows();
    for (int index : {8, 9, -1}) {
        openLineGraph(wave.data(), int(wave.size()), index);
        EXPECT_EQ(lineGraphAt(index), nullptr) << index;
        showFitLineGraph(index);
    }
    EXPECT_EQ(graphWindows(), windows) << "no window made for a slot that does not exist";
    for (int i = 0; i < kLineGraphSlots; ++i)
        if (LineGraph* g = lineGraphAt(i)) {
            // Fitting a slot that exists puts this hint on its window, as the editor test at the
            // end shows, so finding it nowhere means that no bad index was taken for a real one.
            EXPECT_FALSE(g->window()->windowFlags() & Qt::WindowStaysOnTopHint) << "slot " << i << " fitted";
        }
}

// The tests here use separate slots (0, then 5 and 6, 1, 7, 2 and 3). Keep 5 and 6 out of the
// others: the step checked below needs 6 to be made straight after 5.
TEST_F(LineGraphTest, ASlotsWindowIsMadeOnceTitledAndCascadedFromTheLastMade) {
    const auto wave = rows(16);
    openLineGraph(wave.data(), int(wave.size()), 5);
    LineGraph* five = lineGraphAt(5);
    ASSERT_NE(five, nullptr);
    openLineGraph(wave.data(), int(wave.size()), 6);
    LineGraph* six = lineGraphAt(6);
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(five->window()->windowTitle(), QStringLiteral("WaveResult Y(2)"));
    EXPECT_EQ(six->window()->windowTitle(), QStringLiteral("WaveResult X(3)"));
    // Qt keeps the opacity in steps of 1/255, so 0.75 reads back as about 0.749.
    EXPECT_NEAR(six->window()->windowOpacity(), 0.75, 0.01);
    EXPECT_TRUE(six->window()->isVisible());
    const QPoint step = six->window()->pos() - five->window()->pos();
    EXPECT_GT(step.x(), 0);
    EXPECT_GT(step.y(), 0);

    // Opened again, the slot keeps its window and takes the new rows.
    const int windows = graphWindows();
    // Fewer rows than the 16 before, so rows left over from the first opening would show in the
    // size.
    const auto fewer = rows(5);
    openLineGraph(fewer.data(), int(fewer.size()), 5);
    EXPECT_EQ(lineGraphAt(5), five);
    EXPECT_EQ(graphWindows(), windows);
    ASSERT_EQ(five->lineView()->lineArray().size(), 5u);
    EXPECT_EQ(five->lineView()->lineArray()[4].Y, 4);
    EXPECT_EQ(five->lineView()->lineArray()[4].c, fewer[4].cluster);

    clearLineGraph();
    for (int i = 0; i < kLineGraphSlots; ++i)
        if (LineGraph* g = lineGraphAt(i)) {
            EXPECT_TRUE(g->lineView()->lineArray().empty()) << "slot " << i;
        }
}

TEST_F(LineGraphTest, OneLabelPerMouseMove) {
    const auto wave = rows(10);
    openLineGraph(wave.data(), int(wave.size()), 1);
    LineGraphView* view = lineGraphAt(1)->lineView();
    view->resize(400, 300);
    const QRgb blue = qRgb(0, 0, 255);
    EXPECT_EQ(pixelsOf(picture(view), blue), 0) << "no label before the mouse moves";
    const auto& plotted = view->lineArray();
    ASSERT_TRUE(plotted[3].hzPt.has_value());
    // Copied out, because plotted refers to the view's own array and later drawings may place its
    // points anew.
    const QPointF point = *plotted[3].hzPt;

    moveMouse(view, point);
    EXPECT_GT(pixelsOf(picture(view), blue), 0) << "the label of the point under the mouse";
    EXPECT_EQ(view->mouseLoc(), QPointF()) << "the label uses up the mouse position";
    EXPECT_EQ(pixelsOf(picture(view), blue), 0) << "a second drawing without a move shows none";

    // The offset of (1, 1) shows that the mouse need only be near the point, not exactly on it.
    moveMouse(view, point + QPointF(1, 1));
    EXPECT_GT(pixelsOf(picture(view), blue), 0) << "the next move shows it again";
    moveMouse(view, point + QPointF(40, 40));
    EXPECT_EQ(pixelsOf(picture(view), blue), 0) << "away from every point nothing is shown";
}

TEST_F(LineGraphTest, ALineWhoseLargestValueIsZeroIsNotDrawn) {
    struct Case {
        float normScale;
        int hzScale;
    };
    // Each case flattens one line and keeps the other: the first has norms of 0 and frequencies 1
    // to 7, the second norms from 1/12 to 7/12 and frequencies of 0.
    for (const Case c : {Case{0, 1}, Case{1, 0}}) {
        const auto wave = rows(12, c.normScale, c.hzScale);
        openLineGraph(wave.data(), int(wave.size()), 7);
        LineGraphView* view = lineGraphAt(7)->lineView();
        view->resize(400, 300);
        const QImage image = picture(view);
        const bool normDrawn = c.normScale > 0;
        // Red is the norm line and cyan the frequency line; exactly one of them is expected in
        // each case.
        EXPECT_EQ(pixelsOf(image, qRgb(255, 0, 0)) > 0, normDrawn);
        EXPECT_EQ(pixelsOf(image, qRgb(0, 255, 255)) > 0, !normDrawn);
        for (const LineGraphEntry& e : view->lineArray()) {
            EXPECT_EQ(e.normPt.has_value(), normDrawn);
            EXPECT_EQ(e.hzPt.has_value(), !normDrawn);
            for (const auto& p : {e.normPt, e.hzPt})
                if (p) {
                    // Scaling by a largest value of 0 would give infinities or NaN, so the points
                    // that are kept must be finite.
                    EXPECT_TRUE(std::isfinite(p->x()) && std::isfinite(p->y()));
                }
        }
    }
}

// Fractions are cut off, and a rectangle of zero size becomes an empty QRect, which the tests read
// as no picture.
QRect asRect(const CGRect& r) {
    return QRect(int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height));
}

class LineGraphOverEditor : public q7n::test::ICOnSimulator {
protected:
    void SetUp() override {
        q7n::test::ensureApplication();
        ICOnSimulator::SetUp();
        // A fatal failure inside a called function only leaves that function, so it has to be
        // asked for here before going on.
        if (HasFatalFailure()) return;
        showCleanField();
        if (HasFatalFailure()) return;
    }
};

// Outside the editor's run there is no picture to fit to: the slot's window comes forward where
// it is. While the editor shows its picture, the slot's window takes the picture's place and
// every other slot's goes back.
TEST_F(LineGraphOverEditor, ShowFitLineGraphFitsToTheEditorsPictureOnlyWhileItIsShown) {
    const auto wave = rows(24);
    openLineGraph(wave.data(), int(wave.size()), 2);
    openLineGraph(wave.data(), int(wave.size()), 3);
    LineGraph* two = lineGraphAt(2);
    LineGraph* three = lineGraphAt(3);
    ASSERT_TRUE(two && three);
    const QRect away(5, 7, 300, 200);
    two->window()->setGeometry(away);

    // An earlier test in the same process may have made the editor already, so this part is
    // checked only when there is none.
    if (!PickUpLead::getSharedController()) {
        const CGRect never = GetPickUpViewView();
        EXPECT_TRUE(never.size.width == 0 && never.size.height == 0) << "the editor was never opened";
    }
    ASSERT_FALSE(isOpened_PickUpLeadWin());
    EXPECT_TRUE(asRect(GetPickUpViewView()).isEmpty());
    showFitLineGraph(2);
    EXPECT_EQ(two->window()->geometry(), away) << "nothing to fit to";
    EXPECT_TRUE(two->window()->windowFlags() & Qt::WindowStaysOnTopHint);

    OBJ** o = ic(0);
    QRect bounds, fitted;
    bool otherBack = false, acted = false;
    QObject owner;
    // Set up before the editor opens, because Open_PickUpLead does not return until the editor is
    // left. Returning false means not ready yet, and the action is tried again.
    q7n::test::whenReady(&owner, [&] {
        PickUpLead* e = PickUpLead::getSharedController();
        if (!e || !e->isOpened() || !e->mWindow || !e->mWindow->isVisible()) return false;
        acted = true;
        // No path editor is registered in these tests; one that shows an image stands in.
        const bool hadEditor = e->pathObject() != nullptr;
        if (!hadEditor) {
            auto showing = std::make_unique<q7n::chip::test::FakePathEditor>(e->mWindow);
            showing->view()->setGeometry(30, 20, 480, 360);
            std::uint32_t pixels[4] = {};
            const vImage_Buffer shown{pixels, 2, 2, 2 * sizeof(std::uint32_t)};
            showing->setImage(&shown, q7n::ui::kPathEditorCurrentImage);
            e->setPathObject(std::move(showing));
        }
        showFitLineGraph(3);
        // Read while the editor is still open, since the rectangle is empty once it closes.
        bounds = asRect(GetPickUpViewView());
        fitted = three->window()->geometry();
        // Slot 2 got the hint from the fit before the editor opened, so its absence now comes from
        // fitting slot 3.
        otherBack = !(two->window()->windowFlags() & Qt::WindowStaysOnTopHint);
        if (!hadEditor) e->setPathObject(nullptr);
        e->myAction(kPickUpLeadCancel);
        return true;
    });
    EXPECT_EQ(Open_PickUpLead(o), 2);
    ASSERT_TRUE(acted) << "the editor was shown";
    // Without this, two empty rectangles would pass the comparison that follows.
    EXPECT_FALSE(bounds.isEmpty());
    EXPECT_EQ(fitted, bounds) << "the graph lies over the editor's picture";
    EXPECT_TRUE(otherBack) << "the other slot's window went back";
    EXPECT_TRUE(asRect(GetPickUpViewView()).isEmpty()) << "closed, the editor shows nothing";
}

} // namespace
