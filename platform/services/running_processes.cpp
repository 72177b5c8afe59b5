#include "platform/services/running_processes.h"

#include <cctype>
#include <cstring>
#include <string>
#include <system_error>
#include <unistd.h>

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
