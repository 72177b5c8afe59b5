// A whole program file through doLoad: whatever the bytes, the load ends with a result, the
// program in memory is whole, and clearing it frees every handle the load made.
#include "files/files.h"
#include "fuzz/fuzz_support.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/settings/sys_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    const std::size_t before = q7n::fuzz::liveHandles();
    FSSpec spec = q7n::fuzz::inputFile("program.q7d", {data, size});
    // Not the current program's file, so that the load does not refuse it as already open.
    gFs = FSSpec{};
    comPeriFlag = false;
    upedconfig = 0;
    upeddata = 0;
    gQuit = 0;
    doLoad(nullptr, &spec);
    q7n::fuzz::clearProgram();
    q7n::fuzz::expectHandlesBack(before, "program_file");
    return 0;
}
