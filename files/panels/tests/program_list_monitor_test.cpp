// The monitor window of the kept programs, offscreen: it follows the list on its timer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "files/panels/program_list_monitor.h"
#include "files/program_file.h"
#include "files/program_list.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/base/pascal_strings.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

class PLListTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        OpenProgListClass(true);
    }
    void TearDown() override {
        ClosePLList();
        DisposeProgListClass();
        StoreTest::TearDown();
    }
};

TEST_F(PLListTest, TheMonitorRedrawsTheKeptProgramsOnItsTimer) {
    OpenPLList();
    ASSERT_NE(gPLList, nullptr);
    EXPECT_EQ(gPLList->windowTitle().toStdString(), kPLListTitle);
    EXPECT_EQ(gPLList->timer()->interval(), 500);
    EXPECT_TRUE(gPLList->timer()->isActive());
    ASSERT_EQ(gPLList->drawnLines().size(), 1u);
    const QImage empty = gPLList->world();

    toPascal("first.file", gFs.name, 63);
    upeddata = 7;
    SaveProg("first");
    upeddata = 0;
    gFs = FSSpec{};
    // The timer's next tick draws what the list holds now (generous wait: the tick is 0.5 s).
    QElapsedTimer waited;
    waited.start();
    while (gPLList->drawnLines().size() < 2 && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(gPLList->drawnLines().size(), 2u);
    EXPECT_EQ(gPLList->drawnLines()[1], "first            first.file       007 000");
    EXPECT_NE(gPLList->world(), empty);
    // Opening again shows the same window.
    auto* window = gPLList;
    OpenPLList();
    EXPECT_EQ(gPLList, window);
}

} // namespace
} // namespace q7n::test
