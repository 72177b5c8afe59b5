// Result boxes and arrows rendered offscreen into a 32-bit world over a black picture.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "inspection/diff_cell_grid.h"
#include "inspection/fillet/short_points.h"
#include "inspection/results/result_display.h"
#include "inspection/results/result_hooks.h"
#include "inspection/tests/scoped_live_view.h"
#include "machine/run_flag.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

namespace {

using q7n::hooks::Hooks;
using q7n::test::ScopedValue;

struct RGB {
    int r, g, b;
};

class ResultDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        gPreH = NewHandleClear(sizeof(Prefers));
        q7n::qd::registerPortContexts(); // lines are drawn through a context over the world
        const Rect bounds{0, 0, 480, 640};
        ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), 0);
        saved.emplace(world);
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        PaintRect(&bounds);
        viewScope.set(Rect{0, 0, 480, 640});
        viewScope.setZoom(0);
        obj = newObj();
        (**obj).kind = kKindRECT;
        (**obj).rect = Rect{200, 300, 220, 340};
    }
    void TearDown() override {
        clearObj();
        saved.reset();
        DisposeGWorld(world);
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    void makeNG(OBJ** o, SInt16 code) {
        (**o).ngCode = code;
        (**o).flags |= kObjFlagNG;
        (**o).score = 12;
    }
    RGB pixel(int h, int v) {
        PixMapHandle pm = GetGWorldPixMap(world);
        const UInt8* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + h * 4;
        return {p[1], p[2], p[3]};
    }
    bool lit(int h, int v) {
        const RGB c = pixel(h, v);
        return c.r || c.g || c.b;
    }
    int litCount() {
        int n = 0;
        for (int v = 0; v < 480; ++v)
            for (int h = 0; h < 640; ++h) n += lit(h, v);
        return n;
    }
    // The rows of column h that are lit, as [first, last] runs.
    std::vector<std::pair<int, int>> litRuns(int h) {
        std::vector<std::pair<int, int>> runs;
        for (int v = 0; v < 480; ++v) {
            if (!lit(h, v)) continue;
            if (!runs.empty() && runs.back().second == v - 1)
                runs.back().second = v;
            else
                runs.push_back({v, v});
        }
        return runs;
    }

    q7n::test::ScopedLiveView viewScope;
    Hooks<q7n::PortContextHooks>::Scoped contextScope;
    GWorldPtr world = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved;
    OBJ** obj = nullptr;
};

TEST_F(ResultDisplayTest, GoodObjectsAndSkippedCodesDrawNothing) {
    (**obj).ngCode = 0;
    DispResult(obj, Rect{0, 0, 480, 640}, Point{100, 100});
    makeNG(obj, 255);
    DispResult(obj, Rect{0, 0, 480, 640}, Point{100, 100});
    Rect box{1, 2, 3, 4};
    EXPECT_EQ(DispResult(Point{100, 100}, obj, 1, Rect{0, 0, 480, 640}, &box), 100);
    EXPECT_EQ(box, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(litCount(), 0);
}

TEST_F(ResultDisplayTest, LineHeightFollowsTheTextSize) {
    struct Case {
        short size, line;
    };
    for (const Case c : {Case{9, 10}, Case{11, 10}, Case{12, 14}, Case{16, 18}}) {
        EXPECT_EQ(resultLineHeight(c.size), c.line) << c.size;
        TextSize(c.size);
        makeNG(obj, 1);
        Rect box{};
        const short next = DispResult(Point{100, 100}, obj, 0, Rect{0, 0, 480, 640}, &box);
        // One line of text, grown by 2 on every side.
        EXPECT_EQ(box.bottom - box.top, c.line + 4) << c.size;
        EXPECT_EQ(next, box.bottom + 2);
    }
}

TEST_F(ResultDisplayTest, BoxIsBlendedGreyAndKeptInsideTheBounds) {
    makeNG(obj, 1);
    Rect box{};
    DispResult(Point{300, 635}, obj, 0, Rect{0, 0, 480, 640}, &box);
    EXPECT_LE(box.right, 640);
    EXPECT_LT(box.left, 633);
    EXPECT_GE(box.left, 0);
    // Over black the white box shows at 0xA000 of white; the rounded corner stays black.
    const RGB inside = pixel(box.right - 3, box.top + 1);
    EXPECT_NEAR(inside.r, 0xA0, 1);
    EXPECT_EQ(inside.r, inside.b);
    EXPECT_FALSE(lit(box.left, box.top));
    // Red text for an NG object.
    bool red = false;
    for (int v = box.top; v < box.bottom; ++v)
        for (int h = box.left; h < box.right; ++h) {
            const RGB c = pixel(h, v);
            red |= c.r > 0xC0 && c.g < 0x40;
        }
    EXPECT_TRUE(red);
}

TEST_F(ResultDisplayTest, GroupMembersStackTheirBoxesUpwards) {
    iniDiffCell();
    (**obj).groupNo = 3;
    makeNG(obj, 1);
    OBJ** second = newObj();
    OBJ** third = newObj();
    const short lefts[] = {300, 420, 540};
    OBJ** members[] = {obj, second, third};
    for (int i = 0; i < 3; ++i) {
        OBJ** m = members[i];
        (**m).kind = kKindRECT;
        (**m).groupNo = 3;
        (**m).rect = Rect{300, lefts[i], 320, short(lefts[i] + 20)};
        makeNG(m, 1);
    }
    DispGroupResult(world, obj, 0);
    // The union (300..560 wide) is centred in the view: members at 190.., 310.., 430...
    std::vector<std::pair<int, int>> boxes;
    for (int i = 0; i < 3; ++i) {
        const int h = 190 + 120 * i + 4; // just right of the box's left edge
        const auto runs = litRuns(h);
        ASSERT_FALSE(runs.empty()) << i;
        boxes.push_back(runs.back()); // the lowest box in that column is this member's
    }
    // Each box above the previous one, all above the group's moved top (230).
    EXPECT_LT(boxes[0].second, 230);
    EXPECT_LT(boxes[1].second, boxes[0].first);
    EXPECT_LT(boxes[2].second, boxes[1].first);
    disposeDCell();
}

TEST_F(ResultDisplayTest, ArrowPointsDownAtZeroAndUpAt180) {
    struct Case {
        short angle;
        int tailSide; // -1 the arrow's tail lies above the point, +1 below
    };
    for (const Case c : {Case{0, -1}, Case{180, 1}}) {
        const Rect bounds{0, 0, 480, 640};
        const RGBColor black{0, 0, 0}, red{0xFFFF, 0, 0};
        RGBForeColor(&black);
        PaintRect(&bounds);
        RGBForeColor(&red);
        drawArrow(Point{240, 320}, c.angle, 0);
        EXPECT_TRUE(lit(320, 240 + c.tailSide * 12)) << c.angle;
        EXPECT_FALSE(lit(320, 240 - c.tailSide * 12)) << c.angle;
        EXPECT_GT(pixel(320, 240 + c.tailSide * 12).r, 0x80);
    }
}

TEST_F(ResultDisplayTest, PointRecordsGetMarksAndTheirDisplayRectangles) {
    // Records: a point, an NG lead and a judged lead (which is not marked).
    // They are the lead-gap object's short-point list, one LegShortInfo each.
    using Entry = q7n::inspection::fillet::LegShortInfo;
    constexpr std::size_t kRecord = sizeof(Entry);
    Handle memory = NewHandleClear(3 * kRecord);
    OBJ** included = obj; // any object: the handle must survive the display untouched
    auto putRecord = [&](int i, short type, Rect r, short v, short h) {
        Entry e;
        e.type = type;
        e.rect = r;
        e.word1 = v;
        e.word2 = h;
        e.obj = included;
        std::memcpy(*memory + i * kRecord, &e, sizeof e);
    };
    auto entry = [&](int i) {
        Entry e;
        std::memcpy(&e, *memory + i * kRecord, sizeof e);
        return e;
    };
    auto displayRect = [&](int i) { return entry(i).display; };
    (**obj).rect = Rect{100, 100, 140, 200}; // wider than tall, centre (120, 150)
    putRecord(0, 2, Rect{}, 110, 150);
    putRecord(1, 4, Rect{110, 160, 130, 180}, 0, 0);
    putRecord(2, 8, Rect{10, 10, 30, 30}, 20, 20);
    q7n::obj::set<UInt32>(obj, kObjPointMem, q7n::HandleToId(memory));

    struct Case {
        unsigned char centred, zoomMode;
        Rect display;
    };
    const Case cases[] = {
        {0, 0, {110, 160, 130, 180}},
        {1, 0, {230, 330, 250, 350}}, // moved by the view centre (240, 320) less the object's
        {1, 2, {220, 340, 260, 380}}, // twice as far from the view centre, twice the size
        {1, 1, {235, 325, 245, 335}}, // half as far, half the size
    };
    for (const Case& c : cases) {
        DispResultPointMem(world, obj, c.centred, c.zoomMode, 0);
        EXPECT_EQ(displayRect(1), c.display) << int(c.centred) << " " << int(c.zoomMode);
    }
    // Uncentred, the point's square sits on the object's bottom edge, framed in red.
    EXPECT_GT(pixel(150, 140).r, 0x80);
    EXPECT_EQ(pixel(150, 140).g, 0);
    EXPECT_FALSE(lit(20, 20)); // the judged lead is not marked
    EXPECT_EQ(displayRect(2), (Rect{0, 0, 0, 0}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(entry(i).obj, included) << i;
    q7n::obj::set<UInt32>(obj, kObjPointMem, 0);
    DisposeHandle(memory);
}

TEST_F(ResultDisplayTest, DuringAVisualReviewRunAnEmptyResultShowsTheReferenceAlone) {
    (**obj).dataHandle = q7n::HandleToId(newObjInfoHandle()); // freed with the object
    ASSERT_TRUE(setObjComment(obj, "C12"));
    q7n::prefs::write<SInt32>(kPrefResultComment, 1);
    makeNG(obj, 255); // no result text
    Rect box{};
    const Rect bounds{0, 0, 480, 640};
    // Not running: nothing to show.
    EXPECT_EQ(DispResult(Point{100, 100}, obj, 0, bounds, &box), 100);
    EXPECT_EQ(litCount(), 0);
    ScopedValue<SInt32> running{gNowRun, 1};
    EXPECT_EQ(DispResult(Point{100, 100}, obj, 0, bounds, &box), 100); // the review mode is off
    q7n::prefs::write<SInt32>(kPrefVisualReview, 1);
    DispResult(Point{100, 100}, obj, 0, bounds, &box);
    EXPECT_EQ(box.bottom - box.top, resultLineHeight(GetPortTextSize(world)) + 4); // one line
    EXPECT_GT(litCount(), 0);
}

} // namespace
