// The covering object judged at every IC lead, with recording doubles of its judgement and of the
// lead-gap object's point store; a fillet object judged part by part of its mask on a generated
// field.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "checks/matching/boardview_port.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/fillet/fillet_hooks.h"
#include "inspection/fillet/fillet_judge.h"
#include "inspection/fillet/fillet_leads.h"
#include "inspection/fillet/short_points.h"
#include "inspection/judge/dispatch.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "model/stamps/pack_judge.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace q7n::test {
namespace {

constexpr UInt32 kNG = 1u << 3;

class FilletLeadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::resetProgramState();
        Rect bounds{0, 0, 480, 640};
        ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        inspection::judgeHooks().checkObjOneInWorld = [this](WindowRef, GWorldPtr, OBJ** o) {
            judgedAt.push_back((**o).rect);
            (**o).inspectTime = 100;
            if (std::find(ngTops.begin(), ngTops.end(), (**o).rect.top) != ngTops.end()) (**o).flags |= kNG;
            return Boolean(true);
        };
    }
    void TearDown() override {
        model::resetProgramState();
        DisposeGWorld(world);
        gleadRectList = savedLeads;
        gleadCount = savedLeadCount;
    }
    // The fillet judgement of the lead-gap object over the leads the last lead-gap check found.
    Boolean check() {
        gleadRectList = leads.empty() ? nullptr : leads.data();
        gleadCount = long(leads.size());
        return CheckIncudeFilletObj(nullptr, world, gap);
    }
    // The point records the judgement stored in the lead-gap object.
    std::vector<inspection::fillet::LegShortInfo> points() const {
        Handle list = obj::pointMem(gap);
        std::vector<inspection::fillet::LegShortInfo> out;
        if (!list) return out;
        out.resize(std::size_t(GetHandleSize(list)) / sizeof(inspection::fillet::LegShortInfo));
        std::memcpy(out.data(), *list, out.size() * sizeof(inspection::fillet::LegShortInfo));
        return out;
    }
    OBJ** add(SInt16 kind, Rect r, SInt32 x = 5) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = r;
        (**o).moveX = x;
        (**o).moveY = 9;
        return o;
    }
    // A lead-gap object 20 wide and 200 high with a covering object on its first lead.
    void tallGap() {
        gap = add(kKindICGAP, Rect{100, 300, 300, 320});
        cover = add(kKindRECT, Rect{100, 302, 110, 318});
        (**cover).picNum = 1;
        for (short i = 0; i < 10; ++i)
            leads.push_back(Rect{short(100 + 20 * i), 301, short(110 + 20 * i), 319});
    }

    GWorldPtr world = nullptr;
    OBJ** gap = nullptr;
    OBJ** cover = nullptr;
    std::vector<Rect> leads;
    std::vector<Rect> judgedAt;
    std::vector<short> ngTops;
    Rect* savedLeads = gleadRectList;
    long savedLeadCount = gleadCount;
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<inspection::fillet::FilletHooks>::Scoped filletScope;
};

TEST_F(FilletLeadsTest, CoveringObjectOfTheField) {
    gap = add(kKindICGAP, Rect{100, 100, 200, 140});
    add(kKindRECT, Rect{90, 90, 220, 130});      // taller than the lead-gap object
    add(kKindRECT, Rect{110, 110, 120, 130}, 6); // another field
    OBJ** hidden = add(kKindRECT, Rect{110, 110, 120, 130});
    (**hidden).flags |= kObjFlagHidden;
    add(kKindICGAP, Rect{110, 110, 120, 130}); // another lead-gap object
    OBJ** zoomed = add(kKindRECT, Rect{110, 110, 120, 130});
    (**zoomed).flags |= 1u << 20;
    add(kKindRECT, Rect{300, 300, 310, 310}); // does not meet it
    OBJ** c = add(kKindOVAL, Rect{150, 105, 160, 135});
    OBJ** pack = reinterpret_cast<OBJ**>(1);
    EXPECT_EQ(CheckIncudeFilletRect(gap, &pack), c);
    EXPECT_EQ(pack, nullptr);
    EXPECT_TRUE((**c).flags & (1u << 27));

    (**gap).gainSet = 2;
    EXPECT_EQ(CheckIncudeFilletRect(gap, nullptr), nullptr) << "lit by a gain set: no covering object";
}

TEST_F(FilletLeadsTest, NoLeadsLeavesCoveringObjectGoodWithTimeZero) {
    tallGap();
    leads.clear();
    (**cover).flags |= kNG;
    (**cover).ngCode = 4;
    EXPECT_TRUE(check());
    EXPECT_FALSE((**cover).flags & kNG);
    EXPECT_EQ((**cover).ngCode, 0);
    EXPECT_EQ(SInt32{(**cover).inspectTime}, 0);
    EXPECT_EQ((**cover).inspected, 1);
    EXPECT_EQ(UInt32{(**gap).flags}, 1u << 28);
    EXPECT_EQ((**gap).ngCode, 0);
    EXPECT_TRUE(points().empty());
}

TEST_F(FilletLeadsTest, TenLeadsTwoNG) {
    struct Case {
        bool gapWasNG;
        SInt16 code;
    };
    for (const Case& c : {Case{false, 19}, Case{true, 27}}) {
        model::resetProgramState();
        leads.clear();
        judgedAt.clear();
        tallGap();
        if (c.gapWasNG) (**gap).flags |= kNG;
        ngTops = {140, 220};
        EXPECT_TRUE(check());
        EXPECT_EQ((**gap).ngCode, c.code);
        EXPECT_TRUE((**gap).flags & kNG);
        EXPECT_TRUE((**cover).flags & kNG);
        int ng = 0, good = 0;
        for (const inspection::fillet::LegShortInfo& p : points()) {
            ng += p.type == 4;
            good += p.type == 8;
            EXPECT_EQ(p.obj, cover);
        }
        EXPECT_EQ(ng, 2);
        EXPECT_EQ(good, 8);
        EXPECT_EQ(SInt32{(**cover).inspectTime}, 100) << "the mean over the leads";
        EXPECT_EQ((**cover).rect.top, 100) << "put back after the leads";
    }
}

// A tall lead-gap object moves its covering object only vertically, a wide one only horizontally.
TEST_F(FilletLeadsTest, CoveringObjectFollowsOnlyTheLongerSide) {
    tallGap();
    EXPECT_TRUE(check());
    ASSERT_EQ(judgedAt.size(), 10u);
    for (std::size_t i = 0; i < judgedAt.size(); ++i) {
        EXPECT_EQ(judgedAt[i].left, 302) << i;
        EXPECT_EQ(judgedAt[i].right, 318) << i;
        EXPECT_EQ(judgedAt[i].top, short(100 + 20 * i)) << i;
    }

    model::resetProgramState();
    judgedAt.clear();
    gap = add(kKindICGAP, Rect{100, 100, 120, 300});
    cover = add(kKindRECT, Rect{102, 100, 118, 110});
    (**cover).picNum = 1;
    leads = {Rect{101, 150, 119, 160}, Rect{}, Rect{101, 250, 119, 260}};
    EXPECT_TRUE(check());
    ASSERT_EQ(judgedAt.size(), 2u) << "an empty rectangle is a gap in the list";
    EXPECT_EQ(judgedAt[0].left, 150);
    EXPECT_EQ(judgedAt[1].left, 250);
    EXPECT_EQ(judgedAt[1].top, 102);
    EXPECT_EQ(judgedAt[1].bottom, 118);
}

TEST_F(FilletLeadsTest, PointThatCannotBeStoredEndsTheCheck) {
    tallGap();
    // a point list locked where it lies cannot grow
    Handle full = NewHandleClear(sizeof(inspection::fillet::LegShortInfo));
    ASSERT_NE(full, nullptr);
    HLock(full);
    obj::setField(gap, kObjShortPoints, full);
    EXPECT_FALSE(check());
    EXPECT_EQ(judgedAt.size(), 1u);
    EXPECT_EQ((**cover).rect.top, 100);
    EXPECT_TRUE((**gap).flags & (1u << 28));
}

// A fillet object with a mask is judged part by part of its mask, each part by the fillet
// judgement against the part cut from the object's picture: a change inside one part makes the
// object NG (once, code 19), a change between the parts is not looked at.
TEST_F(FilletLeadsTest, MaskPartsAreJudgedOneByOne) {
    ClearedPreferenceRecord preferences;
    if (!gDCellPtr) iniDiffCell();
    prefs::write<SInt32>(8, 1);  // passes
    prefs::write<SInt32>(28, 5); // NG-cell margin
    const Rect frame{10, 10, 60, 90};
    const Rect blobs[3] = {{12, 12, 20, 30}, {30, 40, 40, 50}, {45, 12, 58, 88}};
    // Red slopes across a dark board, bright as red (the same everywhere when taught).
    const auto paint = [&](const Rect& r, int red) {
        PixMapHandle pm = GetGWorldPixMap(world);
        for (short v = r.top; v < r.bottom; ++v)
            for (short h = r.left; h < r.right; ++h) {
                auto* p = reinterpret_cast<UInt8*>((**pm).baseAddr + v * (**pm).rowBytes) + h * 4;
                p[0] = 0;
                p[1] = UInt8(red * (1 + (h % 8)) / 8);
                p[2] = p[3] = UInt8((h / 2 + v / 3) % 2 ? 90 : 20);
            }
    };
    struct Case {
        const char* what;
        Rect changed; // painted without red after teaching; empty: nothing
        bool expectNG;
    };
    const Case cases[] = {
        {"as taught", Rect{}, false},
        {"the second part changed", blobs[1], true},
        {"the third part changed", blobs[2], true},
        {"between the parts", Rect{22, 60, 28, 80}, false},
    };
    for (const Case& c : cases) {
        model::resetProgramState();
        paint(frame, 255);
        OBJ** o = add(kKindRGN, frame);
        (**o).flags |= kObjFlagFillet | (1u << 30);
        PicHandle taught = GWorld2PicHandle(world, &frame);
        ASSERT_NE(taught, nullptr);
        obj::setPicSlot(o, 0, taught);
        (**o).picNum = 1;
        RgnHandle mask = NewRgn();
        RgnHandle blob = NewRgn();
        for (const Rect& b : blobs) {
            RectRgn(blob, &b);
            UnionRgn(mask, blob, mask);
        }
        DisposeRgn(blob);
        (**o).maskRgn = obj::toId(mask);
        if (c.changed.bottom > c.changed.top) paint(c.changed, 0);

        disposeErrPic(o);
        EXPECT_TRUE(MaskObjToEachFrame(nullptr, world, o)) << c.what;
        EXPECT_EQ(((**o).flags & kNG) != 0, c.expectNG) << c.what;
        EXPECT_EQ((**o).ngCode, c.expectNG ? 19 : 0) << c.what;
        // Its own NG picture (an NG part registers its own).
        EXPECT_EQ((**o).errPic != 0, c.expectNG) << c.what;
        EXPECT_EQ((**o).inspected, 1) << c.what;
    }
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

// A covering object taught in a neighbouring field is brought into its lead-gap object's field:
// at most one per lead-gap object, never one already there, and the references are cleared first.
TEST_F(FilletLeadsTest, NeighbouringCoveringObjectIsBroughtIntoTheField) {
    hooks::Hooks<model::DupHooks>::Scoped dupScope;
    ClearedPreferenceRecord preferences;
    prefs::write<SInt32>(kPrefResolution, 100); // ten board units a pixel
    GWorldPtr savedFrame = gVDWorld;
    gVDWorld = world; // 640 x 480: the window is 6,400 by 4,800 board units each way

    gap = add(kKindICGAP, Rect{100, 100, 300, 120}, 1000);
    (**gap).flags |= 1u << 7;
    OBJ** here = add(kKindRECT, Rect{150, 104, 160, 116}, 1000);
    OBJ** first = add(kKindRECT, Rect{150, 154, 160, 166}, 1500); // 50 px right of the gap object
    OBJ** second = add(kKindRECT, Rect{150, 154, 160, 166}, 1500);
    OBJ** far = add(kKindRECT, Rect{150, 754, 160, 766}, 7500);
    (**far).refCon = 7; // left over from an earlier pass
    EXPECT_EQ(ICLeadInFilletAdjust(), 1);
    EXPECT_EQ(SInt32{(**far).refCon}, 0);
    EXPECT_EQ((**first).rect.left, 104);
    EXPECT_EQ(SInt32{(**first).moveX}, 1000);
    EXPECT_EQ(SInt32{(**first).refCon}, -1);
    EXPECT_EQ((**second).rect.left, 154);
    EXPECT_EQ((**here).rect.left, 104);
    EXPECT_EQ(SInt32{(**far).moveX}, 7500);

    (**gap).flags |= 1u << 28; // its inclusion check done: nothing more to bring
    EXPECT_EQ(ICLeadInFilletAdjust(), 0);
    gVDWorld = savedFrame;
}

} // namespace
} // namespace q7n::test
