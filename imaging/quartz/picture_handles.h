// Picture handles and their JPEG form, images over worlds, and the application's bundled images
// and texts.
//
// A JPEG picture handle is a handle whose bytes are a complete JPEG stream (first bytes FF D8). It
// stands wherever a picture handle stands (object records, preview lists); isPicIsJpeg tells the
// two apart, since a QuickDraw picture's leading 16-bit size word can happen to read FF D8 too.
// The NG pictures of failed objects are kept in this form, compressed at jpeg_quality.
//
// Worlds made here are 32 bits per pixel. Bundled files are looked up by name and extension in
// the resource folder (platform/resources/resources.h). Nothing here shows a message: failures
// come back as null results or error codes.
#pragma once

#include <string_view>

#include "platform/qd/cg_context.h"
#include "platform/toolbox/quickdraw_types.h"

// The quality of the error pictures on the encoder's 0-100 scale: 25 until changed.
extern short jpeg_quality;
void set_errPic_jpeg_quality(short quality);

// True when the handle holds JPEG data rather than a QuickDraw picture; false for null.
Boolean isPicIsJpeg(PicHandle pic);
// True when the handle holds a picture the operator taught as an NG sample; false for null.
bool isNGSamplePic(PicHandle pic);
// 1 with the pixel width and height of the JPEG image in data; 0, and the outputs as they were,
// when the data does not start with FF D8 or holds no readable frame header.
int sizeOfJpeg2(const void* data, long length, long* width, long* height);
// A new QuickDraw picture (frame (0, 0, height, width)) of the decoded JPEG image; null when the
// data is not JPEG or cannot be decoded.
PicHandle Jpeg2Pic(const void* data, long length);
// The JPEG form of a picture: the same handle when it already holds JPEG data; otherwise a new
// handle, and the input is disposed (also when no JPEG could be made: null then).
PicHandle Pic2Jpeg(PicHandle pic);
// A new JPEG picture handle of rect of the world at jpeg_quality; null when nothing could be
// encoded.
PicHandle MakeErrPic(GWorldPtr world, Rect rect);
// Jpeg2Pic of the handle's bytes (the caller disposes the result); null for a null handle or
// data that is not JPEG.
PicHandle GetErrPic(PicHandle pic);
// Draws a JPEG picture handle, or else the handle as a QuickDraw picture, scaled into rect of the
// current port; nothing for a null handle.
void DrawJpegPicture(PicHandle pic, const Rect* rect);

// A new picture of the destination Rect showing the picture rotated by angle degrees
// (counter-clockwise) about its centre, centred on the destination; an angle of exactly 0 gives
// a copy of the picture whatever the destination. Null for a null or undecodable picture.
PicHandle rotationPicture(PicHandle pic, float angle, Rect destination);
// The destination that holds a picture of these bounds turned by angle degrees about its centre:
// the turned bounds' bounding box on the same centre (width and height swapped at 90 degrees).
Rect turnedFrame(Rect bounds, float angle);
// A new picture of the picture turned by angle degrees about its centre, in the turnedFrame of its
// bounds (width and height swapped at 90 degrees); the input stays the caller's. Null for a null
// picture or one that cannot be turned (an empty frame, or no context can be made over a world).
PicHandle turnedPicture(PicHandle pic, float angle);

// A new image over the world's pixels, without copying: the world's port bounds, its pixel size
// and row bytes, alpha first and not premultiplied. The world's pixels are locked; the image is
// valid only while the world lives. The caller releases it; null for a null world.
CGImageRef GWorld2Image(GWorldPtr world);

// The bundled image name.tiff, else name.tif, as an image (its pixels in a world that is kept for
// the image's life); null when there is none or it cannot be read.
CGImageRef GetTiffImage(std::string_view name);
// The bundled image name.psd, else name.tiff, else name.tif, as a QuickDraw picture handle; null
// when none can be read. There is no Photoshop reader: a .psd file is passed over.
PicHandle GetTiffResource(std::string_view name);
// Reads the bundled file name.txt, else name.text, into buffer as a terminated string of at most
// size - 1 bytes (the buffer is emptied first). 0; -43 when there is no such file; -50 for no
// buffer or a size below 1; -36 when the file cannot be read.
OSErr GetTextResource(std::string_view name, char* buffer, long size);
