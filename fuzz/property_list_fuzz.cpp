// Property lists (XML and binary) through the reader of the user defaults and the preference
// list; what it reads must write out and read back.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/system/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    auto v = q7n::plist::parse({data, size});
    if (!v) return 0;
    for (auto format : {q7n::plist::Format::XML, q7n::plist::Format::Binary}) {
        const auto bytes = q7n::plist::serialize(*v, format);
        if (!q7n::plist::parse(bytes)) {
            std::fprintf(stderr, "q7n fuzz property_list: a list read does not read back\n");
            std::abort();
        }
    }
    return 0;
}
