// The handlers keep no state: every row reads and writes the program's shared state through the
// operations of the subsystems below the shell, or through the ports of the subsystems not built
// yet (app/unbuilt_port.h), which answer as the machine does without them. Rows are compared in
// the order the tables list them; a title appears in one table only.
#include "app/menu_handlers.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/app_delegate.h"
#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/main_keys.h"
#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/main_window_shell_steps.h"
#include "app/menu_dispatch.h"
#include "app/message_line.h"
#include "app/program_commands.h"
#include "app/recent_file_window.h"
#include "app/shell_operations.h"
#include "app/unbuilt_port.h"
#include "calibration/fw_calib_auto.h"
#include "calibration/panels/fw_calib_vuzo.h"
#include "camera/camera_kind.h"
#include "camera/doal_window.h"
#include "camera/live_view_step.h"
#include "camera/main_led_panel.h"
#include "camera/rgb_led.h"
#include "checks/chip/ic_check.h"
#include "checks/color/channel_pick.h"
#include "checks/learndiff/hist_board.h"
#include "checks/led/led_batch.h"
#include "checks/led/panels/bubble_check_window.h"
#include "checks/matching/auto_paste.h"
#include "checks/matching/change_pic.h"
#include "checks/measure/area_display.h"
#include "checks/measure/area_editor_bag.h"
#include "checks/measure/length_links.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/board_sides.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/key_moves.h"
#include "editor/boardview/nc_placement.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/refind.h"
#include "editor/boardview/zoom_attribute.h"
#include "editor/globalview/kind_counts.h"
#include "editor/globalview/map_sets.h"
#include "editor/globalview/panels/global_view_flow.h"
#include "editor/params/filter_params_hooks.h"
#include "editor/params/panels/edit_filter.h"
#include "editor/tools/edit/auto_deal.h"
#include "editor/tools/panels/arrange_object_vuzo.h"
#include "editor/tools/panels/hs_stamp_copy.h"
#include "files/barcode_change.h"
#include "files/open_panel.h"
#include "files/program_file.h"
#include "files/program_list.h"
#include "files/program_save.h"
#include "files/recent_files.h"
#include "files/variation_menu.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/position_aid.h"
#include "inspection/markers/robot_markers.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run/run_arming.h"
#include "machine/controller_flags.h"
#include "machine/controller_tools.h"
#include "machine/fixed_positions.h"
#include "machine/loader_channel.h"
#include "machine/loader_panel.h"
#include "machine/machine_events.h"
#include "machine/mmcb_panel.h"
#include "model/objects/duplicate.h"
#include "model/objects/group_numbers.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/objects/undo.h"
#include "model/panels/qfbs_set_window.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "model/stamps/group_editing.h"
#include "model/stamps/group_forming.h"
#include "model/stamps/pack_build.h"
#include "model/stamps/pack_editing.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/stamp_change.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/obj_turns.h"
#include "platform/base/pascal_strings.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/message_strings.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/services/machine_info.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/alerts.h"
#include "teach/nc_import.h"
#include "teach/panels/automatic_paste.h"
#include "teach/panels/tact_simu_window.h"
#include "ui/panels/input_panels.h"

namespace q7n::app {

namespace {

// Key codes of the keyboard state at the moment of the command.
constexpr int kCommandKey = 55;
constexpr int kShiftKey = 56;
constexpr int kOptionKey = 58;
// The drawing tool that places the current stamp.
constexpr SInt32 kStampTool = 3;

// Reads the keyboard when it is called, so the answer is the state while the action runs. Rows
// that need the state the menu was opened with use optionAtMenuOpening() instead.
bool keyHeld(int code) {
    return input::inputState().keyDown(code);
}

// Takes the flag the menus hold instead of the keyboard, so a row behaves the same whether or not
// the user still has Option down when the item is performed.
bool optionAtMenuOpening() {
    return mainMenus().optionMenu();
}

// While this is true runTable() calls a row's validation and leaves its action alone. It must
// therefore be false again before an item is performed.
bool validating() {
    return mainMenus().menuValidate();
}

// The localised text of an English key of the table "MainWinQ7N"; the key itself without one.
std::string localised(std::string_view key) {
    // The fallback lets a missing translation show the English key. A key with a trailing "_" (the
    // second wording of some titles) would then appear with its underscore.
    return res::localizedString(key, "MainWinQ7N").value_or(std::string(key));
}

// --- The objects --------------------------------------------------------------------------------

OBJ** selected() {
    return gSelObj;
}

// The readers from here to packMarksOf() do not test their argument. The rows below check for a
// selection, or walk a list up to its null end, before they call them.
SInt16 kindOf(OBJ** o) {
    return obj::get<SInt16>(o, kObjKind);
}
SInt16 stampNumberOf(OBJ** o) {
    return obj::get<SInt16>(o, kObjStampNo);
}
SInt16 groupOf(OBJ** o) {
    return obj::get<SInt16>(o, kObjGroupNo);
}
UInt32 flagsOf(OBJ** o) {
    return obj::get<UInt32>(o, kObjFlags);
}
UInt16 packMarksOf(OBJ** o) {
    return obj::get<UInt16>(o, kObjFlags204);
}
// True when either bit is set. editPackValidation() also needs the member bit alone, so it reads
// the marks a second time.
bool hasPackEditMark(OBJ** o) {
    return (packMarksOf(o) & (kObjFlags204PackMember | kObjFlags204PackUnderEdit)) != 0;
}
bool sideHasObjects() {
    return getHeadObj() != nullptr;
}

// A counter, not a flag: programModified() only asks whether it differs from zero, and that is
// what enables "Save".
void markModified() {
    ++upeddata;
}

bool isOneOf(SInt16 kind, std::initializer_list<SInt16> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}
// Both ends belong to the range: with 128 and 131 the kinds 128, 129, 130 and 131 match.
bool inRange(SInt16 kind, SInt16 low, SInt16 high) {
    return kind >= low && kind <= high;
}

// Kinds whose instances never take the stamp picture when a stamp is made of them.
bool keepsOwnPicture(SInt16 kind) {
    // The range after the list depends on the numeric order of the kind constants. A new kind
    // numbered between kKindMKNG and kKindBC39L joins this set, and the one below, without being
    // named.
    return isOneOf(kind, {kKindICGAP, kKindCELLA, kKindBADM, kKindSOLD, kKindSOLDM, kKindCAPT, kKindDONUT,
                          kKindSLIT, kKindSCRA, kKindANGLE, kKindCCCC, kKindKADO, kKindB_NB, kKindB_FM,
                          kKindFLXD, kKind3DCA}) ||
           inRange(kind, kKindMKNG, kKindBC39L);
}
// Kinds the automatic paste of the current view refuses.
bool notPastedAutomatically(SInt16 kind) {
    // pasteInCurrentView() asks this about the stamp's kind, not the selected object's, and shows
    // a message instead of pasting.
    return isOneOf(kind, {kKindICGAP, kKindBC39, kKindSOLD, kKindSOLDM, kKindPlain12, kKindCAPT, kKindPTPCB,
                          kKindSLBL, kKindFLXD}) ||
           inRange(kind, kKindMKNG, kKindBC39L);
}
// Kinds whose zoom attribute cannot be flipped.
bool keepsZoomAttribute(SInt16 kind) {
    return isOneOf(kind, {kKindHISTs, kKindCHIP, kKindICType, kKindOCR, kKindSLBL, kKindFLXD});
}

// The stamp of the selection: the current stamp, else the stamp the selected object carries.
OBJ** stampOfSelection() {
    // The current stamp wins even when the selected object carries a different one. Null means
    // that there is neither a current stamp nor a selection, or that the lookup by number found
    // nothing.
    if (OBJ** current = getShapeObj(0)) return current;
    if (OBJ** o = selected()) return getShapeObj2(stampNumberOf(o));
    return nullptr;
}

// --- Validations shared by several rows --------------------------------------------------------

bool always(MenuItem&) {
    return true;
}
// Only greys the item out. runTable() does not consult the validation when it performs an item, so
// the action behind such a row still runs if the item gets there without being validated.
bool never(MenuItem&) {
    return false;
}
bool anySelection(MenuItem&) {
    return selected() != nullptr;
}
bool sideHasObjectsRule(MenuItem&) {
    return sideHasObjects();
}
// User levels as the mode commands below set them: 0 supervisor, 1 operator, 2 programmer. A
// comparison such as "level at least" would therefore not order them by rights.
bool levelIsSupervisor(MenuItem&) {
    return getUserLevel() == 0;
}
// Not the plain opposite of selectionInGroup(): with nothing selected both answer false, so the
// items of both kinds are disabled.
bool selectionWithoutGroup(MenuItem&) {
    OBJ** o = selected();
    return o != nullptr && groupOf(o) == 0;
}
bool selectionInGroup(MenuItem&) {
    OBJ** o = selected();
    return o != nullptr && groupOf(o) != 0;
}
// A pack cannot be flipped, and neither can an object that belongs to a pack or is marked as under
// edit in one.
bool flippable(MenuItem&) {
    OBJ** o = selected();
    return o != nullptr && !hasPackEditMark(o) && kindOf(o) != kKindPACK;
}
// A check mark that follows a state; the item always enabled.
bool stateFollows(MenuItem& item, bool on) {
    item.state = on ? 1 : 0;
    return true;
}

// The refresh after a geometry change of the selection.
void refreshAfterFrameChange() {
    boardViewPort().frameChangeWithScroll();
}

// --- File handler -------------------------------------------------------------------------------

bool programModified(MenuItem&) {
    // Either counter is enough: a changed configuration enables "Save" even when no object was
    // touched.
    return upeddata != 0 || upedconfig != 0;
}

void newProgram(MenuItem&) {
    doNew(gMainWin);
}

void openProgram(MenuItem&) {
    doOpen(gMainWin, nullptr);
}

void importDataFile(MenuItem&) {
    // The value 1 is set further down, after an import whose cells were not dealt automatically.
    // Until it is changed elsewhere, a further import ends here with an error message.
    if (myConfig[kConfigNCImport] == 1) {
        doError_vuzo(128, 40);
        return;
    }
    learndiff::VuzoHistDe_CloseDrawer();
    // Has to be read before the import, because the import can change the answer. The comparison
    // after it looks for the step from true to false.
    const bool arrangeableBefore = files::possibleAutoDeal();
    const short result = teach::importNCData(gMainWin, optionAtMenuOpening());
    // The result has three cases: 0 imported nothing by itself (the program still counts as
    // changed if the cells were dealt), 1 is an import, and 2 or more is an import that also
    // activates the run button and sends a command.
    if (result != 0) {
        markModified();
        resetHiSpeedMode();
        // The first element of the name is the length byte of a Pascal string, so zero makes the
        // name empty and the imported data no longer goes by the name of the program that was open
        // before.
        gFs.name[0] = 0;
        // Cells that were already dealt leave nothing waiting, so the import stays open. Otherwise
        // this closes it through the test at the top of the function.
        if (!::gAutoDealed) myConfig[kConfigNCImport] = 1;
    } else if (::gAutoDealed) {
        markModified();
        gFs.name[0] = 0;
    }
    // The scheduled calibration counts afresh the runs it makes while the cells wait for arranging.
    if (arrangeableBefore && !files::possibleAutoDeal()) calibration::gCalibCount4NC = 0;
    ::gAutoDealed = 0;
    // Comes last, so the button and the command act on the state after the name, the import
    // setting and the calibration count have been brought up to date.
    if (result >= 2) {
        activeRunButton();
        CommandOperationStopRunEject(6, 7);
    }
}

// Hands gFs itself to doSave(), unlike "Save As...", which works on a copy. The program record is
// updated before the file is written and the list is refreshed after it.
void saveProgram(MenuItem&) {
    UpdateProg(&gFs);
    doSave(gMainWin, &gFs);
    globalview::VLListUpdate();
}

void saveProgramAs(MenuItem&) {
    UpdateProg(&gFs);
    // The copy with an emptied name takes whatever file the user chooses. gFs is replaced only
    // when doSave() answers non-zero, so a save that did not happen leaves the program tied to its
    // present file.
    FSSpec copy = gFs;
    copy.name[0] = 0;
    if (doSave(gMainWin, &copy) != 0) {
        gFs = copy;
        // A program saved without the barcode number the line requires is told so once.
        if ((prefs::read<UInt8>(kPrefBarcodeFlags) & 0x80) != 0 && !hasNumberOfFile())
            doCaution5_vuzo(localised("no barcode number is assigned.").c_str(), localised("OK").c_str(), "",
                            "");
    }
    // Runs after a save that did not happen as well; the title is then simply drawn again from the
    // unchanged gFs.
    mainWindowTitle();
    globalview::VLListUpdate();
}

// The exports of the current side's newest board, as the global view's file menu gives them.
void exportInformation(MenuItem&) {
    ExportDatas(1);
}
void exportPositions(MenuItem&) {
    ExportDatas(2);
}
void exportPastResults(MenuItem&) {
    ExportDatas(3);
}
void exportStampInformation(MenuItem&) {
    ExportDatas(4);
}

void saveImage(MenuItem&) {
    // State 2 means that blending is on. It is switched off for the duration of the save so that
    // the picture is taken without it, and the flag remembers to switch it back on at the end.
    const bool blended = getSynthesizeStat() == 2;
    if (blended) {
        synthesizeOnOff();
        doSGIdle();
    }
    doSGIdle(gMainWin, 1);
    FSSpec file{};
    // Option held now, not at the menu's opening, saves the whole of gVDWorld instead of the
    // camera area of the main window. If that world does not exist nothing is saved; there is no
    // fallback to the window.
    if (keyHeld(kOptionKey)) {
        if (gVDWorld != nullptr) {
            Rect bounds{};
            GetPortBounds(gVDWorld, &bounds);
            doSaveWindowScreenPict(gVDWorld, &bounds, &file);
        }
    } else if (gMainWin != nullptr) {
        // The save routine gets the rectangle by address, so it is given a local copy and not the
        // shared tvRect.
        Rect tv = tvRect;
        doSaveWindowScreenPict(GetWindowPort(gMainWin), &tv, &file);
    }
    // Both branches above must reach this line. A return added between them would leave the
    // display unblended for a user who had blending on.
    if (blended) synthesizeOnOff();
}

void openImage(MenuItem&) {
    doSwitchTestPicture();
}

bool blendValidation(MenuItem& item) {
    // 2 is on and 1 is off but possible. With another value there is nothing to blend: the item is
    // disabled and its check mark is left as it was.
    switch (getSynthesizeStat()) {
    case 2:
        item.state = 1;
        return true;
    case 1:
        item.state = 0;
        return true;
    default:
        return false;
    }
}
void blendImage(MenuItem&) {
    synthesizeOnOff();
}

void openVirtualPCB(MenuItem&) {
    ::LoadVirtualScreen(0);
}

bool variationValidation(MenuItem& item) {
    // The false tells the menus that the question comes from an opening menu and not from the step
    // after a load.
    return mainMenus().menu_validate_Variation(item, false);
}
void variationEditor(MenuItem&) {
    // Uses the entry point of the variation submenu with an empty list. Positions count from 1, so
    // the call names the first place although the list has no entry there.
    const ScratchMenu none;
    ModelVatiationAction(none, 1);
}

bool programsKeptInMemory(MenuItem&) {
    return prefs::read<SInt32>(kPrefProgramsInMemory) != 0;
}
// Stands in rows whose title has no action of its own. A row needs it because runTable() accepts a
// null validation but calls the action without testing it.
void nothing(MenuItem&) {}

void pageSetup(MenuItem&) {
    serviceToolsPort().doPageSetup();
}

void printWindow(MenuItem&) {
    // Both keys are read as the action runs. Command and Shift together print to a file; either
    // one alone prints normally.
    if (keyHeld(kCommandKey) && keyHeld(kShiftKey))
        doWinPrintToFile(gMainWin);
    else
        boardview::doPrint(gMainWin, 0);
}

void previewNGPictures(MenuItem&) {
    serviceToolsPort().printNGPicForWindow(gMainWin);
}

// A user-level title: on and disabled at its own level (the handler then answers false), off and
// enabled otherwise; disabled while the supervisor switch is on.
bool levelValidation(MenuItem& item, long level) {
    // The check mark is set before the supervisor test, so it shows the right level even while
    // that test disables the item. At level 2, for example, "Programmer mode" is checked and
    // disabled, and the other two are unchecked and enabled.
    const bool atLevel = getUserLevel() == level;
    item.state = atLevel ? 1 : 0;
    if (serviceToolsPort().isSupervisorMode()) return false;
    return !atLevel;
}
bool operatorValidation(MenuItem& item) {
    return levelValidation(item, 1);
}
bool programmerValidation(MenuItem& item) {
    return levelValidation(item, 2);
}
bool supervisorValidation(MenuItem& item) {
    return levelValidation(item, 0);
}

// Sends a packet of type 9 without a payload; the value alone carries the new level: 10 for
// operator, 11 for programmer, 12 for supervisor.
void tellRemoteLink(SInt32 value) {
    linePort().RemoteControl_SendPacketNoWait(9, value, nullptr, 0);
}

void operatorMode(MenuItem&) {
    // Read before the level changes, because gLastProtectMode has to hold the level that is being
    // left. After setUserLevel(1) it would read 1.
    const long before = getUserLevel();
    // The order matters: the confirmation is asked only after the password input answered 1. If
    // either step fails, the level, the menu bar and the remote link stay as they are.
    if (ui::Open_PassWordInput(1, 1) == 1 && doCaution(129, 22) == 1) {
        gLastProtectMode = SInt32(before);
        hiliteGpButton(kButtonSelect, 1);
        // Layout 2 hides the menu bar, so the operator is left without these menus. Layout 0 would
        // be the full bar and 1 the second one.
        SetMenuBar_Vuzo(2);
        setUserLevel(1);
        tellRemoteLink(10);
        prefs::setUpdateFlag(prefs::updateFlag() + 1);
    }
    // The operator's window stays fixed even when the level was already the operator's.
    if (getUserLevel() == 1 && gMainWin != nullptr) {
        setMainWindowVuzoMoveable(false);
        sendStampPalette(0);
    }
}

void programmerMode(MenuItem&) {
    // Changing to this level asks for no password, unlike the other two. The level is read back
    // below before the window is made movable.
    setUserLevel(2);
    tellRemoteLink(11);
    if (getUserLevel() == 2 && gMainWin != nullptr) setMainWindowVuzoMoveable(true);
}

void supervisorMode(MenuItem&) {
    if (ui::Open_PassWordInput(1, 0) == 1) {
        setUserLevel(0);
        tellRemoteLink(12);
    }
    // Tested apart from the password: after a refused input the level is unchanged, and the window
    // becomes movable only if that level is already 0.
    if (getUserLevel() == 0 && gMainWin != nullptr) setMainWindowVuzoMoveable(true);
}

void shutDown(MenuItem&) {
    gQuit = 2;
    terminateApplication();
}

// The columns are the represented title, the validation, the action and an optional flag that
// makes runTable() answer false after the action. Titles are compared letter by letter with the
// model's represented title, not with the text on screen, so their spelling and dots are part of
// the key. A new title also has to be routed by the title lists of menu_dispatch.h.
constexpr MenuCommandRow kFileRows[] = {
    {"New", always, newProgram},
    {"Open...", always, openProgram},
    {"Import Data File", always, importDataFile},
    {"Save", programModified, saveProgram},
    {"Save As...", always, saveProgramAs},
    {"Information output", sideHasObjectsRule, exportInformation},
    {"Position output", sideHasObjectsRule, exportPositions},
    {"Past out put", sideHasObjectsRule, exportPastResults},
    {"Stamp information", sideHasObjectsRule, exportStampInformation},
    {"Save image", always, saveImage},
    {"Open image", always, openImage},
    {"Blend image", blendValidation, blendImage},
    {"Open virtual PCB", always, openVirtualPCB},
    {"Create/Edit Variation File", variationValidation, variationEditor},
    {"Switch to RAM file", programsKeptInMemory, nothing},
    {"Page Setup...", always, pageSetup},
    {"Print...", always, printWindow},
    {"Preview", always, previewNGPictures},
    {"Operator mode", operatorValidation, operatorMode},
    {"Programmer mode", programmerValidation, programmerMode},
    {"Supervisor mode", supervisorValidation, supervisorMode},
    {"Shut Down", always, shutDown},
};

// --- Edit handler -------------------------------------------------------------------------------

bool undoPending(MenuItem&) {
    return undoJob != 0;
}
void undo(MenuItem&) {
    doUnDo();
}
void cut(MenuItem&) {
    boardview::doCut(selected());
}
void copy(MenuItem&) {
    boardview::doCopy();
}
bool clipboardFilled(MenuItem&) {
    return getPasteObj() != nullptr;
}
void paste(MenuItem&) {
    boardview::doPaste();
}
bool screenKnown(MenuItem&) {
    return gMainWin != nullptr;
}
void selectAll(MenuItem&) {
    // The "Select" button is lit only when something was selected; on an empty side it stays as it
    // was.
    if (boardview::SelectAll() > 0) hiliteGpButton(kButtonSelect, 1);
}
void rowCopy(MenuItem&) {
    if (selected() != nullptr) boardview::setSelObjActive();
    dupArrayObj(gMainWin);
    markModified();
}
// One item with two wordings. With a selection the text comes from the key "Matrix Copy into
// Cells_", without one from "Matrix Copy into Cells". Only the title changes; the represented
// title stays, because runTable() finds the row by it.
bool matrixCopyValidation(MenuItem& item) {
    if (selected() != nullptr) {
        item.title = localised(std::string(*item.represented) + "_");
        return true;
    }
    item.title = localised(*item.represented);
    // Without a selection the copy starts from the active cell, so there has to be one.
    return activeCell() != nullptr;
}
void matrixCopy(MenuItem&) {
    OBJ** o = selected();
    if (o != nullptr) boardview::setSelObjActive();
    // The pointer is null when the item was enabled by an active cell alone, so dupCell() has to
    // be ready for both cases.
    dupCell(o);
    markModified();
}
void arrange(MenuItem&) {
    edit::ArrangeObject();
}
void autoReposition(MenuItem&) {
    boardview::RepositionSelectObjs();
}
// Direction 0 flips horizontally and 1 vertically. The view is refreshed here so that both rows
// get it.
void mirror(short direction) {
    doMirrorObj(gMainWin, direction);
    refreshAfterFrameChange();
}
void flipHorizontal(MenuItem&) {
    mirror(0);
}
void flipVertical(MenuItem&) {
    mirror(1);
}
void rotate(short angle) {
    OBJ** o = selected();
    if (o == nullptr) return;
    // With the Option flag the turn goes to the stamp routines, which take the selected object:
    // one for the IC type, another for the other kinds. Without it doRollObjs() turns the
    // selection. The angle is positive to the left, so "Rotate Right" passes -90.
    if (optionAtMenuOpening()) {
        if (kindOf(o) == kKindICType)
            ICType_LocateTurn(o, angle);
        else
            RollStampAll(o, angle);
    } else {
        doRollObjs(gMainWin, angle);
    }
    refreshAfterFrameChange();
}
void rotateRight(MenuItem&) {
    rotate(-90);
}
void rotateLeft(MenuItem&) {
    rotate(90);
}
void deleteLogData(MenuItem&) {
    if (doCaution(129, 4) != 1) return;
    clearLogdata();
    clearObjDatas();
    markModified();
}
void clearLocalMasterPictures(MenuItem&) {
    // Option turns this row into a different command: nothing is reset. With Command also held and
    // an object selected it calls makeTestObj(); with Option alone it does nothing.
    if (optionAtMenuOpening()) {
        if (keyHeld(kCommandKey) && selected() != nullptr) makeTestObj(selected());
        return;
    }
    // The caution's alternate button (2) is its cancel; the others choose the reset's mode.
    const short answer = doCaution(129, 5);
    if (answer == 0 || answer == 2) return;
    markModified();
    // The answer itself is the reset mode. Because 0 and 2 were turned away above, the mode passed
    // on is neither of them.
    boardview::resetBlance(answer);
}
void clearObjects(MenuItem&) {
    // Option replaces the clearing here too: with Command it switches the test picture, as "Open
    // image" does, and without Command nothing happens.
    if (optionAtMenuOpening()) {
        if (keyHeld(kCommandKey)) doSwitchTestPicture();
        return;
    }
    if (doCaution(129, 6) != 1) return;
    // The order counts: the objects go first, then the position aid and the selection that could
    // still refer to them. The program record and the map are updated last, from the emptied side.
    clearObj();
    iniPosAid();
    boardview::resetSelObj();
    UpdateProg(&gFs);
    updateMap();
    markModified();
}
void fullAutoReposition(MenuItem&) {
    OpenCChangePicClass(0);
}
bool sidesPassPackCheck(MenuItem&) {
    // Only -1 means that the check failed. Zero is an ordinary answer and enables the item.
    return AllSymObject(1, nullptr) != -1;
}
void swapSides(MenuItem&) {
    // The global display is closed before the sides change, so that it does not stay open on
    // contents that are being exchanged. copySide() does the same.
    closeGlobalDp();
    boardview::SwapABSide();
}
void copySide(MenuItem&) {
    closeGlobalDp();
    boardview::CopyABSide();
}
void assignFiducial(MenuItem&) {
    changeToMaker(selected());
}
void assignSideMarker(MenuItem&) {
    boardview::changeToSideCheck(selected());
}
void combineCells(MenuItem&) {
    // The item works as a switch: while automatic dealing is on it only resets it. Otherwise it
    // deals part of the cells, and a non-zero answer from that is reported as an error.
    if (edit::autoDeal()) {
        resetAutoDeal();
        return;
    }
    if (edit::autoDeal_Partly(nullptr)) doError_vuzo(128, 1);
}
void rotateStamp(MenuItem&) {
    OBJ** o = selected();
    if (o == nullptr) return;
    // The selection is dropped first because each turn below selects its own object. An object
    // still selected from before could be turned along with it.
    boardview::resetSelObj();
    const SInt16 number = stampNumberOf(o);
    // Number 0 means that the object carries no stamp. Without this test the loop would collect
    // the objects that have no stamp and turn them.
    if (number == 0) {
        SysBeep(1);
    } else {
        // The old value is saved and put back after the loop, not reset to a constant, so a
        // setting the caller had made survives.
        const auto recapture = unCaptureNeed;
        unCaptureNeed = 1;
        // The objects are gathered first: the turn's undo copies join the list as it goes.
        std::vector<OBJ**> users;
        for (OBJ** each = getHeadObj(); each != nullptr; each = obj::next(each))
            if (stampNumberOf(each) == number) users.push_back(each);
        // Example: objects A and B of group 3 and object C without a group use the stamp. A turns
        // group 3 by 90 degrees, B is skipped because 3 is in the list, and C turns alone. Without
        // the list the group would be turned twice, by 180 degrees.
        std::vector<SInt16> groupsTurned;
        for (OBJ** each : users) {
            // A group turns once, with its first member.
            const SInt16 group = groupOf(each);
            if (group != 0) {
                if (std::find(groupsTurned.begin(), groupsTurned.end(), group) != groupsTurned.end())
                    continue;
                groupsTurned.push_back(group);
            }
            // The object is selected first and its group added, so that doRollObjs() finds the
            // whole group. The group is released straight after, so that it does not take part in
            // the next object's turn.
            boardview::selObj(each);
            groupSelect(each);
            doRollObjs(gMainWin, 90);
            groupUnSelect(each);
        }
        unCaptureNeed = recapture;
    }
    boardview::resetSelObj();
}
bool someObjectNamed(MenuItem&) {
    return getObjNameCount() > 0;
}
void partNameToComment(MenuItem&) {
    if (doCaution(129, 77) != 1) return;
    // Counted again because the validation ran when the menu opened, before the caution was
    // answered.
    if (getObjNameCount() > 0) convertObjName2Comment();
}

// The last row sets the flag that makes runTable() answer false although the action ran. The
// dispatcher then goes on as if the title were unknown here; since a title stands in one table
// only, no other table acts on it.
constexpr MenuCommandRow kEditRows[] = {
    {"Undo", undoPending, undo},
    {"Cut", anySelection, cut},
    {"Copy", anySelection, copy},
    {"Paste", clipboardFilled, paste},
    {"Select All", screenKnown, selectAll},
    {"Row Copy...", anySelection, rowCopy},
    {"Matrix Copy into Cells", matrixCopyValidation, matrixCopy},
    {"Arrange...", anySelection, arrange},
    {"Auto Reposition", anySelection, autoReposition},
    {"Flip Horizontal", flippable, flipHorizontal},
    {"Flip Vertical", flippable, flipVertical},
    {"Rotate Right", anySelection, rotateRight},
    {"Rotate Left", anySelection, rotateLeft},
    {"Delete Log Data", always, deleteLogData},
    {"Clear Local Master Pictures", always, clearLocalMasterPictures},
    {"Clear Objects", always, clearObjects},
    {"FullAutoReposition", sideHasObjectsRule, fullAutoReposition},
    {"Swap AB side", sidesPassPackCheck, swapSides},
    {"Copy this side", sidesPassPackCheck, copySide},
    {"Assign Fiducial Mark", selectionWithoutGroup, assignFiducial},
    {"Assign side marker", selectionWithoutGroup, assignSideMarker},
    {"Combine Cells After Import", always, combineCells},
    {"Rotate Stamp", anySelection, rotateStamp},
    {"Part name to comment", someObjectNamed, partNameToComment, true},
};

// --- Setting handler ----------------------------------------------------------------------------

void calibrate(MenuItem&) {
    // The idle step stays out while the stage moves and the camera calibrates.
    ++full_block_timer_idle;
    if (gotoCalib(gMainWin)) {
        Rect area = ::viewMapRect();
        // 7 and 8 form a pair: 8 is sent only after a 7 that was accepted. calibratePixelPerCm()
        // keeps the same order.
        if (eventOut(7)) {
            hiliteGpButton(kButtonSelect, 1);
            calibration::Calibrate(gMainWin, &area);
            eventOut(8);
        }
    }
    // The block is a count, so nested users can each hold it. The test keeps it from going below
    // zero if it was reset in the meantime.
    if (full_block_timer_idle > 0) --full_block_timer_idle;
}
void general(MenuItem&) {
    setConfig();
    drawButton();
    updateMarker();
}
void objectFrame(MenuItem&) {
    boardview::setFrameColor();
}
void forSupervisor(MenuItem&) {
    setConfigForSpecial();
}
void tendencyNG(MenuItem&) {
    doQFBSSetting(gMainWin);
}
void operatorAccount(MenuItem&) {
    configPort().UserSetup();
}
bool keptDisplayModeValidation(MenuItem& item) {
    const std::string english = *item.represented;
    // A stored mode other than 0 means that the display mode is being kept, and the item then
    // shows the wording of the key with "_". The check mark is not used for this.
    item.title = localised(prefs::read<SInt32>(kPrefDisplayMode) != 0 ? english + "_" : english);
    return true;
}
void keepDisplayMode(MenuItem&) {
    if (prefs::read<SInt32>(kPrefDisplayMode) != 0) {
        prefs::write<SInt32>(kPrefDisplayMode, 0);
        return;
    }
    // Mode 0 keeps the display as it is and answers its size, which the setting keeps.
    const UInt32 result = gOSVersion < 0x1071 ? setScreenMode(0, 16) : setScreenMode_107(0);
    // The setting doubles as the on/off state, so an answer of 0 is stored as "not kept" and the
    // next choice tries again.
    prefs::write<SInt32>(kPrefDisplayMode, SInt32(result));
}

// The next start's window layout: 0 "VGA", else one bit per layout.
SInt32 nextLayout() {
    return prefs::read<SInt32>(kPrefDisplayFlags);
}
bool layoutValidation(MenuItem& item, SInt32 value) {
    // "VGA" needs its own test because a bit test with 0 can never succeed. Example: with 8
    // stored, "FHD" is checked and disabled, while "VGA" and "UXGA" (4) are unchecked and enabled.
    const bool chosen = value == 0 ? nextLayout() == 0 : (nextLayout() & value) != 0;
    item.state = chosen ? 1 : 0;
    return !chosen;
}
// The table holds plain function pointers, which cannot carry a value. The template makes one
// function for each layout value.
template <SInt32 Value> bool layoutRule(MenuItem& item) {
    return layoutValidation(item, Value);
}
template <SInt32 Value> void chooseLayout(MenuItem&) {
    // Overwrites the whole setting, so choosing a layout drops the bit of the previous one and a
    // single bit, or none, is left.
    prefs::write<SInt32>(kPrefDisplayFlags, Value);
}

void tactSimulation(MenuItem&) {
    teach::Open_TactSimu_Win(nullptr);
}
bool loadCellByCellValidation(MenuItem& item) {
    // This validation also writes: while the working world is the virtual one the setting is
    // forced to 0 as soon as the menu asks, not only when the item is chosen.
    if (gWorld != nullptr && gWorld == gVDWorld) {
        prefs::write<SInt32>(kPrefLoadVsCellByCell, 0);
        return false;
    }
    return stateFollows(item, prefs::read<SInt32>(kPrefLoadVsCellByCell) != 0);
}
void toggleLoadCellByCell(MenuItem&) {
    prefs::write<SInt32>(kPrefLoadVsCellByCell, prefs::read<SInt32>(kPrefLoadVsCellByCell) != 0 ? 0 : 1);
}
void calibratePixelPerCm(MenuItem&) {
    // Option and Shift, read as the action runs, open a different window and leave the scale
    // alone.
    if (keyHeld(kOptionKey) && keyHeld(kShiftKey)) {
        boardMapPort().OpenJointScreenClass();
        return;
    }
    if (!gotoScale(gMainWin)) return;
    for (int i = 0; i < 3; ++i) doSGIdle(gMainWin, 7);
    if (!eventOut(7)) return;
    // set1cm() works on a long through a pointer while the preference has 32 bits, hence the local
    // copy that is narrowed on the way back.
    long scale = prefs::read<SInt32>(kPrefResolution);
    set1cm(&scale);
    prefs::write<SInt32>(kPrefResolution, SInt32(scale));
    // Keeps a zero or negative scale out of the division. The two sizes then hold their old
    // values, although the preference has already been written.
    if (scale > 0) {
        // Multiplied before dividing, and as long, to keep the precision and avoid overflow. Width
        // 640 with scale 300 gives 640000 / 300 = 2133; dividing first would give 2 * 1000 = 2000.
        gXWinmm = SInt32(long(gTVWidth) * 1000 / scale);
        gYWinmm = SInt32(long(gTVHight) * 1000 / scale);
    }
    eventOut(8);
}
bool controllerTTYValidation(MenuItem&) {
    return getUserLevel() == 0 && machinePort().robotController();
}
void controllerTTY(MenuItem&) {
    doSDXMacroEdit(gMainWin);
}
void measureStageMarkers(short job) {
    // The stamp palette is hidden and the pending redraws are carried out before the measurement,
    // so that it starts with a clean window. Job 0 updates the distortion, 1 makes a new one and 2
    // checks it.
    sendStampPalette(0);
    processUpdateEvents();
    doRobotMarkers(gMainWin, job);
}
void updateDistortion(MenuItem&) {
    measureStageMarkers(0);
}
void newDistortion(MenuItem&) {
    measureStageMarkers(1);
}
void checkDistortion(MenuItem&) {
    measureStageMarkers(2);
}
void coarseScale(MenuItem&) {
    long value = prefs::read<SInt32>(kPrefCoarseScale);
    set1cm(&value);
    prefs::write<SInt32>(kPrefCoarseScale, SInt32(value));
}
void testReport(MenuItem&) {
    configPort().Open_MachineCapabilityReport_Win();
}
void aoiConfiguration(MenuItem&) {
    serviceToolsPort().openAOITestConfiguration();
}
void aoiTestReport(MenuItem&) {
    serviceToolsPort().doAOITest();
}
bool fireWireOnly(MenuItem&) {
    // The video flags are not exclusive: FireWire has to be set and both USB3 and PCI clear.
    return isFWVideo != 0 && isUSB3Video == 0 && isPCIVideo == 0;
}
void resetCamera(MenuItem&) {
    // Resetting the DV camera does nothing on this machine's camera paths.
}
bool stopTableMoveValidation(MenuItem& item) {
    return stateFollows(item, prefs::read<SInt32>(kPrefStopTableMove) != 0);
}
void toggleStopTableMove(MenuItem&) {
    prefs::write<SInt32>(kPrefStopTableMove, prefs::read<SInt32>(kPrefStopTableMove) != 0 ? 0 : 1);
}
bool lengthMeasurementValidation(MenuItem&) {
    // The operator may not change what the marking edit is measuring.
    return getUserLevel() != 1 && getMarkingEdit() == 0;
}
void lengthMeasurement(MenuItem& item) {
    setLinkEditMode(!isLinkEdit);
    // Read back after the call, so the check mark shows the mode that was reached and not the one
    // that was asked for.
    item.state = isLinkEdit ? 1 : 0;
}
bool markingUnitValidation(MenuItem&) {
    // Shared by both marking rows. Without a unit the validation also writes the 0 back, so
    // opening the menu has an effect beyond the item.
    if (hasMarkingUnit() != 0) return true;
    setHasMarkingUnit(0);
    return false;
}
void badMarkingSettings(MenuItem&) {
    machine::mmcbPanelHooks().badMarkingSetting();
}
void ngMarkPoint(MenuItem& item) {
    // The check mark is the state here: it is flipped and then passed on, and the row's validation
    // does not set it again from the marking edit.
    item.state = item.state != 0 ? 0 : 1;
    setMarkingEdit(UInt8(item.state));
}

// The layout rows pass bit values, with 0 for "VGA", so a new layout needs a power of two that is
// not yet taken. "Controller TTY" runs its action but answers false.
constexpr MenuCommandRow kSettingRows[] = {
    {"Calibrate", always, calibrate},
    {"General", always, general},
    {"Object Frame", always, objectFrame},
    {"For Supervisor", levelIsSupervisor, forSupervisor},
    {"Tendency NG...", always, tendencyNG},
    {"Operator Account", always, operatorAccount},
    {"Let Q7N stay in this display mode", keptDisplayModeValidation, keepDisplayMode},
    {"VGA", layoutRule<0>, chooseLayout<0>},
    {"SXGA", layoutRule<1>, chooseLayout<1>},
    {"UXGA", layoutRule<4>, chooseLayout<4>},
    {"FHD", layoutRule<8>, chooseLayout<8>},
    {"FHD2", layoutRule<16>, chooseLayout<16>},
    {"QXGA", layoutRule<32>, chooseLayout<32>},
    {"5M", layoutRule<64>, chooseLayout<64>},
    {"Tact simulation", always, tactSimulation},
    {"Load _vs file Cell by Cell", loadCellByCellValidation, toggleLoadCellByCell},
    {"Calibrate Pixel/cm", never, calibratePixelPerCm},
    {"Controller TTY", controllerTTYValidation, controllerTTY, true},
    {"UpdateDistortion", never, updateDistortion},
    {"NewDistortion", never, newDistortion},
    {"CheckDistortion", never, checkDistortion},
    {"Pixel/cm coarse setting", never, coarseScale},
    {"Test Report", never, testReport},
    {"AOI Configuration", never, aoiConfiguration},
    {"AOI Test Report", never, aoiTestReport},
    {"Reset Camera", fireWireOnly, resetCamera},
    {"Stop an automatic table movement.", stopTableMoveValidation, toggleStopTableMove},
    {"Length Measurement Setting", lengthMeasurementValidation, lengthMeasurement},
    {"NG marking set...", markingUnitValidation, badMarkingSettings},
    {"NG mark point", markingUnitValidation, ngMarkPoint},
};

// --- Stamp handler ------------------------------------------------------------------------------

bool stampListValidation(MenuItem& item) {
    return stateFollows(item, StampPalletVisible());
}
void stampList(MenuItem&) {
    sendStampPalette(StampPalletVisible() ? 0 : 1);
}
bool oneStampViewable(MenuItem&) {
    // No stamp can be viewed or deleted while an edit mode is on. A selected object decides by its
    // own stamp, and the current stamp counts only when nothing is selected; stampOfSelection()
    // prefers them the other way round.
    if (gEditMode != 0) return false;
    if (OBJ** o = selected()) return stampNumberOf(o) != 0;
    return getShapeObj(0) != nullptr;
}
void viewSelectedStamps(MenuItem&) {
    ShowOneStamp(nullptr);
}
bool newStampValidation(MenuItem&) {
    OBJ** o = selected();
    // "New Stamp" needs an object without a stamp and "Change" one with a stamp, so at most one of
    // the two is enabled. Both run makeStamp().
    if (o == nullptr || stampNumberOf(o) != 0) return false;
    const SInt16 kind = kindOf(o);
    return kind >= 0 && !inRange(kind, 128, 131);
}
bool changeValidation(MenuItem&) {
    OBJ** o = selected();
    return o != nullptr && stampNumberOf(o) != 0 && gEditMode == 0;
}
void makeStamp(MenuItem&) {
    OBJ** o = selected();
    if (o == nullptr) return;
    // Set before the stamp is made, so the object already carries the flag when newShapeObj()
    // reads it.
    if (!keepsOwnPicture(kindOf(o))) obj::set<UInt32>(o, kObjFlags, flagsOf(o) | kObjFlagStampPicLocked);
    OBJ** made = newShapeObj(o);
    const bool ownSettings =
        obj::get<SInt16>(o, kObjRollRectFlag) != 0 && (obj::get<UInt16>(o, kObjFilterState) & 0x10) != 0;
    // The refresh is also needed when no stamp came back but the object has settings of its own.
    // With neither, nothing is redrawn and the program does not count as changed.
    if (made != nullptr || ownSettings) {
        updateShapeMenu();
        changeToStampTool();
        drawButton();
        markModified();
    }
}
void deleteStamp(MenuItem&) {
    doDelStamp(0, 0);
}
bool reversibleValidation(MenuItem& item) {
    OBJ** stamp = stampOfSelection();
    if (stamp == nullptr) {
        item.state = 0;
        return false;
    }
    return stateFollows(item, (flagsOf(stamp) & kObjFlag180) != 0);
}
void makeReversible(MenuItem& item) {
    if (stampOfSelection() == nullptr) return;
    // The new value is the opposite of the check mark, not of the stamp's flag. It is therefore
    // right only if reversibleValidation() has set the mark from that flag beforehand.
    setStamp180Flag(nullptr, item.state != 0 ? 0 : 1);
    updateShapeMenu();
}
bool useStampPictureValidation(MenuItem& item) {
    OBJ** o = selected();
    OBJ** stamp = o != nullptr && stampNumberOf(o) != 0 ? getShapeObj2(stampNumberOf(o)) : nullptr;
    // The mark shows the flag of the stamp that the selected object carries. The current stamp is
    // not considered, and without a stamped selection the mark is cleared.
    item.state = stamp != nullptr && (flagsOf(stamp) & kObjFlagStampPicLocked) != 0 ? 1 : 0;
    return false;
}
void useStampPicture(MenuItem& item) {
    // Taken once at the start, so the stamp route and the object route switch in the same
    // direction: a checked item clears the flag, an unchecked one sets it.
    const bool on = item.state != 0;
    OBJ** o = selected();
    const auto setFlag = [on](OBJ** target) {
        const UInt32 flags = flagsOf(target);
        obj::set<UInt32>(target, kObjFlags,
                         on ? flags & ~kObjFlagStampPicLocked : flags | kObjFlagStampPicLocked);
    };
    if (o != nullptr && stampNumberOf(o) == 0) {
        setFlag(o);
        updateShapeMenu();
        return;
    }
    // A non-zero answer means that the stamp took the change. Only when it did not is the flag
    // changed on the selected object itself.
    if (setStampLock(nullptr, o, on ? 0 : 1) != 0) {
        updateShapeMenu();
    } else if (o != nullptr) {
        setFlag(o);
    }
}
void openStampFileRow(MenuItem&) {
    openStampFile();
}
bool stampToolActive(MenuItem&) {
    return gNowTool == kStampTool;
}
void pasteInCurrentView(MenuItem&) {
    OBJ** stamp = getShapeObj(0);
    if (stamp == nullptr) return;
    if (notPastedAutomatically(kindOf(stamp))) {
        drawMsg(localised("This stamp is not pasted"));
        return;
    }
    // The undo record is cleared before the paste adds objects, so that an undo does not go back
    // to a step from before them.
    clearUndo(nullptr);
    doSGIdle();
    const long count = AutomaticPasteObjCell(stamp);
    // -1 is a refusal, distinct from 0, which is a normal result and is shown as a count.
    if (count == -1) {
        drawMsg(localised("Too less color information"));
        return;
    }
    char text[64];
    // The format string comes from the translation table, so a translated text must keep exactly
    // one %d. A longer text is cut to 63 characters and its end mark.
    std::snprintf(text, sizeof text, localised("%d Pasted").c_str(), int(count));
    drawMsg(text);
}
void pasteInMapView(MenuItem&) {
    if (!StampPalletVisible()) sendStampPalette(1);
    teach::open_automatic_paste_win();
}
void ungroup(MenuItem&) {
    for (OBJ** each = getHeadObj(); each != nullptr;) {
        // The next object is fetched before the group is dissolved, because doUnGroup() may change
        // the list around the present one.
        OBJ** following = obj::next(each);
        if ((flagsOf(each) & kObjFlagSelected) != 0 && groupOf(each) != 0) doUnGroup(each);
        each = following;
    }
}
void editGroup(MenuItem&) {
    doGroupEdit(selected());
}
bool copyGroupValidation(MenuItem& item) {
    // selectionInGroup() comes first because it also proves that something is selected; the flag
    // read after it relies on that.
    return selectionInGroup(item) && (obj::get<SInt16>(selected(), kObjGroupFlags) & 1) == 0;
}
void copyGroup(MenuItem&) {
    doDupGroup(selected());
}
void renewGroupPicture(MenuItem&) {
    doRenewPicture(selected());
}
bool createPackValidation(MenuItem&) {
    OBJ** o = selected();
    return o != nullptr && groupOf(o) == 0 && !hasPackEditMark(o);
}
void createPack(MenuItem&) {
    SelObjsToSymbolObj();
}
bool editPackValidation(MenuItem& item) {
    OBJ** o = selected();
    if (o == nullptr) return false;
    // The mark covers both pack bits but the answer only the member bit. An object that is merely
    // marked as under edit is shown checked, yet stays disabled unless it is a pack itself.
    item.state = hasPackEditMark(o) ? 1 : 0;
    return kindOf(o) == kKindPACK || (packMarksOf(o) & kObjFlags204PackMember) != 0;
}
void editPack(MenuItem&) {
    if (params::isEditFilter_debuggingMode() != 0) return;
    SymbolEdit(selected());
    // The selection and the hit object are both cleared after the edit, so that the next command
    // does not start from an object picked before it.
    boardview::resetSelObj();
    gHitObj = nullptr;
}
void rearrangePack(MenuItem&) {
    edit::Open_HS_StampCopy_Win(nullptr);
}

constexpr MenuCommandRow kStampRows[] = {
    {"Stamp list", stampListValidation, stampList},
    {"View Selected Stamps", oneStampViewable, viewSelectedStamps},
    {"New Stamp", newStampValidation, makeStamp},
    {"Change", changeValidation, makeStamp},
    {"Delete", oneStampViewable, deleteStamp},
    {"Make Stamp Reversible", reversibleValidation, makeReversible},
    {"Use Stamp Picture", useStampPictureValidation, useStampPicture},
    {"Open Stamp File", always, openStampFileRow},
    {"automatic paste (current View)", stampToolActive, pasteInCurrentView},
    {"automatic paste (Map View)", always, pasteInMapView},
    {"Ungroup", selectionInGroup, ungroup},
    {"Edit Group", selectionInGroup, editGroup},
    {"Copy Group", copyGroupValidation, copyGroup},
    {"Renew Group Picture", selectionInGroup, renewGroupPicture},
    {"Create Stamp Pack", createPackValidation, createPack},
    {"Edit Stamp Pack", editPackValidation, editPack},
    {"rearrange contents of the pack.", always, rearrangePack},
};

// --- Window handler -----------------------------------------------------------------------------

void aboutBox(MenuItem&) {
    doAbout();
}
bool hourCounterValidation(MenuItem& item) {
    return stateFollows(item, serviceToolsPort().isHourMeterWindowOpened());
}
void hourCounter(MenuItem&) {
    ServiceToolsPort& tools = serviceToolsPort();
    if (tools.isHourMeterWindowOpened())
        tools.CloseHourMeterWindow();
    else
        tools.OpenHourMeterWindow();
}
bool solderPasteValidation(MenuItem& item) {
    item.state = q7n::measure::areaEditorHooks().isAreaMeasureWindowOpend() ? 1 : 0;
    return isFWVideo != 0;
}
void solderPasteCheck(MenuItem&) {
    if (q7n::measure::areaEditorHooks().isAreaMeasureWindowOpend())
        q7n::measure::areaEditorHooks().CloseAreaMeasureClass();
    else
        ::OpenAreaMeasureClass();
}
bool conveyerValidation(MenuItem& item) {
    // The mark follows the loader window only when an in-line type is set; otherwise it keeps its
    // last value. The item itself is always disabled.
    if (GetVelkoraInlineType() != 0) item.state = isLoaderWindowOpened() ? 1 : 0;
    return false;
}
bool showHideValidation(MenuItem& item) {
    return stateFollows(item, globalview::isVLListVisible());
}
void showHideObjectType(MenuItem&) {
    globalview::OpenVLList(!globalview::isVLListVisible());
}
bool lanWindowValidation(MenuItem& item) {
    return stateFollows(item, linePort().isTCPIPWindowVisible());
}
void lanWindow(MenuItem&) {
    LinePort& line = linePort();
    if (line.isTCPIPWindowVisible())
        line.CloseTCPIPWindow();
    else
        line.OpenTCPIPWindow();
}
void userLogin(MenuItem&) {
    configPort().UserLogin(linePort().DOVA_Enabled());
}
void editRecentFiles(MenuItem&) {
    if (IsRecentFileEdit() != nullptr) {
        CloseRecentFileEdit();
        return;
    }
    Open_FileUsedRecently_Win(nullptr);
}
bool histWindowValidation(MenuItem& item) {
    return stateFollows(item, learndiff::Is_VuzoHistDe_OpenWin() != 0);
}
void histWindow(MenuItem&) {
    if (learndiff::Is_VuzoHistDe_OpenWin()) {
        learndiff::hide_VuzoHistDe_window();
        return;
    }
    OBJ** o = selected();
    // With nothing selected, or a histogram frame selected, the window opens without a question.
    // Other kinds go through the tests below.
    if (o == nullptr || kindOf(o) == kKindHISTs) {
        learndiff::Open_VuzoHistDe(o);
        return;
    }
    const SInt16 kind = kindOf(o);
    // Only these plain shapes with a zero gain setting can become a histogram frame, and only
    // after the user agrees. Another kind gets a message and the window stays closed.
    const bool convertible =
        isOneOf(kind, {kKindRECT, kKindOVAL, kKindRGN, kKindPlain3, kKindPOLY, kKindST05}) &&
        obj::get<SInt16>(o, kObjGainSet) == 0;
    if (convertible) {
        const std::string ok = localised("OK");
        const std::string cancel = localised("Cancel");
        if (doCaution5_vuzo(localised("Create a histogram-type inspection frame?").c_str(), ok.c_str(),
                            cancel.c_str(), "") == 1)
            learndiff::Open_VuzoHistDe(o);
        return;
    }
    doCaution5_vuzo(localised("A histogram-type can't change this inspection frame.").c_str(),
                    localised("OK").c_str(), "", "");
}
bool samplingValidation(MenuItem& item) {
    return stateFollows(item, learndiff::IsHistSampling() != 0);
}
void activeHistSampling(MenuItem&) {
    // Sampling is only ever switched on here; the histogram editor switches it off.
    if (!learndiff::IsHistSampling()) learndiff::SetHistSampling(1);
    drawMsg();
}
void filterSetting(MenuItem&) {
    params::Open_EidtFilter(nullptr, 0);
}
void rgbPickup(MenuItem&) {
    ::openRorGorB();
}
void doalControl(MenuItem&) {
    camera::newDOALWin(0);
}
void rgbLedControl(MenuItem&) {
    Open_VuzoRGB_LED_Win(nullptr);
}
void mainLedControl(MenuItem&) {
    Open_VuzoMAIN_LED_Win(nullptr);
}
bool ledCheckWindowValidation(MenuItem&) {
    OBJ** o = selected();
    return o != nullptr && kindOf(o) == kKindLEDPackage;
}
void ledCheckWindow(MenuItem&) {
    ::Open_BubbleCheck_Win(selected());
}
// The type check marks the odd packages first, so that the evaluation's reference is built from
// packages of one size.
void ledTypeCheckAndEvaluation(MenuItem&) {
    BubbleCheckTypeCheck();
    BubbleCheckTotaling();
}

constexpr MenuCommandRow kWindowRows[] = {
    {"About Q7N ...", always, aboutBox},
    {"Hour Counter", hourCounterValidation, hourCounter},
    {"Solder Paste Check", solderPasteValidation, solderPasteCheck},
    {"Conveyer operation", conveyerValidation, nothing, true},
    {"Show/Hide Object Type", showHideValidation, showHideObjectType},
    {"LAN Window", lanWindowValidation, lanWindow},
    {"UserLogin", always, userLogin},
    {"Edit Recent Files", always, editRecentFiles},
    {"Open Hist Window", histWindowValidation, histWindow},
    {"Active Hist Sampling", samplingValidation, activeHistSampling},
    {"Filter Setting Window", always, filterSetting},
    {"RGB Pickup Window", levelIsSupervisor, rgbPickup},
    {"DOAL Control Window", always, doalControl},
    {"RGB LED control window", always, rgbLedControl},
    {"Main LED control window", always, mainLedControl},
    {"LED Check Window", ledCheckWindowValidation, ledCheckWindow},
    {"LED Type Check and Evaluation", always, ledTypeCheckAndEvaluation},
};

// --- Zoom handler -------------------------------------------------------------------------------

bool zoomInValidation(MenuItem& item) {
    const short state = boardview::getNowDZoom2();
    // -1 means that the zoom is not available. 0 and the other values tell whether it is on.
    if (state == -1) return false;
    item.state = state != 0 ? 1 : 0;
    return true;
}
void zoomIn(MenuItem&) {
    boardview::ffDZoom2();
    boardview::changeAllAZoomUnZoomObj();
}
void hideZoomed(MenuItem& item) {
    // Works as a switch on the number of objects hidden now: if there are any they are shown
    // again, else the zoomed ones are hidden. The zoom changes only if that hid at least one. The
    // mark is set here because the row's validation does not touch it. hideUnzoomed() mirrors this
    // with the opposite zoom.
    if (boardview::GetHidZoomObjs() > 0) {
        boardview::HideZoomObj(0);
        item.state = 0;
    } else {
        if (boardview::HideZoomObj(1) > 0) boardview::DZoom2(0);
        item.state = 1;
    }
    updateMap();
}
void hideUnzoomed(MenuItem& item) {
    if (boardview::GetHidUnZoomObjs() > 0) {
        boardview::HideUnZoomObj(0);
        item.state = 0;
    } else {
        if (boardview::HideUnZoomObj(1) > 0) boardview::DZoom2(1);
        item.state = 1;
    }
    updateMap();
}
bool flipZoomValidation(MenuItem&) {
    OBJ** o = selected();
    if (o == nullptr) return false;
    const SInt16 kind = kindOf(o);
    if (kind == kKindEP || hasPackEditMark(o) || kind == kKindPACK || groupOf(o) != 0 ||
        keepsZoomAttribute(kind))
        return false;
    // Turning the zoom off needs no room, and neither does a view other than the virtual one. Only
    // an unzoomed object in the virtual view must pass the size test below.
    if (gWorld != gVDWorld || (flagsOf(o) & kObjFlagZoomed) != 0) return true;
    Rect frame{};
    boardview::GetInTvObjeFrame(o, &frame, 0);
    Rect inner = tvRect;
    InsetRect12(&inner);
    // The edges count as inside: a frame that ends exactly on the inset rectangle still fits. The
    // inset is applied to a copy, so tvRect keeps its size.
    return frame.left >= inner.left && frame.top >= inner.top && frame.right <= inner.right &&
           frame.bottom <= inner.bottom;
}
void flipZoom(MenuItem&) {
    if (boardview::FlipZoomAtt()) markModified();
}

constexpr MenuCommandRow kZoomRows[] = {
    {"Zoom In", zoomInValidation, zoomIn},
    {"Hide Zoomed-in Objects", always, hideZoomed},
    {"Hide Unzoomed Objects", always, hideUnzoomed},
    {"Flip Zoom/Unzoom", flipZoomValidation, flipZoom},
};

// --- Help handler -------------------------------------------------------------------------------

void help(MenuItem&) {
    // Without a table entry this is the key itself, which is then looked up as a file name. When
    // no such file exists the message below appears.
    const std::string path = localised("HelpDocPath");
    // With an error code exists() does not throw on an unreadable path; it answers false, and the
    // user gets the message.
    std::error_code error;
    const bool opened = !path.empty() && std::filesystem::exists(path, error) &&
                        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    if (opened) return;
    Str255 text;
    q7n::toPascal(localised("Help documentation can't be found."), text);
    doError2_vuzo(text);
}
void engineerMenu(MenuItem&) {
    MainMenus& menus = mainMenus();
    // The edit items work as standard edit actions while the engineer menu runs, so that its text
    // fields can use them, and go back to the dispatcher afterwards. The second call has to follow
    // on every way out, or the edit items would no longer reach the objects.
    menus.pop_defaultEditItem();
    EngineerMenuAction();
    menus.set_Q7NEditItem();
}

constexpr MenuCommandRow kHelpRows[] = {
    {"Q7N Help", always, help},
    {"Engineer Menu", always, engineerMenu},
};

// --- Second menu bar ----------------------------------------------------------------------------

void returnToMainView(MenuItem&) {
    SwitchSide();
}
void setFilter(MenuItem&) {
    // A non-zero answer means that stamps were changed; a call that changes nothing leaves the
    // program unmodified.
    if (changeAllStampFilter(selected()) != 0) markModified();
}

constexpr MenuCommandRow kFile2Rows[] = {
    {"Return to main view", always, returnToMainView},
    {"Set Filter", anySelection, setFilter},
};

// The position is the handler number that the functions at the end pass to runTable(), so the
// order here and the numbers there must change together. The ninth table is empty.
constexpr std::array<std::span<const MenuCommandRow>, 9> kTables = {
    std::span<const MenuCommandRow>(kFileRows),
    std::span<const MenuCommandRow>(kEditRows),
    std::span<const MenuCommandRow>(kSettingRows),
    std::span<const MenuCommandRow>(kStampRows),
    std::span<const MenuCommandRow>(kWindowRows),
    std::span<const MenuCommandRow>(kZoomRows),
    std::span<const MenuCommandRow>(kHelpRows),
    std::span<const MenuCommandRow>(kFile2Rows),
    std::span<const MenuCommandRow>(),
};

// Finds the row by the item's represented title and either validates or performs it. While
// validating, false can mean a disabled item as well as an unknown title. The handler number is
// not checked here, unlike in menuCommandTable().
bool runTable(int handler, MenuItem& item) {
    if (!item.represented) return false;
    for (const MenuCommandRow& row : kTables[std::size_t(handler)]) {
        if (*item.represented != row.title) continue;
        // A row without a validation counts as enabled.
        if (validating()) return row.validate == nullptr || row.validate(item);
        row.action(item);
        return !row.actionAnswersFalse;
    }
    return false;
}

} // namespace

bool fileMenuAction(MenuItem& item) {
    return runTable(0, item);
}
bool editMenuAction(MenuItem& item) {
    return runTable(1, item);
}
bool settingMenuAction(MenuItem& item) {
    return runTable(2, item);
}
bool stampMenuAction(MenuItem& item) {
    return runTable(3, item);
}
bool windowMenuAction(MenuItem& item) {
    return runTable(4, item);
}
bool zoomMenuAction(MenuItem& item) {
    return runTable(5, item);
}
bool helpMenuAction(MenuItem& item) {
    return runTable(6, item);
}
bool fileMenuAction2(MenuItem& item) {
    return runTable(7, item);
}
// Its table is empty, so this answers false for whatever item it gets. "Set Filter" of the second
// menu bar is found by fileMenuAction2().
bool editMenuAction2(MenuItem& item) {
    return runTable(8, item);
}

std::span<const MenuCommandRow> menuCommandTable(int handler) {
    // A number outside 0 to 8 gives an empty span, just as handler 8 does, so a caller can loop
    // over the result without a test of its own.
    if (handler < 0 || handler >= int(kTables.size())) return {};
    return kTables[std::size_t(handler)];
}

} // namespace q7n::app
