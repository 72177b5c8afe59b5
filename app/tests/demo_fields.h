// The demo board's fields as the simulated camera serves them where the markers put them, each
// part of a field judged by the run's per-object judgement through the main window.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>

#include "inspection/run/check_obj_one.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "sim/demo/demo.h"

namespace q7n::test {

// A new machine's preference record as the demo's file holds it, the run's filters ready and the
// demo program taught on the nominal board; whether the program was made.
inline bool newMachineWithDemoProgram(const sim::demo::DemoBoard& board, const cv::Mat& nominal) {
    gPreH = NewHandleClear(kPrefersSize);
    iniSysConfig();
    hooks::Hooks<model::SettingsHooks>::get().iniFrameColor();
    prepareFilterChain();
    sim::demo::applyDemoPreferences(board);
    return sim::demo::buildDemoProgram(board, nominal, sim::demo::ProgramOptions{});
}

// Each object of side A judged on its field's view (the live view's worlds pointing at it for the
// time); before and after see the object and its part, after also the judgement's answer.
inline void judgeDemoFields(
    const sim::demo::DemoBoard& board, const cv::Mat& picture,
    const std::function<void(OBJ**, const sim::demo::DemoPart&, Boolean)>& after,
    const std::function<void(OBJ**)>& before = [](OBJ**) {}) {
    for (const sim::demo::StagePos& cell : board.cells) {
        const cv::Point2d p =
            board.placement.place(cv::Point2d(double(cell.x), double(cell.y)), board.markers[0].centre);
        const cv::Mat view =
            board.optics.view(picture, sim::demo::StagePos{std::lround(p.x), std::lround(p.y)});
        GWorldPtr world = sim::demo::viewWorld(board.optics, view);
        EXPECT_NE(world, nullptr);
        if (!world) return;
        GWorldPtr savedWorld = gWorld, savedVD = gVDWorld;
        gWorld = gVDWorld = world;
        std::size_t i = 0;
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) {
            if ((**o).kind < 0) continue;
            const sim::demo::DemoPart& part = board.parts[i++];
            if (!(part.cell == cell)) continue;
            (**o).inspected = 0;
            before(o);
            after(o, part, checkObjOne(gMainWin, world, o));
        }
        gWorld = savedWorld;
        gVDWorld = savedVD;
        DisposeGWorld(world);
    }
}

} // namespace q7n::test
