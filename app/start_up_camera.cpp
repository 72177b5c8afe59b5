// What the live view's geometry, the up-down camera, the lighting windows and the pictures ask of the
// application.
#include "app/start_up_areas.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "app/headless_results.h"
#include "app/idling.h"
#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/menu_dispatch.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/panels/panels.h"
#include "camera/rgb_led.h"
#include "camera/up_down_cam.h"
#include "camera/z_axis_panel.h"
#include "camera/z_focus.h"
#include "checks/matching/shape_class.h"
#include "checks/measure/volume_check.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/result_banner.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/view_hooks.h"
#include "files/file_hooks.h"
#include "files/program_file.h"
#include "files/program_save.h"
#include "files/stamp_reference_registration.h"
#include "files/variation_menu.h"
#include "imaging/filters/binarise.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/numeric/image_debug.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/picture_worlds.h"
#include "inspection/cellaid/cell_aid2.h"
#include "inspection/filtering.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/doors_signals.h"
#include "machine/extra_axis_unit.h"
#include "machine/loader_channel.h"
#include "machine/machine_hooks.h"
#include "machine/origin_return.h"
#include "machine/pcb_sensor.h"
#include "model/panels/euro_stamp_list.h"
#include "model/settings/settings_hooks.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/snapshot_files.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/cell_list.h"
#include "platform/ui/dialog_items.h"
#include "ui/find_program_window.h"
#include "ui/panels/rgb_led_window.h"
#include "ui/panels/toggle_button.h"
#include "ui/small_controls.h"

namespace q7n::app {

// The up-down camera and the extra-axis unit: the lift's answers to the layers below, the shell's
// idle step inside their waits, the live view after the Z axis's origin return.
void registerUpDownCamera() {
    camera::registerUpDownCamHooks();
    camera::registerCameraPanels();
    // The mesh choice of the Z axis panel follows the mouse over the main window only.
    camera::zAxisPanelHooks().PtInMainWin = [](Point p) { return PtInMainWin(p) != 0; };
    auto& extraAxis = machine::extraAxisHooks();
    extraAxis.idleLine = [](char* line) { Idling2(0, line); };
    camera::upDownCamHooks().idleStep = [] { return Idling(0); };
    // The z-focus bookings place new objects in the cell the board view shows.
    camera::zFocusHooks().gNowScreenPoint = [] { return gNowScreenPoint; };
}

// The RGB LED window over the camera layer's lights, made on its first opening and kept; and the
// DOAL worlds' message line.
void registerLightingWindows() {
    auto& window = hooks::Hooks<camera::RgbLedWindowHooks>::get();
    static panels::VuzoRGBLEDWindow* shown = nullptr;
    window.openRgbLedWindow = [](panels::RgbLedModel& model) {
        if (shown == nullptr) {
            shown = new panels::VuzoRGBLEDWindow(model);
            shown->onClosed = [] { camera::rgbLedWindowClosed(); };
            if (GWorldPtr strip = GetRGBMeterImage()) {
                PixMapHandle pm = GetGWorldPixMap(strip);
                shown->meter()->setFace(panels::meterFaceFromARGB(
                    reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm)), 153, 31, GetPixRowBytes(pm)));
                DisposeGWorld(strip);
            }
        }
        shown->showModel();
        shown->show();
        shown->raise();
        return true;
    };
    window.showLevels = [](double red, double green, double blue) {
        if (shown) shown->meter()->setFractions(red, green, blue);
    };
}

// The program files' save dialog and file-error alert for the image utilities.
void registerPictureWorldServices() {
    auto& bag = hooks::Hooks<pixels::PictureWorldHooks>::get();
    bag.getSaveFileName = [](FSSpec* spec, long, OSType type) {
        return ::getSaveFileName(spec, nullptr, type);
    };
    bag.diskError = [](short err) { return ::diskError(err); };
}

} // namespace q7n::app
