// Table-driven byte-order converters of stored records.
//
// A stored record is the byte image of its packed in-memory layout with its numeric fields
// big-endian. Each record type describes its numeric fields once, as a table of rules, and one
// routine walks the table and exchanges the bytes of each field in place. Exchanging bytes is its
// own inverse, so the same table serves reading and writing; the only fields that do not come
// back are the run-time pointer words (kind kZero), which are cleared every time.
//
// A field that would reach past the record's given size is left alone, so a short record (an
// older layout, a damaged file) is converted only as far as it reaches.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/system/byte_order.h"

namespace q7n {

enum class FieldKind : std::uint8_t {
    k16,   // two bytes exchanged
    k32,   // four bytes reversed
    k64,   // eight bytes reversed (a double)
    kZero, // a 32-bit run-time pointer or handle, cleared
};

// count fields of one kind, the first at `at`, each `step` bytes after the previous one (step 0:
// the field's own width, that is consecutive fields).
struct FieldRule {
    std::uint16_t at;
    FieldKind kind;
    std::uint16_t count = 1;
    std::uint16_t step = 0;
};

constexpr std::size_t fieldWidth(FieldKind kind) {
    switch (kind) {
    case FieldKind::k16:
        return 2;
    case FieldKind::k64:
        return 8;
    default:
        return 4;
    }
}

// The rule for every 16-bit field from `first` to `last` inclusive.
constexpr FieldRule words16(std::uint16_t first, std::uint16_t last) {
    return {first, FieldKind::k16, std::uint16_t((last - first) / 2 + 1), 2};
}
// n consecutive 32-bit fields from `first`.
constexpr FieldRule words32(std::uint16_t first, std::uint16_t n) {
    return {first, FieldKind::k32, n, 4};
}

// Applies the rules to the record at `base` of `size` bytes, `origin` bytes into it (so that a
// record nested in another can reuse its own table).
inline void convertRecordFields(void* base, std::size_t size, std::span<const FieldRule> rules,
                                std::size_t origin = 0) {
    auto* bytes = static_cast<std::uint8_t*>(base);
    for (const FieldRule& r : rules) {
        const std::size_t width = fieldWidth(r.kind);
        const std::size_t step = r.step ? r.step : width;
        const std::size_t first = origin + r.at;
        if (first + width > size) continue;
        // The fields of the rule that lie wholly inside the record, counted once so that the
        // loops below run without a test per field (records are converted by the ten thousand).
        const std::size_t n = std::min<std::size_t>(r.count, (size - first - width) / step + 1);
        std::uint8_t* p = bytes + first;
        switch (r.kind) {
        case FieldKind::k16:
            for (std::size_t i = 0; i < n; ++i) swapField16(p + i * step);
            break;
        case FieldKind::k32:
            for (std::size_t i = 0; i < n; ++i) swapField32(p + i * step);
            break;
        case FieldKind::k64:
            for (std::size_t i = 0; i < n; ++i) swapField64(p + i * step);
            break;
        case FieldKind::kZero:
            for (std::size_t i = 0; i < n; ++i) std::memset(p + i * step, 0, 4);
            break;
        }
    }
}

} // namespace q7n
