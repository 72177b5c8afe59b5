// The log file: opening on first use, time-stamped and raw writes, memory dumps and rotation.
//
// Invariants: gFd is -1 or the open log; it changes only under the exclusive lock, and every
// write holds the shared lock, so a write never reaches a descriptor that was closed (and perhaps
// reused for another file) under it.
#include "platform/log/debug_log.h"

#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/base/not_yet.h"
#include "platform/log/debug_log_impl.h"
#include "platform/log/model_access.h"
#include "platform/system/clock.h"
#include "platform/system/folders.h"

std::atomic<SInt32> gWrite2LogCount{0};

namespace {

constexpr std::size_t kLineBuffer = 1024;
constexpr const char* kStampFormat = "%y.%m.%d %H:%M:%S ";

// Never destroyed: the sync helper thread (below) may still take it while the process exits.
std::shared_mutex& gMu = *new std::shared_mutex;
int gFd = -1;
std::atomic<UInt8> gAddMode{1};
std::atomic<UInt8> gFlush{1};
std::atomic<long> gSyncs{0};
// A sync the helper thread owes to the lines written so far on the open log. Set and taken while
// the log lock is held, so that a close (exclusive) makes the owed sync on the very file those
// lines went to, and the helper never syncs a file opened after them.
std::atomic<bool> gHelperSyncOwed{false};
// Open stretches of deferred syncing on this thread, and whether a line of them is still unsynced.
thread_local int tDeferDepth = 0;
thread_local bool tSyncOwed = false;

void syncLocked() {
    ::fsync(gFd);
    ++gSyncs;
}

// The helper that makes the syncs deferred stretches owe. Requests that come while one is pending
// are one sync: a sync covers every line written before it.
class SyncHelper {
public:
    // False when no helper thread can run; the caller then syncs itself.
    bool request() {
        {
            std::shared_lock logLock(gMu);
            gHelperSyncOwed = true;
        }
        std::unique_lock lock(mu_);
        if (!started_) {
            try {
                std::thread([this] { run(); }).detach();
            } catch (const std::system_error&) {
                gHelperSyncOwed = false; // the caller syncs itself
                return false;
            }
            started_ = true;
        }
        pending_ = true;
        wake_.notify_one();
        return true;
    }
    // Made once and never destroyed: the detached thread may still wait on it at exit.
    static SyncHelper& instance() {
        static SyncHelper* helper = new SyncHelper;
        return *helper;
    }

private:
    void run() {
        for (;;) {
            {
                std::unique_lock lock(mu_);
                wake_.wait(lock, [this] { return pending_; });
                pending_ = false;
            }
            std::shared_lock lock(gMu);
            if (gHelperSyncOwed.exchange(false) && gFd >= 0) syncLocked();
        }
    }
    std::mutex mu_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool started_ = false;
};

// The longest prefix of s, at most max bytes, that does not end inside a UTF-8 character.
std::size_t utf8Prefix(std::string_view s, std::size_t max) {
    if (s.size() <= max) return s.size();
    std::size_t i = max;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

std::string vformat(const char* format, va_list args) {
    if (!format) return {};
    va_list copy;
    va_copy(copy, args);
    char small[kLineBuffer];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    if (std::size_t(n) < sizeof small) return std::string(small, std::size_t(n));
    std::string big(std::size_t(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(std::size_t(n));
    return big;
}

void sinkToLog(std::string_view line);

void openLocked(const char* fileName) {
    if (gFd >= 0 || !fileName) return;
    char path[256];
    if (!getFullPathOfLogFile(fileName, path, sizeof path)) return;
    int flags = O_CREAT | O_WRONLY | O_NONBLOCK | O_CLOEXEC;
    if (gAddMode.load() == 1) flags |= O_APPEND;
    const int fd = ::open(path, flags, 0666);
    if (fd < 0) return;
    // Every user of the machine may read and continue the log, whatever the umask.
    ::fchmod(fd, 0666);
    gFd = fd;
    // From now on the debts of unbuilt features and the fault lines of other modules go here.
    q7n::setLineSink(&sinkToLog);
}

void closeLocked() {
    // Lines whose sync the helper still owes are synced before their file goes (a rotation, the
    // close at quitting).
    if (gHelperSyncOwed.exchange(false) && gFd >= 0) syncLocked();
    if (gFd >= 0) ::close(gFd);
    gFd = -1;
}

// Opens the log on first use, always for appending with a sync after each write.
bool openOnFirstUse() {
    {
        std::shared_lock lock(gMu);
        if (gFd >= 0) return true;
    }
    std::unique_lock lock(gMu);
    if (gFd < 0) {
        gAddMode = 1;
        gFlush = 1;
        openLocked(kLogFileName);
    }
    return gFd >= 0;
}

short writeRaw(const char* p, std::size_t n) {
    std::shared_lock lock(gMu);
    if (gFd < 0) return 0;
    ssize_t w;
    do {
        w = ::write(gFd, p, n);
    } while (w < 0 && errno == EINTR);
    if (gFlush.load() == 1) {
        if (tDeferDepth > 0)
            tSyncOwed = true;
        else
            syncLocked();
    }
    return w < 0 ? short(0) : short(w);
}

short writeStamped(std::string_view message, bool lineEnd) {
    if (!openOnFirstUse()) return 0;
    // A message that carries its own line end (a controller command with its CR LF) would leave a
    // blank or a CR-ended line behind it: the line gets exactly one LF.
    if (lineEnd)
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
            message.remove_suffix(1);
    char line[kLineBuffer];
    std::size_t n = q7n::time::formatMacSeconds(line, sizeof line, kStampFormat, q7n::time::macSecondsNow());
    // The whole line, line end included, stays within the buffer with room for a terminator.
    const std::size_t room = sizeof line - 1 - n - (lineEnd ? 1 : 0);
    const std::size_t take = utf8Prefix(message, room);
    std::memcpy(line + n, message.data(), take);
    n += take;
    if (lineEnd) line[n++] = '\n';
    return writeRaw(line, n);
}

void sinkToLog(std::string_view line) {
    writeStamped(line, true);
}

} // namespace

namespace q7n::log {
bool isOpen() {
    std::shared_lock lock(gMu);
    return gFd >= 0;
}

long syncCount() {
    return gSyncs.load();
}

DeferredSync::DeferredSync() {
    ++tDeferDepth;
}

DeferredSync::~DeferredSync() {
    if (--tDeferDepth > 0 || !tSyncOwed) return;
    tSyncOwed = false;
    if (SyncHelper::instance().request()) return;
    std::shared_lock lock(gMu);
    if (gFd >= 0) syncLocked();
}
} // namespace q7n::log

bool getFullPathOfLogFile(const char* fileName, char* buffer, std::size_t capacity) {
    if (!fileName || !buffer || capacity == 0) return false;
    buffer[0] = 0;
    const auto folder = q7n::folders::path(q7n::folders::Folder::Logs);
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return false;
    const std::string full = (folder / fileName).string();
    if (full.size() + 1 > capacity) return false;
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    return true;
}

std::optional<std::string> logFilePathAtIndex(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "LogQ7N.%02d.log", n);
    char path[256];
    if (!getFullPathOfLogFile(name, path, sizeof path)) return std::nullopt;
    return std::string(path);
}

short DebugPrintfWithTime(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return writeStamped(text, true);
}

short DebugPrintfWithTime2(Boolean addLineEnd, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return writeStamped(text, addLineEnd != 0);
}

short DebugPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    if (!openOnFirstUse()) return 0;
    text.resize(utf8Prefix(text, kLineBuffer - 1));
    return writeRaw(text.data(), text.size());
}

short Write2Log(const char* text) {
    if (!text) return 0;
    return writeStamped(text, true);
}

SInt32 Write2Log(ConstStringPtr text) {
    const SInt32 count = ++gWrite2LogCount;
    if (text) {
        char buffer[512];
        std::memcpy(buffer, text + 1, text[0]);
        buffer[text[0]] = 0;
        writeStamped(buffer, true); // a zero byte inside the text ends it, as for any C string
    }
    return count;
}

void Write2LogPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    writeStamped(text, true);
}

short OutputOperationLog(const char* format, ...) {
    if (!q7n::log::modelAccess().operationLogOn()) return 0;
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return writeStamped(text, true);
}

void Debug_Open(const char* fileName) {
    std::unique_lock lock(gMu);
    openLocked(fileName);
}

void Debug_Close() {
    std::unique_lock lock(gMu);
    closeLocked();
}

void DebugSetAdd(UInt8 mode) {
    gAddMode = mode;
}

void DebugSetFlush(UInt8 flush) {
    gFlush = flush;
}

void DebugFlush() {
    std::shared_lock lock(gMu);
    if (gFd >= 0) syncLocked();
}

void CheckLogFileSize() {
    // Writers wait while the generations move, then open a fresh log.
    std::unique_lock lock(gMu);
    closeLocked();
    char path[256];
    if (!getFullPathOfLogFile(kLogFileName, path, sizeof path)) return;
    struct stat st {};
    if (::stat(path, &st) != 0) return;
    if (st.st_size <= kLogRotateSize) return;
    for (int n = kLogGenerations; n >= 2; --n) {
        auto older = logFilePathAtIndex(n);
        auto newer = logFilePathAtIndex(n - 1);
        if (older) ::unlink(older->c_str());
        if (older && newer) ::rename(newer->c_str(), older->c_str());
    }
    if (auto first = logFilePathAtIndex(1)) ::rename(path, first->c_str());
}

void DebugMemDump(const void* data, long count, const char* caption, short unit) {
    if (!q7n::log::isOpen()) return;
    const UInt8 savedFlush = gFlush.exchange(0);
    auto raw = [](std::string_view s) { writeRaw(s.data(), s.size()); };
    if (caption) {
        raw("\r");
        raw(caption);
    }
    raw("\r");
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::size_t unitSize = unit == 0 ? 1 : unit == 1 ? 2 : unit == 2 ? 4 : 0;
    for (long off = 0; bytes && off < count; off += 16) {
        char text[32];
        std::string row;
        std::snprintf(text, sizeof text,
                      "%08lx :", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(bytes + off)));
        row += text;
        if (unitSize == 0) {
            raw(row); // an unknown unit ends the dump here
            break;
        }
        const long end = count - off < 16 ? count : off + 16;
        for (long p = off; p + long(unitSize) <= end; p += long(unitSize)) {
            if (unitSize == 1) {
                std::snprintf(text, sizeof text, " %02x", unsigned(bytes[p]));
            } else if (unitSize == 2) {
                std::uint16_t v;
                std::memcpy(&v, bytes + p, 2);
                std::snprintf(text, sizeof text, " %04x", unsigned(v));
            } else {
                std::uint32_t v;
                std::memcpy(&v, bytes + p, 4);
                std::snprintf(text, sizeof text, " %08x", unsigned(v));
            }
            row += text;
        }
        row += '\r';
        raw(row);
    }
    gFlush = savedFlush;
    if (savedFlush == 1) DebugFlush();
}
