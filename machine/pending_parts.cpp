// Bodies of machine operations whose own parts are not built yet: each logs its name once and
// answers its failure result.
#include "machine/loader_channel.h"
#include "platform/base/not_yet.h"

void OpenCh2EditorWindow() {
    Q7N_NOT_YET("OpenCh2EditorWindow");
}
