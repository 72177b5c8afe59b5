// The stamp database client's preferences: the databases the client knows, the one selected, the
// category last chosen in each, the password and comparison options per database, and where the
// shared list of databases (the managed preference file) lies on the file server.
//
// The file "~/Library/Application Support/velkora_AOI/DBPreferencefile" is a property list of one
// dictionary. It is read lazily (the first getter), and written atomically, only when a setter
// changed something since it was read or written; a failed write keeps the change pending, so the
// next write tries again. A file that cannot be read leaves no dictionary: getters answer nothing
// and setters have no effect until it is read.
//
// The server that holds the managed file is remembered as a dictionary of our own under
// "managedPrefServer" (server, volume, user, alternate addresses), found from the system's mount
// table; the client cannot mount a volume, so connecting checks that the volume is mounted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/property_list.h"

namespace q7n::db {

constexpr unsigned kDBPrefVersion = 512;
// The managed files of this version or lower are of a format the client no longer reads.
constexpr unsigned kDBPrefVersionRefused = 511;

// The server volume that holds a path, as the mount table describes it.
struct ServerMount {
    std::string server;                          // the host of the share ("" for a local file system)
    std::string volume;                          // the volume's name: the last part of its mount point
    std::string user;                            // the user the volume was mounted as, or ""
    std::vector<std::string> alternateAddresses; // other addresses of the server ("addr=" options)
    std::string mountPoint;
    std::string device;
};
// The mount of the table's text (the lines of /proc/self/mounts) that holds path: the longest
// mount point that is path or one of its folders; nothing when none does.
std::optional<ServerMount> mountOfPath(std::string_view mountTable, std::string_view path);
// The local path of a "file://" URL (percent escapes decoded) or of a plain path ("~" expanded).
std::string pathOfURL(std::string_view url);

class DBPreference {
public:
    static std::filesystem::path preferencePath();

    bool prefReady() const { return mPrefReady; }
    bool needUpdate() const { return mNeedUpdate; }

    void readPreference();
    // False when a write was due and failed.
    bool writePreference();
    void revertPreference();

    std::optional<std::string> DBFile();
    void setDBFile(std::string_view path);
    std::optional<std::string> managedPrefURL();
    void setManagedPrefURL(std::string_view url);
    std::optional<plist::Dict> serverInfo();
    std::optional<std::string> serverVolumeName();
    std::optional<plist::Array> DBFileArray();
    void setDBFileArray(plist::Array entries);
    std::optional<std::string> selectedDBTitle();
    void setSelectedDBTitle(const char* title);
    // The selected entry with its filePath made absolute in the managed file's folder.
    std::optional<plist::Dict> selectedDBDict();
    std::optional<std::string> selectedDBFile();
    // The absolute path of the entry of that title (the first match), as selectedDBFile gives it.
    std::optional<std::string> DBFileOfTitle(std::string_view title);
    std::optional<std::string> currentDBFavorite();
    void setCurrentDBFavorite(std::string_view title);
    void setPassRetain(bool flag);
    void setPassOpened(bool flag);
    void setCompareExistOnly(bool flag);
    bool passRetainOpened(bool* retain);
    bool compareExistOnly();
    bool showStatusBar();
    void setShowStatusBar(bool show);
    const plist::Value* objectForKey(std::string_view key);
    void setObjectForKey(plist::Value value, std::string_view key);
    const plist::Dict* managedPrefDictinary() const {
        return mManagedPrefDictionary ? &*mManagedPrefDictionary : nullptr;
    }

    bool createManagedPrefFile();
    // True when a managed file with a dbFileArray was read and merged. A file of a version the
    // client no longer reads is not merged; managedPrefRefused tells it.
    bool readManagedPrefFile();
    bool managedPrefRefused() const { return mManagedRefused; }
    void setManagedPrefServer(std::string_view url);
    bool connectManagedPrefServer();
    // The mount table read by the server steps (tests give their own).
    void setMountTablePath(std::filesystem::path path) { mMountTable = std::move(path); }

private:
    plist::Dict* selectedEntry();
    void setSelectedFlag(const char* key, bool flag);
    std::string absoluteInManagedFolder(const std::string& relative);

    bool mPrefReady = false;
    bool mNeedUpdate = false;
    std::optional<plist::Dict> mPreference;
    std::optional<plist::Dict> mManagedPrefDictionary;
    bool mManagedRefused = false;
    std::filesystem::path mMountTable = "/proc/self/mounts";
};

} // namespace q7n::db
