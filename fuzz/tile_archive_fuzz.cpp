// The full-size global view's tile archive beside a program, as opening the program unpacks it into
// the side's working file. Whatever the bytes, the reader gives the tiles it unpacked or 0; an
// archive it refuses leaves the side without an image and no working file behind, and no handle is
// left over.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "editor/globalview/hd_image.h"
#include "fuzz/fuzz_support.h"
#include "model/settings/preference_files.h"
#include "platform/toolbox/file_manager.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "q7n fuzz tile_archive: %s\n", what);
    std::abort();
}

std::filesystem::path workingFile() {
    FSSpec spec{};
    GetPreferenceFromApplicationSupport(&spec, "A_SIDE_GV_IMAGE");
    const auto path = q7n::fm::pathOf(spec);
    if (!path) fail("no working file name");
    return *path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    const std::size_t before = q7n::fuzz::liveHandles();
    ClearBigGVWD();
    std::error_code ec;
    std::filesystem::remove(workingFile(), ec);
    const FSSpec archive = q7n::fuzz::inputFile("P_hdgv_A", {data, size});
    const auto path = q7n::fm::pathOf(archive);
    if (!path) fail("no input file");
    const int tiles = BigGVFiler::getSharedController()->readBigGVFiler(path->c_str(), 0);
    if (tiles == 0 && (gRefNum[0] >= 0 || std::filesystem::exists(workingFile(), ec)))
        fail("a refused archive left an image or its working file");
    ClearBigGVWD();
    std::filesystem::remove(workingFile(), ec);
    q7n::fuzz::expectHandlesBack(before, "tile_archive");
    return 0;
}
