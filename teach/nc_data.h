// NC placement data: the file a program is started from, its layouts, and the NCFormat records
// made from it.
//
// Every layout is turned into the native NC text first: lines ended by CR (LF ignored), "$" lines
// are headers, a line beginning with "*" ends the data, and each field of a line is found by its
// letter (X, Y, W angle or code, Z stamp number, ";" symbol, backslash part name, then optional
// "<PKG>", "<BLK>" and "<PIN>" tags). Comma and tab tables are converted by getNCFile; the other
// maker's "%NCDATA" layout by newPanaFormat. makeNCdata then fills records that the caller
// allocated after countNCStep.
//
// Invariants:
//  - a record handle holds whole records only as far as anyone reads it: every walker stops when
//    less than one record remains, and makeNCdata never writes past the handle's last whole record,
//    whatever countNCStep counted;
//  - text fields of a record (symbol 15, name 31, package 31 bytes) are NUL-terminated and never
//    end in the first byte of a two-byte Shift-JIS character;
//  - the millimetre mode is set only by a table conversion inside getNCFile and is cleared when the
//    next getNCFile starts; every makeNCdata in between reads X and Y as millimetres.
//
// Everything runs on the main thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "editor/boardview/nc_format.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/memory.h"

namespace q7n::teach {

// Size of the text being read and the characters FGetS consumed from it.
extern SInt32 gSize;
extern SInt32 gFcount;
// Set when the automatic stamps made stamps from a part list while getNCFile read it, so that the
// join first attaches stamps of the same name; cleared by the NC import and by the join window.
extern UInt8 gJointSameNameStamp;

// The size of a file's block examined by the classification.
inline constexpr long kNCBlockSize = 16384;
// Line limits of the readers.
inline constexpr long kNCCountLineLimit = 128;
inline constexpr long kNCDataLineLimit = 256;
// Byte limits of the record's texts (each field holds one more for the NUL).
inline constexpr std::size_t kNCSymbolChars = 15;
inline constexpr std::size_t kNCNameChars = 31;
inline constexpr std::size_t kNCPackageChars = 31;
// Messages: error 6 of list 128 (not NC data), caution 44 of list 129 (no "%MARKLAND").
inline constexpr short kNCErrorList = 128;
inline constexpr short kNCNotDataError = 6;
inline constexpr short kNCCautionList = 129;
inline constexpr short kNCNoMarklandCaution = 44;

// How the texts of a file are encoded: UTF-8 when the whole text decodes as UTF-8 (plain ASCII
// among them), else Shift-JIS. Names are cut at whole characters of that encoding.
enum class NCTextEncoding { shiftJis, utf8 };
NCTextEncoding ncTextEncoding(std::string_view text);

// A row of a table or a line of a native text left out of the records, and why: row is its
// number in the file, counted from 1.
struct NCRowRefusal {
    long row = 0;
    std::string reason;
    bool title = false; // the table's first row, words where X and Y should be
};

// What the classification learnt of a file from its blocks.
struct NCFileClass {
    bool isData = false;
    bool stampInfo = false;      // a stamp-information file: never converted
    bool commaTable = false;     // more than 3 commas in a block
    bool tabTable = false;       // more than 3 tabs in a block
    bool partList = false;       // a block's first line holds exactly 7 separators (8 columns)
    int extraColumns = 0;        // 1, 2, 3: a first line of more than 7, 8, 9 separators
    bool semicolonTable = false; // the first block's first line is divided by semicolons
};

// Examines one block (searched up to its first NUL); first is the file's first block. A block of an
// already known data file is not examined.
void classifyNCBlock(NCFileClass& kind, std::string_view block, bool first);

// The native NC text of a comma (or, with the tab flag, tab) table: a new zeroed handle, null when
// memory is missing. Sets the millimetre mode when an X or Y column of a row it keeps holds a
// decimal point. The table is searched up to its handle's size or its first NUL.
//
// Rows end at CR, LF or CR LF; a UTF-8 byte-order mark before the first row is skipped; a field in
// double quotes may hold the separator, a line end or a doubled quote, and loses its quotes, as
// spreadsheets write them. A row is left out, with its number and the reason in the report, when X
// or Y is not a number, the angle or the stamp number holds text, a number does not fit its record
// field, or it has fewer than the 6 columns of a part while the table's rows have them. Blank rows
// are left out without a word.
// A title row that names the unit of its X or Y column as inches, mils or micrometres refuses the
// whole table (unitProblem says so): the import reads millimetres or units of 10 um.
struct NCTableReport {
    std::vector<NCRowRefusal> refused;
    long kept = 0;           // rows converted into lines of the native text
    std::string unitProblem; // empty unless the title row names a unit the import does not read
};
Handle convertNCTable(Handle table, const NCFileClass& kind, NCTableReport* report = nullptr);

// What is said of a file whose first line is divided by semicolons.
inline constexpr const char* kNCSemicolonText =
    "The columns of this file are divided by semicolons. The import reads columns divided by commas or "
    "tabs, with a point before the decimals.";

// Tells of the rows (unit "row") or lines ("line") left out: each goes to the log; when none was
// kept the file is refused in words (false); otherwise a note names the first, unless the only one
// left out is the table's title row.
bool reportNCRefusals(const std::vector<NCRowRefusal>& refused, long kept, const char* unit);

// True after a table conversion found a decimal point in X or Y (see the header comment).
bool ncUnitIsMm();
// Clears the millimetre mode, as getNCFile does when it starts.
void clearNCUnit();

// Asks for an NC data file, classifies it, runs the automatic stamps when it is a part list,
// converts tables and makes the file the main window's represented file. The file's text in native
// form (the caller disposes it) with its name in fileName (a Pascal string of up to 255 bytes), or
// null: cancelled, unreadable (reported), empty, not data (error 6 of list 128) or no memory.
Handle getNCFile(unsigned char* fileName);

// Resets the line reader on the text; the text's size.
long preparationFGetS(Handle text);
// Reads one line of at most limit characters from position into line (limit + 1 bytes): the
// position after its CR, or after the limit-th character when the line is longer; null at a NUL,
// a Ctrl-Z or the end of the text, also when part of a line was copied.
char* FGetS(char* line, long limit, char* position);
// The number of data lines: lines not beginning with "$", up to a line beginning with "*".
long countNCStep(Handle text);
// Fills the zeroed records (see the header comment) and sorts them; keepEmpty keeps lines at 0, 0.
// 1 when at least one line had a part name (a backslash), else 0. A line whose X, Y, angle, stamp
// number, block or pin is beyond its record field makes no record; it is named in refused.
short makeNCdata(Handle text, Handle records, Boolean keepEmpty,
                 std::vector<NCRowRefusal>* refused = nullptr);
// Converts the other maker's "%NCDATA" layout in place; 1 when converted, 0 when the text is not
// of that layout or the operator declined.
short newPanaFormat(Handle text);

// Record orders for sorting, each the difference of the compared values: by name as unsigned
// bytes (a name before its longer continuations), then sequence; by z, then sequence; by sequence.
long compareNCDataName(const NCFormat& a, const NCFormat& b);
long compareNCDataZ(const NCFormat& a, const NCFormat& b);
long compareNCsequenceNum(const NCFormat& a, const NCFormat& b);

// Number of whole records in a record handle (0 for null).
long ncRecordCount(Handle records);
// The record at index of a record handle (the caller keeps index below ncRecordCount).
NCFormat* ncRecord(Handle records, long index);
// A record at X 0 and Y 0 is empty: not drawn, moved or turned, and it makes no object.
inline bool ncIsEmpty(const NCFormat& r) {
    return r.x == 0 && r.y == 0;
}

} // namespace q7n::teach
