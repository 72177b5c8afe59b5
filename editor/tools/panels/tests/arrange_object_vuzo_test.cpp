// The Edit menu's arrange panel on frames placed and selected on side A: alignment to the mean
// edge, the same height turned on and off, stacking around the frames' mean centre with grouped
// objects staying, markers kept out, and Cancel and OK with the Edit menu's undo.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "editor/tools/panels/arrange_object_vuzo.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/undo.h"
#include "platform/cocoa/small_controls.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

class ArrangeObjectTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        gSide = kSideA;
    }
    OBJ** frame(Rect r, bool selected = true, SInt16 kind = 0) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = r;
        (**o).moveX = 1000 * r.left;
        (**o).moveY = 1000 * r.top;
        if (selected) (**o).flags |= kObjFlagSelected;
        return o;
    }
    static void click(QWidget* panel, int tag) {
        QAbstractButton* b = byTag<QAbstractButton>(panel, tag);
        ASSERT_NE(b, nullptr) << "control " << tag;
        // On the box and its label: a check box takes no click beside its label.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    }
    static bool on(QWidget* panel, int tag) { return byTag<QAbstractButton>(panel, tag)->isChecked(); }
    // Opens the panel as the Edit menu does and acts inside its modal run.
    short run(const std::function<void(QWidget*)>& step) {
        auto owner = std::make_unique<QObject>();
        bool opened = false;
        whenReady(owner.get(), [&] {
            ArrangeObjectVuzo* panel = ArrangeObjectVuzo::shared();
            if (!panel || !panel->isVisible()) return false;
            opened = true;
            step(panel);
            if (panel->isVisible()) click(panel, 2);
            return true;
        });
        const short answer = ArrangeObject();
        panelOpened = opened;
        return answer;
    }
    static std::vector<Rect> rects(const std::vector<OBJ**>& objs) {
        std::vector<Rect> v;
        for (OBJ** o : objs) v.push_back((**o).rect);
        return v;
    }
    static std::vector<short> tops(const std::vector<OBJ**>& objs) {
        std::vector<short> v;
        for (OBJ** o : objs) v.push_back((**o).rect.top);
        return v;
    }
    bool panelOpened = false;
};

TEST_F(ArrangeObjectTest, OneSelectedFrameGetsTheAlertAndNoPanel) {
    OBJ** one = frame(Rect{10, 10, 30, 40});
    const Rect before = (**one).rect;
    EXPECT_EQ(run([](QWidget*) {}), 1);
    EXPECT_FALSE(panelOpened);
    EXPECT_EQ(alerts("Please choose the frames more than two."), 1);
    EXPECT_TRUE((**one).rect == before);
}

TEST_F(ArrangeObjectTest, AlignmentsMoveToTheMeanEdgeAndAMarkerTakesNoPart) {
    struct Case {
        int tag;
        short expectedTop[3];
        short expectedLeft[3];
    };
    // Tops 10, 20, 33 (mean 21), bottoms 20, 40, 63 (mean 41), lefts 5, 50, 95 (mean 50), rights
    // 25, 60, 135 (mean 73).
    const Case cases[] = {
        {5, {21, 21, 21}, {5, 50, 95}},   {7, {31, 21, 11}, {5, 50, 95}},   {6, {26, 21, 16}, {5, 50, 95}},
        {10, {10, 20, 33}, {50, 50, 50}}, {12, {10, 20, 33}, {53, 63, 33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        model::resetProgramState();
        const std::vector<OBJ**> objs = {frame(Rect{10, 5, 20, 25}), frame(Rect{20, 50, 40, 60}),
                                         frame(Rect{33, 95, 63, 135})};
        OBJ** marker = frame(Rect{200, 200, 220, 220}, true, -1);
        run([&](QWidget* p) {
            click(p, c.tag);
            click(p, 1);
        });
        EXPECT_TRUE(panelOpened);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ((**objs[i]).rect.top, c.expectedTop[i]) << i;
            EXPECT_EQ((**objs[i]).rect.left, c.expectedLeft[i]) << i;
        }
        EXPECT_EQ((**marker).rect.top, 200);
        EXPECT_EQ((**marker).flags & kObjFlagSelected, 0u);
    }
}

TEST_F(ArrangeObjectTest, ABoxTurnedOffPutsBackTheStateBeforeIt) {
    const std::vector<OBJ**> objs = {frame(Rect{10, 10, 20, 30}), frame(Rect{50, 10, 80, 30}),
                                     frame(Rect{100, 10, 141, 30})};
    const std::vector<Rect> before = rects(objs);
    run([&](QWidget* p) {
        click(p, 8);
        // Mean height 27 (10, 30, 41), each frame keeps its centre within a pixel.
        EXPECT_EQ((**objs[0]).rect.bottom - (**objs[0]).rect.top, 27);
        EXPECT_EQ((**objs[2]).rect.bottom - (**objs[2]).rect.top, 27);
        EXPECT_NEAR(((**objs[2]).rect.top + (**objs[2]).rect.bottom) / 2.0, 120.5, 1.0);
        click(p, 8);
        EXPECT_EQ(rects(objs), before);
        // Align tops, then lefts: both edges stay aligned and box 5 shows off.
        click(p, 5);
        click(p, 10);
        EXPECT_FALSE(on(p, 5));
        EXPECT_TRUE(on(p, 10));
        click(p, 1);
    });
    EXPECT_EQ(tops(objs), (std::vector<short>{53, 53, 53}));
}

TEST_F(ArrangeObjectTest, StackingTouchesInTopOrderAroundTheMeanCentreAndGroupsStay) {
    // Heights 10, 20, 30 listed out of top order; the reference centre is (mean top 50 + mean
    // bottom 70) / 2 = 60.
    OBJ** middle = frame(Rect{50, 0, 70, 10});
    OBJ** upper = frame(Rect{0, 0, 10, 10});
    OBJ** lower = frame(Rect{100, 0, 130, 10});
    OBJ** grouped = frame(Rect{300, 0, 310, 10});
    (**grouped).groupNo = 4;
    (**grouped).groupFlags = 1; // moves alone: it takes part in the frames but is not moved
    run([&](QWidget* p) {
        click(p, 9);
        click(p, 1);
    });
    // Four frames (heights 10, 20, 30, 10) touch from the top: 0-10, 10-30, 30-60, 60-70, centred
    // on the reference's centre (top 112 + bottom 130) / 2 = 121 less the union's 35: +86.
    EXPECT_EQ((**upper).rect.top, 86);
    EXPECT_EQ((**middle).rect.top, 96);
    EXPECT_EQ((**lower).rect.top, 116);
    EXPECT_EQ((**upper).rect.bottom, (**middle).rect.top);
    EXPECT_EQ((**middle).rect.bottom, (**lower).rect.top);
    EXPECT_EQ((**grouped).rect.top, 300);
}

TEST_F(ArrangeObjectTest, CancelRestoresEverythingAndOKLeavesTheUndo) {
    const std::vector<OBJ**> objs = {frame(Rect{10, 10, 20, 30}), frame(Rect{50, 70, 80, 90}),
                                     frame(Rect{100, 5, 141, 30})};
    const std::vector<Rect> before = rects(objs);
    std::vector<SInt32> moves;
    for (OBJ** o : objs) moves.push_back((**o).moveX);
    run([&](QWidget* p) {
        click(p, 5);
        click(p, 13);
        click(p, 14);
        EXPECT_NE(rects(objs), before);
        click(p, 2);
    });
    EXPECT_EQ(rects(objs), before);
    for (std::size_t i = 0; i < objs.size(); ++i) EXPECT_EQ((**objs[i]).moveX, moves[i]);

    run([&](QWidget* p) {
        click(p, 10);
        click(p, 1);
    });
    EXPECT_EQ((**objs[1]).rect.left, (**objs[0]).rect.left);
    doUnDo();
    EXPECT_EQ(rects(objs), before);
}

TEST_F(ArrangeObjectTest, WithTwoWorldsAnObjectWithoutTheZoomFlagMovesByHalf) {
    // The board world is not the live frame's: a frame without the zoom flag is measured in zoom
    // coordinates (twice its size about the view's centre) and moved by half the offset.
    GWorldPtr board = nullptr;
    const Rect bounds{0, 0, 480, 640};
    ASSERT_EQ(MyNewGWorld(&board, 16, &bounds), noErr);
    ScopedValue<Rect> view(::tvRect, bounds);
    ScopedValue<GWorldPtr> world(::gWorld, board);
    ScopedValue<GWorldPtr> frameWorld(::gVDWorld, nullptr);
    OBJ** zoomed = frame(Rect{100, 0, 110, 10});
    (**zoomed).flags |= kObjFlagZoomed;
    // Zoomed, the top of 10..20 lies at 15 + (15 - 240) - 10 = -220: the mean top is -60.
    OBJ** plain = frame(Rect{10, 0, 20, 10});
    run([&](QWidget* p) {
        click(p, 5);
        click(p, 1);
    });
    EXPECT_EQ((**zoomed).rect.top, -60);
    EXPECT_EQ((**plain).rect.top, 10 + 80);
    MyDisposeGWorld(board);
}

} // namespace
} // namespace q7n::test
