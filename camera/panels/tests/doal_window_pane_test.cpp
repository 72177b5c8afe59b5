// The DOAL window on the simulated machine, driven offscreen through the controls of its own pane:
// clicks and slider moves reach the window, the world kind wanted stays put between live frames,
// and the board receives the same light commands as when the window is driven through its face.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QSlider>

#include <vector>

#include "camera/doal_window.h"
#include "camera/live_capture.h"
#include "camera/panels/doal_pane.h"
#include "camera/tests/doal_sim_fixture.h"
#include "camera/tests/doal_twenty_frames.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/stage_moves.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

class DOALWindowOnPane : public DOALSimulatorTest {
protected:
    hooks::Hooks<camera::DOALPaneHooks>::Scoped paneScope;
    camera::DOALpane* pane = nullptr;

    void SetUp() override {
        ensureApplication();
        DOALSimulatorTest::SetUp();
        openCamera();
        gHasDOAL = 1;
        gHasSideLamp = 1;
        gMyPosition = 0;
        input::inputState().reset();
        camera::registerDOALPanels();
    }
    void TearDown() override {
        if (camera::isOpendDOALWin() != nullptr) camera::DOAL_windowClosed();
        if (camera::DOALpane* p = camera::sharedDOALpane()) p->close();
        DOALSimulatorTest::TearDown();
    }
    void open() {
        camera::newDOALWin(0);
        ASSERT_NE(camera::isOpendDOALWin(), nullptr);
        pane = camera::sharedDOALpane();
        ASSERT_NE(pane, nullptr);
    }
    // A click on check box n, as the user gives it.
    void click(SInt32 n) {
        auto* b = qobject_cast<QAbstractButton*>(ui::getNSObject(pane->window(), camera::kDOALCheckBox, n));
        ASSERT_NE(b, nullptr) << n;
        b->click();
    }
    void slide(SInt32 n, int value) {
        auto* s = qobject_cast<QSlider*>(ui::getNSObject(pane->window(), camera::kDOALSlider, n));
        ASSERT_NE(s, nullptr) << n;
        s->setValue(value);
    }
    // A click on cell i of a radio group (group 1 by columns, group 2 by rows).
    void choose(SInt32 group, int cell) {
        auto* matrix =
            qobject_cast<QWidget*>(ui::getNSObject(pane->window(), camera::kDOALRadioGroup, group));
        ASSERT_NE(matrix, nullptr) << group;
        const auto cells = matrix->findChildren<QAbstractButton*>();
        ASSERT_GT(cells.size(), cell);
        cells[cell]->click();
    }
    void frame() { ASSERT_NE(sgidle(), 0); }
};

TEST_F(DOALWindowOnPane, TwentyFramesThroughThePaneGiveTheGoldenTranscript) {
    const std::size_t mark = sent().size();
    open();
    std::vector<UInt8> wanted;
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            frame();
            wanted.push_back(gWantsWorld);
        }
    };
    frames(2);
    click(2); // the steady DOAL with the white
    slide(2, 180);
    frames(2);
    click(1); // the steady DOAL alone
    frames(2);
    choose(1, 2); // refused: the kind columns live only in separate mode
    click(12);    // separate mode
    choose(1, 2); // kind 3
    choose(2, 0); // side colour kept
    frames(3);
    click(13); // the side lamp in flip-flop
    frames(3);
    choose(1, 0); // kind 1
    choose(2, 1);
    frames(2);
    click(13);
    click(12); // back to manual
    click(1);
    frames(3);
    slide(1, 120);
    frames(3);
    pane->close(); // the close box: the window goes with its pane

    EXPECT_EQ(camera::isOpendDOALWin(), nullptr);
    EXPECT_EQ(wanted, kDOALTwentyFrameKinds);
    EXPECT_EQ(gWantsWorld, 0);
    EXPECT_EQ(sentSince(mark), kDOALTwentyFrameGolden);
}

} // namespace
} // namespace q7n::test
