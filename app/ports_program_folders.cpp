// The program folders' answers to the program files and the DOAL window: after every save the
// program goes into its own folder (and on a double-side machine into its side's folder), the
// other side's program is looked for in its side folder, and the DOAL window's picture goes to
// the desktop.
#include "app/ports_board_map.h"

#include "camera/doal_window.h"
#include "editor/globalview/program_folders.h"
#include "files/file_hooks.h"
#include "platform/system/hooks.h"

namespace q7n::app {

void registerProgramFolderPorts() {
    auto& board = hooks::Hooks<files::WholeBoardFileHooks>::get();
    board.makeSubFolder = [](FSSpec* file, short force) { return ::MakeSubFolder(file, force); };
    board.makeFolderForDoubleSide = [](FSSpec* file, long side) {
        return ::MakeFolderForDoubleSide(file, int(side));
    };
    board.existFileForDoubleSide = [](const FSSpec& file, bool sideA) {
        FSSpec copy = file;
        return ::ExistFileForDoubleSide(&copy, sideA ? 1 : 0) != 0;
    };
    hooks::Hooks<camera::DOALWindowHooks>::get().SaveGWorldImage = [](GWorldPtr world) {
        ::SaveGWorldImage(world);
    };
}

} // namespace q7n::app
