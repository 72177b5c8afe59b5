// What the program files, the recent list, the kept programs, the model variations, the packs, the stamp
// identity and the stamp cursor ask of the application.
#include "app/start_up_areas.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "app/app_delegate.h"
#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/headless_results.h"
#include "app/idle_step.h"
#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/menu_dispatch.h"
#include "app/message_line.h"
#include "app/program_commands.h"
#include "app/shell_operations.h"
#include "app/start_up.h"
#include "app/unbuilt_port.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "checks/matching/point_ops.h"
#include "checks/matching/shape_class.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/zoom_attribute.h"
#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "files/model_variation.h"
#include "files/panels/variation_editor.h"
#include "files/panels/variation_frame.h"
#include "files/program_file.h"
#include "files/program_list.h"
#include "files/program_save.h"
#include "files/recent_files.h"
#include "files/stamp_identity.h"
#include "files/uuid_dict_file.h"
#include "files/variation_menu.h"
#include "imaging/pixels/picture_worlds.h"
#include "inspection/board_position.h"
#include "inspection/cellaid/cell_aid2.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/results/result_hooks.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_arming.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "machine/doors_signals.h"
#include "machine/extra_axis_unit.h"
#include "machine/loader_channel.h"
#include "machine/modem_line.h"
#include "machine/stage_moves.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/panels/euro_stamp_list.h"
#include "model/panels/stamp_dock.h"
#include "model/settings/settings_hooks.h"
#include "model/shell_state.h"
#include "model/stamps/pack_drawing.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_life_hooks.h"
#include "model/stamps/stamp_store.h"
#include "platform/base/pascal_strings.h"
#include "platform/cocoa/progress_window.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/cell_list.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/sounds.h"
#include "ui/find_program_window.h"
#include "ui/panels/image_debug_window.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/rgb_led_window.h"
#include "ui/panels/toggle_button.h"
#include "ui/shell_port.h"
#include "ui/window_glue.h"

namespace q7n::app {

// The recent-file list: the list file is read with the preferences and written with them, and the
// recent-files menu is built from it.
void registerRecentFiles() {
    // The product-number check speaks to the line through the machine's one loader-frame sender.
    auto& line = hooks::Hooks<files::ProductCheckHooks>::get();
    line.inlineConveyor = [] { return ::GetVelkoraInlineType() != 0; };
    line.inlineLinkActive = [] { return ::GetVelkoraInlineType() != 0; };
    line.patrolLight = [](bool on) {
        if (on)
            ::PatrolLightBuzzerON();
        else
            ::PatrolLightBuzzerOFF();
    };
    auto& settings = hooks::Hooks<model::SettingsHooks>::get();
    settings.loadRecentFiles = [] { OpenRecentList(); };
    settings.saveRecentFiles = [] { SaveRecentList(); };
}

// Programs kept in memory: the information line counts their memory, the programs menu is built
// from them, and their switches flush the main window and ask the shell's save questions.
void registerKeptPrograms() {
    hooks::Hooks<model::ObjectEditHooks>::get().keptProgramsSize = [] {
        return std::int64_t(GetProgKeepSize());
    };
    auto& list = hooks::Hooks<files::ProgListHooks>::get();
    list.flushMainWindow = [](WindowRef window) { doFlush(window); };
    list.offerSave = [](WindowRef window) { return saveBefor(window); };
    // Save As: the save with no file name asks for one; the file saved becomes the program's.
    list.saveAs = [](WindowRef window) {
        FSSpec target = gFs;
        target.name[0] = 0;
        if (doSave(window, &target) != 1) return false;
        gFs = target;
        return true;
    };
}

// Model variations: the variation menu and its actions, the stop mark of left-out objects, and
// what the variation editor asks of the shell, the machine and the board view.
void registerVariationCommands() {
    boardview::drawKinds().drawVariationObjectFrame = [](CGrafPtr port, Rect bounds, OBJ**, Rect r, int angle,
                                                         int dh, int dv) {
        ::drawVariationObjectFrame(port, &bounds, &r, angle, dh, dv);
    };
    auto& shell = hooks::Hooks<files::VariationShellHooks>::get();
    shell.openEditor = [] { runModelVariationEditor(); };
    shell.openFile = [](const FSSpec& file) {
        FSSpec copy = file;
        doOpen(gMainWin, &copy);
    };
    shell.realPosition = [](OBJ** obj) { return getObjRealLongPoint(obj); };
    shell.selObj = [](OBJ** obj) { boardview::selObj(obj); };
    shell.setPackInObj = [](OBJ** obj) { boardview::setPackInObj(obj); };
    shell.refreshLiveView = [] { doSGIdle(gMainWin, 6); };
}

// Model variations: the main window's title naming the applied variation (none: the program's own
// title again).
void registerModelVariations() {
    // The applied variation's name wins on the main window's title bar; the stored title stays the
    // program's.
    hooks::Hooks<files::VariationWindowHooks>::get().setDisplayTitle =
        [](const std::optional<std::string>& title) {
            ui::NSMainWindow::defaultObject()->setDisplayTitle(title);
        };
}

// Packs: brought up to date when the board view draws them or the stamp code changes them, and
// edited in the main window's pack-editing mode.
void registerPackServices() {
    // The information line asks the pack judgement about a pack (its score sum).
    hooks::Hooks<model::ObjectEditHooks>::get().packJudgeValue = [](OBJ** pack, int request) {
        long param = 0;
        return SymObject(pack, request, &param);
    };
    auto& pack = hooks::Hooks<model::PackHooks>::get();
    pack.setMainMode = [](long mode) { SetMainMode(mode); };
    pack.clearSelection = [] { boardview::selObj(nullptr); };
    pack.drawMsgAtSize = [](std::string_view text, short size) { drawMsg(text, size); };
    // A pack's children take their pictures with the board view's capture, previewed in the main
    // window.
    pack.doCapture = [](OBJ** obj) { return boardview::doCapture(nullptr, obj) != 0; };
    pack.clearFinshInObj = [](OBJ** obj) { ::clearFinshInObj(obj); };
}

// Stamp identity: every stamp edit renews the stamp's time stamp; a load refreshes the stamps'
// uuids from the program's uuid dictionary file and a save deletes that file.
void registerStampIdentity() {
    hooks::Hooks<model::PackHooks>::get().setTimeStamp = [](OBJ** stamp, long flag) {
        SetTimeStamp(stamp, flag);
    };
    hooks::Hooks<model::StampHooks>::get().setTimeStampForEdit = [](OBJ** stamp, short) {
        SetTimeStamp(stamp, 0);
    };
}

void registerStampCursor() {
    auto& cursor = hooks::Hooks<model::StampCursorHooks>::get();
    cursor.getBlendLevel = [](RGBColor* colour) { return boardview::getBlendLevel(colour); };
    cursor.getZoomUnZoomFrame = [](Rect* r, short zoomed) { boardview::GetZoomUnZoomFrame(r, zoomed); };
    // The text panel gives its initial text back on Cancel. The stamp cursor gives none, so Cancel
    // answers empty, the same as an empty field, and the cursor stops on either.
    cursor.inputString = [](const char* prompt) {
        ui::gInputString_last[0] = 0;
        return std::string(ui::Open_InputString_Win(prompt, 0));
    };
    model::registerStampPaletteCalls();
    // The board view draws the cursor outlines itself; it asks for the current stamp through the
    // cursor.
    // A stamp picked in the stamp dock takes the stamp tool.
    hooks::Hooks<model::StampDockHooks>::get().selectStampTool = [] { shortCutKeys('7', 0); };
}

} // namespace q7n::app
