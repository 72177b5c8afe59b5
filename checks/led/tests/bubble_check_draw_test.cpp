// The stored NG picture of LED package objects taught with newObj, drawn into a white port: where it
// lands for each check and package orientation (the found offset halved without the zoomed
// camera, toward zero for a negative offset), and when nothing is drawn at all.
#include <gtest/gtest.h>

#include "checks/led/bubble_check_draw.h"
#include "checks/led/led_settings.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using obj::set;

constexpr int kNgPicW = 40, kNgPicH = 20;

// Owns a 32-bit offscreen world filled with one colour. The destructor disposes the world, so
// copying is disabled; two owners would dispose it twice.
struct NgWorld {
    GWorldPtr world = nullptr;
    NgWorld(int w, int h, UInt8 r, UInt8 g, UInt8 b) {
        // A Rect is ordered top, left, bottom, right, which puts the height before the width.
        const Rect bounds{0, 0, short(h), short(w)};
        NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
        for (int v = 0; v < h; ++v)
            for (int x = 0; x < w; ++x) {
                UInt8* p = at(x, v);
                // Each pixel is four bytes: the first set to 255, then red, green and blue. The
                // colour checks and the two-colour picture below rely on these positions.
                p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
            }
    }
    ~NgWorld() { DisposeGWorld(world); }
    NgWorld(const NgWorld&) = delete;
    NgWorld& operator=(const NgWorld&) = delete;
    UInt8* at(int h, int v) const { return pixelAddress(GetGWorldPixMap(world), h, v); }
    // The limits leave room for small colour changes in drawing: the 230/20/20 fill still counts
    // as a colour, while white fails because its other channels are not below 60.
    bool blue(int h, int v) const {
        const UInt8* p = at(h, v);
        return p[3] > 200 && p[1] < 60 && p[2] < 60;
    }
    bool red(int h, int v) const {
        const UInt8* p = at(h, v);
        return p[1] > 200 && p[2] < 60 && p[3] < 60;
    }
};

class LedDrawTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        led::resetLedSettings();
    }
    void TearDown() override {
        // Releases the stored pictures while the object list still exists; the base TearDown comes
        // after.
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) disposeErrPic(o);
        led::resetLedSettings();
        StoreTest::TearDown();
    }
    // An NG LED package with a red NG picture of 40 x 20, taught as the editor makes one.
    static OBJ** ngPackage(Rect rect, short foundX, short foundY, short picX, short picY) {
        OBJ** o = newObj();
        (**o).kind = kKindLEDPackage;
        (**o).rect = rect;
        (**o).flags |= kObjFlagNG;
        // This world is freed on return. The picture made from it lives on, and the object refers
        // to it by an id, not by a pointer.
        NgWorld red(kNgPicW, kNgPicH, 230, 20, 20);
        PicHandle picture = getWorldPicture(red.world, Rect{0, 0, kNgPicH, kNgPicW});
        (**o).errPic = HandleToId(reinterpret_cast<Handle>(picture));
        // Without this mark the draw code ignores the picture, as the "no picture mark" case below
        // shows.
        set<SInt16>(o, kObjLedPictureMark, kLedPictureMark);
        set<SInt16>(o, kObjLedFoundX, foundX);
        set<SInt16>(o, kObjLedFoundY, foundY);
        set<SInt16>(o, kObjLedPictureX, picX);
        set<SInt16>(o, kObjLedPictureY, picY);
        return o;
    }
    TempRoot root;
};

// Found and picture offsets add up: 10 + 4 and 6 + 2 give 14 and 8, halved to 7 and 4. The turned
// terminal variant uses them unhalved, and an upright package in the bubble check is not moved.
// For -17 + 2 = -15 the half is -7, where rounding down would give -8.
TEST_F(LedDrawTest, PictureLandsAtTheHalvedFoundOffset) {
    const Rect wide{100, 100, 140, 200}, tall{100, 100, 200, 140};
    struct Case {
        const char* name;
        int checkItem, ledItem;
        Rect rect;
        short foundX, foundY, picX, picY;
        int left, top; // where the picture's top left corner lands
    };
    const Case cases[] = {
        {"bubble, wide package", 0, 0, wide, 10, 6, 4, 2, 20 + 7, 20 + 4},
        {"bubble, upright package stays", 0, 0, tall, 10, 6, 4, 2, 20, 20},
        {"terminals", 1, 0, tall, 10, 6, 4, 2, 20 + 7, 20 + 4},
        {"terminals, turned variant lying", 1, 1, wide, 10, 6, 4, 2, 20 + 14, 20 + 8},
        {"negative offset halves toward zero", 0, 0, wide, -17, -3, 2, 0, 20 - 7, 20 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gBubbleCheckItem = c.checkItem;
        gLEDItem = c.ledItem;
        OBJ** o = ngPackage(c.rect, c.foundX, c.foundY, c.picX, c.picY);
        NgWorld port(100, 100, 255, 255, 255);
        DrawBubbleCheck(o, Rect{20, 20, 20 + kNgPicH, 20 + kNgPicW}, port.world);
        // Two opposite corners inside and three pixels just outside pin down both position and
        // size; a shift of one pixel in any direction fails at least one check.
        EXPECT_TRUE(port.red(c.left, c.top));
        EXPECT_TRUE(port.red(c.left + kNgPicW - 1, c.top + kNgPicH - 1));
        EXPECT_FALSE(port.red(c.left - 1, c.top));
        EXPECT_FALSE(port.red(c.left, c.top - 1));
        EXPECT_FALSE(port.red(c.left + kNgPicW, c.top + kNgPicH));
    }
}

// Each case starts from a package that would be drawn and breaks one condition, so a failure names
// the condition that was not tested for.
TEST_F(LedDrawTest, NothingIsDrawnWithoutAnNGPictureOfAnNGPackage) {
    const Rect wide{100, 100, 140, 200};
    struct Case {
        const char* name;
        void (*spoil)(OBJ**);
    };
    const Case cases[] = {
        {"not NG", [](OBJ** o) { (**o).flags &= ~UInt32(kObjFlagNG); }},
        {"no picture mark", [](OBJ** o) { set<SInt16>(o, kObjLedPictureMark, 0); }},
        {"another kind", [](OBJ** o) { (**o).kind = 25; }},
        {"no NG picture", [](OBJ** o) { disposeErrPic(o); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o = ngPackage(wide, 0, 0, 0, 0);
        c.spoil(o);
        NgWorld port(100, 100, 255, 255, 255);
        DrawBubbleCheck(o, Rect{20, 20, 20 + kNgPicH, 20 + kNgPicW}, port.world);
        // A step of 3 is enough, since a 40 x 20 picture cannot fall between the sampled points.
        for (int v = 0; v < 100; v += 3)
            for (int h = 0; h < 100; h += 3) ASSERT_FALSE(port.red(h, v)) << h << ", " << v;
    }
    // With no object and no port the call has to return without touching either.
    DrawBubbleCheck(nullptr, Rect{0, 0, 10, 10}, nullptr);
}

TEST_F(LedDrawTest, UprightPictureOfALyingPackageTurnsClockwise) {
    // A stored picture standing upright (20 x 40), red above and blue below, of a package the board
    // shows lying: turned a quarter clockwise its top comes to the right.
    OBJ** o = ngPackage(Rect{100, 100, 140, 200}, 0, 0, 0, 0);
    // The whole world starts blue, and the loop then turns the upper 20 of its 40 rows red by
    // swapping the red and blue bytes.
    NgWorld upright(20, 40, 20, 20, 230);
    for (int v = 0; v < 20; ++v)
        for (int h = 0; h < 20; ++h) {
            UInt8* p = upright.at(h, v);
            p[1] = 230, p[3] = 20;
        }
    // The plain red picture from ngPackage is released before its id is overwritten; afterwards
    // nothing would refer to it, and TearDown could not free it.
    disposeErrPic(o);
    (**o).errPic = HandleToId(reinterpret_cast<Handle>(getWorldPicture(upright.world, Rect{0, 0, 40, 20})));
    NgWorld port(100, 100, 255, 255, 255);
    // The target is 40 wide and 20 high, the size of the upright picture after a quarter turn. The
    // blue half then covers columns 20 to 39 and the red half 40 to 59; a turn the other way would
    // swap the colours.
    DrawBubbleCheck(o, Rect{20, 20, 40, 60}, port.world);
    EXPECT_TRUE(port.blue(22, 30));
    EXPECT_TRUE(port.red(57, 30));
    EXPECT_FALSE(port.red(20, 19));
    EXPECT_FALSE(port.red(60, 30));
}

} // namespace
} // namespace q7n::test
