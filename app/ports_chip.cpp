#include "app/ports_chip.h"

#include "checks/chip/chip_check.h"
#include "checks/chip/chip_drawing.h"
#include "checks/chip/chip_hooks.h"
#include "checks/chip/chip_record.h"
#include "checks/matching/inspection_port.h"
#include "checks/stampkinds/image_utilities.h"
#include "editor/boardview/find_areas.h"
#include "inspection/cellaid/cell_aid_worlds.h"
#include "inspection/marking/recheck_hooks.h"
#include "machine/marker_services.h"

namespace q7n::app {

void registerChipRecordPorts() {
    // The colour replacement paints over a chip's further body colours.
    matching::inspectionPort().getBody_Color = [](OBJ** obj, UInt8* red, UInt8* green, UInt8* blue,
                                                  short index) {
        return ::getBody_Color(obj, red, green, blue, index);
    };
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
    // The capture set of a field grabs the chip's lighting worlds for every chip object.
    cellaid::cellAidWorldHooks().getCellAidWorldForChipType = [](OBJ** obj) {
        return ::getCellAidWorldForChipType(obj);
    };
    // The move-point adjustment searches a member's pictures as the chip check does.
    machine::markerServices().FindChipPicture = [](GWorldPtr world, OBJ** obj, long* score) {
        return ::FindChipPicture(world, obj, score);
    };
    // The stored electrodes are found again by the stamp kinds' integral-image search.
    chip::chipHooks().IntegralImageSearch = [](vImage_Buffer* image, Rect* rects, int count, int rangeH,
                                               int rangeV, int stride, int offset) {
        return ::IntegralImageSearch(image, rects, count, rangeH, rangeV, stride, offset);
    };
}

} // namespace q7n::app
