// Stamp-library files: read into the stamp list as the stamp list tools do. Whatever the bytes,
// the reading ends, every stamp it appended is whole, and clearing the program frees every handle
// it made.

#include "files/stamp_library.h"
#include "fuzz/fuzz_support.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "platform/toolbox/file_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    const std::size_t before = q7n::fuzz::liveHandles();
    const FSSpec spec = q7n::fuzz::inputFile("library.splb", {data, size});
    const auto path = q7n::fm::pathOf(spec);
    if (path) LoadStampLib(path->c_str());
    q7n::fuzz::expectSideWhole(kSideStamp, "stamp_library");
    q7n::fuzz::clearProgram();
    q7n::fuzz::expectHandlesBack(before, "stamp_library");
    return 0;
}
