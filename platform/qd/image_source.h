// Image sources: encoded image data opened for reading its image, and the conversion of a picture
// handle to an image through the picture-file form.
//
// A source owns the bytes it was given and decodes them once, when its image is first asked for;
// every image it makes holds its own pixels, so the source (and its bytes) may be released as
// soon as the images are made. A source holds at most one image: this system's formats hold one.
//
// Type hints are uniform type identifiers. kUTTypePICT reads a picture file: a 512-byte header,
// then a picture in either of this system's picture forms (QuickDraw or PNG, see
// platform/toolbox/pictures.h). Whatever the hint, data that does not read that way is read by its
// own signature as PNG or JPEG. Main thread only, as every image of the drawing layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/qd/cg_context.h"
#include "platform/toolbox/quickdraw_types.h"

inline constexpr std::string_view kUTTypePICT = "com.apple.pict";
// The header in front of the picture in a picture file.
inline constexpr std::size_t kPictureFileHeaderSize = 512;

struct CGImageSource;
using CGImageSourceRef = CGImageSource*;

// A source over the bytes, read by the hint (empty: by signature only). Null for no bytes.
CGImageSourceRef CGImageSourceCreateWithData(std::vector<std::uint8_t> data, std::string_view typeHint);
void CGImageSourceRelease(CGImageSourceRef source);
// 1 when the data holds a readable image, else 0 (also for null).
std::size_t CGImageSourceGetCount(CGImageSourceRef source);
// A new image (the caller releases it) of the image at index; null when there is none there.
CGImageRef CGImageSourceCreateImageAtIndex(CGImageSourceRef source, std::size_t index);

// The first image of the bytes opened as a source with the picture-file hint; null when they hold
// none.
CGImageRef picHandle2CGImage_(std::vector<std::uint8_t> source);
// The picture's image, read as a picture file made in memory (512 zero bytes, then the picture's
// bytes); null for a null or empty handle and for bytes that are no picture. The caller releases
// the image; the file copy is gone when this returns.
CGImageRef picHandle2CGImage(PicHandle picture);
