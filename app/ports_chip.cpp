#include "app/ports_chip.h"

#include "checks/chip/chip_drawing.h"
#include "checks/chip/chip_record.h"
#include "checks/matching/inspection_port.h"
#include "editor/boardview/find_areas.h"

namespace q7n::app {

void registerChipRecordPorts() {
    // The colour replacement paints over a chip's further body colours.
    matching::inspectionPort().getBody_Color = [](OBJ** obj, UInt8* red, UInt8* green, UInt8* blue,
                                                  short index) {
        return ::getBody_Color(obj, red, green, blue, index);
    };
    // The shift arrow of an NG chip is the board view's arrow.
    chip::chipDrawingHooks().ArrowLineAngle = [](float x1, float y1, float x2, float y2, float cx, float cy,
                                                 float angle) {
        boardview::ArrowLineAngle(x1, y1, x2, y2, cx, cy, angle);
    };
}

void registerChipCheckPorts() {}

} // namespace q7n::app
