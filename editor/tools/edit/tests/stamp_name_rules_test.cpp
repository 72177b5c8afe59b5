// The rules of new stamp names: the live rules on a table of names against real stamps and packs,
// the final rules with their alerts and cuts, and the candidates file (made when missing, read as
// Shift-JIS, at most 1,000 items).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/tools/edit/stamp_name_rules.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/system/text_encoding.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

// U+3000, the full-width space, written as its UTF-8 bytes because the character itself can't be
// told from ordinary blanks in an editor.
const std::string kFullWidthSpace = "\xE3\x80\x80";

// Each test starts with one plain stamp and one pack with two children. No stamp is made for
// either child name, so a match on "_Body:R1" or "_Text:R1" has to come from the pack's child
// list.
class StampNameRules : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        // The folder cases depend on the separator, so it is fixed here rather than left to
        // whatever the settings hold.
        setSeparator(':');
        stamp(1, "Taken");
        OBJ** pack = stamp(2, "Pack", kKindPACK);
        setPackChildren(pack, {"_Body:R1", "_Text:R1"});
    }
    // Replaces the whole file. Binary mode keeps CR, LF and lone bytes exactly as given, which the
    // line-end and bad-byte cases rely on. The stream closes on return, so the bytes are on disk
    // before the rules read them.
    static void writeFile(const std::string& bytes) {
        std::ofstream out(stampFolderListPath(), std::ios::binary);
        out << bytes;
    }
    static std::string readFile() {
        std::ifstream in(stampFolderListPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string sjis(const std::string& utf8) {
        return enc::fromUTF8(utf8, kShiftJISStringEncoding).value();
    }
};

TEST_F(StampNameRules, LiveRulesRefuseMalformedBlankAndTakenNames) {
    // Blank names are refused whatever kind of space they use, while spaces between letters are
    // kept. A taken name has to match as a whole: "Taken" is refused, "Taken:2" passes.
    const struct {
        std::string name;
        bool accepted;
    } cases[] = {
        {"A:B", true},
        {"A::B", false}, // an empty folder part
        {":A", false},
        {"A:", false},
        {":", false},
        {"", false},
        {"   ", false},
        {kFullWidthSpace + kFullWidthSpace, false},
        {" " + kFullWidthSpace + " ", false},
        {"A " + kFullWidthSpace + "B", true},
        {"Taken", false},    // a stamp's own name
        {"Taken:2", true},   // only the whole name is taken
        {"_Body:R1", false}, // a pack's child name
        {"_Body:R2", true},
        {"Pack", false},
        {"抵抗:R1", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HS_stampNameAcceptable(c.name), c.accepted) << "\"" << c.name << "\"";
        // This check answers the opposite way round: true means the name is refused. Both run on
        // each row so that the two can't drift apart.
        EXPECT_EQ(HS_checkInputStampName(c.name.c_str()), !c.accepted) << "\"" << c.name << "\"";
    }
}

// The second argument is the stamp left out of the search, so a stamp can keep its own name. A
// child's name is still reported when its own pack is the one left out, and the answer is then the
// pack.
TEST_F(StampNameRules, TakenNamesSkipTheStampButNeverAPacksChild) {
    OBJ** taken = findStampName("Taken");
    OBJ** pack = findStampName("Pack");
    EXPECT_EQ(HS_checkDoubleBoxingStampName_forInput("Taken", nullptr), taken);
    EXPECT_EQ(HS_checkDoubleBoxingStampName_forInput("Taken", taken), nullptr);
    EXPECT_EQ(HS_checkDoubleBoxingStampName_forInput("_Text:R1", pack), pack);
    EXPECT_EQ(HS_checkDoubleBoxingStampName_forInput("Free", nullptr), nullptr);
    // gSide is global, so a search that switches sides has to put the old one back before it
    // returns.
    EXPECT_EQ(gSide, kSideA) << "the caller's side is back";
}

TEST_F(StampNameRules, FinalRulesCutRefuseAndAsk) {
    const std::string ninetyNine(kRefusedStampNameLength, 'n');
    // The cut at 254 bytes must not split a character. The first 84 characters end at byte 1 + 84
    // * 3 = 253 and the next would end at 256, so 253 bytes are kept.
    std::string japanese = "a"; // 301 bytes: 1 + 100 characters of 3 bytes
    for (int i = 0; i < 100; ++i) japanese += "抵";
    // The length refusal hits exactly 99 letters: 98 and 100 pass. The buffer differs by refusal:
    // a bad character leaves "old" in place, 99 letters are already copied in, and an empty text
    // or a declined caution empties it. Some literals are split before "B" because a hex escape
    // would otherwise take the B as one more digit.
    const struct {
        std::string text;
        int answer; // the caution's button code
        short result;
        std::string kept; // the buffer afterwards ("old" was in it before)
        const char* alert;
    } cases[] = {
        {"A:B", 0, kNameInput, "A:B", nullptr},
        {std::string(98, 'n'), 0, kNameInput, std::string(98, 'n'), nullptr},
        {std::string(100, 'n'), 0, kNameInput, std::string(100, 'n'), nullptr},
        {ninetyNine, 0, kNameRefused, ninetyNine, "99 letters are not permitted"},
        {std::string(300, 'n'), 0, kNameInput, std::string(254, 'n'), nullptr},
        {japanese, 0, kNameInput, japanese.substr(0, 1 + 84 * 3), nullptr},
        {"抵抗:コンデンサ", 0, kNameInput, "抵抗:コンデンサ", nullptr},
        {"A\xC2\xA5"
         "B",
         0, kNameRefused, "old", "\xC2\xA5 is bad charactor."},
        {"A\\B", 0, kNameRefused, "old", "\\ is bad charactor."},
        {"", 0, kNameRefused, "", nullptr},
        {"A\xEF\xBC\x9A"
         "B",
         1, kNameInput,
         "A\xEF\xBC\x9A"
         "B",
         "全角記号 ：　が含まれています。"},
        {"A\xEF\xBC\x9A"
         "B",
         2, kNameRefused, "", "全角記号 ：　が含まれています。"},
    };
    for (const auto& c : cases) {
        presenter.messages.clear();
        presenter.answer = c.answer;
        // Starting from "old" tells an untouched buffer from one that was written or emptied.
        char name[kStampNameBufferSize] = "old";
        // The change counter goes up by one for an accepted name and stays put for a refused one,
        // so the difference is compared and not the total.
        const short changes = upeddata;
        EXPECT_EQ(HS_checkFinalInputName(c.text, name), c.result) << c.text;
        EXPECT_EQ(std::string(name), c.kept) << c.text;
        EXPECT_LT(std::strlen(name), kStampNameByteLimit);
        EXPECT_TRUE(enc::toUTF8(name, kUTF8StringEncoding)) << "cut between characters: " << c.text;
        EXPECT_EQ(upeddata - changes, c.result == kNameInput ? 1 : 0) << c.text;
        if (c.alert) {
            // Must stop here when there is no message, since the next line reads the first one.
            ASSERT_EQ(presenter.messages.size(), 1u) << c.text;
            EXPECT_NE(presenter.messages[0].find(c.alert), std::string::npos) << presenter.messages[0];
        } else {
            EXPECT_TRUE(presenter.messages.empty()) << c.text;
        }
    }
}

TEST_F(StampNameRules, AMissingCandidatesFileIsMadeWithTheDefaults) {
    // The defaults are written only when the file is missing, so a leftover file would make the
    // rest of the test meaningless.
    ASSERT_FALSE(std::filesystem::exists(stampFolderListPath()));
    const std::vector<std::string> defaults = {"_Body", "_Fillet", "_Polarity", "_Short", "_Text"};
    EXPECT_EQ(initialNameArray(), defaults);
    EXPECT_EQ(candidacyNames(), defaults);
    // The names are joined by LF with none after the last.
    EXPECT_EQ(readFile(), "_Body\n_Fillet\n_Polarity\n_Short\n_Text");
    EXPECT_EQ(candidacyNameItems("R12").front(), "_Body:R12");
    // The file made is the one read next time.
    writeFile("_Mine\n");
    EXPECT_EQ(candidacyNames(), std::vector<std::string>{"_Mine"});
}

// CR LF, a lone CR and a lone LF each end a line, empty lines give no item, and the last line
// counts without a line end.
TEST_F(StampNameRules, CandidatesAreReadAsShiftJISLineByLineUpToAThousand) {
    writeFile(sjis("抵抗\r\n\r\nコンデンサ\rA\n\n_Body"));
    EXPECT_EQ(candidacyNameItems("R1"),
              (std::vector<std::string>{"抵抗:R1", "コンデンサ:R1", "A:R1", "_Body:R1"}));

    std::string many;
    // Lines c0 to c1499. The limit keeps the first 1,000 in file order, so the last item is c999.
    for (int i = 0; i < 1500; ++i) many += "c" + std::to_string(i) + "\n";
    writeFile(many);
    const std::vector<std::string> items = candidacyNameItems("R12");
    ASSERT_EQ(items.size(), kCandidacyNameMax);
    EXPECT_EQ(items.front(), "c0:R12");
    EXPECT_EQ(items.back(), "c999:R12");

    writeFile("\x81"); // a lead byte without its second byte: not Shift-JIS
    // The file exists but can't be decoded, so the answer falls back to the defaults instead of an
    // empty list.
    EXPECT_EQ(candidacyNames(), initialNameArray());
}

} // namespace
} // namespace q7n::test
