/*
 * Turns the system's folder names and path spellings into local paths. The first path() call after
 * the start or after reset() reads the environment and fills a table guarded by one mutex; later
 * calls take their entry from it. mapPath() matches a written path against known prefixes and goes
 * through path(), so mapping a path can create a directory too. The user-dirs text is parsed apart
 * from the table and the environment, so it can be tried on any text.
 */
#include "platform/system/folders.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace q7n::folders {
namespace fs = std::filesystem;

namespace {

std::mutex gMu;
bool gResolved = false;
// Indexed by the enum's value; the size rests on Pictures being the last enumerator, so a folder
// added after it needs a new bound.
fs::path gPaths[int(Folder::Pictures) + 1];

fs::path home() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

fs::path xdg(const char* var, const fs::path& fallback) {
    // A relative value counts as unset, as the XDG base directory rules ask.
    if (const char* v = std::getenv(var); v && *v && fs::path(v).is_absolute()) return v;
    return fallback;
}

// A user folder of the desktop's user-dirs setting, or `fallback` below home when the setting
// does not name it.
fs::path userDir(const fs::path& home, std::string_view key, const char* fallback) {
    std::ifstream file(xdg("XDG_CONFIG_HOME", home / ".config") / "user-dirs.dirs");
    const std::string settings{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return userDirFromSettings(settings, key, home).value_or(home / fallback);
}

// The caller must hold gMu, since the flag and the table are read and written here without
// locking.
void resolve() {
    if (gResolved) return;
    if (const char* r = std::getenv("Q7N_ROOT"); r && *r) {
        fs::path root = r;
        gPaths[int(Folder::Logs)] = root / "Library/Logs";
        gPaths[int(Folder::ApplicationSupport)] = root / "Library/Application Support";
        gPaths[int(Folder::Preferences)] = root / "Library/Preferences";
        gPaths[int(Folder::Documents)] = root / "Documents";
        gPaths[int(Folder::UsersShared)] = root / "Users/Shared";
        gPaths[int(Folder::Temporary)] = root / "tmp";
        gPaths[int(Folder::Runtime)] = root / "run";
        gPaths[int(Folder::Pictures)] = root / "Pictures";
    } else {
        fs::path h = home();
        fs::path data = xdg("XDG_DATA_HOME", h / ".local/share") / "q7n";
        gPaths[int(Folder::Logs)] = xdg("XDG_STATE_HOME", h / ".local/state") / "q7n";
        gPaths[int(Folder::ApplicationSupport)] = data;
        gPaths[int(Folder::Preferences)] = xdg("XDG_CONFIG_HOME", h / ".config") / "q7n";
        gPaths[int(Folder::Documents)] = userDir(h, "XDG_DOCUMENTS_DIR", "Documents");
        gPaths[int(Folder::Pictures)] = userDir(h, "XDG_PICTURES_DIR", "Pictures");
        gPaths[int(Folder::UsersShared)] = data / "Shared";
        gPaths[int(Folder::Temporary)] = fs::temp_directory_path();
        const char* rt = std::getenv("XDG_RUNTIME_DIR");
        // The user id keeps users who share one temporary directory apart: id 1000 gets
        // "q7n-1000".
        gPaths[int(Folder::Runtime)] = (rt && *rt)
                                           ? fs::path(rt) / "q7n"
                                           : fs::temp_directory_path() / ("q7n-" + std::to_string(getuid()));
    }
    gResolved = true;
}

// Matches whole path components: "/tmpfile" fails against "/tmp", while "/tmp//x" leaves "x". The
// slashes must go because joining an absolute path with operator/ would discard the folder on its
// left. `rest` is written only on a match.
bool startsWith(std::string_view s, std::string_view prefix, std::string_view* rest) {
    if (s.substr(0, prefix.size()) != prefix) return false;
    std::string_view r = s.substr(prefix.size());
    if (!r.empty() && r.front() != '/') return false;
    while (!r.empty() && r.front() == '/') r.remove_prefix(1);
    *rest = r;
    return true;
}

} // namespace

fs::path path(Folder f) {
    fs::path p;
    {
        std::lock_guard lock(gMu);
        resolve();
        p = gPaths[int(f)];
    }
    // The directory is made outside the lock, and a failure is dropped: the caller gets the path
    // either way and meets the error when using it.
    std::error_code ec;
    fs::create_directories(p, ec);
    return p;
}

fs::path mapPath(std::string_view s) {
    struct Prefix {
        std::string_view text;
        Folder folder;
    };
    // No entry is a prefix of another, so their order is free; a broader one such as "~/Library"
    // would have to come after the narrower ones.
    static constexpr Prefix kPrefixes[] = {
        {"~/Library/Application Support", Folder::ApplicationSupport},
        {"~/Library/Logs", Folder::Logs},
        {"~/Library/Preferences", Folder::Preferences},
        {"~/Documents", Folder::Documents},
        {"~/Pictures", Folder::Pictures},
        {"/Users/Shared", Folder::UsersShared},
        {"/tmp", Folder::Temporary},
        {"/private/tmp", Folder::Temporary},
    };
    std::string_view rest;
    for (const auto& p : kPrefixes) {
        // Joining an empty rest would add a trailing separator to the folder.
        if (startsWith(s, p.text, &rest)) return rest.empty() ? path(p.folder) : path(p.folder) / rest;
    }
    if (startsWith(s, "~", &rest)) return home() / rest;
    return fs::path(s);
}

std::optional<fs::path> userDirFromSettings(std::string_view settings, std::string_view key,
                                            const fs::path& home) {
    std::optional<fs::path> found;
    while (!settings.empty()) {
        const std::size_t end = settings.find('\n');
        std::string_view line = settings.substr(0, end);
        // A last line without a newline gives npos; taking the whole remainder then ends the loop.
        settings.remove_prefix(end == std::string_view::npos ? settings.size() : end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        // The "=" must follow at once, so a longer name that begins with the key is not taken for
        // it.
        if (!line.starts_with(key) || line.substr(key.size(), 1) != "=") continue;
        std::string_view value = line.substr(key.size() + 1);
        // The file is a shell's: the value is quoted as a rule, but a bare word reads the same.
        if (value.starts_with('"')) {
            // A lone quote both starts and ends the value, and size() - 2 would wrap around
            // without the length test.
            if (value.size() < 2 || !value.ends_with('"')) continue;
            value = value.substr(1, value.size() - 2);
        }
        if (value.find_first_of("\"`\\") != std::string_view::npos) continue;
        while (value.size() > 1 && value.ends_with('/')) value.remove_suffix(1);
        if (value == "$HOME") {
            found = home;
        } else if (value.starts_with("$HOME/")) {
            std::string_view rest = value.substr(6);
            while (rest.starts_with('/')) rest.remove_prefix(1);
            // An absolute rest would replace home in the join, hence the stripping above:
            // "$HOME//Docs" gives "Docs" below home.
            found = rest.empty() ? home : home / rest;
        } else if (value.starts_with('/')) {
            found = fs::path(value);
        }
    }
    return found;
}

void reset() {
    std::lock_guard lock(gMu);
    gResolved = false;
}

} // namespace q7n::folders
