// The cell-aid editor's menu face without its window: which items an object with the newer
// cell-aid record is offered, and what each chosen item changes on the object, on the other
// cell-aid objects of the side and in the preferences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "checks/matching/adjust_pos.h"
#include "checks/matching/right_angle_turn.h"
#include "editor/params/cell_aid_area.h"
#include "inspection/cellaid/cell_aid2.h"
#include "inspection/cellaid/cell_aid_correction.h"
#include "inspection/run_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

namespace q7n::params {
namespace {

namespace adj = q7n::adjust;

// Drives the two calls behind the cell-aid menu directly: cellAidMenu builds the item tree offered
// for an object, and cellAid2_ItemJob carries out one chosen tag. The tests place objects on the
// current side, choose items, and read the outcome back from the attached record and list, the
// object's own fields, the preference record and a few program-wide variables. That state outlives
// a single call, so the fixture gives it known starting values. Within a test the order of choices
// matters, since a second choice of a switch undoes the first.
constexpr UInt32 kCoaxial = 0x40;

// Two separate blocks belong to a cell-aid object here: the attached record, which holds the
// rotation switch, and the measured list, which the record names by id and which holds the flags
// and the disabled word. An object can have the record without the list, so the helpers for each
// block have different preconditions.
class CellAidMenu : public test::StoreTest {
protected:
    // A cell-aid object at the cell (x, y) with its record and, unless told, a measured list.
    OBJ** cellAid(SInt32 x, SInt32 y, Rect r, bool withList = true) {
        OBJ** o = newObj();
        (**o).kind = kKindCELLA;
        (**o).rect = r;
        (**o).moveX = x;
        (**o).moveY = y;
        // The attachment call finds the record by type later, so the type given here must be the
        // one getUniversalHandle is asked for in switchWord and setSwitchWord.
        UniObj** att = newUniversalHandleTypes(o, kCellAid2TypeUniversal);
        EXPECT_NE(att, nullptr);
        // EXPECT_NE reports a failure but lets the function run on, so att is tested again before
        // it is dereferenced.
        if (withList && att) {
            AdjustPosList** list = newAdjustPosListPtr(r, 24, x, y);
            EXPECT_NE(list, nullptr);
            // The record keeps a four-byte id in place of a pointer, which may be wider than the
            // field. The bytes are copied only after the list is allocated, because an allocation
            // may move a handle's block and leave an earlier dereference of att stale.
            const UInt32 id = HandleToId(reinterpret_cast<Handle>(list));
            std::memcpy(reinterpret_cast<UInt8*>(*att) + uni::kCellAidList, &id, 4);
        }
        return o;
    }
    // Makes a plain object without record or list. It lands on the current side, so a SideScope
    // around the call decides which side gets it.
    OBJ** part(SInt16 kind, SInt32 x, SInt32 y, Rect r) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = r;
        (**o).moveX = x;
        (**o).moveY = y;
        return o;
    }
    // Needs an object with a measured list: attachedList gives null for one without, and the
    // result is dereferenced at once. The word is copied out bytewise because the list is
    // addressed by byte offset, not through a typed field.
    static UInt32 flagsOf(OBJ** o) {
        UInt32 v = 0;
        std::memcpy(&v, reinterpret_cast<const UInt8*>(*cellaid::attachedList(o)) + adj::kListAidFlags, 4);
        return v;
    }
    static void setFlags(OBJ** o, UInt32 v) {
        std::memcpy(reinterpret_cast<UInt8*>(*cellaid::attachedList(o)) + adj::kListAidFlags, &v, 4);
    }
    static SInt32 listWord(OBJ** o, std::size_t offset) {
        SInt32 v = 0;
        std::memcpy(&v, reinterpret_cast<const UInt8*>(*cellaid::attachedList(o)) + offset, 4);
        return v;
    }
    // Reads the record rather than the list, so it also works for an object made with withList
    // false.
    static SInt32 switchWord(OBJ** o) {
        SInt32 v = 0;
        std::memcpy(&v,
                    reinterpret_cast<const UInt8*>(*getUniversalHandle(o, kCellAid2TypeUniversal)) +
                        uni::kCellAidRotationOn,
                    4);
        return v;
    }
    static void setSwitchWord(OBJ** o, SInt32 v) {
        std::memcpy(reinterpret_cast<UInt8*>(*getUniversalHandle(o, kCellAid2TypeUniversal)) +
                        uni::kCellAidRotationOn,
                    &v, 4);
    }
    // Hands over the fixture's released member, which the job changes, so the released state
    // carries over from one choice to the next within a test.
    int choose(OBJ** o, SInt32 tag, CellAidMenuJob job = {}) {
        return cellAid2_ItemJob(o, tag, released, job);
    }
    // Searches depth first, an item before its submenu, and gives null when the tag is nowhere in
    // the tree. The pointer aims into the vector passed in, so it is good only while that menu is
    // kept unchanged.
    static const CellAidMenuItem* find(const std::vector<CellAidMenuItem>& items, SInt32 tag) {
        for (const CellAidMenuItem& i : items) {
            if (i.tag == tag) return &i;
            if (const CellAidMenuItem* s = find(i.sub, tag)) return s;
        }
        return nullptr;
    }

    test::ClearedPreferenceRecord prefs_;
    test::ScopedValue<SInt32> widen_{gCellAid2MoreOffset, 0};
    test::ScopedValue<Boolean> sideOff_{gCellAid2Disenable, false};
    test::ScopedValue<UInt8> careful_{gMoreMoreSlowCapture, 0};
    // Read while the fixture is constructed, before a test body can change the limit, so that
    // TearDown can put the earlier value back. The limit is reached through a getter and a setter,
    // not as a variable that ScopedValue could take.
    const float limit_ = getTurn2RightAngleLimit();
    bool released = false;
    void TearDown() override {
        setTurn2RightAngleLimit(limit_);
        StoreTest::TearDown();
    }
};

TEST_F(CellAidMenu, TheItemsOfferedFollowTheListTheKeysAndTheCell) {
    struct Case {
        const char* name;
        bool list, control, doal, angleCheck;
        std::vector<SInt32> offered, absent, inactive;
    } cases[] = {
        {"without a list: the list's switches inactive, no Control items",
         false,
         true,
         false,
         false,
         {1, 2, 3, 12, 4, 101, 102, 103, 104},
         {5, 6, 7, 8, 9, 10, 11, 105},
         {1, 2, 12}},
        {"with a list, no keys",
         true,
         false,
         false,
         false,
         {1, 2, 12, 101, 104},
         {5, 6, 7, 8, 9, 10, 11, 105},
         {}},
        {"with the Control key: the measured points and the five switches",
         true,
         true,
         false,
         false,
         {5, 6, 7, 8, 9, 10, 201, 202},
         {11, 105},
         {}},
        {"on a DOAL machine the coaxial switch follows the four side items",
         true,
         false,
         true,
         false,
         {105},
         {106},
         {}},
        {"an angle-check object meeting the area offers the angle-check source",
         true,
         false,
         false,
         true,
         {11},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Objects of earlier cases would otherwise stay on the side, and the menu depends on which
        // objects share the cell.
        model::resetProgramState();
        OBJ** o = cellAid(1000, 2000, Rect{10, 10, 110, 110}, c.list);
        if (c.list) {
            // Two measured points in a fixed order: the first becomes item 201 and the second item
            // 202, with the position as the first number of the title.
            AddAdjustPosHistory(cellaid::attachedList(o), Point{3, -4});
            AddAdjustPosHistory(cellaid::attachedList(o), Point{-1, 2});
        }
        // An angle check elsewhere on the cell, or on another cell over the area, offers nothing.
        part(kKindANGLE, 1000, 2000, Rect{200, 200, 220, 220});
        // These two decoys each fail one condition: the first shares the cell but lies outside the
        // area 10 to 110, the second lies inside the area but on the cell at 1500. The object
        // added for the last case meets both, overlapping the area from 100 to 110.
        part(kKindANGLE, 1500, 2000, Rect{20, 20, 60, 60});
        if (c.angleCheck) part(kKindANGLE, 1000, 2000, Rect{100, 100, 140, 140});
        CellAidMenuContext context;
        context.controlKey = c.control;
        context.doalMachine = c.doal;
        // Returns the key itself as the text, so titles need no string resources. One key gets a
        // semicolon-separated text of four parts instead.
        context.text = [](const char* key) {
            return std::string(key) == "STR130_39" ? std::string("a;b;c;d") : std::string(key);
        };
        const std::vector<CellAidMenuItem> items = cellAidMenu(o, context);
        for (SInt32 tag : c.offered) EXPECT_NE(find(items, tag), nullptr) << tag;
        for (SInt32 tag : c.absent) EXPECT_EQ(find(items, tag), nullptr) << tag;
        // The result of find is dereferenced here, so a tag listed as inactive must also be in the
        // offered list of its case.
        for (SInt32 tag : c.inactive) EXPECT_FALSE(find(items, tag)->enabled) << tag;
        // The points appear only with both a list and the Control key; the first case has the key
        // but no list and must not show them.
        if (c.list && c.control) {
            EXPECT_EQ(find(items, 201)->title, "1 3,-4");
            EXPECT_EQ(find(items, 202)->title, "2 -1,2");
        }
    }
}

TEST_F(CellAidMenu, TheAngleSourcesAreOneChoice) {
    OBJ** o = cellAid(0, 0, Rect{0, 0, 80, 80});
    (**o).worldNo = 3;
    setSwitchWord(o, 1);
    // kAidRetry is no angle source. It is set along with one to show that switching sources leaves
    // unrelated flags alone.
    setFlags(o, kAidAngleFromMarks | kAidRetry);
    choose(o, kCellAidMenuAngleCheck);
    EXPECT_EQ(flagsOf(o), kAidAngleFromCheck | kAidRetry) << "the marks' source gives way";
    EXPECT_EQ(switchWord(o), 0) << "the fixed turn goes with a source";
    EXPECT_EQ((**o).worldNo, 3);
    // The same item chosen again clears its own bit: of check and retry only retry remains.
    choose(o, kCellAidMenuAngleCheck);
    EXPECT_EQ(flagsOf(o), UInt32(kAidRetry));
    EXPECT_EQ((**o).worldNo, 0) << "a source switched off takes the lighting world with it";
    // These two items each set a bit of their own, so both end up set together beside the retry
    // bit, unlike the angle sources, which displace one another.
    choose(o, kCellAidMenuFineTuning);
    choose(o, kCellAidMenuTemplate);
    EXPECT_EQ(flagsOf(o), kAidRetry | kAidNoFineTuning | kAidTemplateAlways);
}

TEST_F(CellAidMenu, TheSideItemsReachEveryCellAidOfTheSide) {
    OBJ** mine = cellAid(0, 0, Rect{100, 100, 140, 160});
    OBJ** other = cellAid(5000, 0, Rect{200, 200, 300, 300});
    OBJ** zoomed = cellAid(10000, 0, Rect{400, 400, 500, 500});
    (**zoomed).flags |= kObjFlagZoomed;
    // Has the record but no list, so the on/off item finds no disabled word here and must pass
    // over it, while the copy item can still reach the record and the object's fields.
    OBJ** bare = cellAid(15000, 0, Rect{0, 0, 10, 10}, false);
    OBJ** otherSide = nullptr;
    {
        // newObj places on the current side, so this object goes to side B; the scope ends before
        // the items are chosen on the first side.
        SideScope side(kSideB);
        otherSide = cellAid(0, 0, Rect{0, 0, 50, 50});
    }

    choose(mine, kCellAidMenuSideOnOff);
    for (OBJ** o : {mine, other, zoomed}) EXPECT_EQ(listWord(o, adj::kListDisabled), 1);
    {
        SideScope side(kSideB);
        EXPECT_EQ(listWord(otherSide, adj::kListDisabled), 0) << "the other side keeps its cell aid";
    }
    choose(mine, kCellAidMenuSideOnOff);
    EXPECT_EQ(listWord(other, adj::kListDisabled), 0);

    setFlags(mine, kAidAngleFromMarks | kAidTemplateAlways);
    setSwitchWord(mine, 1);
    (**mine).worldNo = 2;
    // Bit 0x100 lies above the low byte. It must survive the copy, which replaces the low byte
    // alone: 0x100 stays and the two flags of the source object join it.
    setFlags(other, 0x100);
    choose(mine, kCellAidMenuCopyToSide);
    EXPECT_EQ(flagsOf(other), 0x100u | kAidAngleFromMarks | kAidTemplateAlways) << "only the flag byte";
    EXPECT_EQ(switchWord(bare), 1);
    EXPECT_EQ((**bare).worldNo, 2);

    (**other).flags |= kObjFlagNG;
    (**other).ngCode = 54;
    // A value unlike the copied flags, so that savedFlags can be matched to the list as it stood
    // just before the reset.
    setFlags(other, 0x21);
    choose(mine, kCellAidMenuResetSide);
    for (OBJ** o : {mine, other, zoomed}) EXPECT_EQ(cellaid::attachedList(o), nullptr);
    EXPECT_EQ((**other).savedFlags, 0x21) << "the list's flags kept on the object";
    EXPECT_FALSE((**other).flags & kObjFlagNG);
    EXPECT_EQ((**other).ngCode, 0);
    // The source rectangle is 40 high and 60 wide. About the centre (250, 250) that gives 230 to
    // 270 and 220 to 280; for the zoomed object the size becomes 80 by 120 about (450, 450),
    // giving 410 to 490 and 390 to 510.
    EXPECT_EQ((**other).rect, (Rect{230, 220, 270, 280})) << "this one's size about its own centre";
    EXPECT_EQ((**zoomed).rect, (Rect{410, 390, 490, 510})) << "doubled in zoom scale";
    EXPECT_EQ((**mine).rect, (Rect{100, 100, 140, 160}));
    EXPECT_EQ(gMoreMoreSlowCapture, 1);
}

// Each cell is a different situation: 3000 has two rectangles, 6000 already has a cell aid, 9000
// has only a kKindKADO object, and 12000 has one rectangle. Copies are expected at 3000 and 12000
// alone, one per cell however many rectangles it holds.
TEST_F(CellAidMenu, PlacingFillsOnlyTheCellsWithoutCellAid) {
    OBJ** mine = cellAid(0, 0, Rect{10, 10, 50, 50});
    part(kKindRECT, 0, 0, Rect{60, 60, 70, 70});
    OBJ** a = part(kKindRECT, 3000, 0, Rect{1, 1, 5, 5});
    OBJ** last = part(kKindRECT, 3000, 0, Rect{6, 6, 9, 9});
    (**a).blockNo = 1;
    (**last).blockNo = 2;
    (**last).blockFlags = 8;
    (**last).zMovePoint = 777;
    cellAid(6000, 0, Rect{0, 0, 20, 20});
    part(kKindRECT, 6000, 0, Rect{0, 0, 3, 3});
    part(kKindKADO, 9000, 0, Rect{0, 0, 3, 3});
    part(kKindRECT, 12000, 500, Rect{0, 0, 3, 3});
    (**mine).flags |= kObjFlagNG;

    choose(mine, kCellAidMenuPlaceSide);
    std::vector<std::pair<SInt32, SInt32>> placed;
    OBJ** copyAt3000 = nullptr;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if ((**o).kind != kKindCELLA || o == mine) continue;
        // The cell aid at 6000 was there beforehand; it is counted separately below, where a
        // second one would show.
        if ((**o).moveX == 6000) continue;
        placed.emplace_back((**o).moveX, (**o).moveY);
        if ((**o).moveX == 3000) copyAt3000 = o;
        EXPECT_FALSE((**o).flags & kObjFlagNG);
        EXPECT_NE(getUniversalHandle(o, kCellAid2TypeUniversal), nullptr) << "the copy has the record";
        EXPECT_EQ((**o).refCon, 0);
    }
    // Sorted by x and then y, so the comparison does not depend on the order in which the copies
    // entered the object list.
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placed, (std::vector<std::pair<SInt32, SInt32>>{{3000, 0}, {12000, 500}}));
    ASSERT_NE(copyAt3000, nullptr);
    EXPECT_EQ((**copyAt3000).blockNo, 2) << "the cell's last object gives the block";
    EXPECT_EQ((**copyAt3000).blockFlags, 8);
    EXPECT_EQ((**copyAt3000).zMovePoint, 777);
    EXPECT_EQ((**copyAt3000).rect, (**mine).rect);
    long cellAidsAt6000 = 0;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        cellAidsAt6000 += (**o).kind == kKindCELLA && (**o).moveX == 6000;
    EXPECT_EQ(cellAidsAt6000, 1);
    EXPECT_EQ(gMoreMoreSlowCapture, 1);
}

TEST_F(CellAidMenu, TheSwitchesOfTheControlKeyAndTheAngleLimit) {
    OBJ** o = cellAid(0, 0, Rect{0, 0, 40, 40});
    prefs::write<SInt32>(kPrefTurnAngleLimit, 4);
    choose(o, kCellAidMenuWiden);
    EXPECT_EQ(gCellAid2MoreOffset, 48);
    choose(o, kCellAidMenuWiden);
    EXPECT_EQ(gCellAid2MoreOffset, 0);
    choose(o, kCellAidMenuAlternate);
    choose(o, kCellAidMenuMoreMatch);
    // Each of the two items sets one bit of the same word, so 3 shows that the second choice kept
    // the first.
    EXPECT_EQ(prefs::read<UInt32>(kPrefCellAidRetryMode), 3u);
    choose(o, kCellAidMenuCoaxial);
    EXPECT_EQ(prefs::read<UInt32>(kPrefDOALOptions), kCoaxial);
    int opened = 0;
    CellAidMenuJob percent;
    percent.openPercentPanel = [&] { ++opened; };
    choose(o, kCellAidMenuPercent, percent);
    EXPECT_EQ(opened, 1);

    choose(o, kCellAidMenuLimitRelease);
    // Releasing sets the limit to 1.0. Choosing again restores it from the preference, which is
    // stored in hundredths: 4 gives 0.04.
    EXPECT_TRUE(released);
    EXPECT_FLOAT_EQ(getTurn2RightAngleLimit(), 1.0f) << "released: no limit";
    choose(o, kCellAidMenuLimitRelease);
    EXPECT_FALSE(released);
    EXPECT_FLOAT_EQ(getTurn2RightAngleLimit(), 0.04f);

    // The rows run in order on one preference: 7 is stored first, and then 12 and 0, both outside
    // 1 to 9, and an unanswered 3 must each leave that 7 in place.
    struct Typed {
        bool answered;
        long value;
        SInt32 stored;
    } typed[] = {{true, 7, 7}, {true, 12, 7}, {true, 0, 7}, {false, 3, 7}};
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.value);
        CellAidMenuJob job;
        job.optionKey = true;
        long first = 0;
        job.askNumber = [&](long* value, const char* title) {
            first = *value;
            EXPECT_STREQ(title, "limit (1 to 9)");
            *value = t.value;
            return t.answered;
        };
        choose(o, kCellAidMenuLimitRelease, job);
        // The number offered is 5 in each row, although the preference holds 4 before the first
        // row and 7 afterwards.
        EXPECT_EQ(first, 5);
        // With the Option key the item asks for a number and does not toggle the release.
        EXPECT_FALSE(released);
        EXPECT_EQ(prefs::read<SInt32>(kPrefTurnAngleLimit), t.stored);
        EXPECT_FLOAT_EQ(getTurn2RightAngleLimit(), float(t.stored) / 100.0f);
    }
}

} // namespace
} // namespace q7n::params
