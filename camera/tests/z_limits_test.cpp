// The movement limits as the operator meets them: the window's values and actions, the assistant
// teaching the area's corners on the simulated stage, clearing and reverting, the drawing's
// geometry, the block height choice and the turned outline of the selected object.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/tests/z_limits_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/shell_state.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using camera::ZLimitStep;

TEST_F(ZLimitsTest, AssistantTeachesCornersInAnyOrderAndStoresThem) {
    storeEdges(0, 0, 0, 0, 2500);
    camera::ZMoveLimits m;
    m.openZAxisLimitAssistantWin(0);
    EXPECT_FALSE(m.positionTimerRuns());
    EXPECT_EQ(m.zMoveLimitAssistantAction(0), ZLimitStep::NextPage);
    EXPECT_EQ(m.aPage, 1);
    EXPECT_TRUE(m.positionTimerRuns());
    // The first corner at X 300.00 mm: the timer follows the stage while the page is up.
    moveStage(30000, 25000);
    m.getPosTimerTask();
    EXPECT_FLOAT_EQ(m.MovementLimitController.movable_limit_left, 300.0f);
    EXPECT_FLOAT_EQ(m.MovementLimitController.fmovable_limit_front, 250.0f);
    EXPECT_EQ(m.zMoveLimitAssistantAction(0), ZLimitStep::NextPage);
    EXPECT_TRUE(m.positionTimerRuns());
    // The second corner at X 100.00 mm, in front of the first.
    moveStage(10000, 5000);
    EXPECT_EQ(m.zMoveLimitAssistantAction(0), ZLimitStep::NextPage);
    EXPECT_EQ(m.aPage, 3);
    EXPECT_FALSE(m.positionTimerRuns());
    // Nothing is stored until the last page confirms.
    EXPECT_EQ(stored(), (StoredLimits{0, 0, 0, 0, 2500}));
    spoilArea();
    EXPECT_EQ(m.zMoveLimitAssistantAction(0), ZLimitStep::Stay);
    EXPECT_EQ(stored(), (StoredLimits{10000, 30000, 5000, 25000, 2500}));
    EXPECT_EQ(area(), areaOf(10000, 30000, 5000, 25000));
    // Starting again goes back to the first page with the values now stored.
    EXPECT_EQ(m.zMoveLimitAssistantAction(3), ZLimitStep::Restart);
    EXPECT_EQ(m.aPage, 0);
    EXPECT_FLOAT_EQ(m.movable_limit_right_org, 300.0f);
}

TEST_F(ZLimitsTest, AssistantPagesCloseAndStopTheTimer) {
    camera::ZMoveLimits m;
    for (long page : {1L, 2L}) {
        SCOPED_TRACE(page);
        m.openZAxisLimitAssistantWin(page);
        ASSERT_TRUE(m.positionTimerRuns());
        EXPECT_EQ(m.zMoveLimitAssistantAction(1), ZLimitStep::Close);
        EXPECT_FALSE(m.positionTimerRuns());
        // The page's close box does the same.
        m.openZAxisLimitAssistantWin(page);
        m.closeAssistant();
        EXPECT_FALSE(m.positionTimerRuns());
    }
    m.openZAxisLimitAssistantWin(0);
    EXPECT_EQ(m.zMoveLimitAssistantAction(1), ZLimitStep::Close);
    m.openZAxisLimitAssistantWin(3);
    EXPECT_EQ(m.zMoveLimitAssistantAction(1), ZLimitStep::Close);
    EXPECT_EQ(stored(), (StoredLimits{0, 0, 0, 0, 0}));
}

TEST_F(ZLimitsTest, WindowOpensStoredValuesAndOkStoresThemUnchanged) {
    for (SInt32 height : {2500, 12345, 1, 0}) {
        SCOPED_TRACE(height);
        storeEdges(10000, 30000, 5000, 25000, height);
        prefs::write<UInt32>(kPrefZAxisOptions, 3);
        camera::ZMoveLimits m;
        m.openZAxisMoveLimitWin(0);
        EXPECT_EQ(m.limitWindowExpandStatus, 0);
        EXPECT_EQ(camera::directionState, 1);
        EXPECT_FLOAT_EQ(m.MovementLimitController.fmovable_limit_height, float(height) / 100.0f);
        EXPECT_FLOAT_EQ(m.MovementLimitController.value(camera::kZLimitLeftKey), 100.0f);
        EXPECT_FLOAT_EQ(m.MovementLimitController.value(camera::kZLimitRearKey), 250.0f);
        const auto& v = m.zLimitView();
        EXPECT_EQ(v.maxX, kTravelX);
        EXPECT_EQ(v.left, 10000);
        EXPECT_EQ(v.right, 30000);
        EXPECT_EQ(v.bottom, 5000);
        EXPECT_EQ(v.top, 25000);
        spoilArea();
        EXPECT_EQ(m.zMoveLimitAction(0), ZLimitStep::Close);
        EXPECT_EQ(stored(), (StoredLimits{10000, 30000, 5000, 25000, height}));
        EXPECT_EQ(area(), areaOf(10000, 30000, 5000, 25000));
        EXPECT_EQ(prefs::read<UInt32>(kPrefZAxisOptions), 3u);
    }
}

TEST_F(ZLimitsTest, DirectionBitIsWrittenOnOkOnly) {
    prefs::write<UInt32>(kPrefZAxisOptions, 2);
    camera::ZMoveLimits m;
    m.openZAxisMoveLimitWin(1);
    EXPECT_EQ(camera::directionState, 0);
    camera::directionState = 1;
    EXPECT_EQ(m.zMoveLimitAction(1), ZLimitStep::Close);
    EXPECT_EQ(prefs::read<UInt32>(kPrefZAxisOptions), 2u);
    m.openZAxisMoveLimitWin(1);
    camera::directionState = 1;
    EXPECT_EQ(m.zMoveLimitAction(0), ZLimitStep::Close);
    // Bit 0 only: the board-height option beside it stays.
    EXPECT_EQ(prefs::read<UInt32>(kPrefZAxisOptions), 3u);
}

TEST_F(ZLimitsTest, CornersFromTheStageNormaliseOnlyWithTheFrontLeftCorner) {
    camera::ZMoveLimits m;
    m.openZAxisMoveLimitWin(1);
    // The rear-right corner taught in front of and left of where the other will be.
    moveStage(10000, 5000);
    EXPECT_EQ(m.zMoveLimitAction(3), ZLimitStep::Redraw);
    m.MovementLimitController.movable_limit_left = 300.0f;
    m.MovementLimitController.fmovable_limit_front = 250.0f;
    EXPECT_EQ(m.zMoveLimitAction(3), ZLimitStep::Redraw);
    EXPECT_FLOAT_EQ(m.MovementLimitController.movable_limit_left, 300.0f);
    EXPECT_FLOAT_EQ(m.MovementLimitController.movable_limit_right, 100.0f);
    EXPECT_FLOAT_EQ(m.MovementLimitController.fmovable_limit_front, 250.0f);
    EXPECT_FLOAT_EQ(m.MovementLimitController.fmovable_limit_rear, 50.0f);
    EXPECT_EQ(m.zLimitView().right, 10000);
    // The front-left corner: the pair is put in order.
    moveStage(30000, 25000);
    EXPECT_EQ(m.zMoveLimitAction(4), ZLimitStep::Redraw);
    EXPECT_FLOAT_EQ(m.MovementLimitController.movable_limit_left, 100.0f);
    EXPECT_FLOAT_EQ(m.MovementLimitController.movable_limit_right, 300.0f);
    EXPECT_FLOAT_EQ(m.MovementLimitController.fmovable_limit_front, 50.0f);
    EXPECT_FLOAT_EQ(m.MovementLimitController.fmovable_limit_rear, 250.0f);
    EXPECT_EQ(m.zLimitView().left, 10000);
    EXPECT_EQ(m.zLimitView().top, 25000);
    // Neither stores anything.
    EXPECT_EQ(stored(), (StoredLimits{0, 0, 0, 0, 0}));
    // The size toggles between small and expanded.
    EXPECT_EQ(m.zMoveLimitAction(2), ZLimitStep::Resize);
    EXPECT_EQ(m.limitWindowExpandStatus, 0);
    EXPECT_EQ(m.zMoveLimitAction(2), ZLimitStep::Resize);
    EXPECT_EQ(m.limitWindowExpandStatus, 1);
}

TEST_F(ZLimitsTest, ClearingStoresZeroEdgesAndTheAreaBecomesTheStage) {
    storeEdges(10000, 30000, 5000, 25000, 2500);
    setZdeMovableLimit();
    camera::ZMoveLimits m;
    m.openZAxisLimitAssistantWin(0);
    // The question recomputes the area at once, before the answer.
    prefs::write<SInt32>(kPrefZLimitLeft, 20000);
    spoilArea();
    EXPECT_EQ(m.zMoveLimitAssistantAction(2), ZLimitStep::AskClear);
    EXPECT_EQ(area(), areaOf(20000, 30000, 5000, 25000));
    EXPECT_EQ(m.preZLimitClear(), "Z axis movement limit will be cleared. OK?");
    // OK.
    spoilArea();
    m.zMoveLimitClear(1);
    EXPECT_EQ(stored(), (StoredLimits{0, 0, 0, 0, 2500}));
    EXPECT_EQ(area(), (Area{0, kTravelX, 0, kTravelY}));
    EXPECT_FLOAT_EQ(m.movable_limit_left_org, 0.0f);
    EXPECT_FLOAT_EQ(m.fmovable_limit_height_org, 25.0f);
    // Without storing, only the edited values go.
    storeEdges(10000, 30000, 5000, 25000, 2500);
    m.openZAxisLimitAssistantWin(0);
    m.zMoveLimitClear(0);
    EXPECT_FLOAT_EQ(m.MovementLimitController.movable_limit_right, 0.0f);
    EXPECT_EQ(stored(), (StoredLimits{10000, 30000, 5000, 25000, 2500}));
    EXPECT_FLOAT_EQ(m.movable_limit_right_org, 300.0f);
}

TEST_F(ZLimitsTest, RevertRestoresTheRememberedValues) {
    storeEdges(10000, 30000, 5000, 25000, 2500);
    camera::ZMoveLimits m;
    m.openZAxisLimitAssistantWin(0);
    m.zMoveLimitAssistantAction(0);
    moveStage(40000, 35000);
    m.zMoveLimitAssistantAction(0);
    moveStage(20000, 15000);
    m.zMoveLimitAssistantAction(0);
    m.zMoveLimitAssistantAction(0);
    ASSERT_EQ(stored(), (StoredLimits{20000, 40000, 15000, 35000, 2500}));
    spoilArea();
    m.rememberValue();
    EXPECT_EQ(stored(), (StoredLimits{10000, 30000, 5000, 25000, 2500}));
    EXPECT_EQ(area(), areaOf(10000, 30000, 5000, 25000));
    EXPECT_FLOAT_EQ(m.MovementLimitController.movable_limit_left, 100.0f);
}

TEST(ZLimitView, GeometryOfTheTravelAndTheArea) {
    const camera::ZLimitViewValues v{45000, 40000, 25000, 10000, 5000, 30000};
    struct Case {
        double width, height, imageWidth;
        bool mirrored;
        long scale;
        float travelX, travelY, travelW, travelH;
        float areaX, areaW;
    };
    // 400 x 200: 45000 / 400 + 1 = 113 against 40000 / 200 + 1 = 201; the travel 223 x 199.
    // 100 x 400 with a 100-point image: 45000 / 60 + 1 = 751; the travel 59 x 53.
    for (const Case& c : {Case{400, 200, 0, false, 201, 88.5f, 0.5f, 223, 199, 88.5f + 49, 149 - 49},
                          Case{400, 200, 0, true, 201, 88.5f, 0.5f, 223, 199, 88.5f + 223 - 149, 149 - 49},
                          Case{100, 400, 100, false, 751, 20.5f, 173.5f, 59, 53, 20.5f + 13, 39 - 13}}) {
        SCOPED_TRACE(c.scale);
        const auto g = camera::zMoveLimitViewGeometry(v, c.width, c.height, c.imageWidth, c.mirrored);
        EXPECT_EQ(g.scale, c.scale);
        EXPECT_FLOAT_EQ(g.travel.origin.x, c.travelX);
        EXPECT_FLOAT_EQ(g.travel.origin.y, c.travelY);
        EXPECT_FLOAT_EQ(g.travel.size.width, c.travelW);
        EXPECT_FLOAT_EQ(g.travel.size.height, c.travelH);
        ASSERT_TRUE(g.hasArea);
        EXPECT_FLOAT_EQ(g.area.origin.x, c.areaX);
        EXPECT_FLOAT_EQ(g.area.size.width, c.areaW);
        EXPECT_FLOAT_EQ(g.area.origin.y, c.travelY + float(5000 / c.scale));
        EXPECT_EQ(g.button1Y, long(c.travelY + float(25000 / c.scale)));
        EXPECT_EQ(g.button2Y, long(c.travelY + float(5000 / c.scale)));
        // The first corner is the left one, which a mirrored drawing shows on the right.
        EXPECT_EQ(g.corner1.x > g.corner2.x, c.mirrored);
        const auto ys = camera::getButtonYs(v, g);
        EXPECT_FLOAT_EQ(ys.button1Y, c.travelY + 25000.0f / float(c.scale));
        EXPECT_FLOAT_EQ(ys.button2Y, c.travelY + 5000.0f / float(c.scale));
    }
    // An edge left at the stage limit draws no area; a view of no size draws without dividing by
    // nothing.
    EXPECT_FALSE(
        camera::zMoveLimitViewGeometry({45000, 40000, 25000, 0, 5000, 30000}, 400, 200, 0, false).hasArea);
    EXPECT_EQ(camera::zMoveLimitViewGeometry(v, 0, 0, 50, false).scale, 45001);
}

TEST(ZLimitBlockHeight, ItemsAndAnswers) {
    const long heights[] = {500, 300, camera::kNoMovePoint};
    EXPECT_EQ(camera::selectMovePointZItems(heights), (std::vector<std::string>{"5.00", "3.00"}));
    EXPECT_EQ(camera::selectMovePointZAnswer(heights, true, 0), 500);
    EXPECT_EQ(camera::selectMovePointZAnswer(heights, true, 1), 300);
    EXPECT_EQ(camera::selectMovePointZAnswer(heights, false, 0), camera::kNoMovePoint);
    EXPECT_EQ(camera::selectMovePointZAnswer(heights, true, 2), camera::kNoMovePoint);
    EXPECT_EQ(camera::selectMovePointZAnswer(nullptr, true, 0), camera::kNoMovePoint);
    EXPECT_TRUE(camera::selectMovePointZItems(nullptr).empty());
    const long negative[] = {-1234, 5, camera::kNoMovePoint};
    EXPECT_EQ(camera::selectMovePointZItems(negative), (std::vector<std::string>{"-12.34", "0.05"}));
}

// The main window as a 32-bit port of its own.
class ZLimitOutline : public ::testing::Test {
protected:
    void SetUp() override {
        const Rect content{0, 0, 200, 200};
        ASSERT_EQ(NewGWorld(&port, 32, &content, nullptr, nullptr, 0), noErr);
        qd::gMainWindowPort = qd::MainWindowPort{gMainWin, port};
        qd::registerPortContexts();
        clear();
    }
    void TearDown() override {
        if (port) DisposeGWorld(port);
        gSelObj = nullptr;
    }
    void clear() {
        PixMapHandle pm = GetGWorldPixMap(port);
        const long rowBytes = (**pm).rowBytes & 0x3FFF;
        std::memset((**pm).baseAddr, 0xFF, size_t(rowBytes) * 200);
    }
    // Whether the pixel (h, v) differs from the white ground.
    bool drawn(int h, int v) const {
        PixMapHandle pm = GetGWorldPixMap(port);
        const long rowBytes = (**pm).rowBytes & 0x3FFF;
        const UInt8* p = reinterpret_cast<const UInt8*>((**pm).baseAddr) + v * rowBytes + h * 4;
        return p[1] != 0xFF || p[2] != 0xFF || p[3] != 0xFF;
    }
    bool anyDrawn() const {
        for (int v = 0; v < 200; ++v)
            for (int h = 0; h < 200; ++h)
                if (drawn(h, v)) return true;
        return false;
    }

    GWorldPtr port = nullptr;
    ScopedValue<WindowRef> mainWin{gMainWin, reinterpret_cast<WindowRef>(this)};
    hooks::Hooks<qd::MainWindowHooks>::Scoped windowHooks;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> windowHooksPort{q7n::qd::gMainWindowPort,
                                                                    q7n::qd::gMainWindowPort};
    hooks::Hooks<PortContextHooks>::Scoped contextHooks;
    OBJ obj{};
    OBJ* objPtr = &obj;
};

TEST_F(ZLimitOutline, SelectedObjectIsStrokedTurnedAboutItsCentre) {
    camera::dispZLimitMenu(0);
    EXPECT_FALSE(anyDrawn());
    obj.rect = Rect{60, 40, 140, 160}; // 120 wide, 80 high, centre (100, 100)
    gSelObj = &objPtr;
    camera::dispZLimitMenu(0);
    // The unturned corners stay clear; the top edge's middle, turned by 20 degrees about the
    // centre, lands at (100 - 40 sin 20, 100 - 40 cos 20) = (86.3, 62.4) in one sense or
    // (113.7, 62.4) in the other.
    EXPECT_FALSE(drawn(40, 60));
    EXPECT_FALSE(drawn(159, 139));
    EXPECT_FALSE(drawn(100, 60));
    EXPECT_TRUE(drawn(86, 62) || drawn(86, 63) || drawn(114, 62) || drawn(114, 63));
    // Without a main window nothing is drawn.
    clear();
    gMainWin = nullptr;
    camera::dispZLimitMenu(0);
    EXPECT_FALSE(anyDrawn());
}

} // namespace
} // namespace q7n::test
