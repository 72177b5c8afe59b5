#include "app/headless_results.h"

#include <QGuiApplication>

#include <cstdio>

#include "app/message_line.h"
#include "inspection/shell_port.h"
#include "platform/log/debug_log.h"
#include "platform/system/hooks.h"

namespace q7n::app {

std::string boardEndText(const inspection::BoardResult& result) {
    std::string out = result.resultLine + "\n" + (result.ok ? "OK" : "NG") + "\n";
    for (const inspection::NgPlace& p : result.places) {
        char line[160];
        std::snprintf(line, sizeof line, "NG place x=%ld y=%ld kind=%s code=%d number=%ld name=", p.x, p.y,
                      p.kind.c_str(), p.ngCode, p.number);
        // The name goes last and whole: it may hold spaces.
        out += line + p.name + "\n";
    }
    return out;
}

bool runsWithoutDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

namespace {

void writeOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // A reader on a pipe sees the board at once, not when the buffer fills.
    std::fflush(stdout);
}

} // namespace

std::string slotCallsText(const hooks::SlotCallCounts& counts) {
    // The log cuts a line at about a thousand characters: a long list goes on as many lines as it
    // needs, each with the list's title.
    auto list = [](const std::vector<std::pair<std::string, std::uint64_t>>& entries,
                   const std::string& title) {
        std::string out = title + ": ";
        std::size_t lineStart = 0;
        bool first = true;
        for (const auto& [name, n] : entries) {
            const std::string entry = name + " " + std::to_string(n);
            if (!first && out.size() - lineStart + entry.size() > 900) {
                out += "\n";
                lineStart = out.size();
                out += title + ": ";
                first = true;
            }
            out += (first ? "" : ", ") + entry;
            first = false;
        }
        return out + "\n";
    };
    return "slot calls from the start button to the verdict: " + std::to_string(counts.calls) + " through " +
           std::to_string(counts.bySlot.size()) + " slots; judgements: " + std::to_string(counts.judgements) +
           " with " + std::to_string(counts.judgementCalls) + " slot calls inside them\n" +
           list(counts.bySlot, "slot calls of the board") +
           list(counts.judgementBySlot, "slot calls inside judgements");
}

std::string messageLineText(std::string_view text) {
    return "message: " + std::string(text) + "\n";
}

void registerHeadlessResults(bool noDisplay) {
    if (!noDisplay) return;
    inspection::shellPort().showBoardEnd = [](const inspection::BoardResult& result) {
        writeOut(boardEndText(result));
        if constexpr (hooks::kSlotCounting) {
            // One log line each: the totals, the board's slots, the slots asked inside judgements.
            const std::string text = slotCallsText(hooks::slotCallCounts());
            for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
                end = text.find('\n', at);
                Write2Log(text.substr(at, end - at).c_str());
            }
        }
    };
    // The run's message line still goes to the screen's line, and is written out as well. The
    // line is drawn here as app/ports_inspection.cpp's fill draws it, not through a kept copy of
    // that slot, so that each text is one slot call.
    inspection::shellPort().runMessageLine = [](const char* text) {
        drawMsg(text ? text : "");
        writeOut(messageLineText(text ? text : ""));
    };
}

} // namespace q7n::app
