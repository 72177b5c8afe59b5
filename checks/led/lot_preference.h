// A key-value store of the lot control kept in one property-list file.
//
// Loading keeps the path and reads the file into the dictionary; a missing file starts an empty
// dictionary. A file that exists but is not a readable property list leaves the store without a
// dictionary: every value reads as absent, setting has no effect and writing fails, so the file
// is never overwritten by a store that could not read it (the damage is logged and the bytes
// stay for the operator or service to recover).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/property_list.h"

namespace q7n::led {

class TRXLWPreference {
public:
    // Always succeeds; see above for a file that cannot be read.
    bool load(const std::filesystem::path& path);
    // Writes the dictionary to its path atomically; false without a path or a dictionary, or when
    // the write failed (the values stay in memory).
    bool write() const;

    const std::filesystem::path& path() const { return path_; }
    bool hasDictionary() const { return dict_.has_value(); }
    bool empty() const { return !dict_ || dict_->empty(); }

    const plist::Value* value(std::string_view key) const;
    bool has(std::string_view key) const { return value(key) != nullptr; }
    // Sets a value; nothing removes the key.
    void setValue(std::string_view key, std::optional<plist::Value> v);
    void remove(std::string_view key) { setValue(key, std::nullopt); }

    // Typed reads: absent or of another kind give 0, NO or nothing.
    std::int64_t integer(std::string_view key) const;
    std::uint32_t count(std::string_view key) const { return std::uint32_t(integer(key)); }
    bool boolean(std::string_view key) const;
    double real(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;

private:
    std::filesystem::path path_;
    std::optional<plist::Dict> dict_;
};

} // namespace q7n::led
