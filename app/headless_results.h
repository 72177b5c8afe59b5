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

#include "ui/services/inspection_run_services.h"

namespace q7n::app {

// The lines written for one board, each ended by a line feed.
std::string boardEndText(const services::BoardEndShown& shown);

// The end of the board of the current side as the screen shows it: the result line, the verdict
// and the side's NG point list (getNgPoint), each place with its object's kind name, NG code (the
// low byte: the high byte holds the operator's review category), number and name.
services::BoardEndShown boardEndOfSide(std::string_view resultLine, bool ng);

// The line written for one text of the run's message line.
std::string messageLineText(std::string_view text);

// Whether the Qt application runs on a platform without a screen (offscreen, minimal); only once
// the application object exists.
bool runsWithoutDisplay();

// Fills the run shell's showBoardEnd slot with the writer to standard output when `noDisplay`,
// and makes its messageLine slot write each text there too after showing it as before; else leaves
// the slots as they are (the screen shows them). Once per run shell bag.
void registerHeadlessResults(bool noDisplay);

} // namespace q7n::app
