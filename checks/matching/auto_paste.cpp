// The automatic paste entry points. Threading: AutomaticPasteMultiObjToGV runs off the main
// thread; the undo state, the cell order, the map and the window's notifications belong to the
// main thread and reach it only through RunLoop::post, in order. Its stamp copies are made in a
// private list, so the board's object lists are never changed from its thread by this file.
#include "checks/matching/auto_paste.h"

#include "camera/doal_worlds.h"
#include "checks/matching/boardview_port.h"
#include "files/variation_menu.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "imaging/tasks/world_copies.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/stamps/pack_hooks.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

Q7N_HOOK_BAG(q7n::matching::AutoPasteHooks)

namespace q7n::matching {

AutoPasteHooks& autoPasteHooks() {
    return hooks::Hooks<AutoPasteHooks>::get();
}

bool AutoPasteHooks::defaultAutoDeal() {
    // Without the editing tools' arrangement the cells stay as they are.
    return false;
}

} // namespace q7n::matching

namespace {

constexpr long kNothingPasted = -1;
constexpr long kNoCopy = -108; // the stamp could not be copied

// A copy of the stamp that the paste uses for its picture: in the list at head when head is given
// (its own list), else at the tail of the current side. None when memory is refused.
OBJ** stampCopy(OBJ** stamp, OBJ*** head) {
    OBJ** copy = head ? newObj(head) : newObj();
    if (!copy) return nullptr;
    if (!copyObj(stamp, copy)) {
        if (head) {
            EraseObj(copy);
            *head = nullptr;
        } else {
            disposeObj(copy);
        }
        return nullptr;
    }
    (**copy).flags |= kObjFlagStampPicLocked; // the paste matches the stamp's own picture
    return copy;
}

// Undo back on with the paste's job, the cell order rebuilt and the map redrawn.
void afterBoardPaste() {
    EnableUndo();
    undoJob = q7n::matching::kUndoJobAutoPaste;
    q7n::matching::autoPasteHooks().autoDeal();
    q7n::model::boardDisplay::updateMap();
}

} // namespace

long AutomaticPasteObjCell(OBJ** obj) {
    if (!obj || !gWorld) return 0;
    auto& view = q7n::matching::boardViewPort();
    const short zoom = q7n::labelling::drawToolHooks().getNowDZoom2();
    const UInt8 screen = (**obj).kind == kKindDONUT ? UInt8(0) : (**obj).worldNo;
    if (!GetTargetWorld(screen, 1)) return 0;
    const Rect bounds = (**GetGWorldPixMap(gWorld)).bounds;
    GWorldPtr saved = nullptr;
    if (MyNewGWorld(&saved, (**GetGWorldPixMap(gWorld)).pixelSize, &bounds) != noErr || !saved) return 0;
    CopyWorld(gWorld, saved);

    const q7n::qd::SavedGWorld savedWorld;
    VDWorld2World();
    auto& pack = q7n::hooks::Hooks<q7n::model::PackHooks>::get();
    pack.DZoom2(0);
    SetGWorld(gWorld, nullptr);
    view.drawObj(gWorld);
    const long result = q7n::matching::autoPasteHooks().doAutomaticPasteObjToCell(obj, gWorld);

    if (zoom >= 0) pack.DZoom2(UInt8(zoom));
    CopyWorld(saved, gWorld);
    MyDisposeGWorld(saved);
    return result;
}

long AutomaticPasteObjAll(OBJ** obj) {
    if (!obj) return 0;
    clearUndo(nullptr);
    long result = kNoCopy;
    if (OBJ** copy = stampCopy(obj, nullptr)) {
        result = q7n::matching::autoPasteHooks().AutomaticPasteObj_ByGV(copy);
        disposeObj(copy);
    }
    afterBoardPaste();
    return result;
}

long AutomaticPasteMultiObjToGV(OBJ** const* objs, long* results, long count) {
    auto& loop = q7n::runloop::RunLoop::main();
    auto& nc = q7n::matching::autoPasteHooks();
    loop.post([] { clearUndo(nullptr); });
    long answer = 0;
    for (long i = 0; objs && i < count; ++i) {
        OBJ** stamp = objs[i];
        if (!stamp) continue;
        loop.post([&nc, stamp] {
            nc.automatic_paste_progress(0.0);
            nc.automatic_paste_will_start(stamp);
        });
        long result = kNoCopy;
        OBJ** head = nullptr;
        if (OBJ** copy = stampCopy(stamp, &head)) {
            result = nc.AutomaticPasteObj_ByGV(copy);
            EraseObj(copy);
        }
        if (results) results[i] = result;
        loop.post([&nc, stamp, result] { nc.automatic_paste_finished(stamp, result >= 0); });
        if (result < kNothingPasted) {
            answer = result;
            break;
        }
    }
    loop.post(afterBoardPaste);
    return answer;
}
