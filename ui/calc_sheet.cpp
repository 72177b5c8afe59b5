// The calculation sheet window, its header pane and the functions on the open sheet.
#include "ui/calc_sheet.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/base/pascal_strings.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/dialog_routing.h"
#include "ui/job_progress.h"

namespace {

using q7n::ui::kCalcSheetButtonPart;
using q7n::ui::kCalcSheetCheckPart;
using q7n::ui::kCalcSheetControlTitles;
using q7n::ui::kCalcSheetHeaderHeight;
using q7n::ui::kCalcSheetHelpTexts;
using q7n::ui::kCalcSheetTitles;
using q7n::ui::stampInfoPort;

// Room around the title of the button and of the check box, and their gaps in the strip.
constexpr short kSheetButtonRoom = 50;
constexpr short kSheetCheckRoom = 32;
constexpr short kSheetButtonHeight = 20;
constexpr short kSheetButtonTop = 6;
constexpr short kSheetControlGap = 15;
// Ticks before a batch shows its progress bar.
constexpr long kSheetBatchDelay = 180;
// Ticks before the marking pass of NewStampEnable shows its progress bar.
constexpr long kSheetEnableDelay = 60;

// A string missing from the list reads as an empty text, so a control or title then goes blank
// instead of failing.
std::string sheetText(short list, short index) {
    const auto text = q7n::res::indString(list, index);
    return text ? *text : std::string();
}

short sheetTextWidth(const std::string& text) {
    Str255 p;
    q7n::toPascal(text, p);
    return StringWidth(p);
}

void setSheetTitle(WindowRef window, short index) {
    if (!window) return;
    Str255 title;
    q7n::toPascal(sheetText(kCalcSheetTitles, index), title);
    xSetWTitle(window, title);
}

// The window's list holds the controls through smart pointers, so erasing the entry gives up the
// window's hold on the control. The caller has to forget its own pointer afterwards, as the pane's
// destructor does.
void dropPaneControl(WindowRef window, ControlRef control) {
    if (!window || !control) return;
    auto& list = window->controls;
    list.erase(
        std::remove_if(list.begin(), list.end(), [control](const auto& c) { return c.get() == control; }),
        list.end());
}

// Gives a control a help tag over its own rectangle.
void sheetControlHelp(ControlRef control, short index) {
    if (control) SetControlHelp(control, &control->bounds, kCalcSheetHelpTexts, index);
}

void setSheetControlTitle(ControlRef control, short index) {
    if (!control) return;
    control->text = sheetText(kCalcSheetControlTitles, index);
    Draw1Control(control);
}

Point sheetLocalMouse() {
    Point m{};
    GetMouse(&m);
    return m;
}

// Waits one tick and then polls, so that the loop asking Button() sees fresh input and does not
// spin at full speed.
void sheetPause() {
    q7n::time::sleepTicks(1);
    q7n::input::inputState().poll();
}

bool sheetOptionHeld() {
    return checkKey(kKeyMaskOption) != 0;
}

// The block is cleared and one byte longer than the text, which supplies the closing zero: "12.5"
// takes 5 bytes. Null and empty text both give a one-byte empty string, so a null result means
// only that the allocation failed.
Ptr copyText(const char* text) {
    const std::size_t n = text ? std::strlen(text) : 0;
    Ptr copy = NewPtrClear(Size(n + 1));
    if (copy && n) std::memcpy(copy, text, n);
    return copy;
}

// Keeps one earlier text for the cell, replacing the one before. An empty cell gets an empty
// string rather than null, because Undo takes a null undoText to mean that the cell was not
// changed.
void keepUndoText(CYNode* cell, const char* text) {
    if (cell->undoText) DisposePtr(cell->undoText);
    cell->undoText = copyText(text);
}

// The global is typed as the base list, while SetCanBeEdit and Undo begin at CXYListWin2. The cast
// gives null both when no sheet is open and when the open one is of another kind.
CXYListWin2* openSheet() {
    return dynamic_cast<CXYListWin2*>(gCalcSheetWindow2);
}

} // namespace

// ---- header pane

CWinHeadPane::CWinHeadPane()
    : buttonWidth(short(sheetTextWidth(sheetText(kCalcSheetControlTitles, 13)) + kSheetButtonRoom)),
      checkWidth(short(sheetTextWidth(sheetText(kCalcSheetControlTitles, 14)) + kSheetCheckRoom)) {}

// CXYListWin2 names this pane as its second base, so this destructor runs before that of
// CXYListWin. The controls thus leave the window before the table part is torn down.
CWinHeadPane::~CWinHeadPane() {
    dropPaneControl(window, button);
    dropPaneControl(window, checkBox);
    button = checkBox = nullptr;
}

// ---- the sheet

CXYListWin2::CXYListWin2() = default;

CXYListWin2::~CXYListWin2() = default;

// Before the first DrawPanel there is no check box: the flag is just stored, and DrawPanel copies
// it into the box it makes.
void CXYListWin2::SetCanBeEdit(unsigned char flag) {
    canBeEdit = flag;
    if (checkBox) {
        checkBox->value = flag;
        Draw1Control(checkBox);
    }
}

// Expects the whole area including the header: a top of 0 becomes 36. Passing the stored viewRect
// back in would lower the table by another 36 pixels.
void CXYListWin2::SetViewRect(Rect r) {
    r.top = short(r.top + kCalcSheetHeaderHeight);
    CXYListWin::SetViewRect(r);
}

// A width of 0 asks for the width of the first column, or 0 while the table has no columns.
void CXYListWin2::SetXFix(short width) {
    if (width != 0)
        xFix = width;
    else
        xFix = Columns().empty() ? short(0) : GetWidth(0);
    Update();
}

// Measured from the right edge, so the button follows it when the window is resized. With a strip
// from 0 to 500 and a button width of 120, the button spans 365 to 485 across and 6 to 26 down.
Rect CXYListWin2::buttonPlace(Rect strip) const {
    const short right = short(strip.right - kSheetControlGap);
    const short top = short(strip.top + kSheetButtonTop);
    return Rect{top, short(right - buttonWidth), short(top + kSheetButtonHeight), right};
}

// Makes the controls on the first call and lays them out again whenever the strip has changed. The
// answer is 1 only for the call that made them, which CXYListWin3 uses to put in its own titles
// once.
long CXYListWin2::DrawPanel(WindowRef w) {
    if (!w) return 0;
    Rect strip = portBounds();
    strip.bottom = short(strip.top + kCalcSheetHeaderHeight);
    long created = 0;
    // The bounds stay empty until the end of the first layout, so together with the missing button
    // they mark a pane that was never drawn.
    if (EmptyRect(&bounds) && !button) {
        CWinHeadPane::window = w;
        setSheetTitle(w, 9);
        const Rect b = buttonPlace(strip);
        button = q7n::ui::newControl(w, kControlKindPushButton, b);
        button->text = sheetText(kCalcSheetControlTitles, 13);
        sheetControlHelp(button, 5);
        Rect c = b;
        // Leaves a gap of 15 to the button. With the button at 365 to 485 and a check width of
        // 100, the copy moves left by 115 to start at 250, and its right edge is then cut to 350.
        OffsetRect(&c, short(-(kSheetControlGap + checkWidth)), 0);
        c.right = short(c.left + checkWidth);
        checkBox = q7n::ui::newControl(w, kControlKindCheckBox, c);
        checkBox->text = sheetText(kCalcSheetControlTitles, 14);
        checkBox->minimum = 0;
        checkBox->maximum = 2;
        checkBox->value = canBeEdit;
        created = 1;
    }
    // The bounds hold the strip last laid out, so an unchanged size skips the erasing and drawing.
    // The first call gets through because they are still empty.
    if (!EqualRect(&strip, &bounds)) {
        // The check box keeps its distance to the button whatever width the button took.
        const short gap = button && checkBox ? short(button->bounds.left - checkBox->bounds.right) : 0;
        if (button) {
            const Rect b = buttonPlace(strip);
            // The tag moves by the distance between the old and the new place, so this has to come
            // before the button's bounds are overwritten.
            OffsetControlHelp(button, short(b.left - button->bounds.left), short(b.top - button->bounds.top));
            button->bounds = b;
        }
        if (checkBox && button) {
            const short width = short(checkBox->bounds.right - checkBox->bounds.left);
            const short right = short(button->bounds.left - gap);
            checkBox->bounds = Rect{button->bounds.top, short(right - width), button->bounds.bottom, right};
        }
        // Taken with the layout, so that HandleOffsetHelp measures a later window move from here.
        windowFrame = w->structure;
        bounds = strip;
        EraseRect(&strip);
        if (button) Draw1Control(button);
        if (checkBox) Draw1Control(checkBox);
    }
    return created;
}

// Shifts the tag by how far the window's frame has moved since it was last stored: from left 100
// to 130 gives 30. Storing the new frame keeps the next call from counting the same move twice.
void CXYListWin2::HandleOffsetHelp() {
    if (!CWinHeadPane::window || !button) return;
    const Rect frame = CWinHeadPane::window->structure;
    const short dh = short(frame.left - windowFrame.left);
    const short dv = short(frame.top - windowFrame.top);
    if (dh == 0 && dv == 0) return;
    OffsetControlHelp(button, dh, dv);
    windowFrame = frame;
}

// Only the place of the release counts: the mouse may leave the control and come back, and the
// press is still a click.
bool CXYListWin2::trackPaneControl(ControlRef control) {
    if (!control) return false;
    control->hilite = 10;
    while (Button()) sheetPause();
    control->hilite = 0;
    ControlRef under = nullptr;
    ::findControl(sheetLocalMouse(), fWindow, &under);
    return under == control;
}

// Answers 1 when the press has been used up here and 0 when it lies outside the header's areas.
long CXYListWin2::TrackWindowHeader(Point p) {
    if (PtInRect(p, &bounds)) {
        // Read before tracking starts, so releasing the key while the button is held does not
        // change the choice between reading and writing.
        const bool option = sheetOptionHeld();
        ControlRef control = nullptr;
        const short part = ::findControl(p, fWindow, &control);
        // A press on the bare strip drops the selection.
        if (part == 0) {
            ClearSelect();
            Draw();
        } else if (trackPaneControl(control)) {
            if (part == kCalcSheetCheckPart && control == checkBox) {
                SetCanBeEdit(canBeEdit ? 0 : 1);
            } else if (part == kCalcSheetButtonPart && control == button) {
                if (option)
                    stampInfoPort().ReadStampInfo(fWindow);
                else
                    stampInfoPort().WriteStampInfo(fWindow);
            }
        }
        return 1;
    }
    // With a fixed column, the 16 pixels below it are claimed too and the press has no effect. For
    // a view bottom of 300, a left of 0 and a fixed width of 80, that is 300 to 316 down and 0 to
    // 80 across.
    if (xFix) {
        const Rect under{viewRect.bottom, viewRect.left, short(viewRect.bottom + 16),
                         short(viewRect.left + xFix)};
        if (PtInRect(p, &under)) return 1;
    }
    return 0;
}

// Column 0 of the cell's row supplies the stamp name and the column title the key. If either is
// missing nothing is sent; a null text goes out as an empty value.
OBJ** CXYListWin2::sendChange(const CYNode* cell, const char* text) {
    const CYNode* name = GetCell(0, cell->row);
    const CXNode* column = GetColumn(cell->column);
    if (!name || !name->text || !column || !column->title) return nullptr;
    return stampInfoPort().changeStampValue(name->text, column->title, text ? text : "");
}

long CXYListWin2::InputToCell(CYNode* cell) {
    if (!cell || !(cell->attribute & kXYCellEditable)) return 0;
    // A copy of its own, since the base edit may replace the cell's text.
    const std::string kept = cell->text ? cell->text : "";
    const long changed = CXYListWin::InputToCell(cell);
    if (changed) {
        // The clearing comes before the old text is kept, because registerCalcSheet ties the
        // program's clearing of undo to this sheet's ClearUndo, which could otherwise discard the
        // text just stored.
        clearUndo(nullptr);
        keepUndoText(cell, kept.c_str());
        setCalcSheetUndo();
        GetYNode(Point{-1, -1});
        sendChange(cell, cell->text);
    }
    return changed;
}

// The base call that fills the cells comes last. Until then the marked cells still hold their old
// texts, which are kept for undo, while the stamps are already sent the anchor's text.
void CXYListWin2::DoSameStr(CYNode* anchor) {
    if (!anchor || !(anchor->attribute & kXYCellEditable)) return;
    clearUndo(nullptr);
    setCalcSheetUndo();
    GetYNode(Point{-1, -1});
    for (CXNode* column : Columns())
        for (CYNode* cell : Cells(column)) {
            // The anchor already has the text, so it needs neither a change nor an undo copy.
            if (cell == anchor || cell->select != kXYMarked) continue;
            sendChange(cell, anchor->text);
            keepUndoText(cell, cell->text);
        }
    CXYListWin::DoSameStr(anchor);
}

void CXYListWin2::Undo() {
    GetYNode(Point{-1, -1});
    for (CXNode* column : Columns())
        for (CYNode* cell : Cells(column)) {
            if (!cell->undoText) continue;
            // Exchanging the pointers hands over ownership without copying. It has to precede
            // sendChange, which would otherwise send the text being undone.
            std::swap(cell->text, cell->undoText);
            cell->select = kXYMarked;
            sendChange(cell, cell->text);
        }
    Draw();
}

// ---- the variant that replaces parameters or makes stamps

long CXYListWin3::DrawPanel(WindowRef w) {
    const long created = CXYListWin2::DrawPanel(w);
    // The rewording below belongs to the creating call alone; later calls keep whichever titles
    // the check box has since chosen.
    if (!created || !button || !checkBox) return created;
    setSheetTitle(w, 10);
    // The base has already drawn both controls with its own titles and places, so the strip is
    // wiped before they are drawn anew.
    EraseRect(&bounds);
    // The right edge stays and the left one moves to fit the new title. With a right edge of 485
    // and a text width of 150, the button is 200 wide and starts at 285, and the check box then
    // ends at 270.
    buttonWidth = short(sheetTextWidth(sheetText(kCalcSheetControlTitles, 15)) + kSheetButtonRoom);
    button->bounds.left = short(button->bounds.right - buttonWidth);
    setSheetControlTitle(button, 15);
    sheetControlHelp(button, 30);
    const short right = short(button->bounds.left - kSheetControlGap);
    checkBox->bounds = Rect{button->bounds.top, short(right - checkWidth), button->bounds.bottom, right};
    setSheetControlTitle(checkBox, 16);
    return created;
}

long CXYListWin3::TrackContents(Point) {
    return 0;
}

// Here canBeEdit does not govern cell editing but picks the batch: 0 replaces parameters, 1 makes
// new stamps. The check box switches it together with the button's title, its help tag and the
// cell marks.
long CXYListWin3::TrackWindowHeader(Point p) {
    if (!PtInRect(p, &bounds)) return CXYListWin2::TrackWindowHeader(p);
    ControlRef control = nullptr;
    const short part = ::findControl(p, fWindow, &control);
    if (part == 0) {
        ClearSelect();
        Draw();
        return 1;
    }
    if (!trackPaneControl(control)) return 1;
    if (part == kCalcSheetButtonPart && control == button) {
        // NewStamp sends the cells marked 16, the mark NewStampEnable gave when the box was
        // switched on.
        if (canBeEdit)
            NewStamp();
        else
            Replace();
        StampPalletUpDate(1);
        ++upeddata;
        // The sheet is finished after its batch. No member may be touched beyond this point, and
        // the caller must not rely on the object after such a click.
        delete this;
        return 1;
    }
    if (part == kCalcSheetCheckPart && control == checkBox) {
        if (checkBox->value) {
            setSheetControlTitle(button, 15);
            sheetControlHelp(button, 30);
            canBeEdit = 0;
            checkBox->value = 0;
            NewStampDisable();
        } else {
            // Switching to new stamps also makes the button usable again if HiliteButton had
            // dimmed it.
            button->hilite = 0;
            setSheetControlTitle(button, 17);
            sheetControlHelp(button, 40);
            canBeEdit = 1;
            checkBox->value = 1;
            NewStampEnable();
        }
        Draw1Control(checkBox);
        Draw();
    }
    return 1;
}

// The bar ends 8 pixels before the check box: a box starting at 250 gives a bar from 8 to 242.
// Without a box it ends at 128.
Rect CXYListWin3::progressPlace() const {
    Rect r{12, 8, 24, 128};
    if (checkBox) r.right = short(checkBox->bounds.left - 8);
    return r;
}

// Goes column by column and from the last cell to the first in each, sending the cells that carry
// the attribute to the port. Cells that are not sent still count towards the progress, except
// those of untitled columns.
void CXYListWin3::sendMarked(SInt32 attribute, bool makeMissing) {
    clearUndo(nullptr);
    setCalcSheetUndo();
    GetYNode(Point{-1, -1});
    q7n::ui::CProgressBar progress(fWindow, progressPlace(), 0, 0, hitCount, kSheetBatchDelay);
    long count = 0;
    auto& services = stampInfoPort();
    for (CXNode* column : Columns()) {
        // Without a title there is no parameter name to send.
        if (!column->title) continue;
        const std::vector<CYNode*> cells = Cells(column);
        for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
            CYNode* cell = *it;
            const CYNode* name = GetCell(0, cell->row);
            if ((cell->attribute & attribute) && name && name->text) {
                const char* text = cell->text ? cell->text : "";
                if (makeMissing)
                    services.newStampValue(name->text, column->title, text);
                else
                    services.changeStampValue(name->text, column->title, text);
            }
            // A true answer is a cancel; changes already sent stay in the stamps.
            if (progress.Progress(++count)) return;
        }
    }
}

void CXYListWin3::Replace() {
    sendMarked(kXYCellColour8, false);
}

void CXYListWin3::NewStamp() {
    sendMarked(kXYCellColour16, true);
}

// Finds out what a new stamp can carry by trying each value on a scratch object. Cells with
// attribute 4 or 8 are greyed without a trial: a cell with 8 becomes 40. If no scratch object can
// be made, only the name column receives the 16.
void CXYListWin3::NewStampEnable() {
    clearUndo(nullptr);
    setCalcSheetUndo();
    GetYNode(Point{-1, -1});
    q7n::ui::CProgressBar progress(fWindow, progressPlace(), 0, 0, hitCount, kSheetEnableDelay);
    OBJ** scratch = newDefaultObj(kObjBaseSize);
    auto& services = stampInfoPort();
    const std::vector<CXNode*> columns = Columns();
    long count = 0;
    for (auto c = columns.rbegin(); c != columns.rend(); ++c) {
        CXNode* column = *c;
        // The first column holds stamp names rather than parameters, so its cells are marked
        // without a trial.
        const bool names = column == columns.front();
        for (CYNode* cell : Cells(column)) {
            if (cell->attribute & (kXYCellColour4 | kXYCellColour8)) {
                cell->attribute |= kXYCellGrey;
            } else if (names) {
                cell->attribute |= kXYCellColour16;
            } else if (scratch && column->title) {
                const char* text = cell->text ? cell->text : "";
                // The _Danger form is asked only when the plain one refuses the key. Both really
                // set the value, which is why they work on the scratch object and not on one of
                // the drawing's own.
                if (services.changeObjStampValue(scratch, column->title, text) ||
                    services.changeStampValue_Danger(scratch, column->title, text))
                    cell->attribute |= kXYCellColour16;
            }
            // A cancel is not offered: the marks must cover the whole sheet.
            progress.Progress(++count);
        }
    }
    // The scratch object served the trials only and must not stay behind with the values set on
    // it.
    if (scratch) EraseObj(scratch);
}

// NewStampEnable adds at most one of the two marks to a cell, so one is removed here: 40 goes back
// to 8.
void CXYListWin3::NewStampDisable() {
    GetYNode(Point{-1, -1});
    for (CXNode* column : Columns())
        for (CYNode* cell : Cells(column)) {
            if (cell->attribute & kXYCellColour16)
                cell->attribute &= ~SInt32(kXYCellColour16);
            else
                cell->attribute &= ~SInt32(kXYCellGrey);
        }
}

// A highlight of 255 shows a control as inactive and 0 as active.
void CXYListWin3::HiliteButton(unsigned char on) {
    if (button) {
        button->hilite = on ? 0 : 255;
        Draw1Control(button);
    }
    // Out of the open sheet's way.
    if (gCalcSheetWindow2 && fWindow) {
        // The shift is relative to where the window stands: content at left 10 and top 50 with a
        // menu bar of 22 goes to 18 and 72. The last argument keeps it from being brought to the
        // front.
        const short bar = q7n::ui::menuBarHeight();
        MoveWindow(fWindow, short(fWindow->content.left + 8), short(fWindow->content.top + bar), false);
    }
}

void CXYListWin3::HiliteCheckButton(unsigned char on) {
    if (!checkBox) return;
    checkBox->hilite = on ? 0 : 255;
    Draw1Control(checkBox);
}

// ---- the open sheet

void OpenCalcSheetWindow() {
    if (gCalcSheetWindow2) return;
    auto* sheet = new CXYListWin2();
    // A sheet that got no window is dropped before the global is set, so the CalcSheet functions
    // go on treating the sheet as closed.
    if (!sheet->GetMyWindow()) {
        delete sheet;
        return;
    }
    gCalcSheetWindow2 = sheet;
    sheet->sortEnable = 1;
    sheet->Update();
    // Carries the program-wide edit setting over to the new sheet and its check box.
    sheet->SetCanBeEdit(gCanBeEdit);
}

void CloseCalcSheetWindow() {
    delete gCalcSheetWindow2;
}

CXYListWin* IsOpenCalcSheetWindow() {
    return gCalcSheetWindow2;
}

// Null when no sheet is open, so callers can fill cells without asking first.
CYNode* SetCalcSheetData(short column, short row, char* text) {
    return gCalcSheetWindow2 ? gCalcSheetWindow2->SetData(column, row, text) : nullptr;
}

CYNode* SetCalcSheetData(short column, short row, char* text, long attribute) {
    return gCalcSheetWindow2 ? gCalcSheetWindow2->SetData(column, row, text, attribute) : nullptr;
}

// With no sheet open the answer is 0 and the buffer is left as it was, without even a closing
// zero.
long GetCalcSheetData(short column, short row, char* text, long size) {
    return gCalcSheetWindow2 ? gCalcSheetWindow2->GetData(column, row, text, size) : 0;
}

// The answer is 0 whether or not a sheet is open, so it tells nothing about success.
short SetCalcSheetWidth(short column, short width) {
    if (gCalcSheetWindow2) gCalcSheetWindow2->SetWidth(column, width);
    return 0;
}

short SetCalcSheetHeight(short height) {
    if (gCalcSheetWindow2) gCalcSheetWindow2->SetHeight(height);
    return 0;
}

void SetXFixWidth(short width) {
    if (gCalcSheetWindow2) gCalcSheetWindow2->SetXFix(width);
}

void SetCanBeEdit(unsigned char flag) {
    if (CXYListWin2* sheet = openSheet()) sheet->SetCanBeEdit(flag);
}

void CalcSheetUndo() {
    if (CXYListWin2* sheet = openSheet()) sheet->Undo();
}

void ClearCalcSheetUndo() {
    if (gCalcSheetWindow2) gCalcSheetWindow2->ClearUndo();
}

XYSize GetCalcSheetXYSize() {
    return gCalcSheetWindow2 ? gCalcSheetWindow2->GetXYSize() : XYSize{};
}

namespace q7n::ui {

// The hooks look up the open sheet when they are called, so registering once is enough, even
// before a sheet exists; with none open they do nothing.
void registerCalcSheet() {
    auto& edit = hooks::Hooks<model::ObjectEditHooks>::get();
    edit.calcSheetUndo = [] { ::CalcSheetUndo(); };
    edit.clearCalcSheetUndo = [] { ::ClearCalcSheetUndo(); };
}

} // namespace q7n::ui
