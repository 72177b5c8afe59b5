// The lot control's property-list stores.
#include "checks/led/lot_preference.h"

#include "platform/log/debug_log.h"

namespace q7n::led {

// Keeps a set of named values in memory and moves them to and from one property-list file. load
// comes first: until it has run there is neither path nor dictionary, so setValue drops what it is
// given and write answers false. Both it and the reads test the dictionary before use, and the
// typed reads all find their entry through value and convert by the kind stored there.
bool TRXLWPreference::load(const std::filesystem::path& path) {
    path_ = path;
    if (path.empty()) { // no folder to keep it in: values in memory only
        dict_ = plist::Dict{};
        return true;
    }
    plist::ReadStatus status = plist::ReadStatus::Ok;
    std::optional<plist::Value> v = plist::readFile(path, &status);
    if (status == plist::ReadStatus::Missing) {
        dict_ = plist::Dict{};
    } else if (v && v->isDict()) {
        dict_ = *v->dict();
    } else {
        // Drops the values of an earlier load too, so they cannot be written over the file that
        // failed to read.
        dict_.reset();
        DebugPrintfWithTime("lot control: %s cannot be read; it is left as it is", path.string().c_str());
    }
    return true;
}

// A store loaded with an empty path answers false here although its values are usable.
bool TRXLWPreference::write() const {
    if (path_.empty() || !dict_) return false;
    return plist::writeFile(path_, plist::Value(*dict_));
}

const plist::Value* TRXLWPreference::value(std::string_view key) const {
    if (!dict_) return nullptr;
    auto it = dict_->find(key);
    return it == dict_->end() ? nullptr : &it->second;
}

void TRXLWPreference::setValue(std::string_view key, std::optional<plist::Value> v) {
    if (!dict_) return;
    if (!v) {
        if (auto it = dict_->find(key); it != dict_->end()) dict_->erase(it);
        return;
    }
    (*dict_)[std::string(key)] = std::move(*v);
}

// A stored real is cut toward zero, so 2.9 reads as 2 and -2.9 as -2; text and dates read as 0.
std::int64_t TRXLWPreference::integer(std::string_view key) const {
    const plist::Value* v = value(key);
    if (!v) return 0;
    if (auto* i = std::get_if<std::int64_t>(&v->storage())) return *i;
    if (auto* b = std::get_if<bool>(&v->storage())) return *b ? 1 : 0;
    if (auto* d = std::get_if<double>(&v->storage()))
        return (*d > -9.0e18 && *d < 9.0e18) ? std::int64_t(*d) : 0; // NaN and huge values read as 0
    return 0;
}

// Because the value passes through integer, a stored 0.5 reads as NO.
bool TRXLWPreference::boolean(std::string_view key) const {
    return integer(key) != 0;
}

double TRXLWPreference::real(std::string_view key) const {
    const plist::Value* v = value(key);
    if (!v) return 0;
    if (auto* d = std::get_if<double>(&v->storage())) return *d;
    if (auto* dt = std::get_if<plist::Date>(&v->storage())) return dt->secondsSince2001;
    // Reached for whole numbers and booleans, and for kinds without a number, which give 0.
    return double(integer(key));
}

std::optional<std::string> TRXLWPreference::string(std::string_view key) const {
    const plist::Value* v = value(key);
    if (!v || !v->string()) return std::nullopt;
    return *v->string();
}

} // namespace q7n::led
