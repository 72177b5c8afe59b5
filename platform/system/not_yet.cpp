/*
 * Formats notices as single lines for a replaceable sink or standard error; notYet reports each
 * name once, reportFault every time.
 */
#include "platform/system/not_yet.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace q7n {
namespace {

std::atomic<LineSink> gSink{nullptr};

void emit(std::string_view line) {
    // Loaded once, so a concurrent reset to null cannot slip between test and call.
    if (LineSink s = gSink.load()) {
        s(line);
    } else {
        std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    }
}

} // namespace

void notYet(std::string_view name, const char* file, int line) {
    static std::mutex mu;
    static std::set<std::string, std::less<>> said;
    {
        // Released before emit, so a sink may itself call notYet without deadlock.
        std::lock_guard lock(mu);
        if (!said.emplace(name).second) return;
    }
    emit("not yet built: " + std::string(name) + " (" + file + ":" + std::to_string(line) + ")");
}

void reportFault(std::string_view module, std::string_view message) {
    emit("[" + std::string(module) + "] " + std::string(message));
}

void setLineSink(LineSink sink) { gSink.store(sink); }

} // namespace q7n
