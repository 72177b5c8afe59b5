// Repairs after loading: false masks and their rescue, polygon rotation flags, the picture check,
// IC lead gap recovery, group name joins, object centres, folder characters, the parts-code
// renaming and the version-up steps by version.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "files/stamp_identity.h"
#include "files/tests/program_fixture.h"
#include "model/imaging_access.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_cache.h"
#include "model/objects/platform_access.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "model/turns/obj_turns.h"
#include "platform/system/property_list.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/cell_list.h"

namespace q7n::test {
namespace {

// The fixture writes record fields straight into the objects, so a test can put a program into a
// state that only a damaged or old file would produce, and then run one repair over it. The
// preference handle and the configuration table are globals that the repairs read, so both are set
// up afresh for each test.
class Repair : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        gPreH = NewHandleClear(kPrefersSize);
        // The separator has to be written after the record exists. Names such as "F:G:AB12-C" in
        // the tests below are folders and a last name parted by this colon.
        q7n::prefs::write<SInt32>(kPrefSeparatorChar, ':');
        // The table is a global that outlives a test, and the version-up tests leave step bits and
        // words in it. The sizeof covers the whole table only as long as myConfig is an array; for
        // a pointer it would clear just the first few bytes.
        std::memset(myConfig, 0, sizeof myConfig);
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        // The pointer is cleared as well as the handle disposed, because a fixture like
        // RecentFilesTest makes its own record only when it finds gPreH null.
        gPreH = nullptr;
        ProgramTest::TearDown();
    }

    // newObj takes no side, so the scope makes the wanted one current around the call. Rect lists
    // top, left, bottom, right: the default frame is 60 wide and 40 high, which matters wherever a
    // mask is turned only for frames of crossed proportions.
    static OBJ** add(long side, SInt16 kind, SInt16 stamp, Rect r = Rect{10, 20, 50, 80}) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).stampNo = stamp;
        (**o).rect = r;
        return o;
    }
    // The name goes in with its terminator, so the handle is one byte longer than the text.
    // Repairs that rename a stamp must keep that, and the folder character test checks the handle
    // size for it.
    static OBJ** addStamp(const char* name, SInt16 number, SInt16 kind = kKindRECT) {
        OBJ** st = add(kSideStamp, kind, number);
        Handle h = NewHandle(long(std::strlen(name) + 1));
        std::memcpy(*h, name, std::strlen(name) + 1);
        (**st).dataHandle = HandleToId(h);
        return st;
    }
    static std::string name(OBJ** o) { return *obj::dataHandle(o); }
    // Only the region is attached; the kind stays as the caller chose it. A test can therefore
    // build a stamp of kind RECT that still has a mask to give.
    static void giveMask(OBJ** o, Rect r) {
        (**o).maskRgn = HandleToId(reinterpret_cast<Handle>(rect2rgn_mm(&r)));
    }
    static Rect maskBounds(OBJ** o) {
        Rect b{};
        GetRegionBounds_mm(obj::maskRgn(o), &b);
        return b;
    }
};

// ---- False masks --------------------------------------------------------------------------------

struct FalseMaskCase {
    // Also becomes the test's name through the generator below, so two cases must still differ
    // once their spaces are turned into underscores.
    const char* what;
    short side;
    // The mask length that was read just before the bytes in next. It is handed to falseMask
    // separately and is not part of the test file.
    std::uint32_t length;
    std::vector<std::uint8_t> next; // the bytes after the length word
    // Both the value returned and the distance the reader has moved on; 0 means the bytes are left
    // for the region to be read from them.
    long skipped;
    SInt16 kindAfter; // from RGN
};

// Repair already derives from the test base class, so only the parameter interface is added.
// TestWithParam would bring in that base a second time.
class FalseMask : public Repair, public ::testing::WithParamInterface<FalseMaskCase> {};

TEST_P(FalseMask, SkipsOnlyWhatTheRuleNames) {
    const FalseMaskCase& c = GetParam();
    std::vector<std::uint8_t> bytes = c.next;
    // Padding with a non-zero byte lets the look-ahead find enough data, while a test for zeros
    // that ran past the ten bytes would meet 0xEE.
    bytes.resize(24, 0xEE);
    FSSpec spec = writeFile("mask", bytes, 0);
    short ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    OBJ** o = add(c.side, kKindRGN, 7);
    files::ProgramReader in(ref);
    EXPECT_EQ(files::falseMask(o, in, c.length, c.side), c.skipped);
    EXPECT_EQ(in.position(), c.skipped) << "the test reads ahead without consuming";
    // The plus makes a temporary value, so the macro binds its reference to that and not to the
    // field inside the record.
    EXPECT_EQ(+(**o).kind, c.kindAfter);
    FSClose(ref);
}

const std::vector<std::uint8_t> kTenZeros(10, 0);

// Ten bytes is the length of a plain rectangular region: a size word of 10 and four edges, as in
// the real region case. For a board object, bytes 1 to 4 reading 00 00 00 64 are the number 100,
// so skipping one byte puts the reader at the start of that length word; byte 0 may hold anything,
// here 0x55. A stamp is matched by another rule, which takes 5 there and refuses 0xFF. Ten zeros
// are skipped whole, but not when the length says 11.
INSTANTIATE_TEST_SUITE_P(
    Cases, FalseMask,
    ::testing::Values(
        // A board object's information-record length word shifted by one byte.
        FalseMaskCase{"A 00 00 00 00 64", kSideA, 10, {0, 0, 0, 0, 0x64, 1, 2, 3, 4, 5}, 1, kKindRECT},
        FalseMaskCase{"B xx 00 00 00 64", kSideB, 10, {0x55, 0, 0, 0, 0x64, 9, 9, 9, 9, 9}, 1, kKindRECT},
        FalseMaskCase{"A ten zeros", kSideA, 10, kTenZeros, 10, kKindRECT},
        FalseMaskCase{"A a real region", kSideA, 10, {0, 10, 0, 1, 0, 2, 0, 3, 0, 4}, 0, kKindRGN},
        FalseMaskCase{"A zeros but 63", kSideA, 10, {0, 0, 0, 0, 0x63, 0, 0, 0, 0, 0}, 0, kKindRGN},
        FalseMaskCase{"A length 11", kSideA, 11, kTenZeros, 0, kKindRGN},
        FalseMaskCase{"stamp ten zeros", kSideStamp, 10, kTenZeros, 10, kKindRECT},
        FalseMaskCase{"stamp 00 00 00 00 05", kSideStamp, 10, {0, 0, 0, 0, 5, 1, 1, 1, 1, 1}, 1, kKindRECT},
        FalseMaskCase{"stamp with FF", kSideStamp, 10, {0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0}, 0, kKindRGN}),
    [](const auto& p) {
        // Test names may hold only letters, digits and underscores: "A ten zeros" becomes
        // "A_ten_zeros". The cast is needed because isalnum is undefined for negative char values.
        std::string n = p.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// Six zeros look like the start of the ten-zero case, but the file ends inside the look-ahead. A
// short read must count as no match, so nothing is skipped and the kind stays RGN. This goes
// through the overload that takes a file reference.
TEST_F(Repair, FalseMaskNeedsItsTenBytes) {
    FSSpec spec = writeFile("short", std::vector<std::uint8_t>(6, 0), 0);
    short ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    OBJ** o = add(kSideA, kKindRGN, 7);
    EXPECT_EQ(falseMask(o, ref, 10, short(kSideA)), 0);
    EXPECT_EQ(+(**o).kind, kKindRGN);
    FSClose(ref);
}

// The rescue of a stamp's mask: the mask is copied and the angle kept.
using Rescue = Repair;

// Every candidate has its own right edge, so the bounds tell who gave the mask: 70 is the giver's,
// 2 the flagged object's and 5 the one on side B. The giver has another turn than the stamp but a
// frame of the same shape, so its mask arrives unturned.
TEST_F(Rescue, StampTakesTheMaskOfTheFirstObjectOfSideAThatHasOne) {
    OBJ** st = addStamp("S", 5);
    (**st).kindByte219 |= kObjFalseMaskFlag;
    (**st).rollFlag = 0;
    (**st).changeBits = 0x24;
    add(kSideA, kKindRECT, 5); // no mask: not a giver
    OBJ** flagged = add(kSideA, kKindRGN, 5);
    giveMask(flagged, Rect{1, 1, 2, 2});
    (**flagged).kindByte219 |= kObjFalseMaskFlag; // its own mask is no better
    OBJ** giver = add(kSideA, kKindRGN, 5);
    (**giver).rollFlag = 1; // a quarter turn: 270 in the outline table
    giveMask(giver, Rect{12, 22, 40, 70});
    // Placed on side B to show that the search ends with the first usable object of side A and
    // does not go on to a later one.
    OBJ** later = add(kSideB, kKindRGN, 5);
    giveMask(later, Rect{0, 0, 5, 5});

    // Without this check the last expectation would prove nothing, since the change bits could
    // have passed for a valid time stamp from the start.
    ASSERT_FALSE(isValidTimeStamp(st));
    EXPECT_TRUE(rescueFalseMask());
    EXPECT_EQ(+(**st).kind, kKindRGN);
    EXPECT_EQ(maskBounds(st).right, 70);
    EXPECT_EQ((**st).kindByte219 & kObjFalseMaskFlag, 0);
    // The rescued stamp was edited: it carries a time stamp now.
    EXPECT_TRUE(isValidTimeStamp(st));
}

// A giver whose frame lies across the stamp's hands its mask over turned by the stamp's angle less
// its own (the outline table: flag 1 is 270, flag 2 is 180), as the model's turned copy makes it.
TEST_F(Rescue, TheGiversMaskIsTurnedByTheStampAngleLessItsOwn) {
    struct Case {
        SInt16 stampFlag, giverFlag;
        // The sums give 90, 270 and 450 degrees. They are passed to turnCopyMask as they are, so
        // the third case also covers an angle beyond a full turn.
        short angle;
    } cases[] = {{0, 1, 0 - 270 + 360}, {2, 1, 180 - 270 + 360}, {1, 2, 270 - 180 + 360}};
    // The first frame is 40 wide and 60 high, the second 60 wide and 40 high. This crossing is
    // what makes the rescue turn the mask where the test before gets a plain copy.
    const Rect upright{10, 20, 70, 60}, lying{10, 20, 50, 80};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // The objects of the pass before also carry number 5, so a giver left over from it could
        // serve this pass's stamp.
        clearProgram();
        OBJ** st = addStamp("S", 5);
        (**st).kindByte219 |= kObjFalseMaskFlag;
        (**st).rollFlag = c.stampFlag;
        (**st).rect = upright;
        OBJ** giver = add(kSideA, kKindRGN, 5, lying);
        (**giver).rollFlag = c.giverFlag;
        // The mask must not be symmetrical about the middle of the frame. A centred one would look
        // the same after half a turn, and the comparison with the opposite turn could not tell a
        // wrong direction.
        giveMask(giver, Rect{12, 22, 20, 40}); // the top-left corner only
        // The same turned copy made beside the rescue, and the opposite turn.
        OBJ** right = add(kSideB, kKindRGN, 9, upright);
        // Number 9 keeps the two comparison objects out of the rescue, which looks for givers with
        // the stamp's number 5.
        OBJ** opposite = add(kSideB, kKindRGN, 9, upright);
        turnCopyMask(giver, right, c.angle, 0);
        turnCopyMask(giver, opposite, short(c.angle + 180), 0);
        ASSERT_NE(obj::maskRgn(right), nullptr);
        EXPECT_TRUE(rescueFalseMask());
        ASSERT_NE(obj::maskRgn(st), nullptr);
        EXPECT_TRUE(EqualRgn(obj::maskRgn(st), obj::maskRgn(right)));
        ASSERT_NE(obj::maskRgn(opposite), nullptr);
        EXPECT_FALSE(EqualRgn(obj::maskRgn(st), obj::maskRgn(opposite)));
    }
}

// The rescue works in this direction too: a flagged board object takes the mask of the stamp with
// its number, here recognised by the bottom edge 30. The orphan's number 9 has no stamp, so it
// keeps its kind and gets no region, yet its flag goes, so that a later run does not try it again.
TEST_F(Rescue, ObjectTakesItsStampsMaskAndAnUnservedOneOnlyLosesItsFlag) {
    OBJ** st = addStamp("S", 5);
    (**st).rollFlag = 2;
    giveMask(st, Rect{10, 20, 30, 40});
    OBJ** o = add(kSideB, kKindRECT, 5);
    (**o).rollFlag = 1;
    (**o).kindByte219 |= kObjFalseMaskFlag;
    clearInfo(o);
    OBJ** orphan = add(kSideA, kKindRECT, 9);
    (**orphan).kindByte219 |= kObjFalseMaskFlag;

    EXPECT_TRUE(rescueFalseMask());
    EXPECT_EQ(+(**o).kind, kKindRGN);
    EXPECT_EQ(maskBounds(o).bottom, 30);
    EXPECT_EQ(+(**orphan).kind, kKindRECT);
    EXPECT_EQ(obj::maskRgn(orphan), nullptr);
    EXPECT_EQ((**orphan).kindByte219 & kObjFalseMaskFlag, 0);
    EXPECT_EQ((**o).kindByte219 & kObjFalseMaskFlag, 0);
    // The text is matched as the code writes it, spelling and closing space included. The 9 is the
    // orphan's stamp number.
    EXPECT_TRUE(logged("[mask] Rescure false Mask(0) NG type:0 zData:9 "));
}

// The stamp has a mask and the object has none, but neither carries the flag. A missing mask by
// itself is no reason for a rescue, and the result is false.
TEST_F(Rescue, NothingFlaggedRescuesNothing) {
    giveMask(addStamp("S", 5), Rect{0, 0, 4, 4});
    add(kSideA, kKindRECT, 5);
    EXPECT_FALSE(rescueFalseMask());
}

TEST_F(Repair, ATurnThatGivesNoMaskLeavesAPlainRectangle) {
    // The model's turned copy is not there yet: the rescued record must not stay a region object
    // without a region.
    OBJ** st = addStamp("S", 5);
    giveMask(st, Rect{0, 0, 4, 4});
    OBJ** o = add(kSideA, kKindRECT, 5);
    (**o).kindByte219 |= kObjFalseMaskFlag;
    rescueFalseMask();
    // Either outcome of the turn passes. What has to hold is that the kind agrees with the region:
    // RGN with one, RECT without.
    EXPECT_EQ(+(**o).kind, obj::maskRgn(o) ? kKindRGN : kKindRECT);
}

// ---- Record repairs ------------------------------------------------------------------------------

TEST_F(Repair, PolygonRotationFlagsExchangeOneAndThree) {
    struct Case {
        SInt16 kind;
        // When false, the object is of kind POLY but has no polygon handle attached, and its flag
        // must stay as it is.
        bool polygon;
        // Written unsigned so that values with bit 15 can be given in hex; the record's own field
        // is signed, hence the casts on the way in and out. In 0x4007 the low two bits are 3 and
        // become 1, while bits 2 and 14 go. 0x0006 has 2 in the low bits, needs no exchange and
        // keeps its bit 2.
        UInt16 before, after;
    } cases[] = {
        {kKindPOLY, true, 0x8003, 0x8001},  {kKindPOLY, true, 0x0003, 0x0001},
        {kKindPOLY, true, 0x0001, 0x0003},  {kKindPOLY, true, 0x8001, 0x8003},
        {kKindPOLY, true, 0x0006, 0x0006},  {kKindPOLY, true, 0x0000, 0x0000},
        {kKindPOLY, true, 0x4007, 0x0001}, // bits other than 15 and the turn go
        {kKindPOLY, false, 0x0003, 0x0003}, {kKindRECT, true, 0x0003, 0x0003},
    };
    std::vector<OBJ**> made;
    for (long side : {kSideA, kSideB, kSideStamp}) {
        for (const Case& c : cases) {
            OBJ** o = add(side, c.kind, 1);
            (**o).rollFlag = SInt16(c.before);
            if (c.polygon) (**o).poly = HandleToId(NewHandleClear(10));
            made.push_back(o);
        }
    }
    // One call serves all three sides. Each object must be met exactly once, because a second
    // exchange would turn 1 and 3 back again.
    UpDateRollFlagForPolyType();
    for (std::size_t i = 0; i < made.size(); ++i) {
        // The objects were made side by side in case order, so the remainder finds the case: with
        // nine cases, index 10 is case 1 on side B.
        const Case& c = cases[i % std::size(cases)];
        EXPECT_EQ(UInt16((**made[i]).rollFlag), c.after) << "case " << i;
    }
}

TEST_F(Repair, PictureCheckDropsPicturesThatCannotBeAndClearsStaleMargins) {
    struct Case {
        const char* what;
        SInt16 kind;
        UInt32 flags;
        UInt16 margins182;
        // The size word written into the picture's head. At zero or below, the frame decides: 100
        // high and 159 wide is dropped, 160 wide is kept. With a size of 40 even a frame of 4 by 4
        // stays.
        short size;
        Rect frame;
        // False means that the object loses all its pictures, the good first one too, because the
        // check expects picNum to be 0.
        bool keeps;
        // The flag and the margin word must agree. A margin without its flag is cleared, as in the
        // good case where 5 becomes 0, and a flag without a margin is dropped. A chip object keeps
        // its word 7 although the flag is not set.
        UInt32 flagsAfter;
        UInt16 marginsAfter;
    } cases[] = {
        {"good", kKindRECT, 0, 5, 40, Rect{0, 0, 40, 60}, true, 0, 0},
        {"no size, small", kKindRECT, 0, 0, 0, Rect{0, 0, 100, 159}, false, 0, 0},
        {"negative size, small", kKindRECT, 0, 0, -3, Rect{0, 0, 10, 10}, false, 0, 0},
        {"no size, large", kKindRECT, 0, 0, 0, Rect{0, 0, 100, 160}, true, 0, 0},
        {"margins kept", kKindRECT, kObjFlagSearchMargin182, 9, 40, Rect{0, 0, 4, 4}, true,
         kObjFlagSearchMargin182, 9},
        {"flag without margins", kKindRECT, kObjFlagSearchMargin182, 0, 40, Rect{0, 0, 4, 4}, true, 0, 0},
        {"chip keeps its words", kKindCHIP, 0, 7, 40, Rect{0, 0, 4, 4}, true, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ** o = add(kSideB, c.kind, 1);
        (**o).flags = c.flags;
        (**o).searchMargins2 = c.margins182;
        (**o).kindWord184 = 3;
        addPic(o, makePicture(Rect{0, 0, 8, 8}, 40));
        // The second picture is the one spoiled below, so the check has to look beyond the first.
        addPic(o, makePicture(c.frame, 40));
        // The head of a picture in memory is big-endian, as the picture codec writes it.
        auto* head = reinterpret_cast<std::uint8_t*>(*obj::picSlot(o, 1));
        // The head is five 16-bit words: the size, then top, left, bottom and right, written at
        // offsets 0, 2, 4, 6 and 8.
        const SInt16 edges[] = {c.size, c.frame.top, c.frame.left, c.frame.bottom, c.frame.right};
        for (int k = 0; k < 5; ++k) q7n::putBE16(head + 2 * k, UInt16(edges[k]));
        checkPictureFormat();
        EXPECT_EQ((**o).picNum != 0, c.keeps);
        EXPECT_EQ(+(**o).flags, c.flags == 0 ? 0u : c.flagsAfter);
        EXPECT_EQ(+(**o).searchMargins2, c.marginsAfter);
        EXPECT_EQ(+(**o).kindWord184, 0);
        // clearObjHiSpeed takes no side, so side B has to be current for it to remove this pass's
        // object before the next one is made.
        SideScope scope(kSideB);
        clearObjHiSpeed();
    }
}

// Two polygons, one on the board and one among the stamps, carry 513 and must lead to a single
// question whose answer holds for both. Answer 1 turns them back into lead gap objects and 2
// leaves them as polygons. The one with 512 is never touched.
TEST_F(Repair, ICLeadGapRecoveryAsksOnceAndFollowsTheAnswer) {
    for (int answer : {2, 1}) {
        presenter.messages.clear();
        presenter.answer = answer;
        OBJ** a = add(kSideA, kKindPOLY, 1);
        (**a).filterParam68 = 513;
        OBJ** s = add(kSideStamp, kKindPOLY, 1);
        (**s).filterParam68 = 513;
        OBJ** other = add(kSideB, kKindPOLY, 1);
        (**other).filterParam68 = 512;
        recoveryICLeadGapObj();
        EXPECT_EQ(presenter.messages.size(), 1u);
        const SInt16 expected = answer == 1 ? kKindICGAP : kKindPOLY;
        EXPECT_EQ(+(**a).kind, expected);
        EXPECT_EQ(+(**s).kind, expected);
        EXPECT_EQ(+(**other).kind, kKindPOLY);
        clearProgram();
    }
    recoveryICLeadGapObj();
    // The message list still holds the question from the last pass of the loop. A count of one
    // therefore means that this call, on an empty program, added none.
    EXPECT_EQ(presenter.messages.size(), 1u) << "no lead gap polygon: no question";
}

// Starting at side B, the clearing covers B and the stamps. Side A lies before the start and the
// paste side is outside the range, so both keep their 9.
TEST_F(Repair, PercentClearFromASideToTheStamps) {
    OBJ** a = add(kSideA, kKindRECT, 1);
    OBJ** b = add(kSideB, kKindRECT, 1);
    OBJ** s = add(kSideStamp, kKindRECT, 1);
    OBJ** paste = add(kSidePaste, kKindRECT, 1);
    for (OBJ** o : {a, b, s, paste}) (**o).kindWord44 = 9;
    myPercentClear(short(kSideB));
    EXPECT_EQ(+(**a).kindWord44, 9);
    EXPECT_EQ(+(**b).kindWord44, 0);
    EXPECT_EQ(+(**s).kindWord44, 0);
    EXPECT_EQ(+(**paste).kindWord44, 9);
    (**s).blockNo = 4;
    CleanupStampSideBlockNo();
    EXPECT_EQ(+(**s).blockNo, 0);
}

TEST_F(Repair, GroupNamesGiveStampNumbersAndAreDropped) {
    addStamp("F:own", 3);
    addStamp("F:m1", 4);
    OBJ** g = addStamp("F:grp", 6);
    (**g).groupFlags = kObjGroupFlagStampNames;
    // Two members, the spare entry, then the packed names: own, m1, an empty one.
    const char names[] = "F:own\0F:m1\0";
    // The entries begin at offset 168 and take 36 bytes each, so two members and the spare one end
    // at 168 + 3 * 36 = 276, which is 204 + 72. The names take 12 bytes: 6 for "F:own", 5 for
    // "F:m1", and the literal's own terminator serves as the empty third name. The record is 288
    // bytes long in all.
    const long size = 204 + 36 * 2 + long(sizeof names);
    UniObj** rec = reinterpret_cast<UniObj**>(NewHandleClear(size));
    (**rec).type = kGroupTypeUniversal;
    // The fields are copied in by offset: the member count at 164 and the first word of the second
    // entry at 204. The 77 stands there to show whether an empty name overwrites it.
    SInt32 two = 2, keep = 77;
    std::memcpy(reinterpret_cast<char*>(*rec) + 164, &two, 4);
    std::memcpy(reinterpret_cast<char*>(*rec) + 168 + 36, &keep, 4);
    std::memcpy(reinterpret_cast<char*>(*rec) + 204 + 72, names, sizeof names);
    addUniversalHandleTypes(g, rec);

    JointGroupStampNameToZ();
    // Fetched anew, since the call has cut the names off and the record has shrunk from 288 to 276
    // bytes.
    rec = getUniversalHandle(g, kGroupTypeUniversal);
    ASSERT_NE(rec, nullptr);
    SInt32 first, second;
    std::memcpy(&first, reinterpret_cast<char*>(*rec) + 168, 4);
    std::memcpy(&second, reinterpret_cast<char*>(*rec) + 168 + 36, 4);
    // The first packed name belongs to the group itself and gives its source number; the following
    // ones go to the members in order, so "F:m1" puts 4 into the first entry.
    EXPECT_EQ(+(**g).srcStampNo, 3);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 77) << "an empty name leaves its entry";
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(rec)), 204 + 36 * 2);
    EXPECT_EQ((**g).groupFlags & kObjGroupFlagStampNames, 0);
    EXPECT_EQ(gSide, kSideA);
}

TEST_F(Repair, GroupNamesCutByTheRecordsEndAreNotRead) {
    addStamp("F:own", 3);
    OBJ** g = addStamp("F:grp", 6);
    (**g).groupFlags = kObjGroupFlagStampNames;
    // One member and the spare entry end at byte 240, and three bytes of text follow. A search for
    // the terminator has to stop at the handle's end, and the unfinished name gives no number.
    const long size = 204 + 36 + 3; // "F:o" without its terminator
    UniObj** rec = reinterpret_cast<UniObj**>(NewHandleClear(size));
    (**rec).type = kGroupTypeUniversal;
    SInt32 one = 1;
    std::memcpy(reinterpret_cast<char*>(*rec) + 164, &one, 4);
    std::memcpy(reinterpret_cast<char*>(*rec) + 204 + 36, "F:o", 3);
    addUniversalHandleTypes(g, rec);
    JointGroupStampNameToZ();
    EXPECT_EQ(+(**g).srcStampNo, 0);
}

TEST_F(Repair, ObjectCentresAndPackFrames) {
    // Each case sets the object's rectangle, always 10, 20, 50, 80 at first, against the frame
    // stored in its pack record. Of two frames of the same height, one 3 wider moves the object to
    // the frame, while one 8 wider is overruled and replaced by the object's rectangle. A
    // difference of a single pixel changes neither. In automatic assignment the object's rectangle
    // wins even over a frame of equal size.
    struct Case {
        const char* what;
        Rect frame;
        bool autoDeal;
        Rect rectAfter, frameAfter;
    } cases[] = {
        {"same frame", Rect{10, 20, 50, 80}, false, Rect{10, 20, 50, 80}, Rect{10, 20, 50, 80}},
        {"moved frame of the same size", Rect{15, 25, 55, 85}, false, Rect{15, 25, 55, 85},
         Rect{15, 25, 55, 85}},
        {"moved frame wider by 8", Rect{10, 21, 50, 89}, false, Rect{10, 20, 50, 80}, Rect{10, 20, 50, 80}},
        {"moved frame wider by 3", Rect{10, 23, 50, 86}, false, Rect{10, 23, 50, 86}, Rect{10, 23, 50, 86}},
        {"frame one pixel off stays", Rect{10, 20, 50, 81}, false, Rect{10, 20, 50, 80},
         Rect{10, 20, 50, 81}},
        {"automatic assignment", Rect{15, 25, 55, 85}, true, Rect{10, 20, 50, 80}, Rect{10, 20, 50, 80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ** pack = add(kSideA, kKindPACK, 1);
        UniObj** rec = reinterpret_cast<UniObj**>(NewHandleClear(long(uni::kPackHeadSize)));
        (**rec).type = SymbolObjTypeUniversal;
        std::memcpy(reinterpret_cast<char*>(*rec) + uni::kPackRect, &c.frame, sizeof(Rect));
        addUniversalHandleTypes(pack, rec);
        OBJ** plain = add(kSideA, kKindRECT, 1, Rect{0, 0, 3, 5});
        if (c.autoDeal)
            Renewal_original_object_centerForAutoDeal();
        else
            Renewal_original_object_center();
        rec = getUniversalHandle(pack, SymbolObjTypeUniversal);
        Rect frame;
        std::memcpy(&frame, reinterpret_cast<char*>(*rec) + uni::kPackRect, sizeof frame);
        EXPECT_EQ(std::memcmp(&(**pack).rect, &c.rectAfter, sizeof(Rect)), 0);
        EXPECT_EQ(std::memcmp(&frame, &c.frameAfter, sizeof(Rect)), 0);
        // The centre comes from the rectangle after the repair, not before it: in the case wider
        // by 3 it is (23 + 86) / 2 = 54.5, where the old rectangle would give 50.
        EXPECT_FLOAT_EQ(+(**pack).originalCentreX, float((c.rectAfter.left + c.rectAfter.right) * 0.5));
        EXPECT_FLOAT_EQ(+(**plain).originalCentreX, 2.5f);
        EXPECT_FLOAT_EQ(+(**plain).originalCentreY, 1.5f);
        clearProgram();
    }
    OBJ** stamp = add(kSideStamp, kKindRECT, 1);
    // Making the stamps the current side shows that they get no centre even then. The side is put
    // back by hand because no scope does it here.
    gSide = kSideStamp;
    Renewal_original_object_center();
    gSide = kSideA;
    EXPECT_EQ(+(**stamp).originalCentreX, 0.0f) << "stamps have no board centre";
}

// A name without a separator stays as it is. An empty last name, as in "A:", or an empty folder,
// as in ":C", still gets the character. The handle must grow with the text: "A:B:C" goes from 6
// bytes to 7, terminator included.
TEST_F(Repair, FolderCharacterGoesBeforeTheLastSeparator) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {{"A:B:C", "A:B#:C"}, {"ABC", "ABC"}, {":C", "#:C"}, {"A:", "A#:"}};
    for (const auto& c : cases) {
        OBJ** st = addStamp(c.before, 1);
        AddFolderChar(st, '#');
        EXPECT_EQ(name(st), c.after);
        EXPECT_EQ(GetHandleSize(obj::dataHandle(st)), long(std::strlen(c.after) + 1));
    }
}

// ---- Parts-code renaming -------------------------------------------------------------------------

class PartsCode : public Repair {
protected:
    // The exchange file in Shift-JIS with lines ending CR LF.
    void writeExchange(const std::vector<std::string>& utf8Lines) {
        // The lines are joined as UTF-8 and converted in one go. The stream is opened in binary so
        // that each CR LF reaches the file unchanged.
        std::string text;
        for (const auto& l : utf8Lines) text += l + "\r\n";
        const auto sjis = enc::fromUTF8(text, kShiftJISStringEncoding);
        ASSERT_TRUE(sjis.has_value());
        std::filesystem::create_directories(files::mcExchangePath().parent_path());
        std::ofstream(files::mcExchangePath(), std::ios::binary) << *sjis;
    }
    static std::vector<std::string> standardLines(const std::vector<std::string>& data) {
        std::vector<std::string> lines = {"h1", "h2", "h3", "h4", "h5"};
        lines.insert(lines.end(), data.begin(), data.end());
        return lines;
    }
    // A pack on the side whose record holds `stored` entries but whose count word says `count`.
    static OBJ** packWithChildren(long side, const std::vector<std::string>& names, SInt32 count) {
        OBJ** p = add(side, kKindPACK, 1);
        // The size follows from the names alone, never from count, so a test can make the count
        // word claim more or fewer entries than the record holds.
        const long size = long(uni::kPackHeadSize + uni::kPackEntrySize * names.size());
        UniObj** rec = reinterpret_cast<UniObj**>(NewHandleClear(size));
        (**rec).type = SymbolObjTypeUniversal;
        std::memcpy(reinterpret_cast<char*>(*rec) + uni::kPackCount, &count, 4);
        for (std::size_t i = 0; i < names.size(); ++i)
            std::strcpy(reinterpret_cast<char*>(*rec) + uni::kPackHeadSize + i * uni::kPackEntrySize +
                            uni::kPackStampName,
                        names[i].c_str());
        addUniversalHandleTypes(p, rec);
        return p;
    }
    static std::string childName(OBJ** pack, std::size_t i) {
        UniObj** rec = getUniversalHandle(pack, SymbolObjTypeUniversal);
        return reinterpret_cast<char*>(*rec) + uni::kPackHeadSize + i * uni::kPackEntrySize +
               uni::kPackStampName;
    }
};

TEST_F(PartsCode, StandardSettingsRenameByPrefixOfTheLastName) {
    // The old code stands in column B and the new one in column D. The rows with an empty old code
    // and with too few columns must be passed over; an empty code would otherwise be a prefix of
    // every name.
    writeExchange(standardLines({"x,AB12,y,XY", "x,,y,ZZ", "short", "x,PK,y,QQ"}));
    OBJ** plain = addStamp("AB12-C", 1);
    OBJ** inFolder = addStamp("F:G:AB12-C", 2);
    OBJ** notPrefix = addStamp("XAB12", 3);
    OBJ** folderOnly = addStamp("AB12:K", 4);
    OBJ** packStamp = addStamp("PK-1", 5, kKindPACK);
    // Child entries: a count word that claims more than the record holds, and an entry past the
    // count that names the stamp too.
    OBJ** packA = packWithChildren(kSideA, {"AB12-C", "AB12-C", "AB12-C"}, 2);
    OBJ** packB = packWithChildren(kSideB, {"F:G:AB12-C"}, 5);

    // The three are the stamps renamed: plain, inFolder and packStamp. Child entries follow their
    // stamp but are not counted here. In "AB12:K" the code is only the folder, and in "XAB12" it
    // does not stand at the start.
    EXPECT_EQ(MC_ConvertStampNames(), 3);
    EXPECT_EQ(name(plain), "XY-C");
    EXPECT_EQ(name(inFolder), "F:G:XY-C");
    EXPECT_EQ(name(notPrefix), "XAB12");
    EXPECT_EQ(name(folderOnly), "AB12:K");
    EXPECT_EQ(name(packStamp), "QQ-1");
    EXPECT_EQ(childName(packA, 0), "XY-C");
    EXPECT_EQ(childName(packA, 1), "XY-C");
    EXPECT_EQ(childName(packA, 2), "AB12-C") << "an entry past the count is no child";
    // The count word says 5 but the record ends after one entry, so the walk is bounded by the
    // handle size as well as by the count.
    EXPECT_EQ(childName(packB, 0), "F:G:XY-C");
    // The counts are child entries of this one stamp by side: the two within packA's count. The
    // child in packB names the stamp inside the folder, so it does not appear under B here.
    EXPECT_TRUE(logged("[MC] AB12-C -> XY-C count A:2 B:0 C:0"));
    EXPECT_TRUE(logged("[MC] read time:"));

    // The missing settings were written with the standard values.
    const auto settings = plist::readFile(files::mcSettingPath());
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(*settings->find("StartLine")->number(), 6);
    EXPECT_EQ(*settings->find("OldPartsCode")->string(), "B");
    EXPECT_EQ(*settings->find("NewPartsCode")->string(), "D");
}

// Names and file are both Shift-JIS, and the result is turned into UTF-8 only for the comparison.
// The folder in front and the "-1" behind the code must come through unchanged.
TEST_F(PartsCode, ShiftJISCodesMatchShiftJISNames) {
    writeExchange(standardLines({"x,部品A,y,新B"}));
    const auto sjisName = enc::fromUTF8("F:部品A-1", kShiftJISStringEncoding);
    ASSERT_TRUE(sjisName.has_value());
    OBJ** st = addStamp(sjisName->c_str(), 1);
    EXPECT_EQ(MC_ConvertStampNames(), 1);
    EXPECT_EQ(enc::toUTF8(name(st), kShiftJISStringEncoding).value_or(""), "F:新B-1");
}

TEST_F(PartsCode, SettingsThatDoNotFitChangeNothing) {
    struct Case {
        const char* what;
        plist::Value startLine;
        const char* oldCol;
        const char* newCol;
        // Counted without the five heading lines. One data line makes six, and the CR LF at its
        // end opens an empty seventh, which is the 7 in the last log text.
        std::size_t dataLines;
        const char* log;
    } cases[] = {
        {"column beyond N", plist::Value(6), "O", "D", 1,
         "[MC] Error!! oldCodeIdx or newCodeIdx are something wrong."},
        {"two letters", plist::Value(6), "B", "DD", 1,
         "[MC] Error!! oldCodeIdx or newCodeIdx are something wrong."},
        {"start line 0", plist::Value(0), "B", "D", 1, "[MC] Error!! startLine was 0"},
        {"too few lines", plist::Value(9), "B", "D", 1, "[MC] Error!! ConvertTextLine:7 < StartLine:9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plist::Dict d;
        d["StartLine"] = c.startLine;
        d["OldPartsCode"] = plist::Value(c.oldCol);
        d["NewPartsCode"] = plist::Value(c.newCol);
        // The settings file is written before the call, since a missing one would be replaced by
        // the standard values and the case would not be tried.
        ASSERT_TRUE(plist::writeFile(files::mcSettingPath(), plist::Value(d)));
        writeExchange(standardLines(std::vector<std::string>(c.dataLines, "x,AB12,y,XY")));
        OBJ** st = addStamp("AB12-C", 1);
        EXPECT_EQ(MC_ConvertStampNames(), 0);
        EXPECT_EQ(name(st), "AB12-C");
        EXPECT_TRUE(logged(c.log));
        clearProgram();
    }
}

TEST_F(PartsCode, NoExchangeFileNoWork) {
    OBJ** st = addStamp("AB12-C", 1);
    EXPECT_EQ(MC_ConvertStampNames(), 0);
    // Here a directory takes the exchange file's place, so a test for mere existence would not be
    // enough. In both calls the work ends before the settings are touched, and no settings file
    // may appear.
    std::filesystem::create_directories(files::mcExchangePath());
    EXPECT_EQ(MC_ConvertStampNames(), 0) << "a folder of that name is no exchange file";
    EXPECT_EQ(name(st), "AB12-C");
    EXPECT_FALSE(std::filesystem::exists(files::mcSettingPath()));
}

TEST_F(PartsCode, CodesTooLongForTheTableAreLeftOut) {
    const std::string longCode(128, 'K');
    const auto table = files::MC_BuildTable("1\r\nx," + longCode + ",y,N\r\nx,AB,y,CD\r\n", 2, "B", "D");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_STREQ(table[0].oldCode, "AB");
    EXPECT_EQ(table[0].oldLength, 2);
}

TEST_F(PartsCode, NewNamesStopAt255BytesBetweenCharacters) {
    MCPartsCode e{};
    std::strcpy(e.oldCode, "A");
    const auto kanji = enc::fromUTF8("部", kShiftJISStringEncoding).value();
    std::string longNew;
    while (longNew.size() + kanji.size() <= 127) longNew += kanji;
    // No terminator is copied; the zeroed record supplies it. Two-byte characters fill 126 of the
    // 127 bytes allowed here.
    std::memcpy(e.newCode, longNew.data(), longNew.size());
    e.oldLength = 1;
    const std::string folder(130, 'f');
    char out[256];
    const long n = MC_MakeStampName("Axyz", folder.c_str(), out, &e);
    // The folder's 130 bytes and the full new code's 126 would make 256, one more than fits.
    // Without the last kanji it is 130 + 124 = 254, and the rest "xyz" is not added although one
    // byte would still be free.
    EXPECT_EQ(n, 254) << "the kanji that would end at byte 256 is left out whole";
    EXPECT_EQ(long(std::strlen(out)), n);
    EXPECT_TRUE(enc::toUTF8(out, kShiftJISStringEncoding).has_value()) << "no half character at the cut";
    std::strcpy(e.newCode, "XY");
    // The first oldLength bytes of the name are replaced and the rest is kept: "A-9" loses its
    // "A", and "F:" + "XY" + "-9" gives the returned length of 6.
    EXPECT_EQ(MC_MakeStampName("A-9", "F:", out, &e), 6);
    EXPECT_STREQ(out, "F:XY-9");
}

// ---- Version up ------------------------------------------------------------------------------------

struct VersionUpCase {
    short version;
    // One bit for each step already done. A step whose bit is set is left out, and for versions 1
    // and 2 all five bits are set at the end, giving 0x1F.
    UInt32 featureBefore;
    UInt8 pref1986;
    std::vector<std::string> calls;
    UInt32 featureAfter;
    bool oldWordsCleared;
    // Becomes 1 in just one of the cases: version 4 with 0x4 in the preference byte and the
    // version 4 step bit not yet set. The feature word itself stays 0 there.
    UInt8 byte2690After;
};

class VersionUp : public Repair, public ::testing::WithParamInterface<VersionUpCase> {
protected:
    // The test's lambdas refer to its local call list, so they must not stay installed once it has
    // ended. The scoped members tie the replaced hooks to the fixture's lifetime.
    hooks::Hooks<files::BoardViewFileHooks>::Scoped boardViewScope;
    hooks::Hooks<model::DupHooks>::Scoped dupScope;
    hooks::Hooks<files::InspectionFileHooks>::Scoped inspectionScope;
    hooks::Hooks<files::MeasurementFileHooks>::Scoped measurementScope;
    hooks::Hooks<model::SettingsHooks>::Scoped settingsScope;
};

TEST_P(VersionUp, RunsTheStepsOfItsVersion) {
    const VersionUpCase& c = GetParam();
    std::vector<std::string> calls;
    model::dupHooks().arrangeBlock = [&] {
        calls.push_back("arrangeBlock");
        return short(0);
    };
    auto& inspection = hooks::Hooks<files::InspectionFileHooks>::get();
    inspection.markerObjVerUp25 = [&] { calls.push_back("markerObjVerUp25"); };
    inspection.upDateMarkerV2 = [&] { calls.push_back("upDateMarkerV2"); };
    hooks::Hooks<files::MeasurementFileHooks>::get().areaTypeUniVersionUp = [&] {
        calls.push_back("AreaTypeUniVersionUp");
    };
    hooks::Hooks<model::SettingsHooks>::get().clearAllPast = [&] { calls.push_back("clearAllPast"); };
    q7n::prefs::write<UInt8>(kPrefVersionUp1986, c.pref1986);
    config::set<UInt32>(kConfigFeatureWordByte, c.featureBefore);
    config::set<SInt32>(92, 5);
    // Version 1 moves this word: the 11 is expected at 128 afterwards, while the words at 92 and
    // 132 are cleared. Other versions leave 128 at 0.
    config::set<SInt32>(52, 11);
    config::set<SInt32>(132, 4);
    config::set<SInt32>(168, 8);
    OBJ** o = add(kSideA, kKindRECT, 1);
    clearInfo(o); // has data: no clearing of the objects' data
    (**o).kindWord44 = 6;
    OBJ** polygon = add(kSideStamp, kKindPOLY, 1);
    (**polygon).poly = HandleToId(NewHandleClear(10));
    (**polygon).rollFlag = 3;

    doAutoVersionUp(c.version);
    // The whole list is compared, so a step run twice, left out or run in another order fails as
    // well.
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(config::get<UInt32>(kConfigFeatureWordByte), c.featureAfter);
    EXPECT_EQ(config::get<SInt32>(92), c.oldWordsCleared ? 0 : 5);
    EXPECT_EQ(config::get<SInt32>(128), c.oldWordsCleared ? 11 : 0);
    EXPECT_EQ(config::get<SInt32>(132), c.oldWordsCleared ? 0 : 4);
    // Bit 0x2 guards the clearing of the percentages, and bit 0x8 below the exchange of the
    // polygon flags. With 0x0B both are set, so a version 2 file keeps the object's 6 and the flag
    // 3, although the word still ends as 0x1F.
    const bool percentCleared = (c.version == 1 || c.version == 2) && !(c.featureBefore & 0x2);
    EXPECT_EQ(+(**o).kindWord44, percentCleared ? 0 : 6);
    EXPECT_EQ(config::get<SInt32>(168), percentCleared ? 0 : 8);
    const bool flagsExchanged = (c.version == 1 || c.version == 2) && !(c.featureBefore & 0x8);
    EXPECT_EQ(+(**polygon).rollFlag, flagsExchanged ? 1 : 3);
    EXPECT_EQ(config::get<UInt8>(kConfigFlagBytes2690), c.byte2690After);
}

const std::vector<std::string> kEveryVersion = {"upDateMarkerV2", "AreaTypeUniVersionUp"};
// Versions 1 and 2 with no step done; version 1 first clears the stored log, past results included.
const std::vector<std::string> kOldSteps = {"arrangeBlock", "markerObjVerUp25", "upDateMarkerV2",
                                            "AreaTypeUniVersionUp"};
const std::vector<std::string> kVersion1Steps = {"clearAllPast", "arrangeBlock", "markerObjVerUp25",
                                                 "upDateMarkerV2", "AreaTypeUniVersionUp"};

INSTANTIATE_TEST_SUITE_P(ByVersion, VersionUp,
                         ::testing::Values(
                             // A version-3 file runs only the steps of every version.
                             VersionUpCase{3, 0, 0x4, kEveryVersion, 0, false, 0},
                             VersionUpCase{1, 0, 0, kVersion1Steps, 0x1F, true, 0},
                             VersionUpCase{2, 0, 0, kOldSteps, 0x1F, false, 0},
                             // Steps whose bits are set are not run again.
                             VersionUpCase{2, 0x0B, 0, kEveryVersion, 0x1F, false, 0},
                             VersionUpCase{4, 0, 0x4, kEveryVersion, 0, false, 1},
                             VersionUpCase{4, kFeatureVersion4Step, 0x4, kEveryVersion, kFeatureVersion4Step,
                                           false, 0},
                             VersionUpCase{4, 0, 0x0, kEveryVersion, 0, false, 0}));

TEST_F(Repair, VersionOneWithoutDataOrPastClearsThem) {
    hooks::Hooks<model::SettingsHooks>::Scoped settingsScope;
    int pastCleared = 0;
    // The hook only counts and clears nothing, so whether the second clearing happens depends on
    // the objects alone.
    hooks::Hooks<model::SettingsHooks>::get().clearAllPast = [&] { ++pastCleared; };
    // Clearing the stored inspection log empties the past results once in every case.
    OBJ** o = add(kSideA, kKindRECT, 1);
    doAutoVersionUp(1);
    // The objects' data were made (and their past results with them): nothing more to clear.
    EXPECT_NE(getObjInfoHandle(o), nullptr);
    EXPECT_EQ(pastCleared, 1);
    clearProgram();
    o = add(kSideA, kKindRECT, 1);
    clearInfo(o);
    disposePast(o);
    pastCleared = 0;
    doAutoVersionUp(1);
    // One clearing comes with the stored log and a second because the object has data but no past
    // results. In the first pass the object had no data, which were then made together with their
    // results, so one call was enough.
    EXPECT_EQ(pastCleared, 2);
}

// The lead-gap search and the picture check share a walk: the question still comes between the
// markers' and the area records' version up, and the pictures that are no pictures still go after
// both, whichever side holds the lead gap and whatever the answer.
TEST_F(Repair, VersionUpKeepsTheLeadGapQuestionAndThePictureDisposalInTheirPlaces) {
    hooks::Hooks<files::InspectionFileHooks>::Scoped inspectionScope;
    hooks::Hooks<files::MeasurementFileHooks>::Scoped measurementScope;
    // The image cache on real records, so that the broken pictures' cache is seen to go.
    hooks::Hooks<ui::CellListHooks>::Scoped cellListScope;
    model::installImagingAccess();
    model::installPlatformAccess();
    struct Case {
        const char* what;
        long leadGapSide; // -1: none
        int answer;
        bool question;
        SInt16 kindAfter;
    } cases[] = {
        {"lead gap on the board, turned back", kSideA, 1, true, kKindICGAP},
        {"lead gap on side B, left", kSideB, 2, true, kKindPOLY},
        {"lead gap among the stamps only", kSideStamp, 1, true, kKindICGAP},
        {"no lead gap", -1, 1, false, kKindPOLY},
    };
    std::vector<std::string> calls;
    // Declared outside the loop because the hook for the area records reads it by reference; each
    // pass points it at a new object before the version up runs.
    OBJ** broken = nullptr;
    int answer = 0;
    hooks::Hooks<files::InspectionFileHooks>::get().upDateMarkerV2 = [&] { calls.push_back("markers"); };
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel&, ui::ModalSession&) {
        calls.push_back("question");
        return answer;
    };
    hooks::Hooks<files::MeasurementFileHooks>::get().areaTypeUniVersionUp = [&] {
        // The picture count is written into the entry at the moment of the call. A 1 in it proves
        // that the broken picture was still there when the area records were brought up.
        calls.push_back("area records, pictures " + std::to_string((**broken).picNum));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        broken = add(kSideB, kKindRECT, 1);
        (**broken).kindWord184 = 3;
        addPic(broken, makePicture(Rect{0, 0, 10, 10}, 40));
        EXPECT_FALSE(GetCacheWorld(broken, nullptr)); // an empty cache attached
        ASSERT_NE(cache::cacheOf(broken), nullptr);
        auto* head = reinterpret_cast<std::uint8_t*>(*obj::picSlot(broken, 0));
        const SInt16 edges[] = {0, 0, 0, 10, 10}; // no size word and a frame too small
        for (int k = 0; k < 5; ++k) q7n::putBE16(head + 2 * k, UInt16(edges[k]));
        // The case without a lead gap still gets a polygon, on side A with 512, so that the search
        // has something to look at and turn down.
        OBJ** polygon = add(c.leadGapSide < 0 ? kSideA : c.leadGapSide, kKindPOLY, 1);
        (**polygon).filterParam68 = c.leadGapSide < 0 ? 512 : 513;
        answer = c.answer;
        calls.clear();
        // Version 3 runs just the steps every version gets, so no other step can mix into the
        // recorded order.
        doAutoVersionUp(3);

        std::vector<std::string> expected = {"markers", "area records, pictures 1"};
        // The question is put in second place, after the markers and before the area records. The
        // disposal leaves no entry of its own and shows only in the picture count, 1 during the
        // call and 0 at the end.
        if (c.question) expected.insert(expected.begin() + 1, "question");
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(+(**polygon).kind, c.kindAfter);
        EXPECT_EQ(+(**broken).picNum, 0);
        EXPECT_EQ(cache::cacheOf(broken), nullptr) << "the pictures went with their cache";
        EXPECT_EQ(+(**broken).kindWord184, 0);
        clearProgram();
    }
}

} // namespace
} // namespace q7n::test
