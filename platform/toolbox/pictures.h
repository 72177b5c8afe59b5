// The toolbox's pictures: recording, drawing, disposal and the picture resources.
//
// A picture handle holds a stored stream, never a host-order record: either a QuickDraw picture
// (PICT version 2, big-endian, see pict_codec.h) or a PNG stream with the system's two mark bytes
// (see imaging/formats/png_pictures.h). Read its frame with QDGetPictureBounds, never through
// (**pic).picFrame.
//
// Recording keeps pixels, not drawing commands: between OpenPicture and ClosePicture drawing lands
// in the port as usual, and ClosePicture stores the frame of the port as it then stands as one
// direct-bits opcode (PackBits per component). The system records pictures only of what it drew
// or copied into a world, so the port's pixels are the picture.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/quickdraw_types.h"

struct OpenCPicParams;

// Starts recording on the current port; the handle grows to the picture at ClosePicture. Null
// without a current port, for an empty frame, or while the port already records.
PicHandle OpenPicture(const Rect* picFrame);
PicHandle OpenCPicture(const OpenCPicParams* newHeader);
// Ends the current port's recording; nothing when it records none. A frame the pixels cannot be
// stored for (wider than 4,095 pixels) leaves the handle with its header only.
void ClosePicture();
void KillPicture(PicHandle myPicture);
// Comments carry no pixels: nothing is kept.
void PicComment(short kind, short dataSize, Handle dataHandle);
// Draws the picture (PNG or QuickDraw form) scaled into dstRect of the current port, nearest
// pixel, through the port's clip region; transparent picture pixels leave the port's pixels,
// partly transparent ones are blended over them. Nothing for a picture that cannot be decoded.
void DrawPicture(PicHandle myPicture, const Rect* dstRect);
// The picture resource id: the file PICT/<id>.png of the resources, as a PNG picture handle (mark
// bytes 0). The handle is kept and given again on the next call, as a resource is; null when the
// resource does not exist.
PicHandle GetPicture(short picID);
// The frame of a picture handle: PNG (0, 0, width, height), QuickDraw bytes 2-9; an empty
// rectangle for a null handle or data too short.
Rect* QDGetPictureBounds(PicHandle picH, Rect* outRect);

namespace q7n::qd {

// The bytes of a handle (empty for null).
std::span<const UInt8> handleBytes(Handle h);
// The frame of a picture's bytes, as QDGetPictureBounds gives it for a handle holding them.
Rect pictureBounds(std::span<const UInt8> bytes);
// The picture's pixels: PNG data by its signature, otherwise a QuickDraw picture. Nothing when
// neither decodes.
std::optional<codec::ArgbImage> decodePicture(std::span<const UInt8> data);
// The same pixels, shared: a picture whose bytes were decoded before is not decoded again. Pictures
// are known by their whole bytes (not by their handle), so a picture taught again, undone, pasted or
// loaded is decoded afresh the first time it is drawn, and no stale pixels can be given. The decoded
// pixels kept are bounded (the least recently drawn let go first). Null when the picture does not
// decode. Any thread.
std::shared_ptr<const codec::ArgbImage> decodedPicture(std::span<const UInt8> data);
// Lets go every kept decoded picture.
void forgetDecodedPictures();
// A new handle holding the bytes; null when memory fails.
Handle newHandleWith(std::span<const UInt8> bytes);

} // namespace q7n::qd
