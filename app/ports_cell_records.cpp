#include "app/ports_board_map.h"

#include "app/unbuilt_port.h"
#include "camera/shell_port.h"
#include "editor/globalview/real_pos.h"
#include "files/file_hooks.h"

namespace q7n::app {

namespace {

// Forgets the loaded cell-image set: its folder, its record, the stage-position table and the
// cached cell.
void clearCellRecords() {
    clearCellImagePath();
    clearCellImagePostion();
    clearPostionCorrespondence();
    clearCellImageData();
}

} // namespace

void registerCellRecordPorts() {
    // A program load forgets the set of the program before.
    hooks::Hooks<files::WholeBoardFileHooks>::get().clearWholeBoardCells = [] { clearCellRecords(); };
    // A new program forgets a loaded set.
    reviewPort().clearCellImagePositions = [] {
        if (isClellImageBindFileLoaded()) clearCellRecords();
    };
    // Every stage move to a field, from the board view's cells and the inspection run.
    camera::shellPort().addPostionCorrespondence = [](LongPoint reached, LongPoint target) {
        addPostionCorrespondence(reached, target);
    };
}

} // namespace q7n::app
