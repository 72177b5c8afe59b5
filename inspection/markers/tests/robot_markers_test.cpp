// The robot marker tables: their reset, what goes to the controller, the software correction and
// a calibration that fails or is cancelled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "inspection/markers/marker_search.h"
#include "inspection/markers/robot_markers.h"
#include "model/settings/robot_marker_prefs.h"
#include "platform/system/alert_hook.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/memory.h"
#include "ui/services/board_view_services.h"
#include "ui/services/inspection_run_services.h"
#include "ui/services/machine_services.h"

namespace {

namespace hooks = q7n::hooks;
namespace services = q7n::services;
namespace markers = q7n::markers;
namespace prefs = q7n::prefs;
using markers::FloatCorner;

// A preference record with the robot rectangle, a recording controller of a chosen type.
class RobotMarkerTables : public ::testing::Test {
protected:
    void SetUp() override {
        gPreH = NewHandleClear(kPrefersSize);
        setRectangle(1000, 800, 900, 700);
        auto& m = services::machineServices();
        m.getControlerType = [this] { return controllerType; };
        m.sendToRobot = [this](std::string_view line) {
            sent.emplace_back(line);
            return true;
        };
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
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = nullptr;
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

    long controllerType = 1;
    std::vector<std::size_t> answers;
    std::vector<std::string> sent;
    std::vector<std::string> alerts;
    hooks::Hooks<services::MachineServices>::Scoped machineScope;
    hooks::Hooks<q7n::ui::AlertHooks>::Scoped alertScope;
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
    sendDistortionPrm();
    doSorking();
    const std::vector<std::string> want = {
        "M654 1002,799,102,799,102,99,1002,99\r\n",
        "M655 1000,800,100,800,100,100,1000,100\r\n",
        "M1 [J 200,160] W2 G2\r\n",
        "M2 [J 20,160] W2 G3\r\n",
        "M3 [J 20,20] W2 G4\r\n",
        "M4 [J 200,20] W2 G5\r\n",
        "M5 G1\r\n",
        "G-1\r\n",
    };
    EXPECT_EQ(sent, want);
    for (long type : {0L, 2L, 3L, -1L}) {
        sent.clear();
        controllerType = type;
        sendDistortionPrm();
        doSorking();
        EXPECT_TRUE(sent.empty()) << type;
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
    hooks::Hooks<services::BoardViewServices>::Scoped viewScope;
    hooks::Hooks<services::RunShellServices>::Scoped shellScope;
    // Whether the tables were in use when each marker's measurement began; the first marker's
    // search fails (no picture).
    std::vector<SInt32> validAtMove;
    services::runShellServices().messageLine = [&](const char*) {
        validAtMove.push_back(prefs::read<SInt32>(kPrefDistortionValid));
    };
    struct Case {
        long type;
        std::vector<std::string> cleared; // sent before the first marker
    } cases[] = {{1, {"M654\r\n", "M655\r\n"}}, {2, {}}};
    for (const Case& c : cases) {
        controllerType = c.type;
        sent.clear();
        validAtMove.clear();
        EXPECT_FALSE(doRobotMarkers2(nullptr, 0));
        // The measurement ran uncorrected on a controller that cannot take tables.
        ASSERT_FALSE(validAtMove.empty());
        EXPECT_EQ(validAtMove[0], c.type == 1 ? 1 : 0) << c.type;
        EXPECT_EQ(std::memcmp(before.data(), *gPreH, before.size()), 0) << c.type;
        std::vector<std::string> want = c.cleared;
        if (c.type == 1) {
            want.push_back("M654 1004,804,104,804,104,104,1004,104\r\n");
            want.push_back("M655 1000,800,100,800,100,100,1000,100\r\n");
        }
        EXPECT_EQ(sent, want) << c.type;
    }
    // Without a rectangle nothing is measured and nothing is sent.
    setRectangle(0, 800, 900, 700);
    sent.clear();
    validAtMove.clear();
    EXPECT_FALSE(doRobotMarkers2(nullptr, 0));
    EXPECT_TRUE(validAtMove.empty());
    EXPECT_TRUE(sent.empty());
}

TEST_F(RobotMarkerTables, MenuCommandAsksBeforeItCalibrates) {
    iniRobotMarkers(4);
    const std::vector<std::uint8_t> before(*gPreH, *gPreH + kPrefersSize);
    hooks::Hooks<services::RunShellServices>::Scoped shellScope;
    int calibrations = 0;
    services::runShellServices().messageLine = [&](const char*) { ++calibrations; };
    int panels = 0;
    services::machineServices().Open_RoboMKEdit = [&](WindowRef) {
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
        // Whatever happened, the record is as it was.
        EXPECT_EQ(std::memcmp(before.data(), *gPreH, before.size()), 0) << c.mode << " " << c.answers.size();
    }
}

} // namespace
