// Single pixels of the current port.
#include "platform/toolbox/quickdraw.h"

namespace {

// The address of pixel (h, v) of the port's map, or null outside its bounds.
UInt8* pixelAt(GrafPtr port, short h, short v, short* depth) {
    // The port kind is tested before the map is touched. On a null return, depth keeps the
    // caller's value.
    if (!port || port->portKind != kQDPortKind || !port->portPixMap || !*port->portPixMap) return nullptr;
    const PixMap& pm = **port->portPixMap;
    if (!pm.baseAddr) return nullptr;
    if (h < pm.bounds.left || h >= pm.bounds.right || v < pm.bounds.top || v >= pm.bounds.bottom)
        return nullptr;
    *depth = pm.pixelSize;
    auto* row = reinterpret_cast<UInt8*>(pm.baseAddr) + std::ptrdiff_t(v - pm.bounds.top) * pm.rowBytes;
    // Eight pixels share a byte, so column 10 is in byte 1; the caller picks the bit.
    if (pm.pixelSize == 1) return row + (h - pm.bounds.left) / 8;
    return row + std::ptrdiff_t(h - pm.bounds.left) * (pm.pixelSize / 8);
}

} // namespace

void GetCPixel(short h, short v, RGBColor* c) {
    GrafPtr port;
    GetPort(&port);
    short depth = 0;
    const UInt8* p = pixelAt(port, h, v, &depth);
    if (!p || !c) return;
    // Multiplying by 0x101 repeats the byte, so 0xFF widens to 0xFFFF and 0 stays 0.
    auto wide = [](unsigned x) { return static_cast<unsigned short>(x * 0x101); };
    if (depth == 32) {
        *c = RGBColor{wide(p[1]), wide(p[2]), wide(p[3])};
    } else if (depth == 16) {
        unsigned w = unsigned(p[0] << 8 | p[1]);
        // The top three bits fill the low ones, so 31 becomes 255 rather than 248.
        auto ch = [&](unsigned x) { return wide(((x << 3) | (x >> 2)) & 0xFF); };
        *c = RGBColor{ch((w >> 10) & 31), ch((w >> 5) & 31), ch(w & 31)};
    } else {
        // The leftmost pixel is the high bit, and a set bit is black.
        bool black = (*p >> (7 - (h - (**port->portPixMap).bounds.left) % 8)) & 1;
        unsigned short x = black ? 0 : 0xFFFF;
        *c = RGBColor{x, x, x};
    }
}

void SetCPixel(short h, short v, const RGBColor* c) {
    GrafPtr port;
    GetPort(&port);
    short depth = 0;
    UInt8* p = pixelAt(port, h, v, &depth);
    if (!p || !c) return;
    if (depth == 32) {
        p[0] = 0xFF;
        p[1] = UInt8(c->red >> 8);
        p[2] = UInt8(c->green >> 8);
        p[3] = UInt8(c->blue >> 8);
    } else if (depth == 16) {
        // The top five bits of each channel are kept, with red highest.
        unsigned w = ((c->red >> 11) << 10) | ((c->green >> 11) << 5) | (c->blue >> 11);
        p[0] = UInt8(w >> 8);
        p[1] = UInt8(w);
    } else {
        int bit = 7 - (h - (**port->portPixMap).bounds.left) % 8;
        // A sum below half of white counts as black: three channels of 0x8000 reach the limit
        // exactly and give white.
        bool black = (unsigned(c->red) + c->green + c->blue) < 3u * 0x8000;
        *p = UInt8(black ? (*p | (1 << bit)) : (*p & ~(1 << bit)));
    }
}

Boolean GetPixel(short h, short v) {
    // GetCPixel leaves the colour alone outside the map, so starting from white makes such a pixel
    // report as not black.
    RGBColor c{0xFFFF, 0xFFFF, 0xFFFF};
    GetCPixel(h, v, &c);
    return (c.red | c.green | c.blue) == 0 ? 1 : 0;
}
