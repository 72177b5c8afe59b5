// JPEG streams: the platform's decoder, the decoder of JPEG data into 16- and 32-bit worlds, and
// the JPEG file reader with its own marker parse.
#include "fuzz/fuzz_support.h"
#include "imaging/formats/jpeg_files.h"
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
    const std::size_t handles = q7n::fuzz::liveHandles();
    const FSSpec file = q7n::fuzz::inputFile("input.jpg", {data, size});
    GWorldPtr world = nullptr;
    if (ReadJPEG(&file, &world) == noErr && world) DisposeGWorld(world);
    q7n::fuzz::expectHandlesBack(handles, "jpeg");
    return 0;
}
