// The terminal limits in the user defaults under a fresh folder root (the earlier fourteen-limit
// form, damaged lengths, the save after edits) and the counts of the LED result bits of a side.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "checks/led/led_parts.h"
#include "checks/led/led_settings.h"
#include "checks/led/led_terminal.h"
#include "checks/led/lot_control.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/system/user_defaults.h"

namespace q7n::test::ledterminal {

using Limits = std::array<float, 16>;

// Checks how the terminal limits are loaded from and saved to one user default, and how the result
// bits are tabled and counted. Load_LedTerminalCheckParam fills the record it is given,
// save_LedTerminalCheckParam writes the working record ledTerminal, and _LimitChangedCount links
// the two, since loading zeroes it and saving depends on it. The tests set that counter to a
// nonzero value where its clearing has to be seen.
class LedTerminalLimits : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        led::resetLedSettings();
        led::resetLedParts();
        _LimitChangedCount = 0;
    }
    void TearDown() override {
        led::resetLedSettings();
        led::resetLedParts();
        StoreTest::TearDown();
    }
    static void storeBytes(const std::vector<std::uint8_t>& bytes) {
        UserDefaults::standard().set(led::kLedTerminalCheckParamKey, plist::Value(plist::Data{bytes}));
    }
    static std::vector<std::uint8_t> floatBytes(const std::vector<float>& values) {
        std::vector<std::uint8_t> bytes(values.size() * sizeof(float));
        std::memcpy(bytes.data(), values.data(), bytes.size());
        return bytes;
    }
    // The bytes stored under the key, or nothing.
    static std::optional<std::vector<std::uint8_t>> stored() {
        auto v = UserDefaults::standard().object(led::kLedTerminalCheckParamKey);
        // A missing key and a value that is not data both come back as nothing, so an empty answer
        // does not prove that the key is absent.
        if (!v || !v->data()) return std::nullopt;
        return v->data()->bytes;
    }
    // The bit cast compiles only while LedTerminal is trivially copyable and exactly 64 bytes, the
    // size of 16 floats, so a field added to the record stops the build here.
    static Limits limitsOf(const LedTerminal& t) { return std::bit_cast<Limits>(t); }
    static LedTerminal someLimits() {
        Limits l;
        // Gives 70.5 up to 85.5, all different and exact in a float, so limits that changed places
        // fail a plain equality check.
        for (int i = 0; i < 16; ++i) l[std::size_t(i)] = 70.5f + float(i);
        return std::bit_cast<LedTerminal>(l);
    }
};

TEST_F(LedTerminalLimits, TheEarlierFormLoadsWithTheNearSideLiquidDefaultsAndIsStoredBackWhole) {
    std::vector<float> old;
    for (int i = 1; i <= 14; ++i) old.push_back(float(i));
    // Fourteen floats make 56 bytes, the one length besides 64 that is read as limits.
    storeBytes(floatBytes(old));
    _LimitChangedCount = 3;

    LedTerminal t = someLimits();
    EXPECT_TRUE(Load_LedTerminalCheckParam(&t));
    // Two values, 65 and 5, are put in at indexes 8 and 9, and the old tail moves up by two: the
    // old ninth value, 9, lands at index 10 and the old last, 14, at index 15.
    const Limits want{1, 2, 3, 4, 5, 6, 7, 8, 65, 5, 9, 10, 11, 12, 13, 14};
    EXPECT_EQ(limitsOf(t), want);
    EXPECT_EQ(_LimitChangedCount, 0);
    EXPECT_TRUE(presenter.messages.empty());

    auto bytes = stored();
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 64u);
    Limits back;
    std::memcpy(back.data(), bytes->data(), 64);
    EXPECT_EQ(back, want);

    // Read again, the record is the whole form and nothing changes.
    LedTerminal again = someLimits();
    // The first load already replaced the 56 bytes with 64, so this one takes the whole-record
    // path; a second insertion would shift the tail again.
    EXPECT_TRUE(Load_LedTerminalCheckParam(&again));
    EXPECT_EQ(limitsOf(again), want);
}

TEST_F(LedTerminalLimits, AWholeRecordIsTakenAsItIs) {
    const Limits mine = limitsOf(someLimits());
    storeBytes(floatBytes(std::vector<float>(mine.begin(), mine.end())));
    LedTerminal t = ledTerminal_standard;
    EXPECT_TRUE(Load_LedTerminalCheckParam(&t));
    EXPECT_EQ(limitsOf(t), mine);
    EXPECT_TRUE(presenter.messages.empty());
}

TEST_F(LedTerminalLimits, AValueOfAnyOtherLengthGivesTheDefaultsAndTheAlertAndIsLeftAsItWas) {
    // The lengths lie close around the accepted 56 and 64, with 52 and 60 being whole floats but
    // the wrong number of them, and 128 being two full records.
    const std::size_t lengths[] = {0, 4, 52, 55, 57, 60, 63, 65, 128};
    for (std::size_t n : lengths) {
        SCOPED_TRACE(n);
        presenter.messages.clear();
        std::vector<std::uint8_t> bytes(n);
        // A changing byte pattern (1, 8, 15 and so on, wrapping at 256) makes a rewritten or
        // shortened value visible in the comparison with the stored bytes.
        for (std::size_t i = 0; i < n; ++i) bytes[i] = std::uint8_t(i * 7 + 1);
        storeBytes(bytes);
        _LimitChangedCount = 2;
        LedTerminal t = someLimits();
        // The answer is true although the stored bytes were not used: it tells that the key held
        // something, and the caller gets the defaults.
        EXPECT_TRUE(Load_LedTerminalCheckParam(&t));
        EXPECT_EQ(limitsOf(t), limitsOf(ledTerminal_standard));
        EXPECT_EQ(_LimitChangedCount, 0);
        ASSERT_EQ(presenter.messages.size(), 1u);
        EXPECT_EQ(presenter.messages[0], led::kLedTerminalReplacedAlert);
        EXPECT_EQ(stored(), bytes);
    }
    // A value that is not data at all is no form either.
    presenter.messages.clear();
    UserDefaults::standard().set(led::kLedTerminalCheckParamKey, plist::Value(std::string("25.5")));
    LedTerminal t = someLimits();
    EXPECT_TRUE(Load_LedTerminalCheckParam(&t));
    EXPECT_EQ(limitsOf(t), limitsOf(ledTerminal_standard));
    EXPECT_EQ(presenter.messages.size(), 1u);
    // Holds because the stored string is not data; it says nothing about whether the string is
    // still there.
    EXPECT_FALSE(stored());
}

TEST_F(LedTerminalLimits, NoStoredValueLeavesTheRecordAndAnswersNo) {
    _LimitChangedCount = 5;
    LedTerminal t = someLimits();
    EXPECT_FALSE(Load_LedTerminalCheckParam(&t));
    EXPECT_EQ(limitsOf(t), limitsOf(someLimits()));
    // The count is cleared even when there is nothing to load and the record stays untouched.
    EXPECT_EQ(_LimitChangedCount, 0);
    EXPECT_TRUE(presenter.messages.empty());
    EXPECT_FALSE(stored());
}

TEST_F(LedTerminalLimits, SavingStoresTheWorkingLimitsOnlyAfterAnEdit) {
    ledTerminal = someLimits();
    save_LedTerminalCheckParam();
    // The working limits were assigned directly, without raising _LimitChangedCount, so the save
    // has nothing to act on.
    EXPECT_FALSE(stored()) << "nothing edited, nothing stored";

    _LimitChangedCount = 2;
    save_LedTerminalCheckParam();
    EXPECT_EQ(_LimitChangedCount, 0);
    auto bytes = stored();
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 64u);

    // A second close without an edit leaves the stored value alone.
    ledTerminal = ledTerminal_standard;
    // The working limits now differ from the stored ones, so a save that ignored the zero count
    // would show as changed bytes.
    save_LedTerminalCheckParam();
    EXPECT_EQ(stored(), bytes);

    LedTerminal back = ledTerminal_standard;
    EXPECT_TRUE(Load_LedTerminalCheckParam(&back));
    EXPECT_EQ(limitsOf(back), limitsOf(someLimits()));
}

TEST_F(LedTerminalLimits, TheTerminalZonesReadTheStoredLimitsOnFirstUseOnly) {
    Limits l = limitsOf(ledTerminal_standard);
    l[12] = 50; // zone 0 half the terminal's height
    storeBytes(floatBytes(std::vector<float>(l.begin(), l.end())));
    Rect zones[5];
    // This first call loads the limits into ledTerminal, so the test needs a state in which no
    // check has read them yet.
    checkTerminal_partRect(20, 24, 5, zones);
    EXPECT_EQ(zones[0].bottom, 12);
    EXPECT_EQ(limitsOf(ledTerminal)[12], 50);

    // Later changes of the user default are not read again by the check.
    l[12] = 25;
    storeBytes(floatBytes(std::vector<float>(l.begin(), l.end())));
    checkTerminal_partRect(20, 24, 5, zones);
    // Reading the new 25 percent would give 6 of the 24 units; 12 shows that the limits from the
    // first call are still used.
    EXPECT_EQ(zones[0].bottom, 12);
}

TEST_F(LedTerminalLimits, TheResultBitsAreOneTableForTheChecksAndTheLotControl) {
    UInt16 all = 0;
    for (const auto& kind : led::kLedResultNames) {
        // One bit for each entry, no bit twice and a union of 511 together mean that the table has
        // exactly nine entries.
        EXPECT_EQ(std::popcount(unsigned(kind.bit)), 1) << kind.name;
        EXPECT_EQ(all & kind.bit, 0) << kind.name << " twice";
        all = UInt16(all | kind.bit);
    }
    EXPECT_EQ(all, led::kLedResultMask);
    EXPECT_EQ(led::kLedResultMask, 511);
    EXPECT_EQ(led::kLedCrack, kObjLedCrackFound);
    // The last entry has the lowest bit and the first entry the next one, so table order is not
    // bit order; code that walks the table must take the bit from the entry and not from its
    // index.
    EXPECT_STREQ(led::kLedResultNames.back().name, "NotFound");
    EXPECT_EQ(led::kLedResultNames.back().bit, 0x1);
    EXPECT_STREQ(led::kLedResultNames[0].name, "_Bubble");
    EXPECT_EQ(led::kLedResultNames[0].bit, 0x2);
}

TEST_F(LedTerminalLimits, TheDiagnosticCountsTheResultBitsOfTheNGLedPackagesOfTheSide) {
    // The lambda's name does not get in the way of led:: inside the test, because a name before ::
    // is looked up among namespaces and types alone.
    auto led = [](UInt32 flags, UInt16 bits, SInt16 kind = kKindLEDPackage) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).flags = flags;
        q7n::obj::set<UInt16>(o, led::kObjLedResultBits, bits);
    };
    led(kObjFlagNG, led::kLedDust | led::kLedLeg);
    led(kObjFlagNG, led::kLedDust | led::kLedNotFound);
    // Hidden packages are counted here, which gives the single lack 2 in the output.
    led(kObjFlagNG | kObjFlagHidden, led::kLedLack2);
    led(0, led::kLedBubble | led::kLedCrack);    // judged good: its old bits are not counted
    led(kObjFlagNG, led::kLedLiquid, kKindV45C); // another kind
    led(kObjFlagNG, 0);

    testing::internal::CaptureStdout();
    testNGBits();
    const std::string out = testing::internal::GetCapturedStdout();
    // Order: bubble, dust, crack, liquid, lack, lack 2, leg, leg 2, not found.
    EXPECT_EQ(out, "NG_Bits>>>\n0  2  0  0  0  1  1  0  1  <<<<NG_Bits\n");
}

} // namespace q7n::test::ledterminal
