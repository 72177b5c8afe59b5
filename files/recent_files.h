// The list of recently used programs: one record per program file name, carrying the barcode
// number pattern, the lot text and the operator's note of that program. It feeds the recent-files
// menu and the configuration texts of the loaded program, and lives in the file
// "MQ7N_Recent_Files" of the user's Preferences folder as consecutive 1,024-byte records.
//
// Invariants:
//  - at most one node per file name (the last path component of fullPath);
//  - index 0 is the node added last until the next sort; after a sort the newest date comes first;
//  - every record in the list carries the layout mark 1 at byte 430;
//  - the list is marked changed by every add, merge, delete and menu trim, and a save writes the
//    file whenever it is so marked (replacing it whole, atomically), so no change is lost at quit
//    even when nothing else of the preferences changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/lists/chain.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

inline constexpr const char* gRecentPreferName = "MQ7N_Recent_Files";

#pragma pack(push, 1)
// One program of the list; the same layout in memory and in the file (numbers big-endian there).
struct RecentParamStruct {
    char fullPath[256]; // full path (begins with "/") or the bare file name
    char number[128];   // barcode number pattern, "*" any character
    SInt16 vRefNum;     // volume, only with a bare name
    SInt32 parID;       // directory id, only with a bare name
    UInt32 date_time;   // last open or save, 1904 seconds
    UInt32 outRecentFileNote;
    char lot[32];
    UInt8 reserve[82]; // reserve[0]: layout mark
    char note[256];
    char noteB[256]; // always stored empty
};
#pragma pack(pop)
static_assert(sizeof(RecentParamStruct) == 1024);
static_assert(offsetof(RecentParamStruct, number) == 256);
static_assert(offsetof(RecentParamStruct, vRefNum) == 384);
static_assert(offsetof(RecentParamStruct, parID) == 386);
static_assert(offsetof(RecentParamStruct, date_time) == 390);
static_assert(offsetof(RecentParamStruct, outRecentFileNote) == 394);
static_assert(offsetof(RecentParamStruct, lot) == 398);
static_assert(offsetof(RecentParamStruct, reserve) == 430);
static_assert(offsetof(RecentParamStruct, note) == 512);
static_assert(offsetof(RecentParamStruct, noteB) == 768);

inline constexpr std::size_t kRecentRecordSize = sizeof(RecentParamStruct);
inline constexpr UInt8 kRecentLayoutMark = 1;
// Items the menu shows, and the index of the node a menu rebuild drops.
inline constexpr long kRecentMenuItems = 50;
inline constexpr long kRecentKeepNodes = 512;

namespace q7n::files {

class RecentNode : public CNode {
public:
    RecentNode();
    RecentParamStruct param{};
};

class RecentList : public CChain {
public:
    RecentNode* node(long index) const { return static_cast<RecentNode*>(GetNode(index)); }
    // Newest date first (a stable sort: equal dates keep their order).
    void SortNode();
};

// The second record's time minus the first's, exact (wider than the 32-bit dates).
long CompareDateTime(const RecentParamStruct& a, const RecentParamStruct& b);

} // namespace q7n::files

using q7n::files::CompareDateTime;
using q7n::files::RecentList;
using q7n::files::RecentNode;

extern RecentList* gRecentList;
extern FSSpec gRecentPreferFile;

void DisposeRecentListClass();
// True when the list changed since it was last read or written.
bool recentListChanged();

// The file-name part of a full path; the text itself when it does not begin with "/".
std::string FilenameFromFullPath(const char* path);
void set_node_fsspec(RecentParamStruct* record, const FSSpec* spec);
void set_fsspec(const RecentNode* node, FSSpec* spec);
RecentNode* FindRecentFNameNode(const char* name);

// The program file was opened or saved.
void AddRecentList(const FSSpec* spec);
// Adds or merges one record.
void AddRecentList(const RecentParamStruct* record);
void DeleteRecentList(const char* name);

// One item of the recent-files menu.
struct RecentMenuItem {
    std::string text;
    bool enabled = true;
    bool checked = false;
    bool italic = false;
};
// Rebuilds the menu items; currentName is the program shown (empty: none). 0 when the list has
// no node, else 1.
short UpdateRecentListMenu(std::string_view currentName, std::vector<RecentMenuItem>& menu);

// Reads the file at start-up; writes it when the list changed (or the preference record did).
void OpenRecentList();
Boolean SaveRecentList();

// Copies the program's note and lot from its record into the configuration texts; the node, or
// null when the program has no record.
RecentNode* WriteNoteLot2myConfig(WindowRef window);
RecentNode* WriteNoteLot2myConfig2(WindowRef window, bool useWindowTitle);

// The recent-file editor window is never opened here: the application shell's panel edits the
// list.
void* IsRecentFileEdit();
void CloseRecentFileEdit();
void typingRecentFileEdit(char* text);

namespace q7n::files {
// The configuration texts from a named program's record (the body of WriteNoteLot2myConfig2).
RecentNode* writeNoteLotOf(const std::string& programName);
// A record's barcode number pattern replaced (cut to 127 characters), and a record's file
// location taken from a file record (a program found again where it moved); both mark
// the list changed.
void setRecentNumber(RecentNode* node, std::string_view number);
void setRecentLocation(RecentNode* node, const FSSpec& spec);
} // namespace q7n::files
