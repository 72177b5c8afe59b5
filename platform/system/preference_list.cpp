#include "platform/system/preference_list.h"

#include <atomic>

#include "platform/base/not_yet.h"
#include "platform/system/system_info.h"

namespace fs = std::filesystem;
using q7n::plist::Dict;
using q7n::plist::Value;

namespace {

std::atomic<myPreference*> gShared{nullptr};

// The contents of a list file in the current format: an old-format dictionary moves whole under
// "prefRadientParam".
Dict currentFormat(const Dict& d) {
    if (d.find(kPrefVersionKey) != d.end()) return d;
    Dict upgraded;
    upgraded.emplace(kPrefRadientParamKey, Value(d));
    return upgraded;
}

} // namespace

fs::path myPreference::defaultPath() {
    auto folder = pathOfVelkora_AOI();
    return folder ? *folder / kPreferenceListFileName : fs::path();
}

myPreference::myPreference() : myPreference(defaultPath()) {}

myPreference::myPreference(fs::path file) : path_(std::move(file)) {
    gShared.store(this);
}

myPreference::~myPreference() {
    // The shared reference must not outlive the instance it names.
    myPreference* self = this;
    gShared.compare_exchange_strong(self, nullptr);
}

myPreference* myPreference::getSharedController() {
    return gShared.load();
}

void myPreference::readPreference() {
    if (mPrefReady) return;
    mPreference.reset();
    changed_.clear();
    q7n::plist::ReadStatus status{};
    auto v = q7n::plist::readSettingsFile(path_, "preferences", &status);
    if (v && v->dict()) {
        const Dict& d = *v->dict();
        if (d.find(kPrefVersionKey) == d.end()) {
            mPreference = currentFormat(d);
            changed_.insert(kPrefRadientParamKey);
            mPrefReady = 1;
            mNeedUpdate = 1;
            writePreference();
            return;
        }
        mPreference = d;
    } else {
        if (status == q7n::plist::ReadStatus::Ok) {
            q7n::reportFault("preferences", path_.string() + " holds no dictionary, starting an empty list");
        }
        mPreference = Dict{};
    }
    mPrefReady = 1;
    mNeedUpdate = 0;
}

void myPreference::writePreference() {
    if (!mPrefReady || !mNeedUpdate || !mPreference) return;
    mPreference->insert_or_assign(kPrefVersionKey, Value(kPrefVersion));

    // Lay this instance's changes over what the file holds now, so that keys other instances
    // wrote since this one read the file survive.
    Dict merged;
    // A file damaged meanwhile is kept aside before this write replaces it.
    if (auto onDisk = q7n::plist::readSettingsFile(path_, "preferences"); onDisk && onDisk->dict())
        merged = currentFormat(*onDisk->dict());
    for (const auto& key : changed_) {
        auto it = mPreference->find(key);
        if (it != mPreference->end()) merged.insert_or_assign(key, it->second);
    }
    merged.insert_or_assign(kPrefVersionKey, Value(kPrefVersion));

    if (path_.empty()) return;
    // The application-support folder may not exist yet on a fresh machine; the first write makes it.
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    if (!q7n::plist::writeFile(path_, Value(merged))) return;
    mPreference = std::move(merged);
    changed_.clear();
    mNeedUpdate = 0;
}

void myPreference::revertPreference() {
    mPrefReady = 0;
    mNeedUpdate = 0;
    readPreference();
}

void myPreference::setObject(Value value, std::string_view key) {
    if (!mPrefReady) readPreference();
    if (!mPrefReady || !mPreference) return;
    mPreference->insert_or_assign(std::string(key), std::move(value));
    changed_.insert(std::string(key));
    mNeedUpdate = 1;
}

std::optional<Value> myPreference::objectForKey(std::string_view key) {
    if (!mPrefReady) readPreference();
    if (!mPreference) return std::nullopt;
    auto it = mPreference->find(key);
    if (it == mPreference->end()) return std::nullopt;
    return it->second;
}

void myPreference::versionUpPrefrence() {
    mPreference.reset();
    changed_.clear();
    std::error_code ec;
    if (!fs::exists(path_, ec)) mPreference = Dict{};
}
