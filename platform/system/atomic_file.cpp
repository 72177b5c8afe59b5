/*
 * Replaces a file by writing a uniquely named temporary file beside it and renaming that over the
 * target, and reads whole files back. A write first clears leftovers of dead processes, then
 * creates, fills, syncs and closes its own file, lets the caller's callback finish it, renames it
 * and syncs the folder. The process id and a shared counter in the temporary name keep processes
 * and threads apart, and the same name pattern lets the cleanup tell whose file it is.
 */
#include "platform/system/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace q7n {
namespace fs = std::filesystem;

namespace {

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so the loop goes on from the count done; an
        // interrupted call is simply repeated.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// Forces the folder entry of a rename to disk; a folder that cannot be opened is no failure of
// the write itself.
void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::vector<fs::path> removeStaleTempFiles(const fs::path& folder, std::string_view prefix, char separator) {
    const std::string allowed = std::string("0123456789") + separator;
    std::error_code ec;
    std::vector<fs::path> stale;
    for (const auto& entry : fs::directory_iterator(folder.empty() ? fs::path(".") : folder, ec)) {
        const std::string file = entry.path().filename().string();
        if (file.size() <= prefix.size() || file.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = file.substr(prefix.size());
        const std::size_t sep = rest.find(separator);
        // What follows the prefix needs digits on both sides of the separator: with '.', "123.4"
        // passes this test, while ".4", "123" and "123." are left alone.
        if (sep == 0 || sep == std::string::npos || sep + 1 == rest.size()) continue;
        if (rest.find_first_not_of(allowed) != std::string::npos) continue;
        const long pid = std::strtol(rest.c_str(), nullptr, 10);
        // Signal 0 delivers nothing and only tests for the process. EPERM means it exists under
        // another user, so its file stays, as do those of this process.
        if (pid <= 0 || (::kill(pid_t(pid), 0) == 0 || errno == EPERM)) continue;
        // Paths are gathered first and removed afterwards, so the folder is not changed while it
        // is being iterated.
        stale.push_back(entry.path());
    }
    std::vector<fs::path> removed;
    for (const auto& p : stale)
        if (fs::remove(p, ec)) removed.push_back(p);
    return removed;
}

bool writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes,
                         const std::function<bool(const fs::path& temp)>& beforeRename) {
    static std::atomic<unsigned> counter{0};
    const fs::path folder = path.parent_path();
    removeStaleTempFiles(folder, path.filename().string() + ".tmp.", '.');
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path;
        temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
        // O_EXCL with mode 0666: the umask applies as for any new file, and no other writer's
        // temporary file is ever reused.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try with the next counter value; other errors
        // would recur.
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // close stands first in the expression so that it runs even after a failed write.
    ok = (::close(fd) == 0) && ok;
    if (ok && beforeRename) ok = beforeRename(temp);
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

std::optional<std::vector<std::uint8_t>> readWholeFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    std::uint8_t buf[65536];
    // Reads until end of file instead of relying on the size from fstat; an empty file gives an
    // empty vector, not nullopt.
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

} // namespace q7n
