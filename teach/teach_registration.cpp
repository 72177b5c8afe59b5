// The teaching code's entries in the bags of the board view, the stamp code and the editors.
#include "teach/teach_registration.h"

#include "checks/matching/auto_paste.h"
#include "editor/boardview/nc_teach_port.h"
#include "editor/boardview/view_hooks.h"
#include "inspection/markers/editor_port.h"
#include "inspection/marking/bad_marking.h"
#include "teach/auto_paste.h"
#include "teach/board_paste.h"
#include "teach/candidacy_selection.h"
#include "teach/nc_hooks.h"
#include "teach/nc_pos_edit.h"
#include "teach/nc_records.h"

namespace q7n::teach {

void registerTeach() {
    // The board view's new stamp from a dragged rectangle or a placed NC part.
    auto& view = boardview::viewHooks();
    view.CandidancySelection = [](Rect& r) { return CandidancySelection(r); };
    view.CandidancySelectionSub = [](Rect& r, int nc, const char* name, SInt32 zData, int angle) {
        return CandidancySelectionSub(r, nc, name, zData, angle);
    };
    view.getLastSelectionRect = [] { return getLastSelectionRect(); };
    // The marker layout check steps the NC position edit window aside while it shows its message.
    markers::editorPort().ShowHide_NCPosEdit_Win = [](short hide) { ShowHide_NCPosEdit_Win(hide); };

    // The stage walk of the marker and bad-mark dialogs, and the Gerber reader's position edit.
    marking::markingHooks().walkRoundForNCEdit = [](WindowRef window, Point global) {
        walkRoundForNCEdit(window, global);
    };
    boardview::ncTeachServices().doEditNCdata = doEditNCdata;

    // The stamp menu's automatic paste, in the cell shown and over the whole board.
    auto& paste = matching::autoPasteHooks();
    paste.doAutomaticPasteObjToCell = [](OBJ** stamp, GWorldPtr world) {
        return doAutomaticPasteObjToCell(stamp, world);
    };
    paste.AutomaticPasteObj_ByGV = [](OBJ** stamp) { return AutomaticPasteObj_ByGV(stamp); };
}

} // namespace q7n::teach
