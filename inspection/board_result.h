// The end of a board as the run hands it to the shell: the result line of the message line, the
// verdict of the OK/NG banner and the board's NG point list. The run builds it
// (inspection/run/board_result.h); the shell's port takes it (inspection/shell_port.h).
#pragma once

#include <string>
#include <vector>

namespace q7n::inspection {

// One place of the board's NG point list as the screen lists it: the place in stage units, the
// kind name of the object (GetObjTypeName) and its NG code.
struct NgPlace {
    long x = 0;
    long y = 0;
    std::string kind;
    int ngCode = 0;
    long number = 0;  // the object's number, as the board view labels it
    std::string name; // the object's name
};

struct BoardResult {
    std::string resultLine;
    bool ok = true;
    std::vector<NgPlace> places;
};

} // namespace q7n::inspection
