// The comma-separated exchange of the model variation editor's table.
//
// One row per object of the editor's side, one column per variation shown; a cell is "1" when
// the object is inspected and "0" when the variation leaves it out. The file is text in the
// current text encoding, lines end in a line feed, fields are separated by "," and nothing is
// escaped:
//   header   side,id,symbol name,stamp name[,<variation name>...]
//   object   A|B,"<ID 8-4-4-4-12, upper case>","<symbol>","<stamp name>",[<0|1>,...]
// (the last value has no comma after it; with no variation shown a line ends in the comma after
// the stamp name). A symbol in position form "--- (v,h)" holds a comma and so spans two fields;
// reading takes the values from field 6 after such a symbol, else from field 5.
//
// Reading takes a value only where the header names a variation, so the comma that ends a line
// without variation columns reads as no data. Reading never touches the variation files: it gives what the
// editor applies on accept. A header name given twice is taken once, and every tick under it goes to that one
// variation.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/model_variation.h"

namespace q7n::files {

inline constexpr const char* kVariationCsvName = "variation.csv";

// The four texts that head the first columns: the localised "side", "id", "symbol name" and
// "stamp name", or those keys themselves.
struct CsvHeaderTexts {
    std::string side = "side";
    std::string id = "id";
    std::string symbol = "symbol name";
    std::string stamp = "stamp name";
};
CsvHeaderTexts localizedCsvHeader();

// A variation whose column is shown, in the order of the editor's variation table.
struct CsvVariationColumn {
    std::string name;                 // UTF-8
    std::vector<ObjectId> leftOut[2]; // the ids of its lists "0" (side A) and "1" (side B)
};

// An object row, in the editor's current order and filtering.
struct CsvObjectRow {
    int side = 0; // 0: "A", else "B"
    ObjectId id{};
    std::string symbol;    // as the editor shows it (UTF-8)
    std::string stampName; // empty: none
};

// The id as text: 36 upper-case characters in the 8-4-4-4-12 grouping.
std::string objectIdText(const ObjectId& id);
// An id from UUID text (either case, with or without the hyphens); nothing for other text.
std::optional<ObjectId> parseObjectIdText(std::string_view text);

// The whole export as UTF-8 text.
std::string variationCsvText(const CsvHeaderTexts& header, std::span<const CsvVariationColumn> columns,
                             std::span<const CsvObjectRow> rows);
// Writes the export in the current text encoding (creating or emptying the file); false, with no
// message, when the file cannot be created or written.
bool exportVariationCsv(const std::filesystem::path& path, const CsvHeaderTexts& header,
                        std::span<const CsvVariationColumn> columns, std::span<const CsvObjectRow> rows);

// A variation as read from a file: its name and the ids it leaves out on the side read, in the
// order of the file's lines (each id once per matching object row).
struct CsvImportedVariation {
    std::string name;
    std::vector<ObjectId> leftOut;
};

struct CsvImport {
    // False when no value field was read: the editor then changes nothing.
    bool hasData = false;
    // The header's names in order, each name once.
    std::vector<CsvImportedVariation> variations;
};

// Reads UTF-8 text for the editor's side (0: lines of "A", 1: lines of "B"). rowIds are the ids
// of the editor's object rows: a line whose id matches none is ignored.
CsvImport parseVariationCsv(std::string_view text, int side, std::span<const ObjectId> rowIds);
// Reads a file in the current text encoding (an empty one is created when it does not exist; a
// file that cannot be read gives no data).
CsvImport importVariationCsv(const std::filesystem::path& path, int side, std::span<const ObjectId> rowIds);

} // namespace q7n::files
