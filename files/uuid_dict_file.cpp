// Reading, applying and deleting the uuid dictionary file of a program.
#include "files/uuid_dict_file.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "files/stamp_identity.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/stamp_store.h"
#include "platform/system/clock.h"

using namespace q7n::obj;
using q7n::plist::Dict;

namespace {

// Gives stamps their identity from the dictionary file next to a program and removes that file on
// request. The FSSpec functions turn a spec into a path and call the path versions, which expand a
// leading tilde through HOME. During an update refCon serves as a temporary mark: the path version
// sets it on the stamps it handles, and the FSSpec version clears it before and after and uses it
// to pass uuids on to the objects on both sides.
std::string expandTilde(const std::string& path) {
    if (path.empty() || path[0] != '~') return path;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + path.substr(1);
}

// Empty text stands for a missing value, a value that is no date, or a date that cannot be
// converted; callers take it as no date.
std::string dateText(const q7n::plist::Value* v) {
    if (!v || !v->date()) return {};
    const auto seconds = unixOfDate(*v->date());
    return seconds ? timeStampText(*seconds) : std::string();
}

} // namespace

std::string MakeSubPrefixFilename(const std::string& path, const std::string& suffix) {
    const std::string last = std::filesystem::path(path).filename().string();
    // Strictly longer, so a name that consists of the suffix alone still gets it appended.
    if (last.size() > suffix.size() && last.compare(last.size() - suffix.size(), suffix.size(), suffix) == 0)
        return path;
    return path + suffix;
}

long uuidDictFileRead::readDictFile(Dict& out, const std::string& programPath) {
    const std::string path = expandTilde(programPath) + kUuidDictSuffix;
    auto value = q7n::plist::readFile(path);
    if (!value || !value->dict()) return -1;
    const q7n::plist::Value* version = value->find("uuidDict_FileVersion");
    // An equal or older version passes, and so does a file without a numeric version.
    if (version && version->number() && *version->number() > double(kUuidDictFileVersion))
        return kUuidDictTooNew;
    // Reached only on success, so a refused or unreadable file leaves the caller's dictionary as
    // it was.
    out = std::move(*value->dict());
    return 0;
}

long updateUUIDFromDictFile(const std::string& programPath, OBJ** first) {
    Dict dict;
    if (uuidDictFileRead::readDictFile(dict, programPath) != 0) return 0;
    const auto created = dict.find("uuidDict_CreateDate");
    const std::string createText = dateText(created != dict.end() ? &created->second : nullptr);
    const std::string nowText = timeStampText(q7n::time::clock().wallMicros() / 1'000'000);
    const q7n::plist::Array* entries = nullptr;
    // Points into dict, which must therefore outlive the loop. It stays null without an array, and
    // then stamps with no uuid all get new ones.
    if (const auto it = dict.find("uuidDict_Array"); it != dict.end()) entries = it->second.array();

    long renewed = 0;
    for (OBJ** o = first; o; o = next(o)) {
        if (!dataHandle(o) || (**o).groupNo != 0) continue;
        (**o).refCon = 1;
        char name[kStampNameBufferSize];
        getStampNameText(o, name);
        if (entries) {
            for (const auto& e : *entries) {
                const q7n::plist::Value* n = e.find("stampName");
                if (!n || !n->string() || *n->string() != name) continue;
                const q7n::plist::Value* u = e.find("uuid");
                // Only a text of exactly kUuidLength characters is taken, the same length that is
                // later copied into the objects.
                if (u && u->string() && u->string()->size() == kUuidLength) {
                    setUuid(o, *u->string());
                    const std::string day = dateText(e.find("M_Day"));
                    setTimeStampText(o, day.empty() ? createText : day);
                }
                // The first entry with the name decides, even if its uuid was unusable; later
                // duplicates are not tried.
                break;
            }
        }
        // A stamp with no usable entry keeps a uuid it already has; only an empty one is replaced
        // and counted.
        if (uuidOf(o).empty()) {
            setNewUuid(o);
            setTimeStampText(o, nowText);
            ++renewed;
        }
    }
    // Uuids taken from the file alone do not raise upeddata.
    if (renewed > 0) ++upeddata;
    return renewed;
}

long updateUUIDFromDictFSSpec(const FSSpec* spec, OBJ** first) {
    if (!spec || !first) return 0;
    const auto path = q7n::fm::pathOf(*spec);
    if (!path) return 0;
    // Clears old values on the whole stamp list, so that a non-zero refCon afterwards means this
    // update handled the stamp.
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = next(o)) (**o).refCon = 0;
    const long count = updateUUIDFromDictFile(path->string(), first);
    for (OBJ** stamp = getHeadObjSide(kSideStamp); stamp; stamp = next(stamp)) {
        if ((**stamp).refCon == 0) continue;
        // The working marks are cleared in any case, so that no later step reads them as codes.
        (**stamp).refCon = 0;
        // Objects are updated only if at least one new identity was made, but then from every
        // marked stamp, including those matched in the file.
        if (count == 0) continue;
        for (long side : {kSideA, kSideB})
            for (OBJ** o = getHeadObjSide(side); o; o = next(o))
                if ((**o).stampNo == (**stamp).stampNo) std::memcpy((**o).uuid, (**stamp).uuid, kUuidLength);
    }
    return count;
}

void deleteDictFile(const std::string& programPath) {
    std::error_code ec;
    // The error code overload reports failure without throwing, and the result is dropped, so a
    // companion that does not exist is no error.
    std::filesystem::remove(MakeSubPrefixFilename(expandTilde(programPath), kUuidDictSuffix), ec);
}

void deleteDictFSSpec(const FSSpec* spec) {
    if (!spec) return;
    if (const auto path = q7n::fm::pathOf(*spec)) deleteDictFile(path->string());
}
