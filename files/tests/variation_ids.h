// Object ids of the model-variation tests: distinct per seed, and as stored in a variation file.
#pragma once

#include <cstdint>
#include <vector>

#include "files/model_variation.h"
#include "platform/system/property_list.h"

namespace q7n::test {

inline files::ObjectId variationId(std::uint8_t seed) {
    files::ObjectId id{};
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = std::uint8_t(seed + i);
    return id;
}

inline plist::Value variationIdValue(const files::ObjectId& id) {
    return plist::Value(plist::Data{std::vector<std::uint8_t>(id.begin(), id.end())});
}

} // namespace q7n::test
