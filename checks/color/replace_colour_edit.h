// The replace-colour editor: the modeless editor of an object's colour-replacement list (the
// type-1 attachment of checks/matching/replace_color.h). It lists the object's reference colours
// (one node per stamp picture, after the engineer's own colours), lets the engineer add, edit,
// duplicate and delete them, choose the master colour, tolerance, sample size, area and fill mode,
// test the replacement on a live frame and preview it on the stamp pictures, and writes the list
// back into the object.
//
// Guarantees:
//  - At most one editor exists; gReplaceColorEditClass points at it, null while none is open.
//  - Nothing is written into an object while the list is empty or nothing was modified.
//  - Every write into the object counts as a change of the program (upeddata), whether it comes
//    from OK, from closing an accepted editor or from following the board view's selection to
//    another object: a write that left the counter alone was lost on quit and skipped by the
//    automatic save.
//  - The working record always mirrors the list and the settings after a command.
//
// The editor knows its window only through ReplaceColorEditWindow, which the window library
// implements and hands over through the Open_ReplaceColorEdit slot; without a window the editor
// works and shows nothing. Main thread only: the window's 0.1 s timer runs the idle step.
#pragma once

#include <array>
#include <vector>

#include "checks/matching/replace_color.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::color {

// ---- What the editor hands to its window ----

// One entry of the list as the window shows it ("select", "red", "green", "blue", "pic").
struct ReplaceColorListEntry {
    bool select = false;
    UInt16 red = 0, green = 0, blue = 0;
    PicHandle pic = nullptr; // the node's picture, none for an own colour
};

// The flags byte that goes with the list.
inline constexpr UInt8 kReplaceFlagOff = 0x01;     // replacement off
inline constexpr UInt8 kReplaceFlagPreview = 0x02; // preview on
inline constexpr int kReplaceFlagFillShift = 4;    // bits 4-5: the fill mode (0..3)

// The context menu's nine items (index 0 is the menu item of tag 101) as AdjustMenu leaves them.
struct ReplaceColorMenuState {
    std::array<bool, 9> enabled{true, true, true, true, true, true, true, true, true};
    std::array<bool, 9> checked{};
};

// Item numbers of the window's controls and menus.
enum ReplaceColorItem : short {
    kRCItemOK = 1,
    kRCItemCancel = 2,
    kRCItemMaster = 3,
    kRCItemTolerance = 4,
    kRCItemSampleSize = 5,
    kRCItemArea = 6,
    kRCItemToleranceValue = 10,
    kRCItemSampleSizeValue = 11,
    kRCItemAreaValue = 12,
    kRCItemListMenu = 13,
    kRCItemTest = 14,
    kRCItemEditColor = 15,
    kRCItemAddFromImage = 101,
    kRCItemAddColor = 102,
    kRCItemDuplicate = 103,
    kRCItemDelete = 104,
    kRCItemFillOnOff = 106,
    kRCItemPreview = 107,
    kRCItemReplaceOff = 109,
    kRCItemFillMode1 = 1001,
    kRCItemFillMode2 = 1002,
    kRCItemFillMode3 = 1003,
    kRCItemTakeMaster = 2000,
};

// The window as the editor sees it. The window library implements it; the editor calls it only
// while the editor exists, and tells it when it goes.
class ReplaceColorEditWindow {
public:
    virtual ~ReplaceColorEditWindow() = default;
    // Shows the list, the master colour and the flags (kReplaceFlag*).
    virtual void drawPicLis(const std::vector<ReplaceColorListEntry>& list, RGBColor master, UInt8 flag) = 0;
    // Selects the entry at index in the colour strip and scrolls it into view.
    virtual void showNode(long index) = 0;
    // Shows a number in the control with that tag (the slider values 10, 11, 12).
    virtual void setItemNum(short tag, long num) = 0;
    // Enables or disables the control with that tag.
    virtual void setItemEnable(short tag, bool enabled) = 0;
    // The colour panel on a colour: true with *outColor set when the engineer chose OK.
    virtual bool GetColor(RGBColor inColor, RGBColor* outColor) = 0;
    // Pops the fill-mode menu up at the master colour well with the item of checked (0..3) marked;
    // the index chosen (0..3), or -1 when nothing was chosen.
    virtual short popUpFillModeMenu(short checked) = 0;
    // The editor has been destroyed: the window hides itself (and must not call the editor).
    virtual void editorClosed() = 0;
};

// ---- What the editor asks of the layers above it ----

// The application fills the bag at start-up; until then there is no window, no board view
// selection and no main window to draw into.
struct ReplaceColorEditHooks {
    static constexpr const char* kHookBag = "checks.color.replaceColorEdit";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Shows the editor's window (made on first use); null when it cannot be made.
    Slot<ReplaceColorEditWindow*(OBJ** obj)> Open_ReplaceColorEdit{
        "Open_ReplaceColorEdit", [](OBJ**) -> ReplaceColorEditWindow* { return nullptr; }};
    // The pointer in board-image coordinates; false while it is outside the main window.
    Slot<bool(Point* where)> mouseInMainWindow{"mouseInMainWindow", [](Point*) { return false; }};
    // Brings a world to the main window (the board image world, or the live-view rectangle at
    // digital zoom 1) and redraws it.
    Slot<void(GWorldPtr world)> showWorldInMainWindow{"showWorldInMainWindow", [](GWorldPtr) {}};
    // Invalidates the main window's preview area.
    Slot<void()> invalPreviewRect{"invalPreviewRect", [] {}};
};
ReplaceColorEditHooks& replaceColorEditHooks();

// The camera window's port, where the editor's frames are drawn: the main window's, which shows
// the camera; null without a main window.
CGrafPtr cameraWindowPort();

// ---- The editor ----

// One reference colour of the list: a copy of one of the object's stamp pictures (or none for an
// own colour), its colour and its selection.
struct ReplaceColorNode {
    PicHandle picture = nullptr; // owned
    RGBColor color{0, 0, 0};
    bool selected = false;
};

class CReplaceColorEdit;
void OpenReplaceColorEditClass(OBJ** obj);
long CloseReplaceColorEditClass();

// The settings of the base class as the editor uses them: colorLimit is the tolerance,
// insidePercent the area, widenLevel the fill mode, paintMaster the preview flag, editorView the
// object's zoom attribute, editorWord its rotation in degrees and workList the working record.
class CReplaceColorEdit : public CReplaceColor {
public:
    CReplaceColorEdit();
    ~CReplaceColorEdit() override;

    void Draw() override;
    // True when the window is to close.
    virtual Boolean HandleItemHit(short item);
    // The cursor number for the pointer: 128 on the edge band of the object rectangle, 129 while
    // a test runs, else 0.
    virtual short FindObj();
    virtual void DrawObjFrame();
    virtual void Idle();

    void SetObjDatas(OBJ** obj);
    // Writes the working record into the object; true when a record was attached.
    Boolean ReMoveDatas();
    // Rebuilds the working record from the list and the settings; throws the message "This
    // operation was stopped" when there is no memory for it.
    void UpDateRefColorList();
    void ModifyPicToColor();
    void PaintPreviewPic();
    void DrawSlideValue();
    void selectWithIndex(long index);
    void AdjustMenu(ReplaceColorMenuState* menu);

    // The list in order: own colours first, picture nodes after them.
    const std::vector<ReplaceColorNode>& nodes() const { return nodes_; }
    // Index of the selected node, -1 without one.
    long selectedIndex() const;
    OBJ** editedObject() const { return editObj; }
    ReplaceColorEditWindow* window() const { return window_; }

    UInt8 replaceOff = 0; // replacement off (item 109)
    UInt8 accepted = 0;   // set by OK
    UInt8 modified = 0;
    OBJ** editObj = nullptr;
    UInt8 testRunning = 0;

private:
    friend void OpenReplaceColorEditClass(OBJ** obj);
    friend long CloseReplaceColorEditClass();
    void clearNodes();
    void addNode(PicHandle picture, RGBColor color, bool atFront, bool selected);
    // The object's rectangle (turned when rotated) and zoom attribute into the settings.
    void takeObjectGeometry(OBJ** obj);
    Boolean itemHit(short item);
    void idleStep();
    // The list replacement of a rotated object's area, laid upright for it; the fill percent.
    short replaceTurned(GWorldPtr world);
    // One live test: grabs, replaces and shows the result.
    void runTestStep();
    // Forgets the edited object when it has been erased from the program since it was taken (the
    // board view deletes objects while the editor stays open): nothing may be written into it.
    void dropVanishedObject();
    // Whether ReMoveDatas has something to write: a list, a live object and a change.
    bool writePending() const;
    // ReMoveDatas when something is pending, counted as a change of the program.
    void writeCounted();
    // The fill mode (0..3) into the settings and the working record; remember also keeps it in
    // the preference record as the mode the fill switch turns on.
    void applyFillMode(SInt32 mode, bool remember);
    UInt8 flagsByte() const;

    std::vector<ReplaceColorNode> nodes_;
    ReplaceColorEditWindow* window_ = nullptr;
    unsigned long erasedSeen_ = 0; // the program's erase count when editObj was last known live
};

extern CReplaceColorEdit* gReplaceColorEditClass;

// Opens the editor on the object; nothing when one is already open.
void OpenReplaceColorEditClass(OBJ** obj);
// 1 when an editor was open and has been destroyed, 0 otherwise.
long CloseReplaceColorEditClass();

// Message list and item shown when the object's colour test fills too little.
inline constexpr short kReplaceColorMessageList = 129;
inline constexpr short kReplaceColorLowFillItem = 52;
// The lowest fill (percent of the fill area) of the opening test that opens the editor.
inline constexpr short kReplaceColorMinimumFill = 50;
inline constexpr const char* kReplaceColorNoMemory = "This operation was stopped";

} // namespace q7n::color

extern template class q7n::hooks::Hooks<q7n::color::ReplaceColorEditHooks>;
