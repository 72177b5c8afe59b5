// The program's print set-up, whole-board views and the default store of whole-board pictures.
#include "files/program_records.h"

#include <new>
#include <vector>

TPrint gMyTPrint = {};
GlobalView gGView[kGlobalViewCount] = {};

namespace q7n::files {

namespace {

// Without the whole-board map, each side keeps its picture's bytes as the file gave them.
std::vector<std::uint8_t>& storedPicture(long side) {
    static std::vector<std::uint8_t> pictures[kGlobalViewCount];
    return pictures[side >= 0 && side < kGlobalViewCount ? side : 0];
}

} // namespace

WholeBoardHooks defaultWholeBoardHooks() {
    WholeBoardHooks h;
    h.newWorld = [](long side, std::size_t wanted) -> std::span<std::uint8_t> {
        auto& bytes = storedPicture(side);
        try {
            bytes.assign(wanted, 0);
        } catch (const std::bad_alloc&) {
            bytes.clear();
            return {};
        }
        return bytes;
    };
    h.worldData = [](long side) -> std::span<const std::uint8_t> { return storedPicture(side); };
    h.clearWorld = [](long side) {
        auto& bytes = storedPicture(side);
        bytes.clear();
        bytes.shrink_to_fit();
    };
    return h;
}

WholeBoardHooks& wholeBoardHooks() {
    static WholeBoardHooks hooks = defaultWholeBoardHooks();
    return hooks;
}

} // namespace q7n::files
