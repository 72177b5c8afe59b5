// What the fuzz programs of the whole-board maps share: the current map dropped whole between
// inputs, and the check that an input gave back every handle, open file and shared-memory segment
// and left no temporary file beside its maps.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "editor/globalview/globalview.h"
#include "fuzz/fuzz_support.h"
#include "imaging/sharedmem/sharemem.h"
#include "machine/plate_map.h"

namespace q7n::fuzz {

inline void dropCurrentMap() {
    DisposeVRWorlds();
    globalview::CurrentMap& m = globalview::currentMap();
    m.vrscreenptr = nullptr;
    m.saveLoadToWorld2 = m.saveLoadToWorldDOAL = m.jpegType = false;
    machine::clearStdPalette();
}

// What the process holds before an input.
struct MapHoldings {
    std::size_t handles = liveHandles();
    std::size_t files = fm::openFileCount();
    int segments = CountUsedShareMem();

    void expectBack(const std::filesystem::path& folder, std::string_view target) const {
        expectHandlesBack(handles, target);
        const char* left = nullptr;
        if (fm::openFileCount() != files) left = "a file left open";
        if (CountUsedShareMem() != segments) left = "a shared-memory segment left behind";
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.path().filename().string().starts_with(".")) left = "a temporary file left behind";
        if (!left) return;
        std::fprintf(stderr, "q7n fuzz %.*s: %s\n", int(target.size()), target.data(), left);
        std::abort();
    }
};

} // namespace q7n::fuzz
