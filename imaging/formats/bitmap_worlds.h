// Conversions between bitmap images (platform/cocoa/bitmap_image.h) and image worlds.
//
// Pixel rules: 8-bit R, G, B become a 16-bit world pixel as ((R << 7) & 0x7C00) | ((G & 0xF8) << 2)
// | (B >> 3), stored big-endian; a 16-bit pixel p reads back as R = (p >> 7) & 0xF8, G = (p >> 2)
// & 0xF8, B = (p << 3) & 0xF8 (the low three bits stay zero, no replication); a 32-bit world
// pixel is the bytes A, R, G, B. Four-sample bitmaps are R, G, B, A unless their format has the
// alpha-first flag.
//
// Every copy is clipped to both sides: never more rows or columns than the bitmap holds, never
// more than the world's bounds, so an image larger than its world is cut to the world rather
// than written past it. A missing image, representation, world or pixel map gives no result.
// Worlds returned here belong to the caller (DisposeGWorld).
#pragma once

#include "platform/cocoa/bitmap_image.h"
#include "platform/toolbox/quickdraw_types.h"

// The image's first representation when it is a bitmap; null otherwise.
NSBitmapImageRep* getBitmapRep(const NSImage* image);

// Copies into an existing world from its first pixel row and column: the representation's size
// in points decides how many columns and rows (the bitmap's pixel counts for the "pixels" form).
// An image whose first representation is no bitmap is drawn into one at its size first. A world
// of the other depth is left alone.
//   16: 3 or 4 samples (alpha ignored) → 16-bit pixels;
//   32: 3 samples → 255, R, G, B; 4 samples alpha first → the four bytes as they are, else 255
//       and R, G, B; other sample counts copy nothing;
//   32pixels: 255, R, G, B for 3 or 4 samples.
void CopyNSImageToGWorld16(const NSImage* image, GWorldPtr world);
void CopyNSImageToGWorld32(const NSImage* image, GWorldPtr world);
void CopyNSImageToGWorld32pixels(const NSImage* image, GWorldPtr world);
// New worlds of (0, 0, width, height), the image's size truncated (the pixel counts for the
// "pixels" form when the image has a bitmap), then the copy above; *out is null when there is
// no image or no world could be made.
void CopyNSImageToNewGWorld16(const NSImage* image, GWorldPtr* out);
void CopyNSImageToNewGWorld32(const NSImage* image, GWorldPtr* out);
void CopyNSImageToNewGWorld32pixels(const NSImage* image, GWorldPtr* out);
GWorldPtr NSImage2GWorld(const NSImage* image);
GWorldPtr NSImage2GWorldByPixels(const NSImage* image);

// A new image of the world's bounds with one packed RGBA bitmap: 16-bit pixels → R, G, B, 255;
// 32-bit A, R, G, B → R, G, B, A. Null for a null world or one without pixels.
NSImagePtr GWorldToNSImage(GWorldPtr world);
// An image of rect (world coordinates) with an aligned RGBA bitmap; pixels of rect outside the
// world's bounds are opaque white. Without a world the image comes back with zero pixels.
NSImagePtr GWorld2NSImage(GWorldPtr world, Rect rect);
NSImagePtr GWorld2NSImage(GWorldPtr world);
// The whole world as an RGBA image (alpha premultiplied last); a world not of 32 bits is copied
// into a 32-bit world first. Null when its pixels cannot be had.
NSImagePtr NSGWorld2Image(GWorldPtr world);
// src of the world copied (scaled) into a world of dst's size at (0, 0), then GWorldToNSImage.
NSImagePtr NSGWorld2Image(GWorldPtr world, Rect src, Rect dst);
NSImagePtr NSGWorld2Image(GWorldPtr world, Rect rect);
// rect fitted into the frame of a view with its proportions kept (NSProportionalRect).
NSImagePtr NSGWorld2Image(GWorldPtr world, Rect rect, NSRect viewFrame);
// The picture drawn at its own size into a 32-bit world, then NSGWorld2Image; null for a null
// handle or an empty frame.
NSImagePtr NSPic2Image(PicHandle picture);

// Writes the image into rect of the world: a bitmap at 1:1 from rect's top-left corner, clipped
// to rect and the world (3 or 4 samples read as R, G, B, the alpha skipped wherever it lies;
// other sample counts write nothing); any other image turned into a 32-bit world and copied
// scaled into rect. 1 when done, 0 when no world could be made.
int DrawImage2GWorld(const NSImage* image, GWorldPtr world, Rect rect);
// Replaces the R, G, B samples of the image's 3- or 4-sample bitmap with the world's pixels from
// its bounds' origin (alpha left alone), over the part both cover.
void CopyGWorld2NSImage(GWorldPtr world, NSImage* image);
// An opaque RGBA image of rect of the pixel map (16 or 32 bits); outside the map's bounds white.
NSImagePtr PixMapToNSImageWithRect(PixMapHandle map, Rect rect);
// Both images as 32-bit worlds joined by CreateUnionGWorld at their rectangles' origins; the
// result's placement (left, top, width, height) in *placement. Null when either cannot be made.
NSImagePtr CreateUnionImage(const NSImage* a, NSRect ra, const NSImage* b, NSRect rb, NSRect* placement);
// A new 32-bit world decoded from the image's TIFF form: at the decoded pixel size
// (NSImage2GWorld_ByTiff) or scaled to the image's size (NewGWorldFromNSImage).
GWorldPtr NSImage2GWorld_ByTiff(const NSImage* image);
GWorldPtr NewGWorldFromNSImage(const NSImage* image);
// A new RGBA bitmap with rows of (width × 4 + 16) bytes, low four bits cleared.
std::shared_ptr<NSBitmapImageRep> MakeNewImageRep(long width, long height);
