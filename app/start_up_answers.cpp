// Answers of the layers above to the questions the start-up report named as unfilled although their
// owner exists: the machine's identification, the file load's run state, the board view's buttons and
// pictures, the run's red world, the shaping's view rectangle, the live view's clip and the shown
// block for the copies, and the object store's forced quit.
#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/main_window_controller.h"
#include "app/program_commands.h"
#include "app/start_up.h"
#include "app/start_up_areas.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/view_hooks.h"
#include "editor/boardview/zoom_attribute.h"
#include "files/file_hooks.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/editor_port.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "inspection/markers/robot_markers.h"
#include "inspection/run/cell_order.h"
#include "inspection/run_results.h"
#include "inspection/view_placing.h"
#include "inspection/view_zoom.h"
#include "machine/loader_hooks.h"
#include "machine/machine_hooks.h"
#include "machine/marker_services.h"
#include "machine/robo_mk_edit.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/store_hooks.h"
#include "model/settings/settings_hooks.h"

namespace q7n::app {

namespace {

// The robot marker editor works with the main window's buttons, the board view's selection and
// the marker code's current marker and edit panel. No machine capability report is taken yet.
void registerRoboMKEditAnswers() {
    auto& robo = machine::roboMKEditHooks();
    robo.buttonEnabled = [](short button) {
        QWidget* b = getButton(button);
        return b != nullptr && b->isEnabled();
    };
    robo.enableButton = [](short button, bool enabled) {
        if (QWidget* b = getButton(button)) b->setEnabled(enabled);
    };
    robo.doUpdate = [](WindowRef window) { doUpdate(window); };
    robo.liveViewRect = [] { return tvRect; };
    robo.getMkp = [] { return mkp; };
    robo.setMkp = [](MarkerRec* record) { mkp = record; };
    robo.setForNewMarkerCm = [](SInt32 size) { gForNewMarkerCm = size; };
    robo.updateMarker = [] { ::updateMarker(); };
}

} // namespace

void registerUpperAnswersStartUp() {
    registerRoboMKEditAnswers();
    // The controller's identification hands the side priority and the lens distortion to the run.
    auto& identification = hooks::Hooks<machine::IdentificationHooks>::get();
    identification.setSidePriorityFastor = [](int factor) { setSidePriorityFastor(factor); };
    identification.sendDistortionPrm = [] { ::sendDistortionPrm(); };
    // The move-point adjustment and the robot marker editor search markers with the run's search.
    auto& markers = machine::markerServices();
    markers.markerSeek = [](GWorldPtr world, MarkerRec* record, Rect* area, Point* found) {
        return ::markerSeek(world, record, area, found);
    };
    markers.getMarker = [](MarkerRec* record, WindowRef window, GWorldPtr world, Rect* area, Point* found) {
        return ::getMarker(record, window, world, area, found);
    };
    // The loader lights the main window's group buttons.
    machine::loaderHooks().hiliteGpButton = [](short button, short on) { hiliteGpButton(button, on); };
    // The run takes the red world of the board view's zoom.
    // The shaping and the duplicates map an object's rectangle into the view through the run's zoom.
    auto& dup = model::dupHooks();
    dup.rectToViewRect = [](Rect* r, OBJ** obj) { ::RectToViewRect(r, obj); };
    // The stamp merge and the cell turns keep an object inside the live view's clip for it.
    dup.vdClip = [](OBJ** obj) {
        Rect clip{0, 0, 0, 0};
        GetVDClip(obj, &clip);
        return clip;
    };
    // The object store's low-memory stop: when the operator chose to exit, the program ends at once.
    hooks::Hooks<model::ObjectStoreHooks>::get().forceQuit = [] { shellSystem().endProcess(0); };
    // Machine numbers given to cells show on the overview map at once.
    hooks::Hooks<model::ObjectStoreHooks>::get().redrawCellMap = [] { updateMap(); };
    // Clearing the totals clears the objects' run data with them.
    hooks::Hooks<model::SettingsHooks>::get().clearObjectRunData = [] { clearObjectRunData(); };
}

} // namespace q7n::app
