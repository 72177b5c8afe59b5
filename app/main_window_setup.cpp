#include "app/main_window_setup.h"

#include <memory>

#include "app/lamps.h"
#include "app/main_window_shell_steps.h"
#include "app/unbuilt_port.h"
#include "camera/camera_kind.h"
#include "camera/digital_zoom.h"
#include "camera/live_capture.h"
#include "editor/boardview/board_sides.h"
#include "editor/globalview/screen_map.h"
#include "imaging/cache/sleep_queue.h"
#include "imaging/pixels/side_led.h"
#include "imaging/tasks/mp_tasks.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/run/line_port.h"
#include "machine/barcode_reader.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "machine/line_links.h"
#include "machine/loader_channel.h"
#include "machine/panels/loader_panel_window.h"
#include "machine/serial_ports.h"
#include "machine/side_lamp.h"
#include "model/objects/obj_lists.h"
#include "model/settings/preference_files.h"
#include "model/settings/prefers.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "platform/base/pascal_strings.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/main_window.h"

SInt16 gWinHight = 0;
SInt16 gWinHight2 = 0;

namespace q7n::app {

namespace {

// The last release drawn in 16 bits (10.4.x).
constexpr SInt32 kLast16BitRelease = 0x104F;
// The first release the system does not run on (10.14.0).
constexpr SInt32 kFirstRefusedRelease = 101400;
constexpr SInt16 kTitleBarExtra = 25;
constexpr long kDoubleSideModelKind = 2;
constexpr short kSideButton = 11;

// The colour depth of the main window's port; 0 without a port.
short mainWindowDepth(CGrafPtr port) {
    if (!port) return 0;
    PixMapHandle pm = GetPortPixMap(port);
    return pm ? GetPixDepth(pm) : short(0);
}

// Step 2: the screen must draw at the depth the system draws in.
void checkColourDepth(CGrafPtr port) {
    const short wanted = requiredMainWindowDepth();
    if (mainWindowDepth(port) == wanted) return;
    q7n::prefs::write<SInt32>(kPrefDisplayMode, 0);
    ErrorX(PascalString(wanted == 16 ? "Start again after setting up color depth in thousands color."
                                     : "Start again after setting up color depth in millions color.")
               .bytes);
    q7n::prefs::bumpUpdateFlag();
    gQuit = 1;
}

// Step 9: the operator's menu bar; a supervisor without a protect password works as programmer.
void applyUserLevel() {
    const long level = getUserLevel();
    if (level == 1) {
        SetMenuBar_Vuzo(2);
    } else if (level == 0) {
        char password[256] = {};
        getMyPassWord(password, 0);
        if (password[0] == 0) setUserLevel(2);
    }
}

// Step 15: the side lamp leaves full field (RGB board with HML) or goes off, and counts as fitted.
void resetSideLamp() {
    if (gHasSideLamp) {
        if (isHMLOnRGBBoard())
            gSideLampFF_Mode = false;
        else
            q7n::machine::setSideLamp(0);
    }
    gHasSideLamp = 1;
}

// Steps 19 to 21: the customer line interfaces.
void openLineInterfaces() {
    auto& line = linePort();
    if (line.NeximInterface_isAvailable()) line.NeximInterface_openInterface();

    auto& links = machine::lineLinks();
    links.tamoInterface = links.tamoInterface || line.TamoInterface_create();
    if (links.tamoInterface)
        line.TamoInterface_serverOpen(q7n::prefs::read<UInt16>(kPrefResultServerPort),
                                      q7n::prefs::read<UInt8>(kPrefResultServerTimeout));

    const bool available = line.ZUREdorivInterface_isAvailable();
    line.ZUREdorivInterface_systemDisable();
    if (available) line.ZUREdorivInterface_systemEnable();
}

} // namespace

short requiredMainWindowDepth() {
    const bool sixteen = gOSVersion <= kLast16BitRelease && gVDWorld32 == nullptr;
    return sixteen ? 16 : 32;
}

void CMainVuzoWindow() {
    // The object lives until exitAppl deletes it through its virtual destructor.
    gMainWindowClass = std::make_unique<q7n::ui::CMainWindow>().release();

    CGrafPtr port = GetWindowPort(gMainWin);
    checkColourDepth(port);

    Rect bounds{};
    if (port) GetPortBounds(port, &bounds);
    gWinHight = SInt16(bounds.bottom - bounds.top);
    gWinHight2 = SInt16(gWinHight + kTitleBarExtra);

    if (isFWVideo != 0) {
        if (gNewPrefer) {
            q7n::prefs::write<SInt32>(kPrefFireWireWord946, 1);
            q7n::prefs::write<SInt32>(kPrefFireWireWord950, 1);
        }
        camera::getNowDZoom2();
    }

    if (gQuit == 0 && gOSVersion >= kFirstRefusedRelease) {
        doStopAlert2(PascalString("Request OS version 10.13 or less than.").bytes);
        gQuit = 1;
    }

    setControlerType(-1);
    SetVelkoraInlineType(0);
    setCursor(0);
    // With its line open the controller board says who it is, at every start and not only on a
    // new preference record: a type left at -1 would keep every move of the stage simulated.
    // Without a line the machine works without controller at once, with no replies to wait for.
    if (rsOpenFlag != 0 && gQuit == 0) {
        setControlerType(0);
        setControlerType(getControlerType());
    }
    if (gNewPrefer && gQuit == 0) setControlersPrefer(getControlerType());

    if (gQuit != 0) return;

    OpenMPTasks();
    applyUserLevel();

    const long inlineType = GetVelkoraInlineType();
    if (gContType == 2 && inlineType != 0) q7n::prefs::write<SInt32>(kPrefStopTableMove, 0);

    if (hasMarkingUnit() == 0) setHasMarkingUnit(0);

    globalview::doCheckLampLife(0);

    if (inlineType != 0)
        OpenCLoaderWindow();
    else if (q7n::prefs::read<SInt32>(kPrefInlineOptions) != 0)
        q7n::prefs::write<SInt32>(kPrefInlineOptions, 0);

    auto& tools = serviceToolsPort();
    tools.StartUpHourMeterWindow();
    tools.CloseHourMeterWindow();
    IdleAlertEnable = 1;
    boardview::StartUpABAB();
    learndiff::StartUp_VuzoHistDe();

    resetSideLamp();

    if (isUSBSerial())
        q7n::prefs::write<SInt32>(kPrefBarcodePort, q7n::prefs::read<SInt32>(kPrefBarcodePort) | 8);
    ::setBarcodePort();
    Switch2Roman();
    SetSleepQ();
    gSideLedIsBlue = q7n::prefs::read<SInt32>(kPrefSideLedIsBlue);

    lightsAtStart();

    if (gIsDoubleSideModel == kDoubleSideModelKind) {
        hiliteButton(kSideButton, 1);
        gSide = 1;
        SwitchSideMain(0);
    }

    openLineInterfaces();
}

} // namespace q7n::app
