/*
 * Joins the marker code to the marker setting panel in both directions. Calls that come in through
 * the markers' editor port and the robot marker editor's hooks, filled at registration, pass
 * through the functions here to the panel's own port. Opening is the one call with a decision in
 * it, since an active offset has to be released first; whether the panel is open is asked of the
 * robot marker editor's hooks instead.
 */
#include "editor/boardview/marker_edit.h"

#include "inspection/markers/editor_port.h"
#include "inspection/markers/position_aid.h"
#include "inspection/run_results.h"
#include "machine/robo_mk_edit.h"
#include "machine/stage_moves.h"
#include "platform/base/pascal_strings.h"
#include "platform/ui/alert_forwarders.h"

// The header declares this instantiation extern, so this is the one that supplies its definition.
template class q7n::hooks::Hooks<q7n::boardview::MarkerSettingPort>;

namespace q7n::boardview {

short OpenMarkerEdit(OBJ** obj, long option) {
    if (!obj || !*obj) return 0;
    if (nowPosAiding(obj)) {
        const PascalString message("You must release a marker offset to edit it.");
        const PascalString release("Release"), cancel("Cancel");
        const short answer = CautionX(message.bytes, release.bytes, cancel.bytes);
        // Button 1 is Release; any other answer is handed back with the offsets untouched.
        if (answer != 1) return answer;
        ClearOffsets();
        return Aptp((**obj).moveX, (**obj).moveY) ? 1 : 0;
    }
    return markerSettingPort().MarkerSettingVuzo(obj, option);
}

void CloseMarkerEdit() {
    markerSettingPort().CloseMarkerEditVuzo();
}

Boolean isOpenedMarkerEdit() {
    return machine::roboMKEditHooks().isOpenedMarkerEditVuzo();
}

void MarkerEditResizeMarker(Rect r) {
    markerSettingPort().MarkerEditResizeMarkerVuzo(r);
}

void DisableCentering() {
    markerSettingPort().DisableCenteringVuzo();
}

void registerMarkerEditEntries() {
    auto& editor = markers::editorPort();
    editor.OpenMarkerEdit = [](OBJ** obj, long option) { return OpenMarkerEdit(obj, option) != 0; };
    editor.MarkerEditResizeMarker = [](OBJ** obj) {
        // The frame is read through both levels of the handle, so both are tested; without an
        // object the panel is not called.
        if (obj && *obj) MarkerEditResizeMarker((**obj).rect);
    };
    auto& robot = machine::roboMKEditHooks();
    robot.closeMarkerEdit = [] { CloseMarkerEdit(); };
    // Only switching it off is asked for; the panel turns it back on itself when it opens.
    robot.setMarkerEditCentring = [](bool enabled) {
        if (!enabled) DisableCentering();
    };
}

} // namespace q7n::boardview
