// Object pictures cut from a generated board world: the grown area of a turned frame, the
// straightened picture read back at named points, the red-content warnings, one picture per stamp
// and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "editor/boardview/take_pictures.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/zoom_attribute.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/pixels.h"
#include "inspection/shell_port.h"
#include "machine/auto_adjust_move_point.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

constexpr Rect kPictureBoard{0, 0, 480, 640};
// 100 pixels wide and 50 high.
constexpr Rect kPictureFrame{200, 270, 250, 370};

// 0 to 31 and back every 62 steps: no jump for a resampling turn to blur.
double wave(double x) {
    const double m = std::fmod(x, 62.0);
    return m <= 31.0 ? m : 62.0 - m;
}

// A board pixel whose red follows the columns and green the rows.
UInt16 boardPixel(int h, int v) {
    return UInt16(0x8000 | int(wave(h)) << 10 | int(wave(v)) << 5 | ((h / 32 + 3 * (v / 32)) % 32));
}

// The 16-bit pixels of a picture, drawn into a world of its own frame.
class PictureReader {
public:
    explicit PictureReader(PicHandle p) {
        QDGetPictureBounds(p, &frame);
        EXPECT_EQ(NewGWorld(&world, 16, &frame, nullptr, nullptr, 0), noErr);
        const q7n::qd::SavedGWorld saved(world);
        DrawPicture(p, &frame);
    }
    ~PictureReader() {
        if (world) DisposeGWorld(world);
    }
    PictureReader(const PictureReader&) = delete;
    PictureReader& operator=(const PictureReader&) = delete;
    // At (h, v) from the frame's top-left.
    UInt16 at(int h, int v) const {
        return load16(pixelAddress(GetGWorldPixMap(world), frame.left + h, frame.top + v));
    }
    int width() const { return frame.right - frame.left; }
    int height() const { return frame.bottom - frame.top; }

private:
    Rect frame{};
    GWorldPtr world = nullptr;
};

class PictureTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        ASSERT_EQ(NewGWorld(&board, 16, &kPictureBoard, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(board);
        for (int v = kPictureBoard.top; v < kPictureBoard.bottom; ++v)
            for (int h = kPictureBoard.left; h < kPictureBoard.right; ++h)
                store16(pixelAddress(pm, h, v), boardPixel(h, v));
        // The shell's warning message: the text shown, until it is closed.
        inspection::shellPort().OpenWarningMessage = [this](const char* text) { warning = text; };
        inspection::shellPort().SetStopMessageTick = [this](long ticks) { warningTicks = ticks; };
        inspection::shellPort().IsVisibleWarningMessage = [this] { return warning.has_value(); };
        inspection::shellPort().CloseWarningMessage = [this] { warning.reset(); };
    }
    void TearDown() override {
        DisposeGWorld(board);
        BoardViewTest::TearDown();
    }
    OBJ** object(Rect frame, short angle = 0, short kind = kKindRECT) {
        OBJ** o = newObj();
        (**o).rect = frame;
        (**o).rollAngle = angle;
        (**o).kind = kind;
        return o;
    }
    // Whether a pixel is the board's near (h, v): the turn resamples, so its 5-bit red and green
    // may be off by a little.
    static bool boardNear(UInt16 pixel, double h, double v) {
        return std::fabs(((pixel >> 10) & 31) - wave(h)) <= 2.0 &&
               std::fabs(((pixel >> 5) & 31) - wave(v)) <= 2.0;
    }

    // The frame's first percent columns pure red, the others black: that share of red.
    void paintRed(int percent) const {
        PixMapHandle pm = GetGWorldPixMap(board);
        const int width = kPictureFrame.right - kPictureFrame.left;
        for (int v = kPictureFrame.top; v < kPictureFrame.bottom; ++v)
            for (int h = kPictureFrame.left; h < kPictureFrame.right; ++h)
                store16(pixelAddress(pm, h, v),
                        (h - kPictureFrame.left) * 100 < percent * width ? 0x7C00 : 0);
    }

    GWorldPtr board = nullptr;
    std::optional<std::string> warning;
    long warningTicks = 0;
    hooks::Hooks<ObjPictureHooks>::Scoped pictureScope;
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
    hooks::Hooks<machine::AutoAdjustHooks>::Scoped savedAdjust;
    ScopedValue<UInt8> tempSize{gIsTempSizeChange, 0};
};

TEST_F(PictureTest, ATurnedFrameGrowsSoThatItsTurnFits) {
    struct Case {
        const char* what;
        short angle, rollRectFlag, kind;
        short growH, growV;
    };
    const Case cases[] = {
        {"30 degrees", 30, 0, kKindRECT, 7, 32},       {"-30 degrees", -30, 0, kKindRECT, 7, 32},
        {"no angle", 0, 0, kKindRECT, 0, 0},           {"a rotated rectangle", 30, 1, kKindRECT, 0, 0},
        {"a large bad mark", 30, 0, kKindLBADM, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ** o = object(kPictureFrame, c.angle, c.kind);
        (**o).rollRectFlag = c.rollRectFlag;
        const PictureArea a = pictureArea(o);
        EXPECT_EQ(a.turned, c.growH != 0);
        EXPECT_EQ(a.area.left, kPictureFrame.left - c.growH);
        EXPECT_EQ(a.area.right, kPictureFrame.right + c.growH);
        EXPECT_EQ(a.area.top, kPictureFrame.top - c.growV);
        EXPECT_EQ(a.area.bottom, kPictureFrame.bottom + c.growV);
    }
}

// The straightened picture at a point u of the frame (from its centre) holds the board pixel at
// the centre plus u turned by the object's angle, positive angles counter-clockwise on the screen.
TEST_F(PictureTest, ATurnedObjectsPictureIsItsFrameStraightened) {
    struct Case {
        short angle, kind;
        bool straightened;
    };
    const Case cases[] = {{30, kKindRECT, true}, {-30, kKindRECT, true}, {30, kKindLBADM, false}};
    const int points[][2] = {{0, 0}, {40, 0}, {-40, 0}, {0, 20}, {0, -20}, {45, 20}, {-45, -20}, {30, -15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " kind " << c.kind);
        OBJ** o = object(kPictureFrame, c.angle, c.kind);
        ASSERT_TRUE(addObjPicture(board, o, false));
        ASSERT_EQ((**o).picNum, 1);
        PictureReader pic(obj::picSlot(o, 0));
        ASSERT_EQ(pic.width(), 100);
        ASSERT_EQ(pic.height(), 50);
        const double a = (c.straightened ? c.angle : 0) * 3.14159265358979323846 / 180.0;
        const double ch = 320, cv = 225;
        for (const auto& u : points) {
            SCOPED_TRACE(testing::Message() << "point " << u[0] << ", " << u[1]);
            const double h = ch + u[0] * std::cos(a) + u[1] * std::sin(a);
            const double v = cv - u[0] * std::sin(a) + u[1] * std::cos(a);
            EXPECT_TRUE(boardNear(pic.at(50 + u[0], 25 + u[1]), h, v));
        }
        disposeObj(o);
    }
}

TEST_F(PictureTest, TheRedContentOfAColourPickUpPictureIsWarnedAbout) {
    Str255 little{}, much{};
    GetIndString(little, 129, 70);
    GetIndString(much, 129, 71);
    ASSERT_GT(little[0], 0);
    ASSERT_GT(much[0], 0);
    struct Case {
        long red;
        const unsigned char* text; // null: no warning
    };
    const Case cases[] = {{0, little},   {10, little},  {19, little}, {20, nullptr},
                          {50, nullptr}, {80, nullptr}, {81, much},   {100, much}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.red);
        warning.reset();
        paintRed(int(c.red));
        OBJ** o = object(kPictureFrame);
        (**o).flags = 0x200;
        EXPECT_TRUE(addObjPicture(board, o, false));
        if (!c.text) {
            EXPECT_FALSE(warning);
        } else {
            ASSERT_TRUE(warning);
            EXPECT_EQ(*warning, std::string(reinterpret_cast<const char*>(c.text + 1), c.text[0]));
            EXPECT_EQ(warningTicks, 360) << "the warning ends after six seconds";
        }
    }
    // The fillet editor's object is not warned about.
    warning.reset();
    paintRed(5);
    OBJ** fillet = object(kPictureFrame);
    (**fillet).flags = 0x200 | 0x40000000;
    EXPECT_TRUE(addObjPicture(board, fillet, false));
    EXPECT_FALSE(warning);
}

TEST_F(PictureTest, ThreeSelectedObjectsOfOneStampGetOnePicture) {
    machine::autoAdjustHooks().GetTargetWorld = [this](short, long) { return board; };
    OBJ** objs[3];
    for (auto& o : objs) {
        o = object(kPictureFrame);
        (**o).stampNo = 7;
        (**o).flags = kObjFlagSelected;
    }
    OBJ** other = object({10, 10, 40, 40});
    (**other).stampNo = 8;
    (**other).flags = kObjFlagSelected;
    OBJ** hidden = object({10, 10, 40, 40});
    (**hidden).stampNo = 9;
    (**hidden).flags = kObjFlagSelected | kObjFlagHidden;
    EXPECT_TRUE(addObjPicture2(board));
    EXPECT_EQ((**objs[0]).picNum, 1);
    EXPECT_EQ((**objs[1]).picNum, 0);
    EXPECT_EQ((**objs[2]).picNum, 0);
    EXPECT_EQ((**other).picNum, 1);
    EXPECT_EQ((**hidden).picNum, 0);
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) EXPECT_EQ(long((**o).refCon), 0L);
}

TEST_F(PictureTest, NoPictureAddedIsReportedAsFalse) {
    // A full list refuses the picture.
    OBJ** full = object(kPictureFrame);
    for (int i = 0; i < 24; ++i) ASSERT_TRUE(addPic(full, makePic(40, UInt8(i))));
    EXPECT_FALSE(addObjPicture(board, full, false));
    EXPECT_EQ((**full).picNum, 24);
    // An empty frame makes no picture: nothing is appended and the caller learns it.
    OBJ** empty = object(Rect{100, 100, 100, 100});
    EXPECT_FALSE(addObjPicture(board, empty, false));
    EXPECT_EQ((**empty).picNum, 0);
}

TEST_F(PictureTest, TheHalfTurnedPictureFollowsWhenAsked) {
    OBJ** stamp = nullptr;
    {
        SideScope side(kSideStamp);
        stamp = newObj();
        (**stamp).stampNo = 1;
    }
    OBJ** o = object(kPictureFrame);
    (**o).stampNo = 1;
    ASSERT_TRUE(addObjPicture(board, o, true));
    ASSERT_EQ((**o).picNum, 2);
    PictureReader straight(obj::picSlot(o, 0)), half(obj::picSlot(o, 1));
    for (const auto& p : {std::pair{0, 0}, std::pair{10, 40}, std::pair{99, 49}, std::pair{60, 5}})
        EXPECT_EQ(half.at(p.first, p.second), straight.at(99 - p.first, 49 - p.second));
    // The stamp's shared pictures follow the object's.
    EXPECT_EQ((**stamp).picNum, 2);
    // A caller that changes the size for one capture leaves the stamp's picture alone once.
    gIsTempSizeChange = 1;
    ASSERT_TRUE(addObjPicture(board, o, false));
    EXPECT_EQ((**o).picNum, 3);
    EXPECT_EQ((**stamp).picNum, 2);
    EXPECT_EQ(gIsTempSizeChange, 0);
    release_referStampPics(stamp);
    SideScope side(kSideStamp);
    disposeObj(stamp);
}

TEST_F(PictureTest, AnObjectShowingItsStampsPicturesTakesNone) {
    OBJ** o = object(kPictureFrame);
    (**o).flags = kObjFlagStampPicLocked;
    ASSERT_TRUE(addPic(o, makePic()));
    short counter = 3;
    EXPECT_TRUE(doCapture(noPreviewWindow(), o, &counter));
    EXPECT_EQ((**o).picNum, 1);
    EXPECT_EQ(counter, 3);
}

} // namespace
} // namespace q7n::test
