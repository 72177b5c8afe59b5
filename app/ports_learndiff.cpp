#include "app/ports_learndiff.h"

#include "checks/learndiff/learndiff_hooks.h"
#include "editor/boardview/frame_colors.h"

namespace q7n::app {

void registerLearnDiffPorts() {
    auto& frames = learndiff::learnDiffHooks();
    frames.frameColor = [](short index) { boardview::frameColor(index); };
    frames.framePensize = [] { boardview::framePensize(); };
    frames.getFramePensize = [] { return boardview::getFramePensize(); };
}

} // namespace q7n::app
