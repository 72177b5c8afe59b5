// The map set beside a program file, as opening the program loads it: up to three maps "_vs1"
// (main world), "_vs2" (second world) and "_vs3" (the DOAL map). The input's first byte gives each
// map two bits, the first map's lowest: 0 a raw map, 1 a file-backed raw map, 2 a JPEG map (named
// with ".jpg"), 3 no such map. The rest is, for each map there is, its data fork and after
// kFileEnd its resource fork, each file ended by kFileEnd.
//
// Whatever the bytes: the set leaves either a record that holds a world or no map at all; a DOAL
// map lies beside a second world of its bounds and depth; once the set is dropped, the preference
// record holds the bytes it held before, and no handle, open file, shared-memory segment or
// temporary file is left.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/globalview/globalview.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/map_inputs.h"
#include "imaging/sharedmem/sharemem.h"
#include "model/settings/prefers.h"
#include "model/settings/system_levels.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

namespace fs = std::filesystem;
using q7n::globalview::currentMap;
using q7n::globalview::CurrentMap;
using q7n::globalview::vrWorldOf;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "q7n fuzz map_set: %s\n", what);
    std::abort();
}

constexpr OSType kTypes[] = {kVRRawFileType, kVRBigFileType, kVRJpegFileType};
constexpr int kAbsent = 3;

std::vector<std::uint8_t> preferenceBytes() {
    const auto* p = reinterpret_cast<const std::uint8_t*>(*gPreH);
    return {p, p + kPrefersSize};
}

void expectSetWhole() {
    const CurrentMap& m = currentMap();
    if (m.vrscreenptr && !vrWorldOf(m.vrscreen.mainWorld) && !vrWorldOf(m.vrscreen.secondWorld))
        fail("a set left a record without a world");
    if (m.saveLoadToWorld2 || m.saveLoadToWorldDOAL) fail("a set left the next load aimed at another world");
    if (!m.vrscreenForDOAL) return;
    GWorldPtr second = m.vrscreenptr ? vrWorldOf(m.vrscreen.secondWorld) : nullptr;
    if (!second) fail("a DOAL map without a second world");
    Rect a{}, b{};
    GetPortBounds(second, &a);
    GetPortBounds(m.vrscreenForDOAL, &b);
    if (std::memcmp(&a, &b, sizeof a) != 0 ||
        GetPixDepth(GetGWorldPixMap(second)) != GetPixDepth(GetGWorldPixMap(m.vrscreenForDOAL)))
        fail("a DOAL map of another shape than the second world");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    if (!gPreH) {
        gPreH = NewHandleClear(long(kPrefersSize));
        // The record as a machine that has run holds it: the system lighting levels a DOAL map
        // reads are stored with their defaults on their first read.
        GetWLEDSysLevel();
        GetDOALSysLevel();
        GetDOALSysRestrainLevel();
    }
    if (size == 0) return 0;
    q7n::fuzz::dropCurrentMap();
    const q7n::fuzz::MapHoldings holdings;
    const std::vector<std::uint8_t> preferences = preferenceBytes();

    std::error_code ec;
    fs::remove_all(q7n::fuzz::root() / "inputs" / "set", ec);
    fs::create_directories(q7n::fuzz::root() / "inputs" / "set", ec);
    int present = 0;
    for (int k = 0; k < 3; ++k) present += ((data[0] >> (2 * k)) & 3) != kAbsent;
    const auto parts = q7n::fuzz::splitFiles({data + 1, size - 1}, std::size_t(2 * present));
    std::size_t next = 0;
    for (int k = 0; k < 3; ++k) {
        const int kind = (data[0] >> (2 * k)) & 3;
        if (kind == kAbsent) continue;
        std::string name = "set/prog_vs" + std::to_string(k + 1);
        if (kTypes[kind] == kVRJpegFileType) name += ".jpg";
        const std::span<const std::uint8_t> fork =
            next + 1 < parts.size() ? parts[next + 1] : parts[0].first(0);
        const std::span<const std::uint8_t> pixels = next < parts.size() ? parts[next] : parts[0].first(0);
        next += 2;
        if (!q7n::fuzz::inputFile(name, pixels, kTypes[kind], fork.empty() ? nullptr : &fork)) return 0;
    }
    FSSpec program{};
    if (const OSErr err = q7n::fm::makeSpec(q7n::fuzz::root() / "inputs" / "set" / "prog", &program);
        err != noErr && err != fnfErr)
        fail("no program file record");
    if (LoadVSForFile(&program) != 1) fail("a set answered other than 1");
    expectSetWhole();
    q7n::fuzz::dropCurrentMap();

    if (preferenceBytes() != preferences) fail("a set dropped left the preference record changed");
    holdings.expectBack(q7n::fuzz::root() / "inputs" / "set", "map_set");
    return 0;
}
