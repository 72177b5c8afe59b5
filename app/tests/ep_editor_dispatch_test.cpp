// The board view's parameter editor for an Extra Part object: the object's learned-difference
// panels, the parameter panel, or with Command held the mask painting panel; their OK is the
// answer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QTimer>

#include "app/tests/qt_application.h"
#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/ep_check_hooks.h"
#include "checks/learndiff/learndiff_update.h"
#include "checks/learndiff/panels/learndiff_mask_panel.h"
#include "checks/learndiff/panels/learndiff_panel_controller.h"
#include "checks/learndiff/panels/learndiff_panels_registration.h"
#include "checks/learndiff/panels/learndiff_param_panel.h"
#include "checks/learndiff/tests/ep_board_images.h"
#include "checks/matching/pool_jobs.h"
#include "editor/boardview/editor_dispatch.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/panel_pieces.h"

namespace q7n::test {
namespace {

using namespace q7n::learndiff;

constexpr int kCommandKey = 55;

QAbstractButton* buttonOf(QWidget* window, int tag) {
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->property("tag").toInt() == tag) return b;
    return nullptr;
}

class EPEditorDispatchTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        QApplication::setQuitOnLastWindowClosed(false);
        matching::registerPoolJobs();
        learndiff::registerPoolJobs();
        registerLearnDiffPanels();
        o = newObj();
        (**o).kind = kKindEP;
        (**o).rect = Rect{0, 0, 120, 160};
        // The node learns good boards until it judges: the mask panel needs a learned image.
        for (unsigned seed = 1; seed < 40 && (seed == 1 || getExtraPartNode(o)->NowLearning()); ++seed) {
            GWorldPtr board = boardImage(160, 120, seed);
            EPNoise(o, board, 0);
            DisposeGWorld(board);
        }
        ASSERT_FALSE(getExtraPartNode(o)->NowLearning());
    }
    void TearDown() override {
        input::inputState().reset();
        disposeObj(o);
        disposeExtraPartList();
        // The parameter panel's window goes while the window system is still there.
        ParamSetupController::release();
        StoreTest::TearDown();
    }

    hooks::Hooks<EPCheckHooks>::Scoped epScope;
    OBJ** o = nullptr;
    QObject owner;
};

// Without a key the parameter panel opens, with Command the mask painting panel (mode 1); OK is a
// change, Cancel none.
TEST_F(EPEditorDispatchTest, AnEPObjectOpensItsLearnedDifferencePanels) {
    struct Case {
        const char* name;
        bool command;
        bool ok;
    } const cases[] = {
        {"parameter panel, OK", false, true},
        {"parameter panel, Cancel", false, false},
        {"mask painting panel, OK", true, true},
        {"mask painting panel, Cancel", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* shown = "";
        UInt16 mode = 0;
        auto* timer = new QTimer(&owner);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
            ParamSetupController* param = ParamSetupController::shared();
            RectsSetup2Controller* rects = ui::SharedPanel<RectsSetup2Controller>::shared();
            QAbstractButton* button = nullptr;
            if (param && param->isRunning()) {
                shown = "parameters";
                button = buttonOf(param->paramSetupPanel(), buttonTag(c.ok ? kParamOK : kParamCancel));
            } else if (rects && rects->window() && rects->window()->isVisible()) {
                shown = "mask";
                mode = rects->currentMode();
                button = buttonOf(rects->window(), c.ok ? kRectsTagOK : kRectsTagCancel);
            }
            if (!button) return;
            input::inputState().reset();
            timer->stop();
            timer->deleteLater();
            button->click();
        });
        timer->start();
        if (c.command) input::inputState().keyPressed(kCommandKey);
        EXPECT_EQ(boardview::editObjectFilter(o, nullptr, boardview::kEditThisObjectOnly) != 0, c.ok);
        EXPECT_STREQ(shown, c.command ? "mask" : "parameters");
        EXPECT_EQ(mode, c.command ? kRectsModeMask : 0);
    }
}

} // namespace
} // namespace q7n::test
