// The marker editor's slide bar: the thumb's place for a percentage and back, the thumb drawn over
// the saved bar without losing the window's drawing, memory shortage, and the re-centring bar.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "inspection/markers/marker_search.h"
#include "inspection/markers/marker_slide_bar.h"
#include "model/objects/obj_memory.h"
#include "model/objects/store_hooks.h"
#include "platform/system/alert_hook.h"
#include "platform/system/hooks.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"

namespace {

namespace markers = q7n::markers;
using q7n::test::TestWorld;

TEST(MarkerSlideBar, PercentAndThumbPlace) {
    const Rect bar{10, 20, 16, 170}; // 150 pixels wide
    struct Case {
        SInt32 percent;
        short left;      // the thumb's left edge for the percentage
        SInt32 readBack; // the percentage read at that place
    } cases[] = {
        {-5, 20, 0},  {0, 20, 0},    {1, 22, 1},      {33, 70, 33},
        {50, 95, 50}, {99, 169, 99}, {100, 170, 100}, {140, 170, 100},
    };
    for (const Case& c : cases) {
        Rect thumb{0, 0, 0, 0};
        percentToThumb(&bar, c.percent, &thumb);
        EXPECT_EQ(thumb.left, c.left) << c.percent;
        // The thumb runs just under the bar, at its own size.
        EXPECT_EQ(thumb.top, bar.bottom) << c.percent;
        EXPECT_EQ(thumb.right - thumb.left, markers::kMarkerThumbWidth) << c.percent;
        EXPECT_EQ(thumb.bottom - thumb.top, markers::kMarkerThumbHeight) << c.percent;
        EXPECT_EQ(thumbToPercent(&bar, &thumb), c.readBack) << c.percent;
    }
    // A thumb dragged beyond either end reads as the end.
    struct Drag {
        short left;
        SInt32 percent;
    } drags[] = {{-300, 0}, {19, 0}, {21, 0}, {23, 2}, {169, 99}, {171, 100}, {3000, 100}};
    for (const Drag& d : drags) {
        const Rect thumb{16, d.left, 26, short(d.left + 25)};
        EXPECT_EQ(thumbToPercent(&bar, &thumb), d.percent) << d.left;
    }
    // On bars of 100 pixels or more every percentage reads back as itself.
    for (short width : {100, 150, 333, 1000}) {
        const Rect wide{0, 5, 6, short(5 + width)};
        for (SInt32 p = 0; p <= 100; ++p) {
            Rect thumb{0, 0, 0, 0};
            percentToThumb(&wide, p, &thumb);
            EXPECT_EQ(thumbToPercent(&wide, &thumb), p) << width;
        }
    }
    // A bar without width reads 0 rather than dividing by nothing.
    const Rect flat{10, 20, 16, 20};
    const Rect thumb{16, 40, 26, 65};
    EXPECT_EQ(thumbToPercent(&flat, &thumb), 0);
}

// A window with a pattern the slide bar must give back wherever the thumb has left.
class SlideBarWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.ok());
        window.forEach([&](int h, int v) { window.setPx(h, v, pattern(h, v)); });
        q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [this](const q7n::ui::AlertPanel& panel,
                                                                        q7n::ui::ModalSession&) {
            alerts.push_back(panel.message);
            // Not the quit button: the program would go on to quit at its next idle step.
            return panel.buttons.size() > 1 ? panel.buttons[1].code : 2;
        };
        q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().forceQuit = [] {};
    }
    void TearDown() override {
        markers::disposeSlideBarWorld();
        q7n::memory::setBudget(0);
        gQuit = 0;
    }
    static std::uint32_t pattern(int h, int v) {
        return 0xFF000000u | std::uint32_t(h * 5 % 251) << 16 | std::uint32_t(v * 9 % 241) << 8 | 0x40u;
    }
    CGrafPtr port() const { return window.world(); }
    // Pixels of the window that differ from the pattern, outside the rectangle except.
    int changedOutside(const Rect& except) const {
        int n = 0;
        window.forEach([&](int h, int v) {
            const bool inside = h >= except.left && h < except.right && v >= except.top && v < except.bottom;
            if (!inside && window.px(h, v) != pattern(h, v)) ++n;
        });
        return n;
    }

    TestWorld window{32, Rect{0, 0, 60, 220}};
    const Rect bar{10, 20, 16, 170};
    std::vector<std::string> alerts;
    q7n::hooks::Hooks<q7n::ui::AlertHooks>::Scoped alertScope;
    q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::Scoped storeScope;
};

TEST_F(SlideBarWindow, ThumbMovesOverTheSavedBar) {
    const Rect area = markers::slideBarArea(bar);
    EXPECT_EQ(area.bottom, bar.bottom + 25);
    EXPECT_EQ(area.right, bar.right + 25);
    ASSERT_TRUE(preparSlideBarWorld(port(), &bar));
    EXPECT_TRUE(alerts.empty());
    // Preparing saved the area and drew nothing.
    EXPECT_EQ(changedOutside(Rect{0, 0, 0, 0}), 0);

    Rect thumb{0, 0, 0, 0};
    percentToThumb(&bar, 40, &thumb);
    drawSlideBar(port(), &thumb);
    const short tipH = short(thumb.left + 12);
    // The pointer's tip is drawn, the clear corner beside it shows white, and nothing else moved.
    EXPECT_NE(window.px(tipH, thumb.top), pattern(tipH, thumb.top));
    EXPECT_EQ(window.px(thumb.left, thumb.top), 0xFFFFFFFFu);
    EXPECT_EQ(changedOutside(thumb), 0);
    const std::uint32_t body = window.px(tipH, thumb.top + 7);
    const std::uint32_t edge = window.px(tipH, thumb.top);

    // At the bar's end the whole thumb is drawn; its old place shows the bar again.
    Rect end{0, 0, 0, 0};
    percentToThumb(&bar, 100, &end);
    drawSlideBar(port(), &end);
    EXPECT_EQ(end.right, area.right);
    EXPECT_EQ(changedOutside(end), 0);
    EXPECT_EQ(window.px(end.left + 12, end.top + 7), body);
    EXPECT_EQ(window.px(end.right - 1, end.top + 7), edge);
    EXPECT_EQ(window.px(tipH, thumb.top + 7), pattern(tipH, thumb.top + 7));

    // Preparing again keeps what was saved first, though the window has been drawn over since.
    window.setPx(30, 12, 0xFF0000FFu);
    EXPECT_TRUE(preparSlideBarWorld(port(), &bar));
    percentToThumb(&bar, 40, &thumb);
    drawSlideBar(port(), &thumb);
    EXPECT_EQ(window.px(30, 12), pattern(30, 12));
    EXPECT_EQ(window.px(tipH, thumb.top + 7), body);
}

TEST_F(SlideBarWindow, MemoryShortageShowsTheMessageAndKeepsNothing) {
    q7n::memory::setBudget(1);
    EXPECT_FALSE(preparSlideBarWorld(port(), &bar));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("memory"), std::string::npos) << alerts[0];
    Rect thumb{0, 0, 0, 0};
    percentToThumb(&bar, 50, &thumb);
    drawSlideBar(port(), &thumb);
    EXPECT_EQ(changedOutside(Rect{0, 0, 0, 0}), 0);
    // With memory back the bar is prepared after all.
    q7n::memory::setBudget(0);
    gQuit = 0;
    EXPECT_TRUE(preparSlideBarWorld(port(), &bar));
    drawSlideBar(port(), &thumb);
    EXPECT_GT(changedOutside(Rect{0, 0, 0, 0}), 0);
}

TEST_F(SlideBarWindow, RecentringProgressIsGreyWithTheAmountInRed) {
    const Rect progress{30, 20, 40, 120}; // centre 70
    constexpr std::uint32_t kGrey = 0xFF9C9C9Cu, kProgressRed = 0xFFFF0000u;
    struct Case {
        double virtualCentre;
        short amount;
        short redLeft, redRight; // equal: no red
    } cases[] = {
        {0, 10, 70, 70},     // no virtual centre: grey only
        {2.5, 10, 60, 80},   // the amount on both sides of the centre
        {-1.0, 3, 67, 73},   // a centre on the other side counts too
        {2.5, 0, 70, 70},    // nothing yet
        {2.5, -4, 70, 70},   // a negative amount paints no red
        {2.5, 400, 20, 120}, // kept to the bar
    };
    for (const Case& c : cases) {
        window.forEach([&](int h, int v) { window.setPx(h, v, pattern(h, v)); });
        MarkerRec m{};
        markers::setField<double>(m, kMarkerVirtualCenterX, c.virtualCentre);
        drawRecenterProgress(port(), &progress, &m, c.amount);
        EXPECT_EQ(changedOutside(progress), 0) << c.amount;
        for (short h = progress.left; h < progress.right; ++h) {
            const bool red = h >= c.redLeft && h < c.redRight;
            EXPECT_EQ(window.px(h, 35), red ? kProgressRed : kGrey)
                << c.virtualCentre << " " << c.amount << " " << h;
        }
    }
    // The drawing leaves the caller's port current and the window's pen colour as it was.
    const RGBColor blue{0, 0, 0xFFFF};
    SetGWorld(port(), nullptr);
    RGBForeColor(&blue);
    TestWorld other{32, Rect{0, 0, 4, 4}}; // now the current port, drawing in black
    MarkerRec m{};
    markers::setField<double>(m, kMarkerVirtualCenterX, 2.5);
    drawRecenterProgress(port(), &progress, &m, 10);
    CGrafPtr current = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&current, &device);
    EXPECT_EQ(current, other.world());
    SetGWorld(port(), nullptr);
    RGBColor fore{1, 1, 1};
    GetForeColor(&fore);
    EXPECT_EQ(fore.red | fore.green, 0);
    EXPECT_EQ(fore.blue, 0xFFFF);
    SetGWorld(other.world(), nullptr);
}

} // namespace
