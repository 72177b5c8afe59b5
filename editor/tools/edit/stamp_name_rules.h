// The rules a new stamp name must meet, and the candidate names the name sheet offers.
//
// Stamp names are folder paths joined by the folder separator (stampFolderSeparator). While the
// operator types, a name is refused when it is empty, holds nothing but spaces (ASCII or
// full-width), begins or ends with the separator, holds an empty folder part (two separators in a
// row), or is already taken: by a stamp's own name or by a pack stamp's child name. When the sheet
// is closed the final rules decide what is kept: no yen sign, no backslash, whole characters cut
// to less than 255 bytes, a question for the full-width colon, and never exactly 99 bytes.
//
// Candidate names come from "stampFolderList.txt" in the shared folder: one per line, read as
// Shift-JIS. A missing file is written (atomically, Shift-JIS) with the five default candidates.
// Main thread only: the checks walk the stamp side and the final rules may show alerts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/objects/obj_record.h"

namespace q7n::edit {

// Results of the name sheet and of the final rules.
enum StampNameResult : short {
    kNameNoWindow = 0, // no sheet, or the sheet was attached to a window (its end comes later)
    kNameInput = 1,    // a name was accepted for a new stamp
    kNameRefused = 2,  // cancelled or refused
    kNameRename = 3,   // a name was accepted as the stamp's new name
};

// The candidate box holds at most this many items.
constexpr std::size_t kCandidacyNameMax = 1000;
// A name must stay below this many bytes, whole characters kept.
constexpr std::size_t kStampNameByteLimit = 255;
// A name of exactly this many bytes is refused.
constexpr std::size_t kRefusedStampNameLength = 99;

// The candidates file on this machine.
std::filesystem::path stampFolderListPath();
// The five default candidates, in order.
std::vector<std::string> initialNameArray();
// The candidates (UTF-8), in file order without empty lines. A missing file is written with the
// defaults first (a failure is logged); a file that cannot be read or decoded gives the defaults.
std::vector<std::string> candidacyNames();
// The items of the candidate box for name: each candidate, a colon and the name, in file order,
// at most kCandidacyNameMax.
std::vector<std::string> candidacyNameItems(std::string_view name);

// True when the text is empty or holds only spaces, ASCII or full-width.
bool isBlankStampName(const char* text);

} // namespace q7n::edit

// The stamp that already bears the name, or null: a stamp other than skip with exactly that name,
// or a pack stamp (skip included) that lists the name as a child stamp name.
OBJ** HS_checkDoubleBoxingStampName_forInput(const char* name, OBJ** skip);
// True when the name breaks a structural rule: empty, spaces only, the separator first or last or
// twice in a row, or taken (HS_checkDoubleBoxingStampName_forInput with no stamp to skip).
bool HS_checkInputStampName(const char* name);
// The live check of the sheet: whether its OK button may be enabled for the text (UTF-8).
bool HS_stampNameAcceptable(std::string_view text);
// The final rules on the typed text (UTF-8). Accepted: the name, cut below 255 bytes in the C-string
// encoding, is in name (256 bytes), one change of the program data is counted and the answer is
// 1. Refused (after its alert or question): 2, with name untouched for a yen sign or a backslash,
// emptied for an empty name or a declined full-width colon, and holding a 99-byte name.
short HS_checkFinalInputName(std::string_view text, char* name);
