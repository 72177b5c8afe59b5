// The preference record Prefers as the object store reads it: the handle and the fields used
// here. The record's full layout, its file and its migration live beside this header.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/toolbox/mac_types.h"
#include "platform/toolbox/memory.h"

// The loaded preference record (null until it is read).
extern Handle gPreH;

enum PrefersOffset : std::size_t {
    kPrefDefaultObjParam = 20,  // 16-bit: default of a new object's word +66
    kPrefSeparatedFlags = 2074, // byte: bit 1 separated inspection on
    kPrefMachineNumber = 2077,  // byte: this machine's number for separated inspection
    kPrefOperationLog = 2046,   // byte: bit value 2 switches the operation log on
};

namespace q7n::prefs {

// Reads a field of the loaded record; 0 when there is no record or it is too short.
template <typename T> inline T read(std::size_t offset) {
    T v{};
    if (gPreH && *gPreH && std::size_t(GetHandleSize(gPreH)) >= offset + sizeof(T))
        std::memcpy(&v, *gPreH + offset, sizeof(T));
    return v;
}

} // namespace q7n::prefs
