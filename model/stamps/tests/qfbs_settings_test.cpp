// The NG-count and continuous-NG settings between the preference record and their window.
#include "model/stamps/qfbs_rules.h"
#include "model/stamps/qfbs_settings.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/ui/alert_services.h"

namespace q7n::test {
namespace {

using QfbsSettings = StampTest;

// kQFBSNever is the stored form of a limit that the window shows as 0. The test sends one settings
// record out through both endings: 2 is a cancelled window and 1 an accepted one.
TEST_F(QfbsSettings, NeverReachedLimitsShowAsZeroAndComeBack) {
    prefs::write<SInt32>(kPrefQFBSNGs, kQFBSNever);
    prefs::write<SInt32>(kPrefQFBSNGsTTL, 4);
    prefs::write<SInt32>(kPrefQFBManyNGStop, 7);
    QFBSSettings s = setUpQFBSSettings(nullptr);
    EXPECT_EQ(s.ngs, 0);
    EXPECT_EQ(s.ngsTTL, 4);
    EXPECT_FALSE(s.lineStopEN);
    EXPECT_EQ(s.stampName, "( This is only a stamp )");
    const SInt32 mark = prefs::updateFlag();
    reSetUpQFBSSettings(s, 2); // cancelled: only the stored forms are mended
    EXPECT_EQ(prefs::read<SInt32>(kPrefQFBSNGs), kQFBSNever);
    EXPECT_EQ(prefs::read<SInt32>(kPrefQFBManyNGStop), 0); // no in-line conveyor
    EXPECT_EQ(prefs::updateFlag(), mark);

    s.ngs = 3;
    // A negative entry also means never: -2 is stored as kQFBSNever, while the 3 above is stored
    // as typed.
    s.ngsTTL = -2;
    s.onOff = true;
    reSetUpQFBSSettings(s, 1);
    EXPECT_EQ(prefs::read<SInt32>(kPrefQFBSNGs), 3);
    EXPECT_EQ(prefs::read<SInt32>(kPrefQFBSNGsTTL), kQFBSNever);
    EXPECT_EQ(prefs::read<SInt32>(kPrefQFBSOnOff), 1);
    // Three preferences are written, but the flag rises by one for the accepted window as a whole.
    EXPECT_EQ(prefs::updateFlag(), mark + 1);
}

TEST_F(QfbsSettings, TheStampLimitIsClampedIntoEveryUser) {
    stamp(1, "R1");
    stamp(2, "R2");
    OBJ** a = placed(kSideA, 1);
    OBJ** b = placed(kSideB, 1);
    OBJ** other = placed(kSideA, 2);
    (**a).ngCount = 2;
    (**other).ngCount = 2;
    struct Case {
        long typed;
        UInt8 stored;
    };
    // The stored limit is a UInt8, so without the clamp 300 would wrap to 44 and -1 to 255.
    for (const Case c : {Case{300, 255}, Case{-1, 0}, Case{3, 3}}) {
        QFBSSettings s = setUpQFBSSettings(a);
        ASSERT_TRUE(s.continuousNG);
        EXPECT_EQ(s.stampName, "stamp: R1");
        s.continuousNGEN = 1;
        s.continuousNGNum = c.typed;
        reSetUpQFBSSettings(s, 1);
        for (OBJ** o : {a, b, getShapeObj2(1)}) EXPECT_EQ(int((**o).ngLimit), int(c.stored)) << c.typed;
        // ngCount is set to 2 once, before the loop, so the first case alone shows the reset; the
        // later ones start from 0.
        EXPECT_EQ(int((**a).ngCount), 0);
        EXPECT_EQ(int((**other).ngLimit), 0);
        EXPECT_EQ(int((**other).ngCount), 2); // another stamp keeps its count
    }
    (**other).kind = 5;
    EXPECT_EQ(setUpQFBSSettings(other).stampName, "( This type is invalid )");
    EXPECT_FALSE(setUpQFBSSettings(other).continuousNG);
}

TEST_F(QfbsSettings, TheLineStopNeedsAnInlineConveyor) {
    hooks::Hooks<ui::AlertServices>::Scoped restore;
    // Type 2 counts as an in-line conveyor. The stop count 7 then survives the same cancelled
    // write-back that turns it into 0 in the first test, where this hook is not set.
    hooks::Hooks<ui::AlertServices>::get().GetVelkoraInlineType = [] { return 2L; };
    prefs::write<SInt32>(kPrefQFBManyNGStop, 7);
    QFBSSettings s = setUpQFBSSettings(nullptr);
    EXPECT_TRUE(s.lineStopEN && s.manyNGStopEN);
    reSetUpQFBSSettings(s, 2);
    EXPECT_EQ(prefs::read<SInt32>(kPrefQFBManyNGStop), 7);
}

} // namespace
} // namespace q7n::test
