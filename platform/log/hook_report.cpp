/*
 * Turns the list of unset hook slots into one log line per bag by collecting names until the owner
 * changes.
 */
#include "platform/log/hook_report.h"

#include <atomic>
#include <string>
#include <string_view>

#include "platform/log/debug_log.h"
#include "platform/system/hooks.h"

namespace q7n {

void logUnsetHooks() {
    static std::atomic<bool> done{false};
    // The exchange lets exactly one caller through, even when several threads arrive together.
    if (done.exchange(true)) return;
    std::string bag, line;
    auto flush = [&] {
        if (!line.empty()) DebugPrintfWithTime("[hooks] %s unset: %s", bag.c_str(), line.c_str());
        line.clear();
    };
    for (const std::string& slot : hooks::unsetHookSlots()) {
        std::string_view s = slot;
        // The last dot divides the slot: "files.boardView.a" gives owner "files.boardView" and
        // name "a".
        auto dot = s.rfind('.');
        std::string_view owner = s.substr(0, dot), name = s.substr(dot + 1);
        if (owner != bag) {
            flush();
            bag = owner;
        }
        if (!line.empty()) line += ", ";
        line += name;
    }
    // The last bag has no successor to trigger its line.
    flush();
}

} // namespace q7n
