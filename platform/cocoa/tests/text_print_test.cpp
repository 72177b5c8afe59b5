// Result printouts: the attributed text of a printout with and without a barcode and its font,
// the RTF kept for the caller, the order of page setup and print dialog over the stored settings,
// and the board number hash.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cocoa/text_print.h"
#include "platform/system/user_defaults.h"
#include "tests/support/test_support.h"

namespace {

using q7n::hooks::Hooks;
using namespace q7n::cocoa;

// The printing layer as a script: what the operator answers and what was asked, in order.
class PrintScript : public ::testing::Test {
protected:
    // The hooks read haveFont_, pageLayoutOk_ and printOk_ when they are called, so a test may
    // change the answers between two prints. Each panel or print adds one entry to calls_, which
    // makes the order of the steps testable.
    void SetUp() override {
        auto& h = Hooks<PrintHooks>::get();
        h.fontInstalled = [this](const std::string& family) { return family == "CODE39" && haveFont_; };
        h.runPageLayout = [this](PrintSettings& s) {
            calls_.push_back("pageLayout");
            if (!pageLayoutOk_) return false;
            s.paper = "A5";
            return true;
        };
        h.printText = [this](const AttributedText& text, PrintSettings& s, bool panel) {
            calls_.push_back(panel ? "print with dialog" : "print");
            printed_ = text;
            printedSettings_ = s;
            return printOk_;
        };
    }
    // Gives just the key's value. Whether the key is present at all has to be asked with object(),
    // as the cancel test does, because an absent key means true to the printing code.
    bool needPrintPanel() { return q7n::UserDefaults::standard().boolForKey(kNeedPrintPanelKey); }

    q7n::test::TempRoot root_;
    Hooks<PrintHooks>::Scoped scoped_;
    bool haveFont_ = true;
    bool pageLayoutOk_ = true;
    bool printOk_ = true;
    std::vector<std::string> calls_;
    AttributedText printed_;
    PrintSettings printedSettings_;
};

// The barcode run is put in front of the line that announced it, and that line stays in the text
// that follows, so the code can also be read by eye. A size of 0 comes out as 20.
TEST_F(PrintScript, BarcodeLinesAndTheirFonts) {
    struct Case {
        const char* what;
        std::string text;
        bool font;
        int size;
        AttributedText expected;
    };
    const std::string plain = "Board OK\rNG 0\r";
    const Case cases[] = {
        {"no barcode", plain, true, 0, {{plain, "Helvetica", 10}}},
        {"a barcode in the middle line",
         "Line 1\rBarNum 12345\rLine 3",
         true,
         0,
         {{"Line 1\r", "Helvetica", 10},
          {"*12345*\r", "CODE39", 20},
          {"BarNum 12345\rLine 3", "Helvetica", 10}}},
        {"a barcode at the end, LF, size 32",
         "BarNum A-1",
         true,
         32,
         {{"*A-1*\r", "CODE39", 32}, {"BarNum A-1", "Helvetica", 10}}},
        {"without the font",
         "Line 1\nBarNum 12345\nLine 3",
         false,
         0,
         {{"Line 1\n", "Helvetica", 10},
          {"*** There is no font CODE39 ***\n", "Helvetica", 10},
          {"BarNum 12345\nLine 3", "Helvetica", 10}}},
    };
    // convert2RTF writes into its argument, so each case gets a writable copy with its own
    // terminating zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        haveFont_ = c.font;
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        char* result = convert2RTF(text.data(), c.size);
        EXPECT_EQ(printed_, c.expected);
        // The returned pointer tells the two outcomes apart: the caller's own buffer when there
        // was no barcode, a separate RTF buffer when there was one. The latter holds also when the
        // font is not installed.
        if (c.text.find("BarNum ") == std::string::npos) {
            EXPECT_EQ(result, text.data());
        } else {
            ASSERT_NE(result, text.data());
            EXPECT_EQ(std::string(result), rtfOf(c.expected));
        }
    }
}

// The bytes are replaced before the text is split, so the code is already "77*" when it gets its
// framing asterisks and prints as "*77**".
TEST_F(PrintScript, MarkBytesBecomeAsterisksInTheCallersTextToo) {
    // The space after \x01 ends the hex escape; a digit placed directly there would be read as
    // part of it.
    char text[] = "NG\x01 3\rBarNum 77\x01";
    convert2RTF(text, 0);
    EXPECT_STREQ(text, "NG* 3\rBarNum 77*");
    ASSERT_EQ(printed_.size(), 3u);
    EXPECT_EQ(printed_[0].text, "NG* 3\r");
    EXPECT_EQ(printed_[1].text, "*77**\r");
}

TEST_F(PrintScript, LongCodesAreCutAtAWholeCharacterWithinTheLineBuffer) {
    // 251 single bytes then a three-byte character: it does not fit the 252 bytes left for the code.
    const std::string code = std::string(251, '9') + "\xE2\x82\xAC" + std::string(400, '8');
    std::string text = "BarNum " + code;
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    convert2RTF(buffer.data(), 0);
    // The text starts with the marker, so there is no leading plain run and the barcode is run 0.
    ASSERT_GE(printed_.size(), 2u);
    EXPECT_EQ(printed_[0].text, "*" + std::string(251, '9') + "*\r");
    EXPECT_EQ(printed_[1].text, text); // the rest keeps every byte
    // A code of exactly 252 bytes is kept whole.
    text = "BarNum " + std::string(252, '7');
    buffer.assign(text.begin(), text.end());
    buffer.push_back('\0');
    convert2RTF(buffer.data(), 0);
    // "*", 252 digits, "*" and CR make 255 bytes, which with the terminating zero is the full 256
    // of kBarcodeLineBuffer.
    EXPECT_EQ(printed_[0].text.size(), 255u);
}

TEST_F(PrintScript, RtfEscapesAndNamesEveryFont) {
    // CR LF must give a single \par. The bytes C3 A9 decode to 0xE9, written as decimal 233, and
    // the sizes 10 and 20 appear doubled because \fs counts half points.
    const std::string rtf = rtfOf({{"a{b}\\c\r\nd\xC3\xA9", "Helvetica", 10}, {"*1*\r", "CODE39", 20}});
    EXPECT_EQ(rtf, "{\\rtf1\\ansi\\ansicpg1252\\uc1{\\fonttbl\\f0\\fnil Helvetica;\\f1\\fnil CODE39;}\n"
                   "\\f0\\fs20 a\\{b\\}\\\\c\\par\nd\\u233?\\f1\\fs40 *1*\\par\n}");
}

TEST_F(PrintScript, FirstPrintAsksForThePageThenTheDialogOnceThenPrintsStraight) {
    char text[] = "x";
    convert2RTF(text, 0);
    EXPECT_EQ(calls_, (std::vector<std::string>{"pageLayout", "print with dialog"}));
    // The paper chosen in the page setup reaches the printout because both hooks work on the same
    // settings object.
    EXPECT_EQ(printedSettings_.paper, "A5");
    EXPECT_EQ(printedSettings_.leftMargin, 0); // every margin is 0 on the printout
    // The successful print stored false, which is what sends the next one straight out.
    EXPECT_FALSE(needPrintPanel());

    calls_.clear();
    convert2RTF(text, 0);
    EXPECT_EQ(calls_, std::vector<std::string>{"print"});

    // A page setup brings the dialog back once.
    calls_.clear();
    // The settings are already stored here, so the "pageLayout" in the expected calls comes from
    // this call and not from the prints that follow.
    myPageSetup();
    EXPECT_TRUE(needPrintPanel());
    convert2RTF(text, 0);
    convert2RTF(text, 0);
    EXPECT_EQ(calls_, (std::vector<std::string>{"pageLayout", "print with dialog", "print"}));
}

TEST_F(PrintScript, CancelledPanelsAndPrintsKeepTheStoredState) {
    // A cancelled first page setup still stores the settings it was shown.
    pageLayoutOk_ = false;
    // With both answers negative, whatever is in the defaults afterwards was stored without any
    // confirmation.
    printOk_ = false;
    char text[] = "x";
    convert2RTF(text, 0);
    EXPECT_EQ(calls_, (std::vector<std::string>{"pageLayout", "print with dialog"}));
    EXPECT_TRUE(q7n::UserDefaults::standard().object(kPrintInfoKey));
    EXPECT_FALSE(q7n::UserDefaults::standard().object(kNeedPrintPanelKey)); // still absent: true

    // A cancelled print keeps "needPrintPanel" as it was, and a cancelled page setup keeps both.
    q7n::UserDefaults::standard().set(kNeedPrintPanelKey, q7n::plist::Value(false));
    calls_.clear();
    convert2RTF(text, 0);
    EXPECT_EQ(calls_, std::vector<std::string>{"print"});
    EXPECT_FALSE(needPrintPanel());
    const auto before = q7n::UserDefaults::standard().object(kPrintInfoKey);
    myPageSetup();
    EXPECT_FALSE(needPrintPanel());
    EXPECT_EQ(q7n::UserDefaults::standard().object(kPrintInfoKey), before);
}

TEST_F(PrintScript, DamagedStoredSettingsAreReplacedNotTrusted) {
    // Three bytes that do not parse as an archive count as no settings at all, so this run goes
    // the way of a first print and overwrites them.
    q7n::UserDefaults::standard().set(kPrintInfoKey, q7n::plist::Value(q7n::plist::Data{{1, 2, 3}}));
    char text[] = "x";
    convert2RTF(text, 0);
    EXPECT_EQ(calls_, (std::vector<std::string>{"pageLayout", "print with dialog"}));
    const auto info = q7n::UserDefaults::standard().object(kPrintInfoKey);
    ASSERT_TRUE(info && info->data());
    EXPECT_EQ(unarchivePrintSettings(info->data()->bytes)->paper, "A5");
}

TEST(PrintSettingsArchive, RoundTripsAndRefusesOtherBytes) {
    // The margins not set here keep their default of 72, so the comparison covers defaults and
    // changed fields alike.
    PrintSettings s;
    s.paper = "A4";
    s.printer = "roll";
    s.orientation = 1;
    s.leftMargin = 3.5;
    s.outputFile = "/tmp/out.pdf";
    EXPECT_EQ(unarchivePrintSettings(archivePrintSettings(s)), s);
    EXPECT_FALSE(unarchivePrintSettings({}));
    // The opening letters of a binary property list are not enough; the whole has to parse.
    EXPECT_FALSE(unarchivePrintSettings({'b', 'p', 'l', 'i', 's', 't'}));
}

TEST(GetMyHash, ChangesWithTheSecondAndTheStringsAndPrintsInTenDigits) {
    // The date enters the hash to the second, so two equal calls agree just as long as the clock
    // stands still.
    q7n::test::FakeClock clock;
    const unsigned first = Get_myHash("AOI-7", "board.q7");
    EXPECT_EQ(Get_myHash("AOI-7", "board.q7"), first);
    clock.advanceSeconds(1);
    const unsigned later = Get_myHash("AOI-7", "board.q7");
    EXPECT_NE(later, first);
    EXPECT_NE(Get_myHash("AOI-8", "board.q7"), later);
    // The largest 32-bit value, 4294967295, has ten digits, so "%010u" yields ten characters for
    // every hash.
    char text[16];
    EXPECT_EQ(std::snprintf(text, sizeof text, "%010u", later), 10);
}

TEST(GetMyHash, IsFnv1aOfTheTextAndTheDate) {
    q7n::test::FakeClock clock(0); // 1970-01-01 00:00:00 local time
    std::uint32_t expected = 2166136261u;
    // Computed here independently of Get_myHash, over the strings and the date joined without
    // separators.
    for (const char c : std::string("ab1970-01-01 00:00:00")) {
        expected ^= static_cast<unsigned char>(c);
        expected *= 16777619u;
    }
    EXPECT_EQ(Get_myHash("a", "b"), expected);
    // A null string counts as empty, and with no separator between the strings (null, "ab") hashes
    // the same bytes as ("a", "b").
    EXPECT_EQ(Get_myHash(nullptr, "ab"), expected);
}

} // namespace
