/*
 * Checks the conversion of text between UTF-8 and the older encodings, and the choice of which
 * encoding applies. Two settings steer that choice: the region in the version resource decides the
 * current encoding, and the first preferred language decides the C string encoding. Both are
 * cached, so the fixture's setters write the setting first and then drop the cache. Much of the
 * rest concerns double-byte text, where a limit must not cut through a character and a second byte
 * may look like a backslash or a letter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"
#include "platform/system/user_defaults.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace q7n;

namespace {

// Shows bytes as hex so that a failed comparison is readable even for text that is not UTF-8. The
// loop variable is unsigned, or bytes from 0x80 on would print as negative numbers. Two digits, a
// space and the terminator just fill the 4-byte buffer.
std::string hex(std::string_view s) {
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

// A fresh root with its own resources folder, region and preferred languages.
class EncodingTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root.path() / "res/vers");
        fs::create_directories(root.path() / "res/strings");
        // The folders have to exist before the resources are pointed at them, and the caches are
        // reset last so that nothing chosen by an earlier test remains.
        res::setFolder(root.path() / "res");
        enc::resetEncodingCaches();
    }
    void TearDown() override {
        // This runs before the root member is destroyed, so the resources do not keep pointing at
        // a deleted folder.
        res::setFolder({});
        enc::resetEncodingCaches();
    }
    // The stream is a temporary and closes before the flush, so the next lookup reads the complete
    // new file and not the cached region.
    void setRegion(int region) {
        std::ofstream(root.path() / "res/vers/1.json")
            << R"({"version":[1,0,128,0],"region":)" << region << "}";
        res::flush();
    }
    void setLanguages(std::vector<std::string> langs) {
        plist::Array a;
        for (auto& l : langs) a.emplace_back(l);
        UserDefaults::standard().set("AppleLanguages", plist::Value(a));
        // The language choice is cached after its first use. Without the reset the new list would
        // have no effect.
        enc::resetEncodingCaches();
    }
    test::TempRoot root;
};

struct Sample {
    const char* name;
    StringEncoding encoding;
    const char* utf8;
    std::string bytes;
};

TEST(TextEncoding, SamplesConvertBothWays) {
    // Some byte strings are split in two because a hex escape takes in every hex digit that
    // follows: "\x5Ca" would be read as one number.
    const Sample samples[] = {
        // 表 and ソ end in 0x5C; the backslash stays 0x5C.
        {"Shift-JIS", kShiftJISStringEncoding, "表ソ\\a",
         "\x95\x5C\x83\x5C\x5C"
         "a"},
        {"Shift-JIS half-width kana", kShiftJISStringEncoding, "ｱｲ", "\xB1\xB2"},
        {"Shift-JIS NEC extension", kShiftJISStringEncoding, "①", "\x87\x40"},
        {"Mac Korean", kMacKoreanStringEncoding, "한국어", "\xC7\xD1\xB1\xB9\xBE\xEE"},
        // 똠 lies outside KS X 1001; its second byte is the letter c.
        {"Mac Korean extended Hangul", kMacKoreanStringEncoding, "똠", "\x8C\x63"},
        {"Mac Chinese", kMacChineseSimpStringEncoding, "中文", "\xD6\xD0\xCE\xC4"},
        {"Mac Chinese GBK", kMacChineseSimpStringEncoding, "镕", "\xE9\x46"},
        {"Mac Roman", kMacRomanStringEncoding, "café µ", "caf\x8E \xB5"},
        {"Thai", kMacThaiStringEncoding, "ไทย", "\xE4\xB7\xC2"},
        {"UTF-8", kUTF8StringEncoding, "é", "\xC3\xA9"},
    };
    for (const auto& s : samples) {
        SCOPED_TRACE(s.name);
        auto encoded = enc::fromUTF8(s.utf8, s.encoding);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(hex(*encoded), hex(s.bytes));
        auto back = enc::toUTF8(s.bytes, s.encoding);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, s.utf8);
    }
    // A character that the target encoding lacks makes the whole conversion fail, with no
    // substitute character put in its place.
    EXPECT_FALSE(enc::fromUTF8("😀", kShiftJISStringEncoding));  // no such character: fails whole
    EXPECT_FALSE(enc::toUTF8("\x81", kShiftJISStringEncoding)); // a lead byte alone
    EXPECT_FALSE(enc::convert("x", 12345, kUTF8StringEncoding));
}

// Both limit and kept count bytes in the target encoding, not characters.
struct LimitCase {
    const char* name;
    StringEncoding encoding;
    const char* utf8;
    std::size_t limit;
    std::size_t kept;
};

TEST(TextEncoding, ByteLimitsNeverSplitACharacter) {
    // In Shift-JIS "aあい" takes 1 + 2 + 2 = 5 bytes. A limit of 4 falls inside い, so 3 bytes are
    // kept. The samples whose second byte is 0x5C, 0x63 or 0x46 are there because a cut that
    // judges a byte by its value alone would take it for a character of its own.
    const LimitCase cases[] = {
        {"SJIS limit inside あ", kShiftJISStringEncoding, "aあい", 2, 1},
        {"SJIS limit after あ", kShiftJISStringEncoding, "aあい", 3, 3},
        {"SJIS limit inside い", kShiftJISStringEncoding, "aあい", 4, 3},
        {"SJIS 0x5C second byte", kShiftJISStringEncoding, "表表", 3, 2},
        {"SJIS half-width kana single", kShiftJISStringEncoding, "ｱｲ", 1, 1},
        {"Korean inside 국", kMacKoreanStringEncoding, "한국", 3, 2},
        {"Korean ASCII trail byte", kMacKoreanStringEncoding, "똠똠", 3, 2},
        {"Chinese inside 文", kMacChineseSimpStringEncoding, "中文", 3, 2},
        {"Chinese GBK trail byte", kMacChineseSimpStringEncoding, "镕镕", 3, 2},
        {"UTF-8 inside é", kUTF8StringEncoding, "aé", 2, 1},
        {"limit zero", kShiftJISStringEncoding, "あ", 0, 0},
        {"fits whole", kMacKoreanStringEncoding, "한", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto encoded = enc::fromUTF8(c.utf8, c.encoding);
        ASSERT_TRUE(encoded);
        // The limit can be applied to encoded text or during the conversion, and both ways must
        // cut at the same byte.
        EXPECT_EQ(enc::fitCharacters(*encoded, c.encoding, c.limit), c.kept);
        auto cut = enc::fromUTF8(c.utf8, c.encoding, c.limit);
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->size(), c.kept);
        EXPECT_EQ(*cut, encoded->substr(0, c.kept));
    }
}

TEST_F(EncodingTest, RegionOfTheVersionResourceChoosesTheCurrentEncoding) {
    struct {
        int region;
        StringEncoding encoding;
        UInt32 cf;
    } cases[] = {
        {-1, kDefaultCStringEncoding, kCFEncodingUTF8}, // no version resource
        {0, kDefaultCStringEncoding, kCFEncodingUTF8},
        {14, kShiftJISStringEncoding, kCFEncodingDOSJapanese},
        {51, kMacKoreanStringEncoding, kCFEncodingMacKorean},
        {52, kMacChineseSimpStringEncoding, kCFEncodingMacChineseSimp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region);
        // The case without a region has to stay first, since the file written for the second case
        // remains for the rest of the loop.
        if (c.region >= 0) setRegion(c.region);
        // A missing version resource counts as region 0.
        EXPECT_EQ(getInternational(), c.region < 0 ? 0 : c.region);
        EXPECT_EQ(GetCurrentEncoding(), c.encoding);
        EXPECT_EQ(GetCurrentCFEncoding(), c.cf);
    }
}

TEST_F(EncodingTest, FirstPreferredLanguageDecidesOncePerProcess) {
    // Despite its name, isLangThai returns a script code, not a yes or no. The two results are
    // independent: Thai has a script but keeps the default C encoding, while Japanese has script 0
    // and still gets Shift-JIS.
    struct {
        const char* language;
        int script;
        StringEncoding cEncoding;
    } cases[] = {
        {"ko", kScriptKorean, kMacKoreanStringEncoding},
        {"ko-KR", kScriptKorean, kMacKoreanStringEncoding},
        {"th", kScriptThai, kDefaultCStringEncoding},
        {"zh-Hans", kScriptChineseSimp, kMacChineseSimpStringEncoding},
        {"zh_CN", kScriptChineseSimp, kMacChineseSimpStringEncoding},
        {"Japanese", 0, kShiftJISStringEncoding},
        {"ja-JP", 0, kShiftJISStringEncoding},
        {"en", 0, kDefaultCStringEncoding},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The second entry is English in each case, which shows that just the first language
        // counts.
        setLanguages({c.language, "en"});
        EXPECT_EQ(isLangThai(), c.script);
        EXPECT_EQ(C_Encoding(), c.cEncoding);
    }
    setLanguages({"ko"});
    EXPECT_EQ(isLangThai(), kScriptKorean);
    // Stored directly and not through setLanguages, so the caches are left alone and the old
    // answer must remain.
    UserDefaults::standard().set("AppleLanguages", plist::Value(plist::Array{plist::Value("th")}));
    EXPECT_EQ(isLangThai(), kScriptKorean); // cached until the next start
}

TEST_F(EncodingTest, NSString2CStringConvertsToTheLanguageEncoding) {
    setLanguages({"ko"});
    EXPECT_EQ(hex(NSString2CString("한a")), hex("\xC7\xD1"
                                                "a"));
    EXPECT_STREQ(NSString2CString("😀"), ""); // not in Mac Korean: empty, never an error
    char* first = NSString2CString("a");
    // The second call reuses the memory of the first, so a caller has to copy the result before
    // converting again.
    EXPECT_EQ(first, NSString2CString("b")); // one static buffer

    setLanguages({"en"});
    std::string longText;
    while (longText.size() < 1100) longText += "é";
    // Each é takes two bytes in UTF-8, so 511 of them make 1022 bytes and one more would pass
    // 1,023.
    EXPECT_EQ(std::strlen(NSString2CString(longText)), 1022u); // whole characters within 1,023 bytes
}

TEST_F(EncodingTest, GetEncodingStringFromUTF8CopiesWholeCharactersOnly) {
    setRegion(14);
    char dst[16];
    // The size includes the terminator, so 5 leaves room for 4 bytes. "abcあ" needs 3 + 2 = 5 and
    // loses its last character, while "abあ" needs exactly 4 and fits.
    struct {
        const char* utf8;
        int size;
        std::string expected;
    } cases[] = {
        {"abcdefg", 5, "abcd"},    {"abcd", 5, "abcd"},
        {"abcあ", 5, "abc"}, // あ would straddle the limit: left out whole
        {"abあ", 5, "ab\x82\xA0"}, {"表示", 4, "\x95\x5C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        // Filling the buffer with 'z' makes sure that the end of the text was written by the call
        // and was not there before.
        std::memset(dst, 'z', sizeof dst);
        EXPECT_EQ(GetEncodingStringFromUTF8(c.utf8, dst, c.size), dst);
        EXPECT_EQ(hex(dst), hex(c.expected));
    }
    std::strcpy(dst, "kept");
    GetEncodingStringFromUTF8("😀", dst, 16); // does not convert: destination unchanged
    EXPECT_STREQ(dst, "kept");
    // A null source empties the destination, but with a size of 0 there is no room even for the
    // terminator, so nothing is written.
    GetEncodingStringFromUTF8(nullptr, dst, 16);
    EXPECT_STREQ(dst, "");
    std::strcpy(dst, "kept");
    GetEncodingStringFromUTF8(nullptr, dst, 0);
    EXPECT_STREQ(dst, "kept");
    EXPECT_EQ(GetEncodingStringFromUTF8("x", nullptr, 4), nullptr);
}

TEST_F(EncodingTest, CharactersLengthBelowShortensInTheLanguageEncoding) {
    setLanguages({"ja"});
    // The result is dereferenced unchecked, so this helper is just for texts that Shift-JIS can
    // hold.
    auto sjis = [](const char* utf8) { return *enc::fromUTF8(utf8, kShiftJISStringEncoding); };
    struct {
        std::string text;
        int limit;
        std::string expected;
    } cases[] = {
        {sjis("aあい"), 5, sjis("aあい")}, // limit equal to the length: unchanged
        {sjis("aあい"), 4, sjis("aあ")},   // inside い: the whole character goes
        {sjis("aあい"), 2, "a"},
        {sjis("表ソ"), 3, sjis("表")},
        {"\xFD\xFD\xFD\xFD", 3, "\xFD\xFD\xFD"}, // does not decode: cut at the limit
        {"abc", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.text));
        char buf[64];
        // The function shortens the text in place, so each case works on a copy.
        std::strcpy(buf, c.text.c_str());
        characters_length_below(buf, c.limit);
        EXPECT_EQ(hex(buf), hex(c.expected));
    }
    // A null pointer has to be accepted without effect.
    characters_length_below(nullptr, 3);
}

TEST_F(EncodingTest, ReplaceBackSlashKeepsSecondBytesOfDoubleByteCharacters) {
    setLanguages({"ja"});
    // 表 \ ソ ¥ : the yen sign is written as 0x5C too.
    std::string text = *enc::fromUTF8("表\\ソ¥x", kShiftJISStringEncoding);
    // Confirms the input first: of the four 0x5C bytes, two are second bytes of 表 and ソ, and two
    // stand alone. Just the lone ones may change.
    ASSERT_EQ(hex(text), hex("\x95\x5C\x5C\x83\x5C\x5C"
                             "x"));
    char buf[32];
    std::strcpy(buf, text.c_str());
    ReplaceBackSlash(buf, '_');
    EXPECT_EQ(hex(buf), hex("\x95\x5C_\x83\x5C_x"));

    setLanguages({"en"});
    // The yen sign is C2 A5 in UTF-8, so the text shrinks from 6 bytes to 5. It does not grow,
    // which is why the replacement can work in place.
    std::strcpy(buf, "a\\b¥c"); // UTF-8: the two-byte yen sign becomes one byte
    ReplaceBackSlash(buf, '_');
    EXPECT_STREQ(buf, "a_b_c");
}

TEST_F(EncodingTest, LocalisedTextsFallBackToTheKey) {
    std::ofstream(root.path() / "res/strings/Localizable.json")
        << R"({"Cancel": "キャンセル", "Same": "Same", "Smile": "😀"})";
    res::flush();
    setRegion(14);
    char dst[64];
    // The key's text is converted to the current encoding, here Shift-JIS because of region 14.
    EXPECT_EQ(hex(GetCStringsByKey("Cancel", dst)),
              hex(*enc::fromUTF8("キャンセル", kShiftJISStringEncoding)));
    EXPECT_STREQ(GetCStringsByKey("No such key", dst), "No such key");
    EXPECT_STREQ(GetCStringsByKey("Same", dst), "Same");
    std::strcpy(dst, "kept");
    GetCStringsByKey("Smile", dst); // does not convert: destination unchanged
    EXPECT_STREQ(dst, "kept");

    // A Pascal string keeps its length in the first byte, so 256 bytes hold the longest one. キャンセル
    // is five characters of two bytes, which gives 10, and the key of 300 letters is cut to 255.
    unsigned char p[256];
    GetPStringsByKey("Cancel", p);
    EXPECT_EQ(p[0], 10);
    std::string longKey(300, 'k');
    GetPStringsByKey(longKey.c_str(), p);
    EXPECT_EQ(p[0], 255);
}

TEST_F(EncodingTest, CStringsReadInTheSetUpEncodingWithFallbacks) {
    setRegion(14);
    EXPECT_EQ(GetNSStringFromCString("\x95\x5C\x8E\xA6"), "表示");
    EXPECT_EQ(GetNSStringFromUTF8CString("表示"), "表示");
    setRegion(0);
    EXPECT_EQ(GetNSStringFromCString("caf\xC3\xA9"), "café");
    // 0x8E can't stand alone in UTF-8, so the text fails to decode in the current encoding and is
    // read a second time as Mac Roman, where 0x8E is é.
    EXPECT_EQ(GetNSStringFromCString("caf\x8E"), "café"); // not UTF-8: read as Mac Roman
    EXPECT_EQ(GetNSStringFromCString(nullptr), "");
}

TEST(TextEncoding, ShiftJISConvertersUseStaticBuffers) {
    EXPECT_EQ(hex(UTF8ToSJIS("表示a")), hex("\x95\x5C\x8E\xA6"
                                            "a"));
    EXPECT_STREQ(UTF8ToSJIS("😀"), "");
    std::string longText;
    while (longText.size() < 1600) longText += "あ"; // two bytes each in Shift-JIS
    // The text is longer than the 1,024 bytes the result may have, and 512 characters of two bytes
    // fill that exactly.
    EXPECT_EQ(std::strlen(UTF8ToSJIS(longText.c_str())), 1024u);
    longText = "a" + longText;
    // The leading "a" shifts the characters by one byte: 1 + 511 * 2 = 1023, and another character
    // would end at 1025, so one byte stays unused.
    EXPECT_EQ(std::strlen(UTF8ToSJIS(longText.c_str())), 1023u);

    // The first byte is the length, 6, for two characters of three bytes in UTF-8. In Shift-JIS
    // they take two bytes each, so the result's length byte is 4.
    const unsigned char pascal[] = "\x06\xE8\xA1\xA8\xE7\xA4\xBA"; // 表示 in UTF-8
    StringPtr out = pUTF8TopSJIS(pascal);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(hex(std::string_view(reinterpret_cast<char*>(out + 1), out[0])), hex("\x95\x5C\x8E\xA6"));
    // A null input gives an empty Pascal string and not a null pointer, so its length byte can be
    // read without a check.
    EXPECT_EQ(pUTF8TopSJIS(nullptr)[0], 0);
}

} // namespace
