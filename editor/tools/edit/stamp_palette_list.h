// The stamp palette's lists: one main list (gMainCList) that owns up to five column lists laid
// side by side, and the columns, each a list of entries (stamps, folders and group folders) drawn
// into its own offscreen world and copied into the palette window's list box view.
//
// Stamp names are paths split by the folder separator: a column after the first lists what lies
// in the folder opened in the column before it. Entries are 16-pixel cells in the column's cell
// area, the first entry at the top less the scroll value.
//
// Invariants: a column's entries all come from the stamp side; a folder entry holds the stamp
// that created it (the first stamp of the folder in name order); at most five column slots exist
// and the slots after the first null one are null; a sort moves entry payloads, never nodes.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "platform/geometry/geometry_types.h"
#include "platform/lists/chain.h"
#include "platform/qd/cg_context.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

struct NSWindow;
class CSpList;

namespace q7n::edit {

constexpr short kPaletteColumnSlots = 5;
constexpr short kPaletteCellHeight = 16;
constexpr short kPaletteScrollBarWidth = 16;
constexpr std::size_t kPaletteNameSize = 256;

// Entry state bits.
constexpr UInt16 kEntryFocused = 0x1; // the selected entry, drawn with a focus ring
constexpr UInt16 kEntryMarked = 0x2;  // drawn inverted: the unused-stamp mark

// Entry kinds (folderKind): bit 0 a folder, bit 1 a group.
constexpr UInt16 kEntryStamp = 0;
constexpr UInt16 kEntryFolder = 1;
constexpr UInt16 kEntryGroupFolder = 3;

// The palette's colours.
constexpr RGBColor kPaletteGrey{49152, 49152, 49152};
constexpr RGBColor kPaletteWhite{65535, 65535, 65535};
constexpr RGBColor kPackNameBlue{49152, 49152, 65535};
constexpr RGBColor kPackNameGreen{49152, 57344, 49152};
constexpr RGBColor kZoomNameBrown{48576, 24576, 0};
constexpr RGBColor kPictureDotRed{65535, 0, 0};

// The palette's colour icons.
constexpr short kIconMark = 1803;
constexpr short kIconFolder = 148;
constexpr short kIconGroupFolder = 163; // 163 to 166 by the group flags' bits 6 and 5

// A column's vertical scroller as the list keeps it: integer value, maximum, page and view size
// and the knob's proportional position; the window shows it.
struct PaletteScroller {
    SInt32 value = 0;
    SInt32 maximum = 0;
    SInt32 page = 0;
    SInt32 viewSize = 0;
    double position = 0.0;
    CSpList* owner = nullptr;
};

// A cell's 14 x 14 picture box, its icon corner and its name area (from the cell area's left + 33
// to the cell's right, inset by 1 for the background, 2 for the focus ring and the inversion).
Rect paletteCellPictureBox(const Rect& cell);
Point paletteCellIconCorner(const Rect& cell);
Rect paletteCellNameArea(const Rect& cell, const Rect& cellArea, short inset);
// Where a group folder's picture shows while a press is held on its cell: its frame moved to the
// cell's top-left, shrunk to fit the column's area when too large and kept inside the area.
Rect paletteHeldPictureFrame(Rect frame, const Rect& cell, const Rect& area);

} // namespace q7n::edit

// The payload of an entry: everything after the CNode header, moved as one block by the sort.
struct CSpListNodeData {
    LongRect cellRect{};  // the cell in column coordinates, recomputed before use
    UInt16 state = 0;     // kEntryFocused, kEntryMarked
    SInt16 textStyle = 0; // bold: uses its stamp picture; italic: 180 degrees; outline: kinds 5 to 208
    UInt16 folderKind = 0;
    SInt16 noPicture = 0; // 1: the stamp's kind has no stamp picture
    char name[q7n::edit::kPaletteNameSize] = {};
    OBJ** stamp = nullptr; // never owned
    CGImageRef image = nullptr;
};

class CSpListNode : public CNode, public CSpListNodeData {
public:
    CSpListNode() = default;
    ~CSpListNode() override;
};

class CSpList : public CChain {
public:
    // The main list; it becomes gMainCList. Columns are made by the window.
    CSpList();
    // A column for the outer rectangle (scroll bar included) in the window's list box view.
    CSpList(NSWindow* window, Rect rect);
    ~CSpList() override;

    // Links the node first / unlinks and destroys it.
    virtual CNode* AddNode(CNode* node);
    virtual CNode* DelNode(CNode* node);
    // Draws this column; draws every column of this list.
    virtual void Draw();
    virtual void Draw(unsigned char all);
    virtual void Update(EventRecord& event);
    virtual void HandleResize(EventRecord& event);
    virtual void HandleZoom(short part);
    virtual void HandleItemHit(short item);
    virtual void HandleGoAway(EventRecord& event);
    virtual void HandleClick(EventRecord& event);
    virtual void Idle();
    virtual void HandleDragWindow(EventRecord& event);
    virtual void HandleOffsetHelp();

    // ---- Entries and names ----
    CSpListNode* AddStampList(void** stamp);
    void WriteStampParam(CSpListNode* node, void** stamp);
    // Rebuilds this column from a folder path (empty: the top) and marks the stamp given.
    void ModifyStamp(char* path, void** markStamp);
    void SortNode();
    // qsort-shaped orders of two payloads: names as unsigned bytes, ascending / descending.
    static int CompareListName(const void* a, const void* b);
    static int CompareListNameBig(const void* a, const void* b);
    void ReCalcVR();
    void AutoShowNode(CSpListNode* node);
    void DrawAll();
    void DrawStampPic(CSpListNode* node, Rect box, unsigned char usesPicture);
    CSpListNode* FindSameNameNode(const char* name);
    // The entry's stamp's name text inside the stamp's name handle; null when missing.
    char* GetCashObjName(CSpListNode* node);
    // Whether some stamp with a use count of 0 has exactly the folder part of the path.
    Boolean IsFolderName(char* path);
    // The text after the last folder separator of the preferences (the whole text without one).
    void getNoSeparateName(char* name);
    // The stamp search table: 65,536 entries by stamp number, the first stamp of each number.
    static void setupStampNameList();
    static OBJ** getStampFromSearchList(short number);
    static void disposeStampNameList();
    void NoUseDelClear();
    void ZeroScroll(q7n::edit::PaletteScroller* scroller);
    void AdjustControl(short dw, short dh);
    // The entry at index i (0 the first in list order); null past the end.
    CSpListNode* entryAt(long i) const { return static_cast<CSpListNode*>(GetNode(i)); }

    // ---- Commands ----
    // Main list: reloads the columns and selects the current stamp (true when there is one).
    Boolean LoadStamp();
    // Main list: follows the object's stamp through the columns (true when it became current).
    Boolean SelectObj(void** obj, unsigned char scroll);
    void ResetSelect(unsigned char redraw);
    // Registers the edited object as a stamp: the stamp, null or renamedStampResult().
    OBJ** UpdateStamp();
    void OpenStamp();
    void DelStamp();
    void SetNoUse(unsigned char mark);
    void ShowOneStamp();
    // Main list: stores the palette state in the preference record as it is destroyed.
    void RemoveParam();
    // Main list: appends 12,500 test stamps with their names as pictures (nothing calls it).
    void MakeManyManyStamp();
    // Column: chooses the first focused entry: 0 a stamp, 1 a folder, 2 a group folder.
    short SelectStamp();
    OBJ** GetEditStamp();
    void SelectStampUsePic();
    void SelectStamp180();
    void SelectGroup180();
    void FolderReName();
    void GroupStampReName();
    // The information view's area over the column after a selected plain stamp (empty: hidden).
    Rect infoRect{};
    // Drag and drop.
    // How a drag ended: released before it moved (a click), given up (held still too long, or
    // the drop refused before any change), or dropped.
    enum class DragEnd { click, abandoned, dropped };
    // The press on an entry of this column at a global point: begins the drag of the entry; false
    // when there is nothing to drag (no entry, a grouped stamp entry, a drag already running).
    Boolean DandD(Point where, CSpListNode* node);
    // The steps of the running drag: the mouse moved (global point), a tick passed with the button
    // held, the space key turned the outline, the button was released (the drop is applied).
    static void DragMoved(Point where);
    static void DragIdle();
    static void DragTurn();
    static DragEnd DragReleased(Point where);
    static Boolean isDragging();
    // Brings the child references of every pack up to the current names of their stamps.
    static void ReNewSymbolObjStampRefNameForDD2();
    // Without a selector: one reference renamed (the count renamed); with one: every pack
    // refreshed (0).
    static int ReNewSymbolObjStampRefNameForDD(char* selector, char* oldName, char* newName);
    // ---- The palette window: columns, sizes, sliding aside, clicks, wheel and keys ----
    // Slides the window aside (1) or back (0).
    void MoveWin(unsigned char aside);
    void NewGrowLimit();
    // Spreads a change of the window's size from its old frame; the columns follow when asked.
    void AdjustControl(Rect oldFrame, unsigned char adjustColumns);
    void AddLayer();
    void DelLayer();
    void AdjustControl_zoom(short part);
    // A click at a list box point on this column: 0 outside, 2 after a column resize, else
    // 2 for a rename request plus 1 for a hit entry.
    unsigned char Hit(Point where);
    void ResizeListBox(Point where);
    void ScrollAction(q7n::edit::PaletteScroller* s);
    void WheelAction(float delta);
    void KeyAction(int keyCode);
    void Show();
    void Hide();
    bool isVisible();
    UInt8 GetCopyStampButtonStat();
    void SetCopyStampButtonStat(unsigned char state);
    void resetInfoStage();
    void SetHelp();
    // The mouse in list box coordinates, now / for a global point.
    Point GetMouse_ListBox();
    Point GetMouse_ListBox2(Point global);

    // ---- Fields ----
    Rect listRect{};
    SInt16 columnCount = 0;
    CSpList* columns[q7n::edit::kPaletteColumnSlots] = {};
    Rect baseRect{};
    Rect cellArea{};
    q7n::edit::PaletteScroller* scroller = nullptr;
    SInt16 visibleRows = 0;
    SInt16 restoreHeight = 0;
    SInt16 sortMode = 1;
    RGBColor washColor = q7n::edit::kPaletteWhite;
    UInt8 autoSlide = 0;
    UInt8 slidAside = 0;
    SInt16 minWidth = 0;
    SInt16 baseWidth = 0;
    UInt8 noUseMarked = 0;
    SInt16 trashPart = 0;
    UInt32 trashTick = 0;
    UInt8 quietSelect = 0;
    UInt8 quietDraw = 0;
    GWorldPtr offWorld = nullptr;
    NSWindow* drawWindow = nullptr;
    NSWindow* controlWindow = nullptr;
    NSWindow* frameWindow = nullptr;
    NSWindow* itemWindow = nullptr;
    UInt32 lastInsideTick = 0;
    Point lastMouse{};
    SInt16 stillCount = 0;
    SInt16 lastHitKind = 0;
    char separator = ':';
    UInt8 copyButtonShown = 0;
    UInt8 copyStamp = 0;
    UInt32 slideOutTick = 0;
    UInt8 infoState = 0;

private:
    std::unique_ptr<q7n::edit::PaletteScroller> ownScroller_;
    // Makes offWorld at the size of listRect: two tries, then the stop alert.
    void makeOffWorld();
    // This column's index among the main list's columns (0 when it is none of them).
    short columnIndex() const;
    void drawEntry(CSpListNode* node, const Rect& port);
};

// The main list; null until made.
extern CSpList* gMainCList;

// ---- Filling several columns ----
namespace q7n::edit {
// One fill of several columns reads and sorts the stamp library once: while a scope lives, every
// column's ModifyStamp works from the list the first one read. The list is dropped with the
// outermost scope, so it never outlives the fill; nothing may add, remove or rename a stamp while
// a scope lives. Scopes nest (an inner one shares the outer one's list).
class PaletteFillScope {
public:
    PaletteFillScope();
    ~PaletteFillScope();
    PaletteFillScope(const PaletteFillScope&) = delete;
    PaletteFillScope& operator=(const PaletteFillScope&) = delete;

private:
    bool outermost_ = false;
};
} // namespace q7n::edit

// ---- The palette window's limits and entry points (its preference words: model/settings/prefers.h) ----
namespace q7n::edit {
constexpr short kPaletteMaxColumns = 4;
constexpr short kResizeCursor = 159;
// Sets the cursor and notes it as the palette's, so that the main window's idle step leaves it
// alone; 0 returns it to the arrow and hands it back.
void usePaletteCursor(short number);
// A stamp's full name (folders and all) as the stamp side holds it.
std::string stampName(OBJ** stamp);
// The stamp cursor and every object that uses the stamp follow the stamp's flags and pictures.
void updateStampUsers(OBJ** stamp);
} // namespace q7n::edit

// The x of the column resize guide line in the list box view; 0: none.
extern short stampPalette_resizeBoxLineX;

CSpList* NewCSpList_();
void ShowStampPalette_();
void HideStampPalette_();
bool isVisibletampPalette_();
short Stamp_palette_event(int flag);
short LoadStamp_();
void StampDrawAll_();
void SelectObj_StampPalette_(void** obj);
long UpdateStamp_();
char GetSeparateChar_();
UInt8 GetCopyStampButtonStat_();
UInt8 showCopyButtonState_();
void SetShowCopyButtonState_(unsigned char shown);
void inWinTick_(long tick);
void disposeStampPallet_();
void disposeStampPallet();
void DeleteStampPalette();
CSpListNode* FindSameNameNode_(char* name);
void SelectGroup180_();
void SelectStamp180_();
void StampDraw_();
