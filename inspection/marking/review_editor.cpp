#include "inspection/marking/review_editor.h"

#include "platform/base/not_yet.h"

void openFlaseReportEditor(badNGList*) {
    Q7N_NOT_YET("openFlaseReportEditor");
}

UInt16 getCommandFlaseReportEditor(badNGList*) {
    Q7N_NOT_YET("getCommandFlaseReportEditor");
    return 0;
}

void drawNGRecheck(badNGList*) {
    Q7N_NOT_YET("drawNGRecheck");
}

void disposeReviewEditorParts(badNGList* list) {
    if (list &&
        (list->progressBar || list->goodButton || list->ngButton || list->previousButton || list->nextButton))
        Q7N_NOT_YET("disposeReviewEditorParts");
}
