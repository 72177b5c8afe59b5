/*
 * Collects a before and an after position for each of four corners in a dialog and hands the eight
 * positions to morphMovePoints. Each corner takes two steps: Memorise keeps the current position
 * as the reference, then a corner button pairs it with the position reached since. HandleItemHit
 * changes this state and Draw then sets which buttons are active from it. The corners' check marks
 * are the only record of which ones are done.
 */
#include "editor/boardview/panels/morphing_edit.h"

#include "camera/live_view_step.h"
#include "editor/boardview/morphing.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/stage_moves.h"
#include "platform/base/pascal_strings.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/text_windows.h"

namespace q7n::boardview {

MorphingEdit* gMorphingEdit = nullptr;

namespace {

constexpr short kMorphDialog = 191;
constexpr short kMorphInstructionText = 129;
constexpr short kControlActive = 0;
constexpr short kControlInactive = 255;

// The corner of each corner button, in the grid order of the remapping.
int morphCornerOf(short item) {
    switch (item) {
    case kMorphTopLeft:
        return kMorphTL;
    case kMorphTopRight:
        return kMorphTR;
    case kMorphBottomRight:
        return kMorphBR;
    case kMorphBottomLeft:
        return kMorphBL;
    default:
        return -1;
    }
}

void morphSetActive(DialogRef dialog, short item, bool active) {
    ControlRef c = getItemControlHandle(dialog, item);
    if (!c) return;
    const short hilite = active ? kControlActive : kControlInactive;
    // Draw runs after nearly every click, so the window is reported as changed only when a control
    // really switches.
    if (c->hilite == hilite) return;
    c->hilite = hilite;
    ui::noteWindowChanged(c->window);
}

} // namespace

// The instance registers itself even when the dialog could not be made; doMorphingEdit then
// deletes it, and the destructor clears the pointer again.
MorphingEdit::MorphingEdit() : ui::CFDialog(kMorphDialog) {
    gMorphingEdit = this;
    fReference = getRealPos();
    if (!fDialog) return;
    showWindow(fWindow);
    setWindowTitleWithPascalString(fWindow, PascalString("Morphing edit").bytes);
    Draw();
}

MorphingEdit::~MorphingEdit() {
    if (gMorphingEdit == this) gMorphingEdit = nullptr;
    delete ui::openedInstruction;
}

void MorphingEdit::Update(EventRecord& event) {
    ui::CFDialog::Update(event);
}

void MorphingEdit::Draw() {
    if (!fDialog) return;
    Rect group{};
    getDPItemRect(fDialog, kMorphGroup, &group);
    myDrawThemeSecondaryGroup(&group, 1);
    bool allSet = true;
    // The loop needs the four corner items to have consecutive numbers, from top left to bottom
    // left.
    for (short item = kMorphTopLeft; item <= kMorphBottomLeft; ++item) {
        morphSetActive(fDialog, item, fReferenceSet != 0);
        if (!getHiliteCheckBox(fDialog, item)) allSet = false;
    }
    morphSetActive(fDialog, kMorphOK, allSet);
}

Boolean MorphingEdit::HandleItemHit(short item) {
    Boolean close = false;
    switch (item) {
    case kMorphMemorise:
        fReference = getRealPos();
        fReferenceSet = 1;
        setBlendPictureForMorphing();
        break;
    case kMorphTopLeft:
    case kMorphTopRight:
    case kMorphBottomRight:
    case kMorphBottomLeft: {
        // An inactive button cannot be pressed; a corner without a fresh reference would take the
        // previous corner's.
        if (!fReferenceSet) break;
        const int corner = morphCornerOf(item);
        // With Memorise pressed at (100, 50) and the corner button at (103, 49), the corner gets
        // (100, 50) as before and (103, 49) as after. A corner done again overwrites its pair.
        fBefore[corner] = fReference;
        fAfter[corner] = getRealPos();
        hiliteCheckBox(fDialog, item, 1);
        // The reference is used up, so each corner needs its own Memorise; the Draw below turns
        // the corner buttons inactive until then.
        fReferenceSet = 0;
        clearBlendPicture();
        break;
    }
    case kMorphOK: {
        bool allSet = fDialog != nullptr;
        for (short c = kMorphTopLeft; allSet && c <= kMorphBottomLeft; ++c)
            if (!getHiliteCheckBox(fDialog, c)) allSet = false;
        // OK is inactive until every corner is set.
        if (!allSet) break;
        // Points are moved only here, so Cancel drops the collected pairs without effect.
        morphMovePoints(fBefore, fAfter);
        clearBlendPicture();
        close = true;
        break;
    }
    case kMorphCancel:
        clearBlendPicture();
        close = true;
        break;
    case kMorphInstructions:
        if (!ui::openedInstruction) {
            auto* instructions = new ui::CInstructions;
            instructions->SetUp2(kMorphInstructionText);
        }
        break;
    default:
        break;
    }
    if (!close) Draw();
    return close;
}

void doMorphingEdit() {
    // Option is tested first, so it opens the other window even while this dialog is open.
    if (checkKey(kKeyMaskOption)) {
        Open_AutoAdjustMovePoint_Win();
        return;
    }
    if (gMorphingEdit) return;
    auto* dialog = new MorphingEdit;
    // Without its resource there is no window to close it by: nothing stays open.
    if (!dialog->dialog()) delete dialog;
}

} // namespace q7n::boardview
