#include "platform/system/folders.h"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace q7n::folders {
namespace fs = std::filesystem;

namespace {

std::mutex gMu;
bool gResolved = false;
fs::path gPaths[int(Folder::Pictures) + 1];

fs::path home() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

fs::path xdg(const char* var, const fs::path& fallback) {
    if (const char* v = std::getenv(var); v && *v && fs::path(v).is_absolute()) return v;
    return fallback;
}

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
        gPaths[int(Folder::Documents)] = h / "Documents";
        gPaths[int(Folder::Pictures)] = h / "Pictures";
        gPaths[int(Folder::UsersShared)] = data / "Shared";
        gPaths[int(Folder::Temporary)] = fs::temp_directory_path();
        const char* rt = std::getenv("XDG_RUNTIME_DIR");
        gPaths[int(Folder::Runtime)] = (rt && *rt)
                                           ? fs::path(rt) / "q7n"
                                           : fs::temp_directory_path() / ("q7n-" + std::to_string(getuid()));
    }
    gResolved = true;
}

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
    std::error_code ec;
    fs::create_directories(p, ec);
    return p;
}

fs::path mapPath(std::string_view s) {
    struct Prefix {
        std::string_view text;
        Folder folder;
    };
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
        if (startsWith(s, p.text, &rest)) return rest.empty() ? path(p.folder) : path(p.folder) / rest;
    }
    if (startsWith(s, "~", &rest)) return home() / rest;
    return fs::path(s);
}

void reset() {
    std::lock_guard lock(gMu);
    gResolved = false;
}

} // namespace q7n::folders
