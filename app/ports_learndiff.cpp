#include "app/ports_learndiff.h"

#include "checks/learndiff/hist_check.h"
#include "checks/learndiff/learndiff_hooks.h"
#include "editor/boardview/frame_colors.h"

namespace q7n::app {

void registerLearnDiffPorts() {
    learndiff::learnDiffHooks().framePensize = [] { boardview::framePensize(); };
    learndiff::registerHistCheck();
}

} // namespace q7n::app
