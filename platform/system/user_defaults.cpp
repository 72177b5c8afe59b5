/*
 * Keeps settings in memory over a property-list file and serves them through one standard store
 * and a set of free functions. The file is read on first access; changes go to values_, which
 * answers reads, and to pending_, which records what the file still lacks. Synchronizing reads the
 * file again, applies the pending changes and writes the result, so keys stored meanwhile by
 * others survive. One mutex per store guards this state, and the methods ending in Locked expect
 * it to be held.
 */
#include "platform/system/user_defaults.h"

#include <cctype>
#include <memory>
#include <vector>

#include "platform/base/not_yet.h"
#include "platform/system/folders.h"

namespace q7n {
namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultsFileName = "com.velkora.Q7N.plist";

} // namespace

UserDefaults::UserDefaults(fs::path file) : path_(std::move(file)) {}

// Last chance to write changes that were set but never synchronized; a failure here goes
// unnoticed.
UserDefaults::~UserDefaults() {
    std::lock_guard lock(mu_);
    if (!pending_.empty()) synchronizeLocked();
}

fs::path UserDefaults::standardPath() {
    return folders::path(folders::Folder::Preferences) / kDefaultsFileName;
}

// The path is worked out on every call, so a change of the preferences folder switches to a new
// store. The local mutex guards the switch only; each store locks itself.
UserDefaults& UserDefaults::standard() {
    static std::mutex mu;
    static std::unique_ptr<UserDefaults> current;
    // Stores of earlier roots stay alive: a caller may still hold a reference to one.
    static std::vector<std::unique_ptr<UserDefaults>> retired;
    const fs::path p = standardPath();
    std::lock_guard lock(mu);
    if (!current || current->path() != p) {
        if (current) retired.push_back(std::move(current));
        current = std::make_unique<UserDefaults>(p);
    }
    return *current;
}

void UserDefaults::loadLocked() {
    if (loaded_) return;
    // Set before reading, so a missing or unreadable file is tried once and not again on every
    // access.
    loaded_ = true;
    plist::ReadStatus status{};
    auto v = plist::readSettingsFile(path_, "defaults", &status);
    if (v && v->dict()) {
        values_ = *v->dict();
    } else if (status == plist::ReadStatus::Ok) {
        reportFault("defaults", "user defaults " + path_.string() + " hold no dictionary, starting empty");
    }
}

// Returns a copy, which stays valid after the lock is released and the store changes.
std::optional<plist::Value> UserDefaults::object(std::string_view key) {
    std::lock_guard lock(mu_);
    loadLocked();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void UserDefaults::set(std::string_view key, plist::Value value) {
    std::lock_guard lock(mu_);
    loadLocked();
    // Copied here and moved on the next line; the order matters, as the value is used twice.
    values_.insert_or_assign(std::string(key), value);
    pending_.insert_or_assign(std::string(key), std::move(value));
}

void UserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mu_);
    loadLocked();
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    // An empty optional marks a removal. It is recorded even if the key is not in memory, since
    // the file may have gained it meanwhile.
    pending_.insert_or_assign(std::string(key), std::nullopt);
}

double UserDefaults::doubleForKey(std::string_view key) {
    auto v = object(key);
    return v ? v->number().value_or(0) : 0;
}

long UserDefaults::integerForKey(std::string_view key) {
    double d = doubleForKey(key);
    // Written as a negation so that NaN, which fails both comparisons, also gives 0. The bounds
    // lie just inside 2^63, about 9.223e18. The cast then cuts towards zero: 3.9 gives 3.
    if (!(d > -9.2e18 && d < 9.2e18)) return 0;
    return long(d);
}

bool UserDefaults::boolForKey(std::string_view key) {
    auto v = object(key);
    if (!v) return false;
    if (const std::string* s = v->string()) {
        std::string t;
        // std::tolower is undefined for negative values, hence the cast to unsigned char.
        for (char c : *s) t.push_back(char(std::tolower(static_cast<unsigned char>(c))));
        if (t == "yes" || t == "true") return true;
    }
    return v->number().value_or(0) != 0;
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mu_);
    return synchronizeLocked();
}

// Starts from the file, not from values_: if another writer changed A and only B is pending, the
// result has their A and our B.
bool UserDefaults::synchronizeLocked() {
    // A file damaged meanwhile is kept aside before this write replaces it.
    auto onDisk = plist::readSettingsFile(path_, "defaults");
    plist::Dict merged;
    if (onDisk && onDisk->dict()) merged = *onDisk->dict();
    if (pending_.empty()) {
        // Nothing of ours to write: take up what other writers stored meanwhile.
        if (onDisk && onDisk->dict()) {
            values_ = std::move(merged);
            loaded_ = true;
        }
        return true;
    }
    for (const auto& [key, value] : pending_) {
        if (value) {
            merged.insert_or_assign(key, *value);
        } else if (auto it = merged.find(key); it != merged.end()) {
            merged.erase(it);
        }
    }
    // On failure pending_ and values_ stay as they were, so the next call tries the same changes
    // again.
    if (!plist::writeFile(path_, plist::Value(merged))) return false;
    values_ = std::move(merged);
    loaded_ = true;
    pending_.clear();
    return true;
}

} // namespace q7n

using q7n::UserDefaults;

int getQ7NDepth() {
    return int(UserDefaults::standard().integerForKey(kQ7NDepthKey));
}

void setQ7NDepth(int depth) {
    auto& d = UserDefaults::standard();
    d.set(kQ7NDepthKey, depth);
    d.synchronize();
}

int getRadientFarmType() {
    return int(UserDefaults::standard().integerForKey(kRadientFirmwareTypeKey));
}

void setRadientFarmType(int type) {
    auto& d = UserDefaults::standard();
    d.set(kRadientFirmwareTypeKey, type);
    d.synchronize();
}

Boolean getCopyStampState() {
    return UserDefaults::standard().boolForKey(kCopyStampStateKey) ? 1 : 0;
}

// Changes memory only; the file follows at the next synchronize or when the store is destroyed.
void setCopyStampState(unsigned char state) {
    UserDefaults::standard().set(kCopyStampStateKey, state != 0);
}

double getUserDefaultsValue(const char* key) {
    if (!key) return 0;
    return UserDefaults::standard().doubleForKey(key);
}

void setUserDefaultsValue(const char* key, double value) {
    if (!key) return;
    auto& d = UserDefaults::standard();
    d.set(key, value);
    d.synchronize();
}

double getDOALGamma(const char* key) {
    return getUserDefaultsValue(key);
}

float ReadPreference_float(const char* key) {
    if (!key) return 0;
    auto v = UserDefaults::standard().object(key);
    // Only numbers count here: a text or a Boolean under the key reads 0.
    if (!v || !(v->isInteger() || v->isReal())) return 0;
    return float(v->number().value_or(0));
}

void WritePreference_float(const char* key, float value) {
    if (!key) return;
    auto& d = UserDefaults::standard();
    // Widening to double is exact, so ReadPreference_float gets the same float back.
    d.set(key, double(value));
    d.synchronize();
}
