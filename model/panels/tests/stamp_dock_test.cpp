// The stamp dock offscreen: when the pointer at the screen's right edge opens it, what a click
// answers, how placed stamps fill the stamp cells, and the number entry beside it.
#include "model/panels/stamp_dock.h"
#include "ui/tests/fixed_display.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/stamps/stamp_store.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "ui/panels/tests/panels_test_support.h"
#include "ui/window.h"

namespace q7n::test {
namespace {

// The tests advance a fake clock and move a simulated pointer, then call OpenCloseMyDock(1) for
// one idle step or OpenCloseMyDock(0) to close the dock. A step's return value is the cell
// clicked, or 0. The dock's state lives in globals such as gMyDockClick and gDockContent, which
// outlast a single test, so the fixture parks the pointer and clears the stamp cells around each
// one.
constexpr int kControlKey = 0x3B;

// The fields are set by name because Point stores v before h; a braced list in h, v order would
// swap them.
Point dockPoint(short h, short v) {
    Point p{};
    p.h = h;
    p.v = v;
    return p;
}

// A 1200 x 800 screen: the dock's strip is 66 pixels wide at the right edge, one cell of 66
// pixels below the other from the top.
class StampDockTest : public StampTest {
protected:
    void SetUp() override {
        ensureApplication();
        input::inputState().reset();
        pointAt(600, 400);
        OpenCloseMyDock(0); // the table made before the fixture counts the handles
        StampTest::SetUp();
    }
    // The stamp cells are emptied and the window removed while the stamps still exist. The
    // pictures made by pictured() are killed before the base TearDown, so that they are gone when
    // the fixture finishes with its handles.
    void TearDown() override {
        clearStampMyDock();
        pointAt(600, 400);
        OpenCloseMyDock(0);
        removeDockWin();
        input::inputState().reset();
        for (PicHandle p : pictures_) KillPicture(p);
        StampTest::TearDown();
    }

    static void pointAt(short h, short v) { input::inputState().mouseMoved(dockPoint(h, v)); }
    // One idle step after the ticks.
    short stepAfter(long ticks) {
        // A tick is a sixtieth of a second, so 2 ticks advance the clock by 33333 microseconds
        // after the integer division.
        clock_.advanceMicros(ticks * 1'000'000 / 60);
        return OpenCloseMyDock(1);
    }
    // Steps with the pointer where it is for the ticks, two ticks apart.
    void stay(long ticks) {
        // stay(12) makes six steps. An odd count is rounded up: stay(5) makes three steps, or 6
        // ticks.
        for (long t = 0; t < ticks; t += 2) stepAfter(2);
    }
    // Makes a stamp with one picture of its own, which addMyDock needs before it gives the stamp a
    // cell. The fixture keeps the picture in pictures_ and kills it in TearDown.
    OBJ** pictured(short number, const char* name) {
        OBJ** s = stamp(number, name);
        const Rect r{0, 0, 10, 20};
        (**s).rect = r;
        // The object must grow to hold one picture slot before slot 0 is written. Resizing may
        // move the block, so the fields are reached through the handle each time.
        SetHandleSize(q7n::obj::asHandle(s), objSizeForPictures(1));
        GWorldPtr w = nullptr;
        EXPECT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), noErr);
        PicHandle p = getWorldPicture(w, r);
        DisposeGWorld(w);
        pictures_.push_back(p);
        q7n::obj::setPicSlot(s, 0, p);
        (**s).picNum = 1;
        return s;
    }
    // Lists the names in cell order, with an empty string for a cell that has no picture, so the
    // result always has one entry per stamp cell.
    static std::vector<std::string> stampCells() {
        std::vector<std::string> names;
        for (int i = kDockFirstStampCell; i < kDockCellCount; ++i)
            names.push_back(gDockContent[i].cellPicture ? gDockContent[i].cellName : "");
        return names;
    }

    // Members are constructed before SetUp runs, so the clock, screen and hooks are already
    // replaced at its first dock call.
    FakeClock clock_;
    FixedDisplay screen_{1200, 800};
    hooks::Hooks<model::StampDockHooks>::Scoped dockHooks_;

private:
    std::vector<PicHandle> pictures_;
};

TEST_F(StampDockTest, ThePointerMustRestAtTheEdgeToOpenAndLeaveItAfterAClick) {
    pointAt(1199, 100); // at the edge, over the second tool cell
    stay(12);
    EXPECT_EQ(GetMyDockWindow(), nullptr) << "12 ticks at the edge";
    pointAt(600, 100);
    stepAfter(2);
    pointAt(1199, 100);
    stay(12);
    EXPECT_EQ(GetMyDockWindow(), nullptr) << "leaving the edge starts the wait again";
    // These 6 ticks bring the rest at the edge to 18, which is enough where 12 was not.
    stay(6);
    ASSERT_NE(GetMyDockWindow(), nullptr);
    EXPECT_EQ(gMyDockDice, 66);
    EXPECT_TRUE(GetMyDockWindow()->isVisible());

    // A click answers the hovered cell: the rectangle tool.
    QTest::mouseClick(GetMyDockWindow(), Qt::LeftButton, {}, QPoint(100, 10));
    // The click is only noted here; the next idle step turns it into an answer. The pointer's v of
    // 100 lies in the second 66-pixel cell (66 to 131), hence the 2.
    EXPECT_EQ(gMyDockClick, 1);
    EXPECT_EQ(stepAfter(1), 2);
    EXPECT_EQ(stepAfter(1), 0) << "one answer per click";
    OpenCloseMyDock(0);
    EXPECT_EQ(GetMyDockWindow(), nullptr);
    stay(30);
    EXPECT_EQ(GetMyDockWindow(), nullptr) << "not again before the pointer has left the edge";
    // A single step away from the edge is enough to let the wait begin again.
    pointAt(600, 100);
    stepAfter(1);
    pointAt(1199, 100);
    stay(18);
    EXPECT_NE(GetMyDockWindow(), nullptr);

    // Leaving the strip closes it.
    pointAt(600, 100);
    stepAfter(1);
    EXPECT_EQ(GetMyDockWindow(), nullptr);
}

TEST_F(StampDockTest, PlacedStampsFillTheStampCellsMostRecentFirst) {
    for (short i = 1; i <= 4; ++i) pictured(i, ("s" + std::to_string(i)).c_str());
    stamp(9, "bare"); // no picture
    addMyDock("s1");
    addMyDock("s2");
    addMyDock("s3");
    EXPECT_EQ(stampCells(), (std::vector<std::string>{"s3", "s2", "s1"}));
    addMyDock("s2"); // second cell to the front, the third stays
    EXPECT_EQ(stampCells(), (std::vector<std::string>{"s2", "s3", "s1"}));
    // A stamp already in the first cell changes nothing.
    addMyDock("s2");
    EXPECT_EQ(stampCells(), (std::vector<std::string>{"s2", "s3", "s1"}));
    addMyDock("bare");
    addMyDock("unknown");
    EXPECT_EQ(stampCells(), (std::vector<std::string>{"s2", "s3", "s1"}));
    // With all three cells taken, a new stamp goes in front and the last one, s1, drops out.
    addMyDock("s4");
    EXPECT_EQ(stampCells(), (std::vector<std::string>{"s4", "s2", "s3"}));
    EXPECT_EQ(gDockContent[kDockFirstStampCell].cellActive, 1);
    EXPECT_NE(gDockContent[kDockFirstStampCell].cellImage, nullptr);
}

TEST_F(StampDockTest, PickingAStampCellSelectsItsStampOrRemovesACellWhoseStampIsGone) {
    OBJ** s1 = pictured(1, "s1");
    OBJ** s2 = pictured(2, "s2");
    pictured(3, "s3");
    addMyDock("s1");
    addMyDock("s2");
    addMyDock("s3");
    int tools = 0;
    auto& dock = hooks::Hooks<model::StampDockHooks>::get();
    dock.selectStampTool = [&] { ++tools; };
    // The newest stamp comes first, so the cells hold s3, s2, s1 and number 7 is the last of them,
    // s1.
    switchStampMyDock(7);
    EXPECT_EQ(gNowStampObj, s1) << "the stamp is the current one for placing";
    EXPECT_EQ(tools, 1);

    // A cell finds its stamp by name, so after the rename nothing answers to s2. Picking cell 6
    // then removes it, moves s1 up and selects no tool.
    setName(s2, "renamed away");
    switchStampMyDock(6);
    EXPECT_EQ(stampCells(), (std::vector<std::string>{"s3", "s1", ""}));
    EXPECT_EQ(tools, 1);
    switchStampMyDock(7); // empty: nothing
    switchStampMyDock(12);
    EXPECT_EQ(stampCells(), (std::vector<std::string>{"s3", "s1", ""}));

    clearStampMyDock();
    EXPECT_EQ(stampCells(), (std::vector<std::string>{"", "", ""}));
    for (int i = 0; i < kDockFirstStampCell; ++i) {
        EXPECT_EQ(gDockContent[i].pictureId, 2200 + i) << "the tools stay";
        EXPECT_NE(gDockContent[i].cellPicture, nullptr);
        EXPECT_NE(gDockContent[i].cellImage, nullptr);
    }
}

TEST_F(StampDockTest, AControlClickOffersToClearTheStampCells) {
    pictured(1, "s1");
    addMyDock("s1");
    pointAt(600, 100);
    stepAfter(1);
    pointAt(1199, 100);
    stay(18);
    ASSERT_NE(GetMyDockWindow(), nullptr);
    // The operator picks the one item of the pop-up menu.
    std::vector<std::string> offered;
    // Registered before the step below, because the menu opens inside that step. It returns false
    // until a pop-up is active.
    whenReady(GetMyDockWindow(), [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return false;
        for (QAction* item : menu->actions()) offered.push_back(item->text().toStdString());
        menu->actions().at(0)->trigger();
        // Triggering an action from code does not close its menu, so it is closed here to let the
        // step return.
        menu->close();
        return true;
    });
    input::inputState().keyPressed(kControlKey);
    // Setting the flag directly stands for a click in the dock while Control is held.
    gMyDockClick = 1;
    EXPECT_EQ(stepAfter(1), 0) << "the click is consumed";
    input::inputState().keyReleased(kControlKey);
    EXPECT_EQ(offered, std::vector<std::string>{"Clear stamp info"});
    EXPECT_EQ(stampCells(), (std::vector<std::string>{"", "", ""}));
}

TEST_F(StampDockTest, AnAddedStampIsShownAndTheDockOpensAtTheScreenEdge) {
    pictured(1, "s1");
    addMyDock("s1");
    EXPECT_EQ(stampCells()[0], "s1");
    pointAt(1199, 100);
    // Ten steps of 2 ticks make 20, past the 18 that open the dock in the other tests.
    for (int i = 0; i < 10; ++i) {
        clock_.advanceMicros(2 * 1'000'000 / 60);
        OpenCloseMyDock(1);
    }
    EXPECT_NE(GetMyDockWindow(), nullptr);
}

TEST(StampDockNumberEntry, CancelGivesTheLargestNumber) {
    hooks::Hooks<model::StampDockHooks>::Scoped scoped;
    bool answer = false;
    std::string title;
    // Takes the place of the number entry: returning false means cancel, and value is then left
    // untouched.
    hooks::Hooks<model::StampDockHooks>::get().inputNumVuzoWithTitle = [&](long* value, const char* text) {
        title = text;
        if (answer) *value = 42;
        return answer;
    };
    // A Pascal string starts with its length, here 5. The literal is split because C is a
    // hexadecimal digit and would otherwise be read as part of the \x05 escape.
    const unsigned char pascal[] = "\x05"
                                   "Count";
    EXPECT_EQ(InputNum(7, Point{}, pascal), 2147483647L);
    EXPECT_EQ(title, "Count");
    answer = true;
    EXPECT_EQ(InputNum(7, Point{}, pascal), 42);
}

} // namespace
} // namespace q7n::test
