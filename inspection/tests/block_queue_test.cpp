// The block queue of the inspection run on scripted boards: the order in which the run takes
// blocks, hidden blocks and Z-focus stages, skipping with and without the keep-codes option, the NG
// repeats and the bad-mark tests.
#include <string>
#include <vector>

#include "inspection/block_queue.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"

namespace q7n::test {
namespace {

using namespace q7n::inspection;
using q7n::obj::get;
using q7n::obj::set;

// Builds small object lists by hand, marks them with pushBlock or pushNGBlock, and takes them back
// through popBlock, popZFocusWithBlock and popNGBlock while watching the kObjBlockPending bit in
// blockFlags. The state under test lies in the objects themselves, so a pop means something only
// after a push, and the order of calls within a test is part of what it checks. The stampNo given
// to make() serves as a label that tells the objects apart in the expectations. Skipping and the
// bad-mark questions work on the same list through the block number, the result byte and the
// flags.
class BlockQueueTest : public StoreTest {
protected:
    ClearedPreferenceRecord prefs_;

    OBJ** make(int label, SInt16 block, UInt8 zOrder = 0, SInt16 kind = kKindRECT) {
        OBJ** o = newObj();
        (**o).stampNo = SInt16(label);
        (**o).blockNo = block;
        (**o).kind = kind;
        // Order 0 makes an ordinary object, whose block popBlock can take; a block whose objects
        // all have a higher order is left to the Z-focus pass.
        set<UInt8>(o, kObjZFocusOrder, zOrder);
        return o;
    }
    // Labels start at 1, so a pop that returns nothing compares as 0 instead of dereferencing
    // null.
    static int label(OBJ** o) { return o ? (**o).stampNo : 0; }
    static bool pending(OBJ** o) { return ((**o).blockFlags & kObjBlockPending) != 0; }
    static bool skipped(OBJ** o) { return ((**o).blockFlags & kObjBlockSkipped) != 0; }

    // The run's loop over a board: the block of each handle taken, with the stage it came from.
    std::vector<std::string> runSequence() {
        std::vector<std::string> taken;
        // The bound ends the loop even if a pop failed to clear its mark and kept returning the
        // same block; the overlong sequence then fails the comparison.
        for (int guard = 0; guard < 50; ++guard) {
            if (OBJ** o = popBlock()) {
                taken.push_back("block " + std::to_string((**o).blockNo));
                continue;
            }
            // Z-focus stages are asked for only when popBlock has nothing left, and after each
            // stage the loop tries popBlock again first.
            OBJ** z = popZFocusWithBlock();
            if (!z) break;
            taken.push_back("z " + std::to_string((**z).blockNo));
        }
        return taken;
    }
};

TEST_F(BlockQueueTest, TheRunTakesEveryVisibleBlockOnceAndEachZStageInOrder) {
    make(1, 0);
    make(2, 1);
    make(3, 1);
    OBJ** hidden = make(4, 2);
    (**hidden).blockFlags = SInt16(kObjBlockHidden);
    make(5, 3);
    OBJ** z1 = make(6, 3, 1);
    // The z-focus stamps go by their stage: sub-type 0 with order 1, sub-type 1 with order 2.
    OBJ** zStamp0 = make(7, 3, 2, kKindZFocus);
    OBJ** z2 = make(8, 3, 2);
    OBJ** zStamp1 = make(9, 3, 2, kKindZFocus);
    set<SInt16>(zStamp1, kObjZFocusSubType, 1);
    make(10, 4, 1); // only Z-focus objects: never taken by popBlock
    OBJ** invisible = make(11, 5);
    (**invisible).flags |= kObjFlagHidden;

    EXPECT_EQ(pushBlock(0, true), getHeadObj()) << "the objects without a block come first";
    EXPECT_TRUE(pending(hidden)) << "a hidden block is marked, but never taken";
    EXPECT_FALSE(pending(invisible));
    // Block 1 holds two objects but appears once. Block 3 appears once for its ordinary object and
    // then twice as a Z stage, for orders 1 and 2; block 4 has a single stage. Blocks 2 and 5 are
    // missing because one is hidden and the other holds an invisible object.
    EXPECT_EQ(runSequence(), (std::vector<std::string>{"block 1", "block 3", "z 3", "z 3", "z 4"}));
    EXPECT_FALSE(pending(z1));
    EXPECT_FALSE(pending(zStamp0));
    EXPECT_FALSE(pending(z2));
    EXPECT_FALSE(pending(zStamp1));
    EXPECT_TRUE(pending(hidden));
    // The hidden block still carries its mark here, so a null answer means that nothing can be
    // taken, not that no mark is left.
    EXPECT_EQ(getRemainBlock(), nullptr);
}

TEST_F(BlockQueueTest, ZStagesClearOnlyTheirOwnObjects) {
    make(1, 3);
    OBJ** z1 = make(2, 3, 1);
    OBJ** z2 = make(3, 3, 2);
    // The two stamps cross their fields: this one has sub-type 0 with order 2, the next sub-type 1
    // with order 1. Both go with the first stage, so either field is enough to clear a stamp
    // there.
    OBJ** stamp0 = make(4, 3, 2, kKindZFocus);
    OBJ** stamp1 = make(5, 3, 1, kKindZFocus);
    set<SInt16>(stamp1, kObjZFocusSubType, 1);
    pushBlock(0, true);
    EXPECT_EQ(label(popBlock()), 1);
    EXPECT_TRUE(pending(z1) && pending(z2) && pending(stamp0));
    // getRemainBlock only looks: the object it names is still there for popZFocusWithBlock to
    // return on the next line.
    EXPECT_EQ(label(getRemainBlock()), 2);
    EXPECT_EQ(label(popZFocusWithBlock()), 2);
    EXPECT_FALSE(pending(z1));
    EXPECT_FALSE(pending(stamp0)) << "sub-type 0 goes with the first stage";
    EXPECT_FALSE(pending(stamp1)) << "order 1 goes with the first stage";
    EXPECT_TRUE(pending(z2)) << "order 2 waits for the next call";
    EXPECT_EQ(label(popZFocusWithBlock()), 3);
    EXPECT_EQ(popZFocusWithBlock(), nullptr);
}

TEST_F(BlockQueueTest, PushBlockAnswersAndMarks) {
    EXPECT_EQ(pushBlock(0, true), nullptr) << "an empty list";
    OBJ** a = make(1, 1);
    OBJ** b = make(2, 2);
    EXPECT_EQ(pushBlock(0, true), nullptr) << "every visible object lies in a block";
    EXPECT_EQ(label(popBlock()), 1);
    (**b).blockFlags = SInt16((**b).blockFlags | kObjBlockSkipped);
    // With false, the push takes the pending mark off the named block and also lifts a skip set
    // earlier.
    pushBlock(2, false);
    EXPECT_FALSE(pending(b));
    EXPECT_FALSE(skipped(b));
    // A block number other than 0 marks that block alone, so the queue is empty after one pop,
    // whereas 0 above marked both blocks.
    pushBlock(1, true);
    EXPECT_TRUE(pending(a));
    EXPECT_FALSE(pending(b));
    EXPECT_EQ(label(popBlock()), 1);
    EXPECT_EQ(popBlock(), nullptr);
}

TEST_F(BlockQueueTest, SeparatedInspectionTakesOnlyThisMachinesBlocks) {
    prefs::write<UInt8>(kPrefSeparatedFlags, 0x2);
    prefs::write<UInt8>(kPrefMachineNumber, 2);
    OBJ** other = make(1, 1);
    (**other).machineNo = 1;
    OBJ** mine = make(2, 2);
    (**mine).machineNo = 2;
    pushBlock(0, true);
    // Block 1 comes first in the list but belongs to machine 1, so popBlock passes over it and
    // takes block 2. Its object has order 0, yet the Z-focus pass returns it once popBlock has run
    // dry.
    EXPECT_EQ(label(popBlock()), 2);
    EXPECT_EQ(popBlock(), nullptr);
    EXPECT_EQ(label(popZFocusWithBlock()), 1) << "the Z-focus pass does not ask";
}

TEST_F(BlockQueueTest, SkippingABlockWithAndWithoutKeepingItsCodeReaders) {
    struct Case {
        const char* name;
        bool keepOption, on;
        short result;
        bool barcodeSkipped;
    } cases[] = {
        {"keep-codes on: code readers counted", true, true, 0, false},
        {"keep-codes off: all marked", false, true, 4, true},
        {"not for the run: the option is not asked", true, false, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, the objects of the previous row would still lie in block 2 and change
        // the count. The preference is written afterwards so that the reset cannot undo it.
        model::resetProgramState();
        prefs::write<SInt32>(kPrefRunOptions2062, c.keepOption ? 0x4 : 0);
        OBJ** plain = make(1, 2);
        OBJ** barcode = make(2, 2, 0, kKindBCQR);
        OBJ** pack = make(3, 2, 0, kKindPACK);
        // This value makes the pack a code reader for the keep option; silentPack lacks it and is
        // skipped in all three rows.
        set<SInt16>(pack, kObjPackCode, 1);
        OBJ** silentPack = make(4, 2, 0, kKindPACK);
        OBJ** outside = make(5, 3);
        // Where all are marked the answer is 4, the number of objects in block 2. With the keep
        // option it is 0, although plain and silentPack are skipped there too and the block still
        // counts as ignored.
        EXPECT_EQ(ignoreThisBlock(2, c.on), c.result);
        EXPECT_TRUE(skipped(plain));
        EXPECT_TRUE(skipped(silentPack));
        EXPECT_EQ(skipped(barcode), c.barcodeSkipped);
        EXPECT_EQ(skipped(pack), c.barcodeSkipped);
        EXPECT_FALSE(skipped(outside));
        EXPECT_TRUE(isBlockIgnored(2));
        EXPECT_FALSE(isBlockIgnored(3));
        EXPECT_FALSE(isBlockIgnored(9));
    }
    // Works on the objects left by the last row, where all four in block 2 are marked as skipped.
    ignoreBlock(2, false);
    EXPECT_FALSE(isBlockIgnored(2));
    ignoreBlock(3, true);
    EXPECT_TRUE(isBlockIgnored(3));
    pushBlock(0, true);
    EXPECT_FALSE(isBlockIgnored(3) && ((**getHeadObj()).blockFlags & kObjBlockSkipped)) << "a new board";
}

TEST_F(BlockQueueTest, SkippedObjectsLoseTheirResultInTheZPass) {
    OBJ** a = make(1, 1);
    OBJ** b = make(2, 2, 1);
    pushBlock(0, true);
    ignoreThisBlock(1, true);
    // Written after the skip, so the 0 expected at the end can only come from the pops that
    // follow.
    set<UInt8>(a, kObjResultByte, 3);
    EXPECT_EQ(popBlock(), nullptr) << "block 1 skipped, block 2 has only Z-focus objects";
    EXPECT_EQ(popZFocusWithBlock(), b);
    EXPECT_EQ(get<UInt8>(a, kObjResultByte), 0);
}

TEST_F(BlockQueueTest, NgBlocksAreTakenAgain) {
    make(1, 1);
    OBJ** ng = make(2, 1);
    make(3, 1);
    OBJ** ok = make(4, 2);
    make(5, 0);
    OBJ** ng3 = make(6, 3);
    pushBlock(0, true);
    // Drains the first pass, so the marks collected below come from pushNGBlock alone.
    while (popBlock()) {
    }
    (**ng).flags |= kObjFlagNG;
    (**ng3).flags |= kObjFlagNG;
    pushNGBlock();
    std::vector<int> again;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
        if (pending(o)) again.push_back(label(o));
    // One NG object brings its whole block back: object 2 returns block 1 with 1, 2 and 3, and
    // object 6 returns block 3. Block 2 has no NG object, and object 5 has no block.
    EXPECT_EQ(again, (std::vector<int>{1, 2, 3, 6}));
    EXPECT_FALSE(pending(ok));
    EXPECT_EQ(label(popNGBlock(1)), 1);
    EXPECT_EQ(label(getRemainBlock()), 6);
    EXPECT_EQ(popNGBlock(9), nullptr);
}

TEST_F(BlockQueueTest, BadMarkTests) {
    struct Case {
        const char* name;
        UInt32 flags;
        UInt8 result;
        SInt16 kind;
        short expect;
    } cases[] = {
        {"clean block", 0, 0, kKindRECT, 1},
        {"NG flag", kObjFlagNG, 0, kKindRECT, -1},
        {"NG result", 0, 3, kKindRECT, -1},
        {"judged OK", 0, 1, kKindRECT, 1},
        {"hidden NG object", kObjFlagNG | kObjFlagHidden, 0, kKindRECT, 1},
        {"a marking object does not count", kObjFlagNG, 0, kKindMKOK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        // The question is put to this clean object while its neighbour carries the flags, so a -1
        // shows that the whole block is searched and not just the object passed in.
        OBJ** first = make(1, 4);
        OBJ** judged = make(2, 4, 0, c.kind);
        (**judged).flags = c.flags;
        set<UInt8>(judged, kObjResultByte, c.result);
        OBJ** mark = make(3, 0, 0, kKindMKNG);
        // The mark itself lies in block 0 and reaches block 4 only through this link, which
        // blockInMark2 follows and blockInMark does not.
        set<SInt16>(mark, kObjNgMarkLink, 4);
        EXPECT_EQ(blockInMark(first), c.expect);
        EXPECT_EQ(blockInMark2(mark), c.expect);
        EXPECT_EQ(blockInMark(mark), 0) << "no block of its own";
    }
}

TEST_F(BlockQueueTest, MarkOfADissolvedBlockLosesItsLink) {
    make(1, 2);
    OBJ** mark = make(2, 0, 0, kKindMKNG);
    EXPECT_EQ(blockInMark2(mark), 0) << "no link";
    set<SInt16>(mark, kObjNgMarkLink, 7);
    // No object lies in block 7, so the answer is that of a clean block, and the call also writes
    // the link back to 0. Asking changes the mark: a second call would meet the case without a
    // link and answer 0.
    EXPECT_EQ(blockInMark2(mark), 1);
    EXPECT_EQ(get<SInt16>(mark, kObjNgMarkLink), 0);
    model::resetProgramState();
    EXPECT_EQ(blockInMark2(nullptr), 0);
}

} // namespace
} // namespace q7n::test
