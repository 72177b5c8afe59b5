/*
 * Answers clearCellAidAll with the Q7N_NOT_YET marker and does nothing else.
 */
#include "inspection/cell_aid.h"

#include "platform/base/not_yet.h"

void clearCellAidAll() {
    Q7N_NOT_YET("clearCellAidAll");
}
