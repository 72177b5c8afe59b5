// The 'vers' resource of a program file and the classic resource-fork layout it lives in.
//
// Fork layout (all numbers big-endian): a 16-byte header (data offset, map offset, data length,
// map length), the resource data at the data offset (each a 4-byte length and its bytes), and
// the map: a copy of the header, 8 reserved bytes, the fork attributes, the offsets of the type
// list and the name list, the type list (count - 1, then type, count - 1 and reference-list
// offset per type), the reference lists (id, name offset or -1, attributes, 3-byte data offset,
// 4 reserved bytes) and the names as Pascal strings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/toolbox/file_manager.h"

namespace q7n::files {

struct ForkResource {
    OSType type = 0;
    SInt16 id = 0;
    UInt8 attributes = 0;
    std::string name; // empty: none
    std::vector<std::uint8_t> data;
};

// The resources of a fork; nothing when the bytes are not a well-formed fork (an empty fork has
// no resources).
std::optional<std::vector<ForkResource>> parseResourceFork(std::span<const std::uint8_t> fork);
// The fork bytes of a set of resources.
std::vector<std::uint8_t> buildResourceFork(const std::vector<ForkResource>& resources);
// The bytes of the program's 'vers' resource for a region code.
std::vector<std::uint8_t> programVersionData(short region);

} // namespace q7n::files

// Writes 'vers' 1 (the program's version, the running system's region) into the file's resource
// fork, replacing an earlier 'vers' 1 and keeping the fork's other resources. false when the fork
// can be neither read nor written. A damaged fork is replaced by one holding the 'vers' alone.
Boolean WriteVersionResource(const FSSpec* spec, OSType fileType);
