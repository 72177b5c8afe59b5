// The join of NC part names to stamps, without windows: the rows of part names the NC objects of
// the current side form, the stamp rows of the library, matching by name, new stamps made from a
// base stamp, and the arrangement that replaces every NC object of a joined part name by a pasted
// object of its stamp. The join window (teach/panels/nc_join_window.h) shows and edits these rows.
//
// Scratch fields: while the arrangement runs, each object's 16-bit result code names the stamp it
// is joined to and its ref-con word marks it as counted; both are 0 again when it ends. Main thread.
#pragma once

#include <string>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::teach {

// Bits of the join options.
constexpr UInt32 kNCJoinNoPictures = 0x04;    // new stamps are made without pictures
constexpr UInt32 kNCJoinFolderAndLast = 0x10; // new name: base folder + last part of the part name
constexpr UInt32 kNCJoinEndsWith = 0x20;      // matching accepts a stamp ending with the part name
constexpr UInt32 kNCJoinPartNameFirst = 0x40; // a new stamp takes the part name when free (with 0x10)

// One part name of the NC objects of the side.
struct NCJoinRow {
    std::string ncName;  // shown: the part name, or "part (package)"
    std::string ncName2; // the part name
    std::string stamp;   // the joined stamp's name; empty when none
    long num = 0;        // NC objects of this part name
    long num2 = 0;       // the object the previous / next buttons show next
    std::vector<OBJ**> objList;
};

// A child of a pack in the stamp rows.
struct NCJoinPackChild {
    std::string name;
    bool canNew = false; // the child entry's new-stamp flag
};

// One stamp of the library (a stamp in a group: its name cut at the last folder separator, once).
struct NCStampRow {
    std::string stamp;
    bool pack = false;
    std::vector<NCJoinPackChild> children;
};

// Why a new stamp was not made (0: made).
enum NCNewStampError : int {
    kNCNewStampMade = 0,
    kNCNoBaseStamp = 1, // "An original stamp can't be found."
    kNCBaseInGroup = 2, // "A group can't make."
    kNCNameTooLong = 3, // "Characters length over 256."
    kNCNameTaken = 4,   // "There has already been a stamp of the same name."
};
// The message of an error state, as a key of the string tables; empty for 0.
const char* ncNewStampErrorText(int state);

// The rows of the NC objects with a name on the current side, in list order of their first
// object; *anyPackage (may be null) is set when an object has a package name.
std::vector<NCJoinRow> ncJoinRows(bool* anyPackage);
// The stamp rows of the stamp library, in list order; stamps without a name are left out.
std::vector<NCStampRow> ncStampRows();

// Joins each row to an equal stamp name; with kNCJoinEndsWith, when no equal name exists, to the
// one stamp whose name ends with the part name. The part names found at several stamps.
std::vector<std::string> attachSameName(std::vector<NCJoinRow>& rows, const std::vector<NCStampRow>& stamps,
                                        UInt32 options);

// The stamp a row's stamp name stands for: that name, else the first stamp whose name cut at its
// last folder separator equals it; null when none.
OBJ** ncJoinStamp(const std::string& name);
// The new stamp's name for base stamp name and part name: with kNCJoinFolderAndLast the base's
// folder part and the part name's last part, else base + "_" + part; 99 characters get one "_"
// more.
std::string ncJoinCandidateName(const std::string& base, const std::string& part, UInt32 options);
// Makes the new stamp of a row from its joined base stamp (see the error states); on success the
// row's stamp is the new one, marked temporary-new, and its row is appended to stamps. rename:
// the stamp takes the part name when no stamp bears it.
int addNewStamp(NCJoinRow& row, std::vector<NCStampRow>& stamps, UInt32 options, bool rename);

// The paste angle of an NC object's angle and fine angle: the angle in quarter turns (toward
// zero) as the stamp cursor turns, and the fine angle left over.
struct NCPasteAngle {
    SInt16 angle;
    SInt16 fine;
};
NCPasteAngle ncPasteAngle(SInt16 angle, SInt16 fine);

// Marks each NC object of a row with its row (stamp number and result code b + i, b the first free
// stamp number), then the objects of joined rows with their stamp's number in the result code.
void PreparationArrangement(const std::vector<NCJoinRow>& rows);
// Removes the stamps no marked object uses (only when no object precedes the NC objects on sides
// A and B; otherwise the operator is told and nothing is removed).
void deleteNotUseStamp(const std::vector<NCJoinRow>& rows);
// 1 when the stamps were examined and the unused ones disposed, 0 without stamps.
long doKillNoUseStamp();
// The join's OK: every NC object of a joined row is replaced by a pasted object of its stamp at
// its move point and angle, with its name, symbol, package, block and pin. An NC object that is not
// replaced gets back the stamp number it came with. Undo is off meanwhile; the replaced NC objects
// (and every other hidden object of the side) are disposed at the end. optionkey: unused stamps
// are removed first.
void Arrangement(const std::vector<NCJoinRow>& rows, bool optionkey);

// A caution with title, the default button okText, the alternate button cancelText and a third
// button "B": the button pressed (1 default, 0 alternate, -1 the third).
int Caution_mm(const char* title, const char* okText, const char* cancelText);

} // namespace q7n::teach
