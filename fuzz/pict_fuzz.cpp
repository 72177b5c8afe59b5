// QuickDraw pictures: decoded, and converted into the PNG pictures the system keeps
// (pict2pngPict), which decodes the frame once and encodes it once.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "imaging/formats/png_pictures.h"
#include "platform/toolbox/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    const std::size_t before = q7n::fuzz::liveHandles();
    Handle h = NewHandle(Size(size));
    if (!h) return 0;
    if (size) std::memcpy(*h, data, size);
    PicHandle out = pict2pngPict(reinterpret_cast<PicHandle>(h));
    // The conversion disposes of the picture it replaced, and gives back the one it kept.
    if (out) DisposeHandle(reinterpret_cast<Handle>(out));
    q7n::fuzz::expectHandlesBack(before, "pict");
    return 0;
}
