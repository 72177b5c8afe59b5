// Starting applications by name, path or document, and zipping with the command-line tool.
//
// Every child is started with posix_spawn from an argument vector, never through a shell, so
// names with blanks or shell characters reach the program as they are. Children that run on
// their own are reaped by a waiting thread of their own, so none is left as a zombie, and the
// process's handling of child-exit signals is left alone (other callers wait for their children).
//
// Finding running processes by name is FindLaunchedApp (platform/services/running_processes.h).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// 1 when the request was made, else 0. The first argument that applies decides: a document path
// (tilde expanded) opened with the named application, or with the desktop's opener (xdg-open) when
// no such application is found, 0 when the document is missing; else an application path, started
// without arguments (0 when it does not exist); else the application by name from the search path.
// After a request is made it waits up to ten times 0.1 s for a process of that name.
int LaunchAPI(const char* appName, const char* appPath, const char* docPath);

// Starts "<programs>/<name>.app/Contents/MacOS/<name>" (res::programFolder()) without arguments: 1 when it
// exists and started, else 0.
int launchMyResourceApp(const char* appName);
// Starts the same executable through "/usr/bin/nice -n <increment>": 1 when the executable exists,
// else 0.
int launchMyResourceAppWithPriority(const char* appName, int increment);

class NSTaskUtilities {
public:
    // Runs "/usr/bin/zip -rm <folder>/<name> <last component>" in the path's folder and waits for
    // it; the zipped items are moved into the archive. 1 when the tool ran and succeeded, 0 when it
    // could not be started or reported a failure.
    static int zipFileAtPath(const std::string& path, const std::string& name);
};

namespace q7n::cocoa {

// The executable of a bundle of that name inside the resource folder.
std::string resourceAppPath(const std::string& appName);
// Starts argv[0] (looked up in PATH when it holds no "/") with the arguments, in the folder when
// one is given; the child's id, or -1 when it could not be started.
pid_t spawnChild(const std::vector<std::string>& argv, const std::string& folder = {});
// Waits for the child on a thread of its own, so that it never stays a zombie.
void reapInBackground(pid_t pid);
// The programs the desktop layer runs ("/usr/bin/zip", "/usr/bin/nice", "xdg-open"); tests point
// them at stand-ins.
struct DesktopTools {
    std::string zip = "/usr/bin/zip";
    std::string nice = "/usr/bin/nice";
    std::string opener = "xdg-open";
};
DesktopTools& desktopTools();

} // namespace q7n::cocoa
