// The toolkit's table window: a floating window showing the cell grid of platform/ui/xy_list.h
// with a row of column headers, two scroll bars, an optional frozen first column, column-width
// dragging, rectangular and row-wise selection, in-place editing through the text input box,
// sorting by a column, the mouse wheel and a help tag with the row number while the vertical
// thumb is dragged.
//
// The window draws the whole table into an offscreen world of its own and copies it into the
// window's port in one step. Mouse tracking polls the input-state service and sleeps on the clock
// between polls, so that the window runs headless and on a fake clock.
//
// All table windows share one remembered rectangle: a closing window stores its place and size,
// the next one opens there. Derived windows (the calculation sheet, the stamp list) continue the
// virtual operations after the last one here and put their panels above the table through
// SetViewRect, DrawPanel and TrackWindowHeader.
//
// What the window asks of the layers above (the text input box, the idle step's cursor choice,
// the double click) goes through TableWindowPort; until the application registers it the box
// opens nowhere (nothing is typed), the cursor choice is not told and no click is a double one.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/system/hooks.h"
#include "platform/ui/xy_list.h"
#include "ui/window.h"

class CXYListWin;

namespace q7n::ui {

struct TableWindowPort {
    static constexpr const char* kHookBag = "ui.tableWindow";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The text input box over the rectangle (current port's coordinates) with the initial text;
    // the typed text (kept until the next call) or null after a cancel or an empty text.
    Slot<char*(WindowRef window, const Rect* rect, const char* initial)> InPutBox{
        "InPutBox", [](WindowRef, const Rect*, const char*) -> char* { return nullptr; }};
    // The idle step's cursor choice and the double click are asked of the toolkit's input bag
    // (platform/ui/keyboard_mouse.h).
};

inline TableWindowPort& tableWindowPort() {
    return hooks::Hooks<TableWindowPort>::get();
}

// The window resource of the table windows, the size of a first window and its title.
inline constexpr short kTableWindowResource = 133;
inline constexpr short kTableWindowWidth = 480;
inline constexpr short kTableWindowHeight = 240;
inline constexpr const char* kTableWindowTitle = "Table Window";
// Column widths a drag can give.
inline constexpr short kTableMinColumnWidth = 24;
inline constexpr short kTableMaxColumnWidth = 640;
// Pixels one wheel notch scrolls; the pop-up menu of the sort direction; ticks a still press on a
// header waits before it asks for a sort; the header-border cursor.
inline constexpr short kTableWheelStep = 8;
inline constexpr short kTableSortMenu = 180;
inline constexpr UInt32 kTableSortHoldTicks = 30;
inline constexpr short kTableWidthCursor = 188;

// Scroll bar parts as the table tells them apart.
enum : short {
    kTablePartUp = 20,
    kTablePartDown = 21,
    kTablePartPageUp = 22,
    kTablePartPageDown = 23,
    kTablePartThumb = 129,
};

// The header panes above the tables of derived windows.
class CPane {
public:
    CPane() = default;
    virtual ~CPane() = default;
    Rect bounds{};
    WindowRef window = nullptr;
};

class CMegaPane {
public:
    virtual ~CMegaPane() = default;
    virtual short HandleItemHit(short item);
    virtual void Update(EventRecord& event);
    virtual Boolean HandleKeyDown(EventRecord& event);
};

// The forward and backward steps of a scroll bar.
struct ScrollPitch {
    short forward = 0;
    short backward = 0;
};

// The action of both scroll bars while tracked.
void ScrollFeedbackProc(ControlRef bar, short part);

} // namespace q7n::ui

// The remembered place (global top-left of the content; (0, 0) nothing remembered) and size
// (v height, h width) of the table windows; the edit switch of the last closed one.
extern Point gCalcSheetWindowPos;
extern Point gCalcSheetWindowSize;
extern Boolean gCanBeEdit;
// The sort of the last SortItem: column, 1 numeric, 1 descending.
extern SInt32 gXYListSortItem;
extern SInt32 gXYListSortKind;
extern SInt32 gXYListSortUpDw;
// The calculation sheet and the stamp list while one is open; a closing table window clears the
// one that is itself.
extern CXYListWin* gCalcSheetWindow2;
extern CXYListWin* gEuroStampList;

void SetCalcSheetRect(Rect r);
Rect GetCalcSheetRect();

class CXYListWin : public CXYList, public q7n::ui::CFWindow {
public:
    CXYListWin();
    ~CXYListWin() override;

    // ---- own operations, after those of CXYList
    void Draw() override;
    void Update(EventRecord& event) override;
    void HandleResize(EventRecord& event) override;
    virtual void SetScrollBar(Rect r);
    virtual void AdjustScrollBar();
    void HandleClick(EventRecord& event) override;
    Boolean HandleKeyDown(EventRecord& event) override;
    void HandleZoom(short part) override;
    void Idle() override;
    void Resize(short width, short height) override;
    virtual void Initialize();
    virtual void Dispose();
    virtual void Update();
    virtual void Update(Rect r);
    virtual void DrawBarNum(ControlRef bar);
    // 1 when the text changed.
    virtual long InputToCell(CYNode* cell);
    virtual void SetViewRect(Rect r);
    virtual long DrawPanel(WindowRef window);
    virtual void SetXFix(short width);
    virtual void AutoScroll(Point* mouse, Point* anchor, Rect area);
    virtual long TrackWidth(Point p);
    virtual long TrackScrollBar(Point p);
    virtual long TrackContents(Point p);
    virtual long TrackWindowHeader(Point p);
    virtual q7n::ui::ScrollPitch GetScrollPich(ControlRef bar);
    virtual void ViewYLine(long row);
    virtual void ViewYLine(long row, unsigned char select);
    virtual CYNode* SetSelect(long column, char* text, unsigned char select);
    virtual void SetSelectSelect(CYNode* cell, long column, unsigned char select);
    virtual long GetViewYLine();
    virtual void xSetWTitle(const unsigned char* title);
    virtual void SetDefaultTextSize(short size);
    virtual void DrawTabButton(CXNode* column, Rect r);
    // direction 1 descending, 0 asks through the pop-up menu, anything else ascending; 1 when
    // it sorted or the menu was dismissed.
    virtual long SortItem(CYNode* cell, long direction);
    virtual std::vector<std::vector<std::string>> Copy2StrList();
    virtual void Sort();
    virtual void SetSortEnable(unsigned char flag);
    virtual void SetSelectAllRow(unsigned char flag);
    virtual void ShowClickNode(CYNode* cell);
    virtual void DoubleClick(CYNode* cell);
    virtual long DrawPictureCell(CYNode* cell, Rect r);
    virtual void DrawStringCell(CYNode* cell);
    virtual void setCanClearContents(unsigned char flag);
    virtual unsigned char didClearContents();

    // The mouse wheel: axis 0 vertical (Y), 1 horizontal (X); the event is always handled.
    void wheelAction(short axis, long delta);
    WindowRef GetMyWindow() const { return fWindow; }
    // The window's own offscreen world (what the last Draw made); null before.
    GWorldPtr world() const { return world_; }

    ControlRef vScrollBar = nullptr;
    ControlRef hScrollBar = nullptr;
    Rect viewRect{};
    SInt16 textSize = 9;
    SInt16 headerHeight = 16;
    SInt16 xFix = 0;
    UInt8 showBarNum = 1;
    UInt8 canBeEdit = 0;
    UInt8 sortEnable = 0;
    UInt8 selectAllRow = 0;
    SInt32 lastClickInHeader = 0;
    UInt8 canClearContents = 0;
    UInt8 contentsCleared = 0;
    void (*scrollAction)(ControlRef, short) = q7n::ui::ScrollFeedbackProc;
    CXNode* widthColumn = nullptr;
    SInt16 cursorSet = 0;

protected:
    // The port-local rectangle of the window's content.
    Rect portBounds() const;

private:
    void copyToWindow();
    GWorldPtr world_ = nullptr;
};

extern template class q7n::hooks::Hooks<q7n::ui::TableWindowPort>;
