/*
 * Loads resources on first request from one folder and keeps the parsed result by id or table
 * name. A lookup checks its cache under gMu, reads the file without the lock, then locks again to
 * store; emplace keeps whichever entry got there first. Absent or unusable files are cached as
 * empty results too, so a file added later is seen only after flush or setFolder. rawFile is the
 * exception: it goes to disk on each call.
 */
#include "platform/resources/resources.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "platform/base/not_yet.h"

namespace q7n::res {
namespace fs = std::filesystem;

namespace {

// Guards the override and the four caches. It is not recursive, so code that holds it calls
// folderLocked; folder and file would lock it a second time.
std::mutex gMu;
fs::path gOverride;
// Map nodes keep their address while other entries are inserted, which lets stringList hand out a
// reference into this map.
std::map<int, std::vector<std::string>> gLists;
// An entry holding nullopt records a lookup that found nothing; a missing entry means the file was
// not tried yet.
std::map<int, std::optional<std::string>> gStrings;
std::map<int, std::optional<VersionResource>> gVersions;
// The transparent comparison lets localizedString search with string views without building a
// std::string first.
std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> gTables;

fs::path executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

// Where a build and an installation both put the companion programs: share/q7n/resources beside
// the executable's bin/.
fs::path besideExecutable() {
    return executableDir() / "../share/q7n/resources";
}

fs::path defaultFolder() {
    // An empty variable counts as unset. It is read on each call, but entries already cached do
    // not follow a change.
    if (const char* e = std::getenv("Q7N_RESOURCES"); e && *e) return e;
    // An installed program reads the resources installed with it, not those of a source tree that
    // may have moved on since; a build's folder holds only the companion programs.
    if (std::error_code ec; fs::is_directory(besideExecutable() / "STR#", ec)) return besideExecutable();
#ifdef Q7N_SOURCE_RESOURCES
    if (fs::is_directory(Q7N_SOURCE_RESOURCES)) return Q7N_SOURCE_RESOURCES;
#endif
    return besideExecutable();
}

fs::path folderLocked() {
    return gOverride.empty() ? defaultFolder() : gOverride;
}

std::optional<nlohmann::json> readJson(const fs::path& p) {
    std::ifstream in(p);
    if (!in) return std::nullopt;
    // With exceptions off, malformed text comes back as a discarded value. That case is reported,
    // whereas a file that cannot be opened gives nothing silently.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        q7n::reportFault("resources", "unreadable resource file " + p.string());
        return std::nullopt;
    }
    return j;
}

} // namespace

fs::path folder() {
    std::lock_guard lock(gMu);
    return folderLocked();
}

fs::path programFolder() {
    std::lock_guard lock(gMu);
    if (!gOverride.empty()) return gOverride;
    if (const char* e = std::getenv("Q7N_RESOURCES"); e && *e) return e;
    return besideExecutable();
}

// The caches are keyed without the folder, so entries of the previous folder would answer for the
// new one if they were kept. Clearing them also ends the references stringList has given out.
void setFolder(const fs::path& p) {
    std::lock_guard lock(gMu);
    gOverride = p;
    gLists.clear();
    gStrings.clear();
    gVersions.clear();
    gTables.clear();
}

// Drops the blanks that pad a four-character type, so "STR " with id 128 gives STR/128.json. It
// locks gMu through folder and must be called without it.
fs::path file(const std::string& type, int id, const std::string& ext) {
    std::string t = type;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return folder() / t / (std::to_string(id) + "." + ext);
}

// The reference stays valid until flush or setFolder clears the cache; a caller that needs the
// list beyond that must copy it.
const std::vector<std::string>& stringList(int listId) {
    {
        std::lock_guard lock(gMu);
        if (auto it = gLists.find(listId); it != gLists.end()) return it->second;
    }
    std::vector<std::string> list;
    if (auto j = readJson(file("STR#", listId)); j && j->is_array()) {
        // An element that is not text becomes an empty text instead of being skipped, so later
        // entries keep their index: in ["a", 5, "c"] index 3 is still "c".
        for (const auto& e : *j) list.push_back(e.is_string() ? e.get<std::string>() : std::string());
    }
    std::lock_guard lock(gMu);
    return gLists.emplace(listId, std::move(list)).first->second;
}

std::optional<std::string> indString(int listId, int index) {
    const auto& list = stringList(listId);
    // The test for less than 1 comes first because a negative index would turn into a huge size_t.
    // With three entries, index 3 reads list[2] and index 4 gives nothing.
    if (index < 1 || std::size_t(index) > list.size()) return std::nullopt;
    return list[std::size_t(index) - 1];
}

std::optional<std::string> string(int id) {
    {
        std::lock_guard lock(gMu);
        if (auto it = gStrings.find(id); it != gStrings.end()) return it->second;
    }
    std::optional<std::string> s;
    // Valid JSON of another type, such as 42, gives nothing and is not reported.
    if (auto j = readJson(file("STR", id)); j && j->is_string()) s = j->get<std::string>();
    std::lock_guard lock(gMu);
    return gStrings.emplace(id, s).first->second;
}

std::optional<VersionResource> version(int id) {
    {
        std::lock_guard lock(gMu);
        if (auto it = gVersions.find(id); it != gVersions.end()) return it->second;
    }
    std::optional<VersionResource> v;
    if (auto j = readJson(file("vers", id)); j && j->is_object()) {
        VersionResource r;
        if (auto it = j->find("version"); it != j->end() && it->is_array()) {
            // Parts that are missing or not whole numbers stay 0, and elements after the fourth
            // are ignored. Only the low byte is kept, so 257 becomes 1.
            for (std::size_t i = 0; i < 4 && i < it->size(); ++i) {
                const auto& b = (*it)[i];
                if (b.is_number_integer()) r.version[i] = std::uint8_t(b.get<long long>() & 0xFF);
            }
        }
        if (auto it = j->find("region"); it != j->end() && it->is_number_integer()) {
            // The low 16 bits are taken as a signed number: 65535 becomes -1.
            r.region = int(std::int16_t(it->get<long long>() & 0xFFFF));
        }
        if (auto it = j->find("short"); it != j->end() && it->is_string())
            r.shortVersion = it->get<std::string>();
        if (auto it = j->find("long"); it != j->end() && it->is_string())
            r.longVersion = it->get<std::string>();
        v = std::move(r);
    }
    std::lock_guard lock(gMu);
    return gVersions.emplace(id, std::move(v)).first->second;
}

std::optional<std::string> localizedString(std::string_view key, std::string_view table) {
    // Table names come from code, never from input; still, a name that would leave the folder is
    // no table.
    if (table.empty() || table.find('/') != std::string_view::npos || table == "." || table == "..") {
        return std::nullopt;
    }
    // A unique_lock, because the lock is dropped around the file read and taken again before the
    // table is stored.
    std::unique_lock lock(gMu);
    auto it = gTables.find(table);
    if (it == gTables.end()) {
        fs::path p = folderLocked() / "strings" / (std::string(table) + ".json");
        lock.unlock();
        std::map<std::string, std::string, std::less<>> entries;
        if (auto j = readJson(p); j && j->is_object()) {
            for (const auto& [k, v] : j->items()) {
                if (v.is_string()) entries.emplace(k, v.get<std::string>());
            }
        }
        lock.lock();
        it = gTables.emplace(std::string(table), std::move(entries)).first;
    }
    auto e = it->second.find(key);
    if (e == it->second.end()) return std::nullopt;
    // The text is returned as a copy made under the lock, so a later flush cannot pull it away
    // from the caller.
    return e->second;
}

std::optional<std::vector<std::uint8_t>> rawFile(std::string_view name) {
    // A name is a plain file name: nothing outside the folder is reachable through it.
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
        return std::nullopt;
    std::ifstream in(folder() / std::string(name), std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set bad, so an empty file gives an empty vector, not
    // nullopt.
    if (in.bad()) return std::nullopt;
    return bytes;
}

void flush() {
    std::lock_guard lock(gMu);
    gLists.clear();
    gStrings.clear();
    gVersions.clear();
    gTables.clear();
}

// Walks the format once, with n counting the conversions matched so far. For "%5.2f LAP %ld"
// against "fi", the first matches 'f' and the second 'i', n ends at 2 and the format is taken.
bool formatTakes(std::string_view f, std::string_view expected) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        if (++i >= f.size()) return false;
        if (f[i] == '%') continue;
        // A '*' is not skipped here, so it is taken as the conversion letter and refused for 'i'
        // and 'f'; printf would read an extra argument for it.
        while (i < f.size() && (std::isdigit(static_cast<unsigned char>(f[i])) || f[i] == '.' ||
                                f[i] == '-' || f[i] == ' ' || f[i] == '+'))
            ++i;
        bool isLong = false;
        if (i < f.size() && f[i] == 'l') {
            isLong = true;
            ++i;
        }
        if (i >= f.size() || n >= expected.size()) return false;
        const char c = f[i];
        const char want = expected[n++];
        if (want == 'i' && !(isLong && (c == 'd' || c == 'i'))) return false;
        if (want == 'f' && (isLong || !(c == 'f' || c == 'e' || c == 'g'))) return false;
    }
    // Surplus conversions were refused in the loop; this refuses a format with too few.
    return n == expected.size();
}

} // namespace q7n::res
