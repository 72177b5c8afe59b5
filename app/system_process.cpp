// Main thread only: the list of started commands is kept and reaped there.
#include "app/system_process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/log/debug_log.h"
#include "platform/system/user_defaults.h"

// Turns a shutdown or restart event into a child shell running the configured command. Each
// child's pid goes into a shared list that the reaper must poll later, or ended children stay as
// zombies.
extern char** environ;

namespace q7n::app {
namespace {

std::vector<pid_t>& startedCommands() {
    static std::vector<pid_t> pids;
    return pids;
}

std::string configuredCommand(const char* key) {
    const std::optional<plist::Value> value = UserDefaults::standard().object(key);
    // A missing key and a non-string value both give an empty string, which the sender takes as
    // not configured.
    if (!value || !value->string()) return {};
    return *value->string();
}

} // namespace

OSErr sendToSystemProcess(AEEventID id) {
    const char* key = id == kAEShutDown  ? kShutDownCommandKey
                      : id == kAERestart ? kRestartCommandKey
                                         : nullptr;
    // Unpacked from the high byte down for the log: 0x73687574 reads 'shut'.
    const char name[5] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id), 0};
    if (!key) {
        DebugPrintfWithTime("system event '%s' not handled", name);
        return errAEEventNotHandled;
    }
    const std::string command = configuredCommand(key);
    if (command.empty()) {
        DebugPrintfWithTime("system event '%s': no command configured (%s)", name, key);
        return procNotFound;
    }
    std::string shell = "/bin/sh", option = "-c", text = command;
    char* argv[] = {shell.data(), option.data(), text.data(), nullptr};
    pid_t pid = 0;
    // The error number is the return value; 0 says only that the shell started, not that the
    // command succeeded.
    if (const int err = posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ); err != 0) {
        DebugPrintfWithTime("system event '%s': cannot start \"%s\": %s", name, command.c_str(),
                            std::strerror(err));
        return procNotFound;
    }
    startedCommands().push_back(pid);
    DebugPrintfWithTime("system event '%s': started \"%s\"", name, command.c_str());
    return noErr;
}

void reapSystemCommands() {
    auto& pids = startedCommands();
    // waitpid gives 0 while the child runs, so its pid stays; the pid itself (ended) or -1 (error)
    // drops it.
    std::erase_if(pids, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

} // namespace q7n::app
