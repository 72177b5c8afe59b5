/*
 * Connects the stamp palette's commands to the application by storing forwarding lambdas in two
 * hook sets. Registration only fills the slots; the application's functions run when a slot is
 * called.
 */
#include "app/ports_stamp_palette_commands.h"

#include "app/command_row.h"
#include "app/program_commands.h"
#include "editor/tools/edit/palette_command_hooks.h"
#include "editor/tools/edit/palette_window_hooks.h"
#include "model/panels/stamp_info_window.h"

namespace q7n::app {

void registerStampPaletteCommandPorts() {
    auto& commands = edit::paletteCommands();
    commands.changeToStampTool = [] { return changeToStampTool(); };
    commands.selectToolName = [] { return getSelectToolName(); };
    commands.canOpenStampFile = [] { return can_openStampFile(); };
    commands.openStampFileNow = [] { return openStampFile(); };
    commands.doDelStamp = [](short unusedOnly, short ask) { doDelStamp(unusedOnly, ask); };
    commands.showOneStamp = [](OBJ** stamp) { return ShowOneStamp(stamp); };
    commands.openStampListPanel = [](Rect frame) { OpenStampListPanel(frame); };
    // This slot belongs to a separate hook set, and it passes null because its caller hands over
    // no stamp.
    hooks::Hooks<edit::StampPaletteWindowHooks>::get().openStampInformation = [] {
        ::Open_StampInfo_Win(nullptr);
    };
}

} // namespace q7n::app
