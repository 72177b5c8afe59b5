// Pack judgement through a test double of the per-object check.
#include "model/stamps/tests/pack_fixture.h"

#include <cstdint>
#include <span>
#include <utility>

#include "imaging/quartz/picture_handles.h"
#include "platform/toolbox/image_codecs.h"

namespace q7n::test {
namespace {

// Arguments follow Rect's field order of top, left, bottom, right, so R(100, 100, 140, 180) is 40
// high and 80 wide with its centre at v 120, h 140.
Rect R(short t, short l, short b, short r) {
    return Rect{t, l, b, r};
}

class PackJudgeTest : public PackTest {
protected:
    // Three stamps of 10 x 10 and a pack around them: children at x -20, 0, +20.
    OBJ** threeChildPack() {
        // Creation order sets the stamp numbers: A, B and C become 1, 2 and 3, the keys used in
        // ngOf and foundOf and the values in checkedStamps().
        a = makeStamp("A", R(0, 0, 10, 10));
        b = makeStamp("B", R(0, 0, 10, 10));
        c = makeStamp("C", R(0, 0, 10, 10));
        return makePack(R(100, 100, 140, 180), {{a, {-20, 0}}, {b, {0, 0}}, {c, {20, 0}}});
    }
    // Instances made and the pack rectangle settled (a refitted rectangle remakes them once).
    void settle(OBJ** pack) {
        // Making refits the pack rectangle to its children, and the judgement that follows remakes
        // the instances for it. Read resting positions and change instances only after this,
        // because a remake would replace what was held or changed.
        SymObject(pack, kSymMake, nullptr);
        SymObject(pack, kSymJudge, nullptr);
        calls.clear();
    }
    OBJ** a = nullptr;
    OBJ** b = nullptr;
    OBJ** c = nullptr;
};

TEST_F(PackJudgeTest, InstancesArePlacedAtTheirOffsetsFromThePackCentre) {
    OBJ** pack = threeChildPack();
    EXPECT_EQ(SymObject(pack, kSymMake, nullptr), 1);
    // Pack centre (120, 140); child centres at h 120, 140, 160.
    for (long i = 0; i < 3; ++i) {
        OBJ** ch = child(pack, i);
        ASSERT_NE(ch, nullptr);
        // Half the width of 10 comes off the centre: child 0 has its centre at h 140 - 20 = 120,
        // so its left edge is 115.
        EXPECT_EQ((**ch).rect.left, 115 + 20 * i) << i;
        EXPECT_EQ((**ch).rect.top, 115) << i;
        EXPECT_TRUE((**ch).flags & kObjFlagStampPicLocked);
        EXPECT_EQ(q7n::obj::next(ch), nullptr) << "an instance is linked into no list";
    }
    // Every entry instantiated: the pack rectangle becomes the union grown by 4.
    Rect want = R(111, 111, 129, 169);
    // The instances together span top 115, left 115, bottom 125, right 165; 4 more on each side
    // gives the wanted rectangle.
    EXPECT_EQ(std::memcmp(&(**pack).rect, &want, sizeof want), 0);
    EXPECT_FALSE(gDontClearCellPicture) << "cleared again after the call";
}

// A barcode pack stops at its first OK child; the others become NG with code 1 and the pack is OK.
struct BarcodeCase {
    std::vector<bool> ng; // per child A, B, C
    std::vector<SInt16> checked;
    std::vector<SInt16> childCodes;
};

class BarcodePackTest : public PackJudgeTest, public ::testing::WithParamInterface<BarcodeCase> {};

TEST_P(BarcodePackTest, StopsAtTheFirstOkChild) {
    const BarcodeCase& k = GetParam();
    OBJ** pack = threeChildPack();
    setBarcode(pack);
    for (int i = 0; i < 3; ++i) ngOf[SInt16(i + 1)] = k.ng[std::size_t(i)];
    // No kSymMake comes first: the judgement makes missing instances itself and still checks no
    // stamp twice.
    SymObject(pack, kSymJudge, nullptr);
    EXPECT_EQ(checkedStamps(), k.checked);
    // The pack id stands in the child's refCon only while the check runs; the loop below finds it
    // back at 0.
    for (const auto& call : calls)
        EXPECT_EQ(call.refCon, SInt32(q7n::obj::toId(pack))) << "pack named in +88";
    for (long i = 0; i < 3; ++i) {
        EXPECT_EQ((**child(pack, i)).ngCode, k.childCodes[std::size_t(i)]) << i;
        EXPECT_EQ((**child(pack, i)).refCon, 0);
    }
    EXPECT_FALSE((**pack).flags & kObjFlagNG);
    EXPECT_EQ((**pack).ngCode, 0);
}

// In the second case A is NG and B is OK, so checking ends after stamps 1 and 2. C is never
// checked yet gets code 1, just like A, and only B keeps 0.
INSTANTIATE_TEST_SUITE_P(Cases, BarcodePackTest,
                         ::testing::Values(BarcodeCase{{false, false, false}, {1}, {0, 1, 1}},
                                           BarcodeCase{{true, false, true}, {1, 2}, {1, 0, 1}},
                                           BarcodeCase{{true, true, false}, {1, 2, 3}, {1, 1, 0}}));

TEST_F(PackJudgeTest, AnNgChildMakesAPlainPackNg) {
    OBJ** pack = threeChildPack();
    ngOf[2] = true;
    // The 1 says that the call ran to its end, not that the pack is OK; the verdict is in the
    // flags and ngCode. A failed check returns 0 instead.
    EXPECT_EQ(SymObject(pack, kSymJudge, nullptr), 1);
    EXPECT_EQ(checkedStamps(), (std::vector<SInt16>{1, 2, 3}));
    EXPECT_TRUE((**pack).flags & kObjFlagNG);
    EXPECT_EQ((**pack).ngCode, 12);
}

// With follow parents, an NG parent makes the others judged more leniently and without its
// shift; an OK parent shifts them by its found offset.
struct ParentCase {
    const char* name;
    bool parentNg;
    SInt32 defaultPercent; // configuration value 0
    // Written into kindWord44 of stamp B; it counts only with ownFlag set, otherwise
    // defaultPercent is the base.
    SInt16 ownPercent;
    bool ownFlag; // flag bit 12 of the child
    SInt16 wantPercent;
    int wantShiftH, wantShiftV;
};

class NgParentTest : public PackJudgeTest, public ::testing::WithParamInterface<ParentCase> {};

TEST_P(NgParentTest, ChangesHowTheOtherChildrenAreJudged) {
    const ParentCase& k = GetParam();
    OBJ** pack = threeChildPack();
    // The largest child leads: make A the biggest stamp so that it stays entry 0.
    (**a).rect = R(0, 0, 12, 12);
    follow(pack);
    myConfig[0] = k.defaultPercent;
    (**b).kindWord44 = k.ownPercent;
    if (k.ownFlag) (**b).flags |= kObjFlagOwnPercent;
    ngOf[1] = k.parentNg;
    // The offset is set in the NG cases too, where the wanted shift is 0, so they show that an NG
    // parent's offset is left unused.
    foundOf[1] = ByteOffset{3, -2};
    settle(pack);
    Rect rest = (**child(pack, 1)).rect;
    SymObject(pack, kSymJudge, nullptr);
    ASSERT_EQ(checkedStamps(), (std::vector<SInt16>{1, 2, 3}));
    EXPECT_EQ(calls[1].percent, k.wantPercent);
    EXPECT_EQ(calls[1].rect.left - rest.left, k.wantShiftH);
    EXPECT_EQ(calls[1].rect.top - rest.top, k.wantShiftV);
    // Everything the check saw changed is put back.
    EXPECT_EQ((**child(pack, 1)).kindWord44, k.ownPercent);
    EXPECT_EQ(std::memcmp(&(**child(pack, 1)).rect, &rest, sizeof rest), 0);
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefReviewOptions), 0) << "the parent's preference word restored";
}

// An NG parent adds 5 to the percentage and stops at 100: 80 gives 85, and 98 would give 103 but
// ends at 100. With its own percentage and the flag, B goes from 30 to 35; without the flag the 30
// is ignored and 80 + 5 applies. Under an OK parent B keeps 30 and moves by (3, -2).
INSTANTIATE_TEST_SUITE_P(Cases, NgParentTest,
                         ::testing::Values(ParentCase{"ok_parent_shifts", false, 80, 30, true, 30, 3, -2},
                                           ParentCase{"ng_default_plus_5", true, 80, 0, false, 85, 0, 0},
                                           ParentCase{"ng_capped_at_100", true, 98, 0, false, 100, 0, 0},
                                           ParentCase{"ng_own_percent", true, 80, 30, true, 35, 0, 0},
                                           ParentCase{"ng_own_without_flag", true, 80, 30, false, 85, 0, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

// The pack offset (+202) moves each child exactly once, whatever else applies.
struct OffsetCase {
    const char* name;
    bool follow;
    SInt16 packAngle;
    int wantH, wantV; // the move the check sees
};

class PackOffsetTest : public PackJudgeTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(PackOffsetTest, IsAppliedOnce) {
    const OffsetCase& k = GetParam();
    OBJ** pack = threeChildPack();
    (**a).rect = R(0, 0, 12, 12);
    // B sits on the pack centre, so the pack angle gives it no shift of its own at rest; with
    // follow parents it is turned after the pack offset moved it, and that move turns with it.
    if (k.follow) follow(pack);
    (**pack).rollAngle = k.packAngle;
    setPackOffset(pack, 3, -2);
    settle(pack);
    Rect rest = (**child(pack, 1)).rect;
    SymObject(pack, kSymJudge, nullptr);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].rect.left - rest.left, k.wantH);
    EXPECT_EQ(calls[1].rect.top - rest.top, k.wantV);
    EXPECT_EQ(calls[1].angle, k.packAngle) << "a child without its own angle takes the pack's";
    EXPECT_EQ(std::memcmp(&(**child(pack, 1)).rect, &rest, sizeof rest), 0) << "moved back";
    EXPECT_EQ((**child(pack, 1)).rollAngle, 0);
    int dh = 0, dv = 0;
    // The offset is asked for outside a judgement and is (3, -2) in all four cases: the turn seen
    // by the check in follow_angle is not part of it.
    GetSymbolObjChildrenOffset(pack, rec(pack), child(pack, 1), &dh, &dv);
    EXPECT_EQ(dh, 3);
    EXPECT_EQ(dv, -2);
}

// For the last case, cos 30 is 0.866 and sin 30 is 0.5: h is 3 x 0.866 - 2 x 0.5 = 1.6 and v is -2
// x 0.866 - 3 x 0.5 = -3.2, which gives (2, -3) in whole units. The angle case without follow
// parents keeps (3, -2), since there the offset is not turned.
INSTANTIATE_TEST_SUITE_P(Cases, PackOffsetTest,
                         ::testing::Values(OffsetCase{"plain", false, 0, 3, -2},
                                           OffsetCase{"follow", true, 0, 3, -2},
                                           OffsetCase{"angle", false, 30, 3, -2},
                                           // (3, -2) turned by -30 degrees adds (-1, -1), once.
                                           OffsetCase{"follow_angle", true, 30, 2, -3}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PackJudgeTest, FollowParentsWithEveryChildHiddenJudgesNothing) {
    OBJ** pack = threeChildPack();
    (**a).rect = R(0, 0, 12, 12);
    follow(pack);
    settle(pack);
    // The instances are hidden, not the stamps, and only after settle(), whose remake could bring
    // up fresh ones.
    for (long i = 0; i < 3; ++i) (**child(pack, i)).flags |= kObjFlagHidden;
    // These are marker values: a judgement that wrote the pack's offset or result would replace 5,
    // 6 or the code 7.
    setFoundOffset(pack, ByteOffset{5, 6});
    (**pack).flags |= kObjFlagNG;
    (**pack).ngCode = 7;
    EXPECT_EQ(SymObject(pack, kSymJudge, nullptr), 1);
    EXPECT_TRUE(calls.empty());
    for (long i = 0; i < 3; ++i) {
        EXPECT_EQ((**child(pack, i)).inspected, 1);
        EXPECT_EQ((**child(pack, i)).ngCode, 0);
    }
    EXPECT_EQ((**pack).ngCode, 7) << "result left as it was";
    EXPECT_EQ(foundOffsetOf(pack).h, 5);
    EXPECT_EQ(foundOffsetOf(pack).v, 6);
}

TEST_F(PackJudgeTest, AChildOfAnotherGainSetWaitsAndCountsAsOk) {
    OBJ** pack = threeChildPack();
    settle(pack);
    (**child(pack, 2)).gainSet = 2;
    ngOf[3] = true;
    EXPECT_EQ(SymObject(pack, kSymJudge, nullptr), 1);
    EXPECT_EQ(checkedStamps(), (std::vector<SInt16>{1, 2}));
    EXPECT_FALSE((**pack).flags & kObjFlagNG);
    // Both queries take the gain set through this pointer. One child has set 2, and the first
    // returns that count; the second returns 2 for the same set, so its result is not that count.
    SInt32 g = 2;
    EXPECT_EQ(SymObject(pack, kSymCountGain, &g), 1);
    EXPECT_EQ(SymObject(pack, kSymGainPending, &g), 2);
}

TEST_F(PackJudgeTest, AMovedPackRemakesItsInstancesAtTheNewPlace) {
    OBJ** pack = threeChildPack();
    SymObject(pack, kSymJudge, nullptr);
    OBJ** before = child(pack, 0);
    // Copied before the move, since the remake may replace the object behind `before`.
    short left = (**before).rect.left;
    OffsetRect(&(**pack).rect, 30, 0);
    calls.clear();
    SymObject(pack, kSymJudge, nullptr);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].rect.left, left + 30);
    Rect stored = q7n::pack::packRect(rec(pack));
    EXPECT_EQ(std::memcmp(&stored, &(**pack).rect, sizeof stored), 0);
}

TEST_F(PackJudgeTest, APackUnderEditIsRefused) {
    OBJ** pack = threeChildPack();
    (**pack).flags204 |= kObjFlags204PackEdit;
    EXPECT_EQ(SymObject(pack, kSymMake, nullptr), -1);
    EXPECT_EQ(SymObject(pack, kSymCount, nullptr), 0);
    EXPECT_EQ(presenter.messages.size(), 2u);
    EXPECT_EQ(child(pack, 0), nullptr);
}

TEST_F(PackJudgeTest, APackInsideAPackIsRefusedAndItsNameBlanked) {
    OBJ** inner = makeStamp("Inner", R(0, 0, 10, 10), kKindPACK);
    a = makeStamp("A", R(0, 0, 10, 10));
    // Entry 0 is A and entry 1 the inner pack, so A is handled first and its result of 1 is what
    // the call returns.
    OBJ** pack = makePack(R(100, 100, 140, 180), {{a, {0, 0}}, {inner, {10, 0}}});
    EXPECT_EQ(SymObject(pack, kSymMake, nullptr), 1) << "the result gathered before the inner pack";
    EXPECT_EQ(q7n::pack::stampName(rec(pack), 1), std::string(32, ' '));
    EXPECT_EQ(child(pack, 1), nullptr);
    EXPECT_EQ(alerts("There is StampPack in StampPack. [Inner]"), 1);
}

TEST_F(PackJudgeTest, MissingStampsAreSkipped) {
    OBJ** pack = threeChildPack();
    q7n::pack::setStampName(rec(pack), 1, "gone");
    EXPECT_EQ(SymObject(pack, kSymCount, nullptr), 3);
    SymObject(pack, kSymJudge, nullptr);
    EXPECT_EQ(checkedStamps(), (std::vector<SInt16>{1, 3}));
}

TEST_F(PackJudgeTest, AFailedCheckEndsTheCallWithZero) {
    OBJ** pack = threeChildPack();
    auto& h = hooks::Hooks<model::PackHooks>::get();
    int n = 0;
    // The second check, that of B, reports failure; n staying at 2 shows that C is not checked
    // after it.
    h.checkObjOne = [&n](OBJ**) -> long { return ++n == 2 ? 0 : 1; };
    EXPECT_EQ(SymObject(pack, kSymJudge, nullptr), 0);
    EXPECT_EQ(n, 2);
}

TEST_F(PackJudgeTest, LastChildAndTheAllPacksWalk) {
    OBJ** pack = threeChildPack();
    SymObject(pack, kSymMake, nullptr);
    EXPECT_FALSE(isLastCheckObjectInPack(pack, child(pack, 0)));
    // Counted: the given child and every other one that is neither hidden nor finished clean.
    (**child(pack, 1)).flags |= kObjFlagHidden;
    EXPECT_FALSE(isLastCheckObjectInPack(pack, child(pack, 0)));
    (**child(pack, 2)).inspected = 1;
    EXPECT_TRUE(isLastCheckObjectInPack(pack, child(pack, 0)));
    (**child(pack, 2)).flags |= kObjFlagBarcodeNg;
    EXPECT_FALSE(isLastCheckObjectInPack(pack, child(pack, 0)))
        << "finished by the barcode rule: still counted";
    char name[] = "B";
    EXPECT_EQ(AllSymObject(kSymDropNamed, name), 1);
    EXPECT_EQ(child(pack, 1), nullptr);
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

TEST_F(PackJudgeTest, TheNgPictureCoversThePackAndTakesTheChildsCode) {
    OBJ** pack = threeChildPack();
    settle(pack);
    OBJ** ng = child(pack, 1);
    (**ng).flags |= kObjFlagNG;
    (**ng).ngCode = 58;
    SInt16 sub = 4;
    std::memcpy(reinterpret_cast<char*>(*ng) + kObjNgSubCode, &sub, 2);
    // The NG child's stored picture: a blue JPEG, drawn over the child's place in the pack.
    GWorldPtr blue = nullptr;
    const Rect blueBounds{0, 0, 10, 10};
    ASSERT_EQ(NewGWorld(&blue, 32, &blueBounds, nullptr, nullptr, 0), noErr);
    {
        PixMapHandle pm = GetGWorldPixMap(blue);
        for (int v = 0; v < 10; ++v)
            for (int h = 0; h < 10; ++h) {
                // Rows are stepped by GetPixRowBytes because a row may be longer than its 10
                // pixels x 4 bytes.
                auto* px = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + 4 * h;
                // Blue comes first here (blue, green, red, then a fourth byte), while the decoded
                // picture read below has red at byte 1 and blue at byte 3.
                px[0] = 0xFF, px[1] = 0, px[2] = 0, px[3] = 0xFF;
            }
    }
    (**ng).errPic = HandleToId(reinterpret_cast<Handle>(MakeErrPic(blue, blueBounds)));
    // The world can go at once: errPic holds the finished picture, not the pixels it was made
    // from.
    DisposeGWorld(blue);
    ASSERT_NE(q7n::obj::errPic(ng), nullptr);
    (**pack).ngCode = 5; // an ordinary code is reset first
    SymObject(pack, kSymNgPicture, nullptr);
    // The pack's NG picture: a JPEG of the pack's rectangle.
    Handle made = q7n::obj::errPic(pack);
    ASSERT_NE(made, nullptr);
    const auto picture = codec::decodeJpeg(
        std::span(reinterpret_cast<const std::uint8_t*>(*made), std::size_t(GetHandleSize(made))));
    ASSERT_TRUE(picture);
    const Rect packR = q7n::pack::packRect(rec(pack));
    ASSERT_EQ(picture->width, packR.right - packR.left);
    ASSERT_EQ(picture->height, packR.bottom - packR.top);
    // Turns a position in the pack's coordinates into a pixel by taking off the pack's top left
    // corner: h 140 with a left edge of 111 is column 29.
    auto blueAndRedAt = [&](int h, int v) {
        const std::uint8_t* px = picture->row(v - packR.top) + 4 * (h - packR.left);
        return std::pair<int, int>{px[3], px[1]};
    };
    const Rect at = (**ng).rect;
    const auto atChild = blueAndRedAt((at.left + at.right) / 2, (at.top + at.bottom) / 2);
    // B spans h 135 to 145 and A ends at 125, so 130 lies in the gap between them.
    const auto between = blueAndRedAt(at.left - 5, (at.top + at.bottom) / 2);
    EXPECT_GT(atChild.first, 200) << "the child's NG picture is drawn at the child's rectangle";
    EXPECT_LT(atChild.second, 60);
    EXPECT_FALSE(between.first > 200 && between.second < 60) << "and nowhere beside it";
    EXPECT_TRUE((**pack).flags & kObjFlagNG);
    EXPECT_EQ((**pack).ngCode, 58);
    SInt16 packSub = 0;
    std::memcpy(&packSub, reinterpret_cast<char*>(*pack) + kObjNgSubCode, 2);
    EXPECT_EQ(packSub, 4);
}

TEST_F(PackJudgeTest, AnOkPackTakesTheLengthMeasurementResult) {
    OBJ** pack = threeChildPack();
    settle(pack);
    hooks::Hooks<model::PackHooks>::get().lengthMeasureResult = [](OBJ**, unsigned char* ok, int* code) {
        *ok = 0;
        *code = 61;
        // True says that a result was delivered; the result itself is in ok and code, here not OK
        // with 61.
        return true;
    };
    SymObject(pack, kSymNgPicture, nullptr);
    EXPECT_TRUE((**pack).flags & kObjFlagNG);
    EXPECT_EQ((**pack).ngCode, 61);
    EXPECT_EQ(q7n::obj::errPic(pack), nullptr) << "no NG child: no picture";
}

} // namespace
} // namespace q7n::test
