#include "app/ports_learndiff.h"

#include "app/unbuilt_port.h"
#include "checks/learndiff/hist_check.h"
#include "checks/learndiff/hist_record_ports.h"
#include "checks/learndiff/learndiff_hooks.h"
#include "editor/boardview/frame_colors.h"

namespace q7n::app {

void registerLearnDiffPorts() {
    learndiff::learnDiffHooks().framePensize = [] { boardview::framePensize(); };
    learndiff::registerHistCheck();
    // The frame records of histogram stamps, rebuilt after loading and when an outline changes.
    learndiff::registerHistRecordPorts([] { histogramPort().hide_VuzoHistDe_window(); });
}

} // namespace q7n::app
