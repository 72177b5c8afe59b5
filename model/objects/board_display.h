// The window that shows the board being taught or inspected while it is open: its overview map
// of the board, its drop frame (the selected object's frame, picture and buttons) and its message
// line. The main window registers here while it is open and takes itself off when it closes; the
// editors, the checks, the run and the machine tell the registered ones when the board, the
// selection or the message changes. With none registered nothing is drawn and nothing is asked.
//
// Registered, told and taken off on the main thread.
#pragma once

#include <string_view>

namespace q7n::model {

class BoardDisplay {
public:
    virtual ~BoardDisplay() = default;
    // The overview map drawn again (blocks, offsets, move points or results changed).
    virtual void updateMap() {}
    // The drop frame drawn again for the selection now (redraw: the frame's picture too).
    virtual void updateDropFrame(bool /*redraw*/) {}
    // A text on the message line (empty clears it).
    virtual void drawMsg(std::string_view /*text*/) {}
};

// Registers a display (once however often it is given) until it is taken off again.
void showBoardIn(BoardDisplay* display);
void stopShowingBoardIn(BoardDisplay* display);

// What the layers tell every registered display; nothing with none.
namespace boardDisplay {
void updateMap();
void updateDropFrame(bool redraw);
void drawMsg(std::string_view text);
} // namespace boardDisplay

} // namespace q7n::model
