// JPEG streams.
#include "fuzz/fuzz_support.h"
#include "platform/toolbox/image_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    auto image = q7n::codec::decodeJpeg({data, size});
    if (image) q7n::codec::encodeJpeg(*image, 75);
    return 0;
}
