// The stamp information text of version 1.1: one line per stamp of the loaded program, one
// comma-separated column per setting, between "%STAMP_INFO_HEADER 1.1" and "%END_OF_STAMP_INFO",
// every line ended by CR LF. The column list and the kind names are the ones the stamp
// information files of the service tools use too. Main thread only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/objects/obj_record.h"

namespace q7n::params {

// A column of the file: its name (also the row key) and a small number kept with it.
struct StampInfoItem {
    const char* name;
    short number;
};
inline constexpr std::size_t kStampInfoColumns = 29;
extern const StampInfoItem gStampINFO_items[kStampInfoColumns];

// The kind names of the "type" column; the first entry of a kind wins.
struct StampKindName {
    SInt16 kind;
    const char* name;
};
extern const StampKindName objTypeToName[];
extern const std::size_t kObjTypeToNameCount;
// The name of a kind; a kind without entry is written "kind%d".
std::string stampKindName(SInt16 kind);

// The values of one stamp, in column order.
using StampInfoValues = std::vector<std::string>;
StampInfoValues stampInfoValues(OBJ** stamp);
// Every stamp of the stamp list, in list order.
std::vector<StampInfoValues> stampInfoRows();

// Every "," of the text made "_".
void comma2underbar(char* text);

// The whole file for the rows in the order given.
std::string stampInfoText(const std::vector<StampInfoValues>& rows);
// Replaces the file at path with the text, atomically: the old file stays whole on any failure.
bool writeStampInfoFile(const std::filesystem::path& path, std::string_view text);

} // namespace q7n::params
