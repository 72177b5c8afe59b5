#include "app/program_commands.h"

#include "platform/base/not_yet.h"

namespace q7n::app {

void openFromFinder(WindowRef, const FSSpec*) {
    Q7N_NOT_YET("openFromFinder");
}

} // namespace q7n::app
