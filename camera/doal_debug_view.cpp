// The DOAL worlds' debug view: the ten camera-size slots side by side over the live view, so that
// the pictures of one captured pair can be compared at a glance.
#include "camera/doal_worlds.h"

#include "camera/camera_worlds.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/view_ports.h"

Rect q7n::camera::doalDebugTile(int slot, Rect liveView) {
    const short width = short((liveView.right - liveView.left) / 3);
    const short height = short((liveView.bottom - liveView.top) / 3);
    const short left = short(liveView.left + (slot % 3) * width);
    const short top = short(liveView.top + (slot / 3) * height);
    return Rect{top, left, short(top + height), short(left + width)};
}

void ShowEachWorld_For_Debug(WindowRef window, Rect) {
    CGrafPtr port = window != nullptr ? GetWindowPort(window) : nullptr;
    if (port == nullptr) return;
    const Rect liveView = ::tvRect;
    const auto* to = reinterpret_cast<const BitMap*>(*GetPortPixMap(port));
    for (int slot = 0; slot < kDOALSlots; ++slot) {
        GWorldPtr world = gDOAL_Worlds[slot];
        if (world == nullptr) continue;
        const Rect from = q7n::camera::worldBounds(world);
        const Rect tile = q7n::camera::doalDebugTile(slot, liveView);
        copyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)), to, &from, &tile, srcCopy,
                 nullptr);
    }
}
