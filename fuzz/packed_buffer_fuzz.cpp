// Packed image buffers (a 16-byte header, then the rows) read back into buffers and images.
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "imaging/formats/argb_images.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    const NSData packed(std::vector<std::uint8_t>(data, data + size));
    vImage_Buffer buffer{};
    if (!NSData2vImage(&packed, &buffer)) return 0;
    if (buffer.rowBytes >= buffer.width * 4 && buffer.width <= 32767 && buffer.height <= 32767)
        vImage2NSImage(&buffer);
    std::free(buffer.data);
    return 0;
}
