#include "app/headless_results.h"

#include <QGuiApplication>

#include <cstdio>

namespace q7n::app {

std::string boardEndText(const services::BoardEndShown& shown) {
    std::string out = shown.resultLine + "\n" + (shown.ok ? "OK" : "NG") + "\n";
    for (const services::NgPlaceShown& p : shown.places) {
        char line[160];
        std::snprintf(line, sizeof line, "NG place x=%ld y=%ld kind=%s code=%d\n", p.x, p.y, p.kind.c_str(),
                      p.ngCode);
        out += line;
    }
    return out;
}

bool runsWithoutDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void registerHeadlessResults(bool noDisplay) {
    auto& shell = services::runShellServices();
    if (!noDisplay) return;
    shell.showBoardEnd = [](const services::BoardEndShown& shown) {
        const std::string text = boardEndText(shown);
        std::fwrite(text.data(), 1, text.size(), stdout);
        // A reader on a pipe sees the board at once, not when the buffer fills.
        std::fflush(stdout);
    };
}

} // namespace q7n::app
