// The editing tools' entries in the stamp palette's and the program files' bags.
#include "editor/tools/edit/edit_registration.h"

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
    palette.listSeparator = [](CSpList* list) { return list ? list->separator : stampFolderSeparator(); };
    hooks::Hooks<files::EditingFileHooks>::get().setupStampNameList = [] { CSpList::setupStampNameList(); };
    // Commands: the reset of the palette parameters.
    hooks::Hooks<model::SettingsHooks>::get().initStampPaletteParam = [] { InitStampPaletteParam(); };
}

} // namespace q7n::edit
