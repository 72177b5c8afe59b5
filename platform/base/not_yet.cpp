#include "platform/base/not_yet.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "platform/base/not_configured.h"

namespace q7n {
namespace {

std::atomic<LineSink> gSink{nullptr};

void emit(std::string_view line) {
    if (LineSink s = gSink.load()) {
        s(line);
    } else {
        std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    }
}

// True the first time a name is given to this set, in a process.
bool firstTime(std::set<std::string, std::less<>>& said, std::string_view name) {
    static std::mutex mu;
    std::lock_guard lock(mu);
    return said.emplace(name).second;
}

} // namespace

void notYet(std::string_view name) {
    static std::set<std::string, std::less<>> said;
    if (!firstTime(said, name)) return;
    std::string text = "not yet built: ";
    // The operator's log names the function; where it sits in the sources is the developers' business.
    text.append(name);
    emit(text);
}

void notConfigured(std::string_view name, std::string_view whatIsMissed) {
    static std::set<std::string, std::less<>> said;
    if (!firstTime(said, name)) return;
    std::string text = "not configured: ";
    text.append(name).append(" (").append(whatIsMissed).append(")");
    emit(text);
}

void reportFault(std::string_view module, std::string_view message) {
    std::string text = "[";
    text.append(module).append("] ").append(message);
    emit(text);
}

void setLineSink(LineSink sink) {
    gSink.store(sink);
}

} // namespace q7n
