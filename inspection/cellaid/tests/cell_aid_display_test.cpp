// The cell-aid symbol drawn into an offscreen world: the icon and text of each state of the list,
// the list freed when the live view's pitch changed, the plain frame's corners by zoom, and the
// contrast bars.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "camera/tests/zoom_camera.h"
#include "checks/matching/adjust_pos.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/cellaid/cell_aid2.h"
#include "inspection/cellaid/cell_aid_correction.h"
#include "inspection/cellaid/cell_aid_display.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "platform/log/message_strings.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"

namespace {

using q7n::test::TestWorld;
namespace adj = q7n::adjust;

constexpr Rect kRect{40, 40, 120, 120}; // 80 × 80, in board and view coordinates alike
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr UInt32 kDetail = 0x200000; // flag bit 21

template <class T> void put(void* base, std::size_t at, T v) {
    std::memcpy(static_cast<UInt8*>(base) + at, &v, sizeof v);
}

// The fill colour of each icon, read where none of the icons has its mark.
std::uint32_t iconFill(short icon) {
    switch (icon) {
    case ciconYet:
        return 0xFFC8C8C8u;
    case ciconOK:
        return 0xFF28C83Cu;
    case ciconNG:
        return 0xFFFAD200u;
    case ciconRst:
        return 0xFFAAAAAAu;
    default:
        return 0xFF3C78E6u;
    }
}

class CellAidDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(view.ok());
        view.forEach([&](int h, int v) { view.setPx(h, v, kWhite); });
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        gCellAid2Inset = 24;
    }
    void TearDown() override {
        for (OBJ** o : objects) {
            if (AdjustPosList** list = q7n::cellaid::attachedList(o)) {
                if (UniObj** att = getUniversalHandle(o, kCellAid2TypeUniversal))
                    put<UInt32>(*att, q7n::uni::kCellAidList, 0);
                DisposeAdjustPosList(list);
            }
        }
        clearObj();
        gCellAid2Inset = 24;
    }

    OBJ** plainObject() {
        OBJ** o = newObj();
        (**o).kind = 6;
        (**o).rect = kRect;
        objects.push_back(o);
        return o;
    }
    // A cell-aid object with a taught, reliable list measured at offset (h 3, v -2).
    OBJ** taughtObject() {
        OBJ** o = plainObject();
        (**o).moveX = 1000;
        (**o).moveY = 2000;
        UniObj** att = newUniversalHandleTypes(o, kCellAid2TypeUniversal);
        EXPECT_TRUE(att);
        AdjustPosList** list = newAdjustPosListPtr(Rect{0, 0, 240, 320}, gCellAid2Inset, 1000, 2000);
        EXPECT_TRUE(list);
        put<SInt32>(*list, adj::kListTaught, 1);
        AdjustPosRec** rec = GetAdjustPosRecord(list, 0);
        put<Point>(*rec, adj::kRecOffset, Point{-2, 3});
        put<float>(*rec, adj::kRecContrastX, 40.0f);
        put<float>(*rec, adj::kRecContrastY, 40.0f);
        put<UInt32>(*att, q7n::uni::kCellAidList, q7n::obj::toId(list));
        return o;
    }
    AdjustPosList** listOf(OBJ** o) { return q7n::cellaid::attachedList(o); }
    void setAttach(OBJ** o, std::size_t at, SInt32 v) {
        put<SInt32>(*getUniversalHandle(o, kCellAid2TypeUniversal), at, v);
    }

    void draw(OBJ** o, Rect r = kRect) { drawCellType(o, view.world(), r); }
    std::uint32_t iconPixel(Rect r = kRect) const {
        const int ch = (r.left + r.right) / 2, cv = (r.top + r.bottom) / 2;
        return view.px(ch - 8 + 4, cv - 8 + 11);
    }

    TestWorld view{32, Rect{0, 0, 180, 160}};
    std::vector<OBJ**> objects;
    q7n::hooks::Hooks<q7n::inspection::BoardViewPort>::Scoped viewScope;
};

TEST_F(CellAidDisplayTest, EachStateOfTheListHasItsIconAndText) {
    struct Case {
        const char* name;
        void (*prepare)(OBJ** o, AdjustPosList** list);
        short icon;
        std::string text;
    };
    const Case cases[] = {
        {"reliable", [](OBJ**, AdjustPosList**) {}, ciconOK, "3,-2"},
        {"turned",
         [](OBJ** o, AdjustPosList**) {
             put<SInt32>(*getUniversalHandle(o, kCellAid2TypeUniversal), 32, 1);
             put<SInt32>(*getUniversalHandle(o, kCellAid2TypeUniversal), q7n::uni::kCellAidWord36, 150);
         },
         ciconOK, "3,-2, 1.50"},
        {"angle from the marks",
         [](OBJ**, AdjustPosList** l) { put<UInt32>(*l, adj::kListAidFlags, kAidAngleFromMarks); }, ciconOK,
         "3,-2, 0.00"},
        {"not taught", [](OBJ**, AdjustPosList** l) { put<SInt32>(*l, adj::kListTaught, 0); }, ciconYet, ""},
        {"switched off", [](OBJ**, AdjustPosList** l) { put<SInt32>(*l, adj::kListDisabled, 1); }, ciconRst,
         ""},
        {"untrusted",
         [](OBJ**, AdjustPosList** l) {
             put<float>(*GetAdjustPosRecord(l, 0), adj::kRecResidualContrastX, 100.0f);
         },
         ciconNG, getCStrings(129, 90)},
        {"flat, not yet judged",
         [](OBJ**, AdjustPosList** l) { put<float>(*GetAdjustPosRecord(l, 0), adj::kRecContrastY, 2.0f); },
         ciconBad, ""},
        {"flat, judged",
         [](OBJ** o, AdjustPosList** l) {
             put<float>(*GetAdjustPosRecord(l, 0), adj::kRecContrastX, 2.0f);
             (**o).inspected = 1;
         },
         ciconBad, getCStrings(129, 88)},
        {"flat, corrected by the template search",
         [](OBJ** o, AdjustPosList** l) {
             put<float>(*GetAdjustPosRecord(l, 0), adj::kRecContrastX, 2.0f);
             put<UInt32>(*l, adj::kListAidFlags, kAidFromTemplate);
             (**o).inspected = 1;
         },
         ciconBad, "The template search moved the cell by 3,-2."},
    };
    for (const Case& c : cases) {
        OBJ** o = taughtObject();
        c.prepare(o, listOf(o));
        const q7n::cellaid::CellAidMark mark = q7n::cellaid::cellAidMark(o);
        EXPECT_EQ(mark.icon, c.icon) << c.name;
        EXPECT_EQ(mark.text, c.text) << c.name;
        view.forEach([&](int h, int v) { view.setPx(h, v, kWhite); });
        const long frames = frameCount;
        draw(o);
        EXPECT_EQ(iconPixel(), iconFill(c.icon)) << c.name;
        EXPECT_EQ(frameCount, frames + 1) << c.name;
    }
}

TEST_F(CellAidDisplayTest, TheDetailDisplayShowsTheTextBoxUnderTheFrame) {
    OBJ** o = taughtObject();
    draw(o);
    // Without detail nothing is drawn under the frame.
    for (int h = kRect.left; h < kRect.right; ++h) EXPECT_EQ(view.px(h, kRect.bottom + 3), kWhite) << h;
    (**o).flags |= kDetail;
    draw(o);
    int marked = 0;
    for (int v = kRect.bottom; v < kRect.bottom + 12; ++v)
        for (int h = kRect.left; h < kRect.right; ++h) marked += view.px(h, v) != kWhite;
    EXPECT_GT(marked, 0); // the text "3,-2" in its white box
    // A box filled red at one half over white is pink, left and right of the text.
    put<UInt32>(*listOf(o), adj::kListAidFlags, kAidFromTemplate);
    view.forEach([&](int h, int v) { view.setPx(h, v, kWhite); });
    draw(o);
    int pink = 0;
    for (int v = kRect.bottom; v < kRect.bottom + 12; ++v)
        for (int h = kRect.left; h < kRect.right; ++h) pink += view.px(h, v) == 0xFFFF7F7Fu;
    EXPECT_GT(pink, 0);
}

TEST_F(CellAidDisplayTest, AChangedPitchFreesTheListAtTheNextDrawingAndNothingIsDrawn) {
    OBJ** o = taughtObject();
    draw(o);
    ASSERT_NE(listOf(o), nullptr);
    view.forEach([&](int h, int v) { view.setPx(h, v, kWhite); });
    const long frames = frameCount;
    gCellAid2Inset = 16; // a narrower live view
    draw(o);
    EXPECT_EQ(listOf(o), nullptr);
    EXPECT_EQ(view.count(kWhite), 160 * 180);
    EXPECT_EQ(frameCount, frames);
    // With no list, the object is drawn as not yet taught, so the next cell aid teaches anew.
    draw(o);
    EXPECT_EQ(iconPixel(), iconFill(ciconYet));
}

TEST_F(CellAidDisplayTest, WithoutAttachmentTheCornersFollowTheRangeAndTheZoom) {
    struct Case {
        SInt8 range;
        bool objectZoomed;
        short viewZoom;
        int corner; // c: the length of the ticks and of the curved corners
    };
    const Case cases[] = {
        {0, true, 0, 6},  {0, false, 0, 12}, {0, false, 1, 24},
        {0, true, 1, 12}, {8, false, 0, 8},  {8, true, 0, 4},
    };
    for (const Case& c : cases) {
        OBJ** o = plainObject();
        (**o).searchMargin = c.range;
        if (c.objectZoomed) (**o).flags |= kObjFlagZoomed;
        q7n::test::ZoomCamera camera(static_cast<unsigned char>(c.viewZoom));
        view.forEach([&](int h, int v) { view.setPx(h, v, kWhite); });
        draw(o);
        const int mid = (kRect.left + kRect.right) / 2;
        // The top tick runs from c above the frame down to it.
        EXPECT_EQ(view.px(mid, kRect.top - c.corner), kBlack) << c.corner;
        EXPECT_EQ(view.px(mid, kRect.top - c.corner - 1), kWhite) << c.corner;
        // So does the left one, at the middle of the side; the corner itself is curved away.
        const int midV = (kRect.top + kRect.bottom) / 2;
        EXPECT_EQ(view.px(kRect.left - c.corner, midV), kBlack) << c.corner;
        EXPECT_EQ(view.px(kRect.left - c.corner - 1, midV), kWhite) << c.corner;
        EXPECT_EQ(view.px(kRect.left, kRect.top), kWhite) << c.corner;
    }
}

TEST_F(CellAidDisplayTest, TheContrastOfTheStampPictureStandsAsBarsOnTheFrame) {
    struct Case {
        float contrast; // of the stamp picture, in units of the list's least contrast (5)
        int level;
    };
    for (const Case& c : {Case{2, 1}, Case{4, 2}, Case{6, 3}}) {
        OBJ** o = taughtObject();
        (**o).flags |= kDetail;
        (**o).picNum = 1; // the bars need a picture; none is read
        put<float>(*listOf(o), adj::kListPicContrastX, c.contrast * 5);
        put<float>(*listOf(o), adj::kListPicContrastY, c.contrast * 5 + 1);
        view.forEach([&](int h, int v) { view.setPx(h, v, kWhite); });
        draw(o);
        (**o).picNum = 0;
        const int mid = (kRect.left + kRect.right) / 2;
        for (int k = 0; k < 3; ++k) {
            const int x = mid + 4 * k - 2;
            const std::uint32_t expected = k < c.level ? kBlack : kWhite;
            EXPECT_EQ(view.px(x, kRect.top - 4 * (k + 1)), expected) << c.contrast << " bar " << k;
            EXPECT_EQ(view.px(x + 1, kRect.top - 1), expected) << c.contrast << " bar " << k;
        }
    }
}

} // namespace
