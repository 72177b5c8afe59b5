// TIFF data read as bitmap images, and the bitmap written back as TIFF.
#include "fuzz/fuzz_support.h"
#include "imaging/formats/argb_images.h"
#include "platform/cocoa/bitmap_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    std::string error;
    auto rep = q7n::cocoa::decodeTiff({data, size}, &error);
    if (!rep) return 0;
    NSImage image(rep->size());
    image.addRepresentation(rep);
    if (NSImagePtr argb = setImage_ARGB(&image)) Image2Image(argb, NSMakeRect(1, 1, 3, 3));
    return 0;
}
