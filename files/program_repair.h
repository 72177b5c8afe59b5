// Repairs and version up after loading a program: old settings moved, rotation flags and kinds
// corrected, masks that were stored wrongly recognised and replaced from the matching stamp or
// object, group stamp references re-joined, object centres recorded, and the site option that
// renames stamps from a parts-code exchange table.
//
// The loader calls these at fixed points (the false-mask test while reading an object, the rest
// when the program is complete); the stamp importer uses the false-mask test and the group joins.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

// One line of the parts-code exchange table: old and new code in the stored encoding of stamp
// names (Shift-JIS), each at most 127 bytes and zero-terminated, and the old code's length.
struct MCPartsCode {
    char oldCode[128];
    char newCode[128];
    SInt32 oldLength;
};

// Flag of an object whose stored mask was false and skipped (bit 2 of +219).
constexpr UInt8 kObjFalseMaskFlag = 0x4;

// The version-up steps of a file of version 1 to 4 (3 and 4 run only the steps of every version).
void doAutoVersionUp(short version);
// The picture check of the version up (margin words, pictures that are no pictures, lead gaps)
// as the reader of a file of version 3 or 4 did it on each object of sides A and B it read.
struct BoardPictureCheck {
    bool leadGap = false;      // a lead-gap polygon was among them
    std::vector<OBJ**> broken; // the objects whose pictures go, in file order
};
// The version up with that check already done: the board is not walked for it again. Only for
// versions 3 and 4, where no step between the reading and the check changes what it looks at.
void doAutoVersionUp(short version, const BoardPictureCheck& checked);
// The check of one object of side A or B: word +184 cleared, the margin words set right; true
// when one of its pictures cannot be a picture, so that all of them go.
bool checkPictureWords(OBJ** obj);
// An IC lead-gap object stored as a polygon.
bool isLeadGap(OBJ** obj);
// The false-mask test at the file's mark: the bytes skipped instead of reading a stored mask of
// `length` bytes (0: read it normally; 1 or 10: it was false and has been skipped).
long falseMask(OBJ** obj, short refNum, long length, short side);
// Gives the stamps and objects whose mask was false the mask of their object or stamp; true when
// any received one.
Boolean rescueFalseMask();
// The same when the caller knows where the flag can be: the stamps are walked only when
// `stampsFlagged`, sides A and B only when `boardFlagged`.
Boolean rescueFalseMask(bool stampsFlagged, bool boardFlagged);
// Offers to turn the polygons that are IC lead gap objects back into that kind.
void recoveryICLeadGapObj();
// Clears stale margin words and drops pictures that cannot be pictures (sides A and B).
void checkPictureFormat();
// Exchanges the rotation flags 1 and 3 of polygon objects (sides A, B and the stamps).
void UpDateRollFlagForPolyType();
// Every stamp's block number becomes 0.
void CleanupStampSideBlockNo();
// Gives group stamps and their member entries the stamp numbers named in the group records'
// names blocks, then drops the names.
void JointGroupStampNameToZ();
// Clears the word +44 of every object of `side` and of each following side up to the stamps.
void myPercentClear(short side);
// Records the centre of every object of the current side (A or B only).
void Renewal_original_object_center();
// The same for one object of the current side (A or B only).
void Renewal_original_object_center(OBJ** obj);
// The same after automatic stamp assignment: each pack first gives its frame its rectangle.
void Renewal_original_object_centerForAutoDeal();
// Inserts `c` just before the last folder separator of the object's name.
void AddFolderChar(OBJ** obj, char c);
// folder + the entry's new code + what follows the old code in lastName, into out (256 bytes);
// the new name's length, at most 255.
long MC_MakeStampName(const char* lastName, const char* folder, char* out, const MCPartsCode* entry);
// Renames the stamps from the parts-code exchange file when it exists; the number of stamps
// renamed.
long MC_ConvertStampNames();

namespace q7n::files {

class ProgramReader;

// The false-mask test on a reader.
long falseMask(OBJ** obj, ProgramReader& in, std::uint32_t length, short side);

// The exchange file and the settings of the parts-code conversion, as mapped on this machine.
std::filesystem::path mcExchangePath();
std::filesystem::path mcSettingPath();

// The table built from the exchange text (UTF-8) with the settings' columns and start line;
// empty (with the reason logged) when the settings or the text do not fit.
std::vector<MCPartsCode> MC_BuildTable(const std::string& text, long startLine, const std::string& oldColumn,
                                       const std::string& newColumn);

} // namespace q7n::files
