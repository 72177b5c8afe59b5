// The robot marker tables: their reset, what goes to the controller, the software correction and
// a calibration that fails or is cancelled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camera/camera_kind.h"
#include "camera/vd_video.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/editor_port.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/robot_markers.h"
#include "inspection/shell_port.h"
#include "machine/controller_identity.h"
#include "machine/robo_mk_edit.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/settings/robot_marker_prefs.h"
#include "platform/system/alert_hook.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"

namespace {

namespace hooks = q7n::hooks;
namespace inspection = q7n::inspection;
namespace markers = q7n::markers;
namespace prefs = q7n::prefs;
using markers::FloatCorner;

// A preference record with the robot rectangle and the controller line to a simulated board that
// takes tables (type 1); a case may make the controller another type.
class RobotMarkerTables : public q7n::test::SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        setRectangle(1000, 800, 900, 700);
        start("SDX");
        gContType = getControlerType();
        ASSERT_EQ(gContType, 1);
        hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [this](const q7n::ui::AlertPanel& panel,
                                                                   q7n::ui::ModalSession&) {
            alerts.push_back(panel.message);
            // Confirmations answer as scripted (first button when nothing is left).
            std::size_t button = 0;
            if (!answers.empty()) {
                button = answers.front();
                answers.erase(answers.begin());
            }
            return button < panel.buttons.size() ? panel.buttons[button].code : 1;
        };
    }
    void setRectangle(SInt32 ox, SInt32 oy, SInt32 sx, SInt32 sy) {
        prefs::write(kPrefRobotOriginX, ox);
        prefs::write(kPrefRobotOriginY, oy);
        prefs::write(kPrefRobotSpanX, sx);
        prefs::write(kPrefRobotSpanY, sy);
    }
    // Measured corners: the nominal ones moved by f(x, y).
    template <class F> void measure(F f) {
        for (int k = 0; k < 4; ++k) {
            const FloatCorner n = markers::robotCorner(kPrefRobotNominal, k);
            markers::setRobotCorner(kPrefRobotMeasured, k, f(n));
        }
        prefs::write<SInt32>(kPrefDistortionValid, 1);
    }

    // The lines the board received since the mark, those of the robot tables (M654, M655) only
    // when asked.
    std::vector<std::string> sentSince(std::size_t mark, bool tablesOnly = false) const {
        std::vector<std::string> all = sent(), out;
        for (std::size_t i = mark; i < all.size(); ++i)
            if (!tablesOnly || all[i].rfind("M65", 0) == 0) out.push_back(all[i]);
        return out;
    }

    std::vector<std::size_t> answers;
    hooks::Hooks<q7n::ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped viewScope;
    hooks::Hooks<markers::EditorPort>::Scoped editorScope;
};

TEST_F(RobotMarkerTables, ResetGivesNominalCornersAndInvalidTables) {
    prefs::write<SInt32>(kPrefDistortionValid, 1);
    // A taught search window and position are forgotten.
    MarkerRec m = markers::robotMarker(1);
    markers::setField(m, kMarkerSearchRect, Rect{10, 10, 50, 50});
    markers::setField<SInt32>(m, kMarkerX, 777);
    markers::setRobotMarker(1, m);
    iniRobotMarkers(4);
    const FloatCorner want[4] = {{1000, 800}, {100, 800}, {100, 100}, {1000, 100}};
    for (int k = 0; k < 4; ++k) {
        for (std::size_t table : {std::size_t(kPrefRobotNominal), std::size_t(kPrefRobotMeasured)}) {
            const FloatCorner c = markers::robotCorner(table, k);
            EXPECT_EQ(c.x, want[k].x) << "corner " << k << " table " << table;
            EXPECT_EQ(c.y, want[k].y) << "corner " << k << " table " << table;
        }
        const MarkerRec r = markers::robotMarker(k);
        EXPECT_EQ(markers::field<SInt32>(r, kMarkerShapeParam), 10);
        EXPECT_EQ(markers::field<SInt32>(r, kMarkerX), 0);
        const Rect empty = markers::field<Rect>(r, kMarkerSearchRect);
        EXPECT_EQ(empty.right - empty.left, 0);
        EXPECT_EQ(markers::field<SInt16>(r, kMarkerBWType), 3); // the marker defaults
    }
    EXPECT_EQ(prefs::read<SInt32>(kPrefDistortionValid), 0);

    // A count beyond the four records stops at them: the fields after the tables stay.
    prefs::write<SInt32>(kPrefDistortionValid + 4, 0x5A5A5A5A);
    const std::vector<std::uint8_t> before(*gPreH + 650, *gPreH + kPrefersSize);
    iniRobotMarkers(9);
    EXPECT_EQ(std::memcmp(before.data(), *gPreH + 650, before.size()), 0);
}

TEST_F(RobotMarkerTables, TablesAndPointProgramGoOnlyToTheTypeOneController) {
    iniRobotMarkers(4);
    measure([](FloatCorner n) { return FloatCorner{n.x + 2, n.y - 1}; });
    std::size_t mark = sent().size();
    sendDistortionPrm();
    doSorking();
    const std::vector<std::string> want = {
        "M654 1002,799,102,799,102,99,1002,99",
        "M655 1000,800,100,800,100,100,1000,100",
        "M1 [J 200,160] W2 G2",
        "M2 [J 20,160] W2 G3",
        "M3 [J 20,20] W2 G4",
        "M4 [J 200,20] W2 G5",
        "M5 G1",
        "G-1",
    };
    EXPECT_EQ(sentSince(mark), want);
    // A controller of another type (or none identified) gets neither.
    for (long type : {2L, 3L, -1L}) {
        gContType = type;
        mark = sent().size();
        sendDistortionPrm();
        doSorking();
        EXPECT_TRUE(sentSince(mark).empty()) << type;
    }
}

TEST_F(RobotMarkerTables, CorrectionFollowsTheTablesAndLeavesPointsWithoutThem) {
    iniRobotMarkers(4);
    const LongPoint points[] = {{1000, 800}, {100, 100}, {550, 450}, {123, 789}, {999, 101}, {-200, 1500}};
    // Tables not valid: no correction at all.
    for (LongPoint p : points) {
        LongPoint q = p;
        EXPECT_EQ(aidDistortion(&q), 0);
        EXPECT_EQ(UnAidDistortion(&q), 0);
        EXPECT_EQ(q.h, p.h);
        EXPECT_EQ(q.v, p.v);
    }
    // An identity calibration changes a point by its truncation at most.
    measure([](FloatCorner n) { return n; });
    for (LongPoint p : points) {
        LongPoint q = p;
        EXPECT_EQ(aidDistortion(&q), 1);
        EXPECT_LE(std::abs(q.h - p.h), 1) << p.h << "," << p.v;
        EXPECT_LE(std::abs(q.v - p.v), 1) << p.h << "," << p.v;
    }
    // A stage 0.2 % long in x and slightly sheared: the nominal corners go onto the measured ones,
    // points in between in proportion, and the inverse brings them back.
    measure([](FloatCorner n) { return FloatCorner{n.x * 1.002f + 0.01f * n.y, n.y - 3}; });
    for (int k = 0; k < 4; ++k) {
        const FloatCorner n = markers::robotCorner(kPrefRobotNominal, k);
        const FloatCorner m = markers::robotCorner(kPrefRobotMeasured, k);
        LongPoint q{SInt32(n.x), SInt32(n.y)};
        aidDistortion(&q);
        EXPECT_NEAR(q.h, m.x, 1) << k;
        EXPECT_NEAR(q.v, m.y, 1) << k;
    }
    for (LongPoint p : points) {
        LongPoint q = p;
        aidDistortion(&q);
        EXPECT_NEAR(q.h, p.h * 1.002 + 0.01 * p.v, 1.5) << p.h << "," << p.v;
        EXPECT_NEAR(q.v, p.v - 3, 1.5) << p.h << "," << p.v;
        EXPECT_EQ(UnAidDistortion(&q), 1);
        EXPECT_NEAR(q.h, p.h, 2) << p.h << "," << p.v;
        EXPECT_NEAR(q.v, p.v, 2) << p.h << "," << p.v;
    }
    // Tables without width cannot place a point: it stays.
    setRectangle(1000, 800, 0, 700);
    iniRobotMarkers(4);
    prefs::write<SInt32>(kPrefDistortionValid, 1);
    LongPoint q{500, 500};
    EXPECT_EQ(aidDistortion(&q), 0);
    EXPECT_EQ(q.h, 500);
}

TEST_F(RobotMarkerTables, FailedCalibrationRestoresTheRecordAndTheControllersTables) {
    iniRobotMarkers(4);
    measure([](FloatCorner n) { return FloatCorner{n.x + 4, n.y + 4}; });
    for (int k = 0; k < 4; ++k) {
        MarkerRec m = markers::robotMarker(k);
        markers::setField(m, kMarkerSearchRect, Rect{220, 300, 300, 380});
        markers::setRobotMarker(k, m);
    }
    const std::vector<std::uint8_t> before(*gPreH, *gPreH + kPrefersSize);
    // Whether the tables were in use when each marker's measurement began; the first marker's
    // search fails (no picture).
    std::vector<SInt32> validAtMove;
    inspection::shellPort().runMessageLine = [&](const char*) {
        validAtMove.push_back(prefs::read<SInt32>(kPrefDistortionValid));
    };
    struct Case {
        long type;
        std::vector<std::string> cleared; // sent before the first marker
    } cases[] = {{1, {"M654", "M655"}}, {2, {}}};
    for (const Case& c : cases) {
        gContType = c.type;
        const std::size_t mark = sent().size();
        validAtMove.clear();
        EXPECT_FALSE(doRobotMarkers2(nullptr, 0));
        // The measurement ran uncorrected on a controller that cannot take tables.
        ASSERT_FALSE(validAtMove.empty());
        EXPECT_EQ(validAtMove[0], c.type == 1 ? 1 : 0) << c.type;
        EXPECT_EQ(std::memcmp(before.data(), *gPreH, before.size()), 0) << c.type;
        std::vector<std::string> want = c.cleared;
        if (c.type == 1) {
            want.push_back("M654 1004,804,104,804,104,104,1004,104");
            want.push_back("M655 1000,800,100,800,100,100,1000,100");
        }
        EXPECT_EQ(sentSince(mark, true), want) << c.type;
    }
    // Without a rectangle nothing is measured and nothing is sent.
    setRectangle(0, 800, 900, 700);
    const std::size_t mark = sent().size();
    validAtMove.clear();
    EXPECT_FALSE(doRobotMarkers2(nullptr, 0));
    EXPECT_TRUE(validAtMove.empty());
    EXPECT_TRUE(sentSince(mark).empty());
}

TEST_F(RobotMarkerTables, MenuCommandAsksBeforeItCalibrates) {
    iniRobotMarkers(4);
    const std::vector<std::uint8_t> before(*gPreH, *gPreH + kPrefersSize);
    int calibrations = 0;
    inspection::shellPort().runMessageLine = [&](const char*) { ++calibrations; };
    // The robot marker editor's window counts its openings; the case closes it by Cancel.
    hooks::Hooks<q7n::machine::RoboMKEditHooks>::Scoped roboScope;
    int panels = 0;
    q7n::machine::roboMKEditHooks().showRoboMKEdit = [&] {
        ++panels;
        return true;
    };
    struct Case {
        short mode;
        std::vector<std::size_t> answers; // 0 confirm, 1 decline
        bool result;
        int panels, calibrations;
    } cases[] = {
        {0, {1}, false, 0, 0},    // measuring declined
        {0, {0}, false, 0, 1},    // measured, but no marker is found here
        {1, {0}, true, 1, 0},     // teaching goes to the robot marker panel
        {1, {1, 1}, false, 0, 0}, // declined twice
        {1, {1, 0}, false, 0, 1}, // taught here: no marker editor answers
    };
    for (const Case& c : cases) {
        answers = c.answers;
        panels = calibrations = 0;
        alerts.clear();
        EXPECT_EQ(doRobotMarkers(nullptr, c.mode) != 0, c.result) << c.mode << " " << c.answers.size();
        EXPECT_EQ(panels, c.panels) << c.mode << " " << c.answers.size();
        EXPECT_EQ(calibrations, c.calibrations) << c.mode << " " << c.answers.size();
        if (q7n::machine::gRoboMKEdit) q7n::machine::gRoboMKEdit->myAction(2);
        // Whatever happened, the record is as it was.
        EXPECT_EQ(std::memcmp(before.data(), *gPreH, before.size()), 0) << c.mode << " " << c.answers.size();
    }
}

// The idle timer stays out while the calibrations and the marker read move the stage, and is let
// back in on every way out, success or failure; a counter another part already raised keeps its
// count, and one the idle timer cleared meanwhile does not go below 0.
TEST_F(RobotMarkerTables, IdleTimerIsHeldWhileTheStageIsCalibrated) {
    iniRobotMarkers(4);
    // The counter seen inside each procedure; the first look may clear it, as a held Escape does.
    std::vector<SInt32> inside;
    bool clearInside = false;
    auto look = [&] {
        inside.push_back(full_block_timer_idle);
        if (clearInside) full_block_timer_idle = 0;
    };
    inspection::shellPort().runMessageLine = [&](const char*) { look(); };
    // Each marker's digital zoom is set on the camera in front, inside the procedure.
    struct LookingCamera : VDVideo {
        std::function<void()> onZoom;
        OSErr DZoom2(short on) override {
            onZoom();
            return VDVideo::DZoom2(on);
        }
    } zoomCamera;
    zoomCamera.setDZoomAvailable(true);
    zoomCamera.onZoom = look;
    q7n::test::ScopedValue<VDVideo*> front{gVideo, &zoomCamera};
    q7n::test::ScopedValue<SInt16> zoomShown{gNowDZoom2, gNowDZoom2};
    // The first robot marker lies beyond the stage's travel: the marker read fails at its move.
    MarkerRec far = markers::robotMarker(0);
    markers::setField<SInt32>(far, kMarkerX, 10'000'000);
    markers::setRobotMarker(0, far);
    float centres[4][2] = {};
    struct Case {
        const char* name;
        std::vector<std::size_t> answers;
        SInt32 before;
        bool clear;
        std::function<Boolean()> run;
        bool result;
    } cases[] = {
        // Measuring: no marker is found here, so the calibration fails after the first look.
        {"measure", {0}, 0, false, [] { return doRobotMarkers(nullptr, 0); }, false},
        {"measure, raised before", {0}, 2, false, [] { return doRobotMarkers(nullptr, 0); }, false},
        {"measure, cleared inside", {0}, 0, true, [] { return doRobotMarkers(nullptr, 0); }, false},
        {"read markers", {}, 0, false, [&] { return getRobotMarkers(nullptr, centres); }, false},
        {"read markers, raised before",
         {},
         1,
         false,
         [&] { return getRobotMarkers(nullptr, centres); },
         false},
    };
    for (const Case& c : cases) {
        answers = c.answers;
        inside.clear();
        clearInside = c.clear;
        full_block_timer_idle = c.before;
        EXPECT_EQ(c.run() != 0, c.result) << c.name;
        ASSERT_FALSE(inside.empty()) << c.name;
        EXPECT_EQ(inside.front(), c.before + 1) << c.name;
        EXPECT_EQ(full_block_timer_idle, c.clear ? 0 : c.before) << c.name;
    }
    full_block_timer_idle = 0;
    // Refused before anything moves: the counter is not touched.
    setRectangle(0, 800, 900, 700);
    inside.clear();
    EXPECT_FALSE(getRobotMarkers(nullptr, centres));
    EXPECT_TRUE(inside.empty());
    EXPECT_EQ(full_block_timer_idle, 0);
}

} // namespace
