// The teaching windows' entries in the teaching code's bags.
#include "teach/panels/teach_panels_registration.h"

#include "checks/matching/auto_paste.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/nc_teach_port.h"
#include "machine/marker_services.h"
#include "teach/nc_hooks.h"
#include "teach/panels/automatic_paste.h"
#include "teach/panels/candidacy_obj.h"
#include "teach/panels/nc_auto_stamp_window.h"
#include "teach/panels/nc_join_window.h"
#include "teach/panels/nc_pos_edit_window.h"
#include "teach/panels/real_to_nc_window.h"
#include "teach/panels/start_teaching_question.h"
#include "teach/teach_hooks.h"

namespace q7n::teach {

void registerTeachPanels() {
    // The stamp candidates window for a new object.
    boardview::editorDispatchPort().Open_CandidacyObj_Win = [](OBJ** obj, const char* name, SInt32 zData,
                                                               long ncMode) {
        return Open_CandidacyObj_Win(obj, name, zData, ncMode);
    };
    // The NC position edit window: a new controller for every opening.
    teachHooks().open_NCPosEdit_Win = [](Handle records) {
        NCPosEdit controller;
        return controller.open_NCPosEdit_Win(records);
    };
    teachHooks().showHide_NCPosEdit_Win = [](short hide) {
        if (NCPosEdit* open = NCPosEdit::current()) open->showHide_NCPosEdit_Win(hide);
    };
    // The automatic stamps of a part list: their rules' window, then the stamps after an OK.
    ncDataHooks().NCAutoStamp = [](Handle text, char separator, bool noSizeColumns) {
        NCAutoStampFromList(text, separator, noSizeColumns);
    };
    // The NC join window of the import's join step.
    boardview::ncTeachServices().Open_VuzoNCJoin = [](long unused) { return Open_VuzoNCJoin(unused); };
    boardview::ncTeachServices().ShowMessageOfStartTeaching = [] { return ShowMessageOfStartTeaching(); };
    // The Real-to-NC window of the automatic move-point adjustment.
    machine::markerServices().real2NC_Resist_all = [] { real2NC_Resist_all(); };
    // The automatic-paste window hears of the run stamp by stamp (posted to the main thread by
    // the paste), and is asked from the run's thread whether to cancel.
    auto& paste = matching::autoPasteHooks();
    paste.automatic_paste_progress = [](double fraction) { automatic_paste_progress(fraction); };
    paste.automatic_paste_will_start = [](OBJ** stamp) { automatic_paste_will_start(stamp); };
    paste.automatic_paste_finished = [](OBJ** stamp, bool succeeded) {
        automatic_paste_finished(stamp, succeeded);
    };
    teachHooks().automatic_paste_canceled = [] { return automatic_paste_canceled(); };
}

} // namespace q7n::teach
