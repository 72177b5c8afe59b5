// The teaching question after the NC join, offscreen: its box starts at the stored copy-stamp state,
// START stores the box and answers 2, the close box answers 0 and stores nothing; the join step
// reaches it once the teaching windows are registered.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/nc_teach_port.h"
#include "platform/system/user_defaults.h"
#include "teach/panels/start_teaching_question.h"
#include "teach/panels/teach_panels_registration.h"
#include "teach/panels/tests/teach_panels_scope.h"
#include "teach/teach_hooks.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

class StartTeachingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        saved = getCopyStampState();
    }
    void TearDown() override {
        owner.reset();
        setCopyStampState(saved);
    }
    // Acts on the question once it is up.
    void whenAsked(std::function<void(StartTeachingQuestion&)> act) {
        owner = std::make_unique<QObject>();
        whenReady(owner.get(), [act = std::move(act)] {
            StartTeachingQuestion* q = StartTeachingQuestion::current();
            if (!q || !q->window() || !q->window()->isVisible()) return false;
            act(*q);
            return true;
        });
    }

    std::unique_ptr<QObject> owner;
    Boolean saved = false;
    TeachPanelsScope teachPanels;
};

TEST_F(StartTeachingTest, StartStoresTheBoxAndTheCloseBoxStoresNothing) {
    struct Case {
        const char* what;
        unsigned char stored;
        bool tick; // the operator changes the box
        bool start;
        short answer;
        unsigned char after;
    } cases[] = {
        {"START with the box left on", 1, false, true, 2, 1},
        {"START with the box turned off", 1, true, true, 2, 0},
        {"START with the box turned on", 0, true, true, 2, 1},
        {"closed after turning the box on", 0, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setCopyStampState(c.stored);
        bool shownState = false;
        whenAsked([&](StartTeachingQuestion& q) {
            shownState = q.partsNameBox()->isChecked();
            if (c.tick) q.partsNameBox()->click();
            if (c.start)
                q.startButton()->click();
            else
                q.window()->close();
        });
        EXPECT_EQ(ShowMessageOfStartTeaching(), c.answer);
        EXPECT_EQ(shownState, c.stored != 0);
        EXPECT_EQ(getCopyStampState() ? 1 : 0, c.after);
    }
}

TEST_F(StartTeachingTest, TheJoinStepAsksItOnceRegistered) {
    EXPECT_EQ(boardview::ncTeachServices().ShowMessageOfStartTeaching(), 1) << "without the windows";
    registerTeachPanels();
    whenAsked([](StartTeachingQuestion& q) { q.startButton()->click(); });
    EXPECT_EQ(boardview::ncTeachServices().ShowMessageOfStartTeaching(), 2);
}

} // namespace
} // namespace q7n::test
