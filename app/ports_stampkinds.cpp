#include "app/ports_stampkinds.h"

#include <memory>
#include <optional>

#include "checks/chip/ic_body_hooks.h"
#include "checks/chip/panels/chip_parts_ports.h"
#include "checks/stampkinds/image_utilities.h"
#include "checks/stampkinds/panels/path_editor_adapter.h"
#include "checks/stampkinds/path_check.h"
#include "checks/stampkinds/path_record.h"
#include "checks/stampkinds/through_hole_check.h"
#include "imaging/formats/argb_images.h"
#include "inspection/run/checks_port.h"

namespace q7n::app {

void registerStampKindCheckPorts() {
    inspection::checksPort().ThroughHole_Check = [](WindowRef window, GWorldPtr world, OBJ** obj,
                                                    int analysis) {
        return ::ThroughHole_Check(window, world, obj, analysis);
    };
}

namespace {

// The traps are placed over the whole image: the frame is the image's own rectangle.
NSRect imageFrame(CGSize size) {
    return NSRect{{0, 0}, size};
}

} // namespace

void registerPathRecordPorts() {
    auto& h = chip::icBodyHooks();
    h.logical2RectAngle = [](const plist::Dict& path, CGSize size, short angle) {
        return stampkinds::logical2RectAngle(path, imageFrame(size), angle);
    };
    h.rect2Logical = [](const plist::Dict& path, CGSize size) {
        return stampkinds::rect2Logical(path, imageFrame(size));
    };
    h.rollLogicalRect = [](const plist::Dict& path, short angle) {
        return stampkinds::rollLogicalRect(path, float(angle));
    };
    h.setRect2logical = [](plist::Dict& path, CGSize size, short angle, CGRect r) {
        return stampkinds::setRect2logical(path, imageFrame(size), angle, r);
    };
    h.logical2Point = [](float x, float y, CGSize size) {
        return stampkinds::logical2Point(NSPoint{x, y}, imageFrame(size));
    };
    h.makePreviewImage = [](const vImage_Buffer* image) -> std::optional<plist::Value> {
        if (!image || !image->data) return std::nullopt;
        const NSImagePtr preview = ::makePreviewImage(
            vImage2NSImage(image), NSMakeSize(stampkinds::kPathPreviewSide, stampkinds::kPathPreviewSide));
        if (!preview) return std::nullopt;
        return plist::Value(stampkinds::pathImageValue(preview));
    };
}

void registerPathCheckPorts() {
    chip::icBodyHooks().PathCheck = [](plist::Dict& path, CGSize size, const vImage_Buffer* image,
                                       short angle) {
        return stampkinds::PathCheck(path, imageFrame(size), image, angle);
    };
}

void registerPathEditorPorts() {
    auto& p = chip::chipPartsPorts();
    p.makePathEditor = [](QWidget* parent) -> std::unique_ptr<ui::PathEditor> {
        return std::make_unique<stampkinds::PathEditorAdapter>(parent);
    };
    p.gridDraw = stampkinds::gridDraw;
    p.gridCheckNG_Rect = stampkinds::gridCheckNG_Rect;
    p.gridGlobal_match = stampkinds::gridGlobal_match;
}

} // namespace q7n::app
