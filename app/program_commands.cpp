// Invariants: gFs names the program in memory (an empty name: untitled) and changes only through
// a load, a save or doNew; a command that stops before its load changes neither gFs nor the
// change counters. The one-stamp view (gEditMode 1) runs from ShowOneStamp to the next
// SwitchSideMain.
#include "app/program_commands.h"

#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/inspection_info.h"
#include "app/main_keys.h"
#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/main_window_shell_steps.h"
#include "app/ports_board_map.h"
#include "app/shell_operations.h"
#include "app/unbuilt_port.h"
#include "calibration/temp_gain.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "camera/up_down_cam.h"
#include "checks/color/replace_colour_edit.h"
#include "checks/measure/area_display.h"
#include "checks/measure/area_editor_bag.h"
#include "checks/measure/corner_reference.h"
#include "database/db_service.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/globalview/display_flow.h"
#include "editor/globalview/kind_counts.h"
#include "editor/globalview/panels/global_view_flow.h"
#include "editor/globalview/real_pos.h"
#include "editor/globalview/vr_screen.h"
#include "editor/params/panels/fillet_edit_vuzo.h"
#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "files/model_variation.h"
#include "files/program_file.h"
#include "files/program_list.h"
#include "files/program_load.h"
#include "files/program_save.h"
#include "files/recent_files.h"
#include "files/variation_menu.h"
#include "inspection/board_listeners.h"
#include "inspection/markers/editor_port.h"
#include "inspection/markers/marker_search.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/service_tools_port.h"
#include "machine/barcode_reader.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/doors_signals.h"
#include "machine/line_links.h"
#include "machine/loader_channel.h"
#include "machine/loader_panel.h"
#include "machine/loader_sequencer.h"
#include "machine/robo_mk_edit.h"
#include "model/objects/obj_lists.h"
#include "model/objects/platform_access.h"
#include "model/objects/undo.h"
#include "model/panels/euro_stamp_list.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/settings/user_levels.h"
#include "model/stamps/pack_editing.h"
#include "model/stamps/qfbs_rules.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life.h"
#include "platform/base/not_yet.h"
#include "platform/base/pascal_strings.h"
#include "platform/cocoa/find_program_file.h"
#include "platform/log/debug_log.h"
#include "platform/log/message_strings.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"
#include "ui/main_window.h"
#include "ui/window_host_impl.h"

#include "model/shell_state.h"

namespace q7n::app {

namespace {

// The side switch button of the command row.
constexpr short kSideButton = 11;
// The loader's replies to a program change, each sent as STX, the word, CR LF.
constexpr const char* kReplyWidthChanged = "WK";
constexpr const char* kReplyChanged = "K";
constexpr const char* kReplyNotChanged = "NK";
constexpr long kReplyDelayTicks = 6;
// Preference byte of the program change by barcode: 0x1 the changed program is not offered for
// saving.
constexpr std::size_t kPrefBarcodeChangeOptions = 2046;
constexpr UInt8 kNoSaveOnBarcodeChange = 0x1;
// Preference word: not 0, the line hands several block barcodes at once (multi-barcode).
constexpr std::size_t kPrefMultiBarcode = 1106;
// The wait between the start of a barcode change and the ready signal.
constexpr std::int64_t kReadySignalMicros = 100'000;

// Whether the stamp palette was visible when the one-stamp view began.
bool gSpListVisibed = false;

// The in-line loader of the maker's own type is set.
bool makersLoader() {
    return gVelkoraInlineType != 0;
}

void loaderReply(const char* word) {
    if (makersLoader()) sendVelkoraInlineFrame(word);
}

// The width stored as the board's and the loader's rails set to it; true on success.
bool storeWidthAndSetRails(long width) {
    if (width != 0) myConfig[kConfigPrefCopy43] = SInt32(width); // entry 43: the board width
    const bool keep = (prefs::read<SInt32>(kPrefInlineLoaderBits) & 0x2) != 0;
    return ::SetVelkoraInlineLoaderWidth(keep);
}

bool sameSpec(const FSSpec& a, const FSSpec& b) {
    return a.vRefNum == b.vRefNum && a.parID == b.parID &&
           std::memcmp(a.name, b.name, std::size_t(a.name[0]) + 1) == 0;
}

bool isPackMember(OBJ** o) {
    return o != nullptr && ((**o).flags204 & (kObjFlags204PackMember | kObjFlags204PackUnderEdit)) != 0;
}

// The first visible object from o on (o itself included); null when none.
OBJ** firstVisibleFrom(OBJ** o) {
    for (; o != nullptr; o = obj::next(o))
        if (!obj::isHidden(o)) return o;
    return nullptr;
}

void selectAndShow(OBJ** o) {
    gSelObj = o;
    if (o != nullptr) boardViewPort().frameChangeWithScroll();
}

// Tab in pack editing: through the visible objects after a selected pack member, or to the first
// visible pack of the side.
void packTab() {
    OBJ** selected = gSelObj;
    if (isPackMember(selected)) {
        OBJ** after = obj::next(selected);
        OBJ** found = after == nullptr ? firstVisibleFrom(getHeadObj()) : firstVisibleFrom(after);
        selectAndShow(found);
        return;
    }
    if (selected != nullptr) {
        gSelObj = nullptr;
        return;
    }
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o)) {
        if ((**o).kind == kKindPACK && !obj::isHidden(o)) {
            selectAndShow(o);
            return;
        }
    }
}

// The side the side switch button shows (above 1: the one-stamp view); without the button (a
// headless run) the side stays as it was set.
short sideShown() {
    const ButtonRecord* r = getDictionaryByBottonID(kSideButton);
    if (r == nullptr || r->button == nullptr) return short(gSide);
    return sideButtonDraw();
}

void selectTool(short tool) {
    gNowTool = tool;
    drawTool(tool);
}

bool shiftHeld() {
    return checkKey(1) != 0;
}

// The window's proxy file with its creator and type (false: none set); its modified mark. Only
// the main window shows a file.
bool setWindowProxy(WindowRef window, const FSSpec& file, OSType, OSType) {
    QWidget* main = getMainNSWindow();
    if (main == nullptr || window != gMainWin) return false;
    const auto path = q7n::fm::pathOf(file);
    if (!path) return false;
    main->setWindowFilePath(QString::fromStdString(path->string()));
    return true;
}

void removeWindowProxy(WindowRef window) {
    if (QWidget* main = getMainNSWindow(); main != nullptr && window == gMainWin)
        main->setWindowFilePath(QString());
}

void setWindowModified(WindowRef window, bool modified) {
    if (QWidget* main = getMainNSWindow(); main != nullptr && window == gMainWin)
        main->setWindowModified(modified);
}

} // namespace

void SetMainMode(long mode) {
    if (gMainWindowClass != nullptr) gMainWindowClass->setMainMode(SInt32(mode));
}

WindowRef GetMainWindow() {
    return gMainWin;
}

short saveBefor(WindowRef window) {
    if (upeddata == 0 && upedconfig == 0) return 1;
    Str255 title{};
    Str255 question{};
    q7n::toPascal(hooks::Hooks<WindowToolkitHooks>::get().windowTitle(window), title, 255);
    q7n::toPascal(getCStrings(129, 8), question, 255);
    if (doCaution2(title, question) != 1) return 2;
    UpdateProg(&gFs);
    return doSave(window, &gFs) == 1 ? 1 : 0;
}

void doNew(WindowRef window) {
    DebugPrintfWithTime("[File Operation] %s", "doNew");
    reviewPort().stopFlashing();
    if (saveBefor(window) == 0) return;
    if (GetMainMode() != 0) SetMainMode(0);
    ::CloseEuroStampList_mm();
    boardview::clearAllObj();
    files::closeVariationFile();
    gFs.name[0] = 0;
    hooks::Hooks<WindowToolkitHooks>::get().setWindowTitle(window, getCStrings(131, 1));
    doFlush(window);
    gVmem2G = false;
    UpdateIncpectionInfo();
    SetMainWindowProxy(window, nullptr);
    if (isClellImageBindFileLoaded()) clearCellRecords();
    inspection::clearBlockBarcodes();
    clearMultiBarcode();
    ::Razuruv_ClearOffset();
}

short doOpen(WindowRef window, FSSpec* file) {
    DebugPrintfWithTime("[File Operation] %s", "doOpen");
    // The end of the open, however it ends, for whoever waits on the log for the program (a
    // script that starts a board once it is there).
    bool opened = false;
    const std::string name = file != nullptr ? q7n::fromPascal(file->name) : std::string();
    struct EndLine {
        const bool& opened;
        const std::string& name;
        ~EndLine() {
            DebugPrintfWithTime("[File Operation] %s:%s", opened ? "opened" : "not opened", name.c_str());
        }
    } endLine{opened, name};
    const bool bothSidesOneProgram = gIsDoubleSideModel == 2;
    if (bothSidesOneProgram) {
        if (saveBefor(window) == 0) return 0;
        hiliteButton(kSideButton, 0);
        gSide = 0;
        SwitchSideMain(0);
    } else if (gSide == 0) {
        if (saveBefor(window) == 0) return 0;
    }
    const FSSpec before = gFs;
    if (file != nullptr)
        gFs = *file;
    else
        gFs.name[0] = 0;
    // The loader empties gFs when it starts reading and names the file when it succeeds: it gets
    // a copy, so that its own bookkeeping does not overwrite the file it was asked to read.
    FSSpec target = gFs;
    const FSSpec asked = gFs;
    const UInt8 result = doLoad(window, &target);
    if (bothSidesOneProgram) {
        hiliteButton(kSideButton, 1);
        gSide = 1;
        SwitchSideMain(0);
    }
    if (result == 1) {
        if (GetMainMode() == 3) SetMainMode(0);
        doFlush(window);
        clearMultiBarcode();
        if (gSide == 0) {
            checkPCBsize(gContType);
            processUpdateEvents();
        }
        if (calibration::ClearFWTempGainMyGain() != 0) gRunCount = 0;
        if (prefs::read<UInt8>(kPrefInlineOptions) & 0x1) openInlineOptionsAfterOpen();
        zdataCorrectFlag = false;
    } else if (gFs.name[0] == 0 || sameSpec(gFs, asked)) {
        // An untitled program, or one the loader never started to read (the file refused, the
        // changed program kept): the program in memory is still the one `before` names, and a
        // save must not write it over the file that was not loaded.
        gFs = before;
    }
    ui::host::windowDrawn(window);
    opened = result == 1;
    return result;
}

void openInlineOptionsAfterOpen() {
    prefs::write<SInt32>(kPrefInlineCounter, 0);
    editInlineExtra(true);
}

void doFlush(WindowRef window) {
    gSelObj = nullptr;
    gHitObj = nullptr;
    upeddata = 0;
    upedconfig = 0;
    updateShapeMenu();
    clearUndo(nullptr);
    selectTool(0);
    resetGlobalViewMems();
    globalview::VLListUpdate();
    closeGlobalDp();
    // The world-list editor has nothing to close in this system; the area measurement closes.
    q7n::measure::areaEditorHooks().CloseAreaMeasureClass();
    // The fillet editor keeps a copy of its object for Cancel: the object goes with the program.
    params::CloseFilletEdit();
    color::CloseReplaceColorEditClass();
    UpdateFindSymbol();
    hiliteButton(kSideButton, short(gSide));
    SwitchSideMain(0);
    ui::host::windowDrawn(window);
    WriteNoteLot2myConfig2(window, false);
    GetFerrodineDisplayMessage(window);
    q7n::globalview::RestSentGlobal(2);
    prefs::write<SInt32>(kPrefConfigWord2074, config::get<SInt32>(kConfigPrefWord2074));
    // The stamps taken from the database during the load make the program changed, once.
    if (DB_IsUpdated()) {
        DB_ClearUpdatedFlag();
        ++upeddata;
    }
    reviewPort().resetGroupJudgeSerial();
    invalidateMainWindow();
}

void openFromFinder(WindowRef window, const FSSpec* file) {
    if (file == nullptr) return;
    FSSpec spec = *file;
    FInfo info{};
    OSType creator = 0;
    OSType type = 0;
    if (FSpGetFInfo(&spec, &info) == noErr) {
        creator = info.fdCreator;
        type = info.fdType;
    }
    if (creator == 0 && type == 0) {
        // No Finder information on this file system: a program file tells its type by content.
        type = checkFileType(&spec);
        if (type != 0) creator = FOUR_CHAR_CODE("Q7N4");
    }
    static constexpr OSType kCreators[] = {FOUR_CHAR_CODE("Q7N2"), FOUR_CHAR_CODE("Q7N3"),
                                           FOUR_CHAR_CODE("Q7N4"), FOUR_CHAR_CODE("VLKR")};
    if (std::find(std::begin(kCreators), std::end(kCreators), creator) == std::end(kCreators)) return;
    static constexpr OSType kPrograms[] = {kProgramTypeQ7D2,  kProgramTypeQ7D3, kProgramTypeQ7D4,
                                           kProgramTypeQ7D5,  kProgramTypeQ7D6, kProgramTypeIspc,
                                           kVariationFileType};
    if (std::find(std::begin(kPrograms), std::end(kPrograms), type) != std::end(kPrograms)) {
        if (gMainWindowClass == nullptr) return;
        if (GetMainMode() == 3) SetMainMode(0);
        doOpen(window != nullptr ? window : gMainWin, &spec);
    } else if (type == kProgramTypeQ7VR) {
        // The map is loaded alone, without the making machine's values.
        ::DisposeVRWorlds();
        FSSpec copy = spec;
        ::loadVirtualScreen(&copy);
    }
}

namespace {

// Loads the file as the current program: 1 loaded, 2 the loader kept the program in memory, 0
// nothing loaded. Unless it loaded, gFs names `before` again, the program still in memory.
UInt8 loadAsCurrent(WindowRef window, const FSSpec& file, const FSSpec& before) {
    gFs = file;
    FSSpec target = file;
    const UInt8 result = doLoad(window, &target);
    if (result != 1) gFs = before;
    return result;
}

bool fileExists(const FSSpec& file) {
    const auto path = fm::pathOf(file);
    std::error_code error;
    return path && std::filesystem::is_regular_file(*path, error);
}

// The program the record names is not where the record says: the operator searches for it, drops
// the record, or leaves it. True when a program was opened.
bool searchMovedProgram(WindowRef window, const FSSpec& sought, const FSSpec& before) {
    const std::string name = q7n::fromPascal(sought.name);
    std::string shown = name;
    if (shiftHeld()) {
        char place[48];
        std::snprintf(place, sizeof place, "(V%d ID%ld)", int(sought.vRefNum), long(sought.parID));
        shown += place;
    }
    const short choice = searchRecentFile(shown.c_str());
    if (choice == 3) {
        FSSpec chosen = sought;
        FindQ7NFile finder;
        const short found = finder.openFindQ7NFileWin(&chosen);
        // Cancelled, no window, or no file chosen: nothing to load (an empty name would ask the
        // loader for its open dialog).
        if (found == 2 || found == 0 || chosen.name[0] == 0) {
            gFs = before;
            return false;
        }
        if (q7n::fromPascal(chosen.name) != name)
            DeleteRecentList(name.c_str());
        else
            files::setRecentLocation(FindRecentFNameNode(name.c_str()), chosen);
        return loadAsCurrent(window, chosen, before) != 0;
    }
    if (choice == 2) DeleteRecentList(name.c_str());
    gFs = before;
    return false;
}

} // namespace

bool OpenFromRecentList(FSSpec* file) {
    if (file == nullptr) return false;
    WindowRef window = gMainWin;
    const bool bothSidesOneProgram = gIsDoubleSideModel == 2;
    if (bothSidesOneProgram) {
        if (saveBefor(window) == 0) return false;
        upeddata = 0;
        upedconfig = 0;
    }
    if (gSide == 1) SwitchSide(0);
    // With kept programs the loader keeps the current program itself. Without them there is no
    // list to keep it in: a declined save lets the changes go with the load, as the operator chose.
    if (gSide == 0 && prefs::read<SInt32>(kPrefProgramsInMemory) == 0 && saveBefor(window) == 0) return false;

    const FSSpec before = gFs;
    const FSSpec requested = *file;
    DeleteProgNode(&requested);
    bool opened = false;
    // A file that is not there is offered to be searched for; the loader is not asked, so that
    // no disk error is shown besides the offer. A file that is there and was refused has been
    // reported by the loader.
    const bool there = fileExists(requested);
    const UInt8 result = there ? loadAsCurrent(window, requested, before) : 0;
    if (result == 1 || result == 2) {
        opened = true;
    } else if (!there) {
        const RecentNode* node = FindRecentFNameNode(q7n::fromPascal(requested.name).c_str());
        FSSpec byPath{};
        if (node != nullptr && node->param.fullPath[0] == '/' &&
            fm::makeSpec(std::filesystem::path(node->param.fullPath), &byPath) == noErr &&
            !sameSpec(byPath, requested) && fileExists(byPath))
            opened = loadAsCurrent(window, byPath, before) != 0;
        else
            opened = searchMovedProgram(window, requested, before);
    }
    *file = gFs;
    if (prefs::read<SInt32>(kPrefMultiBarcode) != 0) clearMultiBarcode();
    if (bothSidesOneProgram) SwitchSide(1);
    return opened;
}

short doOpenFileFromBarcode(short* command) {
    return doOpenFileFromBarcodeWithPcbWidth(command, 0);
}

short doOpenFileFromBarcodeWithPcbWidth(short* command, long width) {
    const bool signalMode = gBarcodeReceivedSignal != 0;
    std::int64_t start = 0;
    if (signalMode) {
        MMCBReadySignal(false);
        start = std::int64_t(time::microseconds());
    }
    const std::string barcode = q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber();
    if (machine::lineLinks().remoteControlConnected && !barcode.empty()) {
        linePort().setRemoteFileOpen(0);
        if (linePort().sendBarcodeToPartner(std::string_view(barcode.c_str(), barcode.size() + 1)))
            linePort().setRemoteFileOpen(1);
    }
    DebugPrintfWithTime("[OpenFromBarcodeInput] %s", barcode.c_str());
    short count = 0;
    short r = OpenFromBarcodeInput(gMainWin, barcode.c_str(), &count);
    if (signalMode && (r == 1 || r == 3)) {
        const std::int64_t waited = std::int64_t(time::microseconds()) - start;
        if (waited < kReadySignalMicros) time::sleepMicros(kReadySignalMicros - waited);
        MMCBReadySignal(true);
    }
    if (r == 3) r = 0;
    linePort().waitRemoteFileOpen();
    if (r == 2) {
        activeStopButton();
        if (command != nullptr) *command = 7;
        loaderReply(kReplyNotChanged);
        delay(kReplyDelayTicks);
    } else if (r == 1) {
        linePort().boardFlow(6);
        if (storeWidthAndSetRails(width) && linePort().WVD_isAutomaticSetupMode()) {
            loaderReply(kReplyWidthChanged);
            delay(kReplyDelayTicks);
        }
        loaderReply(kReplyChanged);
    } else if (width == 0) {
        linePort().boardFlow(6);
        loaderReply(kReplyNotChanged);
        delay(kReplyDelayTicks);
    } else {
        linePort().boardFlow(6);
        if (storeWidthAndSetRails(width)) {
            loaderReply(kReplyWidthChanged);
        } else {
            loaderReply(kReplyNotChanged);
            delay(kReplyDelayTicks);
        }
    }
    serviceToolsPort().SetBarCodeNumber_wildMatch("");
    if (r != 2 && (prefs::read<UInt8>(kPrefBarcodeFlags) & 0x3) == 0x3)
        serviceToolsPort().SetBarCodeNumber_wildMatch(barcode.c_str());
    if (model::operationLogOn()) DebugPrintfWithTime("SetRollPrinterBarCodeNumber:17");
    q7n::machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber("");
    return r;
}

void SwitchSideMain(short flag) {
    if (gEditMode == 1) {
        doResetShowShape();
        stampEditorPort().disposeHiddenObjects();
        gEditMode = 0;
        mainMenus().SetMenuBar_Vuzo(0);
        if (gSpListVisibed) sendStampPalette(1);
    }
    gSelObj = nullptr;
    const short shown = sideShown();
    const long side = shown > 1 ? 0 : shown;
    gSide = side;
    switchMarker(side);
    ui::host::windowDrawn(gMainWin);
    resetGlobalViewMems();
    updateMap();
    drawButton();
    if (flag != 0 && gQuit == 0) moveUpDownCamOfSide();
}

void SwitchSide2(short side, short flag) {
    if (side == 0) hiliteButton(kSideButton, 0);
    if (side == 1) hiliteButton(kSideButton, 1);
    gSide = side;
    SwitchSideMain(flag);
}

void SwitchSide(short side) {
    SwitchSide2(side, 1);
}

void SwitchSide() {
    SwitchSideMain(1);
}

void SetMainWindowProxy(WindowRef window, const FSSpec* file) {
    if (file == nullptr || file->name[0] == 0 ||
        !setWindowProxy(window, *file, FOUR_CHAR_CODE("Q7N4"), kProgramTypeQ7D5))
        removeWindowProxy(window);
    setWindowModified(window, false);
}

bool can_openStampFile() {
    if (GetMainMode() == 3) {
        doError_vuzo(128, 69);
        return false;
    }
    if (files::possibleAutoDeal()) return true;
    const std::string text =
        res::localizedString("Loading stamp is not possible").value_or("Loading stamp is not possible");
    Str255 message{};
    q7n::toPascal(text, message, 255);
    doError2_vuzo(message);
    return false;
}

long openStampFile() {
    if (!can_openStampFile()) return 0;
    const long loaded = ::doLoadShape(gMainWin);
    if (loaded > 0) {
        updateShapeMenu();
        ++upeddata;
    }
    return loaded;
}

void doDelStamp(short a, short b) {
    if (doDelShape(gSelObj, UInt8(a), UInt8(b)) != 0) {
        updateShapeMenu();
        selectTool(0);
        drawButton();
        ++upeddata;
    }
    clearUndo(nullptr);
}

bool ShowOneStamp(OBJ** object) {
    if (GetMainMode() == 3) return false;
    if (doSetShowShape(object != nullptr ? object : gSelObj) == 0) {
        ::sysbeep();
        return false;
    }
    resetGlobalViewMems();
    mainMenus().SetMenuBar_Vuzo(1);
    gEditMode = 1;
    gSpListVisibed = StampPalletVisible() != 0;
    sendStampPalette(0);
    machine::closeOpenedMarkerEdit();
    updateMap();
    drawButton();
    return true;
}

void OpenStampListPanel(Rect frame) {
    gSpListVisibed = sendStampPalette(0) != 0;
    machine::closeOpenedMarkerEdit();
    ::Open_EuroStampList(QRect(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top));
    drawButton();
}

void doUpdate(WindowRef window) {
    drawButton();
    boardViewPort().redrawMarkers();
    doSGUpdate();
    doSGIdle(gMainWin, findCommandJob());
    (void)window;
}

Point dragFrameTopLeft(Point frameStart, Point start, Point mouse, short menuBarBottom) {
    Point p{short(frameStart.v + (mouse.v - start.v)), short(frameStart.h + (mouse.h - start.h))};
    if (p.v < menuBarBottom) p.v = menuBarBottom;
    return p;
}

void DisableMenu(short flag) {
    CocoaDisableMenu(flag);
}

void resetAutoDeal() {
    myConfig[kConfigNCImport] = 0;
}

void messageAutoDeal_InTV() {
    if (myConfig[kConfigNCImport] != 1 || !files::possibleAutoDeal()) return;
    boardViewPort().drawIntoBoardImage(
        res::localizedString("Please optimize it.", "MainWinQ7N").value_or("Please optimize it."));
}

void runShortcutMenuKey(char c) {
    const short k = findCommandJob();
    if (k == 6 || c < '1' || c > '7') return;
    switch (c) {
    case '1':
        if (k == 2 || k == 3) hiliteButton(1, 1);
        break;
    case '2':
        if (k == 2) {
            selectTool(0);
            hiliteButton(2, 1);
        } else if (k == 1 || k == 3) {
            hiliteButton(2, 1);
        }
        break;
    case '3':
        if (k == 1 || k == 2) hiliteButton(3, 1);
        break;
    default:
        selectTool(short(c - '4'));
        hiliteButton(2, 1);
        if (c == '7') sendStampPalette(1);
        break;
    }
}

void shortCutKeys(char c, UInt32 when) {
    if (::SetBarCodeKeyCode(std::uint8_t(c), when)) return;
    runShortcutMenuKey(c);
    if (GetMainMode() != 3) return;
    OBJ** selected = gSelObj;
    switch (c) {
    case 9:
        packTab();
        break;
    case 13:
        if (isPackMember(selected)) {
            SymbolEdit(selected);
            gSelObj = nullptr;
            gHitObj = nullptr;
        }
        break;
    case 27:
        if (isPackMember(selected)) {
            CancelSymbolEdit(selected);
            gSelObj = nullptr;
            gHitObj = nullptr;
        } else if (shiftHeld()) {
            SetMainMode(0);
        }
        break;
    default:
        break;
    }
}

short OpenFromBarcodeInput(WindowRef window, const char* barcode, short* count) {
    const char* code = barcode != nullptr ? barcode : "";
    if (SwitchMemFile(window, code, count)) return 1;
    int wildcards = 0;
    RecentNode* node = GetRecentNodeFromBarcode(code, &wildcards);
    if (count != nullptr) *count = short(wildcards);
    if (node != nullptr) {
        const std::string name = FilenameFromFullPath(node->param.fullPath);
        if (name == hooks::Hooks<WindowToolkitHooks>::get().windowTitle(window)) return 3;
        // The node may go while the program opens (a moved file dropped from the list).
        const std::string number(node->param.number, strnlen(node->param.number, sizeof node->param.number));
        if (getHasUpDownCam() != 0 ||
            (prefs::read<UInt8>(kPrefBarcodeChangeOptions) & kNoSaveOnBarcodeChange) != 0) {
            upeddata = 0;
            upedconfig = 0;
        }
        FSSpec spec{};
        set_fsspec(node, &spec);
        if (!app::OpenFromRecentList(&spec)) return 0;
        AttendBarCodeNumber(name.c_str(), number.c_str());
        doFlush(window);
        return 1;
    }

    // No program for this code: the line is told, the operator may choose one.
    bool signalOn = false;
    if (GetVelkoraInlineType() != 0) {
        writeErrorSignal(true);
        writeErrorSignal(false);
    } else {
        signalOn = MMCBErrorSignal(true);
    }
    const short answer = doCaution(129, 74);
    if (signalOn) MMCBErrorSignal(false);
    if (answer != 1) return 2;
    if (gSide != 0) SwitchSide(0);
    // doOpen offers to save the changed program of side A and shows the open dialog.
    if (doOpen(window, nullptr) != 1) return 0;
    if (RecentNode* opened = FindRecentFNameNode(q7n::fromPascal(gFs.name).c_str())) {
        files::setRecentNumber(opened, code);
        AttendBarCodeNumber(FilenameFromFullPath(opened->param.fullPath).c_str(), code);
    }
    return 1;
}

bool OpenFromRecentList(const ScratchMenu& menu, short item, const std::string& text) {
    if (item < 1 || std::size_t(item) > menu.size()) return false;
    std::string name = menu[std::size_t(item) - 1].text;
    // The menu shows a name that begins with "-" behind a full stop, so that it is no separator;
    // any other name is the program's own, a leading full stop included.
    if (name.size() > 1 && name[0] == '.' && name[1] == '-') name.erase(0, 1);
    if (name == text) return false;
    DebugPrintfWithTime("[File Operation] OpenFromRecentList:%s", name.c_str());
    const RecentNode* node = FindRecentFNameNode(name.c_str());
    if (node == nullptr) {
        ::sysbeep();
        return false;
    }
    FSSpec spec{};
    set_fsspec(node, &spec);
    return app::OpenFromRecentList(&spec);
}

bool DoMenuItemProg(const ScratchMenu& menu, short item) {
    std::vector<RecentMenuItem> items;
    items.reserve(menu.size());
    for (const ScratchMenuItem& entry : menu)
        items.push_back({entry.text, entry.enabled, entry.checked, entry.italic});
    char current[256] = {};
    const std::string title = hooks::Hooks<WindowToolkitHooks>::get().windowTitle(gMainWin);
    std::strncpy(current, title.c_str(), sizeof current - 1);
    return ::DoMenuItemProg(items, item, current);
}

} // namespace q7n::app
