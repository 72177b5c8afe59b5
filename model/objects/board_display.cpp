/*
 * Keeps one list of registered displays and passes map, drop-frame and message updates on to it.
 * The list is given plain pointers, so a display has to be taken off before it is destroyed.
 */
#include "model/objects/board_display.h"

#include "platform/system/listener_list.h"

namespace q7n::model {
namespace {

q7n::hooks::ListenerList<BoardDisplay>& boardDisplays() {
    // Built on the first call, so a registration during another file's static initialisation still
    // finds a constructed list.
    static q7n::hooks::ListenerList<BoardDisplay> registered;
    return registered;
}

} // namespace

void showBoardIn(BoardDisplay* display) {
    boardDisplays().add(display);
}

void stopShowingBoardIn(BoardDisplay* display) {
    boardDisplays().remove(display);
}

namespace boardDisplay {

void updateMap() {
    boardDisplays().tellAll("boardDisplays.updateMap", [](BoardDisplay& d) { d.updateMap(); });
}

void updateDropFrame(bool redraw) {
    boardDisplays().tellAll("boardDisplays.updateDropFrame",
                            [&](BoardDisplay& d) { d.updateDropFrame(redraw); });
}

void drawMsg(std::string_view text) {
    boardDisplays().tellAll("boardDisplays.drawMsg", [&](BoardDisplay& d) { d.drawMsg(text); });
}

} // namespace boardDisplay
} // namespace q7n::model
