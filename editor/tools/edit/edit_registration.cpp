// The editing tools' entries in the stamp palette's, the program files' and the arrangement's
// bags.
#include "editor/tools/edit/edit_registration.h"

#include "checks/matching/auto_paste.h"
#include "editor/boardview/cell_map.h"
#include "editor/tools/edit/auto_deal.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "editor/tools/edit/stamp_palette_params.h"
#include "files/file_hooks.h"
#include "model/settings/settings_hooks.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"

namespace q7n::edit {

void registerStampPaletteList() {
    auto& palette = hooks::Hooks<model::StampPaletteHooks>::get();
    palette.findSameNameNode = [](CSpList* list, const char* name) {
        return list && list->FindSameNameNode(name) != nullptr;
    };
    // The palette window's entry points.
    palette.exists = [] { return gMainCList != nullptr; };
    palette.make = [] { NewCSpList_(); };
    palette.loadStamp = [] { return LoadStamp_(); };
    palette.select = [](OBJ** obj) {
        SelectObj_StampPalette_(reinterpret_cast<void**>(obj));
        return short(1);
    };
    palette.updateStamp = [] { return UpdateStamp_(); };
    palette.drawAll = [] { StampDrawAll_(); };
    palette.show = [] { ShowStampPalette_(); };
    palette.hide = [] { HideStampPalette_(); };
    palette.visible = [] { return isVisibletampPalette_(); };
    palette.idleUntil = [](UInt32 until) { inWinTick_(long(until)); };
    palette.separateChar = [] { return GetSeparateChar_(); };
    hooks::Hooks<files::EditingFileHooks>::get().setupStampNameList = [] { CSpList::setupStampNameList(); };
    // Commands: the reset of the palette parameters.
    hooks::Hooks<model::SettingsHooks>::get().initStampPaletteParam = [] { InitStampPaletteParam(); };
    // The automatic cell arrangement for the paste, the cell-size fit and the cell optimisation.
    hooks::Hooks<matching::AutoPasteHooks>::get().autoDeal = [] { return autoDeal(); };
    hooks::Hooks<boardview::CellMapHooks>::get().autoDealByCellOptimize = [] { autoDealByCellOptimize(); };
}

} // namespace q7n::edit
