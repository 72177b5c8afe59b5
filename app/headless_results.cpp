#include "app/headless_results.h"

#include <QGuiApplication>

#include <cstdio>

#include "inspection/marking/ng_points.h"
#include "model/objects/obj_info.h"
#include "ui/services/shell_state.h"

namespace q7n::app {

std::string boardEndText(const services::BoardEndShown& shown) {
    std::string out = shown.resultLine + "\n" + (shown.ok ? "OK" : "NG") + "\n";
    for (const services::NgPlaceShown& p : shown.places) {
        char line[160];
        std::snprintf(line, sizeof line, "NG place x=%ld y=%ld kind=%s code=%d number=%ld name=", p.x, p.y,
                      p.kind.c_str(), p.ngCode, p.number);
        // The name goes last and whole: it may hold spaces.
        out += line + p.name + "\n";
    }
    return out;
}

services::BoardEndShown boardEndOfSide(std::string_view resultLine, bool ng) {
    services::BoardEndShown shown;
    shown.resultLine = std::string(resultLine);
    shown.ok = !ng;
    badNGList* list = getNgPoint(gMainWin, 1, false);
    if (list == nullptr) return shown;
    for (SInt32 i = 0; i < list->pointCount; ++i) {
        const NGPointEntry& e = list->entries[i];
        services::NgPlaceShown place;
        place.x = e.x;
        place.y = e.y;
        if (e.object != nullptr) {
            char kind[16] = {};
            GetObjTypeName(e.object, kind);
            place.kind = kind;
            place.ngCode = (**e.object).ngCode & 0xFF;
            place.number = getObjNumber(e.object);
            char name[256] = {};
            if (getObjName(e.object, name)) place.name = name;
        }
        shown.places.push_back(place);
    }
    disposeBadNGListPtr(list);
    return shown;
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

std::string messageLineText(std::string_view text) {
    return "message: " + std::string(text) + "\n";
}

void registerHeadlessResults(bool noDisplay) {
    auto& shell = services::runShellServices();
    if (!noDisplay) return;
    shell.showBoardEnd = [](const services::BoardEndShown& shown) { writeOut(boardEndText(shown)); };
    // The run's message line still goes to the screen's line, and is written out as well.
    shell.messageLine = [shown = shell.messageLine](const char* text) {
        shown(text);
        writeOut(messageLineText(text ? text : ""));
    };
}

} // namespace q7n::app
