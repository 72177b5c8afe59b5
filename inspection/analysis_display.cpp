/*
 * Relays what a check reports during an analysis to the displays registered at that moment. One
 * list shared by the whole program lies behind all the functions: showAnalysisIn and
 * stopShowingAnalysisIn change it, and the functions in the analysis namespace pass their
 * arguments on to its entries. Displays are registered by pointer, so one has to be taken off
 * before it is destroyed. Only showTrial brings an answer back to the check.
 */
#include "inspection/analysis_display.h"

#include "platform/system/listener_list.h"

namespace q7n::inspection {
namespace {

// The list is built on first use, so registering does not depend on the order in which other
// files' statics are initialised.
q7n::hooks::ListenerList<AnalysisDisplay>& analysisDisplays() {
    static q7n::hooks::ListenerList<AnalysisDisplay> registered;
    return registered;
}

} // namespace

void showAnalysisIn(AnalysisDisplay* display) {
    analysisDisplays().add(display);
}

void stopShowingAnalysisIn(AnalysisDisplay* display) {
    analysisDisplays().remove(display);
}

namespace analysis {

void placeOverlay() {
    analysisDisplays().tellAll("analysisDisplays.placeOverlay", [](AnalysisDisplay& d) { d.placeOverlay(); });
}

void showFoundFrame(Rect found, short angle, unsigned long ticks) {
    analysisDisplays().tellAll("analysisDisplays.showFoundFrame",
                               [&](AnalysisDisplay& d) { d.showFoundFrame(found, angle, ticks); });
}

void showSearchPlace(Rect place, unsigned long ticks) {
    analysisDisplays().tellAll("analysisDisplays.showSearchPlace",
                               [&](AnalysisDisplay& d) { d.showSearchPlace(place, ticks); });
}

bool showTrial(OBJ** obj, GWorldPtr capture, GWorldPtr picture, Rect rect, DiffCell* cells, long passMark,
               unsigned long ticks) {
    // The flag is only ever raised, so a display that answers false cannot cancel another's
    // break-off.
    bool brokenOff = false;
    analysisDisplays().tellAll("analysisDisplays.showTrial", [&](AnalysisDisplay& d) {
        if (d.showTrial(obj, capture, picture, rect, cells, passMark, ticks)) brokenOff = true;
    });
    return brokenOff;
}

void showTrialCursor(short cursorId) {
    analysisDisplays().tellAll("analysisDisplays.showTrialCursor",
                               [&](AnalysisDisplay& d) { d.showTrialCursor(cursorId); });
}

void drawDebugCells(OBJ** obj, Rect best, DiffCell* cells) {
    analysisDisplays().tellAll("analysisDisplays.drawDebugCells",
                               [&](AnalysisDisplay& d) { d.drawDebugCells(obj, best, cells); });
}

} // namespace analysis
} // namespace q7n::inspection
