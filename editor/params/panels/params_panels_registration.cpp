// The filter editor windows' entries in the filter parameters' bags and the layers below.
#include "editor/params/panels/params_panels_registration.h"

#include <algorithm>
#include <cstdio>

#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "editor/params/filter_params_hooks.h"
#include "editor/params/panels/edit_filter.h"
#include "editor/params/panels/stamp_confirm_panels.h"
#include "editor/params/panels/stamp_f_rename.h"
#include "editor/params/panels/symbol_panels.h"
#include "editor/tools/edit/palette_command_hooks.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "model/objects/edit_hooks.h"
#include "model/stamps/stamp_life_hooks.h"
#include "model/stamps/stamp_store.h"

namespace q7n::params {

void registerFilterEditorPanels() {
    // The filter editor's panel for the board editor and the marker settings.
    filterParamsHooks().Open_EidtFilter = [](OBJ** obj, int mode) { return Open_EidtFilter(obj, mode); };

    // The stamp commands' confirmations.
    auto& life = hooks::Hooks<model::StampLifeHooks>::get();
    life.openChangeShape = [](OBJ** obj, OBJ** stamp, model::ChangeShapeAnswer* answer) {
        return Open_ChangeShape(obj, stamp, answer);
    };
    life.openDelShapeVuzo = [](OBJ** stamp, std::string_view name, bool allObjects) {
        return Open_DelShapeVuzo(stamp, name, allObjects);
    };

    // The board view's press on an object's symbol.
    hooks::Hooks<model::ObjectEditHooks>::get().inputObjSymbol = [](OBJ** obj, Point) {
        Open_inputObjSymbol(obj);
    };

    // The palette's folder rename.
    edit::paletteCommands().openStampFRename = [](char* name, short maxLength) {
        char result[kStampNameBufferSize] = {};
        const short code =
            Open_StampFRename(gMainCList, name, result, unsigned(std::max<short>(0, maxLength)));
        if (code == 2) std::snprintf(name, kStampNameBufferSize, "%s", result);
        return code;
    };

    // The live view's last overlay: the pack being edited is outlined by whoever answered the
    // slot before (the pack editing view), otherwise the filter editor draws its selection.
    auto& overlays = hooks::Hooks<camera::LiveOverlayHooks>::get();
    overlays.outlinePackOrSelection = [packOutline = overlays.outlinePackOrSelection](short job) {
        if (gLivePackEditing)
            packOutline(job);
        else
            EditFilter_DrawSelObj();
    };
}

} // namespace q7n::params
