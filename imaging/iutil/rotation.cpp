// Turning image worlds.
#include "imaging/iutil/rotation.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imaging/vimage/vimage.h"
#include "platform/qd/copy_bits.h"
#include "platform/toolbox/quickdraw.h"

namespace {

const BitMap* bitsOf(GWorldPtr w) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w));
}

} // namespace

GWorldPtr rotationGWorld(GWorldPtr world, const Rect* rect, float angle) {
    if (!world) return nullptr;
    PixMapHandle spm = GetGWorldPixMap(world);
    if (!spm || !*spm) return nullptr;
    const Rect r = rect ? *rect : (**spm).bounds;
    if (r.right <= r.left || r.bottom <= r.top) return nullptr;
    GWorldPtr w32 = nullptr;
    if (NewGWorld(&w32, 32, &r, nullptr, nullptr, 0) != noErr || !w32) return nullptr;
    copyBits(bitsOf(world), bitsOf(w32), &r, &r, 0, nullptr);

    PixMapHandle pm = GetGWorldPixMap(w32);
    vImage_Buffer src{(**pm).baseAddr, vImagePixelCount(r.bottom - r.top), vImagePixelCount(r.right - r.left),
                      std::size_t((**pm).rowBytes & 0x3FFF)};
    vImage_Buffer dst = src;
    dst.data = std::malloc(src.rowBytes * src.height);
    if (!dst.data) {
        DisposeGWorld(w32);
        return nullptr;
    }
    const Pixel_8888 black = {255, 0, 0, 0};
    if (std::fmod(angle, 90.0f) == 0.0f) {
        float a = std::fmod(angle, 360.0f);
        if (a < 0) a += 360.0f;
        vImageRotate90_ARGB8888(&src, &dst, std::uint8_t(int(a) / 90), black, kvImageBackgroundColorFill);
    } else {
        const float radians = float(double(angle) * 3.141592653589793 / 180.0);
        vImageRotate_ARGB8888(&src, &dst, nullptr, radians, black, kvImageBackgroundColorFill);
    }
    std::memcpy(src.data, dst.data, src.rowBytes * src.height);
    std::free(dst.data);

    if ((**spm).pixelSize != 16) return w32;
    GWorldPtr w16 = nullptr;
    if (NewGWorld(&w16, 16, &r, nullptr, nullptr, 0) != noErr || !w16) {
        DisposeGWorld(w32);
        return nullptr;
    }
    copyBits(bitsOf(w32), bitsOf(w16), &r, &r, 0, nullptr);
    DisposeGWorld(w32);
    return w16;
}
