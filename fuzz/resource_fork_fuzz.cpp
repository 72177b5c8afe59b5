// Resource forks (the classic layout kept in "user.resourcefork"); what parses must build and
// parse again.
#include <cstdio>
#include <cstdlib>

#include "files/version_resource.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    auto resources = q7n::files::parseResourceFork({data, size});
    if (!resources) return 0;
    if (!q7n::files::parseResourceFork(q7n::files::buildResourceFork(*resources))) {
        std::fprintf(stderr, "q7n fuzz resource_fork: a fork read does not build again\n");
        std::abort();
    }
    return 0;
}
