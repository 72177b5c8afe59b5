// A whole-board map file as the map loader opens it. The input's first byte chooses the file's
// Finder type (its two low bits modulo three: raw, file-backed raw, JPEG), bit 2 a live view apart
// from the video world and bit 3 the setting that reads maps straight from their files (the two
// together make a raw map read row by row from its file); the rest is the data fork, then after
// kFileEnd the resource fork (a JPEG map's header lives there).
//
// Whatever the bytes, the loader answers a code; a map it refuses leaves the read-directly setting
// as it was; a map it accepts into memory holds a world of the record's depth, saves as a raw map
// and reads back with the same record and the same pixels; once the map is dropped no handle, open
// file, shared-memory segment or temporary file is left.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "editor/globalview/globalview.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/map_inputs.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/sharedmem/sharemem.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

using q7n::globalview::currentMap;
using q7n::globalview::vrWorldOf;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "q7n fuzz map_file: %s\n", what);
    std::abort();
}

constexpr OSType kTypes[] = {kVRRawFileType, kVRBigFileType, kVRJpegFileType};

GWorldPtr loadedWorld() {
    const VRScreen* r = GetVRScreenPtr();
    if (!r) return nullptr;
    return vrWorldOf(currentMap().saveLoadToWorld2 ? r->secondWorld : r->mainWorld);
}

// The world's pixels, the bytes of its width in each row (a row's padding is the world's own).
std::vector<std::uint8_t> pixelsOf(GWorldPtr world) {
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect b = (**pm).bounds;
    const std::size_t width = std::size_t(b.right - b.left) * std::size_t(GetPixDepth(pm) / 8);
    std::vector<std::uint8_t> out;
    ShareMem_Lock(world);
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
    if (!base || base == reinterpret_cast<const std::uint8_t*>(kShareMemNotMapped))
        fail("a world without pixels");
    for (int y = 0; y < b.bottom - b.top; ++y) {
        const std::uint8_t* row = base + std::size_t(y) * std::size_t(GetPixRowBytes(pm));
        out.insert(out.end(), row, row + width);
    }
    ShareMem_Unlock(world);
    return out;
}

// The record as a file keeps it: no world ids, the camera's switch off.
VRScreen stored(VRScreen r) {
    r.mainWorld = r.secondWorld = 0;
    r.swapOff = 0;
    return r;
}

// The live view's two worlds, apart from each other or one and the same.
void liveWorlds(bool apart) {
    static GWorldPtr video = nullptr, view = nullptr;
    if (!video) {
        const Rect frame{0, 0, 480, 640};
        if (NewGWorld(&video, 32, &frame, nullptr, nullptr, 0) != noErr ||
            NewGWorld(&view, 32, &frame, nullptr, nullptr, 0) != noErr)
            fail("no live worlds");
    }
    gVDWorld = video;
    gWorld = apart ? view : video;
}

// The saved copy of an accepted map, read back.
void expectRoundTrip() {
    GWorldPtr world = loadedWorld();
    if (!world) fail("an accepted map without its world");
    if (GetPixDepth(GetGWorldPixMap(world)) != GetVRScreenPtr()->depth) fail("a world of another depth");
    const VRScreen record = stored(*GetVRScreenPtr());
    const std::vector<std::uint8_t> pixels = pixelsOf(world);
    const bool second = currentMap().saveLoadToWorld2;
    FSSpec again = q7n::fuzz::inputFile("again_vs1", {});
    if (saveVirtualScreen(GetVRScreenPtr(), &again, "again_vs1") != 0) fail("an accepted map does not save");
    q7n::fuzz::dropCurrentMap();
    currentMap().saveLoadToWorld2 = second;
    if (loadVirtualScreen(&again) != 0) fail("a saved map does not read back");
    if (currentMap().saveLoadToWorld2 != second) fail("a saved map reads back into the other world");
    const VRScreen back = stored(*GetVRScreenPtr());
    if (std::memcmp(&back, &record, sizeof record) != 0) fail("a saved map reads back another record");
    if (pixelsOf(loadedWorld()) != pixels) fail("a saved map reads back other pixels");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    if (!gPreH) gPreH = NewHandleClear(long(kPrefersSize));
    if (size == 0) return 0;
    q7n::fuzz::dropCurrentMap();
    liveWorlds((data[0] & 4) != 0);
    const SInt32 directly = (data[0] & 8) ? 1 : 0;
    q7n::prefs::write<SInt32>(kPrefReadMapsDirectly, directly);
    const q7n::fuzz::MapHoldings holdings;

    const auto parts = q7n::fuzz::splitFiles({data + 1, size - 1}, 2);
    const OSType type = kTypes[(data[0] & 3) % 3];
    const auto file =
        q7n::fuzz::inputFile("board_vs1", parts[0], type, parts.size() > 1 ? &parts[1] : nullptr);
    if (!file) return 0;
    FSSpec spec = *file;
    const short result = loadVirtualScreen(&spec);
    if (result != 0 && q7n::prefs::read<SInt32>(kPrefReadMapsDirectly) != directly)
        fail("a refused map changed the setting that reads maps from their files");
    // A map read straight from its file has a camera frame for its world, not the map.
    if (result == 0 && GetVRScreenPtr()->directSlot == 0) expectRoundTrip();
    q7n::fuzz::dropCurrentMap();

    holdings.expectBack(q7n::fuzz::root() / "inputs", "map_file");
    return 0;
}
