#include "app/ports_chip.h"

#include "checks/chip/chip_check.h"
#include "checks/chip/chip_drawing.h"
#include "checks/chip/chip_hooks.h"
#include "checks/chip/chip_record.h"
#include "editor/boardview/find_areas.h"
#include "inspection/marking/recheck_hooks.h"
#include "machine/marker_services.h"

namespace q7n::app {

void registerChipRecordPorts() {
    // The review view of an NG chip shows its failing regions, angle line and shift arrow.
    marking::recheckHooks().DrawChipParts_NGDisp = [](OBJ** obj, CGrafPtr port, const Rect* viewRect,
                                                      int angle, int dh, int dv, UInt16 shifted) {
        ::DrawChipParts_NGDisp(obj, port, viewRect, angle, dh, dv, shifted);
    };
    // The shift arrow of an NG chip is the board view's arrow.
    chip::chipDrawingHooks().ArrowLineAngle = [](float x1, float y1, float x2, float y2, float cx, float cy,
                                                 float angle) {
        boardview::ArrowLineAngle(x1, y1, x2, y2, cx, cy, angle);
    };
}

void registerChipCheckPorts() {
    // The move-point adjustment searches a member's pictures as the chip check does.
    machine::markerServices().FindChipPicture = [](GWorldPtr world, OBJ** obj, long* score) {
        return ::FindChipPicture(world, obj, score);
    };
}

} // namespace q7n::app
