// The B side of a program file through doLoadSideB, into the B side of an empty program.
#include "files/files.h"
#include "fuzz/fuzz_support.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/settings/sys_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    const std::size_t before = q7n::fuzz::liveHandles();
    FSSpec spec = q7n::fuzz::inputFile("side-b.q7d", {data, size});
    gFs = FSSpec{};
    comPeriFlag = false;
    upedconfig = 0;
    upeddata = 0;
    gQuit = 0;
    doLoadSideB(nullptr, &spec);
    q7n::fuzz::clearProgram();
    q7n::fuzz::expectHandlesBack(before, "side_b");
    return 0;
}
