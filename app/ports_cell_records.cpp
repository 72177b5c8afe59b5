#include "app/ports_board_map.h"

#include "camera/shell_port.h"
#include "editor/globalview/real_pos.h"
#include "files/file_hooks.h"

namespace q7n::app {

void clearCellRecords() {
    clearCellImagePath();
    clearCellImagePostion();
    clearPostionCorrespondence();
    clearCellImageData();
}

void registerCellRecordPorts() {
    // A program load forgets the set of the program before.
    hooks::Hooks<files::WholeBoardFileHooks>::get().clearWholeBoardCells = [] { clearCellRecords(); };
    // Every stage move to a field, from the board view's cells and the inspection run.
    camera::shellPort().addPostionCorrespondence = [](LongPoint reached, LongPoint target) {
        addPostionCorrespondence(reached, target);
    };
}

} // namespace q7n::app
