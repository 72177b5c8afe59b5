// Resizing an object in the board view redraws its pictures at the new size; moving it keeps them.
#include <optional>
#include <vector>

#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "model/objects/tests/picture_patterns.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

// Gives an object two tagged checker pictures, resizes it to twice its size, then moves it, once
// for each value of the scale flag. The pixels, tags and live handle count taken before the resize
// are the reference for what the slots hold afterwards. The move is checked on the handles alone.
class ResizePictures : public BoardViewTest {
protected:
    // An object of 40 x 30 with two tagged pictures of its size: 2 x 2 checkers.
    OBJ** rpObject() {
        // Rect runs top, left, bottom, right, so this is 30 high and 40 wide, matching the
        // pictures.
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).rect = Rect{0, 0, 30, 40};
        PicHandle a = checkerPicture(40, 30, 2, 0x000000, 0xFFFFFF);
        PicHandle b = checkerPicture(40, 30, 2, 0xFFFFFF, 0x0000FF);
        // Different tags and colours per slot make swapped pictures show up as a failure.
        setPictureTag(a, 0x0A0B0C0Du);
        setPictureTag(b, 0x01010101u);
        EXPECT_TRUE(addPic(o, a));
        EXPECT_TRUE(addPic(o, b));
        return o;
    }
    static std::vector<PicHandle> rpSlots(OBJ** o) {
        return {q7n::obj::picSlot(o, 0), q7n::obj::picSlot(o, 1)};
    }
};

TEST_F(ResizePictures, ResizingRedrawsThePicturesAtTheNewFrame) {
    for (Boolean scale : {Boolean(false), Boolean(true)}) {
        SCOPED_TRACE(int(scale));
        OBJ** o = rpObject();
        const std::vector<PicHandle> before = rpSlots(o);
        // Decoded before the resize, because the old handles are freed by it and can't be read
        // later.
        std::optional<codec::ArgbImage> old[2] = {picturePixels(before[0]), picturePixels(before[1])};
        ASSERT_TRUE(old[0] && old[1]);
        // Counted with both old pictures alive: two new ones replacing two freed ones leave the
        // number unchanged.
        const std::size_t live = HandleTable::instance().liveCount();

        const Rect to{100, 200, 160, 280};
        EXPECT_TRUE(ResizeObjParam(o, to, scale));

        EXPECT_TRUE(EqualRect(&(**o).rect, &to));
        EXPECT_EQ(HandleTable::instance().liveCount(), live) << "the old pictures are freed";
        const UInt32 tags[2] = {0x0A0B0C0Du, 0x01010101u};
        for (int i = 0; i < 2; ++i) {
            PicHandle p = q7n::obj::picSlot(o, i);
            const Rect f = pictureFrame(p);
            EXPECT_EQ(f.right - f.left, 80);
            EXPECT_EQ(f.bottom - f.top, 60);
            EXPECT_EQ(pictureTag(p), tags[i]);
            auto got = picturePixels(p);
            ASSERT_TRUE(got);
            int wrong = 0;
            // Both sides double, so new pixel (5, 3) must have the colour of old pixel (2, 1).
            for (long y = 0; y < 60; ++y)
                for (long x = 0; x < 80; ++x)
                    wrong += pixelColour(*got, x, y) != pixelColour(*old[i], x / 2, y / 2);
            EXPECT_EQ(wrong, 0) << "slot " << i << ": 2 x 2 squares become 4 x 4 blocks";
        }

        // Moving the object keeps its pictures as they are.
        const std::vector<PicHandle> resized = rpSlots(o);
        // Still 60 high and 80 wide, so the very same handles must stay in the slots.
        EXPECT_TRUE(ResizeObjParam(o, Rect{10, 20, 70, 100}, scale));
        EXPECT_EQ(rpSlots(o), resized);
    }
}

} // namespace
} // namespace q7n::test
