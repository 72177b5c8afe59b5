// The length-measurement links kept whole: which objects can be linked, the one way entries are
// added, and the upkeep when objects are deleted, replaced or duplicated (through the array
// duplication itself), checked from both ends of every link.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "checks/measure/length_links.h"
#include "checks/measure/length_measure.h"
#include "files/model_variation.h"
#include "model/objects/dup_array.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "model/settings/tests/cleared_preferences.h"
#include "model/stamps/main_mode.h"
#include "platform/cocoa/small_controls.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using measure::LMSetting;

class LengthLinks : public StoreTest {
protected:
    OBJ** placed(Rect r, SInt16 kind = kKindRECT) {
        OBJ** o = newObj();
        (**o).rect = r;
        (**o).kind = kind;
        return o;
    }
    // A link made as the editor makes it: the setting on the fiducial, the result on the target.
    static void link(OBJ** fiducial, OBJ** target, float distanceX = 1.0f) {
        files::addObjectId(fiducial);
        files::addObjectId(target);
        LMSetting s;
        s.distanceX = distanceX;
        addParamToObj(fiducial, *measure::makeSettingEntry(measure::objIdOf(target), s).dict());
        addParamToObj(target, *measure::makeResultEntry(measure::objIdOf(fiducial)).dict());
    }
    // How many entries of the type o holds that name partner.
    static int naming(OBJ** o, int type, OBJ** partner) {
        const measure::ObjIdBytes id = measure::objIdOf(partner);
        const plist::Array entries = arrayFromObj(o);
        return int(std::count_if(entries.begin(), entries.end(), [&](const plist::Value& e) {
            return measure::entryDataType(e) == type && measure::entryObjId(e) == id;
        }));
    }
    static int settings(OBJ** f, OBJ** t) { return naming(f, measure::kLMSettingEntry, t); }
    static int results(OBJ** t, OBJ** f) { return naming(t, measure::kLMResultEntry, f); }
    static bool linked(OBJ** f, OBJ** t) { return settings(f, t) == 1 && results(t, f) == 1; }

    hooks::Hooks<measure::LengthLinkHooks>::Scoped keepLinks_;
};

TEST_F(LengthLinks, WhichObjectsCanBeLinked) {
    struct Case {
        SInt16 kind;
        SInt16 packCode;
        bool canLink;
    };
    const Case cases[] = {
        {kKindRECT, 0, true}, {1, 0, true},         {2, 0, true},          {3, 0, true},
        {4, 0, true},         {5, 0, false},        {10, 0, false},        {131, 0, false},
        {-1, 0, false},       {kKindPACK, 0, true}, {kKindPACK, 1, false}, {kKindPACK, -1, false},
    };
    for (const Case& c : cases) {
        OBJ** o = placed(Rect{10, 10, 30, 30}, c.kind);
        obj::set<SInt16>(o, kObjPackCode, c.packCode);
        EXPECT_EQ(bool(isLengthMeasureTargetType(o)), c.canLink) << c.kind << " / " << c.packCode;
        EXPECT_EQ(bool(isLengthMeasureTarget(o)), c.canLink) << c.kind << " / " << c.packCode;
    }
    EXPECT_FALSE(isLengthMeasureTargetType(nullptr));
    EXPECT_FALSE(isLengthMeasureTarget(nullptr));

    // A fiducial can still be given a fiducial of its own; a target cannot take a second one.
    OBJ** f = placed(Rect{0, 0, 20, 20});
    OBJ** t = placed(Rect{40, 40, 60, 60});
    link(f, t);
    EXPECT_TRUE(isLengthMeasureTarget(f));
    EXPECT_FALSE(isLengthMeasureTarget(t));
    EXPECT_TRUE(isLengthMeasureTargetType(t));
}

TEST_F(LengthLinks, LinkEditModeCountsOnlyInTheMainWindowsPlainMode) {
    ScopedValue<SInt32> savedMode{gMainMode, 0};
    SInt32& mode = gMainMode;
    EXPECT_FALSE(isLinkEditMode()) << "off at start";
    setLinkEditMode(true);
    EXPECT_TRUE(isLinkEditMode());
    mode = 3;
    EXPECT_FALSE(isLinkEditMode());
    EXPECT_TRUE(isLinkEdit) << "the switch itself stays on";
    mode = 0;
    EXPECT_TRUE(isLinkEditMode());
    setLinkEditMode(false);
    EXPECT_FALSE(isLinkEditMode());
}

TEST_F(LengthLinks, AddingReplacesOnlyTheSameKindOfEntryForTheSamePartner) {
    OBJ** a = placed(Rect{0, 0, 20, 20});
    OBJ** b = placed(Rect{40, 40, 60, 60});
    OBJ** c = placed(Rect{80, 80, 90, 90});
    link(a, b, 1.0f);
    link(a, b, 2.5f); // edited again: still one setting and one result
    EXPECT_TRUE(linked(a, b));
    ASSERT_EQ(arrayFromObj(a).size(), 1u);
    EXPECT_FLOAT_EQ(measure::settingFromEntry(arrayFromObj(a)[0]).distanceX, 2.5f);

    // Each the fiducial of the other: a setting and a result naming the same partner both stay.
    link(b, a);
    EXPECT_TRUE(linked(a, b));
    EXPECT_TRUE(linked(b, a));
    EXPECT_EQ(arrayFromObj(a).size(), 2u);

    link(a, c);
    EXPECT_TRUE(linked(a, c));
    EXPECT_EQ(settings(a, b), 1);
    EXPECT_EQ(arrayFromObj(a).size(), 3u);
}

TEST_F(LengthLinks, DeletingAnObjectRemovesEveryEntryNamingIt) {
    OBJ** f = placed(Rect{0, 0, 20, 20});
    OBJ** t1 = placed(Rect{40, 0, 60, 20});
    OBJ** t2 = placed(Rect{80, 0, 100, 20});
    OBJ** t3 = placed(Rect{120, 0, 140, 20});
    link(f, t1);
    link(f, t2);
    link(t1, t3);
    link(t2, f);                    // both ways
    (**t2).flags |= kObjFlagHidden; // a hidden partner (a cut kept for undo) is reached too

    LengthMeasure_RejectData(f);
    EXPECT_FALSE(hasLengthMeasureData(f));
    EXPECT_EQ(results(t1, f), 0);
    EXPECT_TRUE(linked(t1, t3)) << "links not involving the deleted object stay";
    EXPECT_FALSE(hasLengthMeasureData(t2)) << "nothing left: no empty attachment";

    // Deleting a target takes the fiducial's setting for it.
    LengthMeasure_RejectData(t3);
    EXPECT_FALSE(hasLengthMeasureData(t1));
    EXPECT_FALSE(hasLengthMeasureData(t3));

    LengthMeasure_RejectData(nullptr);
    LengthMeasure_RejectData(f); // nothing left to remove
}

TEST_F(LengthLinks, ReplacementTakesOverTheLinksOfBothEnds) {
    OBJ** f = placed(Rect{0, 0, 20, 20});
    OBJ** t = placed(Rect{40, 0, 60, 20});
    OBJ** u = placed(Rect{80, 0, 100, 20});
    OBJ** w = placed(Rect{120, 0, 140, 20});
    link(f, t);
    link(t, f); // f and t each the other's fiducial
    link(t, u);
    OBJ** n = placed(Rect{40, 0, 60, 20}, 1);
    link(n, w); // the replacement's own links go
    const plist::Array before = arrayFromObj(t);

    LengthMeasure_ReplaceObject(t, n);
    EXPECT_TRUE(linked(f, n));
    EXPECT_TRUE(linked(n, f));
    EXPECT_TRUE(linked(n, u));
    EXPECT_EQ(settings(f, t) + results(f, t) + results(u, t), 0) << "nothing names the old object";
    EXPECT_EQ(arrayFromObj(n), before) << "the entries move unchanged";
    EXPECT_FALSE(hasLengthMeasureData(w));

    // A kind that cannot be linked drops the links on both sides.
    OBJ** plain = placed(Rect{40, 0, 60, 20}, 10);
    LengthMeasure_ReplaceObject(n, plain);
    EXPECT_FALSE(hasLengthMeasureData(n));
    EXPECT_FALSE(hasLengthMeasureData(plain));
    EXPECT_FALSE(hasLengthMeasureData(f));
    EXPECT_FALSE(hasLengthMeasureData(u));
}

class LinkedArrays : public LengthLinks {
protected:
    void SetUp() override {
        LengthLinks::SetUp();
        auto& h = model::dupHooks();
        h.selection = [this] { return selected; };
        // As the application wires the duplication to the links.
        h.appendDuplicateLM = [](OBJ** from, OBJ** copy, long cell) {
            appendDuplicateLMObject(from, copy, cell);
        };
        h.renumberDuplicateLM = [] { renumberingDuplicateLMObject(); };
        ::tvRect = Rect{0, 0, 480, 640};
    }
    q7n::test::ScopedResolution resolution{1000}; // a board unit a pixel
    // The object of the side whose rectangle starts at (top, left); null for none or several.
    static OBJ** at(short top, short left) {
        OBJ** found = nullptr;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            if ((**o).rect.top != top || (**o).rect.left != left) continue;
            if (found) return nullptr;
            found = o;
        }
        return found;
    }

    std::vector<OBJ**> selected;
    hooks::Hooks<model::DupHooks>::Scoped keepDup_;
    q7n::test::ScopedValue<Rect> keepControls_{::tvRect, ::tvRect};
};

TEST_F(LinkedArrays, EachCopyPairGetsItsOwnLinkAndLinksLeavingTheCellAreDropped) {
    OBJ** outside = placed(Rect{300, 300, 320, 320});
    OBJ** f = placed(Rect{100, 100, 120, 120});
    OBJ** t = placed(Rect{100, 140, 120, 160});
    link(f, t);
    link(outside, f); // f is also a target of an object that is not copied
    selected = {f, t};
    ASSERT_EQ(dupArrayObjSub(2, 0.0, 0.3, nullptr, 1), 1);

    // Copy k lies 30 k pixels below its source.
    OBJ** f1 = at(130, 100);
    OBJ** f2 = at(160, 100);
    OBJ** t1 = at(130, 140);
    OBJ** t2 = at(160, 140);
    for (OBJ** c : {f1, f2, t1, t2}) {
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(files::hasObjectId(c));
    }
    EXPECT_NE(measure::objIdOf(f1), measure::objIdOf(f2));
    EXPECT_TRUE(linked(f1, t1));
    EXPECT_TRUE(linked(f2, t2));
    EXPECT_EQ(settings(f1, t2) + settings(f2, t1), 0) << "no link across cells";
    EXPECT_EQ(arrayFromObj(f1).size(), 1u) << "the link to the object outside the cell is dropped";
    EXPECT_EQ(arrayFromObj(t1).size(), 1u);
    // The sources keep theirs.
    EXPECT_TRUE(linked(f, t));
    EXPECT_TRUE(linked(outside, f));
    EXPECT_EQ(settings(f, t1) + results(outside, f1), 0);

    // The target alone: its copies have nothing left to link to.
    selected = {t};
    ASSERT_EQ(dupArrayObjSub(1, 0.3, 0.0, nullptr, 1), 1);
    OBJ** alone = at(100, 170);
    ASSERT_NE(alone, nullptr);
    EXPECT_FALSE(hasLengthMeasureData(alone));
    EXPECT_TRUE(linked(f, t));
}

TEST_F(LengthLinks, RenumberingLeavesCellsBelowOneAndEndsTheOperation) {
    OBJ** f = placed(Rect{0, 0, 20, 20});
    OBJ** t = placed(Rect{40, 0, 60, 20});
    link(f, t);
    renumberingDuplicateLMObject(); // no operation running: nothing to do

    // Copies as the duplicating operation leaves them: the source's attachment, no id.
    OBJ** fc = placed(Rect{0, 40, 20, 60});
    OBJ** tc = placed(Rect{40, 40, 60, 60});
    ASSERT_TRUE(setArrayToObj(fc, arrayFromObj(f)));
    ASSERT_TRUE(setArrayToObj(tc, arrayFromObj(t)));
    OBJ** plain = placed(Rect{80, 40, 100, 60});
    appendDuplicateLMObject(placed(Rect{0, 0, 5, 5}), plain, 1); // a source without links: not kept
    EXPECT_FALSE(files::hasObjectId(plain));
    appendDuplicateLMObject(f, fc, 0);
    appendDuplicateLMObject(t, tc, 0);
    EXPECT_TRUE(files::hasObjectId(fc));
    renumberingDuplicateLMObject();
    EXPECT_EQ(settings(fc, t), 1) << "cell 0 is not renumbered";
    EXPECT_EQ(results(tc, f), 1);

    // The pair list went with the renumbering: a later one finds nothing of it.
    LengthMeasure_RejectData(fc);
    LengthMeasure_RejectData(tc);
    renumberingDuplicateLMObject();
    EXPECT_TRUE(linked(f, t));
}

} // namespace
} // namespace q7n::test
