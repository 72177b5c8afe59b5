// ARGB bitmap images, packed image buffers, turned pictures and TIFF files.
//
// An ARGB image is one whose first representation is a bitmap of 4 samples of 8 bits with the
// format exactly "alpha first" (premultiplied): its rows can be handed to the vector image
// operators as a 32-bit A, R, G, B buffer without copying. ARGB bitmaps made here have rows of
// (width × 4 + 16) bytes with the low four bits cleared, unless a buffer's own row bytes are kept.
//
// Packed buffer: a 16-byte header of four 32-bit little-endian words, written field by field,
// then the rows:
//   offset 0   data pointer (always 0: it means nothing once packed)
//   offset 4   height
//   offset 8   width
//   offset 12  row bytes
//   offset 16  height × row bytes of pixels
// Buffers made here come from makeVimage_Buffer (freed by the caller with free).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/cocoa/bitmap_image.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

inline constexpr std::size_t kPackedBufferHeaderSize = 16;
inline constexpr std::size_t kPackedHeightOffset = 4;
inline constexpr std::size_t kPackedWidthOffset = 8;
inline constexpr std::size_t kPackedRowBytesOffset = 12;

bool checkARGB(const NSImage* image);
// A new ARGB image of the same pixels (cache mode never), decoded anew from the image's TIFF
// form: alpha kept only from straight 4-sample sources, else 255; grey spread over R, G, B.
// Null when the image already is ARGB or has no TIFF form.
NSImagePtr setImage_ARGB(const NSImage* image);
// The same for an image decoded from data (TIFF, PNG or JPEG).
NSImagePtr setImage_ARGB(const NSData* data);
std::shared_ptr<NSBitmapImageRep> MakeNewImageRep_ARGB(long width, long height);
// The image in ARGB form: setImage_ARGB of it, or the image itself when that gives none.
NSImagePtr grayImage(const NSImagePtr& image);

// 1 and a buffer over the image's own ARGB bitmap (no copy; valid while the image lives), or 0.
int NSImage2VImage(NSImage* image, vImage_Buffer* buffer);
// The packed buffer of the image's ARGB bitmap; null when it is not ARGB.
NSDataPtr NSImage2vImageData(NSImage* image);
NSDataPtr vImage2NSData(const vImage_Buffer* buffer);
// 1 and a buffer with the header's height, width and row bytes over a new copy of the pixels;
// 0 (the buffer emptied, the reason in the log) when the data are shorter than the header says,
// or its sizes are zero or inconsistent.
int NSData2vImage(const NSData* data, vImage_Buffer* buffer);
// A new ARGB image of width × height with the buffer's row bytes and a copy of its pixels; null
// when the buffer has no data.
NSImagePtr vImage2NSImage(const vImage_Buffer* buffer);

// The part rect (x, y, width, height; origin at the bottom left) of the image, each of x,
// height − (y + h), w and h rounded half away from zero: rows from height − (y + h) down, cut
// to the image. The image itself when it has no ARGB form; null for an empty rect.
NSImagePtr Image2Image(const NSImagePtr& image, NSRect rect);
// A new ARGB image of the size showing src of the image scaled to fill it.
NSImagePtr Image2ARGBImage(const NSImage* image, NSRect src, NSSize size);

// The picture turned by angle degrees (counter-clockwise, y up) into a new buffer: at 90 and 270
// degrees the picture's height wide and its width high, else its own size; the pixels the
// picture does not cover are zero. The buffer is emptied for a null handle, an empty frame or a picture
// that does not decode (a damaged frame larger than its bytes could fill among them).
void Pic2Vimage_Buffer_Angle(PicHandle picture, float angle, vImage_Buffer* buffer);
NSImagePtr Pic2NSImage_Angle(PicHandle picture, float angle);
// The picture shrunk into target (proportional, only when larger, at least one pixel); null for
// a null handle or an empty target.
NSImagePtr Pic2SmallNSImage(PicHandle picture, Rect target);
// An image of rect's size (truncated) showing the image turned by angle radians about the
// centre of rect, or of the image with aboutImageCentre; that centre lands in the middle of the
// result. Null for a null image or an empty size.
NSImagePtr CropRotateNSImage(const NSImage* image, NSRect rect, float angle, bool aboutImageCentre);

// Writes the world as a TIFF file ("~" is the home folder): 0 when written; -1 when it was not,
// which leaves any existing file as it was and is written to the log.
int GWorldToTiffFile(GWorldPtr world, const char* path);
// The buffer's pixels (A, R, G, B with alphaFirst, else R, G, B, A) as a TIFF file, optionally
// creating the folder with its parents; 0 when written, -1 otherwise (existing file untouched).
int vImageToTiffFile(const vImage_Buffer* buffer, const char* path, bool createFolder, bool alphaFirst);
// Reads every pixel of a bitmap drawn from the image; 1, or 0 for a null image.
int makeThumbnail(const NSImage* image);

// fnfErr (and so on) as the file system answers; 0 without touching the FSSpec for a folder; for a
// file 0 and its FSSpec.
OSErr GetRefNumFromFullPath(const char* path, FSSpec* spec);
// The string form: the path as a C string of at most 1,023 bytes.
OSErr GetRefNumFromFullPath(std::string_view path, FSSpec* spec);
