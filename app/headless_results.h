// The end of a board mirrored on standard output when no display shows it: the result line, the
// banner's verdict and one line per place of the board's NG point list, so that a run without a
// screen (the demo, a test) can be read from outside; and the texts the run shows on the message
// line (the markers' offset among them), which no log keeps.
//
// Format, one item a line:
//     <the result line as the message line shows it>
//     OK | NG
//     NG place x=<stage x> y=<stage y> kind=<kind name> code=<NG code> number=<object number> name=<name>
//     message: <a text of the run's message line>
#pragma once

#include <string>
#include <string_view>

#include "inspection/run/board_result.h"
#include "platform/system/hooks.h"

namespace q7n::app {

// The lines written for one board, each ended by a line feed.
std::string boardEndText(const inspection::BoardResult& result);

// The line written for one text of the run's message line.
std::string messageLineText(std::string_view text);
// The counting build's account of a board, three lines: the slot calls from the start button to
// the verdict with the slots they went through and the judgements, then every slot of the board
// with its calls, then those asked inside judgements.
std::string slotCallsText(const hooks::SlotCallCounts& counts);

// Whether the Qt application runs on a platform without a screen (offscreen, minimal); only once
// the application object exists.
bool runsWithoutDisplay();

// The end of a board's two shells: without a display (`noDisplay`) the run's showBoardEnd port is
// filled with the writer to standard output, and the run's messageLine slot shows each text on
// the message line as before and writes it there too; with a display the slots stay as they are
// (the banner and the message line show the board).
// Once per run shell bag.
void registerHeadlessResults(bool noDisplay);

} // namespace q7n::app
