// The SlitWidth object on the board view: its frame, two arrows from the frame's edges to the slit
// along the direction the object's method measures, the slit where the last judgement found it
// (scaled with the frame), the colour method's NG lines in translucent red and "?" while a limit
// is 0.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "checks/chip/chip_drawing.h"
#include "checks/stampkinds/slit_width_stamp.h"
#include "model/objects/obj_lists.h"
#include "model/objects/slit_width_fields.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace slit_drawing_test {

using namespace q7n;
namespace sl = obj::slit;

constexpr short kW = 320, kH = 240;
// A tall object, 40 × 100, and its view frame twice its size.
constexpr Rect kObject{100, 200, 200, 240};
constexpr Rect kView{20, 100, 220, 180};

struct Arrow {
    float x1, y1, x2, y2;
};

class SlitDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        qd::registerPortContexts();
        const Rect bounds{0, 0, kH, kW};
        ASSERT_EQ(NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0), noErr);
        saved_.emplace(world_);
        const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBForeColor(&black);
        PaintRect(&bounds);
        RGBForeColor(&white);
        obj_ = newObj();
        (**obj_).rect = kObject;
        (**obj_).kind = kKindSLIT;
        obj::set<SInt16>(obj_, sl::kMin, 20);
        obj::set<SInt16>(obj_, sl::kMax, 40);
        chip::chipDrawingHooks().ArrowLineAngle = [this](float x1, float y1, float x2, float y2, float, float,
                                                         float) {
            arrows_.push_back({x1, y1, x2, y2});
        };
    }
    void TearDown() override {
        if (Handle h = obj::pointMem(obj_)) DisposeHandle(h);
        (**obj_).pointMem = 0;
        disposeObj(obj_);
        saved_.reset();
        DisposeGWorld(world_);
    }
    static RGBColor at(int h, int v) {
        RGBColor c{};
        GetCPixel(short(h), short(v), &c);
        return c;
    }

    GWorldPtr world_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_;
    OBJ** obj_ = nullptr;
    std::vector<Arrow> arrows_;
    hooks::Hooks<chip::ChipDrawingHooks>::Scoped keep_;
};

// The arrows run along the axis the method measures, from the frame's edges to the slit: the slit
// 12 pixels inside the frame before a judgement, where the judgement found it after one.
TEST_F(SlitDrawing, ArrowsPointAtTheSlitAlongTheMeasuredAxis) {
    struct Case {
        const char* name;
        SInt8 tolerance;
        bool judged;
        Arrow first, second;
    };
    // Found between rows 140 and 150 of the object: rows 100 and 120 of the view.
    const Case cases[] = {
        {"brightness, not judged", 0, false, {140, 20, 140, 32}, {140, 220, 140, 208}},
        {"brightness, judged", 0, true, {140, 20, 140, 100}, {140, 220, 140, 120}},
        // The colour method measures across the tall frame, row by row.
        {"colour, not judged", 10, false, {100, 120, 112, 120}, {180, 120, 168, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arrows_.clear();
        obj::set<SInt8>(obj_, sl::kSpuitP, c.tolerance);
        (**obj_).inspected = c.judged ? 1 : 0;
        obj::set<SInt16>(obj_, sl::kSlitTop, 140);
        obj::set<SInt16>(obj_, sl::kSlitLeft, 212);
        obj::set<SInt16>(obj_, sl::kSlitBottom, 150);
        obj::set<SInt16>(obj_, sl::kSlitRight, 228);
        DrawSlitWidth(obj_, kView, 0, 0, 0);
        ASSERT_EQ(arrows_.size(), 2u);
        for (const auto& [got, want] : {std::pair{arrows_[0], c.first}, std::pair{arrows_[1], c.second}}) {
            EXPECT_FLOAT_EQ(got.x1, want.x1);
            EXPECT_FLOAT_EQ(got.y1, want.y1);
            EXPECT_FLOAT_EQ(got.x2, want.x2);
            EXPECT_FLOAT_EQ(got.y2, want.y2);
        }
    }
    // The frame is drawn in the port's colour.
    EXPECT_EQ(at(kView.left, 60).red, 0xFFFF);
}

// The direction rule agrees with the check's scan rule on every shape, squares included.
TEST(SlitDirection, FollowsTheCheckScanRule) {
    struct Case {
        Rect view;
        bool colour, vertical;
    };
    const Case cases[] = {
        {{0, 0, 100, 40}, false, true}, {{0, 0, 40, 100}, false, false}, {{0, 0, 50, 50}, false, true},
        {{0, 0, 100, 40}, true, false}, {{0, 0, 40, 100}, true, true},   {{0, 0, 50, 50}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.view.right) + "x" + std::to_string(c.view.bottom) +
                     (c.colour ? " colour" : ""));
        EXPECT_EQ(stampkinds::slitMeasuresVertically(c.view, c.colour), c.vertical);
    }
}

// The colour method's NG lines cross the frame at their rows in translucent red; "?" shows while a
// limit is 0.
TEST_F(SlitDrawing, NGLinesAndTheQuestionMark) {
    obj::set<SInt8>(obj_, sl::kSpuitP, 10);
    (**obj_).inspected = 1;
    const Point points[] = {{20, 0}, {80, 0}};
    Handle h = NewHandle(sizeof points);
    std::memcpy(*h, points, sizeof points);
    (**obj_).pointMem = HandleToId(h);
    DrawSlitWidth(obj_, kView, 0, 0, 0);
    // Row 20 of the object is row 61 of the view (two view rows per object row).
    const RGBColor line = at(140, kView.top + 41);
    EXPECT_GT(line.red, 0) << "a red line";
    EXPECT_LT(line.red, 0x8000) << "translucent";
    EXPECT_EQ(line.green, 0);
    const RGBColor between = at(140, kView.top + 100);
    EXPECT_EQ(between.red, 0) << "no line where no row failed";

    auto anyLit = [&](const Rect& r) {
        for (int v = r.top; v < r.bottom; ++v)
            for (int x = r.left; x < r.right; ++x)
                if (at(x, v).red > 0x8000 && at(x, v).green > 0x8000) return true;
        return false;
    };
    const Rect mark{110, 125, 122, 145};
    EXPECT_FALSE(anyLit(mark));
    obj::set<SInt16>(obj_, sl::kMin, 0);
    DrawSlitWidth(obj_, kView, 0, 0, 0);
    EXPECT_TRUE(anyLit(mark)) << "a limit of 0 shows \"?\"";
}

} // namespace slit_drawing_test
