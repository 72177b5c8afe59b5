// The histogram editor's mask files, in both forms its save chooses by the extension (a keyed
// archive for ".msb", an XML property list otherwise). Whatever the bytes, the reader gives a
// list of at most the frames a record has room for, and what it gives saves and reads back the same.
#include <cstdio>
#include <cstdlib>

#include "checks/learndiff/hist_editor_frames.h"
#include "fuzz/fuzz_support.h"
#include "platform/system/keyed_archive.h"
#include "platform/toolbox/file_manager.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "q7n fuzz mask_file: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    const std::size_t before = q7n::fuzz::liveHandles();
    for (const char* name : {"mask.msb", "mask.msk"}) {
        const FSSpec file = q7n::fuzz::inputFile(name, {data, size});
        const auto path = q7n::fm::pathOf(file);
        if (!path) fail("no input file");
        const q7n::plist::Array frames = q7n::hist::readMaskFile(*path);
        if (frames.empty()) continue;
        const auto again = *path;
        if (!q7n::hist::writeMaskFile(again, frames)) fail("a list read does not save");
        const q7n::plist::Array back = q7n::hist::readMaskFile(again);
        // Compared as archives: a NaN read is a value unequal to itself.
        if (q7n::keyed::archive(q7n::plist::Value(back)) != q7n::keyed::archive(q7n::plist::Value(frames)))
            fail("a saved list does not read back");
    }
    q7n::fuzz::expectHandlesBack(before, "mask_file");
    return 0;
}
