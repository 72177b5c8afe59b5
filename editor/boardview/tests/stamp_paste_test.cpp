// Stamps placed on the board and replaced: the cursor's turn, group stamps with a lost member, the
// paste points of replacements (grouped objects, zoom changes), the refusals of a replacement, a
// paste outside the TV picture, and the group edit that replaces the other instances of a group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "camera/live_hooks.h"
#include "checks/measure/length_links.h"
#include "checks/measure/length_measure.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/stamp_paste.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "files/model_variation.h"
#include "inspection/board_view_port.h"
#include "inspection/judge/group_checks.h"
#include "inspection/tests/scoped_live_view.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/group_forming.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/message_strings.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/sound.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

class StampPasteTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        prefs::write<SInt32>(kPrefSeparatorChar, SInt32('/'));
        gSide = kSideA;
        gNowScreenTrue = 0;
        gStampLock = 0;
        gNoCheckArea = 0;
        gPutNewScreen = 0;
        gShowStampPastePreview = 1;
        stampAngle = 0;
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
        registerStampPaste();
    }
    void TearDown() override {
        stampAngle = 0;
        gNowScreenTrue = 0;
        gPutNewScreen = 0;
        gShowStampPastePreview = 1;
        gNowStampObj = nullptr;
        findStampName_clearTable();
        BoardViewTest::TearDown();
    }

    static void setName(OBJ** o, const std::string& name) {
        disposeDataHandle(o);
        Handle h = NewHandleClear(long(name.size()) + 1);
        std::memcpy(*h, name.c_str(), name.size() + 1);
        (**o).dataHandle = HandleToId(h);
    }
    // A stamp of the stamp side with a w x h frame at the origin.
    OBJ** stamp(short number, short w, short h, const char* name = nullptr) {
        SideScope side(kSideStamp);
        OBJ** s = newObj();
        (**s).stampNo = number;
        (**s).rect = Rect{0, 0, h, w};
        setName(s, name ? name : "LIB/S" + std::to_string(number));
        return s;
    }
    // An object of side A using a stamp.
    static OBJ** placed(short stampNo, Rect frame) {
        SideScope side(kSideA);
        OBJ** o = newObj();
        (**o).stampNo = stampNo;
        (**o).rect = frame;
        return o;
    }
    // A group record of the entries (stamp number, frame relative to the group's centre).
    static UniObj** groupRecord(SInt16 group, const std::vector<std::pair<SInt32, Rect>>& entries,
                                Rect bounds) {
        const long n = long(entries.size());
        auto** g = reinterpret_cast<UniObj**>(NewHandleClear(group::bareSize(n)));
        (**g).type = kGroupTypeUniversal;
        (**g).version = 1;
        uni::put32(g, group::kNumber, UInt32(group));
        uni::put32(g, group::kCount, UInt32(n));
        setGroupRectOf(g, bounds);
        for (long i = 0; i < n; ++i) {
            setGroupEntryStamp(g, i, entries[std::size_t(i)].first);
            setGroupEntryRect(g, i, entries[std::size_t(i)].second);
        }
        return g;
    }
    static std::vector<OBJ**> visibleOf(long side) {
        std::vector<OBJ**> out;
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o))
            if (!((**o).flags & kObjFlagHidden)) out.push_back(o);
        return out;
    }
    // A rectangle's integer centre as (v, h).
    static std::pair<int, int> centreOf(Rect r) {
        const Point c = Rect2Center(&r);
        return {c.v, c.h};
    }
    static DoublePoint exactCentre(OBJ** o) {
        const Rect r = (**o).rect;
        const int w = r.right - r.left, h = r.bottom - r.top;
        return DoublePoint{(r.top + r.bottom) * 0.5 + (h % 2 == 0 ? 0.5 : 0.0),
                           (r.left + r.right) * 0.5 + (w % 2 == 0 ? 0.5 : 0.0)};
    }

    int beeps = 0;
    RecordingPresenter alerts;
    hooks::Hooks<SoundHooks>::Scoped keptSound;
    ScopedLiveView keptZoom{tv, 0};
    hooks::Hooks<inspection::BoardViewPort>::Scoped keptPort;
    hooks::Hooks<model::StampCursorHooks>::Scoped keptCursor;
    hooks::Hooks<model::ObjectEditHooks>::Scoped keptEdit;
    hooks::Hooks<camera::LiveOverlayHooks>::Scoped keptOverlays;
};

// Cursor value 1 is a quarter turn shown as 90 degrees and turned by -90 (270); larger values are
// degrees, turned by 360 minus the value. A rotated rectangle shows the turn in its angle.
TEST_F(StampPasteTest, TheCursorAngleTurnsThePastedStamp) {
    struct Case {
        short cursor;
        SInt16 angle;
    };
    for (const Case c : {Case{0, 0}, Case{1, 270}, Case{3, 90}, Case{45, 315}}) {
        OBJ** s = stamp(short(10 + c.cursor), 40, 20);
        (**s).kind = kKindPOLY;
        (**s).poly = obj::toId(rectanglePolygon(Rect{0, 0, 20, 40}));
        (**s).rollRectFlag = 1;
        (**s).rect2 = (**s).rect;
        stampAngle = c.cursor;
        OBJ** o = StampPaste(s, DoublePoint{240, 320});
        ASSERT_NE(o, nullptr) << c.cursor;
        EXPECT_EQ((**o).rollAngle, c.angle) << c.cursor;
        EXPECT_EQ((**o).changeBits, 0);
        EXPECT_EQ(gSelObj, o) << "the paste preview selects it";
    }
}

TEST_F(StampPasteTest, APasteOutsideTheFieldBeepsAndMakesNothing) {
    OBJ** s = stamp(3, 40, 20);
    // Half of the frame would leave the TV picture at its left edge.
    EXPECT_EQ(StampPaste(s, DoublePoint{240, 10}), nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(getHeadObjSide(kSideA), nullptr);
    // 3 pixels inside the edge is inside.
    EXPECT_NE(StampPaste(s, DoublePoint{240, 23}), nullptr);
    EXPECT_EQ(beeps, 1);
    // Seen through StampPastes: a view paste outside answers none and clears the new-picture mark.
    gPutNewScreen = 1;
    EXPECT_EQ(StampPastes(s, DoublePoint{240, 630}, true), nullptr);
    EXPECT_EQ(gPutNewScreen, 0);
    EXPECT_EQ(beeps, 1) << "a single stamp outside a view without a shown field is refused silently";
    // With the area check off the paste goes outside.
    gNoCheckArea = 1;
    EXPECT_NE(StampPaste(s, DoublePoint{240, 10}), nullptr);
}

// Group 7 with three members; the stamp of the first member is gone.
TEST_F(StampPasteTest, AGroupStampWithADeletedMemberPastesTheOthers) {
    const std::vector<std::pair<SInt32, Rect>> entries = {
        {41, Rect{-10, -60, 10, -20}}, {42, Rect{-10, -10, 10, 10}}, {43, Rect{-10, 20, 10, 60}}};
    const Rect bounds{-10, -60, 10, 60};
    OBJ** group = stamp(40, 120, 20, "GP_7/>R.0");
    (**group).groupNo = 7;
    addUniversalHandleTypes(group, groupRecord(7, entries, bounds));
    for (short number : {short(42), short(43)}) {
        OBJ** member = stamp(number, number == 42 ? 20 : 40, 20);
        (**member).groupNo = 7;
        addUniversalHandleTypes(member, groupRecord(7, entries, bounds));
    }
    OBJ** first = StampPastes(group, DoublePoint{240, 320}, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ((**first).stampNo, 42);
    const std::vector<OBJ**> made = visibleOf(kSideA);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0], first);
    EXPECT_EQ((**made[1]).stampNo, 43);
    // Each lands on the group point plus its entry's centre.
    const double targets[2] = {320, 360};
    for (std::size_t i = 0; i < made.size(); ++i) {
        EXPECT_NEAR(exactCentre(made[i]).h, targets[i], 0.5) << i;
        EXPECT_NEAR(exactCentre(made[i]).v, 240, 0.5) << i;
        EXPECT_EQ((**made[i]).groupNo, 7);
        EXPECT_EQ((**made[i]).groupSubNo, (**first).groupSubNo) << "one instance";
    }
}

TEST_F(StampPasteTest, CanReplaceStampRefusesTheSameStampAndTheSameGroup) {
    struct Case {
        SInt16 objStamp, objGroup, stampNo, stampGroup;
        short refusal; // 0: accepted
    };
    const Case cases[] = {
        {5, 1, 5, 2, 65}, // one stamp in different groups
        {5, 3, 6, 3, 66},
        {5, 0, 6, 0, 0},
        {5, 3, 6, 4, 0},
    };
    for (const Case& c : cases) {
        OBJ** o = placed(c.objStamp, Rect{100, 100, 120, 140});
        (**o).groupNo = c.objGroup;
        OBJ** s = stamp(c.stampNo, 20, 20);
        (**s).groupNo = c.stampGroup;
        short refused = 0;
        try {
            CanReplaceStamp(o, s);
        } catch (const StampReplaceRefused& r) {
            refused = r.index();
            const std::string text = getCStrings(128, r.index());
            EXPECT_EQ(std::string(r.what()), text);
            ASSERT_EQ(r.pascal()[0], text.size());
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.pascal()) + 1, text.size()), text);
        }
        EXPECT_EQ(refused, c.refusal)
            << c.objStamp << "/" << c.objGroup << " " << c.stampNo << "/" << c.stampGroup;
        SideScope a(kSideA);
        disposeObj(o);
        SideScope st(kSideStamp);
        disposeObj(s);
    }
}

// The object of stamp 10 is the first member of an instance of group 5 with a member of stamp 11;
// the replacement is centred on the union of both frames and takes the place of both.
TEST_F(StampPasteTest, ReplacingAGroupedObjectPastesAtTheCentreOfItsMembersUnion) {
    OBJ** a = placed(10, Rect{100, 100, 120, 140});
    OBJ** b = placed(11, Rect{100, 160, 130, 200});
    for (OBJ** m : {a, b}) {
        (**m).groupNo = 5;
        (**m).groupSubNo = 1;
        (**m).moveX = 1234;
        (**m).moveY = 567;
        (**m).blockNo = 2;
    }
    {
        SideScope side(kSideA);
        UniObj** g = NewGroupObjHandle(a, 5);
        ASSERT_NE(g, nullptr);
        addUniversalHandleTypes(a, g);
        addUniversalHandleTypes(b, uni::duplicateAttachment(g));
    }
    ASSERT_TRUE(setBeginningDay(a));
    ASSERT_TRUE(setObjName(a, "R1"));
    OBJ** lone = placed(11, Rect{300, 300, 320, 320}); // another stamp's object stays
    OBJ** s = stamp(20, 20, 10);

    doReplaceStamp(a, s);
    EXPECT_EQ(gStampLock, 0);
    EXPECT_EQ(gNowScreenTrue, 1);
    EXPECT_TRUE(alerts.messages.empty()) << alerts.messages.front();
    const std::vector<OBJ**> now = visibleOf(kSideA);
    ASSERT_EQ(now.size(), 2u) << "both members go, the lone object stays";
    EXPECT_EQ(now[0], lone);
    OBJ** made = now[1];
    EXPECT_EQ((**made).stampNo, 20);
    // The union {100, 100, 130, 200} has the exact centre (150.5, 115.5).
    EXPECT_EQ((**made).rect, (Rect{110, 140, 120, 160}));
    EXPECT_EQ(SInt32((**made).moveX), 1234);
    EXPECT_EQ(SInt32((**made).moveY), 567);
    EXPECT_EQ((**made).blockNo, 2);
    char name[32] = {};
    ASSERT_TRUE(getObjName(made, name));
    EXPECT_STREQ(name, "R1");
    EXPECT_EQ(gSelObj, nullptr);
}

// The links of a replaced object move to its replacement; a replacement that cannot be linked
// drops them at both ends.
TEST_F(StampPasteTest, TheReplacementTakesOverTheLengthMeasurementLinks) {
    OBJ** f = placed(30, Rect{100, 100, 120, 140});
    OBJ** t = placed(40, Rect{200, 300, 220, 340});
    SideScope side(kSideA);
    files::addObjectId(f);
    files::addObjectId(t);
    addParamToObj(f, *measure::makeSettingEntry(measure::objIdOf(t), {}).dict());
    addParamToObj(t, *measure::makeResultEntry(measure::objIdOf(f)).dict());
    auto names = [](OBJ** o, const measure::ObjIdBytes& partner) {
        const plist::Array entries = arrayFromObj(o);
        return std::any_of(entries.begin(), entries.end(),
                           [&](const plist::Value& e) { return measure::entryObjId(e) == partner; });
    };
    const measure::ObjIdBytes oldId = measure::objIdOf(t);

    doReplaceStamp(t, stamp(41, 20, 10));
    std::vector<OBJ**> now = visibleOf(kSideA);
    ASSERT_EQ(now.size(), 2u);
    OBJ** made = now[0] == f ? now[1] : now[0];
    EXPECT_EQ((**made).stampNo, 41);
    EXPECT_TRUE(names(f, measure::objIdOf(made)));
    EXPECT_TRUE(names(made, measure::objIdOf(f)));
    EXPECT_FALSE(names(f, oldId)) << "nothing names the replaced object";

    OBJ** gap = stamp(42, 20, 10);
    (**gap).kind = kKindICGAP;
    doReplaceStamp(made, gap);
    now = visibleOf(kSideA);
    ASSERT_EQ(now.size(), 2u);
    for (OBJ** o : now) EXPECT_FALSE(hasLengthMeasureData(o)) << (**o).stampNo;
}

// An object frame centred 20 pixels right of and 10 below the TV centre (320, 240).
TEST_F(StampPasteTest, AZoomChangeConvertsTheFrameBeforeTheReplacementIsPasted) {
    struct Case {
        bool objectZoomed, stampZoomed;
        std::pair<int, int> centre; // of the replacement, (v, h)
    };
    const Case cases[] = {
        {false, false, std::pair{250, 340}},
        {false, true, std::pair{260, 360}}, // twice as far from the TV centre
        {true, false, std::pair{245, 330}}, // half as far
    };
    for (const Case& c : cases) {
        OBJ** o = placed(30, Rect{240, 320, 260, 360});
        if (c.objectZoomed) (**o).flags |= kObjFlagZoomed;
        OBJ** s = stamp(31, 20, 10);
        if (c.stampZoomed) (**s).flags |= kObjFlagZoomed;
        doReplaceStamp(o, s);
        const std::vector<OBJ**> now = visibleOf(kSideA);
        ASSERT_EQ(now.size(), 1u);
        EXPECT_EQ(centreOf((**now[0]).rect), c.centre) << c.objectZoomed << c.stampZoomed;
        SideScope a(kSideA);
        disposeObj(now[0]);
        SideScope st(kSideStamp);
        disposeObj(s);
    }
}

TEST_F(StampPasteTest, AFailedReplacementIsToldOnceAndLeavesTheObject) {
    OBJ** first = placed(30, Rect{200, 300, 220, 340});
    OBJ** second = placed(30, Rect{300, 300, 320, 340});
    // A stamp larger than the TV picture cannot be pasted anywhere.
    OBJ** s = stamp(31, 700, 500);
    doReplaceStamp(first, s);
    const std::vector<OBJ**> now = visibleOf(kSideA);
    EXPECT_EQ(now, (std::vector<OBJ**>{first, second}));
    EXPECT_EQ(alerts.messages.size(), 1u);
}

TEST_F(StampPasteTest, TheFilledSlotsReachTheBoardView) {
    OBJ** s = stamp(3, 40, 20);
    OBJ** o = inspection::boardViewPort().StampPastes(s, DoublePoint{240, 320}, true);
    ASSERT_NE(o, nullptr);
    OBJ** p = hooks::Hooks<model::ObjectEditHooks>::get().shapePaste(s, DoublePoint{240, 700}, 0);
    ASSERT_NE(p, nullptr) << "a model paste places at object coordinates, outside allowed";
    EXPECT_EQ(centreOf((**p).rect), std::pair(240, 700));
    gNowScreenTrue = 0;
    PushPopStampStatic(2, 1);
    EXPECT_EQ(gShowStampPastePreview, 0);
    gNowScreenTrue = 0;
    PushPopStampStatic(0, 0);
    EXPECT_EQ(gShowStampPastePreview, 1);
}

TEST_F(StampPasteTest, SelAndUpdateDropFrameShowsTheFirstPictureOfTheObject) {
    OBJ** o = placed(3, Rect{100, 100, 120, 140});
    int refreshes = 0;
    q7n::test::BoardDisplayRecorder boardDisplay;
    boardDisplay.onUpdateDropFrame = [&](bool) { ++refreshes; };
    ScopedValue<SInt16> keptPicture(gSelPicNum, SInt16(2));
    const short changes = upeddata;
    selAndUpdateDropFrame(o);
    EXPECT_EQ(gSelObj, o);
    EXPECT_TRUE((**o).flags & kObjFlagSelected);
    EXPECT_EQ(gSelPicNum, 0) << "the first picture";
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(upeddata, short(changes + 1));
}

TEST_F(StampPasteTest, MakeStampFrameOutlinesEveryMemberOnTheTvCentre) {
    EXPECT_EQ(MakeStampFrame(nullptr), nullptr);
    // Without a main window the outline is recorded in the current port.
    PixelWorld world(tv);
    const q7n::qd::SavedPort saved;
    SetPort(world.w);
    OBJ** s = stamp(3, 40, 20);
    RgnHandle one = MakeStampFrame(s);
    ASSERT_NE(one, nullptr);
    Rect box{};
    GetRegionBounds(one, &box);
    EXPECT_EQ(box, (Rect{230, 300, 250, 340}));
    DisposeRgn(one);

    const std::vector<std::pair<SInt32, Rect>> entries = {{42, Rect{-10, -60, 10, -20}},
                                                          {43, Rect{-5, 20, 5, 60}}};
    OBJ** group = stamp(40, 120, 20);
    (**group).groupNo = 7;
    addUniversalHandleTypes(group, groupRecord(7, entries, Rect{-10, -60, 10, 60}));
    RgnHandle both = MakeStampFrame(group);
    ASSERT_NE(both, nullptr);
    GetRegionBounds(both, &box);
    EXPECT_EQ(box, (Rect{230, 260, 250, 380}));
    DisposeRgn(both);
}

// Group 1 of two members (stamps "LIB/R" and "LIB/C") and a second instance of it 100 pixels to the
// right; the first instance's second member is moved and the edit closed.
TEST_F(StampPasteTest, TheGroupEditReplacesTheOtherInstances) {
    stamp(1, 10, 10, "LIB/R");
    stamp(2, 10, 10, "LIB/C");
    std::vector<OBJ**> edited = {placed(1, Rect{100, 100, 110, 110}), placed(2, Rect{100, 120, 110, 130})};
    for (OBJ** o : edited) (**o).flags |= kObjFlagSelected;
    ASSERT_EQ(doGrouping(), 1);
    for (OBJ** o : edited) (**o).flags &= ~kObjFlagSelected;
    std::vector<OBJ**> other;
    for (OBJ** m : edited) {
        SideScope side(kSideA);
        OBJ** c = newObj();
        ASSERT_TRUE(copyObj(m, c));
        (**c).groupSubNo = 9;
        OffsetRect(&(**c).rect, 100, 0);
        other.push_back(c);
    }
    (**edited[1]).rect = Rect{100, 140, 110, 150};

    ASSERT_EQ(::ModifyGroup2(edited[0]), 2);
    const std::string failedNote = getCStrings(129, 62);
    for (const std::string& m : alerts.messages) EXPECT_EQ(m.find(failedNote), std::string::npos) << m;
    // Two instances of group 2 remain, both of the edited shape (50 wide): the edited one and the
    // replacement at the old instance's centre.
    std::map<SInt16, Rect> instances;
    for (OBJ** o : visibleOf(kSideA)) {
        EXPECT_EQ((**o).groupNo, 2);
        auto [at, isNew] = instances.try_emplace((**o).groupSubNo, (**o).rect);
        if (!isNew) UnionRect(&at->second, &(**o).rect, &at->second);
    }
    std::vector<std::pair<int, int>> centres;
    for (const auto& [sub, u] : instances) {
        EXPECT_EQ(u.right - u.left, 50) << sub;
        centres.push_back(centreOf(u));
    }
    std::sort(centres.begin(), centres.end());
    EXPECT_EQ(centres, (std::vector<std::pair<int, int>>{{105, 125}, {105, 215}}));
}

} // namespace
} // namespace q7n::test
