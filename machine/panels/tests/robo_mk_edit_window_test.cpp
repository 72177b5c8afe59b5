// The robot marker editor on the simulated controller, driven through its window: the four steps,
// the corner tables a type-1 controller receives, every way out that puts the preference record
// back, and the levelling of the machine corners of a turned marker plate.
#include <QAbstractButton>
#include <QLineEdit>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "files/variation_menu.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/markers/robot_markers.h"
#include "machine/controller_identity.h"
#include "machine/marker_services.h"
#include "machine/panels/robo_mk_edit_window.h"
#include "machine/robo_mk_edit.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/settings/board_units.h"
#include "model/settings/robot_marker_prefs.h"
#include "model/settings/settings_hooks.h"
#include "platform/geometry/rotation.h"
#include "tests/support/command_buttons_stand_in.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

namespace markers = q7n::markers;

// The robot rectangle: corner 0 at (10000, 8000), 9000 by 7000 stage units.
constexpr SInt32 kRoboTestOriginX = 10000, kRoboTestOriginY = 8000;
constexpr SInt32 kRoboTestSpanX = 9000, kRoboTestSpanY = 7000;

// The live view the markers are seen in; one pixel is one stage unit (the editor's default scale).
constexpr Rect kRoboTestView{0, 0, 480, 640};

class RoboMKEditTest : public SimulatedBoardTest {
protected:
    q7n::test::CommandButtonsStandIn commandRow;
    void SetUp() override {
        ensureApplication();
        SimulatedBoardTest::SetUp();
        // 1000 pixels a centimetre for the view and for distances: a board unit a pixel unzoomed.
        prefs::write<SInt32>(kPrefResolution, 1000);
        prefs::write<SInt32>(kPrefDistResolution, 1000);
        // The run's own table sender and marker reset, as the application registers them.
        hooks::Hooks<machine::IdentificationHooks>::get().sendDistortionPrm = [] { ::sendDistortionPrm(); };
        markers::registerRobotMarkers();
        machine::registerRoboMKEditWindow();
        auto& h = machine::roboMKEditHooks();
        h.liveViewRect = [] { return kRoboTestView; };
        hooks::Hooks<files::VariationShellHooks>::get().selObj = [](OBJ** obj) { gSelObj = obj; };
        commandRow.onGetHilite = [this](short n) { return hilite[n]; };
        commandRow.onHilite = [this](short n, short state) { hilite[n] = state; };
        h.buttonEnabled = [this](short n) { return enabled[n]; };
        h.enableButton = [this](short n, bool on) { enabled[n] = on; };
        // The picture search stands in for the camera: it sees marker k where the plate puts it.
        machine::markerServices().getMarker = [this](MarkerRec* m, WindowRef, GWorldPtr, Rect*,
                                                     Point* found) {
            SInt32 k = 0, x = 0, y = 0;
            std::memcpy(&k, reinterpret_cast<const char*>(m) + kMarkerResult, 4);
            std::memcpy(&x, reinterpret_cast<const char*>(m) + kMarkerX, 4);
            std::memcpy(&y, reinterpret_cast<const char*>(m) + kMarkerY, 4);
            searchSettings.push_back(prefs::read<SInt32>(kPrefRobotSearchSetting));
            if (k == missing) return short(-1);
            const DoublePoint p = plate(k);
            found->h = short(kRoboTestView.right / 2 - std::lround(p.h - x));
            found->v = short(kRoboTestView.bottom / 2 - std::lround(p.v - y));
            return short(0);
        };
        for (short n = 0; n < 8; ++n) enabled[n] = true;
        prefs::write(kPrefRobotOriginX, kRoboTestOriginX);
        prefs::write(kPrefRobotOriginY, kRoboTestOriginY);
        prefs::write(kPrefRobotSpanX, kRoboTestSpanX);
        prefs::write(kPrefRobotSpanY, kRoboTestSpanY);
        prefs::write<SInt32>(kPrefRobotSearchSetting, 40);
        // The stage reaches every corner.
        prefs::write<SInt32>(kPrefStageTravelX, 30000);
        prefs::write<SInt32>(kPrefStageTravelY, 30000);
        // A calibration in force: the measured corners a little off the nominal ones.
        iniRobotMarkers(4);
        for (int k = 0; k < 4; ++k) {
            const markers::FloatCorner n = markers::robotCorner(kPrefRobotNominal, k);
            markers::setRobotCorner(kPrefRobotMeasured, k, {n.x + 3, n.y - 2});
        }
        prefs::write<SInt32>(kPrefDistortionValid, 1);
        // The operator's own selection.
        userObj = newObj();
        gSelObj = userObj;
    }
    void TearDown() override {
        if (machine::gRoboMKEdit) machine::gRoboMKEdit->myAction(2);
        gSelObj = nullptr;
        clearObj();
        SimulatedBoardTest::TearDown();
    }
    void startBoard(const char* profile) {
        if (board) {
            CloseModemPort();
            machine::resetSerialDriverForTest();
            resetControllerLineState();
            resetIdentificationState();
            board.reset();
        }
        start(profile);
        gContType = getControlerType();
    }

    // Where marker k really lies: its nominal corner turned about corner 0 by the plate's angle.
    DoublePoint plate(SInt32 k) const {
        const markers::FloatCorner c0 = markers::robotCorner(kPrefRobotNominal, 0);
        const markers::FloatCorner c = markers::robotCorner(kPrefRobotNominal, k);
        DoublePoint p{c.y, c.x};
        fRollPoint(c0.x, c0.y, plateDegrees, &p);
        return p;
    }

    std::vector<std::uint8_t> record() const { return {*gPreH, *gPreH + kPrefersSize}; }
    std::vector<std::string> tablesSince(std::size_t mark) const {
        std::vector<std::string> all = sent(), out;
        for (std::size_t i = mark; i < all.size(); ++i)
            if (all[i].rfind("M65", 0) == 0) out.push_back(all[i]);
        return out;
    }
    // The tables of the record as a type-1 controller receives them.
    static std::string tableLine(const char* name, std::size_t table) {
        char text[256];
        markers::FloatCorner c[4];
        for (int k = 0; k < 4; ++k) c[k] = markers::robotCorner(table, k);
        std::snprintf(text, sizeof text, "%s %.0f,%.0f,%.0f,%.0f,%.0f,%.0f,%.0f,%.0f", name, double(c[0].x),
                      double(c[0].y), double(c[1].x), double(c[1].y), double(c[2].x), double(c[2].y),
                      double(c[3].x), double(c[3].y));
        return text;
    }

    machine::RoboMKEditWindow* window() const { return machine::roboMKEditWindow(); }
    void click(int tag) {
        auto* b = qobject_cast<QAbstractButton*>(window()->control(tag));
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    // NEXT as the operator finds it: enabled by the timer once no marker edit panel is open.
    void next() {
        machine::gRoboMKEdit->timerLoop();
        click(1);
    }

    hooks::Hooks<machine::RoboMKEditHooks>::Scoped roboScope;
    hooks::Hooks<files::VariationShellHooks>::Scoped shellScope;
    hooks::Hooks<machine::MarkerServices>::Scoped markerScope;
    hooks::Hooks<model::SettingsHooks>::Scoped settingsScope;
    hooks::Hooks<model::DupHooks>::Scoped dupScope;
    short hilite[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    bool enabled[8] = {};
    double plateDegrees = 0;
    SInt32 missing = -1;
    std::vector<SInt32> searchSettings;
    OBJ** userObj = nullptr;
};

TEST_F(RoboMKEditTest, FourMarkersOnATypeOneControllerAndTheWindowFollowing) {
    startBoard("SDX");
    ASSERT_EQ(gContType, 1);
    hilite[3] = 1;
    const std::size_t mark = sent().size();
    ASSERT_TRUE(machine::Open_RoboMKEdit(nullptr));
    // The controller's tables are cleared so that the editor's moves go uncorrected.
    const std::vector<std::string> cleared = {"M654", "M655"};
    EXPECT_EQ(tablesSince(mark), cleared);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(static_cast<QProgressBar*>(window()->control(5))->value(), 1);
    EXPECT_EQ(hilite[1], 1);
    // Marker 0's square of 300 stage units (one pixel each) is centred on the live view, the
    // operator's selection put aside for the marker object.
    OBJ** obj = machine::gRoboMKEdit->markerObject();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(gSelObj, obj);
    const SInt16 kind = (**obj).kind;
    EXPECT_EQ(kind, -1);
    const SInt32 moveX = (**obj).moveX, moveY = (**obj).moveY;
    EXPECT_EQ(moveX, kRoboTestOriginX);
    EXPECT_EQ(moveY, kRoboTestOriginY);
    const Rect r = (**obj).rect;
    EXPECT_EQ(r.left, 320 - 150);
    EXPECT_EQ(r.top, 240 - 150);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 300);
    // The timer keeps buttons 1 to 4 disabled and NEXT off while the marker edit panel is open.
    bool panelOpen = true;
    machine::roboMKEditHooks().isOpenedMarkerEditVuzo = [&] { return panelOpen; };
    machine::gRoboMKEdit->timerLoop();
    EXPECT_FALSE(window()->control(1)->isEnabled());
    for (short n = 1; n <= 4; ++n) EXPECT_FALSE(enabled[n]) << n;
    EXPECT_TRUE(enabled[5]);
    panelOpen = false;
    for (int k = 0; k < 4; ++k) next();
    // Every search ran with the editor's search setting; the record keeps its own.
    EXPECT_EQ(searchSettings, std::vector<SInt32>(4, 500));
    EXPECT_EQ(prefs::read<SInt32>(kPrefRobotSearchSetting), 40);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(machine::gRoboMKEdit->isOpen());
    // An untouched plate: the machine corners are the true ones, the tables go out and the
    // correction is on; the operator's selection and buttons are back.
    for (int k = 0; k < 4; ++k) {
        const markers::FloatCorner m = markers::robotCorner(kPrefRobotMeasured, k);
        const markers::FloatCorner n = markers::robotCorner(kPrefRobotNominal, k);
        EXPECT_EQ(m.x, n.x) << k;
        EXPECT_EQ(m.y, n.y) << k;
        SInt32 number = 0;
        std::memcpy(&number, *gPreH + robotMarkerOffset(k) + kMarkerResult, 4);
        EXPECT_EQ(number, k);
    }
    const std::vector<std::string> tables = {tableLine("M654", kPrefRobotMeasured),
                                             tableLine("M655", kPrefRobotNominal)};
    std::vector<std::string> afterOpen = tablesSince(mark);
    afterOpen.erase(afterOpen.begin(), afterOpen.begin() + 2);
    EXPECT_EQ(afterOpen, tables);
    EXPECT_EQ(prefs::read<SInt32>(kPrefDistortionValid), 1);
    // The one question on the way was the confirmation.
    EXPECT_EQ(alerts.size(), 1u) << ::testing::PrintToString(alerts);
    EXPECT_EQ(gSelObj, userObj);
    EXPECT_EQ(hilite[3], 1);
    for (short n = 1; n <= 7; ++n) EXPECT_TRUE(enabled[n]) << n;
}

// Every way out but an accepted finish puts the whole record back and, on a type-1 controller,
// its tables; a controller of another type is sent nothing at all.
TEST_F(RoboMKEditTest, EveryWayOutRestoresTheRecordAndTheControllersTables) {
    enum class Way { Cancel, CloseBox, SearchFails, Refused, CloseButton };
    struct Case {
        const char* profile;
        Way way;
        int markersDone;
        bool errorShown;
    } cases[] = {
        {"SDX", Way::Cancel, 2, false},      {"SDX", Way::CloseBox, 2, false},
        {"SDX", Way::SearchFails, 2, true},  {"SDX", Way::Refused, 3, false},
        {"SDX", Way::CloseButton, 1, false}, {"MMCB", Way::Cancel, 2, false},
        {"MMCB", Way::SearchFails, 0, true}, {"MMCB", Way::Refused, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " way " + std::to_string(int(c.way)) + " after " +
                     std::to_string(c.markersDone));
        startBoard(c.profile);
        ASSERT_EQ(gContType, std::string(c.profile) == "SDX" ? 1 : 2);
        alerts.clear();
        hilite[7] = 0;
        gSelObj = userObj;
        missing = c.way == Way::SearchFails ? c.markersDone : -1;
        const std::vector<std::uint8_t> before = record();
        const std::string measured = tableLine("M654", kPrefRobotMeasured);
        const std::string nominal = tableLine("M655", kPrefRobotNominal);
        const std::size_t mark = sent().size();
        // The confirmation answers with its second button when refused.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
            alerts.push_back(panel.message);
            const std::size_t b = c.way == Way::Refused && panel.buttons.size() > 1 ? 1 : 0;
            return panel.buttons.empty() ? 1 : panel.buttons[b].code;
        };
        ASSERT_TRUE(machine::Open_RoboMKEdit(nullptr));
        // The offsets typed for a marker move its true corner in the record meanwhile.
        auto* offsetX = static_cast<QLineEdit*>(window()->control(3));
        offsetX->setText("25");
        offsetX->textEdited(offsetX->text());
        for (int k = 0; k < c.markersDone; ++k) next();
        switch (c.way) {
        case Way::Cancel:
            click(2);
            break;
        case Way::CloseBox:
            window()->close();
            break;
        case Way::SearchFails:
        case Way::Refused:
            next();
            break;
        case Way::CloseButton:
            hilite[7] = 1;
            machine::gRoboMKEdit->timerLoop();
            break;
        }
        EXPECT_FALSE(machine::gRoboMKEdit->isOpen());
        EXPECT_FALSE(window()->isVisible());
        EXPECT_EQ(std::memcmp(before.data(), *gPreH, kPrefersSize), 0);
        EXPECT_EQ(alerts.size(), std::size_t(c.errorShown || c.way == Way::Refused ? 1 : 0))
            << ::testing::PrintToString(alerts);
        // The operator's selection is back and alive; the marker object is gone.
        EXPECT_EQ(gSelObj, userObj);
        EXPECT_EQ(machine::gRoboMKEdit->markerObject(), nullptr);
        std::vector<std::string> want;
        if (gContType == 1) want = {"M654", "M655", measured, nominal};
        EXPECT_EQ(tablesSince(mark), want);
    }
}

// A marker plate turned by 0.5 degrees: the machine corners are measured turned, go to the
// controller so, and are then turned back about corner 0 by the same 0.5 degrees.
TEST_F(RoboMKEditTest, AnAngleOfTheMarkerPlateIsTurnedBackInDegrees) {
    startBoard("SDX");
    plateDegrees = 0.5;
    const std::size_t mark = sent().size();
    ASSERT_TRUE(machine::Open_RoboMKEdit(nullptr));
    for (int k = 0; k < 4; ++k) next();
    ASSERT_FALSE(machine::gRoboMKEdit->isOpen());
    // What the controller was sent: the corners as the turned plate put them.
    std::vector<std::string> tables = tablesSince(mark);
    ASSERT_EQ(tables.size(), 4u);
    float seen[8] = {};
    ASSERT_EQ(std::sscanf(tables[2].c_str(), "M654 %f,%f,%f,%f,%f,%f,%f,%f", &seen[0], &seen[1], &seen[2],
                          &seen[3], &seen[4], &seen[5], &seen[6], &seen[7]),
              8);
    for (int k = 0; k < 4; ++k) {
        const DoublePoint p = plate(k);
        EXPECT_NEAR(seen[2 * k], p.h, 1.0) << k;
        EXPECT_NEAR(seen[2 * k + 1], p.v, 1.0) << k;
    }
    EXPECT_GT(std::fabs(seen[3] - seen[1]), 70.0); // the turn shows on the 9,000-unit edge
    // Stored: turned back about corner 0, the edge from corner 1 to corner 0 level again, every
    // corner where the untouched plate would put it (within the search's pixel).
    for (int k = 0; k < 4; ++k) {
        const markers::FloatCorner m = markers::robotCorner(kPrefRobotMeasured, k);
        const markers::FloatCorner n = markers::robotCorner(kPrefRobotNominal, k);
        EXPECT_NEAR(m.x, n.x, 1.5) << k;
        EXPECT_NEAR(m.y, n.y, 1.5) << k;
    }
    const markers::FloatCorner c0 = markers::robotCorner(kPrefRobotMeasured, 0);
    const markers::FloatCorner c1 = markers::robotCorner(kPrefRobotMeasured, 1);
    EXPECT_NEAR(std::atan2(double(c0.y) - c1.y, double(c0.x) - c1.x) * 180 / std::numbers::pi, 0.0, 0.01);
    EXPECT_EQ(prefs::read<SInt32>(kPrefDistortionValid), 1);
}

// With the 2x digital zoom on, a marker without a search window gets a square of 600 stage units.
TEST_F(RoboMKEditTest, TheZoomedViewDoublesTheSearchSquare) {
    startBoard("MMCB");
    const SInt16 zoom = gNowDZoom2;
    gNowDZoom2 = 1;
    // While zoomed at 250 pixels a centimetre, 600 stage units are 300 pixels.
    prefs::write<SInt32>(kPrefResolution, 250);
    const bool opened = machine::Open_RoboMKEdit(nullptr);
    gNowDZoom2 = zoom;
    ASSERT_TRUE(opened);
    OBJ** obj = machine::gRoboMKEdit->markerObject();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ((**obj).rect.right - (**obj).rect.left, 300);
    const UInt32 flags = (**obj).flags;
    EXPECT_TRUE(flags & kObjFlagZoomed);
    click(2);
}

} // namespace
} // namespace q7n::test
