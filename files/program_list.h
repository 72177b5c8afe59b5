// Programs kept in memory: several inspection programs loaded at once, switched without touching
// the disk, by the programs menu, by a barcode and whenever a program is opened from the recent
// list.
//
// A kept program is a snapshot of every global that makes up the current program (the seven side
// lists, the configuration table, the print record, the markers, the global views, the file, the
// side shown, the modified counters and the undo state). Keeping a program moves its object lists
// into the snapshot and restoring it moves them back; nothing of the objects is copied.
//
// Programs are kept only while the preference word kPrefProgramsInMemory asks for it; until a list
// is made gProgList is null and every call answers for an empty list.
//
// Ownership of the object lists (the invariant every operation keeps, so that nothing is freed
// twice or lost when programs are swapped, released and the list is disposed):
//  - a node "holds" its lists when its program is not the one shown; it frees them when deleted;
//  - the node whose program is shown is its mirror: its lists are the globals' (their heads as of
//    its last store) and are never freed through the node;
//  - at most one node mirrors the shown program (ProgList::shown): storing the shown program into
//    a node forgets the lists of the node that mirrored it before under another name;
//  - a restore hands the shown program to its mirror node (with the heads of the moment), or,
//    when no node keeps it, frees it, since nothing could reach it any more.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/program_records.h"
#include "files/recent_files.h"
#include "model/markers/marker_record.h"
#include "model/objects/obj_lists.h"
#include "model/settings/sys_config.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/lists/chain.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::files {

// One kept program, its fields in the order of the snapshot.
class ProgNode : public CNode {
public:
    ProgNode();
    // Frees the object lists the node holds (not those of the program shown).
    ~ProgNode() override;

    char name[256];   // the program's name (the main window's title); the key of the list
    char number[128]; // barcode number pattern
    SInt32 side;      // board side shown (0 or 1)
    FSSpec file;      // copy of gFs
    SInt16 upeddata;
    SInt16 upedconfig;
    SInt32 config[kMyConfigWords];
    TPrint print;
    MarkerRec markers[kMarkerTableSize];
    GlobalView globalViews[kGlobalViewCount];
    OBJ** lists[kSideCount];
    SInt64 keepSize; // memory of sides A, B and the stamps when the node was made
    long undoJob;
    LongPoint undoRobotPosition;
    UInt8 undoswitch;
    long undoJobSave;
    long sideUndoSide;

    // True while the node owns its lists (its program is not shown).
    bool holdsLists = false;
};

class ProgList : public CChain {
public:
    ProgList() = default;
    // Clears gProgList when it names this list.
    ~ProgList() override;
    ProgNode* node(long index) const { return static_cast<ProgNode*>(GetNode(index)); }

    UInt8 releaseMode = 0; // the menu was built with the Option key held
    // The node that mirrors the shown program (null when none does).
    ProgNode* shown = nullptr;
};

// What the kept programs ask of the application shell: the main window's flush after a switch
// (which resets the modified counters and undo), the save question of the shell (0 the
// save failed, 1 saved or nothing to save, 2 declined) and the Save As path (true when saved).
// Without a shell nothing is flushed, the save question is declined and nothing is saved.
struct ProgListHooks {
    static constexpr const char* kHookBag = "files.programList";
    q7n::hooks::Slot<void(WindowRef window)> flushMainWindow{"flushMainWindow", [](WindowRef) {}};
    q7n::hooks::Slot<short(WindowRef window)> offerSave{"offerSave", [](WindowRef) { return short(2); }};
    q7n::hooks::Slot<bool(WindowRef window)> saveAs{"saveAs", [](WindowRef) { return false; }};
};

// Memory of sides A, B and the stamp list of the shown program.
SInt64 currentKeepSize();

// The lines of the monitor window: the header, then one line per node from the last to the first.
std::vector<std::string> PLListLines();

} // namespace q7n::files

using q7n::files::ProgList;
using q7n::files::ProgNode;

// The in-memory program list; null when none is held.
extern q7n::files::ProgList* gProgList;

// The list; made when `create` is set and there is none.
ProgList* OpenProgListClass(bool create);
void DisposeProgListClass();

// Stores the current program into the node of that name, made at index 0 when missing; 0, or -1
// without a list or memory.
short SaveProg(const char* name);
// The same for an existing node only (-1 when none); the FSSpec form takes the file's name.
short UpdateProg(const FSSpec* spec);
short UpdateProg(const char* name);
// Makes the node of that name the current program; its name is copied into `name` (256 bytes).
// 0, or -1 without a list or such a node.
short LoadProg(char* name);
ProgNode* FindProgNode(const char* name);
// Sum of the nodes' kept sizes (low 32 bits each); 0 without a list.
long GetProgKeepSize();

// Switches to the kept program whose barcode number pattern the code selects; wildcards receives
// the number of wildcard characters of the last pattern compared. True when it switched.
bool SwitchMemFile(WindowRef window, const char* code, short* wildcards);

// Discard one kept program, or every kept program but the window's.
void DeleteProgNode(const char* name);
void DeleteProgNode(const FSSpec* spec);
void DeleteProgNode(WindowRef window);
// Discards the kept program and shows the first one that remains.
void ReleaseProgNode(const char* name);
// Removes the node of the file without touching its objects (the quit path, after the save).
void CutProgNode(const FSSpec* spec);
// Keeps the current program under the window's title before the board is cleared.
void SaveAndClear(WindowRef window);

// Gives the kept program of that name the barcode number pattern; when there is none the current
// program is first kept under that name. 1 when the kept program existed, 0 otherwise.
long AttendBarCodeNumber(const char* name, const char* number);

// Builds the programs menu (null menu: only the list's life is decided); 1 when built.
short UpdateProgListMenu(WindowRef window, std::vector<RecentMenuItem>* menu);
// Acts on the chosen item (1-based; 0 or -1: nothing). Normal mode: the current program is kept
// under currentName (256 bytes), the chosen one restored and its name copied there; true. Release
// mode: the chosen program is offered for release; false.
bool DoMenuItemProg(const std::vector<RecentMenuItem>& menu, short item, char* currentName);

// Offers to save every modified kept program (at quit).
void SaveAllMemFiles();

// Texts of the kept programs' messages.
inline constexpr const char* kNoNameFile = "No name file";
inline constexpr const char* kNameDifferentNotSaved = "Because memorized name different then did not saved.";
inline constexpr const char* kPLListTitle = "RAM FILE Monitor";
inline constexpr const char* kPLListHeader = "fName\t\t   fsName      up1  up2";
