// Forming groups from the selection, the refusals, and dissolving an instance.
#include <string>
#include <vector>

#include "model/objects/group_hooks.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/test_support.h"

namespace {

using q7n::test::StampTest;

// Gives the tests a maker of selected objects and a reader of the stamp side, so a test can set up
// a selection, call doGrouping and compare the names it left behind.
class Grouping : public StampTest {
protected:
    // A selected object of side A.
    OBJ** selected(SInt16 kind, Rect r, short stamp = 0) {
        OBJ** o = placed(kSideA, stamp, kind);
        (**o).rect = r;
        (**o).flags |= kObjFlagSelected;
        return o;
    }
    // Keeps the list order of the stamp side, so comparing the result with a vector checks the
    // order in which the group stamps were made as well as their names. A group without stamps
    // gives an empty vector.
    static std::vector<std::string> groupStampNamesOnStampSide(SInt16 group) {
        std::vector<std::string> names;
        for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s))
            if ((**s).groupNo == group) names.push_back(nameText(s));
        return names;
    }
};

TEST_F(Grouping, ARectangleAnOvalAndAPolygonBecomeGroupSeven) {
    // The new group takes the number after gGroupID, so 6 here gives 7, which then shows up both
    // as the return value and in the GP_7 folder of the names.
    gGroupID = 6;
    OBJ** rect = selected(kKindRECT, Rect{0, 0, 10, 10});
    placed(kSideA, 0, kKindRECT); // not selected, between the members
    OBJ** oval = selected(kKindOVAL, Rect{20, 0, 30, 10});
    OBJ** poly = selected(kKindPOLY, Rect{0, 20, 10, 30});
    ASSERT_EQ(doGrouping(), 7);
    EXPECT_EQ(groupStampNamesOnStampSide(7),
              (std::vector<std::string>{"GP_7//Rect.0", "GP_7//Oval.1", "GP_7//Poly.2"}));
    // The members are one run, each with its own copy of the record naming its group stamp.
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    SideScope side(kSideA);
    // The unselected rectangle stood between the first two members, yet a run from rect to poly
    // must hold exactly 3 objects. Grouping therefore has to bring the members together in the
    // list, in their old order.
    EXPECT_EQ(GetGroupObj(rect, &first, &last), 3);
    EXPECT_EQ(first, rect);
    EXPECT_EQ(last, poly);
    long i = 0;
    for (OBJ** m : {rect, oval, poly}) {
        SCOPED_TRACE(i);
        UniObj** g = getGroupRecord(m);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(groupMemberCount(g), 3);
        OBJ** stamp = getShapeObj2((**m).stampNo);
        ASSERT_NE(stamp, nullptr);
        EXPECT_EQ((**stamp).groupFlags, kGroupStamp);
        // Entry i belongs to the i-th member of the run: 0 is the rectangle, 1 the oval, 2 the
        // polygon. The member's own stampNo and the entry in its record must name the same stamp.
        EXPECT_EQ(groupEntryStamp(g, i), (**m).stampNo);
        EXPECT_EQ((**m).groupSubNo, 0);
        ++i;
    }
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s))
        EXPECT_NE(getGroupRecord(s), nullptr);
}

TEST_F(Grouping, SourceStampsAndTakenFoldersNameTheGroupStamps) {
    gGroupID = 6;
    stamp(1, "LIB/R0603");
    // This stamp already occupies the folder GP_7, so the group stamps go into GP_7+ while the
    // group number stays 7. The rectangle comes from stamp 1 and is named after the last part of
    // LIB/R0603; the oval has no source stamp and is named after its kind.
    stamp(2, "GP_7/Other");
    selected(kKindRECT, Rect{0, 0, 10, 10}, 1);
    selected(kKindOVAL, Rect{20, 0, 30, 10});
    ASSERT_EQ(doGrouping(), 7);
    EXPECT_EQ(groupStampNamesOnStampSide(7), (std::vector<std::string>{"GP_7+/>R0603.0", "GP_7+//Oval.1"}));
    OBJ** made = findStampName("GP_7+/>R0603.0");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ((**made).srcStampNo, 1);
}

TEST_F(Grouping, RefusalsChangeNothing) {
    struct Case {
        const char* what;
        short item;
        const char* text;
    } cases[] = {
        {"one object", kRefuseTooFew, "two or more"},
        {"one whole instance", kRefuseOneInstance, "already form one group"},
        {"two instances", kRefuseSeveralInstances, "more than one group"},
        {"mixed gain sets", kRefuseMixedGainSets, "gain and lighting"},
        {"mixed zoom", kRefuseMixedZoom, "zoomed and unzoomed"},
        {"an open instance", kRefuseOpenInstance, "open for editing"},
        {"a pack and one object", kRefuseTooFew, "two or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one test body, so the objects and messages of the round before must go
        // first; otherwise the counts of one alert and no stamps would not speak for this case
        // alone.
        q7n::model::resetProgramState();
        presenter.messages.clear();
        // A string, because comparing the const char pointers with == would compare addresses and
        // not text.
        const std::string what = c.what;
        OBJ** a = selected(kKindRECT, Rect{0, 0, 10, 10});
        OBJ** b = selected(kKindRECT, Rect{0, 20, 10, 30});
        // Two plain selected rectangles could be grouped, and the lines from here on spoil that in
        // one way per case. A pack beside one object gets the same "two or more" text as a lone
        // object, so the pack does not count as a member.
        if (what == "one object") (**b).flags &= ~kObjFlagSelected;
        if (what == "a pack and one object") (**b).kind = kKindPACK;
        if (what == "one whole instance" || what == "two instances" || what == "an open instance") {
            (**a).groupNo = (**b).groupNo = 3;
            // An instance is told by groupNo together with groupSubNo: with both objects in group
            // 3, a differing sub number is enough to make them two instances.
            if (what == "two instances") (**b).groupSubNo = 1;
            if (what == "an open instance") {
                (**a).groupFlags = kGroupOpen;
                selected(kKindRECT, Rect{0, 40, 10, 50});
            }
        }
        if (what == "mixed gain sets") (**b).gainSet = 2;
        if (what == "mixed zoom") (**b).flags |= kObjFlagZoomed;
        // A refusal must not use up a group number, so the counter is compared as well as the
        // result.
        const SInt16 before = gGroupID;
        EXPECT_EQ(doGrouping(), 0);
        EXPECT_EQ(gGroupID, before);
        EXPECT_EQ(alerts(c.text), 1) << (presenter.messages.empty() ? "" : presenter.messages.front());
        EXPECT_EQ(countObj(kSideStamp), 0);
    }
}

TEST_F(Grouping, DissolvingLeavesUngroupedObjectsAndTheGroupStamps) {
    OBJ** a = selected(kKindRECT, Rect{0, 0, 10, 10});
    OBJ** b = selected(kKindOVAL, Rect{20, 0, 30, 10});
    OBJ** c = selected(kKindPOLY, Rect{0, 20, 10, 30});
    const short group = doGrouping();
    ASSERT_NE(group, 0);
    SideScope side(kSideA);
    // Passing the middle member is enough to dissolve the whole instance; the objects before and
    // after it lose their numbers and records too.
    doUnGroup(b);
    for (OBJ** m : {a, b, c}) {
        EXPECT_EQ((**m).groupNo, 0);
        EXPECT_EQ((**m).stampNo, 0);
        EXPECT_EQ((**m).srcStampNo, 0);
        EXPECT_EQ(getGroupRecord(m), nullptr);
    }
    // The first call leaves three objects on the undo side, one per member. The count is taken
    // again after the second call, where an unchanged 3 shows that an ungrouped object is left
    // alone.
    EXPECT_EQ(countObj(kSideUndo), 3);
    EXPECT_EQ(groupStampNamesOnStampSide(group).size(), 3u);
    doUnGroup(a); // no longer grouped: nothing happens
    EXPECT_EQ(countObj(kSideUndo), 3);
}

// Adding a rectangle to a group placed twice, the second instance turned by 90 degrees: the
// board view's paste is scripted to put a copy of the stamp centred at the asked point.
TEST_F(Grouping, AnAddedObjectJoinsEveryInstanceAtItsTurnedPlace) {
    q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::Scoped restore;
    struct Paste {
        DoublePoint where;
        short rotation;
    };
    std::vector<Paste> pastes;
    // Records the request and builds a rectangle around the asked point from the stamp's half
    // height and half width. A 10 by 10 stamp at (25, 25) gives {20, 20, 30, 30}. The rotation is
    // recorded but not applied to the rectangle.
    q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get().shapePaste = [&](OBJ** stamp, DoublePoint where,
                                                                           short rotation) -> OBJ** {
        pastes.push_back({where, rotation});
        OBJ** o = newObj();
        const Rect r = (**stamp).rect;
        const double hh = (r.bottom - r.top) / 2.0, hw = (r.right - r.left) / 2.0;
        (**o).rect =
            Rect{SInt16(where.v - hh), SInt16(where.h - hw), SInt16(where.v + hh), SInt16(where.h + hw)};
        (**o).stampNo = (**stamp).stampNo;
        (**o).kind = (**stamp).kind;
        (**o).undoMark = 3;
        return o;
    };
    OBJ** a1 = selected(kKindRECT, Rect{0, 0, 10, 20});
    OBJ** a2 = selected(kKindRECT, Rect{0, 30, 10, 50});
    const short group = doGrouping();
    ASSERT_NE(group, 0);
    // The second instance: the same members turned by 90 degrees about (100, 100).
    OBJ** b1 = placed(kSideA, (**a1).stampNo);
    OBJ** b2 = placed(kSideA, (**a2).stampNo);
    (**b1).rect = Rect{75, 95, 95, 105};
    (**b2).rect = Rect{105, 95, 125, 105};
    for (OBJ** b : {b1, b2}) {
        (**b).groupNo = group;
        (**b).groupSubNo = 1;
        // Each member of the second instance gets its own copy of the record before the angle is
        // written, so the 90 does not reach the first instance.
        copyUniversalHandleType(a1, b, kGroupTypeUniversal);
        q7n::uni::put32(getGroupRecord(b), q7n::group::kAngle, 90);
    }
    for (OBJ** o : {a1, a2}) (**o).flags &= ~kObjFlagSelected;
    (**a1).flags |= kObjFlagSelected;
    OBJ** added = selected(kKindRECT, Rect{20, 20, 30, 30});
    SideScope side(kSideA);
    // One member selected together with an ungrouped object means adding to that group. The 0 says
    // that no new group was made, not that nothing happened: the pastes below show the work done.
    EXPECT_EQ(doGrouping(), 0);

    ASSERT_EQ(pastes.size(), 2u);
    EXPECT_DOUBLE_EQ(pastes[0].where.v, 25);
    EXPECT_DOUBLE_EQ(pastes[0].where.h, 25);
    // The first instance has its middle at v 5, h 25, and the added object lies 20 below it, at v
    // 25. The second instance has its middle at (100, 100); a turn of 90 carries "below" to
    // "left", hence v 100 and h 80. The paste gets the angle as 360 - 90 = 270.
    EXPECT_DOUBLE_EQ(pastes[1].where.v, 100);
    EXPECT_DOUBLE_EQ(pastes[1].where.h, 80);
    EXPECT_EQ(pastes[1].rotation, 270);
    // The added object itself is gone; each instance is one run of three with three entries.
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) EXPECT_NE(o, added);
    for (OBJ** m : {a1, b1}) {
        OBJ** first = nullptr;
        OBJ** last = nullptr;
        EXPECT_EQ(GetGroupObj(m, &first, &last), 3);
        for (OBJ** o = first; o; o = q7n::obj::next(o)) {
            EXPECT_EQ(groupMemberCount(getGroupRecord(o)), 3);
            EXPECT_EQ(groupEntryState(getGroupRecord(o), 2), 0);
            // The list may go on after the run, so the walk has to stop at the last member and not
            // at the end of the list.
            if (o == last) break;
        }
    }
    EXPECT_EQ(groupAngleOf(getGroupRecord(b2)), 90);
    EXPECT_EQ(groupStampNamesOnStampSide(group).size(), 3u);
    EXPECT_TRUE((**a1).flags & kObjFlagSelected);
}

// Making the group stamps suspends the palette and shows the busy cursor once more than 180
// ticks have passed since it began; the normal cursor comes back at the end.
class BusyGrouping : public Grouping {
protected:
    // The system cursor is loaded once and kept, as a resource is: before the handle count starts.
    void SetUp() override {
        GetCursor(watchCursor);
        Grouping::SetUp();
    }
};

TEST_F(BusyGrouping, TheBusyCursorShowsAfterThreeSeconds) {
    struct Case {
        int ticksPerStamp;
        bool busy;
    } cases[] = {{181, true}, {90, false}}; // two stamps: 181 at the first, 180 in all
    for (const Case& c : cases) {
        q7n::test::FakeClock clock;
        q7n::hooks::Hooks<q7n::model::GroupHooks>::Scoped restore;
        q7n::hooks::Hooks<q7n::model::StampPaletteHooks>::Scoped paletteRestore;
        std::vector<short> palette;
        q7n::model::groupHooks().stampPalletUpDate = [&](short on) { palette.push_back(on); };
        // Each stamp made reloads the editing tools' palette, which takes its time.
        auto& tools = q7n::hooks::Hooks<q7n::model::StampPaletteHooks>::get();
        tools.exists = [] { return true; };
        tools.loadStamp = [&] {
            // A tick is a sixtieth of a second: 181 ticks become 3,016,666 microseconds and 90
            // become 1,500,000, so two stamps of the second case take exactly three seconds, which
            // is not more than the limit.
            clock.advanceMicros(std::int64_t(c.ticksPerStamp) * 1'000'000 / 60);
            return short(1);
        };
        std::vector<short> cursors;
        q7n::input::inputState().reset();
        q7n::input::inputState().setHooks(
            q7n::input::InputHooks{[&](short n) { cursors.push_back(n); }, {}, {}});
        selected(kKindRECT, Rect{0, 0, 10, 10});
        selected(kKindOVAL, Rect{20, 0, 30, 10});
        EXPECT_NE(doGrouping(), 0);
        q7n::input::inputState().reset();
        EXPECT_EQ(palette, (std::vector<short>{0, 1}));
        // The normal cursor, 0, is set at the end even when the busy one was not shown, and the
        // palette is switched off and on once in both cases.
        const std::vector<short> expected =
            c.busy ? std::vector<short>{watchCursor, 0} : std::vector<short>{0};
        EXPECT_EQ(cursors, expected) << c.ticksPerStamp;
        SideScope side(kSideA);
        // The state is not reset between the rounds, so these objects are deselected to keep them
        // out of the next round's selection.
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) (**o).flags &= ~kObjFlagSelected;
    }
}

} // namespace
