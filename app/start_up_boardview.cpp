// What the board view's drawing pass, the refinding and the NG cell list ask of the application.
#include "app/start_up_areas.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/event_dispatch.h"
#include "app/idle_step.h"
#include "app/main_keys.h"
#include "app/main_window_controller.h"
#include "app/program_commands.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/picture_list.h"
#include "editor/boardview/preview_port.h"
#include "editor/boardview/refind.h"
#include "imaging/filters/binarise.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/quartz/picture_handles.h"
#include "inspection/filtering.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_record.h"
#include "model/objects/store_hooks.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_hooks.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/snapshot_files.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/pictures.h"
#include "platform/ui/cell_list.h"
#include "ui/panels/overlay_window.h"

namespace q7n::app {

// The board view's drawing pass reads the shell's state.
void registerDrawPassState() {
    // The reference matters: the assignment must land in the shared hook set, since a copy would
    // be dropped when this function ends.
    auto& pass = boardview::passHooks();
    // Reads aLockCross at each call, so a later change of the lock shows without registering
    // again; any nonzero value counts as locked.
    pass.crossLocked = [] { return aLockCross != 0; };
}

// Fills three separate hook sets with lambdas that capture nothing and forward their arguments to
// the application's functions.
void registerRefinding() {
    auto& test = boardview::filterTestHooks();
    test.preViewPic = [](OBJ** obj, long index) { preViewPic(obj, index); };
    auto& buttons = boardview::previewButtonsPort();
    // Inside the lambda the name means the free function, not the hook member of the same name, so
    // the call does not loop back.
    buttons.getEnabled2 = [](short number) { return getEnabled2(number); };
    buttons.hiliteButton2 = [](short number, bool on) { hiliteButton2(number, on); };
    buttons.dropHilite = [](Point where, short limit) { return dropHilite(where, limit); };
    buttons.TrackPreviewPictureSlider = [](OBJ** obj, long value) {
        return TrackPreviewPictureSlider(obj, value);
    };
    boardview::pictureListHooks().poofAnimation = [](WindowRef window, Point where) {
        ui::poofAnimation(window, where);
    };
}

// The cell list of the NG list view: the model's guarded memory and the objects' pictures (column 0 the NG
// picture, column c picture c).
void registerCellListServices() {
    auto& list = hooks::Hooks<ui::CellListHooks>::get();
    list.memOverCheck = [](long size) { return memOverCheck(size) != 0; };
    // Gives an all-zero rectangle when the object is null, has no picture slots or has nothing in
    // slot 0.
    list.firstPictureBounds = [](OBJ** obj) {
        Rect r{};
        // The capacity is tested before slot 0 is read; it tells that the slot exists, not that it
        // is filled, hence the second test.
        if (obj != nullptr && obj::picSlotCapacity(obj) > 0)
            if (PicHandle pic = obj::picSlot(obj, 0)) QDGetPictureBounds(pic, &r);
        return r;
    };
    list.drawPicture = [](OBJ** obj, short column, const Rect& r) {
        if (obj == nullptr) return;
        if (column == 0) {
            // The NG picture is kept outside the numbered slots as a plain Handle and drawn as
            // JPEG; the cast changes only the type.
            if (Handle ng = obj::errPic(obj)) DrawJpegPicture(reinterpret_cast<PicHandle>(ng), &r);
            // Leaves even when there is no NG picture, as column 0 would otherwise go on to slot
            // -1.
            return;
        }
        // Columns count from 1 and slots from 0: column 3 draws slot 2 and needs a capacity of at
        // least 3. An empty slot draws nothing.
        if (column - 1 < obj::picSlotCapacity(obj))
            if (PicHandle pic = obj::picSlot(obj, column - 1)) DrawPicture(pic, &r);
    };
}

} // namespace q7n::app
