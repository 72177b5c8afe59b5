// An object's attachment block (universal handles) through readObjUniversalHandle. Input: the
// file's feature word (4 bytes, big-endian), then the block.
#include "fuzz/fuzz_support.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    if (size < 4) return 0;
    const std::uint32_t feature =
        std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16 | std::uint32_t(data[2]) << 8 | data[3];
    const std::size_t before = q7n::fuzz::liveHandles();
    {
        SideScope scope(kSideA);
        if (OBJ** obj = newObj()) {
            q7n::model::MemorySource in({data + 4, size - 4});
            std::int64_t left = std::int64_t(size - 4);
            readObjUniversalHandle(obj, in, &left, &feature);
            // What was read must write out again.
            q7n::model::MemorySink out;
            writeObjUniversalHandle(obj, out);
        }
    }
    q7n::fuzz::clearProgram();
    q7n::fuzz::expectHandlesBack(before, "universal_handle");
    return 0;
}
