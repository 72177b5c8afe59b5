/*
 * Provides scratch pixel memory: a world is created and cleared once, filled through CopyBits, and
 * reached through a vImage header that borrows its pixels, so that header must not outlive the
 * world.
 */
#include "imaging/labelling/work_world.h"

#include <cstring>

#include "imaging/pixels/pixels.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::labelling {

bool worldBuffer(GWorldPtr world, vImage_Buffer* out) {
    if (!world || !out) return false;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm || (**pm).pixelSize != 32 || !(**pm).baseAddr) return false;
    const Rect& b = (**pm).bounds;
    *out = vImage_Buffer{(**pm).baseAddr, vImagePixelCount(b.bottom - b.top),
                         vImagePixelCount(b.right - b.left), std::size_t((**pm).rowBytes)};
    return true;
}

WorkWorld::WorkWorld(short width, short height) {
    // An empty or negative size leaves world_ null, so ok() is false and copyFrom does nothing.
    if (width <= 0 || height <= 0) return;
    const Rect bounds{0, 0, height, width};
    if (MyNewGWorld(&world_, 32, &bounds) != noErr) {
        world_ = nullptr;
        return;
    }
    vImage_Buffer b = buffer();
    std::memset(b.data, 0, b.height * b.rowBytes);
}

WorkWorld::~WorkWorld() {
    if (world_) MyDisposeGWorld(world_);
}

vImage_Buffer WorkWorld::buffer() const {
    // Stays zeroed when worldBuffer fails, giving null data and no rows.
    vImage_Buffer b{};
    worldBuffer(world_, &b);
    return b;
}

void WorkWorld::copyFrom(GWorldPtr source, const Rect& r) {
    if (!world_ || !source) return;
    PixMapHandle src = GetGWorldPixMap(source);
    PixMapHandle dst = GetGWorldPixMap(world_);
    if (!src || !dst) return;
    // CopyBits scales between rectangles of different size, so only an r of this world's size
    // copies pixel for pixel.
    const Rect to = (**dst).bounds;
    CopyBits(reinterpret_cast<const BitMap*>(*src), reinterpret_cast<const BitMap*>(*dst), &r, &to, srcCopy,
             nullptr);
}

} // namespace q7n::labelling
