/*
 * Hands the learned-difference drawing, learning and memory checks to the layers that call them
 * through hooks, and passes the histogram record code a callback that hides its window.
 */
#include "app/ports_learndiff.h"

#include "app/unbuilt_port.h"
#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/ep_draw.h"
#include "checks/learndiff/ep_memory.h"
#include "checks/learndiff/hist_check.h"
#include "checks/learndiff/hist_record_ports.h"
#include "checks/learndiff/learndiff_hooks.h"
#include "editor/boardview/frame_colors.h"
#include "files/file_hooks.h"
#include "inspection/marking/recheck_hooks.h"

namespace q7n::app {

void registerLearnDiffPorts() {
    learndiff::learnDiffHooks().framePensize = [] { boardview::framePensize(); };

    // The recheck table also takes entries from the chip and IC registrations; each sets its own
    // members, so the order of these registrations does not matter for them.
    marking::recheckHooks().EPEditView = [](CGrafPtr port, OBJ** obj) { learndiff::EPEditView(port, obj); };
    // Assigned directly without a lambda, so a change to either function's signature must still
    // fit its hook.
    marking::recheckHooks().canValidLearn = learndiff::canValidLearn;
    marking::recheckHooks().GetTooManyEP_Error_Str = learndiff::GetTooManyEP_Error_Str;
    marking::recheckHooks().DrawEP_ErrorLavel = [](OBJ** obj, CGrafPtr port, const Rect* src,
                                                   const Rect* dst) {
        learndiff::DrawEP_ErrorLavel(obj, port, src, dst);
    };
    // Any non-zero result counts as true.
    hooks::Hooks<files::KeptProgramsFileHooks>::get().willCrash = [] { return learndiff::will_crash() != 0; };
    // The frame records of histogram stamps, rebuilt after loading and when an outline changes.
    learndiff::registerHistRecordPorts([] { learndiff::hide_VuzoHistDe_window(); });
}

} // namespace q7n::app
