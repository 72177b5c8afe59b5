// The through-hole object on the board view: the NG holes its check recorded framed where they lie
// in the object's view frame, grown by 3 pixels, turned with the object about its centre; in red
// with the pen colour kept when asked; nothing before the object has been judged.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "checks/stampkinds/through_hole_drawing.h"
#include "checks/stampkinds/through_hole_params.h"
#include "model/objects/obj_lists.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kW = 320, kH = 240;
// The object, 100 wide and 40 high, drawn twice its size at (20, 10) of the port.
constexpr Rect kObject{100, 200, 140, 300};
constexpr Rect kFrame{10, 20, 90, 220};
// One NG hole in board-image coordinates, and where its frame lies in the port: mapped to the
// frame (30, 60, 50, 100), grown by 3.
constexpr Rect kHole{110, 220, 120, 240};
constexpr Rect kHoleFrame{27, 57, 53, 103};

class ThroughHoleDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        q7n::qd::registerPortContexts();
        const Rect bounds{0, 0, kH, kW};
        ASSERT_EQ(NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0), noErr);
        saved_.emplace(world_);
        clear();
        obj_ = newObj();
        ASSERT_NE(obj_, nullptr);
        (**obj_).rect = kObject;
        ThroughHole_Initialize(obj_);
    }
    void TearDown() override {
        disposeObj(obj_);
        saved_.reset();
        DisposeGWorld(world_);
    }
    void clear() {
        const Rect bounds{0, 0, kH, kW};
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        PaintRect(&bounds);
        RGBForeColor(&kWhite);
    }
    void judged(const std::vector<Rect>& holes) {
        (**obj_).inspected = 1;
        Handle list = NewHandle(long(holes.size() * sizeof(Rect)));
        ASSERT_NE(list, nullptr);
        std::memcpy(*list, holes.data(), holes.size() * sizeof(Rect));
        q7n::obj::setField(obj_, kObjPointMem, list);
    }
    static RGBColor at(int h, int v) {
        RGBColor c{};
        GetCPixel(short(h), short(v), &c);
        return c;
    }
    static bool black(int h, int v) {
        const RGBColor c = at(h, v);
        return c.red == 0 && c.green == 0 && c.blue == 0;
    }
    static bool white(int h, int v) {
        const RGBColor c = at(h, v);
        return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF;
    }
    static bool red(int h, int v) {
        const RGBColor c = at(h, v);
        return c.red > 0x8000 && c.green == 0 && c.blue == 0;
    }
    // Whether any pixel of the column h between v0 and v1 (inclusive) passes the test.
    template <class Test> static bool anyInColumn(int h, int v0, int v1, Test test) {
        for (int v = v0; v <= v1; ++v)
            if (test(h, v)) return true;
        return false;
    }

    static constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
    GWorldPtr world_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_;
    OBJ** obj_ = nullptr;
};

TEST_F(ThroughHoleDrawing, TheNGHolesAreFramedGrownWhereTheyLieInTheFrame) {
    judged({kHole});
    ThroughHole_DrawObject(obj_, &kFrame, 0, 0, 0, 0);
    const int midH = (kHoleFrame.left + kHoleFrame.right) / 2,
              midV = (kHoleFrame.top + kHoleFrame.bottom) / 2;
    // The pen frames inside the rectangle.
    EXPECT_TRUE(white(midH, kHoleFrame.top));
    EXPECT_TRUE(white(midH, kHoleFrame.bottom - 1));
    EXPECT_TRUE(white(kHoleFrame.left, midV));
    EXPECT_TRUE(white(kHoleFrame.right - 1, midV));
    EXPECT_TRUE(black(midH, kHoleFrame.top - 1));
    EXPECT_TRUE(black(midH, kHoleFrame.top + 1));
    EXPECT_TRUE(black(midH, midV));
    // The object's own frame.
    EXPECT_TRUE(white(120, kFrame.top));
    EXPECT_TRUE(white(kFrame.left, 50));
}

TEST_F(ThroughHoleDrawing, NothingOfTheHolesBeforeTheObjectIsJudgedOrForAnotherKind) {
    judged({kHole});
    (**obj_).inspected = 0;
    ThroughHole_DrawObject(obj_, &kFrame, 0, 0, 0, 0);
    EXPECT_TRUE(white(120, kFrame.top)) << "the frame is drawn";
    EXPECT_TRUE(black(80, kHoleFrame.top)) << "no hole before the judgement";

    clear();
    (**obj_).inspected = 1;
    (**obj_).kind = kKindRECT;
    ThroughHole_DrawObject(obj_, &kFrame, 0, 0, 0, 0);
    EXPECT_TRUE(black(120, kFrame.top));
    EXPECT_TRUE(black(80, kHoleFrame.top));

    // A judged object without NG holes shows its frame only; a null object or frame draws nothing.
    clear();
    (**obj_).kind = kKindThroughHole;
    disposePointMemHandle(obj_);
    ThroughHole_DrawObject(obj_, &kFrame, 0, 0, 0, 0);
    EXPECT_TRUE(white(120, kFrame.top));
    EXPECT_TRUE(black(80, kHoleFrame.top));
    ThroughHole_DrawObject(nullptr, &kFrame, 0, 0, 0, 0);
    ThroughHole_DrawObject(obj_, nullptr, 0, 0, 0, 0);
}

TEST_F(ThroughHoleDrawing, TheColourFlagFramesOnlyTheHolesInRedAndKeepsThePen) {
    judged({kHole, Rect{125, 280, 135, 290}});
    ThroughHole_DrawObject(obj_, &kFrame, 0, 0, 0, 1);
    EXPECT_TRUE(red(80, kHoleFrame.top));
    // The second hole: mapped to (60, 180, 80, 200), grown by 3.
    EXPECT_TRUE(red(190, 57));
    EXPECT_TRUE(black(120, kFrame.top)) << "no object frame";
    RGBColor pen{};
    GetForeColor(&pen);
    EXPECT_EQ(pen.red, kWhite.red);
    EXPECT_EQ(pen.green, kWhite.green);
    EXPECT_EQ(pen.blue, kWhite.blue);
}

// A quarter turn of the object takes the hole round the object's centre (120, 50), not its own: its
// centre (80, 40) goes to (110, 90) and its frame stands 26 wide and 46 high there.
TEST_F(ThroughHoleDrawing, AHoleOfATurnedObjectTurnsAboutTheObjectsCentre) {
    judged({kHole});
    ThroughHole_DrawObject(obj_, &kFrame, 90, 0, 0, 1);
    auto isRed = [](int h, int v) { return red(h, v); };
    EXPECT_TRUE(anyInColumn(110, 64, 70, isRed)) << "the turned frame's top edge";
    EXPECT_TRUE(anyInColumn(110, 110, 116, isRed)) << "the turned frame's bottom edge";
    EXPECT_FALSE(anyInColumn(110, 75, 105, isRed)) << "inside the turned frame";
    EXPECT_FALSE(anyInColumn(80, 15, 65, isRed)) << "nothing where the hole lies unturned";
}

} // namespace
