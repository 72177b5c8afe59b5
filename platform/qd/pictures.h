// Pictures and image conversions of the drawing layer: picture handles, encoded image data,
// bitmap images, 32-bit buffers, toolbox pixel maps and worlds, and the recording and drawing of
// pictures in GPorts.
//
// Images made here are 8 bits per component, 32 bits per pixel, alpha premultiplied and first
// (bytes A, R, G, B), unless a function says otherwise. Encoded data and new pictures come back
// as Memory Manager pointer blocks and handles (GetPtrSize, GetHandleSize give their sizes); the
// caller disposes of them. Everything returns null where a decoder, an encoder or memory fails.
#pragma once

#include <string_view>

#include "platform/qd/cg_context.h"
#include "platform/qd/gport.h"
#include "platform/toolbox/quickdraw_types.h"

// Encoded formats, by uniform type identifier.
inline constexpr std::string_view kUTTypePNG = "public.png";
inline constexpr std::string_view kUTTypeJPEG = "public.jpeg";

// Picture handles.
// The picture's image: a QuickDraw picture through the picture codec, anything else through the
// image decoders (Data2CGImage).
CGImageRef PicHandle2CGImage(PicHandle picture);
// A QuickDraw picture of rect of the world: recorded on the world with the toolbox (QDOpenPicture,
// CopyBits of rect onto itself, QDClosePicture); the previous port comes back. Null for a null
// world or an empty rect.
PicHandle GWorld2PicHandle(GWorldPtr world, const Rect* rect);
// GWorld2PicHandle for code that names the rect by value, always of 16-bit pixels: a 32-bit world
// is copied (rect to rect) into a 16-bit world of bounds rect first. The world's pixels are locked
// for it. On failure it prints "*** getWorldPicture Error! ****" to the standard output and gives
// null; a picture whose first word is 0xFFFF is disposed of and null given.
PicHandle getWorldPicture(GWorldPtr world, Rect rect);
// A new version-2 picture of the buffer's rows as they are (32-bit direct bits, unpacked), of
// height × row bytes + 128 bytes; null when the buffer is not rect's size or its row bytes do not
// fit the picture's 14-bit field.
PicHandle vImage2Picture(const vImage_Buffer* buffer, const Rect* rect);

// A picture object over data it does not own (released data is never freed with it).
struct QDPict;
using QDPictRef = QDPict*;
QDPictRef MyCreateQDPictWithData(const void* data, long size);
void MyReleaseProc(void* info, const void* data, long size);
void QDPictRelease(QDPictRef pict);
// The data and size of the picture object.
const void* QDPictGetData(QDPictRef pict, long* size);

// Per-thread recording: the current thread's dictionary holds the handle being written (its id)
// under "gOpenPicture" and the bytes written so far under "gPicSize".
void Write2PicHandle(const void* bytes, long length);
long GetThreadValueInteger(std::string_view key);
void SetThreadValueInteger(std::string_view key, long value);

// Encoded image data.
// The first image of PNG (with or without the picture marks) or JPEG data.
CGImageRef Data2CGImage(const void* data, long size);
// The first image scaled so that no side is longer than maximum (never enlarged).
CGImageRef Data2ThumbnailImage(const void* data, long size, long maximum);
// The image encoded as PNG or JPEG. PNG gets two zero bytes in front of its final 12-byte IEND
// chunk, the place of the picture marks: 2 bytes longer than the encoder's output.
Ptr CGImage2Data(CGImageRef image, std::string_view type);

// Images and buffers.
// A new bitmap image holding a copy of the buffer's rows (32-bit A, R, G, B).
CGImageRef vImage2CGImageRef(const vImage_Buffer* buffer);
// Fills the buffer with a copy of the image's pixels: one block of the image's row bytes when
// they are a multiple of 16, else a buffer from makeVimage_Buffer with rows copied one by one
// (the caller frees buffer->data with free). Pixels of an image whose alpha is not premultiplied
// and first have their bytes R, G, B, A turned into 255, R, G, B. Returns 0, or -108 when
// memory fails (the buffer is then empty).
int CGImage2vImage(CGImageRef image, vImage_Buffer* buffer);
// The image itself when its alpha is premultiplied and first; otherwise a new image with bytes
// R, G, B, A turned into 255, R, G, B, and the old image released.
CGImageRef CGImage_RGBA2ARGB(CGImageRef image);
CGImageRef resizeCGImage(CGImageRef image, long width, long height);
// The image drawn (copy blend) into a new image of the size (its own size for CGSizeZero).
CGImageRef createRasterCGImage(CGImageRef image, CGSize size);
// A new image of rect's width and height from the first rows of the world's pixels (a 16-bit
// world is copied into a 32-bit world first). Sizes beyond the world's pixels are cut to them.
CGImageRef GWorld2CGImageRef(GWorldPtr world, const Rect* rect);
// An image over rect of a toolbox pixel map's pixels, without copying; null for a plain bitmap
// (row bytes flag clear) or a rect outside the map.
CGImageRef bitmap2CGImageInRect(const PixMap* map, const Rect* rect);
CGImageRef bitmap2CGImage(const PixMap* map);

// Pictures in GPorts.
// Opens a recording world of rect (32 bits, cleared to transparent) as the current port; the
// handle it returns stays empty until _ClosePicture. Null without a current port or for an
// empty rect.
PicHandle _OpenPicture(const Rect* rect);
// Stores the recording world as PNG data (with the mark bytes) in its handle, disposes of the
// world and makes the saved port current; nothing when the current port records none.
void _ClosePicture();
// Draws the picture (PNG by its signature, else QuickDraw) into rect of the current port.
void _DrawPicture(PicHandle picture, const Rect* rect);
// The same into the toolbox's current port.
void DrawPicture_png(PicHandle picture, const Rect* rect);
void _DrawCGImage(CGImageRef image, const Rect* rect);

// The bitmap flag of a pixel map's row bytes as the toolbox stored it (bit 15).
inline constexpr SInt32 kPixMapRowBytesFlag = 0x8000;
