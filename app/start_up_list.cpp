#include "app/start_up_list.h"

#include "app/drag_overlay.h"
#include "app/inspection_info.h"
#include "app/main_window_functions.h"
#include "app/menu_handlers.h"
#include "app/ports_auto_deal.h"
#include "app/ports_board_map.h"
#include "app/ports_boardview.h"
#include "app/ports_camera.h"
#include "app/ports_chip.h"
#include "app/ports_color.h"
#include "app/ports_extra_part.h"
#include "app/ports_hist_board.h"
#include "app/ports_ic.h"
#include "app/ports_inspection.h"
#include "app/ports_learndiff.h"
#include "app/ports_led.h"
#include "app/ports_machine.h"
#include "app/ports_measure.h"
#include "app/ports_object_editors.h"
#include "app/ports_ocr.h"
#include "app/ports_periphery_fills.h"
#include "app/ports_run.h"
#include "app/ports_run_shell.h"
#include "app/ports_stamp_palette_commands.h"
#include "app/ports_stampkinds.h"
#include "app/ports_teach.h"
#include "app/program_commands.h"
#include "app/start_up_areas.h"
#include "calibration/calibration_registration.h"
#include "calibration/panels/calibration_panels_registration.h"
#include "camera/camera_registration.h"
#include "checks/chip/panels/chip_panels_registration.h"
#include "checks/color/panels/color_panels_registration.h"
#include "checks/color/pool_jobs.h"
#include "checks/learndiff/learndiff_update.h"
#include "checks/learndiff/panels/hist_editor_window.h"
#include "checks/learndiff/panels/learndiff_panels_registration.h"
#include "checks/led/led_registration.h"
#include "checks/led/panels/led_panels_registration.h"
#include "checks/measure/measure_registration.h"
#include "checks/measure/panels/measure_panels_registration.h"
#include "checks/stampkinds/ic_body_ports.h"
#include "checks/stampkinds/panels/stampkinds_panels_registration.h"
#include "database/db_service.h"
#include "database/panels/client_panel.h"
#include "editor/boardview/boardview_registration.h"
#include "editor/boardview/panels/boardview_panels_registration.h"
#include "editor/globalview/panels/globalview_panels_registration.h"
#include "editor/params/panels/params_panels_registration.h"
#include "editor/params/params_registration.h"
#include "editor/tools/edit/edit_registration.h"
#include "editor/tools/panels/dup_panels.h"
#include "editor/tools/panels/find_limit_edit_vuzo.h"
#include "editor/tools/panels/hs_input_name.h"
#include "editor/tools/panels/marker_setting_panel.h"
#include "editor/tools/panels/my_config_panel.h"
#include "editor/tools/panels/optimize_block.h"
#include "editor/tools/panels/palette_drag_window.h"
#include "files/stamp_reference_registration.h"
#include "imaging/quartz/port_painter.h"
#include "inspection/check_one.h"
#include "inspection/run/check_obj_one.h"
#include "line/line_registration.h"
#include "machine/machine_registration.h"
#include "machine/panels/panels.h"
#include "model/settings/block_finding_prefs.h"
#include "review/links/links_registration.h"
#include "service/print_manager.h"
#include "teach/panels/teach_panels_registration.h"
#include "teach/teach_registration.h"

namespace q7n::app {

// Each area's registrations live in its own file (app/ports_<area>.cpp, app/start_up_<area>.cpp);
// this is only their order. A later registration replaces what an earlier one gave the same slot.
void registerStartUp() {
    registerMatchingStartUp();
    camera::registerPoolJobs();
    color::registerPoolJobs();
    learndiff::registerPoolJobs();
    // The model's pack judgement checks each child with the run's per-object check.
    inspection::registerPackChecks();
    inspection::registerObjectChecks();
    registerJudgementStartUp();
    // Contexts over ports and the painters that let the newer views' routines draw into them.
    quartz::registerQuartz();
    // The Print Manager behind the toolbox's print wrappers (no window needed).
    service::registerPrintManager();
    // Services of the subsystems to the shell and the toolkit.
    machine::registerServices();
    registerMachinePorts();
    machine::registerMachinePanels();
    camera::registerServices();
    registerCameraPorts();
    calibration::registerCalibration();
    calibration::registerCalibrationPanels();
    registerUpDownCamera();
    registerDrawPassState();
    registerLotControlStartUp();
    led::registerLedCheck();
    registerLedPorts();
    boardview::registerServices();
    registerBoardviewPorts();
    registerPeripheryFills();
    registerRunShellPorts();
    registerRefinding();
    registerDragOverlay();
    registerResultTexts();
    registerMainWindowStartUp();
    // The editing tools: borrowed stamp pictures for the object store, the stamp code and the
    // program load.
    files::registerStampReferencePictures();
    // The stamp palette's list names and the stamp search table.
    edit::registerStampPaletteList();
    registerStampPaletteCommandPorts();
    // The automatic cell arrangement's menu reset.
    registerAutoDealPorts();
    // The overlay that shows a drag from the stamp palette.
    edit::registerPaletteDragWindow();
    // The block renumbering window of the board view's block editing.
    edit::registerOptimizeBlockWindow();
    // The marker setting panel of the board view's marker objects and of the marker adjustments.
    edit::registerMarkerSettingPanel();
    // The configuration options panel of the configuration command.
    edit::registerMyConfigPanel();
    // The array and cell duplicate panels of the program model's copy commands.
    edit::registerDupPanels();
    // The filter editor's search-limit sheet.
    edit::registerFindLimitEdit();
    registerPaletteDragMainWindow();
    // The stamp-name sheet of new and renamed stamps, and its name check for the chip editor.
    edit::registerStampNameSheet();
    // Teaching: the stamp candidates of a new object and the new stamp from a board selection.
    params::registerFilterParams();
    params::registerFilterEditorPanels();
    globalview::registerGlobalViewPanels();
    teach::registerTeach();
    registerTeachPorts();
    // The editors the board view opens for an object by its kind.
    registerObjectEditors();
    teach::registerTeachPanels();
    registerInspectionRunServices();
    registerInspectionPorts();
    // The review server's LAN link and the remote-control entry points answer the run, the code
    // reading, the loader, the alerts and the lot control.
    line::registerLine();
    // The barcode process and packing applications answer the message hub and the code reading.
    review::registerLinks();
    registerChipRecordPorts();
    registerChipCheckPorts();
    chip::registerChipPanels();
    color::registerColorPanels();
    stampkinds::registerStampKindPanels();
    registerColorCheckPorts();
    registerLearnDiffPorts();
    registerExtraPartPorts();
    registerHistBoardPorts();
    learndiff::registerLearnDiffPanels();
    learndiff::registerHistEditor();
    boardview::registerBoardViewPanels();
    registerStampKindCheckPorts();
    measure::registerMeasureChecks();
    measure::registerMeasurePanels();
    led::registerLedPanels();
    registerMeasurePorts();
    registerMapSetPorts();
    registerCellRecordPorts();
    registerVirtualCameraPort();
    registerGlobalViewPorts();
    registerHdImagePorts();
    registerProgramFolderPorts();
    registerScreenToolPorts();
    stampkinds::registerICBodyPorts();
    registerICDrawingPorts();
    registerICStorePorts();
    registerOCRCheckPorts();
    registerOCRTextPorts();
    registerOCREditorPorts();
    registerOCRTextInputPorts();
    registerEndOfBoard();
    registerInspectionInfo();
    registerRunPorts();
    registerIdleStep();
    registerPackServices();
    registerStampIdentity();
    database::registerStampDatabase();
    database::registerStampDatabasePanels();
    registerRecentFiles();
    registerKeptPrograms();
    registerBarcodeInput();
    registerCellListServices();
    registerAlertServices();
    registerEventDispatch();
    registerWindowGlue();
    registerTableWindows();
    registerTextWindows();
    registerPictureWorldServices();
    registerLightingWindows();
    registerCommandRow();
    registerProgramCommands();
    // The block finders' limits live in the preference record.
    model::registerBlockFindingSettings();
    registerImagingServices();
    registerDrawTools();
    registerImageDebugServices();
    registerPastePatternAndBinarise();
    registerMarkingServices();
    registerStampCursor();
    registerBoardSizeStartUp();
    registerVariationCommands();
    registerStampListStartUp();
    registerUpperAnswersStartUp();
    registerModelVariations();
}

} // namespace q7n::app
