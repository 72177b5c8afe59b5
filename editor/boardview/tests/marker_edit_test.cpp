// The marker edit entries on the simulated stage: with a marker offset standing the operator is
// asked to release it first (Release clears the offsets and drives the stage to the marker's
// field instead of opening the panel); otherwise the marker setting panel opens. The marker
// code's slots reach the panel through these entries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/boardview/marker_edit.h"
#include "files/file_hooks.h"
#include "inspection/markers/editor_port.h"
#include "inspection/markers/position_aid.h"
#include "machine/robo_mk_edit.h"
#include "machine/stage_moves.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "sim/stage_sim.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

// Used both for the travel preference and for the stage's starting x, so that the two agree.
constexpr long kMarkerTravelX = 45000;
// The recorded alert is compared as a whole, so its kind and its wording both count.
constexpr const char* kReleaseCaution = "caution: You must release a marker offset to edit it.";

class MarkerEditOnStage : public BoardSafetyTest {
protected:
    void SetUp() override {
        BoardSafetyTest::SetUp();
        model::resetProgramState();
        realPos = gRealRobotPos = {0, 0};
        gContType = 2;
        prefs::write<SInt32>(kPrefStageTravelX, SInt32(kMarkerTravelX));
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        stage = std::make_unique<sim::SimStage>(sim, sim::StagePoint{kMarkerTravelX, 0});
        // Leads the file code's hook to the real clearing function, so that a release truly clears
        // mainAid and nowPosAiding can be asked afterwards.
        hooks::Hooks<files::InspectionFileHooks>::get().clearPosAid = [] { ::clearPosAid(); };
        auto& panel = markerSettingPort();
        panel.MarkerSettingVuzo = [this](OBJ** obj, long option) {
            calls.push_back("open " + std::to_string(option));
            opened = obj;
            return short(1);
        };
        panel.CloseMarkerEditVuzo = [this] { calls.push_back("close"); };
        machine::roboMKEditHooks().isOpenedMarkerEditVuzo = [this] { return opened != nullptr; };
        panel.MarkerEditResizeMarkerVuzo = [this](Rect r) { resized.push_back(r); };
        panel.DisableCenteringVuzo = [this] { calls.push_back("centering off"); };
        // The marker's moveX and moveY, 3200 and 2100, are the field a release must drive to; its
        // rect is what the resize entry must hand to the panel.
        marker = newObj();
        (**marker).kind = -1;
        (**marker).rect = Rect{40, 50, 90, 120};
        (**marker).moveX = 3200;
        (**marker).moveY = 2100;
    }
    // The Cancel case leaves an offset standing in global data, so both sides are cleared here.
    void TearDown() override {
        mainAid[0] = mainAid[1] = AidParam{};
        model::resetProgramState();
        realPos = gRealRobotPos = {0, 0};
        gContType = 0;
        BoardSafetyTest::TearDown();
    }
    // Marks an offset as standing on the current side, which is what nowPosAiding then reports.
    static void offsetStanding() { mainAid[markers::aidSide()].word0 = 1; }

    std::unique_ptr<sim::SimStage> stage;
    OBJ** marker = nullptr;
    OBJ** opened = nullptr;
    std::vector<std::string> calls;
    std::vector<Rect> resized;
    hooks::Hooks<MarkerSettingPort>::Scoped savedPanel;
    hooks::Hooks<files::InspectionFileHooks>::Scoped savedFiles;
    hooks::Hooks<markers::EditorPort>::Scoped savedEditor;
    hooks::Hooks<machine::RoboMKEditHooks>::Scoped savedRobot;
};

TEST_F(MarkerEditOnStage, WithoutAnOffsetThePanelOpens) {
    EXPECT_EQ(OpenMarkerEdit(marker, 7), 1);
    EXPECT_EQ(opened, marker);
    EXPECT_EQ(calls, (std::vector<std::string>{"open 7"}));
    EXPECT_TRUE(up.alerts.empty());
    // Without the panel nothing opens, and nothing answers that it is open.
    hooks::Hooks<MarkerSettingPort>::Scoped none;
    hooks::Hooks<machine::RoboMKEditHooks>::Scoped noRobotEditor;
    markerSettingPort() = MarkerSettingPort{};
    machine::roboMKEditHooks() = machine::RoboMKEditHooks{};
    // With an empty port the entry answers 0 instead of calling through it.
    EXPECT_EQ(OpenMarkerEdit(marker, 7), 0);
    // The object from the first call is still remembered in opened, so the false comes from the
    // emptied hook.
    EXPECT_FALSE(isOpenedMarkerEdit());
}

// The result is the number of the button pressed: 2 for Cancel, 1 for Release. As the panel would
// also answer 1, the result alone cannot tell a release from an opened panel, which is why opened
// is checked too.
TEST_F(MarkerEditOnStage, AStandingOffsetMustBeReleasedFirst) {
    struct Case {
        const char* what;
        int answer;
        short result;
        bool offsetLeft;
    };
    const Case cases[] = {{"Cancel", 2, 2, true}, {"Release", 1, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both rounds start from 500, 400, a place other than the marker's field, so that a drive
        // to 3200, 2100 can be told from standing still.
        ASSERT_TRUE(Aptp(500, 400));
        offsetStanding();
        up.alerts.clear();
        up.answer = c.answer;
        EXPECT_EQ(OpenMarkerEdit(marker, 7), c.result);
        EXPECT_EQ(up.alerts, (std::vector<std::string>{kReleaseCaution}));
        EXPECT_EQ(opened, nullptr) << "the panel never opens while the offset stands";
        // Cancel must leave the offset as it was, Release must have cleared it.
        EXPECT_EQ(nowPosAiding() != 0, c.offsetLeft);
        const LongPoint at = getRealPos();
        const LongPoint want = c.offsetLeft ? LongPoint{500, 400} : LongPoint{3200, 2100};
        EXPECT_EQ(at.h, want.h);
        EXPECT_EQ(at.v, want.v);
    }
}

TEST_F(MarkerEditOnStage, TheMarkerCodeReachesThePanelThroughTheEntries) {
    registerMarkerEditEntries();
    EXPECT_TRUE(markers::editorPort().OpenMarkerEdit(marker, 3));
    EXPECT_TRUE(machine::roboMKEditHooks().isOpenedMarkerEditVuzo());
    // The entry takes the object and passes its rect on to the panel, so left 50 and right 120 are
    // the marker's own edges.
    markers::editorPort().MarkerEditResizeMarker(marker);
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0].left, 50);
    EXPECT_EQ(resized[0].right, 120);
    // Switching centring on leaves no entry in the list; the single "centering off" comes from the
    // call with false.
    machine::roboMKEditHooks().setMarkerEditCentring(true);
    machine::roboMKEditHooks().setMarkerEditCentring(false);
    machine::roboMKEditHooks().closeMarkerEdit();
    EXPECT_EQ(calls, (std::vector<std::string>{"open 3", "centering off", "close"}));
}

} // namespace
} // namespace q7n::test
