// The user level kept in two preference words, the operators' passwords with the fallback copy
// in the preference record, and the system lighting levels that read a stored 0 as their default.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "model/settings/system_levels.h"
#include "model/settings/tests/settings_fixture.h"
#include "model/settings/user_levels.h"
#include "platform/services/operator_files.h"

namespace q7n::test {
namespace {

// Each test starts with a zeroed record and an empty gProtectPasswordFile. The password store does
// not exist until a test writes one or getMyPassWord creates it, and several tests depend on that.
class UserLevels : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        freshRecord();
        gProtectPasswordFile.clear();
    }
    void TearDown() override {
        // Cleared here too, so that no path from this test's folder reaches a later one.
        gProtectPasswordFile.clear();
        SettingsFixture::TearDown();
    }
    static void setWords(SInt32 operatorWord, SInt32 supervisorWord) {
        prefs::write<SInt32>(kPrefUserLevel, operatorWord);
        prefs::write<SInt32>(kPrefSupervisorFlag, supervisorWord);
    }
    static SInt32 operatorWord() { return prefs::read<SInt32>(kPrefUserLevel); }
    static SInt32 supervisorWord() { return prefs::read<SInt32>(kPrefSupervisorFlag); }
};

TEST_F(UserLevels, ReadsTheLevelFromBothWords) {
    struct Case {
        SInt32 operatorWord, supervisorWord;
        long level;
        // Reading may change the word: with 2 and 1 stored, the 2 becomes 0 first, and 0 with 1
        // then reads as level 0.
        SInt32 operatorWordAfter;
    };
    const Case cases[] = {
        {1, 0, 1, 1},
        {1, 1, 1, 1},
        {0, 0, 2, 0},
        {0, 1, 0, 0},
        // An old stored 2 is reset on reading.
        {2, 1, 0, 0},
        {2, 0, 2, 0},
    };
    for (const Case& c : cases) {
        setWords(c.operatorWord, c.supervisorWord);
        EXPECT_EQ(getUserLevel(), c.level) << c.operatorWord << "/" << c.supervisorWord;
        EXPECT_EQ(operatorWord(), c.operatorWordAfter);
    }
}

TEST_F(UserLevels, SetsTheWordsOfEachLevel) {
    setUserLevel(1);
    EXPECT_EQ(getUserLevel(), 1);
    setUserLevel(2);
    EXPECT_EQ(getUserLevel(), 2);
    EXPECT_EQ(operatorWord(), 0);
    EXPECT_EQ(supervisorWord(), 0);
    setUserLevel(0);
    EXPECT_EQ(getUserLevel(), 0);
    // An unknown level changes nothing but an old 2.
    setWords(2, 1);
    // The level is unknown, but the reset comes before the switch, so the 2 becomes 0 while the
    // supervisor word keeps its 1.
    setUserLevel(7);
    EXPECT_EQ(operatorWord(), 0);
    EXPECT_EQ(supervisorWord(), 1);
}

TEST_F(UserLevels, PasswordsComeFromTheStore) {
    // One slot of 256 bytes for each type. The fourth has no type that the password functions
    // accept.
    char store[4][256] = {};
    std::strcpy(store[0], "super");
    std::strcpy(store[2], "prog");
    ASSERT_EQ(SetProtectPassword(store), 1);
    char out[256];
    EXPECT_TRUE(getMyPassWord(out, 0));
    EXPECT_STREQ(out, "super");
    // Type 1 would fall back to the preference copy, but that is all zeros in a fresh record.
    EXPECT_FALSE(getMyPassWord(out, 1));
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(getMyPassWord(out, 2));
    EXPECT_STREQ(out, "prog");
    EXPECT_FALSE(getMyPassWord(out, 5));
    EXPECT_STREQ(out, "");
}

TEST_F(UserLevels, MissingStoreIsCreatedEmpty) {
    // The old text shows that out is emptied even when there is no password.
    char out[256] = "stale";
    EXPECT_FALSE(getMyPassWord(out, 0));
    EXPECT_STREQ(out, "");
    char store[4][256] = {};
    // The read above has created the store, so it can now be loaded.
    EXPECT_EQ(GetProtectPassword(store), 1);
}

TEST_F(UserLevels, OperatorPasswordFallsBackToThePreferenceCopy) {
    const char copy[] = "fallbackpass1234"; // 16 bytes
    // Fills all 16 bytes without a terminator, the longest copy the record can hold; reading must
    // cut it to 13 characters.
    for (std::size_t i = 0; i < 16; ++i) prefs::write<UInt8>(kPrefPasswordCopies + i, UInt8(copy[i]));
    char out[256];
    EXPECT_TRUE(getMyPassWord(out, 1));
    EXPECT_STREQ(out, "fallbackpass1");
    // Written back into the store as the operator's password.
    char store[4][256] = {};
    ASSERT_EQ(GetProtectPassword(store), 1);
    EXPECT_STREQ(store[1], "fallbackpass1");
}

TEST_F(UserLevels, PreferenceCopyStartingWithAZeroWordIsNoPassword) {
    // The copy counts as present only if its first four bytes are not all 0. Byte 4 lies just
    // behind them, so this one is ignored.
    prefs::write<UInt8>(kPrefPasswordCopies + 4, UInt8('x'));
    char out[256];
    EXPECT_FALSE(getMyPassWord(out, 1));
    EXPECT_STREQ(out, "");
}

TEST_F(UserLevels, StoringOnePasswordKeepsTheOthers) {
    char store[4][256] = {};
    std::strcpy(store[0], "super");
    std::strcpy(store[1], "oper");
    std::strcpy(store[2], "prog");
    ASSERT_EQ(SetProtectPassword(store), 1);
    EXPECT_EQ(putMyPassWord("new-op", 1), 1);
    // An empty text removes the password; type 2 has no other place to fall back to.
    EXPECT_EQ(putMyPassWord("", 2), 1);
    char out[256];
    EXPECT_TRUE(getMyPassWord(out, 0));
    EXPECT_STREQ(out, "super");
    EXPECT_TRUE(getMyPassWord(out, 1));
    EXPECT_STREQ(out, "new-op");
    EXPECT_FALSE(getMyPassWord(out, 2));
}

TEST_F(UserLevels, WithoutAStoreTheOperatorPasswordGoesToThePreferenceCopy) {
    // No store has been written yet, so the password goes into the record.
    EXPECT_EQ(putMyPassWord("op-copy", 1), 1);
    EXPECT_EQ(prefs::read<UInt8>(kPrefPasswordCopies), UInt8('o'));
    // The text has 7 characters, so byte 7 is the first one filled up with 0.
    EXPECT_EQ(prefs::read<UInt8>(kPrefPasswordCopies + 7), 0);
    char out[256];
    // This read also creates the store and puts the password there.
    EXPECT_TRUE(getMyPassWord(out, 1));
    EXPECT_STREQ(out, "op-copy");
    clearPasswordCopy();
    EXPECT_EQ(prefs::read<SInt32>(kPrefPasswordCopies), 0);
}

TEST_F(UserLevels, APasswordNothingCanHoldIsReportedAsNotStored) {
    // No store: only the operator's password has the preference copy, and only with a record.
    EXPECT_EQ(putMyPassWord("super", 0), 0);
    EXPECT_EQ(putMyPassWord("prog", 2), 0);
    EXPECT_EQ(prefs::read<SInt32>(kPrefPasswordCopies), 0);
    // The handle is kept and put back below, so that the later read works and TearDown can dispose
    // of it.
    Handle record = gPreH;
    gPreH = nullptr;
    EXPECT_EQ(putMyPassWord("op", 1), 0);
    gPreH = record;
    EXPECT_EQ(prefs::read<SInt32>(kPrefPasswordCopies), 0);

    // With a store, a type outside 0 .. 2 changes nothing.
    char store[4][256] = {};
    std::strcpy(store[1], "oper");
    ASSERT_EQ(SetProtectPassword(store), 1);
    // The table has a slot 3, but as a type it is refused just like -1.
    EXPECT_EQ(putMyPassWord("x", 3), 0);
    EXPECT_EQ(putMyPassWord("x", -1), 0);
    char out[256];
    EXPECT_TRUE(getMyPassWord(out, 1));
    EXPECT_STREQ(out, "oper");
}

TEST_F(UserLevels, SystemLightingLevelsReadAStoredZeroAsTheirDefault) {
    struct Case {
        long (*get)();
        std::size_t offset;
        long fallback;
    };
    const Case cases[] = {
        {GetWLEDSysLevel, kPrefWLEDSysLevel, 200},
        {GetDOALSysLevel, kPrefDOALSysLevel, 255},
        {GetDOALSysRestrainLevel, kPrefDOALSysRestrainLevel, 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.get(), c.fallback);
        // The getter has also written its default into the record, where the 0 was.
        EXPECT_EQ(prefs::read<SInt32>(c.offset), c.fallback);
        prefs::write<SInt32>(c.offset, 17);
        EXPECT_EQ(c.get(), 17);
    }
}

} // namespace
} // namespace q7n::test
