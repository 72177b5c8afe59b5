// The simulated machine whose stage Y counts from the far side, with its stage and origin, for the
// tests that find markers on generated boards through the real stage and camera paths.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "inspection/markers/marker_search.h"
#include "inspection/tests/scoped_live_view.h"
#include "machine/controller_identity.h"
#include "machine/loader_channel.h"
#include "machine/origin_return.h"
#include "machine/stage_moves.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/memory.h"
#include "sim/board_profiles.h"
#include "sim/camera_sim.h"
#include "sim/origin_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {

class FarSideStageTest : public SimulatedBoardTest {
protected:
    // Starts the board of the 198 machine whose stage Y counts from the far side (word 20 bit
    // 4): its camera's rows then run against stage Y, as its columns run against stage X, the way
    // the marker offsets read a picture. The live view and the zoom state answer tv; the stage
    // has returned to its origin.
    void startFarSideStage(Rect tv) {
        sim::BoardProfile profile = *sim::findBoardProfile("MMCB-198");
        profile.parameters = sim::mmcbParameters(0x0110, 0, "198");
        start(profile);
        tvRect2 = tv;
        zoomScope.set(tv);
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{20000, 15000});
        origin = std::make_unique<sim::SimOrigin>(*board);
        origin->attachStage(stage.get(), sim::StagePoint{45000, 0});
        gContType = getControlerType();
        ASSERT_EQ(gContType, 2);
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        gVelkoraInlineType = 0;
        needGotoOrigin = 1;
        ASSERT_EQ(gotoOrigin(false), 1);
    }

    // The stage's own position for a commanded one: learnt from two moves without aid about at,
    // as the machine's axes and origin place them.
    void learnStage(LongPoint at) {
        learntAt = at;
        ASSERT_TRUE(Aptp(at.h, at.v));
        const sim::StagePoint a = stage->position();
        ASSERT_TRUE(Aptp(at.h - 1000, at.v + 1000));
        const sim::StagePoint b = stage->position();
        physOrigin[0] = a.x;
        physOrigin[1] = a.y;
        axis[0] = (b.x - a.x) / -1000.0;
        axis[1] = (b.y - a.y) / 1000.0;
        ASSERT_EQ(axis[1], -1.0) << "stage Y counts from the far side";
        ASSERT_EQ(std::abs(axis[0]), 1.0);
    }
    // The stage's own position of a commanded one (x, y in stage units).
    double physicalX(double x) const { return physOrigin[0] + axis[0] * (x - learntAt.h); }
    double physicalY(double y) const { return physOrigin[1] + axis[1] * (y - learntAt.v); }

    // A fiducial marker object of kind (-1 master, -2 second ...) at a board place, appended to
    // head: a block marker looking for a bright disc 24 pixels across in a window of 80 x 80
    // view pixels about the view's centre.
    OBJ** markerObject(short kind, LongPoint at) {
        OBJ** o = newObj(&head);
        (**o).kind = kind;
        (**o).moveX = at.h;
        (**o).moveY = at.v;
        Handle h = NewHandleClear(long(sizeof(BlockMarker)));
        MarkerRec& m = reinterpret_cast<BlockMarker*>(*h)->marker;
        iniMarker(&m);
        markers::setField<SInt16>(m, kMarkerType, 1);
        markers::setField<SInt32>(m, kMarkerX, at.h);
        markers::setField<SInt32>(m, kMarkerY, at.v);
        markers::setField(m, kMarkerSearchRect, Rect{220, 300, 300, 380});
        markers::setField(m, kMarkerNominalSize, Point{24, 24});
        (**o).blockMarker = HandleToId(h);
        return o;
    }

    OBJ** head = nullptr;
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimOrigin> origin;
    std::unique_ptr<sim::SimCamera> simCamera;
    hooks::Hooks<q7n::camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    q7n::test::ScopedLiveView zoomScope;
    LongPoint learntAt{0, 0};
    double physOrigin[2] = {0, 0}, axis[2] = {1, 1};
};

} // namespace q7n::test
