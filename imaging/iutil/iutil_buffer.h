// The Iutil image record: an image held as vImage buffer descriptors in one of four pixel kinds
// (interleaved 1-5-5-5 or A,R,G,B words, or four planes of bytes or floats), with the position of
// its first pixel in the world it came from, and the moves between records and image worlds.
//
// Guarantees:
// - Results are 0, -50 (null or empty record, unsupported kind or depth, sizes that disagree) and
//   -108 (no memory). A failed creation leaves nothing allocated and the record empty (type 0).
// - Rows hold the smallest multiple of 16 pixels greater than the width; all five descriptors of a
//   record carry the same height, width and row bytes.
// - 1-5-5-5 words are big-endian like every 16-bit world. Every 1-5-5-5 path widens a channel c to
//   (c * 255 + 15) / 31 with alpha 255, and narrows a byte to its top 5 bits with the spare bit 0.
//   Floats run 0.0 to 1.0 for bytes 0 to 255 (float to byte rounds to the nearest and clips).
// - With sharing on, planar images of one kind take their alpha plane from one shared buffer.
//   Each shared buffer is reference-counted: an image keeps its alpha plane alive however the
//   layer replaces or frees the shared buffer later, and disposing of the image releases it.
//   Nothing decides anything from alpha samples while they are shared.
// - A record is used by one thread at a time, or only read by several. The sharing switch and the
//   shared buffers change only while no other thread creates or disposes a planar image; the
//   reference table alone is locked, so disposing of images on several threads is safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"

using Iutil_type = std::uint16_t;
enum : Iutil_type {
    Iutil_ARGB1555 = 1,
    Iutil_ARGB8888 = 2,
    Iutil_PlanerBit = 0x1000,
    Iutil_Planer8 = 0x1003,
    Iutil_PlanerF = 0x1004,
};

struct Iutil_BufferRec {
    vImage_Buffer image;  // interleaved kinds; null data for the planar kinds
    vImage_Buffer planeA; // planar kinds: alpha (possibly the shared buffer), red, green, blue
    vImage_Buffer planeR;
    vImage_Buffer planeG;
    vImage_Buffer planeB;
    Iutil_type type; // 0: no image
    SInt16 top;      // the source world's row and column of the image's first pixel
    SInt16 left;
};

// One row of a hollow-out copy: count destination pixels (32-bit) from the source row.
using Iutil_CpProc = void (*)(const void* src, void* dst, std::size_t count, std::uintptr_t param);
void Iutil_CpProc_Plane_ARGB8888(const void* src, void* dst, std::size_t count, std::uintptr_t param);
void Iutil_CpProc_Plane_ARGB1555ToARGB8888(const void* src, void* dst, std::size_t count,
                                           std::uintptr_t param);
// param points to two 32-bit words {match, value}: value where the source word equals match, else 0.
void Iutil_CpProc_Pickup_ARGB8888(const void* src, void* dst, std::size_t count, std::uintptr_t param);
// 16-bit words copied unchanged.
void Iutil_CpProc_Plane_ARGB1555(const void* src, void* dst, std::size_t count, std::uintptr_t param);

// Records and the shared alpha plane.
OSErr Iutil_CreateImage(Iutil_BufferRec* rec, std::uint32_t height, std::uint32_t width, Iutil_type type);
OSErr Iutil_CreateImageFromRect(Iutil_BufferRec* rec, const Rect* r, Iutil_type type);
void Iutil_DisposeImage(Iutil_BufferRec* rec);
void Iutil_GetRect(const Iutil_BufferRec* rec, Rect* r);
void* Iutil_CreateShareAChannel(Iutil_type type, std::size_t size);
void Iutil_SetShareAChannel(UInt8 on);
UInt8 Iutil_GetShareAChannel();
void Iutil_DisposeShareAChannel();

// Hollow-out: dst becomes an Iutil_ARGB8888 image of r (source-world coordinates); only the part
// of r inside the source is written, each pixel at its own place.
OSErr Iutil_CreateHollowOutImage(const Iutil_BufferRec* src, Iutil_BufferRec* dst, const Rect* r,
                                 Iutil_CpProc proc, std::uintptr_t param);
OSErr Iutil_CreateHollowOutPickupImage(const Iutil_BufferRec* src, Iutil_BufferRec* dst, const Rect* r,
                                       std::uint32_t match, std::uint32_t value);
OSErr Iutil_GWorldToHollowOutvImageCreate(GWorldPtr world, Iutil_BufferRec* dst, const Rect* r);

// Between worlds and records.
OSErr Iutil_PixMapTovImage(PixMapHandle pm, Iutil_BufferRec* rec);
OSErr Iutil_GWorldTovImage(GWorldPtr world, Iutil_BufferRec* rec);
OSErr Iutil_GWorldTovImageCreate(GWorldPtr world, Iutil_BufferRec* rec, Iutil_type type);
OSErr Iutil_ReduceGWorldTovImageCreate(GWorldPtr world, Iutil_BufferRec* rec, Iutil_type type, UInt8 halve);
// The pixel map must be at least as large as the record (-50 otherwise).
OSErr Iutil_vImageToPixMap(const Iutil_BufferRec* rec, PixMapHandle pm);
// Makes the world (bounds the record's rectangle) when *world is null; an existing world must
// have the record's size. -108 when the world cannot be made.
OSErr Iutil_vImageToGWorld(const Iutil_BufferRec* rec, GWorldPtr* world, short depth);

// Between records and on records.
OSErr Iutil_CopyvImage(const Iutil_BufferRec* src, Iutil_BufferRec* dst);
OSErr Iutil_ReduceImage(const Iutil_BufferRec* src, Iutil_BufferRec* dst);
void Iutil_ReduceImage_Planer8(const vImage_Buffer* src, const vImage_Buffer* dst);
void Iutil_ReduceImage_PlanerF(const vImage_Buffer* src, const vImage_Buffer* dst);
// r in source-world coordinates; it must lie inside the image.
void Iutil_EraseRect(Iutil_BufferRec* rec, Rect r);
void Iutil_EraseRectSub(UInt8* base, Rect r, std::size_t rowBytes, int samplesPerPixel);
void Iutil_EraseRectSub(float* base, Rect r, std::size_t rowBytes, int samplesPerPixel);
void Iutil_Clear(Iutil_BufferRec* rec);
void Iutil_Fill(Iutil_BufferRec* rec, UInt8 value);
std::uint32_t Iutil_PickupValue32(const Iutil_BufferRec* rec, short h, short v);
std::uint32_t PickupGWorldValue32(GWorldPtr world, short h, short v);
std::uint16_t PickupGWorldValue16(GWorldPtr world, short h, short v);
void Iutil_HostToBig(Iutil_BufferRec* rec);
void Iutil_BigToHost(Iutil_BufferRec* rec);
void Iutil_AdjustRowBytesCopy(const void* src, void* dst, std::size_t srcRowBytes, std::size_t dstRowBytes,
                              std::size_t rows);
Boolean Iutil_IsOS104orLater();

namespace q7n::iutil {
// Row bytes of an image of the width and kind (0 for an unknown kind).
std::size_t rowBytesFor(std::uint32_t width, Iutil_type type);
// The allocator of the layer's pixel memory (zero-filled blocks; null when there is no memory).
// Tests replace it to make allocations fail; nullptr restores the default.
using Allocator = void* (*)(std::size_t bytes);
void setAllocator(Allocator a);
// A zero-filled block from the layer's allocator (freed with std::free); null without memory.
void* allocate(std::size_t bytes);
// References held on a shared alpha buffer (by the layer and by images); 0 for another pointer.
int sharedAlphaReferences(const void* buffer);
} // namespace q7n::iutil
