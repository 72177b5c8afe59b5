// The editing rules of the OCR pattern sheets and of the review's text input, as the operator
// meets them: letters typed for a position, pattern characters typed over a row, new filter
// names, and forwarded keys on the text being corrected.
#include <gtest/gtest.h>

#include <string>

#include "checks/matching/ocr_format.h"

namespace {

using namespace q7n::matching;
namespace plist = q7n::plist;

std::string ofString(const plist::Dict& d, const char* key) {
    auto it = d.find(key);
    return it != d.end() && it->second.string() ? *it->second.string() : std::string("<none>");
}

// Kept letters come out in byte order: blank, digits, capitals, small letters. With "#", "9a9 1"
// loses its second 9 and sorts to " 19a"; with "$" the letter and the blank go too, leaving "19".
// The two bytes of one accented character give a single "?" under "#" and nothing under "$".
TEST(OcrFormatLetters, TypedLettersKeepWhatThePositionAdmitsSortedAndOnce) {
    struct Case {
        const char* format;
        const char* typed;
        const char* kept;
    } cases[] = {
        {"$", "9a9 1", "19"},
        {"@", "9a9 1", " a"},
        {"#", "9a9 1", " 19a"},
        {"?", "zZa-a", "Zaz"},
        {"+", "a-+_1", "+-"},
        {"#", "a_b_", "ab"},
        {"A", "b1 ", " 1b"},
        {"$",
         "\xc3\xa9"
         "1",
         "1"},
        {"#", "\xc3\xa9", "?"}, // another character stands as "?"
    };
    for (const Case& c : cases)
        EXPECT_EQ(ocrNormaliseLetters(c.format, c.typed), c.kept) << c.format << " " << c.typed;
}

TEST(OcrFormatLetters, RowTakesNormalisedLettersOnceAndLeavesUnchangedOnesAlone) {
    plist::Dict row = ocrFormatRow("$");
    row["letters"] = "9a9 1";
    EXPECT_TRUE(ocrAdjustLetters(row));
    EXPECT_EQ(ofString(row, "letters"), "19");
    EXPECT_EQ(ofString(row, "last_letters"), "19");
    // The letters are already "19", so a second pass changes nothing and reports false.
    EXPECT_FALSE(ocrAdjustLetters(row));
    row["letters"] = "";
    EXPECT_FALSE(ocrAdjustLetters(row)); // nothing to normalise: the empty text stays
    EXPECT_EQ(ofString(row, "letters"), "");
}

TEST(OcrFormatRows, TwoCharactersPutThePreviousBackAndClearingGivesAny) {
    plist::Dict row = ocrFormatRow("A");
    // A fresh row counts as unchanged. Its pattern is the plain letter "A", which leaves the
    // letters not editable.
    EXPECT_FALSE(ocrChangeFormatValue(row));
    EXPECT_TRUE(row["editable"] == plist::Value(false));

    row["format"] = "$$";
    // The result is true even though the format ends as it began: the typed "$$" had to be
    // replaced by "A".
    EXPECT_TRUE(ocrChangeFormatValue(row));
    EXPECT_EQ(ofString(row, "format"), "A");

    row["format"] = "?";
    row["letters"] = "ab";
    EXPECT_TRUE(ocrChangeFormatValue(row));
    EXPECT_EQ(ofString(row, "last_format"), "?");
    // Letters chosen for the old pattern do not outlive a change of pattern; the key itself is
    // gone.
    EXPECT_EQ(ofString(row, "letters"), "<none>");
    EXPECT_TRUE(row["editable"] == plist::Value(true));

    row["format"] = "";
    EXPECT_TRUE(ocrChangeFormatValue(row));
    EXPECT_EQ(ofString(row, "format"), "#");
    EXPECT_EQ(ofString(row, "last_format"), "#");
    EXPECT_TRUE(row["editable"] == plist::Value(true));

    ocrStripFormatRow(row);
    EXPECT_EQ(row.size(), 1u);
}

TEST(OcrFormatRows, NewFilterNamesFillTheFirstGap) {
    // The entry without a filterName takes no number. With 1 and 3 in use the gap is 2; once 2 is
    // appended, out of order, the next is 4.
    plist::Array sets{plist::Dict{{"filterName", "setting 1"}}, plist::Dict{{"filterName", "setting 3"}},
                      plist::Dict{{"other", 1}}};
    EXPECT_EQ(ocrNextFilterName(sets), "setting 2");
    sets.emplace_back(plist::Dict{{"filterName", "setting 2"}});
    EXPECT_EQ(ocrNextFilterName(sets), "setting 4");
    EXPECT_EQ(ocrNextFilterName({}), "setting 1");
}

// Keys 8 and 127 both delete the character before the cursor: "ABC" at 2 becomes "AC" at 1. Keys
// 28 and 29 step left and right and stop at the ends without a beep. A cursor of -5 is taken as 0.
TEST(OcrFormatKeys, ForwardedKeysEditTheTextAtTheCursor) {
    struct Case {
        const char16_t* text;
        long cursor;
        unsigned char key;
        const char16_t* after;
        long cursorAfter;
        bool beep;
        bool store;
    } cases[] = {
        {u"12", kOCRCursorAtEnd, 'A', u"12A", 3, false, false},
        {u"12", 1, 'A', u"1A2", 2, false, false},
        {u"12", 0, 'A', u"A12", 1, false, false},
        {u"AB", 0, 8, u"B", 0, false, false},
        {u"AB", kOCRCursorAtEnd, 8, u"A", 1, false, false},
        {u"ABC", 2, 127, u"AC", 1, false, false},
        {u"", 0, 8, u"", 0, false, false},
        {u"AB", 1, 13, u"AB", 1, false, true},
        {u"AB", 1, 27, u"", 0, false, false},
        {u"AB", 0, 28, u"AB", 0, false, false},
        {u"AB", 1, 28, u"AB", 0, false, false},
        {u"AB", 2, 29, u"AB", 2, false, false},
        {u"AB", 0, 29, u"AB", 1, false, false},
        {u"AB", 0, 30, u"AB", 2, false, false},
        {u"AB", 2, 31, u"AB", 0, false, false},
        {u"AB", 1, 9, u"AB", 1, true, false},
        {u"AB", 1, 200, u"AB", 1, true, false},
        {u"AB", -5, 'x', u"xAB", 1, false, false},
    };
    for (const Case& c : cases) {
        const OCRKeyEdit e = ocrEditByKey(c.text, c.cursor, c.key);
        // The key is printed as a number because an unsigned char would stream as a raw, often
        // unprintable, character.
        EXPECT_EQ(e.text, std::u16string(c.after)) << int(c.key);
        EXPECT_EQ(e.cursor, c.cursorAfter) << int(c.key);
        EXPECT_EQ(e.beep, c.beep) << int(c.key);
        EXPECT_EQ(e.store, c.store) << int(c.key);
    }
}

} // namespace
