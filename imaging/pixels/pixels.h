// Pixel layouts and the pixel access record.
//
// 16-bit pixels are one big-endian word: bit 15 spare, then 5 bits each of red, green, blue.
// 32-bit pixels are the bytes alpha, red, green, blue in memory order. Colours passed between
// functions as 16- or 32-bit values are in host order and swapped when stored.
//
// Every hand-written pixel loop reaches its pixels through a PixBases: where the pixels are,
// how far apart rows and pixels lie, and the byte offsets of a pixel's neighbours.
#pragma once

#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"

struct PixBases {
    PixMapHandle pixMap;   // the pixel map the record was made from; none for a buffer
    Ptr baseAddr;          // first byte of the pixel memory
    Ptr pixPtr;            // the working pointer loops move; not set by the constructors
    SInt32 originOffset;   // rowBytes * bounds.top + pixBytes * bounds.left
    SInt32 rowBytes;       // bytes from one row to the next
    SInt16 depth;          // bits per pixel
    SInt32 pixBytes;       // bytes from one pixel to the next (depth / 8)
    Rect bounds;           // the pixel map's bounds; (0, 0, height, width) for a buffer
    SInt32 nbrOffsets[9];  // neighbour byte offsets, from setBase9 or setBase8
    SInt16 nbrSteps[9][2]; // (row step, column step) the offsets were computed from
    Ptr startPtr;          // a second pointer; 0 after construction
};

// The 32 results of widening a 5-bit channel by bit replication: (v << 3) | (v >> 2).
extern const UInt8 _16to32Table[32];

void newSetPixBaseParam(PixMapHandle pm, PixBases* pb);
void newSetPixBaseParam(const vImage_Buffer* buf, PixBases* pb);
void newSetPixBaseParam(const vImage_Buffer* buf, PixBases* pb, int depth);

void setBase9(PixBases* pb);
void setBase8(PixBases* pb);

// Byte address of the pixel at column h, row v in the pixel map's own coordinates.
inline Ptr pixAddr(const PixBases* pb, int h, int v) {
    return pb->baseAddr + std::ptrdiff_t(v) * pb->rowBytes + std::ptrdiff_t(h) * pb->pixBytes -
           pb->originOffset;
}

// Byte address of the pixel at column h, row v of a pixel map, in the map's own coordinates.
inline UInt8* pixelAddress(PixMapHandle pm, int h, int v) {
    const PixMap& p = **pm;
    return reinterpret_cast<UInt8*>(p.baseAddr) + std::ptrdiff_t(v - p.bounds.top) * p.rowBytes +
           std::ptrdiff_t(h - p.bounds.left) * (p.pixelSize / 8);
}

int getBaseLight(PixBases* pb);
int getBaseLightShort(PixBases* pb);
void setBaseLight(PixBases* pb, short v);
void setBaseLightShort(PixBases* pb, short v);
RGBColor* limitBaseRGB(PixBases* pb, RGBColor* c);

// Host-order 16-bit pixel value to host-order 32-bit value, alpha 255.
UInt32 _16to32(short pixel16);

// Whether the pixel is black; with no world, asks the current port.
Boolean getPixel(short h, short v, GWorldPtr world);

// Offscreen worlds of depth 16 or 32 whose pixels are one block of the C heap, with row bytes
// (width * bytes per pixel + 31) with the low four bits cleared. The block is not cleared.
OSErr MyNewGWorld(GWorldPtr* world, short depth, const Rect* bounds, CTabHandle cTable = nullptr,
                  GDHandle device = nullptr, GWorldFlags flags = 0);
void MyDisposeGWorld(GWorldPtr world);

// Row bytes of a self-allocated pixel block.
constexpr SInt32 myRowBytes(int width, int bytesPerPixel) {
    return (width * bytesPerPixel + 31) & ~15;
}

// Host-order pixel values of the stored layouts.
inline UInt16 load16(const void* p) {
    auto* b = static_cast<const UInt8*>(p);
    return UInt16((b[0] << 8) | b[1]);
}
inline void store16(void* p, UInt16 v) {
    auto* b = static_cast<UInt8*>(p);
    b[0] = UInt8(v >> 8);
    b[1] = UInt8(v);
}
inline UInt32 load32(const void* p) {
    auto* b = static_cast<const UInt8*>(p);
    return (UInt32(b[0]) << 24) | (UInt32(b[1]) << 16) | (UInt32(b[2]) << 8) | b[3];
}
inline void store32(void* p, UInt32 v) {
    auto* b = static_cast<UInt8*>(p);
    b[0] = UInt8(v >> 24);
    b[1] = UInt8(v >> 16);
    b[2] = UInt8(v >> 8);
    b[3] = UInt8(v);
}
