// The stored parts of one object (pictures, mask, data block, polygon and the rest) through
// ReadObject. Input: byte 0 chooses the side (its value modulo 3) and, with its value divided by
// 3, the object's kind; byte 1 is the stored picture count; bytes 2-3 the format version
// (big-endian); the rest is the file the parts are read from.
#include <iterator>

#include "files/files.h"
#include "fuzz/fuzz_support.h"
#include "model/objects/obj_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    if (size < 4) return 0;
    static constexpr SInt16 kSampleKinds[] = {kKindRECT, kKindRGN, kKindPACK, kKindPOLY};
    const short side = short(data[0] % 3);
    const SInt16 kind = kSampleKinds[(data[0] / 3) % std::size(kSampleKinds)];
    const short version = short(data[2] << 8 | data[3]);
    const std::size_t before = q7n::fuzz::liveHandles();
    FSSpec spec = q7n::fuzz::inputFile("object.bin", {data + 4, size - 4});
    short ref = 0;
    if (FSpOpenDF(&spec, fsRdPerm, &ref) == noErr) {
        SideScope scope(side);
        if (OBJ** obj = newObj()) {
            (**obj).kind = kind;
            (**obj).picNum = SInt16(data[1]);
            SInt64 left = 0;
            ReadObject(obj, side, ref, &left, version, 0);
        }
        FSClose(ref);
    }
    q7n::fuzz::clearProgram();
    q7n::fuzz::expectHandlesBack(before, "object_record");
    return 0;
}
