// A pasteboard in memory for the path commands' tests: it keeps the types in the order they were
// declared and lets a test put other types in front, as another program's copy would.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/stampkinds/path_commands.h"

namespace q7n::stampkinds::test {

class FakePathPasteboard final : public PathPasteboard {
public:
    std::vector<std::string> types() const override { return order_; }
    std::optional<std::vector<std::uint8_t>> dataForType(std::string_view type) const override {
        auto it = data_.find(std::string(type));
        if (it == data_.end()) return std::nullopt;
        return it->second;
    }
    void declareAndSetData(std::string_view type, std::vector<std::uint8_t> bytes) override {
        order_.assign(1, std::string(type));
        data_.clear();
        data_[std::string(type)] = std::move(bytes);
        ++writes;
    }

    // Declares the types in this order, each with the given bytes (another program's copy).
    void declare(std::vector<std::string> types, std::vector<std::uint8_t> bytes = {}) {
        order_ = std::move(types);
        data_.clear();
        for (const std::string& t : order_) data_[t] = bytes;
    }

    int writes = 0;

private:
    std::vector<std::string> order_;
    std::map<std::string, std::vector<std::uint8_t>> data_;
};

} // namespace q7n::stampkinds::test
