#include "platform/services/running_processes.h"

#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

#include "platform/log/debug_log.h"
#include "platform/system/folders.h"

namespace q7n {
namespace {

std::filesystem::path& rootRef() {
    static std::filesystem::path root = "/proc";
    return root;
}

bool procIsPidFolder(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The last component of the executable's path; false when the link cannot be read.
bool procExecutableName(const std::filesystem::path& link, std::string& out) {
    char buffer[4096];
    ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) return false;
    buffer[length] = '\0';
    // The executable of a process that still runs after its file was replaced or removed (an
    // update while it runs) carries this mark; the process still runs that program.
    constexpr std::string_view kDeleted = " (deleted)";
    std::string_view path(buffer, std::size_t(length));
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted))
        buffer[path.size() - kDeleted.size()] = '\0';
    const char* slash = std::strrchr(buffer, '/');
    out.assign(slash ? slash + 1 : buffer);
    // Names are compared within the limit of a file name's component.
    if (out.size() > 1023) out.resize(1023);
    return true;
}

} // namespace

const std::filesystem::path& processTableRoot() {
    return rootRef();
}

void setProcessTableRoot(std::filesystem::path root) {
    rootRef() = std::move(root);
}

} // namespace q7n

int FindLaunchedApp(const char* name) {
    return FindLaunchedApp(name, 0);
}

int FindLaunchedApp(const char* name, int count) {
    if (name == nullptr) return 0;
    std::error_code error;
    std::filesystem::directory_iterator it(q7n::processTableRoot(), error);
    if (error) return 0;
    int found = 0;
    std::string executable;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        if (!q7n::procIsPidFolder(it->path().filename().string())) continue;
        if (!q7n::procExecutableName(it->path() / "exe", executable)) continue;
        if (executable != name) continue;
        if (count == 0) return 1;
        ++found;
    }
    return found;
}

namespace q7n {
namespace {

struct InstallationLock {
    int fd = -1;
    std::filesystem::path path;
};

InstallationLock& installationLock() {
    static InstallationLock lock;
    return lock;
}

} // namespace

bool lockInstallationCopy(const char* name) {
    InstallationLock& held = installationLock();
    const std::filesystem::path path =
        folders::path(folders::Folder::Runtime) / (std::string(name) + ".lock");
    if (held.fd >= 0 && held.path == path) return true;
    releaseInstallationCopy();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // The file itself stays behind; only the lock on it says a copy runs, so a crashed copy never
    // keeps the next one out.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        DebugPrintfWithTime("cannot open the lock of the running copy: %s", path.c_str());
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    held.fd = fd;
    held.path = path;
    return true;
}

void releaseInstallationCopy() {
    InstallationLock& held = installationLock();
    if (held.fd < 0) return;
    ::close(held.fd);
    held.fd = -1;
    held.path.clear();
}

} // namespace q7n
