// Object archives (the map data of virtual-screen files, later stamp libraries and variation
// files); what it reads must write out and read back the same.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/system/typed_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    auto v = q7n::typedstream::unarchive({data, size});
    if (!v) return 0;
    // Compared as bytes written again: a NaN read is a value unequal to itself.
    const auto bytes = q7n::typedstream::archive(*v);
    const auto back = q7n::typedstream::unarchive(bytes);
    if (!back || q7n::typedstream::archive(*back) != bytes) {
        std::fprintf(stderr, "q7n fuzz typed_stream: an archive read does not read back\n");
        std::abort();
    }
    return 0;
}
