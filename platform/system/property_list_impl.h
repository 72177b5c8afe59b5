// What the property-list reader and writer lend the keyed archive beside them: the pre-walk that a
// binary list passes before libplist reads it, the reading of single-value nodes and the writing of
// a node tree. A plain property list never admits UIDs; only a keyed archive, whose reader resolves
// every one itself, does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <plist/plist.h>
#include <span>
#include <vector>

#include "platform/system/property_list.h"

namespace q7n::plist {

// Owns a libplist node tree.
struct NodeDeleter {
    void operator()(void* n) const {
        if (n) plist_free(static_cast<plist_t>(n));
    }
};
using Node = std::unique_ptr<void, NodeDeleter>;

enum class Uids : bool { Refused, Admitted };

// Whether the bytes are a binary property list that libplist may read: every object reached from
// the top lies wholly inside the data, is of a kind a value tree holds (UIDs of 1, 2, 4 or 8 bytes
// only when admitted), contains no object that contains it, keys are strings without a zero, and
// the tree it spells out stays bounded.
bool binaryListIsSound(std::span<const std::uint8_t> bytes, Uids uids);

// The bytes of a libplist tree in the form asked for.
std::vector<std::uint8_t> nodeBytes(plist_t root, Format f);

// A Boolean, integer, real, UTF-8 string or data node as a value; nothing for any other node.
std::optional<Value> leafFromNode(plist_t n);

} // namespace q7n::plist
