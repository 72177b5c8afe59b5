// JPEG streams: the platform's decoder, and the decoder of JPEG data into 16- and 32-bit worlds.
#include "fuzz/fuzz_support.h"
#include "imaging/formats/jpeg_memory.h"
#include "platform/toolbox/image_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    auto image = q7n::codec::decodeJpeg({data, size});
    if (image) q7n::codec::encodeJpeg(*image, 75);
    for (short depth : {short(16), short(32)}) {
        GWorldPtr world = nullptr;
        if (Jpeg2Gworld(data, long(size), &world, depth) == noErr && world) {
            const Rect bounds = (**GetGWorldPixMap(world)).bounds;
            UInt32 length = 0;
            if (Ptr again = IJG_GWorld2jpeg(world, bounds, 75, &length)) DisposePtr(again);
            DisposeGWorld(world);
        }
    }
    return 0;
}
