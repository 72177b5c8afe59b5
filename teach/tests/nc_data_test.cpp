// NC placement data: native texts read into records, tables converted, the other maker's layout,
// and whole files asked for, classified and handed back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "files/file_hooks.h"
#include "model/settings/prefers.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/memory.h"
#include "teach/nc_data.h"
#include "teach/nc_hooks.h"
#include "teach/nc_import.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

// The handle is exactly as long as the text, with no NUL added, so the code under test has to go
// by the handle's size and not by a terminator. An empty text gives an empty handle and copies
// nothing. The caller disposes of the handle.
Handle handleOf(const std::string& text) {
    Handle h = NewHandle(Size(text.size()));
    if (!text.empty()) std::memcpy(*h, text.data(), text.size());
    return h;
}

// Stops at the first NUL or at the end of the handle, whichever comes first. Converted text that
// carries a closing NUL and plain text without one can therefore both be compared as strings. The
// handle stays the caller's to dispose of.
std::string textOfHandle(Handle h) {
    const std::size_t size = std::size_t(GetHandleSize(h));
    return std::string(*h, strnlen(*h, size));
}

// The records vector takes every whole record of the handle, filled or not, so it can be longer
// than the number of parts in the text. Tests that need an exact number have to look at the
// surplus entries themselves.
struct Parsed {
    short hasNames = 0;
    long counted = 0;
    std::vector<NCFormat> records;
};

// The reader's calling order: count the lines, allocate zeroed records, make them.
Parsed parseNative(const std::string& text, bool keepEmpty = false) {
    // The count has to come first because it sizes the record handle. The records are copied out
    // by value before both handles are disposed of, so a Parsed stays valid on its own.
    Parsed p;
    Handle t = handleOf(text);
    p.counted = countNCStep(t);
    Handle r = NewHandleClear(Size(p.counted) * Size(kNCFormatSize));
    p.hasNames = makeNCdata(t, r, keepEmpty);
    for (long i = 0; i < ncRecordCount(r); ++i) p.records.push_back(*ncRecord(r, i));
    DisposeHandle(r);
    DisposeHandle(t);
    return p;
}

// A table as getNCFile sees it: one block classified, then converted.
std::string convertTable(const std::string& table, NCFileClass* classOut = nullptr,
                         NCTableReport* report = nullptr) {
    // The unit is state shared between conversions: a table with decimal points switches it to
    // millimetres. Clearing it first makes ncUnitIsMm, asked after this call, speak of this table
    // alone.
    clearNCUnit();
    NCFileClass kind;
    classifyNCBlock(kind, table, true);
    if (classOut) *classOut = kind;
    Handle t = handleOf(table);
    Handle converted = convertNCTable(t, kind, report);
    // The conversion gives back a separate handle, so the source can go at once and the result is
    // disposed of after its text is copied. A null result becomes a visible word, which cannot be
    // mistaken for an empty text.
    DisposeHandle(t);
    if (!converted) return "<null>";
    std::string out = textOfHandle(converted);
    DisposeHandle(converted);
    return out;
}

// What a case expects of one record; fields left at their defaults are expected zero or empty.
struct Want {
    // The defaults let a case name only the fields that matter to it, while every other field
    // except the sequence is still compared, so a stray value in an unnamed field fails the test.
    // x is the value in the record, which has the opposite sign of the X in the text.
    SInt32 x = 0, y = 0, angle = 0, z = 0;
    std::string symbol{}, name{}, package{};
    SInt32 block = 0, pin = 0, wCode = 0, sequence = -1; // -1: not checked
};

// Surplus records are accepted here, because the handle may hold zeroed ones after the filled
// ones; callers check those where it matters. The size assertion leaves only this function, so the
// calling test carries on after it fails. The order counts: want[i] is compared with got[i].
void expectRecords(const std::vector<NCFormat>& got, const std::vector<Want>& want, const std::string& what) {
    ASSERT_GE(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const NCFormat& r = got[i];
        const Want& w = want[i];
        SCOPED_TRACE(what + ", record " + std::to_string(i));
        EXPECT_EQ(r.x, w.x);
        EXPECT_EQ(r.y, w.y);
        EXPECT_EQ(r.angle, w.angle);
        EXPECT_EQ(r.z, w.z);
        EXPECT_EQ(std::string(r.symbol), w.symbol);
        EXPECT_EQ(std::string(r.name), w.name);
        EXPECT_EQ(std::string(r.package), w.package);
        EXPECT_EQ(r.block, w.block);
        EXPECT_EQ(r.pin, w.pin);
        EXPECT_EQ(r.wCode, w.wCode);
        if (w.sequence >= 0) {
            EXPECT_EQ(r.sequence, w.sequence);
        }
    }
}

// Bytes of a name: n ASCII letters and then the rest.
std::string letters(std::size_t n, const std::string& rest = "") {
    return std::string(n, 'a') + rest;
}

// Expected records stand in the order after sorting, not in the order of the lines, and with X
// negated: X1200 is expected as -1200. W codes 1 to 8 stand for (W - 1) * 45 degrees, so W3 gives
// 90 and W8 gives 315, as long as no W in the text falls outside that range.
TEST(NCNativeText, EachEdgeCaseOfTheLineReadingGivesItsRecords) {
    const std::string sjisChar = "\x82\xa0";    // a two-byte character whose first byte is 0x82
    const std::string sjisTrail9F = "\x82\x9f"; // a whole character whose second byte looks like a first
    struct Case {
        const char* what;
        std::string text;
        bool keepEmpty;
        short hasNames;
        // Records from this index on must be empty, which also states that unused records end up
        // behind the used ones after sorting.
        std::size_t used; // records filled (the rest stay zero or, with names, get "Z0000")
        std::vector<Want> want;
    };
    // The cuts work out as follows. With 30 letters and a two-byte character, byte 31 would be the
    // character's first half, so 30 letters remain. With 29 letters the character fills bytes 30
    // and 31 and stays, although its second byte, 0x9F, would by itself pass for a first byte; the
    // reader must therefore walk the name from its start and not judge the last byte alone.
    const std::vector<Case> cases = {
        {"the three-line example",
         "$\rX1200Y3400W90Z12;C101\\CAP1608<PKG>1608</PKG>\r*\r",
         false,
         1,
         1,
         {{.x = -1200,
           .y = 3400,
           .angle = 90,
           .z = 12,
           .symbol = "C101",
           .name = "CAP1608",
           .package = "1608"}}},
        {"a line at 0, 0 makes no record", "$\rX0Y0Z5;R1\\RES\r", false, 0, 0, {}},
        {"kept with keep-empty",
         "$\rX0Y0Z5;R1\\RES\r",
         true,
         1,
         1,
         {{.z = 5, .symbol = "R1", .name = "RES"}}},
        {"a last line without its CR is not read",
         "$\rX1Y2Z3\rX4Y5Z6",
         false,
         0,
         1,
         {{.x = -1, .y = 2, .z = 3}}},
        {"W 1 to 8 only are eighths of a turn",
         "$\rX1Y1W3\rX2Y2W8\r",
         false,
         0,
         2,
         {{.x = -1, .y = 1, .angle = 90, .wCode = 3}, {.x = -2, .y = 2, .angle = 315, .wCode = 8}}},
        {"one W0 makes every W an angle",
         "$\rX1Y1W3\rX2Y2W8\rX3Y3W0\r",
         false,
         0,
         3,
         {{.x = -1, .y = 1, .angle = 3, .wCode = 3},
          {.x = -2, .y = 2, .angle = 8, .wCode = 8},
          {.x = -3, .y = 3, .angle = 0}}},
        {"negative angles plus 360, large ones kept",
         "$\rX1Y1W-90\rX2Y2W450\r",
         false,
         0,
         2,
         {{.x = -1, .y = 1, .angle = 270}, {.x = -2, .y = 2, .angle = 450}}},
        {"without names: by z, then line order",
         "$\rX1Y1Z9\rX2Y2Z3\rX3Y3Z9\r",
         false,
         0,
         3,
         {{.x = -2, .y = 2, .z = 3, .sequence = 1},
          {.x = -1, .y = 1, .z = 9, .sequence = 0},
          {.x = -3, .y = 3, .z = 9, .sequence = 2}}},
        {"with names: by name, a missing one Z%04ld of z",
         "$\rX1Y1Z7\rX2Y2Z3\\B\rX3Y3\\A\r",
         false,
         1,
         3,
         {{.x = -3, .y = 3, .name = "A"},
          {.x = -2, .y = 2, .z = 3, .name = "B"},
          {.x = -1, .y = 1, .z = 7, .name = "Z0007"}}},
        {"a name of 31 or more is cut to 31 and its tags are not read",
         "$\rX1Y1\\" + letters(35) + "<PKG>P</PKG>\r",
         false,
         1,
         1,
         {{.x = -1, .y = 1, .name = letters(31)}}},
        {"the 31-byte cut never leaves a Shift-JIS first byte last",
         "$\rX1Y1\\" + letters(30, sjisChar) + "\r",
         false,
         1,
         1,
         {{.x = -1, .y = 1, .name = letters(30)}}},
        {"a whole character ending at byte 31 stays",
         "$\rX1Y1\\" + letters(29, sjisTrail9F) + "bc\r",
         false,
         1,
         1,
         {{.x = -1, .y = 1, .name = letters(29, sjisTrail9F)}}},
        {"a damaged line's lone first byte does not end a field",
         "$\rX1Y1;R\x82\\AB\x82\r",
         false,
         1,
         1,
         {{.x = -1, .y = 1, .symbol = "R", .name = "AB"}}},
        {"AB<C keeps its <", "$\rX1Y1\\AB<C\r", false, 1, 1, {{.x = -1, .y = 1, .name = "AB<C"}}},
        {"AB<PKG> ends the name after AB",
         "$\rX1Y1\\AB<PKG>P1</PKG>\r",
         false,
         1,
         1,
         {{.x = -1, .y = 1, .name = "AB", .package = "P1"}}},
        {"tags in any order after <PKG>, an empty one ignored",
         "$\rX1Y1\\N<PKG></PKG><PIN>7</PIN><BLK>3</BLK>\r",
         false,
         1,
         1,
         {{.x = -1, .y = 1, .name = "N", .block = 3, .pin = 7}}},
        {"the symbol keeps 15 characters and stops at the backslash",
         "$\rX1Y1;ABCDEFGHIJKLMNOPQRST\rX2Y2;R5\\N\r",
         false,
         1,
         2,
         {{.x = -2, .y = 2, .symbol = "R5", .name = "N"},
          {.x = -1, .y = 1, .symbol = "ABCDEFGHIJKLMNO", .name = "Z0000"}}},
        {"values beyond 32 bits make no record (they would wrap)",
         "$\rX99999999999Y-99999999999\rX1Y1\r",
         false,
         0,
         1,
         {{.x = -1, .y = 1}}},
        {"a Ctrl-Z ends the text", "$\rX1Y1\r\x1aX2Y2\r", false, 0, 1, {{.x = -1, .y = 1}}},
        {"a line beginning with * ends the data", "$\rX1Y1\r*\rX2Y2\r", false, 0, 1, {{.x = -1, .y = 1}}},
        {"LF is ignored", "$\r\nX1Y1\r\nX2Y2\r\n", false, 0, 2, {{.x = -1, .y = 1}, {.x = -2, .y = 2}}},
    };
    for (const Case& c : cases) {
        const Parsed p = parseNative(c.text, c.keepEmpty);
        EXPECT_EQ(p.hasNames, c.hasNames) << c.what;
        // The count may be higher than the number of records made, as with a line at 0, 0, but
        // never lower, or records would be lost for want of room.
        EXPECT_GE(std::size_t(p.counted), c.used) << c.what;
        expectRecords(p.records, c.want, c.what);
        // A leftover record is recognised by x and y alone, since in a text with names even an
        // unused record may carry a made-up name.
        for (std::size_t i = c.used; i < p.records.size(); ++i)
            EXPECT_TRUE(p.records[i].x == 0 && p.records[i].y == 0) << c.what << ": a record too many";
    }
}

// FGetS returns the position to read from next, and each call starts where the last one stopped.
// With 128 characters as the limit, the 300 X's come back as pieces of 128, 128 and 44.
TEST(NCNativeText, TheLineReaderCutsLongLinesAndReportsTheEnd) {
    Handle t = handleOf("$\r" + std::string(300, 'X') + "\rAB");
    // Runs before the first FGetS, which is given a buffer, a limit and a position but no length.
    // The expected result is the whole text in bytes: 2 for the header line, 300 X's, their CR and
    // the 2 letters of the unfinished line, 305 in all.
    EXPECT_EQ(preparationFGetS(t), 2 + 300 + 1 + 2);
    // One byte more than the limit, for the NUL after a line cut at full length.
    char line[kNCCountLineLimit + 1];
    char* p = FGetS(line, kNCCountLineLimit, *t);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(line, "$");
    p = FGetS(line, kNCCountLineLimit, p);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::strlen(line), std::size_t(kNCCountLineLimit)) << "cut at the limit";
    // Passes over the second full piece without a check; the next call reads the remainder that is
    // tested.
    p = FGetS(line, kNCCountLineLimit, p);
    p = FGetS(line, kNCCountLineLimit, p);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::strlen(line), std::size_t(300 - 2 * kNCCountLineLimit)) << "the rest up to the CR";
    EXPECT_EQ(FGetS(line, kNCCountLineLimit, p), nullptr) << "an unfinished line is not returned";
    // Although the unfinished line is not handed out, the reader has consumed it, so the running
    // count stands at the end of the text.
    EXPECT_EQ(gFcount, gSize);
    DisposeHandle(t);
}

// countNCStep reads 128 characters a line, makeNCdata 256: a line of 200 characters whose second
// piece begins with "*" counts as one, yet makes records of the lines after it. However the count
// came about, no record is written past the handle.
TEST(NCNativeText, MakingRecordsNeverWritesPastTheHandle) {
    // X5Y5 and 124 blanks make 128 characters, which puts the star at the start of the second
    // 128-character piece; the 71 blanks bring the line to 200, still within one 256-character
    // read.
    const std::string longLine = "X5Y5" + std::string(124, ' ') + "*" + std::string(71, ' ');
    const std::string text = "$\rX1Y1\r" + longLine + "\rX2Y2\rX3Y3\r";
    Handle t = handleOf(text);
    const long counted = countNCStep(t);
    // The two counted lines are X1Y1 and the first piece of the long line; the header is not
    // counted. The text nevertheless yields four records when made, two more than there is room
    // for.
    ASSERT_EQ(counted, 2) << "the count stops at the piece that begins with *";
    // The counted records and a few bytes of the next: only whole records are written.
    const std::size_t whole = std::size_t(counted) * kNCFormatSize;
    // The 60 extra bytes are too few for another record, so the handle still holds two whole ones
    // and the tail shows whether anything was written beyond them.
    Handle r = NewHandleClear(Size(whole) + 60);
    // A cleared handle is all zero, so a stray write of zeros would go unseen; the pattern makes
    // any write into the tail visible.
    std::memset(*r + whole, 0x5A, 60);
    makeNCdata(t, r, false);
    EXPECT_EQ(ncRecord(r, 0)->x, -1);
    EXPECT_EQ(ncRecord(r, 1)->x, -5);
    EXPECT_EQ(std::string(*r + whole, 60), std::string(60, '\x5A')) << "the partial record is untouched";
    DisposeHandle(r);

    // A handle shorter than one record takes none.
    Handle small = NewHandleClear(Size(kNCFormatSize) - 1);
    EXPECT_EQ(makeNCdata(t, small, false), 0);
    // The record count is rounded down to whole records, so a handle one byte short of a record
    // counts as none.
    EXPECT_EQ(ncRecordCount(small), 0);
    DisposeHandle(small);
    DisposeHandle(t);
}

// Each case checks the exact text and also the class, because the conversion writes the column
// count it found back into the class it is given: extraColumns is 3 from eleven columns on, 1 for
// nine and 0 for six or eight, and partList is set for the eight-column case alone.
TEST(NCTables, EachLayoutConvertsToItsNativeText) {
    struct Case {
        const char* what;
        std::string table;
        std::string native; // the exact text, without its NUL
        int level;
        bool partList;
    };
    // The columns are x, y, angle, z, symbol, name, width, height, package, block and pin. Width
    // and height (160 and 80) do not appear in the native text; the package, block and pin become
    // tags after the name.
    const std::string example = "1200,3400,90,12,C101,CAP1608,160,80,1608,2,0";
    const std::string exampleNative =
        "$\rX1200Y3400W90Z12;C101\\CAP1608<PKG>1608</PKG><BLK>2</BLK><PIN>0</PIN>\r*";
    // In the case beginning with $, the two characters "$H" are kept and the columns are counted
    // from there: an empty X, then x as Y, y as W, z as Z and w as the symbol, hence
    // "$HXYxWyZz;w". The converted text ends with a star and no CR, whether or not the table's
    // last line had one.
    const std::vector<Case> cases = {
        {"eleven columns", example + "\r", exampleNative, 3, false},
        {"thirteen columns keep the first eleven", example + ",X9,Y9\r", exampleNative, 3, false},
        {"eight columns: the sizes are left out", "1200,3400,90,12,C101,CAP1608,160,80\r",
         "$\rX1200Y3400W90Z12;C101\\CAP1608\r*", 0, true},
        {"nine columns: the package", "1200,3400,90,12,C101,CAP1608,160,80,1608\r",
         "$\rX1200Y3400W90Z12;C101\\CAP1608<PKG>1608</PKG>\r*", 1, false},
        {"six columns end after the name", "1200,3400,90,12,C101,CAP1608\r",
         "$\rX1200Y3400W90Z12;C101\\CAP1608\r*", 0, false},
        {"a tab table", "1\t2\t3\t4\tR\tN\r", "$\rX1Y2W3Z4;R\\N\r*", 0, false},
        {"a table beginning with $ keeps two characters as its header", "$H,x,y,z,w\r1,2,3,4,R,N\r",
         "$HXYxWyZz;w\rX1Y2W3Z4;R\\N\r*", 0, false},
        {"CR LF lines", "1,2,3,4,R,N\r\n5,6,7,8,S,M\r\n", "$\rX1Y2W3Z4;R\\N\rX5Y6W7Z8;S\\M\r*", 0, false},
        {"a last line without its CR is still a line", "1,2,3,4,R,N", "$\rX1Y2W3Z4;R\\N\r*", 0, false},
    };
    for (const Case& c : cases) {
        NCFileClass kind;
        const std::string native = convertTable(c.table, &kind);
        EXPECT_EQ(native, c.native) << c.what;
        EXPECT_EQ(kind.extraColumns, c.level) << c.what;
        EXPECT_EQ(kind.partList, c.partList) << c.what;
        EXPECT_FALSE(ncUnitIsMm()) << c.what;
    }
    // The example's native text read back.
    const Parsed p = parseNative(convertTable(example + "\r"));
    expectRecords(p.records,
                  {{.x = -1200,
                    .y = 3400,
                    .angle = 90,
                    .z = 12,
                    .symbol = "C101",
                    .name = "CAP1608",
                    .package = "1608",
                    .block = 2,
                    .pin = 0}},
                  "the example");
}

TEST(NCTables, ADecimalPointInXOrYSwitchesTheWholeFileToMillimetres) {
    // In millimetre mode the values are multiplied by 100, giving units of 0.01 mm, and this holds
    // for numbers without a point too: the 3 beside 12.5 becomes 300. 0.29 times 100 in binary
    // floating point falls just short of 29, so plain truncation would give 28. -0.015 is -1.5
    // units, cut to -1 and then negated by the reader to 1.
    const Parsed p = parseNative(convertTable("12.5,3,0,1,R1,RES\r1,0.29,0,2,R2,RES\r-0.015,7,0,3,R3,RES\r"));
    ASSERT_TRUE(ncUnitIsMm());
    ASSERT_EQ(p.records.size(), 3u);
    // Sorted by name, then line order.
    EXPECT_EQ(p.records[0].x, -1250);
    EXPECT_EQ(p.records[0].y, 300);
    EXPECT_EQ(p.records[1].x, -100);
    EXPECT_EQ(p.records[1].y, 29) << "0.29 mm is 29 units, not the 28 of a binary fraction";
    EXPECT_EQ(p.records[2].x, 1) << "-0.015 mm truncated toward zero";
    EXPECT_EQ(p.records[2].y, 700);
    // A dot outside X and Y does not count.
    convertTable("1,2,3,4,R1.5,RES.A\r");
    EXPECT_FALSE(ncUnitIsMm());
}

TEST(NCTables, ATitleRowIsLeftOutAsTheTitleEvenWithKeepEmpty) {
    NCTableReport report;
    // "Ref" stands in the X column and is no number, which marks the row as refused; being a title
    // it is flagged as such in the report, while the data row alone is counted as kept.
    const std::string native = convertTable("Ref,Val,x,y,z,w\r100,200,0,1,R1,RES\r", nullptr, &report);
    EXPECT_EQ(native, "$\rX100Y200W0Z1;R1\\RES\r*");
    EXPECT_EQ(report.kept, 1);
    ASSERT_EQ(report.refused.size(), 1u);
    EXPECT_EQ(report.refused[0].row, 1);
    EXPECT_TRUE(report.refused[0].title);
    EXPECT_EQ(report.refused[0].reason, "X \"Ref\" is not a number");
    // With keep-empty on, a title converted to a line without usable numbers would show up as a
    // second record, which the default setting would have hidden.
    EXPECT_EQ(parseNative(native, true).records.size(), 1u) << "no record at 0, 0 for the title";
}

// Every block goes into a fresh class, so no result leans on an earlier block. The marks have an
// order of precedence: stamp information holding four commas is still not reported as a comma
// table, which keeps it from being converted.
TEST(NCTables, TheBlockClassifierTellsDataFromOtherFiles) {
    struct Case {
        const char* what;
        std::string block;
        bool first;
        bool isData, stampInfo, comma, tab;
    };
    // The separators are counted up to four: "a,b,c,d,e" has four commas and is a table, "a,b,c,d"
    // has three and is not. The block with a NUL is built with its length, 8, because a string
    // made from the bare literal would end at the NUL and the commas behind it would never be
    // tested.
    const std::vector<Case> cases = {
        {"native NC text", "$\rX1Y1\r", true, true, false, false, false},
        {"Gerber", "G04 board*\r", true, true, false, false, false},
        {"$ only counts in the first block", "$\rX1Y1\r", false, false, false, false, false},
        {"%NCDATA anywhere", "header\r%NCDATA\rX1\r", false, true, false, false, false},
        {"stamp information", "%STAMP_INFO_HEADER\r1,2,3,4,5\r", true, true, true, false, false},
        {"its end alone marks it but is no data", "text\r%END_OF_STAMP_INFO\r", false, false, true, false,
         false},
        {"four commas", "a,b,c,d,e\r", true, true, false, true, false},
        {"three commas are not enough", "a,b,c,d\r", true, false, false, false, false},
        {"four tabs", "a\tb\tc\td\te\r", true, true, false, false, true},
        {"plain text", "hello world\r", true, false, false, false, false},
        {"a NUL ends the block's text", std::string("x\0,,,,,,", 8), true, false, false, false, false},
    };
    for (const Case& c : cases) {
        NCFileClass kind;
        classifyNCBlock(kind, c.block, c.first);
        EXPECT_EQ(kind.isData, c.isData) << c.what;
        EXPECT_EQ(kind.stampInfo, c.stampInfo) << c.what;
        EXPECT_EQ(kind.commaTable, c.comma) << c.what;
        EXPECT_EQ(kind.tabTable, c.tab) << c.what;
    }
}

// The other maker's layout, converted in place; the caution about a missing "%MARKLAND" is
// answered by the case.
class NCPanaFormat : public ::testing::Test {
protected:
    // The handler captures this fixture, so it must not be called once the test object is gone.
    // savedAlerts is a member and is therefore constructed before SetUp puts the handler in place.
    void SetUp() override {
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            ++cautions;
            // The answer counts buttons from 1, so 2 picks buttons[1] and returns that button's
            // own code. A panel with a single button gives 1 whatever the case chose, which avoids
            // indexing past its end.
            return panel.buttons.size() > 1 ? panel.buttons[std::size_t(answer - 1)].code : 1;
        };
    }
    // The text after newPanaFormat (or "<unchanged>") and its answer.
    std::pair<short, std::string> convert(const std::string& text) {
        // newPanaFormat rewrites the handle it is given, so the result is read from the same
        // handle after the call. An untouched text is reported by a fixed word, which lets a case
        // state that a refusal changed nothing.
        Handle t = handleOf(text);
        const short done = newPanaFormat(t);
        std::string out = textOfHandle(t);
        DisposeHandle(t);
        return {done, out == text ? "<unchanged>" : out};
    }
    hooks::Hooks<ui::AlertHooks>::Scoped savedAlerts;
    int answer = 1;
    int cautions = 0;
};

TEST_F(NCPanaFormat, LinesBecomeNativeLinesInMicrometresToTenths) {
    // X and Y lose their last digit without rounding: 12345 becomes 1234 and -6789 becomes -678,
    // while W and Z pass unchanged. The blanks inside PN( ) and C( ) are dropped, so " AB 12 "
    // becomes AB12, and C supplies the symbol while PN supplies the name.
    const auto [done, text] = convert("%NCDATA\rX12345Y-6789W90Z3PN( AB 12 )C( R 1 )\r%MARKLAND\r");
    EXPECT_EQ(done, 1);
    EXPECT_EQ(text, "$\rX1234Y-678W90Z3;R1\\AB12\r\r*\r");
    EXPECT_EQ(cautions, 0);
    const Parsed p = parseNative(text);
    expectRecords(p.records, {{.x = -1234, .y = -678, .angle = 90, .z = 3, .symbol = "R1", .name = "AB12"}},
                  "read back");
}

TEST_F(NCPanaFormat, LongTextsAreCutToTheirFieldsAndTheLineFits) {
    const std::string name(60, 'N');
    const std::string comment(40, 'C');
    const std::string tail = "PN(" + name + ")C(" + comment + ")\r";
    // Two lines with the same overlong texts: the first has short numbers, so the field limits
    // decide the cut; the second has the widest numbers 32 bits allow, so the length of the line
    // decides.
    const auto [done, text] = convert("%NCDATA\rX12345Y6789W90Z3" + tail +
                                      "X-2147483648Y2147483647W-2147483648Z2147483647" + tail + "%MARKLAND");
    EXPECT_EQ(done, 1);
    std::vector<std::string> lines;
    // Starts at 2 to skip "$" and its CR, and takes only pieces closed by a CR.
    for (std::size_t at = 2, cr; (cr = text.find('\r', at)) != std::string::npos; at = cr + 1)
        lines.push_back(text.substr(at, cr - at));
    ASSERT_EQ(lines.size(), 4u) << "two lines, the empty one after the last CR, and the end";
    EXPECT_EQ(lines[0],
              "X1234Y678W90Z3;" + std::string(kNCSymbolChars, 'C') + "\\" + std::string(kNCNameChars, 'N'));
    EXPECT_LE(lines[1].size(), 70u) << "the widest numbers leave the name what is left";
    // X and Y are divided by ten, while W is held at -2147483647, one above the lowest 32-bit
    // value. The four numbers take 11 + 10 + 12 + 11 = 44 characters, and with the backslash 25
    // are left for the name in a line of 70. The symbol gives way entirely: the backslash follows
    // the numbers directly.
    EXPECT_EQ(lines[1].substr(0, 44), "X-214748364Y214748364W-2147483647Z2147483647");
    EXPECT_EQ(lines[1][44], '\\');
    EXPECT_EQ(lines[3], "*");
}

TEST_F(NCPanaFormat, WithoutMarklandTheOperatorDecidesAndTheStarEndsTheData) {
    EXPECT_EQ(convert("X1Y2\r").first, 0) << "no %NCDATA";
    EXPECT_EQ(cautions, 0);

    answer = 1;
    // The first button declines: the answer is 0 and the text must come back byte for byte, so a
    // caller can still use it as it was.
    EXPECT_EQ(convert("%NCDATA\rX100Y200\r*\r"), std::pair(short(0), std::string("<unchanged>")));
    EXPECT_EQ(cautions, 1);

    answer = 2;
    // The second button accepts the star as the end of the data. The last case keeps this answer
    // but has no star, so consent alone is not enough to convert.
    EXPECT_EQ(convert("%NCDATA\rX100Y200\r*\r"), std::pair(short(1), std::string("$\rX10Y20\r*\r")));
    EXPECT_EQ(convert("%NCDATA\rX100Y200\r"), std::pair(short(0), std::string("<unchanged>")))
        << "no * either: the text stays";
}

// getNCFile on files of a folder of the test's own: the file dialog answers with the file, the
// alerts and the main window's title are recorded.
class NCFileTest : public ::testing::Test {
protected:
    // The preferences are a global handle. A zeroed one of the test's own makes every setting
    // start at 0, whatever ran before, and a test then writes only the settings it needs.
    void SetUp() override {
        savedPrefs = gPreH;
        gPreH = NewHandleClear(kPrefersSize);
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return 1;
        };
        hooks::Hooks<files::PanelFileHooks>::get().selectFile = [this](FSSpec* chosen, short list) {
            lists.push_back(list);
            // An empty pick plays the operator cancelling the dialog; otherwise the chosen file is
            // the one last written by file().
            if (!pick) return false;
            *chosen = *pick;
            return true;
        };
        hooks::Hooks<files::MainWindowFileHooks>::get().setNSWindowTitle =
            [this](std::string_view title, long) { titles.emplace_back(title); };
        // The text is copied during the call, so the record shows what was handed over at that
        // moment, even if the handle is later converted or disposed of.
        ncDataHooks().NCAutoStamp = [this](Handle text, char separator, bool noSizeColumns) {
            autoStamps.push_back({textOfHandle(text), separator, noSizeColumns});
        };
    }
    void TearDown() override {
        // The test's block is released before the saved handle goes back into the global, so
        // neither is lost.
        DisposeHandle(gPreH);
        gPreH = savedPrefs;
    }

    void file(const std::string& name, const std::string& content) {
        // Binary mode keeps CR and LF exactly as the case spells them. The stream is a temporary,
        // closed at the end of this statement, so the content is on disk before the file is looked
        // up and read.
        std::ofstream(root.path() / name, std::ios::binary) << content;
        FSSpec spec{};
        ASSERT_EQ(fm::makeSpec(root.path() / name, &spec), noErr);
        pick = spec;
    }
    // getNCFile's text, or "<null>".
    std::string read() {
        // The name comes back as a Pascal string: the first byte is the length and the characters
        // follow, so 256 bytes hold the longest one. Zeroing it makes a read that sets no name
        // give an empty lastName.
        unsigned char name[256] = {};
        Handle h = getNCFile(name);
        lastName.assign(reinterpret_cast<const char*>(name + 1), name[0]);
        if (!h) return "<null>";
        std::string out = textOfHandle(h);
        DisposeHandle(h);
        return out;
    }

    struct AutoStampCall {
        std::string text;
        char separator;
        bool noSizeColumns;
    };
    TempRoot root;
    Handle savedPrefs = nullptr;
    std::optional<FSSpec> pick;
    std::vector<short> lists;
    std::vector<std::string> alerts, titles;
    std::vector<AutoStampCall> autoStamps;
    std::string lastName;
    hooks::Hooks<ui::AlertHooks>::Scoped savedAlerts;
    hooks::Hooks<files::PanelFileHooks>::Scoped savedPanels;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped savedWindow;
    hooks::Hooks<NCDataHooks>::Scoped savedNC;
};

TEST_F(NCFileTest, ATableIsConvertedAndTheFileBecomesTheWindowsFile) {
    file("parts.csv", "1200,3400,90,12,C101,CAP1608,160,80,1608,2,0\r");
    EXPECT_EQ(read(), "$\rX1200Y3400W90Z12;C101\\CAP1608<PKG>1608</PKG><BLK>2</BLK><PIN>0</PIN>\r*");
    EXPECT_EQ(lists, std::vector<short>{0}) << "asked with file kind 0";
    EXPECT_EQ(lastName, "parts.csv");
    EXPECT_EQ(titles, std::vector<std::string>{"parts.csv"});
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(autoStamps.empty()) << "eleven columns make no automatic stamps";
}

TEST_F(NCFileTest, OnlyAnEightColumnListOrTheSquareStampsBitMakesAutomaticStamps) {
    file("eight.csv", "1,2,0,1,R1,RES,160,80\r");
    // The returned text does not matter here; the read is made for the call it triggers in the
    // recording hook.
    read();
    ASSERT_EQ(autoStamps.size(), 1u);
    EXPECT_EQ(autoStamps[0].separator, ',');
    EXPECT_FALSE(autoStamps[0].noSizeColumns);
    EXPECT_EQ(autoStamps[0].text, "1,2,0,1,R1,RES,160,80\r") << "the table itself, before its conversion";

    autoStamps.clear();
    // Nine and thirteen columns. Both tables also carry the two sizes, so it is the number of
    // columns and not the presence of sizes that decides.
    for (const char* table : {"1,2,0,1,R1,RES,160,80,P\r", "1,2,0,1,R1,RES,160,80,P,1,2,3,4\r"}) {
        file("more.csv", table);
        read();
    }
    EXPECT_TRUE(autoStamps.empty()) << "9 or more columns never";

    file("eight.tsv", "1\t2\t0\t1\tR1\tRES\t160\t80\r");
    read();
    ASSERT_EQ(autoStamps.size(), 1u);
    EXPECT_EQ(autoStamps[0].separator, '\t');

    autoStamps.clear();
    // Written into the zeroed preferences, so the bit is set from here to the end of this test
    // only. With it even a native text triggers the call, which then reports a tab as separator
    // and no size columns.
    prefs::write<UInt8>(kPrefSeparatedFlags, kPrefCreateSquareStampsBit);
    file("native.nc", "$\rX1Y1\\A\r");
    EXPECT_EQ(read(), "$\rX1Y1\\A\r") << "native text is returned as it is";
    ASSERT_EQ(autoStamps.size(), 1u);
    EXPECT_EQ(autoStamps[0].separator, '\t');
    EXPECT_TRUE(autoStamps[0].noSizeColumns);
}

TEST_F(NCFileTest, CancelledMissingEmptyAndForeignFilesGiveNothing) {
    pick.reset();
    EXPECT_EQ(read(), "<null>");
    EXPECT_TRUE(alerts.empty()) << "a cancel says nothing";

    FSSpec gone{};
    // Only the file is missing, its folder exists. The dialog therefore succeeds with a usable
    // spec, and the failure comes from the later open, which is what has to be reported.
    fm::makeSpec(root.path() / "gone.nc", &gone);
    pick = gone;
    EXPECT_EQ(read(), "<null>");
    EXPECT_EQ(alerts.size(), 1u) << "the open error is reported";

    alerts.clear();
    file("empty.nc", "");
    EXPECT_EQ(read(), "<null>");
    EXPECT_TRUE(alerts.empty());

    // A single comma and no known mark, so no block is recognised as data. This is the one case
    // here that must name the reason to the operator.
    file("letter.txt", "Dear operator,\rhello.\r");
    EXPECT_EQ(read(), "<null>");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], q7n::alerts::numberedText(kNCErrorList, kNCNotDataError));
    // Guards the comparison above, which would also hold if both the alert and the numbered text
    // were empty.
    EXPECT_FALSE(alerts[0].empty());
    EXPECT_TRUE(titles.empty()) << "no file became the window's";
}

TEST_F(NCFileTest, LaterBlocksDecideAndStampInformationIsNeverConverted) {
    // Nothing in the first block of 16,384 bytes tells; the commas of the second do.
    const std::string pad(std::size_t(kNCBlockSize), ' ');
    file("late.csv", pad + "\r1,2,3,4,R,N\r");
    const std::string late = read();
    // Looks for the line inside the text instead of comparing the whole, because the padding
    // before the table is itself a row of the file.
    EXPECT_NE(late.find("X1Y2W3Z4;R\\N\r"), std::string::npos);

    file("late.nc", pad + "%NCDATA\rX1\r%MARKLAND\r");
    EXPECT_NE(read(), "<null>");

    // The middle line has five commas, enough for a comma table in any other file. The text must
    // come back unchanged all the same.
    const std::string info = "%STAMP_INFO_HEADER\r1,2,3,4,5,6\r%END_OF_STAMP_INFO\r";
    file("stamps.txt", info);
    EXPECT_EQ(read(), info);
    EXPECT_TRUE(alerts.empty());
}

// The files users' tools write for the same four parts (two of them with a decimal comma in their
// value, as European part lists have it), each read as the import reads it: the parts themselves,
// or a refusal in words that names the row or the unit. None gives a part at X 0 or a garbled one.
TEST_F(NCFileTest, TheLayoutsToolsWriteGiveTheirPartsOrARefusalInWords) {
    struct Part {
        const char *ref, *value, *package;
        double x, y;
        int angle;
    };
    // Positions are in millimetres and stand in the table's own units only after scaling. The
    // commas inside "4,7K" and "2,2uH" are what tells proper quoting from plain splitting at
    // commas.
    static const Part kParts[] = {{"R1", "4,7K", "R_0603", 12.70, -25.40, 90},
                                  {"C1", "2,2uH", "L_0805", 30.48, -10.16, 0},
                                  {"U1", "LM317", "SOT-223", 55.88, -40.64, 180},
                                  {"D1", "LED red", "LED_0805", 80.01, -5.08, 270}};
    enum class Quote { needed, all };
    // The eleven columns of the import in the given separator, line end, quoting and unit.
    auto table = [](char sep, const std::string& eol, Quote quote, double scale = 1, int decimals = 2,
                    bool decimalComma = false) {
        // Quotes are added only where the value holds the separator: 4,7K is quoted in a comma
        // table but stands bare between tabs. The import must therefore neither split quoted
        // commas nor treat commas as separators in a tab table.
        auto field = [&](const std::string& v) {
            const bool q = quote == Quote::all || v.find(sep) != std::string::npos;
            return q ? "\"" + v + "\"" : v;
        };
        // Scales the millimetres to the unit of the case and prints a fixed number of decimals.
        // 12.70 becomes 12.70 as it stands, 0.5000 in inches with four decimals, and 12,70 when a
        // decimal comma is asked for.
        auto number = [&](double v) {
            char b[32];
            std::snprintf(b, sizeof b, "%.*f", decimals, v * scale);
            std::string t = b;
            if (decimalComma) std::replace(t.begin(), t.end(), '.', ',');
            return field(t);
        };
        std::string out;
        for (const Part& p : kParts) {
            const std::vector<std::string> cells = {
                number(p.x),  number(p.y),  field(std::to_string(p.angle)),
                field("0"),   field(p.ref), field(p.value),
                field("160"), field("80"),  field(p.package),
                field("1"),   field("0")};
            for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? std::string(1, sep) : "") + cells[i];
            out += eol;
        }
        return out;
    };
    const std::string title = "X,Y,Angle,Stamp,Ref,Value,Width,Height,Package,Block,Pin\r\n";
    const std::string crlf = table(',', "\r\n", Quote::needed);
    // A case takes one of three ways: a refusal with one alert, the four parts with a note about
    // rows left out, or the four parts in silence. note is only looked at when refusal is null.
    struct Case {
        const char* what;
        std::string file;
        const char* refusal;        // words of the one alert, or null: the four parts, no alert
        const char* note = nullptr; // words of a note about rows left out, the parts still read
    };
    // The span messages can be worked out. In micrometres x runs from 12700 to 80010; read as 0.01
    // mm units the 67310 between them are 673.10 mm, and y gives 355.60 mm. In mils x runs from
    // 500.0 to 3150.0, and the decimal point makes these millimetres, a span of 2650.00. The
    // malformed rows follow four good ones, so the first of them is row 5.
    const std::vector<Case> cases = {
        {"CR LF", crlf, nullptr},
        {"CR", table(',', "\r", Quote::needed), nullptr},
        {"LF", table(',', "\n", Quote::needed), nullptr},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + table(',', "\n", Quote::needed), nullptr},
        {"a title row", title + crlf, nullptr},
        {"tabs", table('\t', "\r\n", Quote::needed), nullptr},
        {"every field quoted", table(',', "\n", Quote::all), nullptr},
        {"semicolons and points", table(';', "\r\n", Quote::needed), "divided by semicolons"},
        {"semicolons and decimal commas", table(';', "\r\n", Quote::needed, 1, 2, true),
         "divided by semicolons"},
        {"decimal commas between tabs", table('\t', "\r\n", Quote::needed, 1, 2, true),
         "Row 1: X \"12,70\" is not a number (a decimal comma"},
        {"malformed rows", crlf + "Z9,1,0,0,R9,N\r\n5,6\r\n7,8,0,0,R8\r\n", nullptr,
         "3 rows were left out of this file (the log names each). Row 5: X \"Z9\" is not a number."},
        {"the CAD package's own layout",
         "Ref,Val,Package,PosX,PosY,Rot,Side\n\"R1\",\"4,7K\",\"R_0603\",12.7,-25.4,90,top\n",
         "none of its rows holds a placement. Row 2: X \"R1\" is not a number."},
        {"inches named in the title",
         "X (in),Y (in),A,Z,Ref,Val\r\n" + table(',', "\r\n", Quote::needed, 1 / 25.4, 4),
         "positions in inches"},
        {"mils named in the title",
         "X(mil),Y(mil),A,Z,Ref,Val\r\n" + table(',', "\r\n", Quote::needed, 1000 / 25.4, 0),
         "positions in mils"},
        {"micrometres named in the title",
         "X [um],Y [um],A,Z,Ref,Val\r\n" + table(',', "\r\n", Quote::needed, 1000, 0),
         "positions in micrometres"},
        {"micrometres read as 10 um units", table(',', "\r\n", Quote::needed, 1000, 0),
         "span 673.10 mm by 355.60 mm, more than the stage travels (450.00 mm by 400.00 mm)"},
        {"mils with decimals read as millimetres", table(',', "\r\n", Quote::needed, 1000 / 25.4, 1),
         "span 2650.00 mm by 1400.00 mm, more than the stage travels"},
        {"the CAD package's ASCII position file",
         "### Footprint positions - created on 2026-12-28 10:00:00 ###\n## Unit = mm, Angle = deg.\n"
         "## Side : top\n# Ref     Val       Package      PosX       PosY       Rot  Side\n"
         "R1        4,7K      R_0603    12.7000   -25.4000   90.0000  top\n"
         "C1        2,2uH     L_0805    30.4800   -10.1600    0.0000  top\n"
         "R2        4,7K      R_0603    55.8800   -40.6400  180.0000  top\n"
         "C2        2,2uH     L_0805    80.0100    -5.0800  270.0000  top\n## End\n",
         "none of its rows holds a placement. Row 1: X"},
        {"a native text with a byte-order mark and LF",
         "\xEF\xBB\xBF$\nX1270Y-2540W90Z0;R1\\4,7K<PKG>R_0603</PKG><BLK>1</BLK>\n"
         "X3048Y-1016W0Z0;C1\\2,2uH<PKG>L_0805</PKG><BLK>1</BLK>\n"
         "X5588Y-4064W180Z0;U1\\LM317<PKG>SOT-223</PKG><BLK>1</BLK>\n"
         "X8001Y-508W270Z0;D1\\LED red<PKG>LED_0805</PKG><BLK>1</BLK>\n*\n",
         nullptr},
    };
    // Stage travel is kept in 0.01 mm units, so 45000 and 40000 are the 450.00 mm by 400.00 mm
    // named in the alert. The preferences start zeroed, so both must be written before any case
    // checks its fit.
    prefs::write<SInt32>(kPrefStageTravelX, 45000);
    prefs::write<SInt32>(kPrefStageTravelY, 40000);
    for (const Case& c : cases) {
        alerts.clear();
        file("parts.csv", c.file);
        unsigned char name[256] = {};
        Handle text = getNCFile(name);
        std::vector<NCFormat> records;
        // Stays true when there is no text, so a refused file is recognised by its null handle and
        // an oversized one by this flag.
        bool fits = true;
        if (text) {
            EXPECT_EQ(**text, '$') << c.what << ": the import reads a text whose first line is a header";
            const long n = countNCStep(text);
            Handle r = NewHandleClear(Size(n) * Size(kNCFormatSize));
            makeNCdata(text, r, false);
            // The check needs finished records, so it can only follow makeNCdata. A wrong unit
            // gives well-formed numbers that getNCFile has no reason to reject; it shows only in
            // the extent of the parts.
            fits = ncPartsFitStage(r);
            for (long i = 0; i < ncRecordCount(r); ++i)
                if (!ncIsEmpty(*ncRecord(r, i))) records.push_back(*ncRecord(r, i));
            DisposeHandle(r);
            // From here on the text variable serves only to tell null from not null; its content
            // is gone.
            DisposeHandle(text);
        }
        if (c.refusal) {
            // Either stage may refuse, getNCFile with a null text or the fit check with false, but
            // the two together must have raised exactly one alert.
            EXPECT_TRUE(!text || !fits) << c.what << ": refused";
            ASSERT_EQ(alerts.size(), 1u) << c.what;
            EXPECT_NE(alerts[0].find(c.refusal), std::string::npos) << c.what << ": " << alerts[0];
            continue;
        }
        if (c.note) {
            ASSERT_EQ(alerts.size(), 1u) << c.what;
            EXPECT_EQ(alerts[0], c.note) << c.what;
        } else {
            EXPECT_TRUE(alerts.empty()) << c.what << ": " << (alerts.empty() ? "" : alerts[0]);
        }
        ASSERT_NE(text, nullptr) << c.what;
        ASSERT_EQ(records.size(), std::size(kParts)) << c.what;
        for (const Part& p : kParts) {
            // Looked up by symbol because the records are sorted by name: C1, with the name 2,2uH,
            // comes before R1 with 4,7K, unlike in the table.
            const auto found = std::find_if(records.begin(), records.end(), [&](const NCFormat& r) {
                return std::string(r.symbol) == p.ref;
            });
            ASSERT_NE(found, records.end()) << c.what << ": " << p.ref;
            // Millimetres to 0.01 mm units with x turned round: 12.70 is expected as -1270 and y
            // -25.40 as -2540. Rounding keeps the binary error of the product out of the expected
            // value.
            EXPECT_EQ(found->x, SInt32(std::lround(-p.x * 100))) << c.what << ": " << p.ref;
            EXPECT_EQ(found->y, SInt32(std::lround(p.y * 100))) << c.what << ": " << p.ref;
            EXPECT_EQ(found->angle, p.angle) << c.what << ": " << p.ref;
            EXPECT_EQ(std::string(found->name), p.value) << c.what << ": " << p.ref;
            EXPECT_EQ(std::string(found->package), p.package) << c.what << ": " << p.ref;
            EXPECT_EQ(found->block, 1) << c.what << ": " << p.ref;
        }
    }
}

// Names are cut at whole characters of the file's encoding: a UTF-8 name keeps its last whole
// character where Shift-JIS rules would have taken its last byte for a lead byte, and a Shift-JIS
// file is still cut by its own rules.
TEST(NCNativeText, NamesAreCutAtWholeCharactersOfTheFilesEncoding) {
    const std::string dash = "\xE2\x80\x94"; // an em dash: its last byte looks like a Shift-JIS lead byte
    // The name is 3 + 5 + 3 = 11 bytes, far below the limit of 31, so nothing may be taken off it.
    // Only a wrong guess at the encoding could cost it its last byte.
    const Parsed utf8 = parseNative("$\rX1Y1\\" + dash + "LM317" + dash + "\r");
    ASSERT_EQ(utf8.records.size(), 1u);
    EXPECT_EQ(std::string(utf8.records[0].name), dash + "LM317" + dash);
    // 29 ASCII bytes and a three-byte character: cut before the character, never inside it.
    const Parsed cut = parseNative("$\rX1Y1\\" + std::string(29, 'A') + dash + "\r");
    EXPECT_EQ(std::string(cut.records[0].name), std::string(29, 'A'));
    // 0x82 cannot begin a UTF-8 character, which rules that encoding out. The literal is split
    // because A, B and C are hexadecimal digits and would otherwise be read as part of the escape.
    EXPECT_EQ(ncTextEncoding("\x82\xa0"
                             "ABC"),
              NCTextEncoding::shiftJis);
    const Parsed sjis = parseNative("$\rX1Y1\\" + std::string(30, 'A') + "\x82\xa0" + "\r");
    EXPECT_EQ(std::string(sjis.records[0].name), std::string(30, 'A')) << "a lead byte left last goes";
}

// Numbers that do not fit their record field make no record and are named, line by line.
TEST(NCNativeText, NumbersBeyondTheirFieldsAreRefusedNotWrapped) {
    // Five lines each carry one number too large for its field, and only the last line fits.
    // 4294967296 is 2 to the power 32 and would wrap to 0 in 32 bits. The block and pin lines
    // carry a package as well, since the tags are read from <PKG> on.
    const std::string text =
        "$\rX4294967296Y1\\A\rX1Y1Z70000\\B\rX1Y1W40000\\C\rX2Y2\\D<PKG>P</PKG><BLK>99999</BLK>\r"
        "X3Y3\\E<PKG>P</PKG><PIN>300</PIN>\rX4Y4Z12\\F\r";
    Handle t = handleOf(text);
    Handle r = NewHandleClear(Size(countNCStep(t)) * Size(kNCFormatSize));
    std::vector<NCRowRefusal> refused;
    makeNCdata(t, r, false, &refused);
    std::vector<std::string> names;
    // Empty records are skipped: the handle was sized for six counted lines, and five of them were
    // refused.
    for (long i = 0; i < ncRecordCount(r); ++i)
        if (!ncIsEmpty(*ncRecord(r, i))) names.emplace_back(ncRecord(r, i)->name);
    EXPECT_EQ(names, std::vector<std::string>{"F"});
    ASSERT_EQ(refused.size(), 5u);
    // Rows are counted from the header, which is row 1, so the first data line is row 2. The
    // refusals come in line order, unaffected by the sorting of the records.
    const std::vector<std::pair<long, const char*>> want = {{2, "X or Y"},
                                                            {3, "the stamp number"},
                                                            {4, "the angle"},
                                                            {5, "the block number"},
                                                            {6, "the pin number"}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(refused[i].row, want[i].first);
        // rfind with position 0 can match only at the very start, so this checks that the reason
        // begins with the name of the field.
        EXPECT_EQ(refused[i].reason.rfind(want[i].second, 0), 0u) << refused[i].reason;
    }
    DisposeHandle(r);
    DisposeHandle(t);
}

TEST_F(NCFileTest, TheMillimetreModeLastsUntilTheNextFile) {
    file("mm.csv", "1.5,2.5,0,1,R,N\r");
    const std::string mm = read();
    EXPECT_TRUE(ncUnitIsMm());
    // 1.5 becomes 150 units and is negated. at() throws if no record was made, where an index
    // would read past the end.
    EXPECT_EQ(parseNative(mm).records.at(0).x, -150);
    file("native.nc", "$\rX15Y25\\N\r");
    const std::string native = read();
    // Nothing in the test clears the unit between the two files, so getNCFile must do it itself.
    // X15 then stays 15 units, giving -15; only the unit flag tells the two files apart.
    EXPECT_FALSE(ncUnitIsMm());
    EXPECT_EQ(parseNative(native).records.at(0).x, -15);
}

TEST(NCCompare, OrdersAreTheDifferencesOfTheirKeys) {
    // Both start zeroed, so whatever a step does not set is equal on both sides and cannot decide
    // the comparison.
    NCFormat a{}, b{};
    std::strcpy(a.name, "AB");
    std::strcpy(b.name, "ABC");
    EXPECT_LT(compareNCDataName(a, b), 0) << "a name before its continuations";
    std::strcpy(b.name, "\x81");
    // 0x81 is 129 as an unsigned byte and comes after A, which is 65. As a signed char it would be
    // negative and come first.
    EXPECT_LT(compareNCDataName(a, b), 0) << "bytes compare unsigned";
    std::strcpy(b.name, "AB");
    a.sequence = 5;
    b.sequence = 2;
    // With equal names the line order decides, and the result is the plain difference 5 - 2, not
    // just a sign.
    EXPECT_EQ(compareNCDataName(a, b), 3);
    a.z = 1;
    b.z = 4;
    EXPECT_EQ(compareNCDataZ(a, b), -3);
    a.z = b.z;
    // Equal z falls back to the line order as well, 5 - 2 again. This keeps parts with the same
    // key in the order of their lines, even under a sort that is not stable.
    EXPECT_EQ(compareNCDataZ(a, b), 3);
    EXPECT_EQ(compareNCsequenceNum(b, a), -3);
}

} // namespace
} // namespace q7n::test
