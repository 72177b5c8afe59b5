// Object pictures taken from generated worlds as the system takes them (toolbox pictures of a
// world's rectangle), the NG-sample mark, the colour keeper and the calibration-interval texts.
#include "checks/measure/object_picture.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "camera/doal_worlds.h"
#include "imaging/formats/png_pictures.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixel_area.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// Builds pictures of one colour, hangs them on objects in the test store and reads back the pixels
// that the picture code draws. A test gets its pictures from solidPicture, passes them to
// objectWith, has one drawn into the shared image and checks it with pixel. The image and the live
// world are members so that TearDown frees them even when an ASSERT leaves a test early.
class ObjectPictures : public StoreTest {
protected:
    // Runs after the locals of the test body are gone, so gVDWorld is no longer lent the live
    // world when that world is disposed. The base class goes last because the fixture's own
    // resources sit on top of the store.
    void TearDown() override {
        image.Dealloc();
        if (live) DisposeGWorld(live);
        StoreTest::TearDown();
    }
    // A picture of a 16 x 12 world of one colour, taken as the system takes an object's picture.
    static PicHandle solidPicture(UInt32 argb) {
        // Rect lists top, left, bottom, right, so this is 12 high and 16 wide.
        const Rect r{0, 0, 12, 16};
        GWorldPtr w = nullptr;
        EXPECT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), noErr);
        px::PixelArea a;
        EXPECT_TRUE(px::mapOf(GetGWorldPixMap(w), a));
        for (int v = 0; v < 12; ++v)
            for (int h = 0; h < 16; ++h) a.set(h, v, argb);
        PicHandle p = getWorldPicture(w, r);
        DisposeGWorld(w);
        return p;
    }
    OBJ** objectWith(std::initializer_list<PicHandle> pictures) {
        SideScope side(kSideA);
        OBJ** o = newObj();
        (**o).rect = Rect{10, 10, 22, 26};
        // Pictures go in by list order, so a picture's index in the tests is its place in the
        // braces.
        for (PicHandle p : pictures) addPic(o, p);
        return o;
    }
    // Joins the four bytes with the first one highest, so the result reads as 0xAARRGGBB whatever
    // the host's byte order. It needs a 32-bit image and a position inside it, as nothing here
    // checks the range.
    UInt32 pixel(long h, long v) const {
        const auto* p =
            static_cast<const UInt8*>(image.image.data) + std::size_t(v) * image.image.rowBytes + 4 * h;
        return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
    }

    vyr::VImageWrap image;
    GWorldPtr live = nullptr;
};

TEST_F(ObjectPictures, APictureIsDrawnScaledIntoTheWholeImageOrNotAtAll) {
    OBJ** o = objectWith({solidPicture(0xFF218442), solidPicture(0xFFE7C600)});
    ASSERT_EQ((**o).picNum, 2);
    ASSERT_EQ(image.Alloc(32, 40, 30), 1);
    // The fill matches neither picture, so a pixel still reading 0x11111111 was not drawn.
    std::memset(image.image.data, 0x11, image.image.rowBytes * image.image.height);

    EXPECT_EQ(CopyObjPicToImage(o, 1, image), 1);
    // The colours are ones a 16-bit picture keeps; the scaling softens only the outermost ring.
    for (long v = 1; v < 29; ++v)
        for (long h = 1; h < 39; ++h) ASSERT_EQ(pixel(h, v), 0xFFE7C600u) << h << ", " << v;
    // The corners lie in the softened ring that the loop leaves out, so they are only checked for
    // having lost the fill.
    EXPECT_NE(pixel(0, 0), 0x11111111u) << "drawn up to the corner";
    EXPECT_NE(pixel(39, 29), 0x11111111u);
    EXPECT_EQ(CopyObjPicToImage(o, 0, image), 1);
    EXPECT_EQ(pixel(20, 15), 0xFF218442u);

    // Filling again wipes the last good drawing, so a refused call that still drew would show.
    std::memset(image.image.data, 0x11, image.image.rowBytes * image.image.height);
    EXPECT_EQ(CopyObjPicToImage(o, 2, image), 0) << "index equal to the count";
    EXPECT_EQ(CopyObjPicToImage(o, -1, image), 0);
    EXPECT_EQ(pixel(20, 15), 0x11111111u) << "nothing drawn";
    OBJ** bare = objectWith({});
    EXPECT_EQ(CopyObjPicToImage(bare, 0, image), 0);
    vyr::VImageWrap empty;
    EXPECT_EQ(CopyObjPicToImage(o, 0, empty), 0) << "no pixels to draw into";
}

// The picture comes from the lighting-kind-0 world at the object's resolution, and the object's own
// lighting kind is back afterwards.
TEST_F(ObjectPictures, APictureIsTakenFromTheLiveWorldAtTheObjectsResolution) {
    const Rect field{0, 0, 48, 64};
    ASSERT_EQ(NewGWorld(&live, 32, &field, nullptr, nullptr, 0), noErr);
    px::PixelArea a;
    ASSERT_TRUE(px::mapOf(GetGWorldPixMap(live), a));
    // Red holds the column times 4 and blue the row times 5, at most 252 and 235, so each pixel
    // tells where it came from.
    for (int v = 0; v < 48; ++v)
        for (int h = 0; h < 64; ++h) a.set(h, v, 0xFF000000u | UInt32(h * 4) << 16 | UInt32(v * 5));
    ScopedValue<GWorldPtr> liveWorld(gVDWorld, live);
    ScopedValue<SInt32> noDoal(gHasDOAL, 0);
    OBJ** o = objectWith({});
    (**o).flags |= kObjFlagZoomed;
    (**o).worldNo = 3;

    // Success is 0 here, while CopyObjPicToImage reports it as 1.
    EXPECT_EQ(RegistObjectPicture(o, 2), 0);
    EXPECT_EQ((**o).worldNo, 3) << "the object's lighting kind put back";
    ASSERT_EQ((**o).picNum, 1);
    ASSERT_EQ(image.Alloc(32, 16, 12), 1);
    ASSERT_EQ(CopyObjPicToImage(o, 0, image), 1);
    // The object's rectangle starts at 10, 10, so image pixel 5, 5 is world pixel 15, 15: red 60
    // and blue 75. The mask keeps the top five bits of each colour, which leaves 56 and 72.
    EXPECT_EQ(pixel(5, 5) & 0xFFF8F8F8u,
              0xFF000000u | UInt32((15 * 4) & 0xF8) << 16 | UInt32((15 * 5) & 0xF8))
        << "the object's rectangle of the full-resolution live world";
}

TEST_F(ObjectPictures, OnlyAMarkedPictureIsAnNGSample) {
    // All three pictures have the same colour, so only the mark bits can tell them apart.
    PicHandle good = solidPicture(0xFF808080), ng = solidPicture(0xFF808080);
    *PicReserved0000_(ng) |= 0x01;
    PicHandle locked = solidPicture(0xFF808080);
    *PicReserved0000_(locked) |= 0x02;
    OBJ** o = objectWith({good, ng, locked});
    EXPECT_EQ(ObjPicIsNGPicture(o, 0), 0);
    EXPECT_EQ(ObjPicIsNGPicture(o, 1), 1);
    EXPECT_EQ(ObjPicIsNGPicture(o, 2), 0) << "the lock mark is no NG mark";
    EXPECT_EQ(ObjPicIsNGPicture(o, 3), 0);
    // A damaged header carries no mark, whatever its byte 39 holds.
    (*reinterpret_cast<Handle>(ng))[12] = 0;
    // The header was damaged through ng after the object was filled, so this check relies on the
    // object holding that same handle and not a copy.
    EXPECT_EQ(ObjPicIsNGPicture(o, 1), 0);
    EXPECT_EQ(ObjPicIsNGPicture(nullptr, 0), 0);
}

TEST_F(ObjectPictures, TheColourKeeperRestoresTheForegroundColour) {
    const Rect r{0, 0, 4, 4};
    GWorldPtr w = nullptr;
    ASSERT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), noErr);
    // The foreground colour belongs to the current port, so the test works in a world of its own.
    const q7n::qd::SavedGWorld saved(w);
    const RGBColor blue{0, 0, 0xFFFF}, red{0xFFFF, 0, 0};
    RGBForeColor(&blue);
    {
        CBackupColor keep;
        RGBForeColor(&red);
    }
    RGBColor now{};
    GetForeColor(&now);
    EXPECT_EQ(now.red, 0);
    EXPECT_EQ(now.blue, 0xFFFF);
    { std::unique_ptr<CBackupColor> keeper = std::make_unique<CBackupColor>(red); }
    // The port was blue before the keeper was built with red, so red here shows that the given
    // colour wins over the one in force.
    GetForeColor(&now);
    EXPECT_EQ(now.red, 0xFFFF) << "the colour given is put back";
    DisposeGWorld(w);
}

TEST(CalibrationInterval, SecondsShowAsMinutesWithoutExponent) {
    // Below 100 minutes two significant digits are kept: 4000 s is 66.67 min and shows as 67, 1 s
    // as 0.017. 5970 s is 99.5 min and must round to 100, not switch to an exponent.
    const std::pair<double, const char*> shown[] = {
        {90, "1.5"},     {3600, "60"}, {4000, "67"}, {6000, "100"}, {5940, "99"}, {5970, "100"},
        {60000, "1000"}, {30, "0.5"},  {0, "0"},     {-90, "-1.5"}, {1, "0.017"}, {0.001, "0"},
    };
    for (const auto& [seconds, text] : shown) EXPECT_EQ(measure::calibTimeString(seconds), text) << seconds;

    // Leading blanks and text after the number are ignored, and a minus sign is kept. No number,
    // an infinity or a value beyond double's range gives 0. The rounding is not undone: 4000 s
    // shows as 67, which reads back as 4020.
    const std::pair<const char*, double> typed[] = {
        {"2", 120}, {" 1.5", 90}, {"67", 4020}, {"3 min", 180}, {"", 0},
        {"abc", 0}, {"inf", 0},   {"1e400", 0}, {"-1", -60},
    };
    for (const auto& [text, seconds] : typed)
        EXPECT_DOUBLE_EQ(measure::calibTimeSeconds(text), seconds) << text;
}

} // namespace
} // namespace q7n::test
