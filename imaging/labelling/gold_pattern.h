// Gold-pattern extras, profile alignment and world images: the bump check's companions.
//
// getGoldPatExtra finds extra blobs on a board's gold pattern by comparing the current image with
// a reference image of the same area; differenceInPicture compares the current image with the
// object's first stored picture; C4PatternMatching finds a pattern inside a larger image by
// comparing edge profiles; the world images wrap a rectangle of a world as a 32-bit image.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "imaging/labelling/blob_entry.h"
#include "platform/base/mac_types.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/cg_types.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

struct OBJ;

// The Finder type of a virtual-screen file.
constexpr OSType kVirtualScreenFileType = 0x76737673; // 'vsvs'

namespace q7n::labelling {

// A 32-bit image: its buffer and, unless it borrows a world's pixels, the pixels it owns.
class WorldImage {
public:
    // An owning image of width x height (row bytes width * 4 + 15 with the low four bits clear).
    static std::unique_ptr<WorldImage> Alloc(long width, long height);
    // An image over pixels it does not own.
    static std::unique_ptr<WorldImage> Borrow(void* data, long width, long height, std::size_t rowBytes);

    const vImage_Buffer& buffer() const { return buffer_; }
    bool notOwner() const { return notOwner_; }
    int bitsPerPixel() const { return 32; }

private:
    vImage_Buffer buffer_{};
    bool notOwner_ = false;
    std::vector<UInt8> data_;
};

} // namespace q7n::labelling

// The extra blobs of the gold pattern (none, an empty array, when display is set: the current
// world then shows the comparison). Worlds' pixels start at r1's top-left.
q7n::labelling::BlobArray getGoldPatExtra(GWorldPtr current, GWorldPtr reference, Rect r1, Rect r2,
                                          int threshold, OBJ** obj, UInt8 display, int maskCount);
// The blobs where the current buffer differs from the object's first picture; none when the
// object has no picture. With copy set the difference picture replaces the buffer's pixels.
std::optional<q7n::labelling::BlobArray> differenceInPicture(vImage_Buffer* current, Rect r, OBJ** obj,
                                                             UInt8 copy);
// The offset of pattern a inside search image b by edge profiles, into point; 0. A search image
// lower or narrower than the pattern gives offset 0 in that direction.
int C4PatternMatching(const vImage_Buffer* a, const vImage_Buffer* b, float* unused, int unused2,
                      CGPoint* point, const vImage_Buffer* unused3);
// One sum of the red bytes per column.
void sampleingX(const vImage_Buffer* buffer, float* sums);

// A 32-bit image of rectangle r of a 16- or 32-bit world (16-bit and copy give owning images, a
// 32-bit world without copy one over its pixels); none for no world, another depth, or a
// rectangle that is not inside the world.
std::unique_ptr<q7n::labelling::WorldImage> makeVImage32FromGWorld(GWorldPtr world, Rect r, bool copy);
std::unique_ptr<q7n::labelling::WorldImage> GetWorldImage(UInt8 lighting, Rect r, UInt8 zoom);
std::unique_ptr<q7n::labelling::WorldImage> GetDOALRawWorldImage(Rect r, UInt8 zoom);
std::unique_ptr<q7n::labelling::WorldImage> CreateZeroAngleWorldImage(UInt8 lighting, Rect r, OBJ** obj,
                                                                      SInt32 a, SInt32 b);
std::unique_ptr<q7n::labelling::WorldImage> CreateZeroAngleDOALRawWorldImage(Rect r, OBJ** obj, SInt32 a,
                                                                             SInt32 b);

// Draws the buffer into rectangle r of the main window's camera view, blended over it when asked.
void vImageDrawToTV(const vImage_Buffer* buffer, Rect r, bool blend);
// Renders an image into a 32-bit buffer, overwriting its pixels.
void CIImage2vImage(CGImageRef image, vImage_Buffer* buffer);
// The virtual-screen file that belongs with the given file for number n: in the folder beside
// the file's folder named n and the file's tag ("AB", else "CD"), the file of that name.
OSErr autoC4VirtualFile(FSSpec* out, OSType* type, FSSpec* given, long n);
