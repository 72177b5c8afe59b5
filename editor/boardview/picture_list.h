// Editing an object's reference pictures in the preview area: picking the current picture from
// the grid or a pop-up list, deleting it on the trash box, moving it to another cell, locking it,
// the long press between grid and single picture, adding pictures, and the stamps whose shared
// pictures are refreshed at the next program save. Main thread only.
//
// An object that uses its stamp's pictures (flags bit 18) and has one of them deleted, moved or
// its lock changed carries filter-state bit 3 (change bits, +60) until the next program save,
// which makes its pictures the stamp's (auto_gold_stamp_pic) and clears the bit.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// What the picture list asks of the windows above it. Until the application registers, a deleted
// picture vanishes without the animation.
struct PictureListHooks {
    static constexpr const char* kHookBag = "editor.pictureList";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The vanishing animation at a point of the window (the overlays').
    Slot<void(WindowRef window, Point where)> poofAnimation{"poofAnimation", [](WindowRef, Point) {}};
};

inline PictureListHooks& pictureListHooks() {
    return hooks::Hooks<PictureListHooks>::get();
}

// A mouse-down at where (local to the main window): in the preview area (inPreview, an object with
// pictures) the picture editing above, else the extension button under it. True only when where
// hit neither.
Boolean doEtenButton(WindowRef window, OBJ** obj, Point where, Boolean inPreview);
// The grid cell under the point becomes the current picture (the preview and slider redrawn and
// the button waited up when it changed); the cell's number and rectangle, -1 when none.
SInt16 clickPvudodiZrawRect(OBJ** obj, Point where, Rect* out);
// Pops up all pictures of an object with two or more at the mouse; the chosen one becomes current.
// The chosen number (1-based), 0 when none. `result` is handed to the pop-up as its mode (1: the
// left edge of a cell shows cursor 189, which moves the chosen picture to the front).
SInt16 preViewPicList(OBJ** obj, SInt32* result);
// Whether the current picture (gSelPicNum) may be deleted: never a locked one (error 75 of list
// 128 is shown), always an NG picture or the only one, otherwise only while another picture that
// is not an NG picture stays. An object that borrows the picture from its stamp first gets its own
// copies of the stamp's pictures; a pack asks whether to delete the stamp's picture.
Boolean isCanDeletePicture(OBJ** obj);
// Type 1 adds a picture to the selected objects, type 2 deletes the object's current picture.
void PicAddDelAction(OBJ** obj, long type);
// Takes a picture of the object, appends it and shows it.
void TakeAddPicture(OBJ** obj);
// Every object of sides A and B marked with filter-state bit 3 gives its pictures to its stamp;
// the marks are cleared. The program save runs it.
void auto_gold_stamp_pic();
// Makes the object the master of its stamp (copied into the stamp, the other users fitted, turned
// by the object's rotation with turn, find-area margins shared, packs rebuilt). Always 0; nothing
// happens without a stamp or without a filter state.
SInt32 HS_goldStamp(OBJ** obj, Boolean turn);
// Highlights the trash-box button while the point lies over it, takes the highlight away
// otherwise (a point off every button, such as h = -1, only takes it away).
void hitTrashBox(Point where);

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::PictureListHooks>;
