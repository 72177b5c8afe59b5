// The preference file at start-up (doLoadPreferFile), with no backups beside it: the record is
// loaded, repaired or rebuilt from defaults, never trusted past its bytes.
#include <fstream>

#include "fuzz/fuzz_support.h"
#include "model/settings/preference_files.h"
#include "model/settings/prefers.h"
#include "platform/system/folders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    namespace fs = std::filesystem;
    using q7n::folders::Folder;
    std::error_code ec;
    fs::remove_all(q7n::folders::path(Folder::Preferences), ec);
    fs::remove_all(q7n::folders::path(Folder::ApplicationSupport), ec);
    fs::create_directories(q7n::folders::path(Folder::Preferences), ec);
    const auto path = q7n::folders::path(Folder::Preferences) / kPreferFileName;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    const std::size_t before = q7n::fuzz::liveHandles();
    doLoadPreferFile();
    if (gPreH) {
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    q7n::fuzz::expectHandlesBack(before, "preference_file");
    return 0;
}
