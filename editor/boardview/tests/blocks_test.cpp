// Board blocks on generated lists: the block order in both columns, group renumbering, refusals
// of making a block, dissolving and compaction with the links, the block numbers others ask for,
// inserting into a block, the enclosed bad mark, the block menu and the block colours.
#include <algorithm>
#include <string>
#include <vector>

#include "camera/up_down_cam.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "model/objects/bad_mark_frame.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_memory.h"
#include "model/objects/store_hooks.h"
#include "model/objects/tests/board_display_recorder.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;
using q7n::obj::get;
using q7n::obj::set;

// Tests build a list with make, run one block operation and read the result back as labels
// (order()) or as block numbers (blocks()). The stamp number serves as the label, so a test that
// changes stampNo gives up that object's label.
class BlocksTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        boardDisplay.onUpdateMap = [this] { ++mapRedraws; };
        // doBlocking refuses to work while cell selection is off, so it is on for the tests by
        // default. TearDown switches it off again so that the state does not reach the next test.
        enableBlockSel(true);
    }
    void TearDown() override {
        enableBlockSel(false);
        BoardViewTest::TearDown();
    }
    // An object labelled by its stamp number, with an object number and a block.
    OBJ** make(int label, SInt16 kind, int number, SInt16 block = 0) {
        OBJ** o = newObj();
        (**o).stampNo = SInt16(label);
        (**o).kind = kind;
        (**o).blockNo = block;
        setBeginningDay(o);
        setObjNumber(o, number);
        return o;
    }
    // Block numbers in list order. Tests that care only about which numbers exist sort the result
    // first, since an operation may also reorder the list.
    std::vector<SInt16> blocks() {
        std::vector<SInt16> v;
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) v.push_back((**o).blockNo);
        return v;
    }
    int mapRedraws = 0;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

// Twelve objects are made in scrambled order, eleven of them in block 1, and arranged once for
// each value of the bad-mark option.
TEST_F(BlocksTest, ArrangementOrdersEachBlockInBothColumns) {
    for (bool badMarkFirst : {false, true}) {
        SCOPED_TRACE(badMarkFirst ? "bad mark first" : "markers first");
        model::resetProgramState();
        prefs::write<UInt8>(kPrefBlockOrderOptions, badMarkFirst ? 0x4 : 0);
        auto grouped = [&](int label, int number, SInt16 group, SInt16 sub) {
            OBJ** o = make(label, kKindRECT, number, 1);
            (**o).groupNo = group;
            (**o).groupSubNo = sub;
            return o;
        };
        // Group 2 is created before group 1 and its sub-number 9 before its 5, so neither creation
        // order nor label order can give the expected result by chance.
        OBJ** g2b = grouped(1, 1, 2, 9);
        make(2, kKindRECT, 7, 1); // plain A
        make(3, kKindSLBL, 2, 1); // label
        make(4, kKindBADM, 3, 1); // bad mark
        make(5, kKindKADO, 4, 1); // corner reference
        make(6, -2, 5, 1);        // second marker
        make(7, -1, 6, 1);        // first marker
        OBJ** bnb = make(8, kKindB_NB, 8, 1);
        set<UInt8>(bnb, kObjBadBlockLinkKept, 1);
        OBJ** g1 = grouped(9, 9, 1, 3);
        make(10, kKindRECT, 10, 1); // plain B
        OBJ** g2a = grouped(11, 11, 2, 5);
        make(12, kKindRECT, 50, 0); // no block: first of all

        // The answer equals the number of grouped objects here; the lists without groups in the
        // next test give 0.
        EXPECT_EQ(arrangeBlock(), 3);
        // After the object without a block come the corner reference, first marker, second marker,
        // bad-block mark, bad mark, the plain objects by number (7, then 10), the label and last
        // the groups. The option moves only the bad mark, label 4, ahead of the markers.
        const std::vector<int> markersFirst{12, 5, 7, 6, 8, 4, 2, 10, 3, 9, 11, 1};
        const std::vector<int> badFirst{12, 5, 4, 7, 6, 8, 2, 10, 3, 9, 11, 1};
        EXPECT_EQ(order(), badMarkFirst ? badFirst : markersFirst);
        // Sub-numbers run on through the groups of the block instead of restarting: 3 in group 1
        // becomes 1, then 5 and 9 in group 2 become 2 and 3.
        EXPECT_EQ(int((**g1).groupSubNo), 1);
        EXPECT_EQ(int((**g2a).groupSubNo), 2);
        EXPECT_EQ(int((**g2b).groupSubNo), 3);
        // Relinking must leave both ends closed, or a walk over the list would run past its head
        // or tail.
        EXPECT_EQ(q7n::obj::prev(getHeadObj()), nullptr);
        EXPECT_EQ(q7n::obj::next(getTailObj()), nullptr);
    }
}

TEST_F(BlocksTest, ArrangementEdgeCases) {
    EXPECT_EQ(arrangeBlock(), 0) << "an empty list";
    // Without blocks and groups only the order keys act: one run of block 0.
    make(1, kKindRECT, 3);
    make(2, kKindCELLA, 9);
    make(3, kKindICGAP, 1);
    make(4, kKindRECT, 2);
    EXPECT_EQ(arrangeBlock(), 0);
    // Kind outranks number: CELLA with 9 and ICGAP with 1 come before both rectangles, which
    // follow by number, 2 before 3.
    EXPECT_EQ(order(), (std::vector<int>{2, 3, 4, 1}));

    // Objects without an information record get one, and then every object a running number.
    model::resetProgramState();
    // Made with newObj directly, because make would already give the object a number.
    OBJ** a = newObj();
    OBJ** b = newObj();
    (**b).kind = kKindMKNG; // a kind that keeps its number
    OBJ** c = newObj();
    arrangeBlock();
    EXPECT_NE(getObjInfoHandle(a), nullptr);
    EXPECT_EQ(getObjNumber(a), 1);
    // The kind that keeps its number stays at 0 and uses up none, so c gets 2 and not 3.
    EXPECT_EQ(getObjNumber(b), 0);
    EXPECT_EQ(getObjNumber(c), 2);
}

TEST_F(BlocksTest, ShortMemoryLeavesTheListAsItWas) {
    make(1, kKindRECT, 2, 2);
    make(2, kKindRECT, 1, 1);
    make(3, kKindKADO, 3, 1);
    int quits = 0;
    // Replaces the quit hook, so a quit asked for during the shortage only counts up here.
    hooks::Hooks<model::ObjectStoreHooks>::get().forceQuit = [&] { ++quits; };
    setFreeMemory(64);
    EXPECT_EQ(arrangeBlock(), 0);
    // Memory is given back before the list is read. The same list is then arranged successfully,
    // which shows that the failed attempt left it usable.
    setFreeMemory(std::int64_t(1) << 40);
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(presenter.messages.empty()) << "the operator is told";
    gQuit = 0;
    arrangeBlock();
    // Block 1 now comes first with its corner reference ahead of the rectangle, then block 2.
    EXPECT_EQ(order(), (std::vector<int>{3, 2, 1}));
}

TEST_F(BlocksTest, RefusalsComeInOrderAndChangeNoBlockNumber) {
    // The kinds are given to active cells in list order: -1, -2 and -3 are the first, second and
    // third marker. Some rows hold two reasons at once to fix which is told: kind 129 wins over a
    // third marker, two first markers over two second ones, and a third marker over a corner
    // reference.
    struct Case {
        const char* name;
        std::vector<SInt16> activeKinds;
        bool selecting;
        const char* message;
    } cases[] = {
        {"no active cell", {}, true, "Choose the cells of the block"},
        {"cell selection off", {kKindRECT}, false, "Choose the cells of the block"},
        {"kind 128", {kKindRECT, 128}, true, "cannot belong to a block"},
        {"kind 129 before a third marker", {-3, 129}, true, "cannot belong to a block"},
        {"two first markers", {-1, -1, -2, -2}, true, "more than one first marker"},
        {"two second markers", {-1, -2, -2}, true, "more than one second marker"},
        {"a third marker", {-3, kKindKADO}, true, "include the third marker."},
        {"a corner reference", {kKindKADO}, true, "What is inappropriate for the block is included."},
        {"a bad-block mark", {kKindB_NB}, true, "What is inappropriate for the block is included."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        presenter.messages.clear();
        // An inactive object in block 4 is present in every case, so the first case has a list
        // without an active cell rather than an empty list.
        make(100, kKindRECT, 100, 4);
        for (std::size_t i = 0; i < c.activeKinds.size(); ++i) {
            // The cells alternate between block 0 and block 1, so a refusal that wrote or cleared
            // block numbers would show in the comparison.
            OBJ** o = make(int(i), c.activeKinds[i], int(i), SInt16(i % 2));
            (**o).flags |= kObjFlagActiveCell;
        }
        const std::vector<SInt16> before = blocks();
        enableBlockSel(c.selecting);
        EXPECT_FALSE(doBlocking());
        EXPECT_EQ(blocks(), before);
        EXPECT_EQ(alerts(c.message), 1);
        // Exactly one message: the first reason found ends the attempt.
        EXPECT_EQ(presenter.messages.size(), 1u);
    }
}

TEST_F(BlocksTest, DissolvingKeepsNumbersUntilTheNextBlockCompacts) {
    for (SInt16 b : {1, 2, 3}) make(b, kKindRECT, b, b);
    OBJ** bnb = make(10, kKindB_NB, 10, 0); // marks block 3 from outside
    set<SInt16>(bnb, kObjBadBlockLink, 3);
    OBJ** mkng = make(11, kKindMKNG, 11, 0);
    set<SInt16>(mkng, kObjNgMarkLink, 3);
    OBJ** mkng2 = make(12, kKindMKNG, 12, 0);
    set<SInt16>(mkng2, kObjNgMarkLink, 2);

    doUnBlocking(2);
    EXPECT_TRUE(presenter.messages.empty()) << "nothing to confirm without markers";
    std::vector<SInt16> left = blocks();
    std::sort(left.begin(), left.end());
    // Four zeros are the three marks and the dissolved rectangle. Block 3 keeps its number for
    // now, leaving a gap at 2.
    EXPECT_EQ(left, (std::vector<SInt16>{0, 0, 0, 0, 1, 3}));
    EXPECT_EQ(get<SInt16>(mkng2, kObjNgMarkLink), 0) << "the mark of the dissolved block";
    EXPECT_EQ(get<SInt16>(mkng, kObjNgMarkLink), 3);

    OBJ** n1 = make(20, kKindRECT, 20);
    OBJ** n2 = make(21, kKindRECT, 21);
    (**n1).flags |= kObjFlagActiveCell;
    (**n2).flags |= kObjFlagActiveCell;
    // The new block first takes the highest number plus one, 4. Compaction then closes the gap: 3
    // becomes 2 and 4 becomes 3.
    EXPECT_TRUE(doBlocking());
    EXPECT_EQ(int((**n1).blockNo), 3) << "4 compacted after 1 and 3";
    EXPECT_EQ(int((**n2).blockNo), 3);
    EXPECT_EQ(get<SInt16>(bnb, kObjBadBlockLink), 2) << "the link follows block 3 to 2";
    EXPECT_EQ(int((**bnb).blockNo), 0);
    // The two links behave differently: the bad-block link was renumbered with its block, while
    // the link of the kKindMKNG object ends at 0 although that block lives on as 2.
    EXPECT_EQ(get<SInt16>(mkng, kObjNgMarkLink), 0);
    std::vector<SInt16> now = blocks();
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, (std::vector<SInt16>{0, 0, 0, 0, 1, 2, 3, 3}));
    EXPECT_GE(mapRedraws, 2);
}

TEST_F(BlocksTest, DissolvingMarkersAsksAndTurnsThemIntoRectangles) {
    // The marker gets a real handle in blockMarker, so the test can see the field cleared when the
    // block is dissolved.
    OBJ** m1 = make(1, -1, 1, 2);
    (**m1).blockMarker = q7n::obj::toId(NewHandleClear(16));
    OBJ** badm = make(2, kKindBADM, 2, 2);
    (**badm).stampNo = 7;
    OBJ** plain = make(3, kKindRECT, 3, 2);
    (**plain).blockFlags = SInt16(kObjBlockHidden | kObjBlockSpecial);

    presenter.answer = 2; // the second button: keep the block
    EXPECT_FALSE(doUnBlocking(2));
    // One question names both kinds of marker found in the block, not one question for each.
    EXPECT_EQ(alerts("Marker,BadMarking,"), 1);
    EXPECT_EQ(int((**m1).blockNo), 2);

    presenter.answer = 1;
    // Besides leaving the block, the marker and the bad mark become rectangles, the bad mark loses
    // its stamp number 7, and the plain object loses both block flags.
    doUnBlocking(2);
    EXPECT_EQ(blocks(), (std::vector<SInt16>{0, 0, 0}));
    EXPECT_EQ(int((**m1).kind), kKindRECT);
    EXPECT_EQ((**m1).blockMarker, 0u);
    EXPECT_EQ(int((**badm).kind), kKindRECT);
    EXPECT_EQ(int((**badm).stampNo), 0);
    EXPECT_EQ(int((**plain).blockFlags), 0);
}

TEST_F(BlocksTest, BlockHeightIsChosenForAnUpDownCamera) {
    ScopedValue upDownCam(gHasUpDownCam, SInt32(3));
    std::vector<long> offered;
    long answer = 0;
    bool accept = false;
    // Plays the operator's height dialog: it records the heights offered, writes the prepared
    // answer and returns whether the choice was accepted.
    boardview::viewHooks().selectMovePointZ = [&](const std::vector<long>& h, long* chosen) {
        offered = h;
        *chosen = answer;
        return accept;
    };
    auto active = [&](int label, SInt32 height) {
        OBJ** o = make(label, kKindRECT, label);
        (**o).flags |= kObjFlagActiveCell;
        set<SInt32>(o, kObjBlockHeight, height);
        return o;
    };
    OBJ** a = active(1, 500);
    OBJ** b = active(2, 900);
    active(3, 500);
    EXPECT_FALSE(doBlocking()) << "a cancelled choice";
    // The three cells hold 500, 900 and 500: equal heights are offered once, the highest first.
    EXPECT_EQ(offered, (std::vector<long>{900, 500}));
    EXPECT_EQ(int((**a).blockNo), 0);

    accept = true;
    answer = 900;
    EXPECT_TRUE(doBlocking());
    // The chosen height is written to cells that had another one; a goes from 500 to 900.
    EXPECT_EQ(get<SInt32>(a, kObjBlockHeight), 900);
    EXPECT_TRUE((**b).blockFlags & kObjBlockSpecial);

    // A z-focus stamp keeps the heights as they are.
    model::resetProgramState();
    // The z-focus object is not an active cell; its presence in the list is enough. The dialog
    // would still accept and answer 900, so a height of 300 afterwards shows that its answer was
    // not applied.
    make(5, kKindZFocus, 5);
    OBJ** c = active(4, 300);
    EXPECT_TRUE(doBlocking());
    EXPECT_EQ(get<SInt32>(c, kObjBlockHeight), 300);
    EXPECT_FALSE((**c).blockFlags & kObjBlockSpecial);
}

TEST_F(BlocksTest, BlockNumbersOthersAskFor) {
    // The next number is the highest plus one, so 0, 5, 2 gives 6 and the gap at 3 is not filled.
    // 32767 has no successor in a short and gives 1, as do an empty list and a negative number.
    struct Case {
        std::vector<SInt16> numbers;
        short next;
    } cases[] = {{{}, 1}, {{0, 5, 2}, 6}, {{32766}, 32767}, {{32767, 3}, 1}, {{-4}, 1}};
    for (const Case& c : cases) {
        model::resetProgramState();
        for (SInt16 n : c.numbers) make(0, kKindRECT, 0, n);
        EXPECT_EQ(getNewBlockNo(), c.next);
    }
    model::resetProgramState();
    make(1, kKindRECT, 1, 2);
    make(2, kKindRECT, 2, 2);
    // A hidden object does not count: block 9 changes neither the maximum nor the table of counts.
    OBJ** hidden = make(3, kKindRECT, 3, 9);
    (**hidden).flags |= kObjFlagHidden;
    OBJ** marker = make(4, -2, 4, 2);
    EXPECT_EQ(getMaxBlockNo(), 2);
    // One entry for each block number from 0 to 32767, since the table is indexed by the number
    // itself.
    std::vector<int> counts(32768, 0);
    EXPECT_EQ(getExistingBlockNo(counts), 2);
    // The two rectangles and the marker.
    EXPECT_EQ(counts[2], 3);
    EXPECT_EQ(counts[9], 0);
    OBJ** any = getHeadObj();
    // The object passed only names the block to search. Without an object, or without a marker of
    // that kind in the block, the answer is null.
    EXPECT_EQ(getMarkerInBlock(-2, any), marker);
    EXPECT_EQ(getMarkerInBlock(-1, any), nullptr);
    EXPECT_EQ(getMarkerInBlock(-2, nullptr), nullptr);

    blockShowHide(2, false);
    EXPECT_TRUE((**any).blockFlags & kObjBlockHidden);
    blockShowHide(2, true);
    EXPECT_FALSE((**any).blockFlags & kObjBlockHidden);
}

TEST_F(BlocksTest, InsertingPutsTheNewObjectBehindItsBlock) {
    make(1, kKindRECT, 1, 1);
    OBJ** last1 = make(2, kKindRECT, 2, 1);
    (**last1).machineNo = 2;
    make(3, kKindRECT, 3, 2);
    OBJ** added = make(4, kKindRECT, 4);
    // The object moves from the end of the list to behind label 2, the last of block 1, and takes
    // over that member's machine number 2.
    insertBlockObj(added, 1);
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(int((**added).blockNo), 1);
    EXPECT_EQ(int((**added).machineNo), 2);

    // Already right behind the block: it only takes the block.
    OBJ** behind = make(5, kKindRECT, 5);
    insertBlockObj(behind, 2);
    EXPECT_EQ(int((**behind).blockNo), 2);
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 4, 3, 5}));

    // Nothing follows the block's last object: nothing is done.
    model::resetProgramState();
    OBJ** first = make(6, kKindRECT, 6);
    make(7, kKindRECT, 7, 3);
    // Label 7 is the last object of the list, so inserting behind block 3 changes nothing; block 0
    // is no block to insert into.
    insertBlockObj(first, 3);
    insertBlockObj(first, 0);
    EXPECT_EQ(int((**first).blockNo), 0);
    EXPECT_EQ(order(), (std::vector<int>{6, 7}));
}

TEST_F(BlocksTest, EnclosedBadMarkScalesWithTheFrameWidth) {
    // The mark's offsets are scaled by frame width over own width. For 40 over 20 the offsets
    // double to (-8, -12, 8, 12), and about (50, 50) this gives 42, 38, 58, 62. For 22 over 20, 6
    // x 1.1 = 6.6 still gives 6, where rounding would give 7.
    struct Case {
        short ownWidth, frameWidth;
        Rect expect; // offsets (-4, -6, 4, 6) about the frame centre (50, 50)
    } cases[] = {{20, 20, {46, 44, 54, 56}},
                 {20, 22, {46, 44, 54, 56}},
                 {20, 40, {42, 38, 58, 62}},
                 {40, 20, {48, 47, 52, 53}}};
    for (const Case& c : cases) {
        OBJ** o = make(1, kKindLBADM, 1);
        (**o).rect = Rect{0, 0, 10, c.ownWidth};
        (**o).rect2 = Rect{-4, -6, 4, 6};
        // The frame is always 20 high against an object height of 10, yet equal widths give no
        // scaling: height plays no part.
        Rect frame{40, short(50 - c.frameWidth / 2), 60, short(50 + c.frameWidth / 2)};
        // The frame passed in is overwritten with the mark's rectangle.
        setEnclosedBadMark(o, &frame);
        EXPECT_TRUE(EqualRect(&frame, &c.expect)) << c.ownWidth << " in " << c.frameWidth;
    }
}

TEST_F(BlocksTest, BlockMenuAnswersAsCancelledAndActsOnItsChoice) {
    OBJ** a = make(1, kKindRECT, 1, 1);
    make(2, -1, 2, 1);
    EXPECT_FALSE(blockEdit(a)) << "no menu registered: no choice";
    EXPECT_FALSE(blockEdit(nullptr));

    std::string title, first;
    short item = 1;
    // Records the title and the first item's text, then answers with item, so the test picks the
    // menu choice by setting that variable.
    boardview::viewHooks().doPopUpMenu_MENU159 = [&](const char* t, const char* f) {
        title = t;
        first = f;
        return item;
    };
    upeddata = 0;
    EXPECT_TRUE(blockEdit(a));
    EXPECT_EQ(title, "Block No.1");
    EXPECT_EQ(first, "Block_disable");
    EXPECT_TRUE((**a).blockFlags & kObjBlockHidden);
    EXPECT_EQ(upeddata, 1);
    // The same item toggles: with the block disabled its text offers to enable it, and choosing it
    // clears the hidden flag.
    blockEdit(a);
    EXPECT_EQ(first, "Block_enable");
    EXPECT_FALSE((**a).blockFlags & kObjBlockHidden);

    std::string info;
    boardview::viewHooks().Open_UpDownCam_Win = [&](const char* text) {
        info = text;
        return short(0);
    };
    item = 3;
    (**a).blockFlags = SInt16(kObjBlockSpecial);
    EXPECT_TRUE(blockEdit(a));
    // The marker is counted apart from the objects, and the last sentence comes from the special
    // flag set on one member.
    EXPECT_EQ(info, "Information Block No.1\rMarkers 1\rObjects 1\ris a special block.");

    item = 6; // machine 1, only with the separated inspection
    EXPECT_FALSE(blockEdit(a));
    EXPECT_EQ(int((**a).machineNo), 0);
}

TEST_F(BlocksTest, RenumberingByDistanceFromTheBoardsMarker) {
    auto at = [&](int label, SInt16 block, SInt32 x, SInt32 y) {
        OBJ** o = make(label, kKindRECT, label, block);
        (**o).moveX = x;
        (**o).moveY = y;
        return o;
    };
    // Made with block 0, so it belongs to the board and not to a block. Distances are measured
    // from its position (10, 10).
    OBJ** own = make(9, -2, 9); // the board's own second marker, at the origin corner
    (**own).moveX = 10;
    (**own).moveY = 10;
    OBJ** far = at(1, 1, 9000, 10);
    OBJ** near = at(2, 2, 1000, 10);
    OBJ** middle = at(3, 3, 5000, 10);
    // The distances are 8990 for block 1, 990 for block 2 and 4990 for block 3, so all three
    // blocks must change number.
    renumberBlocksByDistance();
    EXPECT_EQ(int((**near).blockNo), 1);
    EXPECT_EQ(int((**middle).blockNo), 2);
    EXPECT_EQ(int((**far).blockNo), 3);
    EXPECT_EQ(int((**near).refCon), 0) << "work marks cleared again";
}

TEST_F(BlocksTest, BlockColoursComeFromTheColourTable) {
    // Block 0 means no block and gives black, while block 1 must give a real colour.
    RGBColor none = blockBackground(0, nullptr);
    EXPECT_EQ(none.red | none.green | none.blue, 0);
    RGBColor c1 = blockBackground(1, nullptr);
    RGBColor c9 = blockBackground(9, nullptr); // eight colours: block 9 wraps to the first
    EXPECT_NE(c1.red | c1.green | c1.blue, 0);
    EXPECT_EQ(c1.red, c9.red);
    EXPECT_EQ(c1.green, c9.green);
    EXPECT_EQ(c1.blue, c9.blue);
    // Block 8 uses the last of the eight colours before the wrap, where reading one entry too far
    // would show.
    RGBColor c8 = blockBackground(8, nullptr);
    EXPECT_FALSE(c8.red == 40960 && c8.green == 40960 && c8.blue == 40960) << "the weight is no block colour";
}

} // namespace
} // namespace q7n::test
