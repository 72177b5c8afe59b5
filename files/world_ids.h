// The ids that records' 32-bit world fields hold in place of addresses: id n names slot n - 1 of
// a table, 0 names no world. A disposed world is forgotten, so a stale id finds nothing, and its
// slot is given to the next world.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::files {

class WorldIds {
public:
    GWorldPtr worldOf(UInt32 id) const { return id == 0 || id > table_.size() ? nullptr : table_[id - 1]; }
    UInt32 idOf(GWorldPtr world) {
        if (!world) return 0;
        for (std::size_t i = 0; i < table_.size(); ++i)
            if (table_[i] == world) return UInt32(i + 1);
        for (std::size_t i = 0; i < table_.size(); ++i)
            if (!table_[i]) {
                table_[i] = world;
                return UInt32(i + 1);
            }
        table_.push_back(world);
        return UInt32(table_.size());
    }
    void forget(GWorldPtr world) {
        if (!world) return;
        for (GWorldPtr& w : table_)
            if (w == world) w = nullptr;
    }

private:
    std::vector<GWorldPtr> table_;
};

} // namespace q7n::files
