// The program's print set-up, whole-board views and the default store of whole-board pictures.
#include "files/program_records.h"

#include "files/file_hooks.h"
#include "files/world_ids.h"
#include "model/objects/obj_lists.h"

#include <new>
#include <vector>

TPrint gMyTPrint = {};
GlobalView gGView[kGlobalViewCount] = {};

namespace q7n::files {

namespace {

WorldIds& pictureWorldIds() {
    static WorldIds ids;
    return ids;
}

// Without the whole-board map, each side keeps its picture's bytes as the file gave them.
std::vector<std::uint8_t>& storedPicture(long side) {
    static std::vector<std::uint8_t> pictures[kGlobalViewCount];
    return pictures[side >= 0 && side < kGlobalViewCount ? side : 0];
}

} // namespace

GWorldPtr gvWorldOf(UInt32 id) {
    return pictureWorldIds().worldOf(id);
}

UInt32 gvWorldId(GWorldPtr world) {
    return pictureWorldIds().idOf(world);
}

void forgetGVWorld(GWorldPtr world) {
    pictureWorldIds().forget(world);
}

std::span<std::uint8_t> plainNewWholeBoardWorld(long side, std::size_t wanted) {
    auto& bytes = storedPicture(side);
    try {
        bytes.assign(wanted, 0);
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return {};
    }
    return bytes;
}

std::span<const std::uint8_t> plainWholeBoardWorldData(long side) {
    return storedPicture(side);
}

void plainClearWholeBoardWorld(long side) {
    auto& bytes = storedPicture(side);
    bytes.clear();
    bytes.shrink_to_fit();
}

} // namespace q7n::files

GWorldPtr getGVWorld(long side) {
    return side >= 0 && side < kGlobalViewCount ? q7n::files::gvWorldOf(gGView[side].world) : nullptr;
}

GWorldPtr getGVGWorldPtr() {
    return getGVWorld(gSide);
}
