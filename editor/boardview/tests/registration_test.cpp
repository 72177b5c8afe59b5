// The board view's registration: the model and the program load reach the board view's own
// operations through their hook bags once it is registered.
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/boardview_registration.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/marker_adjustment.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/refind.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "files/file_hooks.h"
#include "imaging/pixels/pixels.h"
#include "inspection/results/result_hooks.h"
#include "inspection/strip_search.h"
#include "inspection/tests/scoped_live_view.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_frame.h"
#include "model/objects/group_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/stamp_hooks.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/port_scopes.h"

namespace q7n::test {
namespace {

class RegistrationTest : public BoardViewTest {
protected:
    hooks::Hooks<model::ObjectEditHooks>::Scoped savedEdit;
    hooks::Hooks<model::PackHooks>::Scoped savedPack;
    hooks::Hooks<model::StampHooks>::Scoped savedStamp;
    hooks::Hooks<files::BoardViewFileHooks>::Scoped savedFiles;
    hooks::Hooks<model::GroupHooks>::Scoped savedGroups;
    hooks::Hooks<model::DupHooks>::Scoped savedDuplicates;
    hooks::Hooks<boardview::DrawKindHooks>::Scoped savedKinds;
};

TEST_F(RegistrationTest, TheBagsReachTheBoardView) {
    OBJ** blocked = newObj();
    (**blocked).blockNo = 1;
    boardview::registerServices();

    // The program load and the stamp code arrange the blocks: the object without a block first.
    OBJ** plain = newObj();
    model::dupHooks().arrangeBlock();
    EXPECT_EQ(getHeadObj(), plain);
    (**plain).blockNo = 2;
    hooks::Hooks<model::StampHooks>::get().arrangeBoardBlocks();
    EXPECT_EQ(getHeadObj(), blocked);

    // The pack code's shift leaves a shift by nothing alone, like the board view's own.
    (**plain).rect = Rect{0, 0, 10, 10};
    model::groupHooks().offsetObj(plain, 3, 4);
    EXPECT_EQ((**plain).rect.left, 3);

    // What the run asks of the blocks, the zoom and the selection over the arranged list.
    EXPECT_EQ(inspection::pushBlock(0, 1), nullptr) << "every object lies in a block";
    EXPECT_EQ(inspection::popBlock(), blocked);
    EXPECT_EQ(boardview::getMarkerInBlock(kKindRECT, plain), plain);
    camera(1);
    EXPECT_EQ(boardview::getNowDZoom2(), 1);
    EXPECT_EQ(boardview::realToPixelZoom(1000, 2), 500);
    boardview::selObj(plain);
    EXPECT_EQ(gSelObj, plain);

    // The object pictures.
    EXPECT_FALSE(boardview::addObjPicture(nullptr, plain, false)) << "no world, no picture";
}

// The review images show an object's pictures in the board view's grid: two pictures, two halves
// of the strip, in the current port.
TEST_F(RegistrationTest, TheReviewImagesStripIsTheBoardViewsGrid) {
    hooks::Hooks<inspection::ResultHooks>::Scoped savedResults;
    boardview::registerServices();
    OBJ** o = newObj();
    for (UInt16 colour : {UInt16(0x7C00), UInt16(0x03E0)}) {
        PixelWorld source(Rect{0, 0, 20, 20}, [colour](int, int) { return colour; });
        ASSERT_TRUE(addPic(o, getWorldPicture(source.w, Rect{0, 0, 20, 20})));
    }
    const Rect bounds{0, 0, 40, 120};
    GWorldPtr port = nullptr;
    ASSERT_EQ(NewGWorld(&port, 32, &bounds, nullptr, nullptr, 0), noErr);
    {
        const q7n::qd::SavedGWorld saved(port);
        Rect strip = bounds;
        inspection::resultHooks().preViewPicDrawAll(o, &strip, -1);
    }
    const UInt8* left = pixelAddress(GetGWorldPixMap(port), 30, 20);
    const UInt8* right = pixelAddress(GetGWorldPixMap(port), 90, 20);
    EXPECT_TRUE(left[1] > 200 && left[2] < 40) << int(left[1]) << "," << int(left[2]);
    EXPECT_TRUE(right[2] > 200 && right[1] < 40) << int(right[1]) << "," << int(right[2]);
    DisposeGWorld(port);
}

TEST_F(RegistrationTest, RefindingAndGradationReachTheBoardView) {
    boardview::registerServices();
    EXPECT_TRUE(boardview::RepositionSelectObjs()) << "nothing selected: nothing to stop";

    const Rect bounds{0, 0, 100, 120}, area{10, 10, 50, 110};
    auto pattern = [](int h, int v) { return smoothPattern(h, v, 4); };
    PixelWorld graded(bounds, pattern);
    Rect r = area;
    boardview::doGrade(graded.pixels(), &r, short(0x22));
    EXPECT_NE(graded.all(), PixelWorld(bounds, pattern).all());

    PixelWorld reference(bounds, pattern), moved(bounds, [&](int h, int v) { return pattern(h - 3, v); });
    Rect frame{30, 40, 70, 80};
    Rect ref = frame;
    inspection::doFindObj(moved.w, reference.w, &frame, &ref, 8, 4, false);
    EXPECT_EQ(frame.left, 43);
}

// The drawing pass's group frame is the model's, drawn with the board view's icons: the handle
// icon at each corner of the instance, once per instance.
TEST_F(RegistrationTest, GroupFramesAreDrawnWithTheBoardViewsIcons) {
    boardview::registerServices();
    std::vector<OBJ**> members;
    for (Rect r : {Rect{20, 20, 40, 40}, Rect{20, 60, 40, 80}}) {
        OBJ** o = newObj();
        (**o).rect = r;
        (**o).groupNo = 4;
        members.push_back(o);
    }
    UniObj** g = NewGroupObjHandle(members.front(), 4);
    for (OBJ** o : members) addUniversalHandleTypes(o, uni::duplicateAttachment(g));
    DisposeHandle(reinterpret_cast<Handle>(g));
    resetGroupFrameSkip();
    PixelWorld world(Rect{0, 0, 100, 100}, [](int, int) { return UInt16(0x7FFF); });
    {
        const q7n::qd::SavedGWorld saved;
        SetGWorld(world.w, nullptr);
        for (OBJ** o : members) DrawGroupFrame(o);
    }
    // The handles sit at (14, 14), (14, 82), (42, 82) and (42, 14), 4 pixels square.
    for (Point at : {Point{14, 14}, Point{14, 82}, Point{42, 82}, Point{42, 14}}) {
        EXPECT_EQ(world.get(at.h + 1, at.v + 1), 0) << at.v << "," << at.h;
        EXPECT_EQ(world.get(at.h - 1, at.v - 1), 0x7FFF) << at.v << "," << at.h;
    }
    EXPECT_EQ(world.get(30, 30), 0x7FFF); // the members themselves are the pass's to draw
}

TEST_F(RegistrationTest, PackChildrenDrawnInTheirPacksViewTakeNoZoomShift) {
    boardview::registerServices();
    // The zoomed view shows the part (0, 0, 100, 200) of a live view (0, 0, 200, 400): the board
    // view moves a zoomed rectangle by the difference of their centres, (100, 50).
    ScopedLiveView view{Rect{0, 0, 200, 400}, 1, Rect{0, 0, 100, 200}};
    view.setTwoWorlds(true);
    OBJ** child = newObj();
    (**child).flags = kObjFlagZoomed;
    auto& packs = hooks::Hooks<model::PackHooks>::get();
    struct Case {
        bool boardViewAsZoom;
        short left, top;
    };
    for (const Case& c : {Case{false, 110, 60}, Case{true, 10, 10}}) {
        Rect r{10, 10, 20, 20};
        packs.childRectToViewRect(&r, child, c.boardViewAsZoom);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, c.top);
    }
}

} // namespace
} // namespace q7n::test
