// The z-focus flags of a side's objects and the booking checks, on object lists built per case.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/up_down_cam.h"
#include "camera/z_focus.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

constexpr SInt16 kPart = kKindRECT;
// From this value on, add() builds a stamp, so real kinds used in the tables have to stay below
// 1000.
constexpr SInt16 kStampManual = 1000; // pseudo kinds of the tables, turned into z-focus stamps
constexpr SInt16 kStampAuto = 1001;
constexpr SInt16 kStampDisabled = 1002;

// Builds a fresh object list on side A and records alert messages instead of showing them. The
// alert hook answers 1 without looking at the buttons, since the refusals only inform.
class ZFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        gSide = kSideA;
        // Zeroed preferences give each case the same starting point; TearDown frees them and
        // clears the global, so no later test meets a dead handle.
        gPreH = NewHandleClear(kPrefersSize);
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return 1;
        };
    }
    void TearDown() override {
        clearObj();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    // Objects by kind (or pseudo kind) in list order, each in its cell.
    OBJ** add(SInt16 kind, LongPoint cell) {
        OBJ** o = newObj();
        (**o).moveX = cell.h;
        (**o).moveY = cell.v;
        (**o).kind = kind;
        if (kind >= kStampManual) {
            (**o).kind = kKindZFocus;
            obj::set<SInt16>(o, kObjZFocusSubType, kind == kStampAuto ? kZFocusAuto : kZFocusManual);
            // A disabled stamp is a manual one with this byte set, so the checks must look at the
            // byte and not only at the subtype.
            if (kind == kStampDisabled) obj::set<UInt8>(o, kObjZFocusDisabledByte, kObjZFocusDisabled);
        }
        return o;
    }
    static UInt8 flag(OBJ** o) { return obj::get<UInt8>(o, kObjZFocusFlag); }
    static void setFlag(OBJ** o, UInt8 v) { obj::set<UInt8>(o, kObjZFocusFlag, v); }

    TempRoot root;
    hooks::Hooks<ui::AlertHooks>::Scoped alertHooks;
    hooks::Hooks<camera::ZFocusHooks>::Scoped zFocusHooks;
    std::vector<std::string> alerts;
};

// The first enabled stamp in list order decides, whether it stands before or after the part.
// Disabled stamps neither decide nor count as duplicates. A marker in the cell turns autofocus
// into 0 but leaves manual at 1.
TEST_F(ZFocusTest, UpdateAllGivesEachCellTheTypeOfItsFirstEnabledStamp) {
    struct Case {
        const char* name;
        std::vector<SInt16> cell; // kinds in list order; the part checked is kPart
        UInt8 expected;
        // The number of cells with more than one enabled stamp; a disabled one beside an autofocus
        // one gives 0.
        long duplicated;
    } cases[] = {
        {"manual", {kPart, kStampManual}, 1, 0},
        {"autofocus", {kStampAuto, kPart}, 2, 0},
        {"manual then autofocus", {kStampManual, kPart, kStampAuto}, 1, 1},
        {"autofocus then manual", {kStampAuto, kStampManual, kPart}, 2, 1},
        {"autofocus with a marker", {kStampAuto, kKindMarker1, kPart}, 0, 0},
        {"manual with a marker", {kKindMarker3, kStampManual, kPart}, 1, 0},
        {"disabled only", {kStampDisabled, kPart}, 0, 0},
        {"disabled then autofocus", {kStampDisabled, kPart, kStampAuto}, 2, 0},
        {"no stamp", {kPart}, 0, 0},
    };
    for (const Case& c : cases) {
        clearObj();
        OBJ** part = nullptr;
        std::vector<OBJ**> stamps;
        for (SInt16 k : c.cell) {
            OBJ** o = add(k, LongPoint{100, 200});
            if (k == kPart) part = o;
            if (k >= kStampManual) stamps.push_back(o);
        }
        OBJ** elsewhere = add(kPart, LongPoint{100, 300});
        // Old bits are set on purpose: the update has to replace the whole flag, and a part in a
        // cell without a stamp must drop to 0.
        setFlag(part, 0x7);
        setFlag(elsewhere, 0x5);
        for (OBJ** s : stamps) setFlag(s, 0x3);
        EXPECT_EQ(zFocusFlagUpdateAll(0), c.duplicated) << c.name;
        EXPECT_EQ(flag(part), c.expected) << c.name;
        EXPECT_EQ(flag(elsewhere), 0) << c.name;
        for (OBJ** s : stamps) EXPECT_EQ(flag(s), 0) << c.name; // stamps never govern themselves
    }
}

// The two lowest bits hold the type, 0x4 is the marker bit, and the others are carried along. The
// results count the objects touched: here 2, the part and the second stamp, but not the stamp
// passed in.
TEST_F(ZFocusTest, CellUpdatesTouchOnlyTheCellsOtherObjects) {
    const LongPoint cell{1, 1};
    OBJ** stamp = add(kStampAuto, cell);
    OBJ** a = add(kPart, cell);
    OBJ** b = add(kStampManual, cell);
    OBJ** out = add(kPart, LongPoint{2, 2});
    setFlag(a, 0x1 | 0x4 | 0x40);
    setFlag(out, 0x1);

    // Only the type changes, from 0x1 to 0x2; 0x4 and 0x40 stay.
    EXPECT_EQ(zFocusFlagUpdateSetType(stamp, 2), 2);
    EXPECT_EQ(flag(a), 0x2 | 0x4 | 0x40);
    EXPECT_EQ(zFocusFlagUpdateSetMarkerBit(stamp, 0), 2);
    EXPECT_EQ(flag(a), 0x2 | 0x40);
    // The last argument is a bit position, so 7 sets 0x80.
    EXPECT_EQ(zFocusFlagUpdateBit(stamp, 1, 7), 2);
    EXPECT_EQ(flag(a), 0x2 | 0x40 | 0x80);
    EXPECT_EQ(zFocusFlagUpdateSetType(stamp, 0), 2);
    EXPECT_EQ(flag(a), 0x40 | 0x80);
    EXPECT_EQ(flag(out), 0x1);
    EXPECT_EQ(flag(stamp), 0);

    // The stamp's own type, to every other object of its cell (stamps included).
    EXPECT_EQ(zFocusFlagUpdate(stamp), 2);
    EXPECT_EQ(flag(a), 2);
    EXPECT_EQ(flag(b), 2);
    EXPECT_EQ(zFocusFlagUpdate(a), 0); // not a stamp
    EXPECT_EQ(zFocusFlagUpdate(nullptr), 0);
    EXPECT_EQ(zFocusFlagUpdateCell(cell, 1), 1); // stamps keep theirs
    EXPECT_EQ(flag(a), 1);
    EXPECT_EQ(flag(b), 2);
    EXPECT_EQ(setZfocusFlag(a, 2), 2);
    // 9 is no valid type, and the answer is still the 2 set before.
    EXPECT_EQ(setZfocusFlag(a, 9), 2);

    (**b).flags |= kObjFlagHidden;
    EXPECT_EQ(removeZfocusFlag(stamp), 2); // the stamp and the part; the hidden one keeps its flag
    EXPECT_EQ(flag(a), 0);
    EXPECT_EQ(flag(b), 2);
    // All four objects are counted, the hidden one included, unlike in removeZfocusFlag.
    EXPECT_EQ(zFocusFlagDownAll(), 4);
    EXPECT_EQ(flag(b), 0);
}

TEST_F(ZFocusTest, CountAndRefreshOfOneCell) {
    const LongPoint cell{1, 1};
    OBJ** before = add(kPart, cell);
    OBJ** disabled = add(kStampDisabled, cell);
    OBJ** after = add(kPart, cell);
    OBJ** hidden = add(kStampManual, LongPoint{9, 9});
    (**hidden).flags |= kObjFlagHidden;
    // The disabled stamp does not count, while the hidden one in the other cell does: hiding alone
    // does not take a stamp out of this count.
    EXPECT_EQ(dupCheckzFocusCell(cell), 0);
    EXPECT_EQ(dupCheckzFocusCell(LongPoint{9, 9}), 1);

    // No enabled stamp left: the part before the first stamp is cleared, the ones after take its type.
    setFlag(before, 0x5);
    setFlag(after, 0x4);
    // The disabled stamp is manual, so the part after it gains the type bit, 0x4 becoming 0x5. The
    // marker bit survives, because only the type is set.
    EXPECT_EQ(zFocusFlagUpdateCellAuto(cell), 1);
    EXPECT_EQ(flag(before), 0);
    EXPECT_EQ(flag(after), 0x5);
    // An enabled stamp still there: nothing is done.
    obj::set<UInt8>(disabled, kObjZFocusDisabledByte, 0);
    setFlag(before, 0x7);
    EXPECT_EQ(zFocusFlagUpdateCellAuto(cell), 0);
    EXPECT_EQ(flag(before), 0x7);
}

TEST_F(ZFocusTest, BookingChecksRefuseWithTheirTexts) {
    const LongPoint here{50, 60}, there{70, 80};
    // The checks take the target cell from this hook and not from the object being placed, which
    // has no position of its own here.
    camera::zFocusHooks().gNowScreenPoint = [&] { return here; };
    const char* zBlock = "Because zBlock has already existed, it can't be put.";
    const char* zStamp = "Because zFocusStamp has already existed, it can't be put.";
    const char* marker = "Because MarkerCell , it can't be put.";
    const char* badMark = "Because BadBlock Stamp exists. , it can't be put.";
    const char* sideCheck = "Because Side Recognition Stamp exists, it can't be put.";
    enum Check { ZfSta, ZfSta2, Brevander, Special, Marker };
    struct Case {
        const char* name;
        std::vector<std::pair<SInt16, LongPoint>> side; // kind, cell; a kind of -100: a zBlock part
        SInt16 placed;
        Check check;
        // For the stamp check, mode 0 concerns z-focus stamps only and mode 1 any object. Mode 3
        // still refuses on a zBlock part but lets a stamp already in the cell pass.
        short mode;
        // A bit mask: 1 looks for a zBlock part anywhere on the side, 4 for an autofocus stamp in
        // the target cell. A manual stamp does not trigger 4.
        short checks;        // BookingZfocusSta2 only
        const char* refusal; // null: allowed
    } cases[] = {
        {"zBlock anywhere", {{-100, there}}, kStampAuto, ZfSta, 3, 0, zBlock},
        {"stamp in the cell", {{kStampManual, here}}, kStampAuto, ZfSta, 0, 0, zStamp},
        {"stamp in the cell, mode 3", {{kStampManual, here}}, kStampAuto, ZfSta, 3, 0, nullptr},
        {"stamp elsewhere", {{kStampManual, there}}, kStampAuto, ZfSta, 0, 0, nullptr},
        {"mode 0, not a stamp", {{-100, there}}, kPart, ZfSta, 0, 0, nullptr},
        {"mode 1, any object", {{-100, there}}, kPart, ZfSta, 1, 0, zBlock},
        {"first conflict wins", {{kStampAuto, here}, {-100, there}}, kStampAuto, ZfSta, 1, 0, zStamp},
        {"zBlock rule", {{-100, there}}, kStampManual, Brevander, 0, 0, zBlock},
        {"zBlock rule, part", {{-100, there}}, kPart, Brevander, 0, 0, nullptr},
        {"marker, autofocus", {{kKindMarker2, here}}, kStampAuto, Special, 3, 0, marker},
        {"marker, manual mode 3", {{kKindMarker2, here}}, kStampManual, Special, 3, 0, nullptr},
        {"bad mark", {{kKindBADM, here}}, kStampAuto, Special, 1, 0, badMark},
        {"side check", {{129, here}}, kPart, Special, 1, 0, sideCheck},
        {"side check elsewhere", {{128, there}}, kPart, Special, 1, 0, nullptr},
        {"marker rule", {{kKindMarker1, here}}, kStampAuto, Marker, 1, 0, marker},
        {"hidden marker", {{-103, here}}, kStampAuto, Marker, 1, 0, nullptr},
        {"autofocus stamp only", {{kStampManual, here}}, kKindBADM, ZfSta2, 0, 4, nullptr},
        {"autofocus stamp", {{kStampAuto, here}}, kKindBADM, ZfSta2, 0, 4, "Bad Mark Stamp can't be put"},
        {"zBlock bit", {{-100, there}}, kKindBADM, ZfSta2, 0, 1, zBlock},
        {"empty side", {}, kStampAuto, ZfSta, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        clearObj();
        for (const auto& [kind, cell] : c.side) {
            // -100 becomes an ordinary part marked as a zBlock, and -103 a hidden marker, which
            // must not block the cell.
            OBJ** o = add(kind == -100 ? kPart : kind == -103 ? SInt16(kKindMarker1) : kind, cell);
            if (kind == -100) (**o).blockFlags = kObjBlockSpecial;
            if (kind == -103) (**o).flags |= kObjFlagHidden;
        }
        // The object being placed is not in the list yet.
        OBJ** placed = nullptr;
        {
            OBJ** head = nullptr;
            // Its own list head keeps the object off the side, or an autofocus stamp would find
            // itself as a conflict. clearObj does not reach it, so it is disposed of by hand at
            // the end of the pass.
            placed = newObj(&head);
            (**placed).kind = c.placed >= kStampManual ? SInt16(kKindZFocus) : c.placed;
            obj::set<SInt16>(placed, kObjZFocusSubType, c.placed == kStampAuto ? kZFocusAuto : kZFocusManual);
        }
        alerts.clear();
        short r = 0;
        switch (c.check) {
        case ZfSta:
            r = BookingZfocusSta(placed, c.mode);
            break;
        case ZfSta2:
            // The text for an autofocus conflict comes from the caller, while a zBlock conflict
            // shows its fixed text.
            r = BookingZfocusSta2(placed, 1, c.checks, 0,
                                  c.refusal == zBlock ? "" : "Bad Mark Stamp can't be put");
            break;
        case Brevander:
            r = BookingBrevanderBlock(placed, c.mode);
            break;
        case Special:
            r = BookingSpecialCell(placed, c.mode);
            break;
        case Marker:
            r = BookingMarkerCell(placed, c.mode);
            break;
        }
        // 1 means the object may be placed, 0 that it was refused.
        EXPECT_EQ(r, c.refusal ? 0 : 1) << c.name;
        if (c.refusal) {
            ASSERT_EQ(alerts.size(), 1u) << c.name;
            EXPECT_EQ(alerts[0], c.refusal) << c.name;
        } else {
            EXPECT_TRUE(alerts.empty()) << c.name;
        }
        DisposeHandle(reinterpret_cast<Handle>(placed));
    }
}

TEST_F(ZFocusTest, SilentRefusalsAndNullObjects) {
    add(kPart, LongPoint{0, 0});
    (**getHeadObj()).blockFlags = kObjBlockSpecial;
    OBJ** stamp = add(kStampAuto, LongPoint{3, 3});
    // Mode 2 refuses like the others but without an alert; for the second check a 0 as its second
    // argument does the same.
    EXPECT_EQ(BookingZfocusSta(stamp, 2), 0);
    EXPECT_EQ(BookingZfocusSta2(stamp, 0, 1, 1), 0);
    EXPECT_TRUE(alerts.empty());
    // Without an object there is nothing to refuse, so both checks allow it, even with a zBlock
    // part on the side.
    EXPECT_EQ(BookingZfocusSta(nullptr, 1), 1);
    EXPECT_EQ(BookingSpecialCell(nullptr, 1), 1);
}

} // namespace
} // namespace q7n::test
