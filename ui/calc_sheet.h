// The calculation sheet: a table window of the program's stamp parameters. Each row is a stamp
// (column 0 its name), every other column one parameter (the column title is the parameter's
// name). Editing a cell or filling marked cells by an Option-drag sets the stamp's parameter at
// once and can be undone with the program's undo command; undo swaps every changed cell with its
// earlier text and marks it red, so a second undo brings the edit back.
//
// A header strip of 36 pixels above the table carries a push button (write the sheet to a
// stamp-information file, with Option read one) and a check box switching editing on and off.
// One sheet at a time is reachable through the CalcSheet functions. CXYListWin3 is the variant
// whose button replaces parameters of existing stamps or makes new stamps from the marked cells.
//
// The stamp-information services belong to a subsystem above the toolkit; they come through
// StampInfoPort. Until they are registered no stamp is found, no parameter applies and no file
// is read or written. registerCalcSheet gives the program's undo the sheet's own undo.
// Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "ui/xy_list_win.h"

namespace q7n::ui {

struct StampInfoPort {
    static constexpr const char* kHookBag = "ui.stampInfo";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Sets a parameter of the stamp named (commas read as underscores) and passes it on to the
    // objects using the stamp; the stamp, or null when no stamp has that name.
    Slot<OBJ**(const char* stampName, const char* key, const char* value)> changeStampValue{
        "changeStampValue", [](const char*, const char*, const char*) -> OBJ** {
            Q7N_NOT_YET("changeStampValue");
            return nullptr;
        }};
    // As changeStampValue, but makes the stamp when none has that name.
    Slot<OBJ**(const char* stampName, const char* key, const char* value)> newStampValue{
        "newStampValue", [](const char*, const char*, const char*) -> OBJ** {
            Q7N_NOT_YET("newStampValue");
            return nullptr;
        }};
    // Sets a parameter, or a geometry key (the _Danger form), of one object; true when the key
    // applies to the object.
    Slot<Boolean(OBJ** obj, const char* key, const char* value)> changeObjStampValue{
        "changeObjStampValue", [](OBJ**, const char*, const char*) -> Boolean {
            Q7N_NOT_YET("changeStampValue(OBJ**)");
            return false;
        }};
    Slot<Boolean(OBJ** obj, const char* key, const char* value)> changeStampValue_Danger{
        "changeStampValue_Danger", [](OBJ**, const char*, const char*) -> Boolean {
            Q7N_NOT_YET("changeStampValue_Danger");
            return false;
        }};
    // Read a stamp-information file into, or write the open sheet to one, through the file
    // panels; 0.
    Slot<short(WindowRef window)> ReadStampInfo{"ReadStampInfo", [](WindowRef) -> short {
                                                    Q7N_NOT_YET("ReadStampInfo");
                                                    return 0;
                                                }};
    Slot<short(WindowRef window)> WriteStampInfo{"WriteStampInfo", [](WindowRef) -> short {
                                                     Q7N_NOT_YET("WriteStampInfo");
                                                     return 0;
                                                 }};
};

inline StampInfoPort& stampInfoPort() {
    return hooks::Hooks<StampInfoPort>::get();
}

// Gives the program's undo command the open sheet's undo and the clearing of it.
void registerCalcSheet();

// Height of the header strip, and the texts of the window title, the controls and help tags.
inline constexpr short kCalcSheetHeaderHeight = 36;
inline constexpr short kCalcSheetTitles = 131;
inline constexpr short kCalcSheetControlTitles = 136;
inline constexpr short kCalcSheetHelpTexts = 160;
// Control parts of the header's button and check box.
inline constexpr short kCalcSheetButtonPart = 10;
inline constexpr short kCalcSheetCheckPart = 11;

} // namespace q7n::ui

// The header pane: its button and check box (none until first drawn) and their widths, and the
// window's outer frame when last laid out. Deleting the pane removes both controls.
class CWinHeadPane : public q7n::ui::CPane {
public:
    CWinHeadPane();
    ~CWinHeadPane() override;
    CWinHeadPane(const CWinHeadPane&) = delete;
    CWinHeadPane& operator=(const CWinHeadPane&) = delete;

    ControlRef button = nullptr;
    ControlRef checkBox = nullptr;
    SInt16 buttonWidth = 0;
    SInt16 checkWidth = 0;
    Rect windowFrame{};
};

class CXYListWin2 : public CXYListWin, public CWinHeadPane {
public:
    CXYListWin2();
    ~CXYListWin2() override;

    void DoSameStr(CYNode* anchor) override;
    long InputToCell(CYNode* cell) override;
    void SetViewRect(Rect r) override;
    long DrawPanel(WindowRef window) override;
    void SetXFix(short width) override;
    long TrackWindowHeader(Point p) override;
    // The window moved: the button's help tag follows.
    void HandleOffsetHelp() override;
    // Swaps every changed cell with its earlier text, marks it and sets the stamp again.
    virtual void Undo();

    void SetCanBeEdit(unsigned char flag);

protected:
    // Sets the parameter of the row's stamp named by the column's title; the stamp or null.
    OBJ** sendChange(const CYNode* cell, const char* text);
    // Tracks a pressed control to the release; true when released over it.
    bool trackPaneControl(ControlRef control);
    // Where the header's button stands in the strip, with the current widths.
    Rect buttonPlace(Rect strip) const;
};

class CXYListWin3 : public CXYListWin2 {
public:
    CXYListWin3() = default;
    ~CXYListWin3() override = default;

    long DrawPanel(WindowRef window) override;
    long TrackWindowHeader(Point p) override;
    // Cells cannot be selected with the mouse here.
    long TrackContents(Point p) override;

    // Cells with attribute 8 set their stamp's parameter; cells with 16 set it on a stamp that
    // is made when missing. Both stop at a cancel and keep what was done.
    void Replace();
    void NewStamp();
    // Marks what a new stamp can carry (16) and what it cannot (32); and takes the marks away.
    void NewStampEnable();
    void NewStampDisable();
    void HiliteButton(unsigned char on);
    void HiliteCheckButton(unsigned char on);

private:
    // The batch of Replace and NewStamp over the cells carrying the attribute.
    void sendMarked(SInt32 attribute, bool makeMissing);
    Rect progressPlace() const;
};

// The calculation sheet while one is open.
void OpenCalcSheetWindow();
void CloseCalcSheetWindow();
CXYListWin* IsOpenCalcSheetWindow();
CYNode* SetCalcSheetData(short column, short row, char* text);
CYNode* SetCalcSheetData(short column, short row, char* text, long attribute);
// At most size - 1 bytes of the cell (whole characters) and a zero, as CXYList::GetData.
long GetCalcSheetData(short column, short row, char* text, long size);
short SetCalcSheetWidth(short column, short width);
short SetCalcSheetHeight(short height);
void SetXFixWidth(short width);
void SetCanBeEdit(unsigned char flag);
void CalcSheetUndo();
void ClearCalcSheetUndo();
XYSize GetCalcSheetXYSize();
