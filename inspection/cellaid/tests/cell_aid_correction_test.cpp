// The pieces of the cell-aid correction: which picture offsets are taken, the judgement of a
// measured list, the roles and retry flags the run reads, and the angle-check object of a cell.
#include <gtest/gtest.h>

#include <cstring>

#include "inspection/cellaid/cell_aid_correction.h"
#include "inspection/cellaid/cell_aid_run.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"

namespace {

using q7n::cellaid::pictureOffsetAccepted;

// An offset is refused only when both axes lie more than 35 from zero, whatever their signs: 35,35
// is taken and 36,36 refused, while 40,10 passes because its vertical part is small. Point takes v
// before h, hence the swapped order in the call.
TEST(CellAidPictureOffset, OnlyFarOffsetsOnBothAxesAreRefused) {
    struct Case {
        short h, v;
        bool taken;
    } cases[] = {
        {40, 10, true},  {10, 40, true},  {35, 35, true},    {-35, -35, true}, {-40, 10, true},
        {36, 36, false}, {40, 40, false}, {-40, -40, false}, {40, -40, false}, {-36, 36, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureOffsetAccepted(Point{c.v, c.h}), c.taken) << c.h << "," << c.v;
}

// Builds cell-aid objects on a private list head and records each one in objects, which TearDown
// walks to release them and their lists.
class CellAidAttachment : public ::testing::Test {
protected:
    void TearDown() override {
        for (OBJ** o : objects) {
            if (AdjustPosList** list = q7n::cellaid::attachedList(o)) {
                // The list was fetched above, so its id can be cleared first; the attachment then
                // no longer refers to the list once it is disposed of.
                std::memset(reinterpret_cast<UInt8*>(*getUniversalHandle(o, kCellAid2TypeUniversal)) +
                                q7n::uni::kCellAidList,
                            0, 4);
                DisposeAdjustPosList(list);
            }
            EraseObj(o);
        }
    }
    // rotationOn goes into the attachment word at byte 32. Without withList the attachment exists
    // but names no list.
    OBJ** object(bool withList, SInt32 rotationOn = 0) {
        OBJ** o = newObj(&head);
        (**o).kind = 6;
        objects.push_back(o);
        UniObj** att = newUniversalHandleTypes(o, kCellAid2TypeUniversal);
        EXPECT_TRUE(att);
        std::memcpy(reinterpret_cast<UInt8*>(*att) + 32, &rotationOn, 4);
        if (withList) {
            AdjustPosList** list = newAdjustPosListPtr(Rect{0, 0, 40, 40}, 8, 0, 0);
            EXPECT_TRUE(list);
            // The attachment holds the list as a 32-bit id, not as a pointer, so exactly four
            // bytes are copied here and cleared in TearDown.
            const UInt32 id = q7n::obj::toId(list);
            std::memcpy(reinterpret_cast<UInt8*>(*att) + q7n::uni::kCellAidList, &id, 4);
        }
        return o;
    }
    // The offset counts bytes from the start of the list, and the whole four-byte word is
    // replaced.
    static void setListWord(AdjustPosList** list, std::size_t offset, SInt32 w) {
        std::memcpy(reinterpret_cast<UInt8*>(*list) + offset, &w, 4);
    }
    OBJ** head = nullptr;
    std::vector<OBJ**> objects;
};

TEST_F(CellAidAttachment, RolesAndRetryFlagsNeedAList) {
    bool listOn = true, rotationOn = true;
    // The rotation word is set here, so the refusal comes from the absent list alone.
    EXPECT_FALSE(cellAidRoles(object(false, 1), &listOn, &rotationOn));
    EXPECT_EQ(cellAidRetryFlags(objects.back()), nullptr);

    OBJ** turned = object(true, 1);
    ASSERT_TRUE(cellAidRoles(turned, &listOn, &rotationOn));
    EXPECT_TRUE(listOn);
    EXPECT_TRUE(rotationOn);

    OBJ** disabled = object(true, 0);
    setListWord(q7n::cellaid::attachedList(disabled), q7n::adjust::kListDisabled, 1);
    // Both variables enter as true from the checks above, so the false values must be written by
    // this call.
    ASSERT_TRUE(cellAidRoles(disabled, &listOn, &rotationOn));
    EXPECT_FALSE(listOn);
    EXPECT_FALSE(rotationOn);

    // The run raises the retry bits in the list's own flag word.
    SInt32* flags = cellAidRetryFlags(turned);
    ASSERT_NE(flags, nullptr);
    *flags |= 8 | 16;
    SInt32 stored = 0;
    // Reading the word back through its offset shows that the returned pointer leads into the list
    // itself and not to a copy.
    std::memcpy(&stored,
                reinterpret_cast<UInt8*>(*q7n::cellaid::attachedList(turned)) + q7n::adjust::kListAidFlags,
                4);
    EXPECT_EQ(stored & 0x18, 0x18);
}

TEST_F(CellAidAttachment, FlatTaughtAreaIsReportedBeforeTrust) {
    EXPECT_EQ(CellAidGetResult(nullptr), kCellAidCorrected);
    OBJ** o = object(true);
    AdjustPosList** list = q7n::cellaid::attachedList(o);
    const float contrastMin = 5.0f, low = 2.0f, high = 50.0f;
    std::memcpy(reinterpret_cast<UInt8*>(*list) + q7n::adjust::kListContrastMin, &contrastMin, 4);
    // One weak axis is enough: X at 50 clears the minimum of 5, but Y at 2 does not, so the result
    // is flat.
    AdjustPosRec** rec = GetAdjustPosRecord(list, 0);
    ASSERT_TRUE(rec);
    std::memcpy(reinterpret_cast<UInt8*>(*rec) + q7n::adjust::kRecContrastX, &high, 4);
    std::memcpy(reinterpret_cast<UInt8*>(*rec) + q7n::adjust::kRecContrastY, &low, 4);
    EXPECT_EQ(CellAidGetResult(list), kCellAidFlat);
}

TEST_F(CellAidAttachment, AngleCheckOfTheCellMustMeetTheCellAid) {
    OBJ** saved = getHeadObj();
    // This object has no list, so the match rests on rectangle, cell and flags.
    OBJ** aid = object(false);
    (**aid).rect = Rect{10, 10, 100, 100};
    (**aid).moveX = 5;
    struct Case {
        Rect rect;
        SInt32 moveX;
        UInt32 flags;
    } others[] = {
        {Rect{200, 200, 220, 220}, 5, 0},          // outside the cell-aid rectangle
        {Rect{20, 20, 40, 40}, 6, 0},              // another cell
        {Rect{20, 20, 40, 40}, 5, kObjFlagHidden}, // hidden
        {Rect{30, 30, 50, 50}, 5, 0},              // the one
    };
    OBJ** expected = nullptr;
    for (const Case& c : others) {
        OBJ** o = newObj(&head);
        objects.push_back(o);
        (**o).kind = 21;
        (**o).rect = c.rect;
        (**o).moveX = c.moveX;
        (**o).flags = c.flags;
        // Overwritten on each pass, so the matching case must stay last in the table.
        expected = o;
    }
    // The search starts from the global head. The old one must be restored before TearDown erases
    // these objects, so an ASSERT that returns early must not come between.
    setHeadObj(head);
    EXPECT_EQ(findAngleCheckInCellAid(aid), expected);
    setHeadObj(saved);
}

} // namespace
