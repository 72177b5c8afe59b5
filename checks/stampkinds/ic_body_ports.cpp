/*
 * Connects the chip check's hook table to the path functions through small adapters. Where a slot
 * receives an image size, its adapter turns that into the frame rectangle the path code expects.
 */
#include "checks/stampkinds/ic_body_ports.h"

#include <optional>

#include "checks/chip/ic_body_hooks.h"
#include "checks/stampkinds/image_utilities.h"
#include "checks/stampkinds/path_check.h"
#include "checks/stampkinds/path_record.h"
#include "imaging/formats/argb_images.h"

namespace q7n::stampkinds {

namespace {

// The traps are placed over the whole image: the frame is the image's own rectangle.
NSRect imageFrame(CGSize size) {
    return NSRect{{0, 0}, size};
}

} // namespace

// The lambdas capture nothing, so a second call merely fills the slots with the same functions
// again.
void registerICBodyPorts() {
    auto& h = chip::icBodyHooks();
    h.logical2RectAngle = [](const plist::Dict& path, CGSize size, short angle) {
        return logical2RectAngle(path, imageFrame(size), angle);
    };
    h.rect2Logical = [](const plist::Dict& path, CGSize size) {
        return rect2Logical(path, imageFrame(size));
    };
    h.rollLogicalRect = [](const plist::Dict& path, short angle) {
        return rollLogicalRect(path, float(angle));
    };
    h.setRect2logical = [](plist::Dict& path, CGSize size, short angle, CGRect r) {
        return setRect2logical(path, imageFrame(size), angle, r);
    };
    h.logical2Point = [](float x, float y, CGSize size) {
        return logical2Point(NSPoint{x, y}, imageFrame(size));
    };
    h.makePreviewImage = [](const vImage_Buffer* image) -> std::optional<plist::Value> {
        if (!image || !image->data) return std::nullopt;
        // The scale is the smaller of the two side ratios, so proportions are kept: with a side of
        // 64, a 128 x 32 image becomes 64 x 16.
        const NSImagePtr preview =
            ::makePreviewImage(vImage2NSImage(image), NSMakeSize(kPathPreviewSide, kPathPreviewSide));
        // Null here means the buffer gave no image; when only the scaling fails, the unscaled
        // image comes back and is stored instead.
        if (!preview) return std::nullopt;
        return plist::Value(pathImageValue(preview));
    };
    h.PathCheck = [](plist::Dict& path, CGSize size, const vImage_Buffer* image, short angle) {
        return PathCheck(path, imageFrame(size), image, angle);
    };
}

} // namespace q7n::stampkinds
