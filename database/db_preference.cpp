// DBPreference: the client's preference file, the merge of the managed list of databases, and the
// server volume that holds the managed file.
#include "database/db_preference.h"

#include <fstream>
#include <sstream>

#include "platform/system/folders.h"

namespace q7n::db {

namespace fs = std::filesystem;
using plist::Array;
using plist::Dict;
using plist::Value;

namespace {

// Null means that the key is missing or its value is not text. The pointer leads into the
// dictionary itself, so it must not be used after that entry is changed or removed.
const std::string* textIn(const Dict& d, std::string_view key) {
    const auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.string();
}

// A missing key and a value that is not a number both read as false, so an option that was not
// stored counts as switched off.
bool flagIn(const Dict& d, std::string_view key) {
    const auto it = d.find(key);
    if (it == d.end()) return false;
    const auto n = it->second.number();
    return n && *n != 0;
}

// The mount table escapes blanks and backslashes in its fields as octal (\040).
std::string unescapeMountField(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The bound leaves room for three digits after the backslash: an escape that ends the
        // field, such as "\040" alone with i = 0 and size 4, still passes because 3 < 4. A
        // backslash without three octal digits is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view oct = field.substr(i + 1, 3);
            if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string_view::npos) {
                // For \040 this gives 0 * 64 + 4 * 8 + 0 = 32, a blank. The three digits are
                // skipped here and the backslash by the loop's own step.
                out.push_back(char((oct[0] - '0') * 64 + (oct[1] - '0') * 8 + (oct[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

bool holds(std::string_view mountPoint, std::string_view path) {
    // The root needs its own case: the general test looks for a slash after the mount point, and
    // in "/home" the character after "/" is 'h'.
    if (mountPoint == "/") return path.starts_with('/');
    // The match must end on a folder boundary: "/mnt/a" holds "/mnt/a" and "/mnt/a/x" but not
    // "/mnt/ab".
    return path.starts_with(mountPoint) &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// The host of a network device: "//host/share" (SMB), "host:/export" (NFS), "user@host:/x" (SSHFS).
std::string hostOfDevice(std::string_view device) {
    if (device.starts_with("//")) {
        const std::string_view rest = device.substr(2);
        return std::string(rest.substr(0, rest.find('/')));
    }
    const std::size_t colon = device.find(':');
    // A device without a colon, or one that is a path such as /dev/sda1, belongs to a local file
    // system and has no host.
    if (colon == std::string_view::npos || device.starts_with('/')) return {};
    std::string_view host = device.substr(0, colon);
    // In "user@host:/x" the part before the colon is "user@host", and dropping up to the '@'
    // leaves "host".
    if (const std::size_t at = host.find('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    return std::string(host);
}

// Only "~" is expanded: other absolute paths (the server's volumes) are this machine's as they stand.
std::string expandTilde(std::string_view path) {
    return path.starts_with('~') ? folders::mapPath(path).string() : std::string(path);
}

// The -1 lets pathOfURL tell a real percent escape from a stray percent sign before it decodes.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// Scans the whole table and keeps the best match so far, so the result does not depend on parents
// being listed before their submounts.
std::optional<ServerMount> mountOfPath(std::string_view table, std::string_view path) {
    std::optional<ServerMount> best;
    std::istringstream lines{std::string(table)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, point, type, options;
        // Lines with fewer than four fields are passed over. Splitting comes before unescaping,
        // because a blank in a mount point is still \040 here and keeps the field in one piece.
        if (!(fields >> device >> point >> type >> options)) continue;
        point = unescapeMountField(point);
        if (!holds(point, path)) continue;
        // The comparison is strict, so of two mounts on the same point the later line wins, as the
        // later mount covers the earlier. For "/mnt/share/x", "/mnt/share" (10 characters) beats
        // "/" (1) in either order.
        if (best && best->mountPoint.size() > point.size()) continue;
        ServerMount m;
        m.device = unescapeMountField(device);
        m.mountPoint = point;
        m.server = hostOfDevice(m.device);
        // The root has no last path component, so it is named "/" instead of being left empty.
        m.volume = point == "/" ? "/" : fs::path(point).filename().string();
        std::istringstream opts(options);
        std::string option;
        while (std::getline(opts, option, ',')) {
            if (option.starts_with("username="))
                m.user = option.substr(9);
            else if (option.starts_with("user="))
                m.user = option.substr(5);
            else if (option.starts_with("addr="))
                m.alternateAddresses.push_back(option.substr(5));
        }
        // The device supplies the user only when the options named none: "user@host:/x" gives
        // "user". Devices that start with a slash are left out, since an '@' there may be part of
        // a share name or path.
        if (const std::size_t at = m.device.find('@');
            m.user.empty() && at != std::string::npos && !m.device.starts_with('/'))
            m.user = m.device.substr(0, at);
        best = std::move(m);
    }
    return best;
}

std::string pathOfURL(std::string_view url) {
    std::string_view rest = url;
    if (rest.starts_with("file://")) {
        rest.remove_prefix(7);
        // "localhost/" has ten characters and nine are removed, which keeps the slash that makes
        // the path absolute.
        if (rest.starts_with("localhost/")) rest.remove_prefix(9);
        std::string out;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            // Both digits are checked before decoding, so "%20" becomes 2 * 16 + 0 = 32, a blank,
            // while "%zz" or a percent sign at the end is copied unchanged.
            if (rest[i] == '%' && i + 2 < rest.size() && hexDigit(rest[i + 1]) >= 0 &&
                hexDigit(rest[i + 2]) >= 0) {
                out.push_back(char(hexDigit(rest[i + 1]) * 16 + hexDigit(rest[i + 2])));
                i += 2;
            } else {
                out.push_back(rest[i]);
            }
        }
        return expandTilde(out);
    }
    // A plain path is not percent-decoded, so a file name that contains "%20" literally keeps it.
    return expandTilde(rest);
}

fs::path DBPreference::preferencePath() {
    return folders::mapPath("~/Library/Application Support/velkora_AOI/DBPreferencefile");
}

void DBPreference::readPreference() {
    // The flag is set after a successful read or a missing file. After an unreadable one it stays
    // false, so the next getter or setter tries the file again.
    if (mPrefReady) return;
    mPreference.reset();
    plist::ReadStatus status = plist::ReadStatus::Ok;
    std::optional<Value> read = plist::readFile(preferencePath(), &status);
    if (read && read->dict()) {
        mPreference = std::move(*read->dict());
    } else if (status == plist::ReadStatus::Missing) {
        // A first run starts from an empty path and is not marked as changed, so no file appears
        // until a setter has stored something.
        mPreference = Dict{{"dbFilePath", Value("")}};
    } else {
        // Unreadable: no dictionary, and no write until a read succeeds.
        return;
    }
    mPrefReady = true;
    mNeedUpdate = false;
}

bool DBPreference::writePreference() {
    // Having nothing to write counts as success. This includes the unreadable state, where writing
    // would replace the file on disk.
    if (!mPrefReady || !mNeedUpdate || !mPreference) return true;
    (*mPreference)["prefVersion"] = Value(kDBPrefVersion);
    // Errors from making the folders are not looked at; the result of writeFile decides whether
    // the save succeeded.
    std::error_code ec;
    fs::create_directories(folders::mapPath("~/velkora_DB"), ec);
    fs::create_directories(preferencePath().parent_path(), ec);
    if (!plist::writeFile(preferencePath(), Value(*mPreference))) return false;
    mNeedUpdate = false;
    return true;
}

// Throws away changes not yet written. If the new read fails, the old dictionary is gone as well,
// and a leftover mNeedUpdate does no harm because writePreference also requires a dictionary.
void DBPreference::revertPreference() {
    mPrefReady = false;
    readPreference();
}

// Nothing and an empty string differ: nothing means no dictionary or no stored text, while a fresh
// preference answers "".
std::optional<std::string> DBPreference::DBFile() {
    readPreference();
    if (!mPreference) return std::nullopt;
    const std::string* s = textIn(*mPreference, "dbFilePath");
    return s ? std::optional<std::string>(*s) : std::nullopt;
}

void DBPreference::setDBFile(std::string_view path) {
    setObjectForKey(Value(path), "dbFilePath");
}

std::optional<std::string> DBPreference::managedPrefURL() {
    readPreference();
    if (!mPreference) return std::nullopt;
    const std::string* s = textIn(*mPreference, "managedPrefURL");
    // An empty URL counts as none, so callers need to test only for a value.
    return s && !s->empty() ? std::optional<std::string>(*s) : std::nullopt;
}

void DBPreference::setManagedPrefURL(std::string_view url) {
    setObjectForKey(Value(url), "managedPrefURL");
    setManagedPrefServer(url);
}

std::optional<Dict> DBPreference::serverInfo() {
    const Value* v = objectForKey("managedPrefServer");
    return v && v->dict() ? std::optional<Dict>(*v->dict()) : std::nullopt;
}

std::optional<std::string> DBPreference::serverVolumeName() {
    const Value* v = objectForKey("managedPrefVolume");
    return v && v->string() ? std::optional<std::string>(*v->string()) : std::nullopt;
}

std::optional<Array> DBPreference::DBFileArray() {
    readPreference();
    if (!mPreference) return std::nullopt;
    Value& v = (*mPreference)["dbFileArray"];
    // Made on first use without marking a change: nothing is written for it alone.
    if (!v.array()) v = Value(Array{});
    // The caller gets a copy. Changes to it take effect when they are handed back through
    // setDBFileArray, which also marks the preference as changed.
    return *v.array();
}

void DBPreference::setDBFileArray(Array entries) {
    setObjectForKey(Value(std::move(entries)), "dbFileArray");
}

std::optional<std::string> DBPreference::selectedDBTitle() {
    readPreference();
    if (!mPreference) return std::nullopt;
    if (const std::string* s = textIn(*mPreference, "selectedFileTitle")) return *s;
    // The first question stores an empty title and so marks a change, which is why selectedEntry
    // looks up the key itself instead of calling this.
    setSelectedDBTitle("");
    return std::string();
}

void DBPreference::setSelectedDBTitle(const char* title) {
    // Null leaves the selection as it was; an empty string is what clears it.
    if (!title) return;
    setObjectForKey(Value(title), "selectedFileTitle");
}

// Returns a pointer into the stored list, so callers can change the entry in place but must set
// mNeedUpdate themselves. The pointer is invalid once the list is replaced or the preference is
// read again.
Dict* DBPreference::selectedEntry() {
    readPreference();
    // Asking for the entry stores no title: a flag set with nothing selected marks nothing.
    const std::string* title = mPreference ? textIn(*mPreference, "selectedFileTitle") : nullptr;
    if (!title || title->empty()) return nullptr;
    Value& list = (*mPreference)["dbFileArray"];
    if (!list.array()) list = Value(Array{});
    for (Value& e : *list.array()) {
        Dict* d = e.dict();
        if (!d) continue;
        const std::string* t = textIn(*d, "fileTitle");
        // With duplicate titles the first entry is taken, the same rule as in DBFileOfTitle.
        if (t && *t == *title) return d;
    }
    return nullptr;
}

std::string DBPreference::absoluteInManagedFolder(const std::string& relative) {
    if (relative.empty() || relative.front() == '/' || relative.front() == '~') return expandTilde(relative);
    const std::optional<std::string> url = managedPrefURL();
    const fs::path base = url ? fs::path(pathOfURL(*url)).parent_path() : fs::path();
    return (base / relative).lexically_normal().string();
}

std::optional<Dict> DBPreference::selectedDBDict() {
    Dict* entry = selectedEntry();
    if (!entry) return std::nullopt;
    // The path is made absolute in a copy, so the stored entry keeps its relative form and still
    // fits when the managed file's folder moves.
    Dict copy = *entry;
    if (const std::string* p = textIn(copy, "filePath"))
        copy["filePath"] = Value(absoluteInManagedFolder(*p));
    return copy;
}

std::optional<std::string> DBPreference::selectedDBFile() {
    const std::optional<Dict> d = selectedDBDict();
    if (!d) return std::nullopt;
    const std::string* p = textIn(*d, "filePath");
    return p ? std::optional<std::string>(*p) : std::nullopt;
}

std::optional<std::string> DBPreference::DBFileOfTitle(std::string_view title) {
    const std::optional<Array> list = DBFileArray();
    if (!list || title.empty()) return std::nullopt;
    for (const Value& e : *list) {
        const Dict* d = e.dict();
        if (!d) continue;
        const std::string* t = textIn(*d, "fileTitle");
        if (!t || *t != title) continue;
        const std::string* p = textIn(*d, "filePath");
        // The first entry with the title settles the answer: if it has no path, later duplicates
        // are not tried.
        return p ? std::optional<std::string>(absoluteInManagedFolder(*p)) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> DBPreference::currentDBFavorite() {
    Dict* entry = selectedEntry();
    if (!entry) return std::nullopt;
    const std::string* s = textIn(*entry, "selectedFavoriteTitle");
    return s ? std::optional<std::string>(*s) : std::nullopt;
}

void DBPreference::setCurrentDBFavorite(std::string_view title) {
    Dict* entry = selectedEntry();
    if (!entry) return;
    (*entry)["selectedFavoriteTitle"] = Value(title);
    // The entry was changed in place, past setObjectForKey, so without this line writePreference
    // would skip the change.
    mNeedUpdate = true;
}

// With no selected entry the flag has nowhere to go and the call has no effect.
void DBPreference::setSelectedFlag(const char* key, bool flag) {
    Dict* entry = selectedEntry();
    if (!entry) return;
    (*entry)[key] = Value(flag);
    mNeedUpdate = true;
}

void DBPreference::setPassRetain(bool flag) {
    setSelectedFlag("passwordRetain", flag);
}
void DBPreference::setPassOpened(bool flag) {
    setSelectedFlag("passwordOpened", flag);
}
void DBPreference::setCompareExistOnly(bool flag) {
    setSelectedFlag("compareExistOnly", flag);
}

bool DBPreference::passRetainOpened(bool* retain) {
    Dict* entry = selectedEntry();
    const bool r = entry && flagIn(*entry, "passwordRetain");
    // The result is written even when nothing is selected, as false, so the caller's variable is
    // set in either case.
    if (retain) *retain = r;
    // A true r implies that an entry exists, which makes the dereference valid. A stored
    // passwordOpened counts only while passwordRetain is set too.
    return r && flagIn(*entry, "passwordOpened");
}

bool DBPreference::compareExistOnly() {
    Dict* entry = selectedEntry();
    return entry && flagIn(*entry, "compareExistOnly");
}

bool DBPreference::showStatusBar() {
    const Value* v = objectForKey("showStatusBar");
    if (!v) return true;
    const auto n = v->number();
    // Unlike the options per database, this one defaults to true: a missing or non-numeric value
    // shows the bar, and a stored zero hides it.
    return !n || *n != 0;
}

void DBPreference::setShowStatusBar(bool show) {
    setObjectForKey(Value(show), "showStatusBar");
}

// The pointer leads into the live dictionary and is good only until that key is set again or the
// preference is reread.
const Value* DBPreference::objectForKey(std::string_view key) {
    readPreference();
    if (!mPreference) return nullptr;
    const auto it = mPreference->find(key);
    return it == mPreference->end() ? nullptr : &it->second;
}

void DBPreference::setObjectForKey(Value value, std::string_view key) {
    readPreference();
    // Without a readable preference the value is dropped, so settings cannot pile up on a
    // dictionary that did not come from the file.
    if (!mPrefReady || !mPreference) return;
    (*mPreference)[std::string(key)] = std::move(value);
    mNeedUpdate = true;
}

bool DBPreference::createManagedPrefFile() {
    const std::optional<std::string> url = managedPrefURL();
    if (!url) return false;
    // Only the version and the list are shared; the selected title and the other top-level
    // settings stay local. The version written, 512, is above the refused 511, so
    // readManagedPrefFile accepts the file.
    Dict managed{{"prefVersion", Value(kDBPrefVersion)},
                 {"dbFileArray", Value(DBFileArray().value_or(Array{}))}};
    return plist::writeFile(pathOfURL(*url), Value(std::move(managed)));
}

bool DBPreference::readManagedPrefFile() {
    // Cleared first, so that a missing or unreadable file is not reported as refused because of an
    // earlier call.
    mManagedRefused = false;
    const std::optional<std::string> url = managedPrefURL();
    if (!url) return false;
    std::optional<Value> read = plist::readFile(pathOfURL(*url));
    if (!read || !read->dict()) return false;
    // Kept before the version check, so managedPrefDictinary also gives the contents of a refused
    // file.
    mManagedPrefDictionary = std::move(*read->dict());
    const Dict& managed = *mManagedPrefDictionary;
    if (plist::numberIn(managed, "prefVersion") <= kDBPrefVersionRefused) {
        mManagedRefused = true;
        return false;
    }
    const auto list = managed.find("dbFileArray");
    if (list == managed.end() || !list->second.array()) return false;
    // Entries and their order come from the managed list, and local ones add their own options by
    // title. Managed A and B merged with local A and C give A, with the managed path and the local
    // options, and B; C is dropped.
    const Array local = DBFileArray().value_or(Array{});
    Array merged;
    for (const Value& e : *list->second.array()) {
        if (!e.dict()) continue;
        Dict entry = *e.dict();
        const std::string* title = textIn(entry, "fileTitle");
        for (const Value& l : local) {
            const Dict* mine = l.dict();
            const std::string* t = mine ? textIn(*mine, "fileTitle") : nullptr;
            if (!title || !t || *t != *title) continue;
            // The server gives title and path; a remembered password is not carried over.
            for (const auto& [key, value] : *mine)
                if (key != "fileTitle" && key != "filePath" && key != "passwordRetain") entry[key] = value;
            break;
        }
        merged.emplace_back(std::move(entry));
    }
    // The merged list replaces the local one in memory and marks a change; it reaches the disk at
    // the next writePreference.
    setDBFileArray(std::move(merged));
    return true;
}

void DBPreference::setManagedPrefServer(std::string_view url) {
    std::ifstream in(mMountTable);
    // When the table cannot be read, or below when no mount holds the path, nothing is stored.
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    const std::optional<ServerMount> m = mountOfPath(text.str(), pathOfURL(url));
    if (!m) return;
    Array addresses;
    for (const std::string& a : m->alternateAddresses) addresses.emplace_back(a);
    Dict record{{"server", Value(m->server)},
                {"volume", Value(m->volume)},
                {"user", Value(m->user)},
                {"alternateAddresses", Value(std::move(addresses))},
                {"mountPoint", Value(m->mountPoint)},
                {"device", Value(m->device)}};
    setObjectForKey(Value(std::move(record)), "managedPrefServer");
    setObjectForKey(Value(m->volume), "managedPrefVolume");
}

bool DBPreference::connectManagedPrefServer() {
    const std::optional<Dict> record = serverInfo();
    // With no server remembered there is nothing to connect, so this succeeds.
    if (!record) return true;
    const std::string* point = textIn(*record, "mountPoint");
    const std::string* device = textIn(*record, "device");
    if (!point || !device) return false;
    std::ifstream in(mMountTable);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    const std::optional<ServerMount> m = mountOfPath(text.str(), *point);
    // Comparing the mount point detects an unmounted volume: the lookup for "/mnt/share" then
    // falls back to a parent such as "/". Comparing the device detects a different share mounted
    // at the same place.
    return m && m->mountPoint == *point && m->device == *device;
}

} // namespace q7n::db
