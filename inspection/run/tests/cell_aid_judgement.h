// The judgement of parts as the run prepares it, and the cell-aid lists the judgement attaches
// to objects, for the tests that judge boards with the cell aid on the simulated machine.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "inspection/board_view_port.h"
#include "inspection/cellaid/cell_aid2.h"
#include "inspection/cellaid/cell_aid_correction.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/filtering.h"
#include "inspection/judge/dispatch.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {

// The judgement's colour settings in the preference file.
constexpr std::size_t kPrefHueThreshold = 104, kPrefSaturationThreshold = 108, kPrefHueGrace = 112;

// The grid and what the filter chain keeps live as long as the program, as in the run.
inline void prepareFilterChain() {
    if (!gDCellPtr) iniDiffCell();
    const Rect small{0, 0, 4, 4};
    GWorldPtr w = nullptr;
    ASSERT_EQ(NewGWorld(&w, 32, &small, nullptr, nullptr, 0), noErr);
    Handle record = NewHandleClear(long(sizeof(OBJ)));
    filtering(w, small, nullptr, obj::asObj(record), 0);
    DisposeHandle(record);
    DisposeGWorld(w);
}

// That, the colour thresholds of the judgement and the object checks registered.
inline void prepareRunJudgement() {
    prepareFilterChain();
    prefs::write<SInt32>(kPrefHueThreshold, 3000);
    prefs::write<SInt32>(kPrefSaturationThreshold, 2000);
    prefs::write<SInt32>(kPrefHueGrace, 10);
    gNowReTry = 0;
    Analysis = 0;
    inspection::registerObjectChecks();
}

// Detaches and frees the cell-aid lists the judgement attached to the objects from head on.
inline void disposeCellAidLists(OBJ** head) {
    for (OBJ** o = head; o; o = obj::next(o)) {
        if (AdjustPosList** list = cellaid::attachedList(o)) {
            std::memset(reinterpret_cast<UInt8*>(*getUniversalHandle(o, kCellAid2TypeUniversal)) +
                            uni::kCellAidList,
                        0, 4);
            DisposeAdjustPosList(list);
        }
    }
}

} // namespace q7n::test
