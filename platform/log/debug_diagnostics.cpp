// Diagnostic writers of the log: call stacks, memory figures, a stopwatch, the process name and
// the attachment listing.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "platform/log/debug_log.h"
#include "platform/log/model_access.h"
#include "platform/system/clock.h"

namespace {

constexpr int kDefaultFrames = 15;
constexpr int kMaxFrames = 256;

// Start of the one stopwatch that all threads share, in microseconds; -1 means it was never
// started.
std::atomic<std::int64_t> gStopwatchStart{-1};

// Captured return addresses and their symbol texts; symbols is null when translation failed.
struct Stack {
    std::vector<void*> frames;
    char** symbols = nullptr;
    explicit Stack(int maxFrames) {
        if (maxFrames <= 0) maxFrames = kDefaultFrames;
        if (maxFrames > kMaxFrames) maxFrames = kMaxFrames;
        frames.resize(std::size_t(maxFrames));
        // Shrinks the list to the frames really captured, so a shallow stack leaves no null
        // entries for translation.
        frames.resize(std::size_t(backtrace(frames.data(), maxFrames)));
    }
    // backtrace_symbols returns the pointers and their texts in one allocated block. The
    // destructor therefore frees the array alone, and a single text must never be freed or kept
    // beyond the Stack.
    void translate() { symbols = backtrace_symbols(frames.data(), int(frames.size())); }
    ~Stack() { std::free(symbols); }
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;
};

} // namespace

void DebugPrintBackTrace(int maxFrames) {
    Stack stack(maxFrames);
    DebugPrintfWithTime("<backtrace>");
    stack.translate();
    // Without symbol texts the heading stands alone in the log.
    if (!stack.symbols) return;
    // The first frame is this routine itself.
    for (std::size_t i = 1; i < stack.frames.size(); ++i) DebugPrintf("%s\n", stack.symbols[i]);
}

void NSLogBackTrace(int maxFrames) {
    Stack stack(maxFrames);
    std::fprintf(stderr, "<backtrace>\n");
    stack.translate();
    if (!stack.symbols) return;
    for (std::size_t i = 1; i < stack.frames.size(); ++i) std::fprintf(stderr, "\t%s\n", stack.symbols[i]);
}

void DebugPrintFreeMem(const char* functionName, int frames) {
    unsigned long long virtualPages = 0, residentPages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        // Both figures are counts of pages. A partial read clears both, so that a line never mixes
        // a real figure with a missing one.
        if (std::fscanf(f, "%llu %llu", &virtualPages, &residentPages) != 2) virtualPages = residentPages = 0;
        std::fclose(f);
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    const unsigned long long pageSize = page > 0 ? static_cast<unsigned long long>(page) : 4096ULL;
    DebugPrintfWithTime("[TASK INFO] function:%s resident:%llu virtual:%llu",
                        functionName ? functionName : "", residentPages * pageSize, virtualPages * pageSize);
    // The two extra frames make up for this routine and the printing one: frames 3 asks for 5, of
    // which at most 4 are printed because the first is skipped.
    if (frames != 0) DebugPrintBackTrace(frames + 2);
}

void DebugStartElapsedTime() {
    gStopwatchStart = std::int64_t(q7n::time::microseconds());
}

// The start is kept after printing, so several calls after one start give running totals, not the
// time between calls.
void DebugPrintElapsedTime(const char* label) {
    const std::int64_t start = gStopwatchStart.load();
    if (start < 0) return;
    const double seconds = double(std::int64_t(q7n::time::microseconds()) - start) / 1e6;
    std::fprintf(stderr, "%s: Elapsed time: %f 秒\n", label ? label : "", seconds);
}

// In the worst case each byte is doubled, so dst needs up to twice the length of src plus one:
// "5%" becomes "5%%" and takes 4 bytes. The two buffers must not overlap, since the output runs
// ahead of the input.
void DebugStrCopy(char* dst, const char* src) {
    if (!dst) return;
    if (!src) src = "";
    char* out = dst;
    for (; *src; ++src) {
        *out++ = *src;
        if (*src == '%') *out++ = '%';
    }
    *out = 0;
}

void GetApplicationDisplayName(char* buffer, int capacity) {
    if (!buffer || capacity <= 0) return;
    buffer[0] = 0;
    std::string name;
    if (std::ifstream comm("/proc/self/comm"); comm) std::getline(comm, name);
    // Falls back to the C library's name for the program when the proc entry cannot be read or is
    // empty.
    if (name.empty()) name = program_invocation_short_name;
    // One byte is kept for the terminator. With capacity 5 and the bytes a, b, c, C3, A9, n starts
    // at 4; A9 is a continuation byte, so n steps back to 3 and the result is "abc".
    std::size_t n = name.size() < std::size_t(capacity - 1) ? name.size() : std::size_t(capacity - 1);
    // Never end inside a UTF-8 character.
    if (n < name.size()) {
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
}

// Walks the three lists through the model's hooks. With the default hooks the head of each list is
// null and nothing is printed.
void InvestigateUniversalHandleOf(long type) {
    const auto& m = q7n::log::modelAccess();
    auto number = [&](Handle obj) { return int(m.stampNumber(obj)); };
    auto name = [&](Handle obj) { return m.stampName(obj); };
    for (int side = 0; side <= 2; ++side) {
        // A damaged list that loops back on itself is walked once.
        std::unordered_set<Handle> seen;
        for (Handle obj = m.getHeadObjSide(side); obj && seen.insert(obj).second; obj = m.nextObj(obj)) {
            if (m.getUniversalHandle(obj, type)) {
                if (side == 2) {
                    std::printf("[%d] zData:%d %s\n", side, number(obj), name(obj).c_str());
                } else {
                    std::printf("[%d] zData:%d\n", side, number(obj));
                }
            }
            // Children are examined even when the pack itself has no such attachment, but only one
            // level deep.
            const auto children = m.packChildren(obj);
            for (std::size_t i = 0; i < children.size(); ++i) {
                Handle child = children[i];
                // A null entry is skipped but still counted, so the printed index stays the
                // child's position in the pack's table, from 0.
                if (!child || !m.getUniversalHandle(child, type)) continue;
                if (side == 2) {
                    std::printf("[%d][%d] zData:%d %s\n", side, int(i), number(child), name(child).c_str());
                } else {
                    std::printf("[%d][%d] zData:%d\n", side, int(i), number(child));
                }
            }
        }
    }
    std::fflush(stdout);
}
