// The variation editor's comma-separated exchange: the exact text written, and what reading gives
// the editor to apply (never touching a variation file itself).
#include <gtest/gtest.h>

#include <fstream>

#include "files/variation_csv.h"
#include "platform/system/atomic_file.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;
using files::CsvImport;
using files::CsvObjectRow;
using files::CsvVariationColumn;
using files::ObjectId;

// Checks the variation text in both directions: rows and columns become exact text, and text
// becomes one list of left-out object ids per variation name. Ids are made from small seeds, so a
// row and its expected result can name the same object. Most import tests build the text by hand,
// parse it for one side (0 for A, 1 for B) against a list of known ids, and compare the lists
// through importedLists. Two tests go through real files in a temporary folder instead.
ObjectId csvId(std::uint8_t seed) {
    ObjectId id{};
    // Seed 1 gives the bytes 0x10 to 0x1F and seed 2 gives 0x20 to 0x2F, so ids from different
    // small seeds share no byte.
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = std::uint8_t(seed * 16 + i);
    return id;
}

// Uses the code's own formatter, so tests built on it do not prove the id format; the literal
// strings in the id text test do that.
std::string csvIdText(std::uint8_t seed) {
    return files::objectIdText(csvId(seed));
}

// The names and lists of an import, for one comparison.
std::vector<std::pair<std::string, std::vector<ObjectId>>> importedLists(const CsvImport& in) {
    // Keeps the order of the variations and of the ids within each, so a comparison also fails
    // when only the order differs.
    std::vector<std::pair<std::string, std::vector<ObjectId>>> v;
    for (const auto& var : in.variations) v.emplace_back(var.name, var.leftOut);
    return v;
}

TEST(VariationCsv, IdTextIsUpperCaseGroupedAndReadsBack) {
    const ObjectId id{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                      0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
    EXPECT_EQ(files::objectIdText(id), "01234567-89AB-CDEF-FEDC-BA9876543210");
    // Reading is looser than writing: lower case is accepted, and so are 32 digits without any
    // hyphens.
    EXPECT_EQ(files::parseObjectIdText("01234567-89ab-cdef-fedc-ba9876543210"), id);
    EXPECT_EQ(files::parseObjectIdText("0123456789ABCDEFFEDCBA9876543210"), id);
    // In order: empty, one digit short, one digit too many, a plus sign where a hyphen belongs,
    // and a G among the hex digits.
    for (const char* bad :
         {"", "01234567-89AB-CDEF-FEDC-BA987654321", "01234567-89AB-CDEF-FEDC-BA98765432100",
          "01234567+89AB-CDEF-FEDC-BA9876543210", "0123456G-89AB-CDEF-FEDC-BA9876543210"})
        EXPECT_FALSE(files::parseObjectIdText(bad)) << bad;
}

TEST(VariationCsv, ExportWritesHeaderAndOneLinePerRow) {
    // Each column keeps one left-out list per board side, indexed by the same side number that the
    // rows carry.
    std::vector<CsvVariationColumn> columns(2);
    columns[0].name = "V1";
    columns[0].leftOut[0] = {csvId(1)};
    columns[1].name = "V2";
    columns[1].leftOut[1] = {csvId(2)};
    const std::vector<CsvObjectRow> rows = {
        {0, csvId(1), "R1", "lib/chip"},
        {1, csvId(2), "--- (10,20)", ""},
        {1, csvId(1), "C3", "cap"}, // listed for side A only: inspected on side B
    };
    const std::string text = files::variationCsvText(files::CsvHeaderTexts{}, columns, rows);
    // A tick of 0 means left out and 1 means kept. Row one is on side A, where V1 lists id 1 and
    // V2 lists nothing, giving 0,1. Row two is on side B, where only V2 lists id 2, giving 1,0.
    // Row three has id 1 on side B, where neither lists it, giving 1,1. Id, symbol and stamp are
    // quoted; header names and ticks are not.
    EXPECT_EQ(text, "side,id,symbol name,stamp name,V1,V2\n"
                    "A,\"" +
                        csvIdText(1) +
                        "\",\"R1\",\"lib/chip\",0,1\n"
                        "B,\"" +
                        csvIdText(2) +
                        "\",\"--- (10,20)\",\"\",1,0\n"
                        "B,\"" +
                        csvIdText(1) + "\",\"C3\",\"cap\",1,1\n");
}

TEST(VariationCsv, ExportWithoutColumnsEndsLinesInACommaAndImportsNothing) {
    TempRoot root;
    const fs::path file = root.path() / "variation.csv";
    const std::vector<CsvObjectRow> rows = {{0, csvId(1), "R1", "chip"}, {0, csvId(2), "R2", ""}};
    // With no variation names the header has no trailing comma, while each row still ends in the
    // comma that follows the stamp name.
    ASSERT_TRUE(files::exportVariationCsv(file, files::CsvHeaderTexts{}, {}, rows));
    const auto bytes = readWholeFile(file).value();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "side,id,symbol name,stamp name\n"
                                                       "A,\"" +
                                                           csvIdText(1) +
                                                           "\",\"R1\",\"chip\",\n"
                                                           "A,\"" +
                                                           csvIdText(2) + "\",\"R2\",\"\",\n");
    const std::vector<ObjectId> ids = {csvId(1), csvId(2)};
    const CsvImport in = files::importVariationCsv(file, 0, ids);
    // Rows with known ids are not enough to count as data when the header names no variation.
    EXPECT_FALSE(in.hasData);
    EXPECT_TRUE(in.variations.empty());
}

TEST(VariationCsv, ExportAndImportOnOneSideGiveTheShownListsBack) {
    std::vector<CsvVariationColumn> columns(2);
    columns[0].name = "V1";
    columns[0].leftOut[0] = {csvId(1), csvId(3)};
    columns[0].leftOut[1] = {csvId(9)}; // the other side: not in the file
    // Starts with the other column's whole name, so matching names by prefix would mix the two
    // lists.
    columns[1].name = "V10";
    columns[1].leftOut[0] = {csvId(2)};
    const std::vector<CsvObjectRow> rows = {
        {0, csvId(1), "R1", "a"}, {0, csvId(2), "--- (5,6)", "b"}, {0, csvId(3), "R3", ""}};
    const std::vector<ObjectId> ids = {csvId(1), csvId(2), csvId(3)};
    // The position text of id 2 contains a comma, so the round trip also covers a symbol that
    // takes up two fields.
    const CsvImport in = files::parseVariationCsv(files::variationCsvText({}, columns, rows), 0, ids);
    EXPECT_TRUE(in.hasData);
    EXPECT_EQ(importedLists(in),
              (decltype(importedLists(in)){{"V1", {csvId(1), csvId(3)}}, {"V10", {csvId(2)}}}));
}

TEST(VariationCsv, ValuesAreLeftOutOnlyWhenExactlyZero) {
    // Blanks around the value are trimmed, multi-byte ones included, and what remains must be the
    // single character 0. So 00, 0.0 and the letter O all keep the object. One literal is split in
    // two because a hex escape would otherwise swallow the 0 after it.
    const struct {
        const char* value;
        bool leftOut;
    } cases[] = {{"0", true},
                 {"0\xE3\x80\x80", true},
                 {"\xC2\xA0"
                  "0",
                  true},
                 {"0 ", true},
                 {" 0", true},
                 {"\t0\t", true},
                 {"00", false},
                 {"1", false},
                 {"", false},
                 {"no", false},
                 {"0.0", false},
                 {"O", false}};
    const std::vector<ObjectId> ids = {csvId(1)};
    for (const auto& c : cases) {
        const std::string text =
            "side,id,symbol,stamp,V1\nA,\"" + csvIdText(1) + "\",\"R1\",\"s\"," + c.value + "\n";
        const CsvImport in = files::parseVariationCsv(text, 0, ids);
        // A value that keeps the object, even an empty one, still counts as data; only the
        // left-out list stays empty.
        EXPECT_TRUE(in.hasData) << "'" << c.value << "'";
        // Stops the test here if the variation is missing, since the next line indexes the first
        // element.
        ASSERT_EQ(in.variations.size(), 1u);
        EXPECT_EQ(in.variations[0].leftOut.size(), c.leftOut ? 1u : 0u) << "'" << c.value << "'";
    }
}

// Split at every comma, the quoted position fills two fields and pushes the ticks one place on.
// Without allowing for that, V1 would read the stamp name and V2 the 1 for the first object, and
// its 0 under V2 would be lost.
TEST(VariationCsv, PositionSymbolMovesTheValuesOneFieldOn) {
    const std::vector<ObjectId> ids = {csvId(1), csvId(2)};
    const std::string text = "side,id,symbol name,stamp name,V1,V2\n"
                             "A,\"" +
                             csvIdText(1) +
                             "\",\"--- (10,20)\",\"chip\",1,0\n"
                             "A,\"" +
                             csvIdText(2) + "\",\"R2\",\"chip\",0,1\n";
    const CsvImport in = files::parseVariationCsv(text, 0, ids);
    EXPECT_EQ(importedLists(in), (decltype(importedLists(in)){{"V1", {csvId(2)}}, {"V2", {csvId(1)}}}));
}

TEST(VariationCsv, RepeatedHeaderNameIsOneVariationWithEveryTick) {
    const std::vector<ObjectId> ids = {csvId(1), csvId(2), csvId(3)};
    // The last header name has a trailing blank and must still merge with the first V1. Id 1 is
    // left out by the first V1 column, id 2 by the last, and id 3 by both, yet it is listed once.
    // V2 has only ones and stays as a variation with an empty list.
    const std::string text = "side,id,symbol name,stamp name,V1,V2,V1 \n"
                             "A,\"" +
                             csvIdText(1) +
                             "\",\"R1\",\"\",0,1,1\n"
                             "A,\"" +
                             csvIdText(2) +
                             "\",\"R2\",\"\",1,1,0\n"
                             "A,\"" +
                             csvIdText(3) + "\",\"R3\",\"\",0,1,0\n";
    const CsvImport in = files::parseVariationCsv(text, 0, ids);
    EXPECT_EQ(importedLists(in),
              (decltype(importedLists(in)){{"V1", {csvId(1), csvId(2), csvId(3)}}, {"V2", {}}}));
}

TEST(VariationCsv, ReadingSkipsLinesItCannotUse) {
    const std::vector<ObjectId> ids = {csvId(1), csvId(2)};
    // Each unusable line fails for one reason. Id 2 is a known object, so its short line on side A
    // can only be dropped for the missing fields, and id 7 is well formed but not among the known
    // ids.
    const std::string text = "side,id,symbol name,stamp name,V1\n"
                             "A,\"" +
                             csvIdText(1) +
                             "\",\"R1\",\"\",0\n" // used on side A only
                             " B ,\"" +
                             csvIdText(2) +
                             "\",\"R2\",\"\",0\n"              // side B, trimmed
                             "A,\"not-an-id\",\"R3\",\"\",0\n" // no UUID
                             "A,\"" +
                             csvIdText(7) +
                             "\",\"R7\",\"\",0\n" // no such object
                             "A,\"" +
                             csvIdText(2) +
                             "\"\n" // too few fields
                             "\n";
    EXPECT_EQ(importedLists(files::parseVariationCsv(text, 0, ids)),
              (decltype(importedLists(CsvImport{})){{"V1", {csvId(1)}}}));
    // The same text read for side B takes only the line whose side is written with blanks around
    // it.
    EXPECT_EQ(importedLists(files::parseVariationCsv(text, 1, ids)),
              (decltype(importedLists(CsvImport{})){{"V1", {csvId(2)}}}));
}

TEST(VariationCsv, EveryLineEndSeparatesLines) {
    const std::vector<ObjectId> ids = {csvId(1), csvId(2)};
    // The pair \r\n must act as one line end, and the last two separators are three bytes long
    // each.
    for (const char* end : {"\n", "\r", "\r\n", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        const std::string text = std::string("side,id,symbol name,stamp name,V1") + end + "A,\"" +
                                 csvIdText(1) + "\",\"R1\",\"\",0" + end + "A,\"" + csvIdText(2) +
                                 "\",\"R2\",\"\",0" + end;
        const CsvImport in = files::parseVariationCsv(text, 0, ids);
        // The failure text shows the first byte as a number, since a raw line end would be
        // unreadable there; both three-byte separators show the same number.
        EXPECT_EQ(importedLists(in), (decltype(importedLists(in)){{"V1", {csvId(1), csvId(2)}}}))
            << "line end " << int(end[0]);
    }
}

TEST(VariationCsv, MissingFileIsCreatedEmptyAndGivesNoData) {
    TempRoot root;
    const fs::path file = root.path() / "new.csv";
    const std::vector<ObjectId> ids = {csvId(1)};
    // Importing from a path that does not exist has a side effect: it leaves a file there, as the
    // next check shows.
    EXPECT_FALSE(files::importVariationCsv(file, 0, ids).hasData);
    EXPECT_TRUE(fs::exists(file));
    // With the folder missing as well, the import must still return normally and report no data.
    EXPECT_FALSE(files::importVariationCsv(root.path() / "no-folder" / "x.csv", 0, ids).hasData);
}

} // namespace
} // namespace q7n::test
