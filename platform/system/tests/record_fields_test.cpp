// The table-driven converter against a field-by-field reading of the same rules, for every
// record size around the fields' ends: a field that reaches past the size is left alone, the
// ones before it are converted, and pointer words are cleared.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include "platform/system/record_fields.h"

namespace q7n {
namespace {

// One field at a time, with the bounds test per field.
void referenceConvert(std::vector<std::uint8_t>& bytes, std::size_t size, std::span<const FieldRule> rules,
                      std::size_t origin) {
    for (const FieldRule& r : rules) {
        const std::size_t width = fieldWidth(r.kind);
        const std::size_t step = r.step ? r.step : width;
        for (std::size_t i = 0; i < r.count; ++i) {
            const std::size_t at = origin + r.at + i * step;
            if (at + width > size) break;
            if (r.kind == FieldKind::kZero) {
                std::fill_n(bytes.begin() + std::ptrdiff_t(at), 4, 0);
            } else {
                std::reverse(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + width));
            }
        }
    }
}

TEST(RecordFields, ShortRecordsConvertOnlyTheFieldsInside) {
    constexpr FieldRule rules[] = {
        words16(0, 10),
        words32(12, 3),
        {24, FieldKind::k64},
        {32, FieldKind::kZero},
        {36, FieldKind::k32, 3, 6},
        {40, FieldKind::k16, 4, 10},
        {2, FieldKind::k16},
    };
    for (std::size_t origin : {0u, 3u}) {
        for (std::size_t size = 0; size <= 80; ++size) {
            SCOPED_TRACE(testing::Message() << "origin " << origin << " size " << size);
            std::vector<std::uint8_t> got(96);
            std::iota(got.begin(), got.end(), std::uint8_t(1));
            std::vector<std::uint8_t> want = got;
            convertRecordFields(got.data(), size, rules, origin);
            referenceConvert(want, size, rules, origin);
            EXPECT_EQ(got, want);
        }
    }
}

} // namespace
} // namespace q7n
