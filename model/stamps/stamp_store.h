// The stamp store: the records of the stamp side (side 2) seen as stamps.
//
// A stamp is an OBJ record of side 2. Its number (+58) is unique on that side and is what placed
// objects name; its name (the text behind +84) is a path of fields separated by the folder
// separator character (the low byte of the preference word at byte 906, read each time it is
// needed). Everything before the last separator is the folder name, the rest the last name; a
// name without a separator has no folder and its folder name is the whole name. Names are
// compared byte for byte and are at most 255 bytes.
//
// Every operation here that walks the stamp side sets gSide to 2 and restores the caller's side
// on every return. Lookups never report to the user: nothing found is null.
//
// The sorted name table is a snapshot for a batch of lookups: valid from findStampName_makeTable
// until findStampName_clearTable, as long as no stamp is added, renamed or removed meanwhile (the
// owner of the batch rebuilds it after such a change).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/objects/obj_record.h"

// ---- The current stamp -------------------------------------------------------------------------

// The stamp the placing tool puts down and the palette shows selected; null when none.
extern OBJ** gNowStampObj;
void setgNowStampObj(OBJ** stamp);

// ---- Names and folders -------------------------------------------------------------------------

constexpr std::size_t kStampNameBufferSize = 256; // every working copy of a name
constexpr std::size_t kStampNameMax = 255;

// The folder separator of stamp names at the time of the call.
char stampFolderSeparator();
// The stamp's name (empty when its name handle is missing or empty), at most 255 bytes copied
// into out (256 bytes), zero-terminated. The length copied.
std::size_t getStampNameText(OBJ** stamp, char* out);

// Cuts the name at its last separator (the separator and what follows go); a name without a
// separator stays whole.
void GetFolderName(char* name);
// Replaces the name by what follows its last separator; a name without a separator stays whole.
void GetLastName(char* name);
// folder: everything up to and including the last separator (empty without one); last: the rest
// (the whole name without a separator). Both are 256-byte buffers.
void GetFolderAndLastName(const char* name, char* folder, char* last);
// The length of the longest stamp name that begins with the prefix; 0 when none.
long getMaxLengthInFolder(const char* prefix);

// ---- Lookups ----------------------------------------------------------------------------------

// The stamp of a number (the first in list order when numbers repeat), null when none or 0.
OBJ** getShapeObj2(short number);
// The stamp from the stamp-number index table of the editing tools; getShapeObj2 when the table
// gives none and the number is not 0.
OBJ** getShapeObj3(short number);
// getShapeObj2, and the stamp found becomes the current stamp.
OBJ** getStampWithZ(short number);
// Copies the name of the stamp of that number into name (256 bytes; empty when none) and returns
// the stamp.
OBJ** searchShapeName(short number, char* name);
// The first stamp in list order whose name equals the given name exactly; null when none.
OBJ** findStampName(const char* name);
// findStampName, and the stamp found becomes the current stamp.
OBJ** getStampWithName(const char* name);
// findStampName; the current stamp is left alone.
OBJ** getStampWithNameNoSetNowStamp(const char* name);
// The stamp of that name through the sorted name table while one exists, else findStampName.
// With repeated names it gives the first in list order, as findStampName does.
OBJ** findStampName_fromTable(const char* name);
// The same for a name that ends at its first zero byte or at the view's end.
OBJ** findStampName_fromTable(std::string_view name);
OBJ** getStampWithNameNoSetNowStamp_fromTable(const char* name);
// The first stamp after the given one in list order with the same name; null when none.
OBJ** findSameStampName(OBJ** stamp);

// ---- Duplicate checks --------------------------------------------------------------------------

// The first stamp other than `excluded` whose name equals name.
OBJ** checkDoubleBoxingStampName(const char* name, OBJ** excluded);
// As above, but only stamps up to and including `stop` count; null when stop is null.
OBJ** checkDoubleBoxingStampName2(const char* name, OBJ** excluded, OBJ** stop);
// The first stamp other than `excluded` whose folder name equals the folder name of name.
OBJ** checkDoubleBoxingFolderName(const char* name, OBJ** excluded);
// The first stamp other than `excluded` whose reference value (+88) equals mark and whose folder
// name equals that of the excluded stamp's name (an empty folder when excluded is null).
OBJ** checkDoubleBoxingFolderName(long mark, OBJ** excluded);

// ---- Numbers -----------------------------------------------------------------------------------

// The highest stamp number in use plus 1 (1 for an empty stamp side): a new stamp's number.
short getNewShapeNoMax();
// The number of stamps plus 1.
short getNewShapeNo();

// ---- The sorted name table ---------------------------------------------------------------------

#pragma pack(push, 2)
struct StampNameEntry {
    char name[kStampNameBufferSize]; // zero-padded
    OBJ** stamp;
};
#pragma pack(pop)

// The table (sorted by the zero-padded name, equal names in list order) and its entry count.
extern const StampNameEntry* sFindStampNameTable;
extern std::int64_t sFindStampNameTableCount;

// Frees any previous table, then builds it from the named records of the side (2 in every use).
// With no record, or when memory is short, no table exists afterwards (count 0).
void findStampName_makeTable(long side);
void findStampName_clearTable();

// ---- The stamp list of the palette -------------------------------------------------------------

#pragma pack(push, 2)
struct StampListEntry {
    SInt16 unused; // left as the allocation made it
    UInt32 stamp;  // the stamp's handle id
};
#pragma pack(pop)
static_assert(sizeof(StampListEntry) == 6);

// The preference word that chooses the plain order over the folder order.
constexpr std::size_t kPrefStampListPlainOrder = 938;

// A handle of one entry per stamp, sorted (folder order, or plain order when the preference word
// at 938 is not 0); count receives the number of stamps. Clears every stamp's state byte (+54)
// and names every unnamed stamp ".NoNameStamp%d" (running number from 1 in list order). Null with
// a count of 0 for an empty stamp side. The caller frees the handle.
Handle getStampListHandle(long* count);
// Orders of two list entries (qsort form): folder order, its reverse, plain byte order.
int compareStampStrAZ(const void* a, const void* b);
int compareStampStrZA(const void* a, const void* b);
int compareStampFrequency(const void* a, const void* b);
// The same comparisons on two names.
int compareStampNamesAZ(const char* a, const char* b, char separator);
int compareStampNamesPlain(const char* a, const char* b);

// ---- Use counts and marks ----------------------------------------------------------------------

// Sets every stamp's reference value; the number of stamps.
long setStampRefCon(long value);
// The number of stamps whose reference value equals value.
long getStampRefCons(long value);
// Empties the paste buffer, then counts in every stamp's reference value the objects of sides A,
// B and the paste buffer that use it (a stamp used only as a pack child counts 1); the number of
// stamps in use.
long UseStampMark();

// ---- Pack membership ---------------------------------------------------------------------------

// The number of pack stamps that list the stamp as a child (by name).
long isChildOfPack(OBJ** stamp);
// Not 0 when some pack stamp has as a child a stamp of the folder that carries a database uuid.
long isChildPackOfFolder(const char* folder);

// ---- Sort numbers and the debug listing --------------------------------------------------------

// Arranges the board blocks, names unnamed stamps, sorts the stamps in folder order and gives
// them running sort numbers (+42) from 1 (-1 for a stamp of the same group as the one before);
// the last number given.
short giveStampNameSortNumber();
OBJ** getShapeObjWithSortNo(short sortNo);
void listStampName();
