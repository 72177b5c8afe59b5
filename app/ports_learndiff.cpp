#include "app/ports_learndiff.h"

#include "checks/learndiff/learndiff_hooks.h"
#include "editor/boardview/frame_colors.h"

namespace q7n::app {

void registerLearnDiffPorts() {
    learndiff::learnDiffHooks().framePensize = [] { boardview::framePensize(); };
}

} // namespace q7n::app
