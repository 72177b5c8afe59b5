// The global side on boards taught as the editors teach them: objects given their pictures by the
// taking step from a board picture, judged NG with the run's NG picture, packs with members.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "editor/globalview/global_side.h"
#include "editor/globalview/global_view_port.h"
#include "inspection/ng_pictures.h"
#include "inspection/object_picture.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "platform/toolbox/memory.h"
#include "tests/support/rect_compare.h"

namespace q7n::test {
namespace {

using namespace q7n::globalview;

// Preference key the result-mark test writes as an SInt32 mask. In its cases, value 2 asks for the
// flag-25 mark, 4 for the run-word mark, and 6 for both.
constexpr std::size_t kExtraCandidates = 1930;

// Follows the list from the side's head, so the result is in list order and an empty side gives an
// empty vector. The handles are only borrowed: copying again or clearing replaces the copies, so
// collect the list anew afterwards.
std::vector<OBJ**> sideList(long side) {
    std::vector<OBJ**> out;
    for (OBJ** o = getHeadObjSide(side); o != nullptr; o = obj::next(o)) out.push_back(o);
    return out;
}

// Copies the block out so that two handles can be compared by content instead of by address. A
// null handle gives an empty vector, so two missing pictures compare equal.
std::vector<char> bytesOf(Handle h) {
    return h ? std::vector<char>(*h, *h + GetHandleSize(h)) : std::vector<char>{};
}

class GlobalSide : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        gSide = kSideA;
    }
    void TearDown() override {
        ClearGlobalSide();
        BoardViewTest::TearDown();
    }
    // An object at r of side A with n pictures taken from the board.
    OBJ** taught(Rect r, int pictures) {
        // The first object starts the list at gObj[0] and later ones go after the tail, so list
        // order is the order of the calls. The tests rely on this when they pair copies with
        // sources by index.
        OBJ** o = gObj[0] == nullptr ? newObj(&gObj[0]) : appendObj(getTailObj(0L));
        (**o).kind = kKindRECT;
        (**o).rect = r;
        (**o).moveX = 12000;
        (**o).moveY = 8000;
        // All pictures of one object come from the same rectangle of the same board. With a count
        // of 0 the loop does not run and the object stays without pictures.
        for (int i = 0; i < pictures; ++i) EXPECT_TRUE(inspection::addObjPicture(board.w, o, false));
        return o;
    }
    // The run's verdict: NG with the picture of the board inside the object.
    void judgedNG(OBJ** o) {
        (**o).flags |= kObjFlagNG;
        (**o).inspected = 1;
        // A failed ASSERT in a helper leaves only the helper, so the calling test would still run
        // on.
        ASSERT_TRUE(registErrorPic2(o, board.w));
    }
    // A frame picture is a version-2 picture whose header carries bit 0 of byte 39.
    static void markAsFramePicture(PicHandle p) {
        Handle h = reinterpret_cast<Handle>(p);
        // Byte 39 is the fortieth byte, so a shorter block would be written past its end.
        ASSERT_GE(GetHandleSize(h), 40);
        (*h)[39] = char((*h)[39] | 1);
    }
    // Board with a gradient so that pictures of different places differ.
    PixelWorld board{Rect{0, 0, 480, 640},
                     [](int h, int v) { return UInt16(((h / 8) & 31) << 10 | ((v / 8) & 31) << 5 | 7); }};
    hooks::Hooks<GlobalViewPort>::Scoped port;
};

// Covers three kinds of source: not NG with pictures, NG with pictures, and NG without pictures.
TEST_F(GlobalSide, CopiesHoldTheirOwnHandlesAndNameTheirSource) {
    OBJ** good = taught(Rect{100, 100, 140, 160}, 2);
    OBJ** ng = taught(Rect{200, 300, 230, 350}, 3);
    judgedNG(ng);
    (**ng).refCon = 1; // confirmed on an earlier view
    OBJ** bare = taught(Rect{300, 400, 320, 420}, 0);
    judgedNG(bare);

    ASSERT_EQ(CopyToGlobalSide(), 0);
    const std::vector<OBJ**> copies = sideList(kSideGlobalView);
    const std::vector<OBJ**> sources{good, ng, bare};
    ASSERT_EQ(copies.size(), sources.size());
    EXPECT_EQ(getGlobaHeadObj(), copies.front());
    EXPECT_EQ(gSide, kSideA);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        OBJ** c = copies[i];
        OBJ** s = sources[i];
        // This field of a copy holds the handle of its source; the cutting test below tells the
        // copies apart by it.
        EXPECT_EQ(obj::field(c, kObjFilterParam62), reinterpret_cast<Handle>(s)) << i;
        EXPECT_EQ((**c).rect, (**s).rect) << i;
        EXPECT_EQ((**c).viewRect, Rect{}) << i;
        EXPECT_EQ((**c).flags, (**s).flags) << i;
        // The NG source has 1 here, so a plain copy of the record would fail: the confirmation
        // must not carry over.
        EXPECT_EQ((**c).refCon, 0) << i;
        EXPECT_EQ(UInt32((**c).universal), 0u) << i;
        // The NG picture is the copy's own, with the same bytes.
        EXPECT_EQ(bytesOf(obj::field(c, kObjErrPic)), bytesOf(obj::field(s, kObjErrPic))) << i;
        // The object that is not NG has no NG picture. Both handles are then null and equal, so
        // the check for separate handles applies only where the source has one.
        if (obj::field(s, kObjErrPic)) {
            EXPECT_NE(obj::field(c, kObjErrPic), obj::field(s, kObjErrPic)) << i;
        }
    }
    // Only an NG object with pictures keeps one picture, the first one taken.
    EXPECT_EQ((**copies[0]).picNum, 0);
    // The source has three pictures and the copy keeps one; the object that is not NG had two and
    // its copy keeps none.
    EXPECT_EQ((**copies[1]).picNum, 1);
    EXPECT_EQ(bytesOf(obj::field(copies[1], kObjPicSlots)), bytesOf(obj::field(ng, kObjPicSlots)));
    EXPECT_NE(obj::field(copies[1], kObjPicSlots), obj::field(ng, kObjPicSlots));
    EXPECT_EQ((**copies[2]).picNum, 0);

    // Copying again replaces the copies; clearing leaves the side alone.
    ASSERT_EQ(CopyToGlobalSide(), 0);
    // Three, not six: the second copy must not append to the first.
    EXPECT_EQ(sideList(kSideGlobalView).size(), 3u);
    ClearGlobalSide();
    EXPECT_EQ(getGlobaHeadObj(), nullptr);
    EXPECT_EQ(sideList(kSideA).size(), 3u);
    EXPECT_EQ((**ng).picNum, 3);
}

TEST_F(GlobalSide, PictureOfTheCopySkipsFramePictures) {
    struct Case {
        const char* name;
        std::vector<bool> frame; // which of the taken pictures are frame pictures
        int chosen;
    };
    const Case cases[] = {
        {"plain pictures: the first", {false, false, false}, 0},
        {"a frame picture first: the next plain one", {true, false, false}, 1},
        {"frame pictures before the last", {true, true, false}, 2},
        {"every picture a frame picture: the first", {true, true, true}, 0},
    };
    // Each object is 30 high and the next starts 40 lower, at 20, 60, 100 and 140, so the
    // rectangles never overlap.
    short top = 20;
    for (const Case& c : cases) {
        OBJ** o = taught(Rect{top, 40, short(top + 30), 90}, int(c.frame.size()));
        top = short(top + 40);
        for (std::size_t i = 0; i < c.frame.size(); ++i)
            if (c.frame[i]) markAsFramePicture(obj::picSlot(o, short(i)));
        judgedNG(o);
        // Compared by handle, not by content, because pictures taken from the same place may hold
        // equal bytes.
        EXPECT_EQ(globalSidePicture(o), obj::picSlot(o, short(c.chosen))) << c.name;
        OBJ** copy = nullptr;
        {
            // The append works on the current side, so the global view side is made current for
            // this block only; the next round teaches on side A again.
            SideScope scope(kSideGlobalView);
            copy = AppendGlobalSideObj(o, getTailObj(getHeadObj()));
        }
        ASSERT_NE(copy, nullptr) << c.name;
        EXPECT_EQ(bytesOf(obj::field(copy, kObjPicSlots)),
                  bytesOf(reinterpret_cast<Handle>(obj::picSlot(o, short(c.chosen)))))
            << c.name;
    }
}

// With the pack's own value 0, the NG members offer 0, 5 and 3. Zero does not count and the member
// with 1 is not NG, so the copy gets 3.
TEST_F(GlobalSide, PackTakesTheSmallestUseOfItsNGMembers) {
    OBJ** pack = taught(Rect{100, 100, 200, 250}, 0);
    (**pack).kind = kKindPACK;
    (**pack).useKind = 0;
    struct Member {
        UInt8 use;
        bool ng;
    };
    const Member members[] = {{0, true}, {5, true}, {3, true}, {1, false}};
    const long n = long(std::size(members));
    // The record is sized for all four members up front, and cleared so that whatever is not set
    // below starts as zero.
    auto* rec = reinterpret_cast<SymbolObjUni**>(NewHandleClear(pack::recordSize(n)));
    (**rec).head.type = SymbolObjTypeUniversal;
    (**rec).head.version = 1;
    pack::setCount(rec, SInt32(n));
    pack::setPackRect(rec, (**pack).rect);
    addUniversalHandleTypes(pack, reinterpret_cast<UniObj**>(rec));
    for (long i = 0; i < n; ++i) {
        OBJ** m = newDefaultObj(kObjBaseSize);
        (**m).useKind = members[i].use;
        (**m).flags = members[i].ng ? UInt32(kObjFlagNG) : 0u;
        // The members are reached through the pack's record only; they are not appended to side
        // A's list here.
        pack::setInstance(pack::record(pack), i, m);
    }
    ASSERT_EQ(CopyToGlobalSide(), 0);
    EXPECT_EQ((**getGlobaHeadObj()).useKind, 3);
    EXPECT_EQ(UInt32((**getGlobaHeadObj()).universal), 0u) << "the members stay with the pack";

    // The pack's own value counts when it is the smallest; zero members never do.
    (**pack).useKind = 2;
    ASSERT_EQ(CopyToGlobalSide(), 0);
    EXPECT_EQ((**getGlobaHeadObj()).useKind, 2);
    (**pack).useKind = 9;
    // Now 9, 5 and 3 compete, so the members' 3 wins again over the pack's own value.
    ASSERT_EQ(CopyToGlobalSide(), 0);
    EXPECT_EQ((**getGlobaHeadObj()).useKind, 3);
}

TEST_F(GlobalSide, ResultMarkByRecheckAndExtraCandidates) {
    struct Case {
        const char* name;
        short recheck;
        UInt32 extra;
        UInt32 flags;
        UInt8 inspected;
        SInt32 runWord;
        SInt16 mark;
    };
    // 0x2000000 is bit 25 alone; 0x2000001 adds bit 0 for the hidden case. The order of the marks
    // shows in the second row, where everything is asked and the re-check still wins.
    const Case cases[] = {
        {"nothing asked", 0, 0, 0x2000000, 1, 4, kGlobalMarkNone},
        {"re-checked wins", 2, 6, 0x2000000, 1, 4, kGlobalMarkRechecked},
        {"flag 25, judged", 0, 2, 0x2000000, 1, 0, kGlobalMarkFlag25},
        {"flag 25, not judged", 0, 2, 0x2000000, 0, 0, kGlobalMarkNone},
        {"flag 25, hidden", 0, 2, 0x2000001, 1, 0, kGlobalMarkNone},
        {"flag 25 not asked, run word asked", 0, 4, 0x2000000, 1, 4, kGlobalMarkRunWord},
        {"run word, hidden", 0, 4, kObjFlagHidden, 1, 4, kGlobalMarkNone},
        {"run word zero", 0, 4, 0, 1, 0, kGlobalMarkNone},
    };
    // One object serves all cases, so each round must set every input again, or a value from the
    // round before would decide the mark.
    OBJ** o = taught(Rect{100, 100, 140, 160}, 0);
    for (const Case& c : cases) {
        // The hook refers to the case itself, which outlives the loop round, and it must be in
        // place before the copy is made, since the mark is read from the fresh copy.
        globalViewPort().Get_RealCheck_Result = [&c](OBJ**) { return c.recheck; };
        prefs::write<SInt32>(kExtraCandidates, SInt32(c.extra));
        (**o).flags = c.flags;
        (**o).inspected = c.inspected;
        (**o).runWord264 = c.runWord;
        ASSERT_EQ(CopyToGlobalSide(), 0);
        EXPECT_EQ(obj::get<SInt16>(getGlobaHeadObj(), kObjFilterParam72), c.mark) << c.name;
    }
}

TEST_F(GlobalSide, StaleMarksAndCuttingACopy) {
    OBJ** a = taught(Rect{100, 100, 140, 160}, 0);
    OBJ** b = taught(Rect{200, 100, 240, 160}, 0);
    OBJ** c = taught(Rect{300, 100, 340, 160}, 0);
    (**a).inspected = (**b).inspected = (**c).inspected = 1;
    ASSERT_EQ(CopyToGlobalSide(), 0);
    setGloba1RectUpdate();
    // The copies were made from objects with inspected at 1, so the zero can come only from the
    // call above.
    for (OBJ** copy : sideList(kSideGlobalView)) EXPECT_EQ((**copy).inspected, 0);
    EXPECT_EQ((**a).inspected, 1) << "the board's objects keep theirs";

    int closed = 0;
    globalViewPort().CloseNGListViewVuzo = [&closed] { ++closed; };
    // Takes the board's object, not its copy. The middle one is cut, so the check below also shows
    // that its neighbours stay linked in order.
    cutGlobalOneObj(b);
    std::vector<OBJ**> left = sideList(kSideGlobalView);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(obj::field(left[0], kObjFilterParam62), reinterpret_cast<Handle>(a));
    EXPECT_EQ(obj::field(left[1], kObjFilterParam62), reinterpret_cast<Handle>(c));
    // An object without a copy changes nothing on the side; the NG list closes either way.
    cutGlobalOneObj(b);
    EXPECT_EQ(sideList(kSideGlobalView).size(), 2u);
    // One close for the cut that found a copy and one for the cut that found none.
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(gSide, kSideA);
}

} // namespace
} // namespace q7n::test
