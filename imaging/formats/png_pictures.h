// PNG pictures inside picture handles, and the NG and lock marks of both picture forms.
//
// A picture handle holds a QuickDraw picture (PICT version 2) or a PNG stream, told apart by the
// PNG signature at the start. Both carry two marks, bit 0 NG and bit 1 lock:
//   - PNG form (N bytes): the encoder's stream with two bytes inserted in front of its final
//     12-byte IEND chunk; the mark byte is at N − 14, the byte at N − 13 is 0;
//   - QuickDraw form with the version-2 header: byte 39, the low byte of the big-endian word at 38
//     (the last reserved field of the header, bytes 36-39).
// Every conversion here carries both marks over, except the turn, mirror and resize of PNG data,
// whose results have both marks 0.
//
// "Data pointer" arguments are Memory Manager blocks, a pointer block or the block of a handle
// (*handle): their size is the block's size. New data comes back as pointer blocks, new pictures
// as handles; the caller disposes of them.
#pragma once

#include "platform/cocoa/cocoa_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

struct OBJ;

// The PNG form: the data begins with the PNG signature (false for null or a block under 8 bytes).
Boolean IsPngImage(const void* data);
// The mark byte of PNG data (data + size − 14); null for anything else.
UInt8* PngMyFlagPtr(void* data);
Boolean IsPngNGImage(const void* data);
Boolean IsPngLockImage(const void* data);
// Sets (on non-zero) or clears bit 0 or bit 1 of the mark byte; nothing when not PNG.
void setPngNGImage(void* data, UInt8 on);
void setPngLockImage(void* data, UInt8 on);
// Clears both mark bytes; nothing when not PNG.
void resetPngNGLockImage(void* data);

// The 32-bit reserved field (bytes 36-39) of a QuickDraw picture; for a PNG picture, or a
// QuickDraw picture too short to have it, a static placeholder that reads 0 and keeps nothing
// written to it. Null for a null or empty handle.
UInt8* PicReservedPtr32_(PicHandle picture);
// The mark byte of either form: byte 39 of a QuickDraw picture (the low byte of the word at 38,
// returned directly because this host stores words little-endian), the mark byte of a PNG
// picture. Null for an empty handle or a QuickDraw picture shorter than 40 bytes.
UInt8* PicReserved0000_(PicHandle picture);

// (0, 0, width, height) of PNG data of at least 24 bytes; the zero rectangle otherwise.
CGRect GetPngFrame(const void* data);
CGRect GetPngFrame(PicHandle picture);
// The PNG frame when it is not empty, else the picture's own frame; empty for a null handle.
Rect GetPicFrame_(PicHandle picture);

// New PNG data turned by quarter turns (90, 180 or -180, 270 or -90; any other angle re-encodes
// the picture unturned), mirrored top-to-bottom (vertical set) or left-to-right, or scaled to
// width × height (both above 1). Null when the data is not PNG or does not decode.
Ptr rollPngImage(const void* data, long size, long angle);
Ptr mirrorPngImage(const void* data, long size, Boolean vertical);
Ptr resizePngImage(const void* data, long size, long width, long height);
// The handle itself when the picture already has the rectangle's size or the resize fails;
// otherwise a new handle of the scaled PNG with the old marks (the old handle is disposed of).
PicHandle resizePngImage(PicHandle picture, const Rect* rect);
// A new PNG picture of a 32-bit buffer (marks 0); null on failure.
PicHandle vimage2PngPic(const vImage_Buffer* buffer);
// The handle itself when null, PNG already, or not convertible; otherwise a new PNG picture of the
// QuickDraw picture with its marks (the old handle is disposed of).
PicHandle pict2pngPict(PicHandle picture);
namespace q7n::formats {

// What the picture diagnostics read of the object store, filled by the store at start-up. Until
// it does there are no objects to look at.
struct ObjectAccess {
    static constexpr const char* kHookBag = "imaging.pictureObjects";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The first object of side 0 (board side A), 1 (board side B) or 2 (stamps). The next object
    // of a list is asked of the log's model access (platform/log/model_access.h).
    Slot<OBJ**(long side)> headObjSide{"headObjSide", [](long) -> OBJ** { return nullptr; }};
    // The object's first picture; null when it has none.
    Slot<PicHandle(OBJ** obj)> firstPicture{"firstPicture", [](OBJ**) -> PicHandle { return nullptr; }};
};

inline ObjectAccess& objectAccess() {
    return hooks::Hooks<ObjectAccess>::get();
}

} // namespace q7n::formats

// Diagnostic: for every stamp whose first picture is a QuickDraw picture, draws it into a
// 640 x 480 32-bit world, converts a copy to PNG and draws that, and prints on standard output
// "count=%d picHandleSide=%d pngHandleSide=%d\n" (the stamps measured and the bytes of both
// forms) and "picDrawTime=%f pngDrawTime=%f\n" (seconds spent drawing each form); "X" for a
// picture that does not convert. The stamps' own pictures are left as they were.
void TestPicVSPng();

extern template class q7n::hooks::Hooks<q7n::formats::ObjectAccess>;
