/*
 * Turns launch requests into child processes. The launch functions first settle on an executable,
 * through tilde expansion, a PATH lookup or the bundle layout, and then hand an argument vector to
 * spawnChild. For children nobody waits for, startDetached pairs spawnChild with reapInBackground,
 * while zipFileAtPath waits for its own child and reads the exit status. A child must have just
 * one waiter, so a pid goes to one of these two and not to both.
 */
#include "platform/cocoa/desktop_launch.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/resources/resources.h"
#include "platform/services/running_processes.h"

extern char** environ;

namespace q7n::cocoa {
namespace {

namespace fs = std::filesystem;

// With HOME set to "/Users/x", "~/a" becomes "/Users/x/a", because substr(1) keeps the slash, and
// a lone "~" becomes "/Users/x".
std::string expandTilde(const std::string& path) {
    if (path.empty() || path[0] != '~') return path;
    if (path.size() > 1 && path[1] != '/') return path; // another user's home: left as written
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + path.substr(1);
}

// Directories usually carry the execute bit too, so the access test alone would accept them. The
// error_code overload makes a missing file a plain false instead of an exception.
bool isExecutableFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// The application's executable: a path as given, else the first of that name on the search path.
bool findApplication(const std::string& name, std::string& out) {
    if (name.empty()) return false;
    // A slash marks the name as a path: it is tested as it stands and PATH is not consulted if the
    // test fails.
    if (name.find('/') != std::string::npos) {
        if (!isExecutableFile(name)) return false;
        out = name;
        return true;
    }
    const char* pathVar = std::getenv("PATH");
    std::string_view rest = pathVar ? pathVar : "/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        // With no colon left, substr(0, npos) takes the whole rest, so the last folder needs no
        // special case. "/a::/b" yields "/a", then an empty entry that is skipped, then "/b".
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / name;
        if (isExecutableFile(candidate)) {
            out = candidate.string();
            return true;
        }
    }
    return false;
}

// True means only that the child was started; its exit status is dropped by the reaping thread.
bool startDetached(const std::vector<std::string>& argv) {
    const pid_t pid = spawnChild(argv);
    if (pid < 0) return false;
    reapInBackground(pid);
    return true;
}

// A bundle's executable is named after the bundle: the application path's last component
// without its extension is what the running processes show.
std::string processNameOf(const char* appName) {
    if (!appName || !*appName) return {};
    return fs::path(appName).stem().string();
}

// Blocks the calling thread. It sleeps before each look, so a launch costs at least 0.1 s, and
// running out of tries is not reported to the caller.
void waitForLaunch(const std::string& name) {
    if (name.empty()) return;
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (FindLaunchedApp(name.c_str())) return;
    }
}

} // namespace

DesktopTools& desktopTools() {
    static DesktopTools tools;
    return tools;
}

pid_t spawnChild(const std::vector<std::string>& argv, const std::string& folder) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow the strings of argv, which outlive the spawn call. The cast is needed
    // because posix_spawnp takes char* elements, and the closing null marks the end of the list.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    // The folder change is carried out in the child, so this process keeps its own working
    // directory. Once initialised, the actions have to be destroyed on every way out.
    if (!folder.empty() && posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    pid_t pid = -1;
    // posix_spawnp returns the error number itself instead of setting errno, hence the comparison
    // with 0.
    const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return err == 0 ? pid : -1;
}

void reapInBackground(pid_t pid) {
    if (pid <= 0) return;
    // The pid is captured by value because the detached thread outlives this call. Only an
    // interrupted wait is repeated; any other failure ends the thread.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

std::string resourceAppPath(const std::string& appName) {
    return (q7n::res::programFolder() / (appName + ".app") / "Contents" / "MacOS" / appName).string();
}

} // namespace q7n::cocoa

int LaunchAPI(const char* appName, const char* appPath, const char* docPath) {
    using namespace q7n::cocoa;
    // An empty name is refused by findApplication, so a document without an application goes to
    // the opener, and waitForLaunch returns at once.
    const std::string name = appName ? appName : "";
    bool made = false;
    if (docPath && *docPath) {
        const std::string doc = expandTilde(docPath);
        std::error_code ec;
        if (!std::filesystem::exists(doc, ec)) return 0;
        std::string app;
        if (findApplication(name, app))
            made = startDetached({app, doc});
        else
            made = startDetached({desktopTools().opener, doc});
    } else if (appPath && *appPath) {
        const std::string path = expandTilde(appPath);
        // The path has to be the executable itself: a bundle folder is not a regular file and
        // gives 0.
        if (!isExecutableFile(path)) return 0;
        // The request counts as made once the path names a program, whatever the start answers.
        startDetached({path});
        made = true;
    } else {
        std::string app;
        made = findApplication(name, app) && startDetached({app});
    }
    // Asking a second time, as a desktop that merely brings a running application forward would
    // take it, would start a second copy here: the wait only watches for the process.
    if (made) waitForLaunch(processNameOf(appName));
    return made ? 1 : 0;
}

int launchMyResourceApp(const char* appName) {
    if (!appName || !*appName) return 0;
    const std::string exe = q7n::cocoa::resourceAppPath(appName);
    if (!q7n::cocoa::isExecutableFile(exe)) return 0;
    return q7n::cocoa::startDetached({exe}) ? 1 : 0;
}

int launchMyResourceAppWithPriority(const char* appName, int increment) {
    if (!appName || !*appName) return 0;
    const std::string exe = q7n::cocoa::resourceAppPath(appName);
    if (!q7n::cocoa::isExecutableFile(exe)) return 0;
    // For increment 5 the vector is nice, "-n", "5", exe. The nice tool replaces itself with the
    // program, so the pid being reaped is the program's own.
    q7n::cocoa::startDetached({q7n::cocoa::desktopTools().nice, "-n", std::to_string(increment), exe});
    return 1;
}

// For path "/a/b/" and name "x.zip", item becomes "/a/b" and folder "/a"; the tool runs in "/a"
// with archive "/a/x.zip" and member "b", so the archive stores "b" without its parent folders.
int NSTaskUtilities::zipFileAtPath(const std::string& path, const std::string& name) {
    namespace fs = std::filesystem;
    if (path.empty() || name.empty()) return 0;
    fs::path item = fs::path(path);
    if (!item.has_filename()) item = item.parent_path(); // "folder/" names the folder
    const fs::path folder = item.has_parent_path() ? item.parent_path() : fs::path(".");
    // A name beginning with "-" would read as an option of the tool.
    std::string member = item.filename().string();
    if (member.starts_with('-')) member = "./" + member;
    const std::string archive = (folder / name).string();
    const pid_t pid =
        q7n::cocoa::spawnChild({q7n::cocoa::desktopTools().zip, "-rm", archive, member}, folder.string());
    if (pid < 0) return 0;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 0;
    }
    // A child ended by a signal has no exit code, so WIFEXITED is tested first and such an end
    // gives 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}
