// Fields of the object record that the editor dispatch by kind reads and writes under the meaning
// its editors give them: the target switch of a bad-block judge ("B_NB", kind 132; the same byte
// as kObjBadBlockLinkKept), the height-offset byte of a 3D cell-aid object (kind 198) and the
// stamp-list mark of a stamp's pack-edit flags. The offsets and widths are part of the program
// file format.
#pragma once

#include <cstddef>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::obj::editor {

enum Offset : std::size_t {
    kBlockMarkTarget = 262, // UInt8: of a "B_NB" object: 0 it judges a block, 1 target frames
    kHeightOffset = 379,    // UInt8: of a 3D cell-aid object: kHeightOffsetSet
};

constexpr UInt8 kTargetBlock = 0;
constexpr UInt8 kTargetFrames = 1;
constexpr UInt8 kHeightOffsetSet = 0x1;
// +204 of a stamp: the stamp list window shows it and is told when its settings change.
constexpr UInt16 kFlags204StampListMark = 0x4000;

} // namespace q7n::obj::editor
