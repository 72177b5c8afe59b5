// The board view's NC placement mode keeps its state in the main window and works its toolbar
// and the stamp palette's copy-stamp button.
#include "app/ports_boardview.h"

#include "app/command_row.h"
#include "app/program_commands.h"
#include "editor/boardview/nc_placement.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "model/shell_state.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/dialog_items.h"
#include "ui/main_window.h"
#include "ui/window.h"

namespace q7n::app {

// Each lambda captures nothing and looks up gMainWindowClass or gMainCList when it is called, so
// the slots may be filled before either object exists.
void registerNCPlacementPorts() {
    auto& mode = boardview::ncModeHooks();
    mode.SetMainMode = [](long m) { SetMainMode(m); };
    // The main window's value is cast back to OBJ** here, so this cast must stay the reverse of
    // the one in setNcTeachObject.
    mode.ncTeachObject = []() -> OBJ** {
        return gMainWindowClass ? reinterpret_cast<OBJ**>(gMainWindowClass->ncTeachObject()) : nullptr;
    };
    // False tells the caller that there was no main window and the object was not stored.
    mode.setNcTeachObject = [](OBJ** obj) {
        if (!gMainWindowClass) return false;
        gMainWindowClass->setNcTeachObject(reinterpret_cast<Handle>(obj));
        return true;
    };
    mode.trackButton = [](short number) { return trackButton(number); };
    mode.changeToTool = [](short tool) { return changeToTool(tool); };
    mode.selectClickedWindow = [](Point global) {
        WindowRef window = nullptr;
        FindWindow(global, &window);
        // With no window under the point, the selection stays as it is.
        if (window) SelectReferencedWindow(window);
    };
    mode.copyStampButton = [] { return GetCopyStampButtonStat_() != 0; };
    mode.setCopyStampButton = [](bool on) {
        if (gMainCList) gMainCList->SetCopyStampButtonStat(on ? 1 : 0);
    };
}

} // namespace q7n::app
