// Quitting: the questions before it, the companion links and the lights at its start, and the
// disposal of everything at its end, each in the order the machine relies on.
#include "app/quit.h"

#include <cstring>

#include "app/lamps.h"
#include "app/main_window_controller.h"
#include "app/start_up.h"
#include "app/unbuilt_port.h"
#include "camera/live_capture.h"
#include "checks/color/replace_colour_edit.h"
#include "checks/learndiff/hist_board.h"
#include "checks/matching/ocr_client.h"
#include "checks/measure/angle_link.h"
#include "checks/measure/area_check.h"
#include "checks/measure/area_display.h"
#include "checks/measure/area_editor_bag.h"
#include "checks/measure/area_rendering.h"
#include "database/db_service.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/global_view_port.h"
#include "editor/globalview/hd_image.h"
#include "editor/globalview/panels/global_view_flow.h"
#include "editor/globalview/vr_screen.h"
#include "editor/params/panels/edit_filter.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "files/file_hooks.h"
#include "files/program_file.h"
#include "files/program_list.h"
#include "files/program_save.h"
#include "imaging/cache/sleep_queue.h"
#include "imaging/tasks/mp_tasks.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_arming.h"
#include "machine/controller_tools.h"
#include "machine/line_links.h"
#include "machine/modem_line.h"
#include "machine/roll_printer.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/settings/preference_files.h"
#include "model/settings/sys_config.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/log/message_strings.h"
#include "platform/services/machine_info.h"
#include "platform/system/alert_hook.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/dialog_items.h"
#include "review/links/barcode_link.h"
#include "review/message_port.h"
#include "ui/main_window.h"

namespace q7n::app {

namespace {

// The save question's answers.
constexpr short kAnswerSave = 1;
constexpr short kAnswerDiscard = 2;
constexpr short kAnswerCancel = 3;
// Remote-control packet that tells the partner this machine quits.
constexpr UInt16 kPartnerQuitPacket = 0xFFFF;

// Saves the program into its current file, with the program list set aside meanwhile; on success
// the file's entry leaves the list.
Boolean saveBeforeQuit() {
    files::ProgList* list = gProgList;
    gProgList = nullptr;
    UInt8 saved = doSave(gMainWin, &gFs);
    gProgList = list;
    if (saved == 0) return false;
    CutProgNode(&gFs);
    return true;
}

} // namespace

Boolean preQuitProgram(SInt16 code) {
    if (gEditMode == 1 && globalview::EscapeEuroStampList() == nullptr) {
        PascalString text("Cannot be quiting in the current situation");
        doStopAlert2(text.p());
        return false;
    }
    const Boolean partnerShutDown = linePort().RemoteControlReceiver_Shutdown();
    if (upeddata != 0 || upedconfig != 0) {
        if (partnerShutDown) return saveBeforeQuit();
        // The question names shutting down only for code 2; every other code asks about quitting.
        switch (saveOr_Caution(code == 2 ? 2 : 3)) {
        case kAnswerCancel:
            return false;
        case kAnswerDiscard:
            upeddata = 0;
            upedconfig = 0;
            UpdateProg(&gFs);
            return true;
        case kAnswerSave:
            return saveBeforeQuit();
        default:
            return true;
        }
    }
    if (code == 2 && !partnerShutDown) {
        unsigned char question[256];
        std::memcpy(question, getPStrings(129, 18), sizeof question);
        unsigned char empty[1] = {0};
        return doCaution2(question, empty) == 1;
    }
    return true;
}

void QuitProgram(SInt16 code) {
    if (isRoboType()) serviceToolsPort().Quit_Robot();
    auto& line = linePort();
    if (gIsDoubleSideModel != 0 && machine::lineLinks().remoteControlConnected)
        line.RemoteControl_SendPacketNoWait(kPartnerQuitPacket, code == 2 ? 4 : 2, nullptr, 0);

    serviceToolsPort().closeSupervisorWindow();
    review::close_iq7n();
    matching::closeOCRApp();
    line.BTQ_terminateBTQServer();
    line.NeximInterface_closeInterface();
    ::Send_Angle_Measure_WindowOrder(-1);
    globalview::globalViewPort().CloseOverLayWinQ7N();
    removeRobotParam();
    // The companions are told; nothing of theirs is taken any more.
    review::closeMessagePort();

    gQuit = code;
    lightsAtQuit();
}

void exitAppl() {
    // 1. The stamp palette and the main window's object.
    disposeStampPallet_();
    delete gMainWindowClass;
    gMainWindowClass = nullptr;

    // 2. Editors, windows and analyses.
    color::CloseReplaceColorEditClass();
    globalview::globalViewPort().CloseOverLayWinQ7N();
    params::EditFilter_Close(0);
    ::ClearBigGVWD();
    closeGlobalDp();
    learndiff::clear_HistDeAnalyze();
    serviceToolsPort().disposeBlockBarCodeNumber();
    serviceToolsPort().DisposeHourMeterWindow();
    RemoveSleepQ();

    // 3.
    ::DisposeVRWorlds();
    q7n::measure::areaEditorHooks().DisposeAreaMeasureClass();

    // 4.
    doSavePrefer();

    // 5. The lists, the LAN link, the objects and the paste buffer.
    DisposeProgListClass();
    DisposeRecentListClass();
    inspection::linePort().RemoveLAN();
    boardview::clearAllObj();
    clearPasteObj();

    // 6. Ports, the video path, the difference cells and the area-measure worlds.
    CloseModemPort();
    ::closePrinterPort();
    doCloseRecode();
    disposeDCell();
    DisposeAreaMeasureWorlds();
    disposeAreaCheckState();

    // 7.
    if (getUserLevel() == 1) showMenuBar();

    // 8. The screen as it was before the first change.
    if (gOSVersion >= 0x1071) {
        setScreenMode_107(-1);
    } else {
        GDHandle device = QDGetGDevice();
        if (device != nullptr && *device != nullptr && (*device)->gdPMap != nullptr &&
            *(*device)->gdPMap != nullptr && (*(*device)->gdPMap)->pixelSize != gLastDepth)
            QDSetDepth(device, gLastDepth, 0, 0);
    }

    // 9. The stamp database's workers end before the shared memory and the pool go.
    DB_QuitWorkers();
    shellSystem().cleanSharedMemory();
    StopMPTasks();

    // 10.
    char processName[256] = {};
    GetApplicationDisplayName(processName, sizeof processName);
    DebugPrintfWithTime("%s exitAppl(%d)", processName, int(gQuit));

    // 11.
    if (gQuit == 2) doShutDown();
}

} // namespace q7n::app
