// The red world.
#include "imaging/filters/red_world.h"

#include <algorithm>
#include <cstring>

#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixel_area.h"
#include "imaging/pixels/side_led.h"
#include "imaging/tasks/world_copies.h"

GWorldPtr gRedWorldPtr = nullptr;

namespace {

// The object record's flag word lies at byte 50 (host order in memory); bit 20 marks an object
// judged on the zoomed camera frame. The record itself belongs to the program model above this
// layer, so only that word is read here.
constexpr std::size_t kRwObjFlagsOffset = 50;
constexpr UInt32 kRwObjFlagZoomed = 0x100000;

bool rwZoomed(OBJ** obj) {
    if (!obj || !*obj) return false;
    UInt32 flags = 0;
    std::memcpy(&flags, reinterpret_cast<const UInt8*>(*obj) + kRwObjFlagsOffset, sizeof flags);
    return (flags & kRwObjFlagZoomed) != 0;
}

// A world of the given one's bounds and depth, made when missing. It owns its pixels and is
// locked, as the camera makes the second pair: the camera disposes of it with the live worlds.
bool rwEnsureLike(GWorldPtr like, GWorldPtr& world) {
    if (world) return true;
    const PixMap& pm = **GetGWorldPixMap(like);
    const Rect bounds = pm.bounds;
    if (NewGWorld(&world, pm.pixelSize, &bounds, nullptr, nullptr, 0) != noErr || !world) {
        world = nullptr;
        return false;
    }
    LockPixels(GetGWorldPixMap(world));
    return true;
}

} // namespace

GWorldPtr CPUGetRedWorld(GWorldPtr a, GWorldPtr b) {
    q7n::px::PixelArea pa, pb;
    if (!a || !b || !q7n::px::mapOf(GetGWorldPixMap(a), pa) || !q7n::px::mapOf(GetGWorldPixMap(b), pb) ||
        pa.depth() != pb.depth())
        return b;
    const bool blue = gSideLedIsBlue != 0;
    const int width = std::min(pa.width(), pb.width()), height = std::min(pa.height(), pb.height());
    long long sum = 0;
    for (int y = 0; y < height; ++y) {
        const UInt8* ra = pa.at(pa.r.left, pa.r.top + y);
        const UInt8* rb = pb.at(pb.r.left, pb.r.top + y);
        if (pa.depth() == 16) {
            const UInt16 field = blue ? 0x001F : 0x7C00;
            for (int x = 0; x < width; ++x)
                sum += long(load16(ra + 2 * x) & field) - long(load16(rb + 2 * x) & field);
        } else {
            const int at = blue ? 3 : 1;
            for (int x = 0; x < width; ++x) sum += int(ra[4 * x + at]) - int(rb[4 * x + at]);
        }
    }
    return sum > 0 ? a : b;
}

GWorldPtr GetRedWorld(GWorldPtr a, GWorldPtr b) {
    return CPUGetRedWorld(a, b);
}

GWorldPtr GetRedWorld(Boolean half) {
    if (!gWorld || !gVDWorld) return gRedWorldPtr;
    if (!rwEnsureLike(gWorld, gWorld2) || !rwEnsureLike(gVDWorld, gVDWorld2)) return gRedWorldPtr;
    CopyWorld(gVDWorld, gVDWorld2);
    CopyWorld(gWorld, gWorld2);
    q7n::hooks::Hooks<q7n::filters::RedWorldHooks>::get().capture();
    if (half)
        VDWorld2WorldToCenter();
    else
        VDWorld2World();
    gRedWorldPtr = CPUGetRedWorld(gWorld, gWorld2) == gWorld2 ? gVDWorld2 : gVDWorld;
    return gRedWorldPtr;
}

GWorldPtr GetRedWorld(OBJ** obj) {
    GWorldPtr frame = GetRedWorld(Boolean(true));
    if (rwZoomed(obj)) return frame;
    return frame == gVDWorld2 ? gWorld2 : gWorld;
}

Q7N_HOOK_BAG(q7n::filters::RedWorldHooks)
