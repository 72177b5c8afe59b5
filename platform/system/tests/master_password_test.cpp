// The master password is recognised only through its digest: the shipped digest against the word
// given in the environment, an injected digest, and the bundled resource that replaces the word.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/resources/resources.h"
#include "platform/system/master_password.h"
#include "tests/support/test_support.h"

namespace q7n::password {
namespace {

// Builds a digest record from a known word with the same PBKDF2 function, so the injected tests
// can state the accepted word in plain text.
MasterDigest digestFor(std::string_view word) {
    MasterDigest d;
    // A fixed pattern (3, 10, 17, ...) rather than random bytes, so each run derives the same
    // digest.
    for (std::size_t i = 0; i < d.salt.size(); ++i) d.salt[i] = std::uint8_t(i * 7 + 3);
    d.iterations = 1000;
    d.digest = pbkdf2Sha256(word, d.salt, d.iterations);
    return d;
}

TEST(MasterPassword, ShippedDigestAcceptsTheWordFromTheEnvironment) {
    const char* word = std::getenv("Q7N_TEST_MASTER_WORD");
    if (!word || !*word) GTEST_SKIP() << "Q7N_TEST_MASTER_WORD is not set";
    setMasterDigestForTesting(std::nullopt);
    EXPECT_TRUE(isMasterPassword(word));
    std::string longer = std::string(word) + "x";
    EXPECT_FALSE(isMasterPassword(longer));
    // Drops the first byte. The skip above has ruled out an empty word, for which substr(1) would
    // throw.
    EXPECT_FALSE(isMasterPassword(std::string_view(word).substr(1)));
}

class MasterPasswordInjected : public ::testing::Test {
protected:
    void SetUp() override {
        setMasterDigestForTesting(digestFor("open sesame"));
        res::setFolder(dir.path());
        res::flush();
    }
    // Runs before the fixture's members are destroyed, so the resource folder is reset while dir
    // still exists, and later tests don't inherit the injected digest.
    void TearDown() override {
        setMasterDigestForTesting(std::nullopt);
        res::setFolder({});
        res::flush();
    }
    void writeResource(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the whole text is in the
        // file before a test asks about it.
        std::ofstream(dir.path() / name, std::ios::binary) << text;
    }
    test::TempRoot dir;
};

TEST_F(MasterPasswordInjected, ComparesTheWholeText) {
    struct Case {
        const char* typed;
        bool master;
    } cases[] = {{"open sesame", true},
                 {"open sesam", false},
                 {"open sesame ", false},
                 {"Open sesame", false},
                 {"", false}};
    for (const auto& c : cases) EXPECT_EQ(isMasterPassword(c.typed), c.master) << c.typed;
}

TEST_F(MasterPasswordInjected, ResourceReplacesTheBuiltInWordCutToSixteenCharacters) {
    // 20 characters, three of them two bytes long: only the first 16 characters count.
    writeResource("superpassword.txt", "\xc3\xa4\xc3\xb6\xc3\xbc"
                                       "abcdefghijklmQRST");
    // Three two-byte letters and a to m make 16 characters in 19 bytes; a cut at 16 bytes would
    // end after j. The literal is split because \xbc would otherwise take the following a to f as
    // more hex digits.
    EXPECT_TRUE(isMasterPassword("\xc3\xa4\xc3\xb6\xc3\xbc"
                                 "abcdefghijklm"));
    // Only the resource's text is cut: typing all 20 characters doesn't match.
    EXPECT_FALSE(isMasterPassword("\xc3\xa4\xc3\xb6\xc3\xbc"
                                  "abcdefghijklmQRST"));
    EXPECT_FALSE(isMasterPassword("open sesame"));
}

TEST_F(MasterPasswordInjected, ShortResourceTextCountsWhole) {
    // Uses the .text ending where the test above uses .txt, so both file names are covered.
    writeResource("superpassword.text", "short");
    EXPECT_TRUE(isMasterPassword("short"));
    EXPECT_FALSE(isMasterPassword("shor"));
}

} // namespace
} // namespace q7n::password
