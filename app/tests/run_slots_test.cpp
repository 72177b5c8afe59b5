// The slots of the inspection run, the checks and the camera as the running application leaves
// them: started by the application's own registration (the start-up list, the window toolkit and
// the main window), every slot of these bags that stays unset is named below with the reason it
// may stay so. A slot that falls back to a placeholder answer although its owner is built, or
// reads the preference record, the configuration or a lower layer, fails here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_delegate.h"
#include "app/command_row.h"
#include "app/main_window_controller.h"
#include "app/start_up.h"
#include "app/start_up_list.h"
#include "app/tests/qt_application.h"
#include "app/tests/started_application_fixture.h"
#include "app/unbuilt_port.h"
#include "camera/camera_hooks.h"
#include "camera/doal_window.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/z_focus.h"
#include "checks/chip/chip_drawing.h"
#include "checks/chip/chip_hooks.h"
#include "checks/chip/chip_record.h"
#include "checks/chip/ic_body_hooks.h"
#include "checks/chip/ic_type_store.h"
#include "checks/chip/panels/chip_parts.h"
#include "checks/chip/panels/chip_parts_ports.h"
#include "checks/chip/panels/pick_up_lead.h"
#include "checks/color/panels/replace_colour_window.h"
#include "checks/color/replace_colour_edit.h"
#include "checks/color/solder_bridge.h"
#include "checks/led/led_port.h"
#include "checks/led/lot_hooks.h"
#include "checks/matching/barcode_gray_editor.h"
#include "checks/matching/panels/barcode_gray_panel.h"
#include "checks/measure/angle_link.h"
#include "checks/measure/area_check.h"
#include "checks/measure/solder_ball_check.h"
#include "checks/stampkinds/doughnut_check.h"
#include "checks/stampkinds/path_check.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/marker_edit.h"
#include "editor/boardview/nc_placement.h"
#include "editor/boardview/position_export.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/view_hooks.h"
#include "editor/boardview/view_navigation.h"
#include "files/file_hooks.h"
#include "files/program_file.h"
#include "imaging/cache/sleep_queue.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/mp_tasks.h"
#include "inspection/board_view_port.h"
#include "inspection/judge/code_reading.h"
#include "inspection/judge/dispatch.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/markers/position_aid.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/marking/recheck_hooks.h"
#include "inspection/results/result_hooks.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/cell_order.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run/first_object.h"
#include "inspection/run/run_arming.h"
#include "inspection/run_results.h"
#include "inspection/shell_port.h"
#include "inspection/view_zoom.h"
#include "machine/bad_mark_set.h"
#include "machine/calibration_port.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/marker_services.h"
#include "machine/mmcb_panel.h"
#include "machine/pen_lift_up_stroke.h"
#include "machine/robo_mk_edit.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/settings_hooks.h"
#include "model/shell_state.h"
#include "model/turns/turn_hooks.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/view_ports.h"
#include "platform/system/hook_registry.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_services.h"
#include "review/message_port.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"
#include "ui/shell_port.h"

namespace q7n::test {
namespace {

using SlotList = std::map<std::string, std::set<std::string>, std::less<>>;

// Seams whose default is the owner's own function, in the caller's layer or below.
const SlotList kRealFunctionSeams = {
    // The review editor's declared functions (the editor itself is not built yet).
    {"inspection.marking", {"openReviewEditor", "reviewCommand"}},
};

// "Not configured" answers of subsystems not built yet.
const SlotList kNotBuiltYet = {
    // The channel-pick window.
    {"camera.liveOverlays", {"redFrameIsPrimary"}},
    // The NG kind table of the review subsystem, whose names the histogram extra settings list.
    {"checks.learndiff.histExtra", {"GetInspectKind"}},
    // The editing tools' stamp-name sheet that names the chip editor's golden stamp.
    // The stamp snapping settings window.
    {"matching.shell", {"Open_SetNewton"}},
    // The editors, the line and server links, the roll printer's barcodes, the A/B continuous check,
    // the angle measure, the stereo, solder-ball and DLS checks and the side camera.
    {"inspection.arming",
     {"BTQ_resetRequest", "BarcodeReading_CheckBarcode", "dovaInlineBarcodeInquiry", "xml_read_autostart",
      "clearLastBarcodeNumber", "blockBarcode", "multiBarcodeCount"}},
    // The decoders, the review server, the line links and the roll printer's barcode store.
    {"inspection.codeReading",
     {"getMESEnable", "getMESMode", "checkTORVA", "setMESMode", "checkMES", "SetTorvaOrderID",
      "clearRollPrinterBarCodeNumberLast", "sendCodePicture", "SendJPEG32", "DOVA_InquirySerialCode",
      "hasITac", "machineIN"}},
    // The review server and the false-NG window.
    {"inspection.endOfBoard", {"SendImageBuffer", "Draw_FalseNG_final"}},
    // The global display.
    {"inspection.markerSearch", {"hideForMarkerCaution"}},
    // The marking settings panel (no record offsets are known for its options), the loader
    // panel's demonstration mode and the 3D review view.
    {"inspection.marking", {"options", "set3DReturnPoint", "open3DReviewView", "close3DReviewView"}},
    // The review subsystem's verification and group-judgement windows, the 3D view, the
    // LAN link and the remote-control partner, the customer's password, the review settings
    // window, the overlay review application and the check of Good with the picture.
    {"inspection.reviewEditor",
     {"drawVerificationWindow", "allowsGoodClick",    "openGroupJudge",      "groupJudgeObject",
      "groupJudgeRecord",       "groupJudgeComplete", "groupJudgeClick",     "view3DOpen",
      "switch3DView",           "lanReconnectLit",    "sendPicture",         "remoteControlKey",
      "tellRemotePartner",      "autoTraceOn",        "goodPasswordRefused", "openReviewSettings",
      "reviewOverlayMessage",   "recoveryKey",        "clearRecovery",       "reviewCancelled",
      "recheckForGood",         "copyPicturesToStamp"}},
    // The comment list, the board view's picture strip and the review side.
    {"inspection.results", {"GetInspectCommnet"}},
    // The review server, the partner machine, the world-list editor and the NG list view.
    {"inspection.runResults",
     {"eraseImageBuffer", "canFlushWorldListEdit", "FlushWorldListEdit", "overlayMessage",
      "ngListViewTakeKey"}},
    // The line and remote-control links and the NG cell list editor.
    {"inspection.run.line",
     {"BTQ_TCPInspectionEnd", "BTQ_receiveInspectionResult", "BTQ_sendInspectionResult",
      "BarcodeReading_Reset", "SendGWorld", "SetNewNGCellList", "SetWorldListOK", "isWorldListEdit",
      "isWorldListEditEmpty", "xml_write_autostart"}},
    // The NG review companion, the overlay window and the review server.
    {"inspection.run.review",
     {"SendMessagePort_PCBDatas", "pushFlags", "writeImageBuffer", "writeNGCellImage"}},
    // The printouts, the past records and the hour meter.
    {"inspection.run.serviceTools",
     {"GetRollPrinterBarCodeSheetStr", "clearRollPrinterBarCodeSheetStr", "doPrintSerialCode",
      "doPrintToRollPaper", "hasUSBminPrinter", "reWriteOKPast"}},
    // The editors without a window in this system: the 3D setting window, the angled-camera stamp
    // window and the 3D cell aid's image level.
    {"editor.objectEditors",
     {"open3DSettingWindow", "Open_view45Stamp_Win", "SreteoMatchingCellAid_CheckImageLevel"}},
    // The OCR check's questions to the run: the print-out's barcode store (printing, not built) and
    // its picture for the review server (the review-server link, not built).
    {"matching.ocrRun",
     {"OCR_GetRollPrinterBarCodeNumberLast", "OCR_SetRollPrinterBarCodeNumberLast",
      "OCR_GetRollPrinterBarCodeSheetStr", "OCR_SetRollPrinterBarCodeSheetStr", "OCR_SendJPEG32"}},
};

// Owners that are built but not wired yet: the lighting choice at eject, whose source is not
// known; the click poll of analysis mode, which needs the main window's mouse.
const SlotList kNotWiredYet = {
    // Nothing says where the white LED is left on at the eject.
    {"inspection.arming", {"whiteLedOffAtEject"}},
};

bool isRunBag(std::string_view bag) {
    for (std::string_view prefix :
         {"inspection.", "checks.", "camera.", "matching.", "color.", "editor.objectEditors"})
        if (bag.starts_with(prefix)) return true;
    return false;
}

bool listed(const SlotList& list, const std::string& bag, const std::string& slot) {
    const auto it = list.find(bag);
    return it != list.end() && it->second.count(slot) != 0;
}

// The lists above, each of which names slots that stay unset in the running application.
const std::vector<const SlotList*> kUnsetLists = {&kRealFunctionSeams, &kNotBuiltYet, &kNotWiredYet};

// The entries of lists that no longer hold in the program as it stands: "listed but filled: b.s"
// for a slot an owner now fills, "listed but unknown: b.s" for a name its bag does not have (the
// slot was renamed or removed).
std::vector<std::string> staleEntries(const std::vector<const SlotList*>& lists) {
    const std::vector<std::string> unset = hooks::unsetHookSlots(), filled = hooks::filledHookSlots();
    const std::set<std::string, std::less<>> unsetSet(unset.begin(), unset.end()),
        filledSet(filled.begin(), filled.end());
    std::vector<std::string> stale;
    for (const SlotList* list : lists)
        for (const auto& [bag, names] : *list)
            for (const std::string& slot : names) {
                const std::string name = bag + "." + slot;
                if (filledSet.count(name) != 0)
                    stale.push_back("listed but filled: " + name);
                else if (unsetSet.count(name) == 0)
                    stale.push_back("listed but unknown: " + name);
            }
    return stale;
}

// A bag of the check's own: one slot a list names, filled inside the test and put back after it.
struct ListedSampleHooks {
    static constexpr const char* kHookBag = "test.listedSample";
    hooks::Slot<void()> notBuilt{"notBuilt", [] {}};
};

TEST(UnsetSlotLists, AListedSlotThatAnOwnerFillsOrNoBagHasIsReported) {
    hooks::Hooks<ListedSampleHooks>::Scoped scope;
    const SlotList list = {{"test.listedSample", {"notBuilt"}}};
    EXPECT_TRUE(staleEntries({&list}).empty());
    hooks::Hooks<ListedSampleHooks>::get().notBuilt = [] {};
    EXPECT_EQ(staleEntries({&list}),
              std::vector<std::string>{"listed but filled: test.listedSample.notBuilt"});
    const SlotList renamed = {{"test.listedSample", {"notBuiltAnyMore"}}};
    EXPECT_EQ(staleEntries({&renamed}),
              std::vector<std::string>{"listed but unknown: test.listedSample.notBuiltAnyMore"});
}

// The application before its first board.
class RunSlots : public StartedApplicationTest {
protected:
    void SetUp() override {
        StartedApplicationTest::SetUp();
        // A bag that no owner fills is made by its first caller; the first solder-ball check of a
        // run makes this one, so the lists are checked against it whichever test ran before.
        measure::solderBallHooks();
    }
    ScopedValue<SInt32> doubleSided_{gIsDoubleSideModel, 0};
};

TEST_F(RunSlots, EveryUnsetSlotOfTheRunsBagsIsASeamOrASubsystemNotBuilt) {
    std::vector<std::string> unexpected;
    for (const std::string& name : hooks::unsetHookSlots()) {
        // Bag names hold dots of their own; slot names hold none.
        const std::size_t dot = name.rfind('.');
        const std::string bag = name.substr(0, dot), slot = name.substr(dot + 1);
        if (!isRunBag(bag)) continue;
        if (listed(kRealFunctionSeams, bag, slot) || listed(kNotBuiltYet, bag, slot) ||
            listed(kNotWiredYet, bag, slot))
            continue;
        unexpected.push_back(name);
    }
    EXPECT_TRUE(unexpected.empty()) << "unset without a reason: " << ::testing::PrintToString(unexpected);
}

// And the other way: a slot listed as a seam, not built or not wired is still unset once the
// application has started, so that an entry goes when its reason does.
TEST_F(RunSlots, EveryListedSlotIsStillUnset) {
    const std::vector<std::string> stale = staleEntries(kUnsetLists);
    EXPECT_TRUE(stale.empty()) << ::testing::PrintToString(stale);
}

// The day the eject leaves the white LED on by a known rule, the entry that says it does not is
// caught.
TEST_F(RunSlots, AListedSlotThatTheApplicationFillsIsListedButFilled) {
    hooks::Hooks<inspection::ArmingHooks>::Scoped arming;
    inspection::armingHooks().whiteLedOffAtEject = [] { return true; };
    EXPECT_EQ(staleEntries(kUnsetLists),
              std::vector<std::string>{"listed but filled: inspection.arming.whiteLedOffAtEject"});
}

// The temporary camera and lighting sets answer the machine's events, the board view and the
// settings outside the run's bags.
TEST_F(RunSlots, TheCalibrationAnswersTheMachineTheBoardViewAndTheSettings) {
    auto& events = hooks::Hooks<machine::MachineEventHooks>::get();
    const std::vector<const hooks::SlotBase*> filled = {
        &events.GetUserTempGainNumber,
        &events.SetUserTempGainNumber,
        &events.SetTempCalibrate,
        &machine::calibrationPort().ResetTempCalibrate,
        &boardview::cellHooks().isTempCalibEdit,
        &boardview::pictureHooks().lightingSetUsesDOAL,
        &hooks::Hooks<model::SettingsHooks>::get().initFWTempCalibrate,
    };
    for (const hooks::SlotBase* slot : filled) EXPECT_TRUE(slot->isSet()) << slot->name();
}

// The slots whose owners are above their callers, filled by the application.
TEST_F(RunSlots, TheApplicationFillsTheSlotsItsWindowsAndTheRunAnswer) {
    auto& arming = inspection::armingHooks();
    auto& counts = inspection::boardCountHooks();
    auto& end = inspection::endOfBoardHooks();
    auto& code = inspection::codeReadingHooks();
    const std::vector<const hooks::SlotBase*> filled = {
        // NC placement: the run's entry into it, and its state, toolbar and copy-stamp button in
        // the main window.
        &inspection::boardViewPort().doDcideNCRect,
        &boardview::ncModeHooks().SetMainMode,
        &boardview::ncModeHooks().ncTeachObject,
        &boardview::ncModeHooks().setNcTeachObject,
        &boardview::ncModeHooks().trackButton,
        &boardview::ncModeHooks().changeToTool,
        &boardview::ncModeHooks().copyStampButton,
        &boardview::ncModeHooks().setCopyStampButton,
        &camera::boardPositionHooks().unAidPosition,
        &camera::zFocusHooks().gNowScreenPoint,
        &led::lotControlHooks().invalgMainRect,
        // The LED check's overlay over the live view.
        &led::ledPort().Overlay_message,
        &counts.SwitchSide,
        &counts.lightRunButton,
        &end.invalidatePreview,
        &inspection::firstObjectHooks().showSideButton,
        &arming.unlightEjectButton,
        &arming.lightCommandButton,
        &arming.runButtonTimer,
        &code.analysisOrRecheck,
        &code.isTorva,
        &marking::markingHooks().machineButton,
        &inspection::shellPort().pauseButtonOn,
        &inspection::shellPort().showBoardEnd,
        &inspection::shellPort().preViewPicWdPic,
        // The board view's picture strip in the review images.
        &inspection::resultHooks().preViewPicDrawAll,
        &hooks::Hooks<camera::LiveOverlayHooks>::get().frameInBoard,
        &hooks::Hooks<camera::LiveOverlayHooks>::get().frameBlended,
        // The grabber's settings dialog over the digitiser's picture controls.
        &hooks::Hooks<camera::LiveViewHooks>::get().videoSettingsDialog,
        // The marker setting panel and the configuration options panel of the editing tools.
        &boardview::markerSettingPort().MarkerSettingVuzo,
        &boardview::markerSettingPort().CloseMarkerEditVuzo,
        &boardview::markerSettingPort().MarkerEditResizeMarkerVuzo,
        &boardview::markerSettingPort().DisableCenteringVuzo,
        &machine::roboMKEditHooks().isOpenedMarkerEditVuzo,
        &hooks::Hooks<model::SettingsHooks>::get().openConfigPanel,
        // The block markers that follow their objects through the model's edits.
        &model::dupHooks().updateMarkerPosition,
        &model::dupHooks().disposeMarker,
        &model::turnHooks().resizeMarker,
        // The IC type store's progress bar on the main window.
        &chip::icStoreHooks().showICStoreProgress,
        &chip::icStoreHooks().setICStoreProgress,
        &chip::icStoreHooks().removeICStoreProgress,
        // The solder-bridge check's result message and the place of its drawn result.
        &color::solderBridgeHooks().SolderBridge_setUniInspectionResultMessage,
        &color::solderBridgeHooks().SolderBridge_RectToViewRect,
        // The Doughnut check's overlay.
        &stampkinds::doughnutHooks().openOverLayTVWin,
        &stampkinds::doughnutHooks().drawOverLayTVWin,
        &stampkinds::doughnutHooks().overLayTVWinShown,
        &stampkinds::doughnutHooks().hideOverLayTVWin,
        &inspection::shellPort().overlayTVWindowShown,
        &inspection::shellPort().hideOverlayTVWindow,
        // The path check that judges the IC body traps.
        &chip::icBodyHooks().PathCheck,
        // The reset of a passed object's area result, and the overlay of the checks outside a run
        // that the next live refresh closes.
        &hooks::Hooks<camera::LiveViewHooks>::get().ifNeedCloseOverlayWindow,
        &measure::areaCheckHooks().openOverlayWindow,
        &measure::areaCheckHooks().closeOverlayWindow,
        &measure::areaCheckHooks().paintOverlayRegion,
        // The angle-measurement program: its replies on the system's port and the main window
        // brought back after starting it.
        &review::messageHubHooks().angleAction,
        &measure::angleLinkHooks().mySetFrontProcess,
        // The board view's idle cursor: the tool's job cursor, the cell map and its zoom item.
        &boardview::navigationHooks().setJobCus,
        &boardview::navigationHooks().cellMapRect,
        &boardview::navigationHooks().cellEditHiliteItem,
        // The DOAL window's picture saved to the desktop, and the program folders after a save.
        &hooks::Hooks<camera::DOALWindowHooks>::get().SaveGWorldImage,
        &hooks::Hooks<files::WholeBoardFileHooks>::get().makeSubFolder,
        &hooks::Hooks<files::WholeBoardFileHooks>::get().makeFolderForDoubleSide,
        &hooks::Hooks<files::WholeBoardFileHooks>::get().existFileForDoubleSide,
        // The global view: its picture as the program file's store, an object's grid point, the
        // start moved with a duplicated board, the view's size, reset and copy.
        &hooks::Hooks<files::WholeBoardFileHooks>::get().newWorld,
        &hooks::Hooks<files::WholeBoardFileHooks>::get().worldData,
        &hooks::Hooks<files::WholeBoardFileHooks>::get().clearWorld,
        &hooks::Hooks<model::ObjectEditHooks>::get().globalViewPoint,
        &model::dupHooks().offsetGlobalViewStart,
        &boardview::viewHooks().getGlobalViewSize,
        &boardview::viewHooks().iniGlobalView,
        &boardview::viewHooks().copyGView,
        // The position data export's save panel, and a program fitted to the TV picture when
        // loaded.
        &boardview::positionExportHooks().getSaveOutportNCNameVuzo,
        &hooks::Hooks<files::WholeBoardFileHooks>::get().offsetForLargeScreen,
        // The board view's score texts and result frames of a judgement, the break of a check in
        // analysis by the main window's button 2, and the solder-ball check's display image.
        &inspection::boardViewPort().drawScoreText,
        &inspection::boardViewPort().frameResult,
        &inspection::boardViewPort().frameHighSpeedNG,
        &inspection::runResultHooks().analysisButtonClicked,
        &measure::solderBallHooks().showInMainWindow,
    };
    for (const hooks::SlotBase* slot : filled) EXPECT_TRUE(slot->isSet()) << slot->name();
}

// The IC type store's re-check shows its bar over the message line, inset by 2, and takes it down.
TEST_F(RunSlots, TheICTypeStoresProgressBarLiesOverTheMessageLine) {
    QWidget* window = myMainWinQ7N != nullptr ? myMainWinQ7N->window() : nullptr;
    ASSERT_NE(window, nullptr);
    auto bars = [window] { return window->findChildren<QProgressBar*>(); };
    const auto before = bars().size();
    auto& store = chip::icStoreHooks();
    store.showICStoreProgress(11);
    ASSERT_EQ(bars().size(), before + 1);
    QProgressBar* bar = nullptr;
    for (QProgressBar* b : bars())
        if (b->maximum() == 11) bar = b;
    ASSERT_NE(bar, nullptr);
    Rect line{};
    app::getButtonRect(app::kButtonMessageLine, &line);
    ASSERT_LT(line.left, line.right);
    EXPECT_EQ(bar->geometry(),
              QRect(line.left + 2, line.top + 2, line.right - line.left - 4, line.bottom - line.top - 4));
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->value(), 0);
    store.setICStoreProgress(3);
    EXPECT_EQ(bar->value(), 3);
    store.removeICStoreProgress();
    EXPECT_EQ(bars().size(), before);
    store.setICStoreProgress(4); // no bar: nothing
}

// Arming a board closes the code picture editor the operator left open, without saving it.
TEST_F(RunSlots, ArmingABoardClosesTheCodePictureEditor) {
    OBJ** o = newObj();
    (**o).kind = 205;
    obj::set<UInt16>(o, kObjCodeGrayFlags, 0x01);
    ScopedValue<OBJ**> selected{gSelObj, o};
    bool wasOpen = false;
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [&wasOpen, poll] {
        matching::BarCodeGray* panel = matching::sharedBarCodeGray();
        if (!panel || !panel->isRunning()) return;
        wasOpen = isOpenQRPicEdit() != 0;
        panel->myAction(matching::kBarCodeGrayInvert);
        closeEditorsForArming();
        poll->stop();
        poll->deleteLater();
    });
    poll->start();
    boardview::editObjectFilter(o, gMainWin, 0);
    EXPECT_TRUE(wasOpen);
    EXPECT_FALSE(isOpenQRPicEdit());
    EXPECT_EQ(obj::get<UInt16>(o, kObjCodeGrayFlags), 0x01);
    disposeObj(o);
}

// Arming a board closes the replace-colour editor the engineer left open, window and all; what it
// was not told to keep by OK is not written into the object.
TEST_F(RunSlots, ArmingABoardClosesTheReplaceColourEditor) {
    OBJ** o = newObj();
    (**o).kind = kKindCHIP;
    (**o).rect = Rect{10, 10, 30, 60};
    // Option held: the opening's live test is skipped.
    constexpr int kOptionKey = 58;
    input::inputState().keyPressed(kOptionKey);
    color::OpenReplaceColorEditClass(o);
    input::inputState().keyReleased(kOptionKey);
    ASSERT_NE(color::gReplaceColorEditClass, nullptr);
    color::ReplaceColorEdit* window = color::getRCE();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->_window()->isVisible());
    color::gReplaceColorEditClass->modified = 1;
    closeEditorsForArming();
    EXPECT_EQ(color::gReplaceColorEditClass, nullptr);
    EXPECT_FALSE(window->_window()->isVisible());
    EXPECT_FALSE(window->timerRuns());
    EXPECT_EQ(getUniversalHandle(o, ReplaceColorTypeUniversal), nullptr);
    // Closing answers 1 only while an editor is open.
    input::inputState().keyPressed(kOptionKey);
    color::OpenReplaceColorEditClass(o);
    input::inputState().keyReleased(kOptionKey);
    EXPECT_EQ(color::CloseReplaceColorEditClass(), 1);
    EXPECT_EQ(color::CloseReplaceColorEditClass(), 0);
    disposeObj(o);
}

// The object edit of a chip object runs the chip editor; while it runs, the chip check sees it shown
// and the board view draws the object at its rectangle of the opening. Cancel gives the object back.
TEST_F(RunSlots, EditingAChipRunsTheChipEditor) {
    OBJ** o = newObj();
    (**o).kind = kKindCHIP;
    (**o).rect = Rect{10, 10, 30, 60};
    bool shown = false;
    short drawnLeft = 0;
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        chip::ChipParts* editor = chip::ChipParts::getSharedController();
        if (!editor || !ShowWindowOfChipParts()) return;
        shown = chip::chipHooks().ShowWindowOfChipParts();
        (**o).rect.left = 20;
        boardview::drawKinds().setChipPartsRect(o);
        drawnLeft = (**o).rect.left;
        editor->myAction(chip::kChipPartsClose);
        poll->stop();
        poll->deleteLater();
    });
    poll->start();
    boardview::editObjectFilter(o, gMainWin, 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(drawnLeft, 10);
    EXPECT_FALSE(chip::chipHooks().ShowWindowOfChipParts());
    EXPECT_EQ((**o).rect.left, 10);
    disposeObj(o);
}

// The object edit of an IC object runs the IC lead editor through the board view's entry; while it
// runs the editor counts as open, and Cancel gives the object back and counts as no change.
TEST_F(RunSlots, EditingAnICObjectRunsTheLeadEditor) {
    OBJ** o = newObj();
    (**o).kind = kKindICType;
    (**o).rect = Rect{10, 10, 30, 60};
    bool opened = false;
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [&opened, poll] {
        chip::PickUpLead* editor = chip::PickUpLead::getSharedController();
        if (!editor || !editor->isOpened()) return;
        opened = isOpened_PickUpLeadWin();
        editor->myAction(chip::kPickUpLeadCancel);
        poll->stop();
        poll->deleteLater();
    });
    poll->start();
    EXPECT_FALSE(boardview::editObjectFilter(o, gMainWin, 0)) << "Cancel is no change";
    EXPECT_TRUE(opened);
    EXPECT_FALSE(isOpened_PickUpLeadWin());
    EXPECT_EQ((**o).rect.left, 10);
    disposeObj(o);
}

// An NG chip's shift arrow is the board view's.
TEST_F(RunSlots, TheChipDrawsTheBoardViewsArrow) {
    EXPECT_TRUE(chip::chipDrawingHooks().ArrowLineAngle.isSet());
}

// The machine's questions whose answers are the run's own functions, the main window's buttons,
// the board view and the marker code are answered in the running application; only the machine
// capability report, not built, stays unset. The side priority reaches the run's order.
TEST_F(RunSlots, TheMachineHearsTheRunsTablesAndTheRobotMarkerEditorIsAnswered) {
    auto& identification = hooks::Hooks<machine::IdentificationHooks>::get();
    auto& robo = machine::roboMKEditHooks();
    const std::vector<const hooks::SlotBase*> filled = {
        &identification.sendDistortionPrm,
        &identification.setSidePriorityFastor,
        &robo.showRoboMKEdit,
        &robo.hideRoboMKEdit,
        &robo.setRoboMKProgress,
        &robo.enableRoboMKNext,
        &robo.buttonEnabled,
        &robo.enableButton,
        &robo.doUpdate,
        &robo.liveViewRect,
        &robo.getMkp,
        &robo.setMkp,
        &robo.setForNewMarkerCm,
        &robo.updateMarker,
    };
    for (const hooks::SlotBase* slot : filled) EXPECT_TRUE(slot->isSet()) << slot->name();
    ScopedValue<SInt32> factor{gSidePriorityFactor, 0};
    identification.setSidePriorityFastor(4);
    EXPECT_EQ(gSidePriorityFactor, 4);
}

// The bad-marking settings panel: the menu item and the controller board panel open it through the
// run's entry, and the run answers its test marking and the marking's end flag.
TEST_F(RunSlots, TheBadMarkingSettingsPanelOpensAndItsTestMarkingIsAnsweredByTheRun) {
    auto& panel = machine::badMarkSetHooks();
    const std::vector<const hooks::SlotBase*> filled = {
        &machine::mmcbPanelHooks().badMarkingSetting,
        &panel.getNgPoint,
        &panel.ngPointCount,
        &panel.checkTooManyNgs,
        &panel.remakeNgPoint,
        &panel.disposeBadNGListPtr,
        &panel.doMarkingCap,
        &panel.setUpTestMarking,
        &panel.markingThread,
        &panel.clearThreadEnd,
        &panel.abandonMarkingThread,
    };
    for (const hooks::SlotBase* slot : filled) EXPECT_TRUE(slot->isSet()) << slot->name();
}

// The bad-mark marking settings and the marking pen's lift-up stroke open through the machine's
// windows in the running application.
TEST_F(RunSlots, TheMarkingPanelsOpenThroughTheMachinesWindows) {
    const std::vector<const hooks::SlotBase*> filled = {
        &ui::shellPort().Open_SetMarkPenLiftUpStroke,
        &hooks::Hooks<machine::BadMarkSetWindowHooks>::get().showBadMarkSetWindow,
        &hooks::Hooks<machine::PenLiftUpHooks>::get().runPenLiftUpPanel,
    };
    for (const hooks::SlotBase* slot : filled) EXPECT_TRUE(slot->isSet()) << slot->name();
}

// The chip check answers the move-point adjustment's picture search.
TEST_F(RunSlots, TheChipCheckAnswersThePictureSearch) {
    const std::vector<const hooks::SlotBase*> filled = {
        &machine::markerServices().FindChipPicture,
        &marking::recheckHooks().DrawChipParts_NGDisp,
    };
    for (const hooks::SlotBase* slot : filled) EXPECT_TRUE(slot->isSet()) << slot->name();
    long score = 30;
    EXPECT_EQ(machine::markerServices().FindChipPicture(nullptr, nullptr, &score), 0);
    EXPECT_EQ(score, 30) << "no world: nothing searched";
}

// The IC lead editor draws its body traps in the stamp kinds' path editor, placed in the window it
// is asked for.
TEST_F(RunSlots, TheICLeadEditorGetsThePathEditor) {
    QWidget window;
    std::unique_ptr<ui::PathEditor> editor = chip::chipPartsPorts().makePathEditor(&window);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->view()->parentWidget(), &window);
}

// The IC check draws an NG IC object's marks in the review view.
TEST_F(RunSlots, TheICCheckDrawsTheReviewViewsICMarks) {
    EXPECT_TRUE(marking::recheckHooks().DrawICType.isSet());
    // Nothing to draw: no object.
    marking::recheckHooks().DrawICType(nullptr, Rect{0, 0, 10, 10}, 0, 0, 0, 1);
}

// The code reading publishes nothing in analysis or a re-check, and speaks the MES protocol the
// start-up chose.
TEST_F(RunSlots, CodeReadingFollowsTheRunsModesAndTheMesProtocol) {
    auto& code = inspection::codeReadingHooks();
    struct Case {
        SInt16 analysis;
        UInt8 recheck;
        SInt32 torva;
        bool quiet, torvaProtocol;
    };
    const Case cases[] = {
        {0, 0, 0, false, false},
        {1, 0, 1, true, true},
        {0, 1, 2, true, false}, // only operation 1 is the Torva protocol
    };
    for (const Case& c : cases) {
        ScopedValue<SInt16> analysis{Analysis, c.analysis};
        ScopedValue<UInt8> recheck{gRechekStart, c.recheck};
        ScopedValue<SInt32> torva{gIsTorva, c.torva};
        EXPECT_EQ(code.analysisOrRecheck(), c.quiet) << c.analysis << c.recheck;
        EXPECT_EQ(code.isTorva(), c.torvaProtocol) << c.torva;
    }
}

// The buttons of the command row answer the run: the pause button read by the checks, the side
// button the side check shows, the eject button unlit and a command's button lit again.
TEST_F(RunSlots, RunReadsAndLightsTheCommandRowsButtons) {
    auto& shell = inspection::shellPort();
    app::hiliteButton(app::kButtonPause, 1);
    EXPECT_TRUE(shell.pauseButtonOn());
    app::hiliteButton(app::kButtonPause, 0);
    EXPECT_FALSE(shell.pauseButtonOn());

    inspection::firstObjectHooks().showSideButton(1);
    EXPECT_EQ(app::getHilite(app::kButtonSide), 1);
    inspection::firstObjectHooks().showSideButton(0);
    EXPECT_EQ(app::getHilite(app::kButtonSide), 0);

    auto& arming = inspection::armingHooks();
    app::hiliteButton(app::kButtonEject, 1);
    arming.unlightEjectButton();
    EXPECT_EQ(app::getHilite(app::kButtonEject), 0);
    arming.lightCommandButton(app::kButtonEject);
    EXPECT_EQ(app::getHilite(app::kButtonEject), 1);
    app::hiliteButton(app::kButtonEject, 0);
}

// The bulk trigger's start position is converted by the run's position aid, and the z-focus
// bookings take the cell the board view shows.
TEST_F(RunSlots, CameraReachesThePositionAidAndTheBoardViewsCell) {
    ScopedValue<AidParam> aid{mainAid[q7n::markers::aidSide()], AidParam{}};
    mainAid[q7n::markers::aidSide()].word0 = 1;
    mainAid[q7n::markers::aidSide()].longs2[0] = 100;
    mainAid[q7n::markers::aidSide()].longs2[1] = -40;
    ScopedValue<AidParam> sub{subAid[q7n::markers::aidSide()], AidParam{}};
    LongPoint p{1000, 2000};
    camera::boardPositionHooks().unAidPosition(&p);
    EXPECT_EQ(p.h, 900);
    EXPECT_EQ(p.v, 2040);

    ScopedValue<LongPoint> shown{gNowScreenPoint, LongPoint{12345, 6789}};
    const LongPoint cell = camera::zFocusHooks().gNowScreenPoint();
    EXPECT_EQ(cell.h, 12345);
    EXPECT_EQ(cell.v, 6789);
}

// The marker adjustment asks which command-row button lies under a global point: the answer is the
// button whose window rectangle holds the point once it is made local to the main window.
TEST_F(RunSlots, TheBoardViewFindsTheCommandRowsButtonAtAGlobalPoint) {
    Rect run{};
    app::getButtonRect(app::kButtonRun, &run);
    ASSERT_LT(run.left, run.right);
    Point global{short((run.top + run.bottom) / 2), short((run.left + run.right) / 2)};
    {
        const q7n::qd::SavedPort saved;
        SetPort(GetWindowPort(gMainWin));
        LocalToGlobal(&global);
    }
    EXPECT_EQ(boardview::viewHooks().findButton(global), app::kButtonRun);
}

} // namespace
} // namespace q7n::test
