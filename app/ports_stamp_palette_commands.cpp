#include "app/ports_stamp_palette_commands.h"

#include "app/command_row.h"
#include "app/program_commands.h"
#include "editor/tools/edit/palette_command_hooks.h"

namespace q7n::app {

void registerStampPaletteCommandPorts() {
    auto& commands = edit::paletteCommands();
    commands.changeToStampTool = [] { return changeToStampTool(); };
    commands.selectToolName = [] { return getSelectToolName(); };
    commands.canOpenStampFile = [] { return can_openStampFile(); };
    commands.openStampFileNow = [] { return openStampFile(); };
    commands.doDelStamp = [](short unusedOnly, short ask) { doDelStamp(unusedOnly, ask); };
    commands.showOneStamp = [](OBJ** stamp) { return ShowOneStamp(stamp); };
}

} // namespace q7n::app
