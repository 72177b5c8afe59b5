// PNG streams, with or without the system's picture marks.
#include "fuzz/fuzz_support.h"
#include "platform/toolbox/image_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    auto image = q7n::codec::decodePng({data, size});
    if (image) q7n::codec::encodePng(*image);
    return 0;
}
