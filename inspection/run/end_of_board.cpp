// The end of a board is not built yet: it ends nothing and the run stops.
#include "inspection/run/end_of_board.h"

#include "platform/base/not_yet.h"

Boolean endOfInspects(WindowRef) {
    Q7N_NOT_YET("endOfInspects");
    return false;
}
