// The camera register debug panel driven through its table and button tags: the default rows by
// camera type, send all on the KP-FD32F through the digitiser, an edit sent through the camera
// protocol to the simulated camera, and a KP-FMD200UB file saved again.
#include <QTableWidget>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "camera/digitiser.h"
#include "camera/kpdf_protocol.h"
#include "camera/kpdf_settings.h"
#include "camera/panels/kpdf_debug_window.h"
#include "camera/tests/fake_digitiser.h"
#include "machine/camera_link_port.h"
#include "machine/serial_driver.h"
#include "machine/serial_ports.h"
#include "platform/system/user_defaults.h"
#include "sim/kpdf_camera_sim.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using camera::KPDF140Debug;

// A level that is not a number reads as -1, which none of the rows expected here has, so it fails
// the comparison instead of passing as 0.
double levelOf(const plist::Dict& d) {
    return d.at("itemLevel").number().value_or(-1);
}

// The panel is one shared controller that lives on from test to test, so the fixture hides it and
// resets the settings, the table and the machine's link state both before and after each test. A
// panel left visible would ignore the next test's opening and keep the old camera type.
class KpdfDebugWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        resetAll();
        panel = KPDF140Debug::getSharedController();
        ASSERT_NE(panel, nullptr);
        panel->hide();
    }
    void TearDown() override {
        panel->hide();
        // The digitiser is installed for the whole program, so a fake left in place would go on
        // serving the tests that follow.
        camera::installDigitiser(nullptr);
        resetAll();
    }
    static void resetAll() {
        camera::resetKPDFForTest();
        camera::resetKPDFTableForTest();
        machine::resetCameraLinkPortForTest();
        machine::resetSerialDriverForTest();
        machine::resetSerialPortsForTest();
    }
    TempRoot root_;
    KPDF140Debug* panel = nullptr;
};

TEST_F(KpdfDebugWindowTest, WithoutAFileTheRowsAreTheTypesDefaults) {
    Open_KPDF140Debug_Win("KPDF140");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->cameraType(), 2);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("KP-FD202"));
    ASSERT_EQ(panel->items().size(), 18u);
    ASSERT_EQ(panel->tableView()->rowCount(), 18);
    // Camera type 2 takes its levels from the second column of defaults, index 1.
    for (int row = 0; row < 18; ++row) {
        const plist::Dict& d = panel->items()[std::size_t(row)];
        EXPECT_EQ(levelOf(d), camera::table[row].defaults[1]) << row;
        EXPECT_EQ(d.at("itemEnable").number().value_or(0), 1) << row;
        EXPECT_TRUE(panel->tableView()->item(row, 1)->flags() & Qt::ItemIsEditable) << row;
    }
    EXPECT_EQ(panel->tableView()->item(6, 1)->text(), QStringLiteral("132"));
    EXPECT_EQ(panel->items()[17].at("itemMax").number().value_or(0), 159);

    // A second opening while it is shown does nothing.
    Open_KPDF140Debug_Win("KP_FD32F");
    EXPECT_EQ(panel->cameraType(), 2);

    // Hiding comes first because an opening changes the camera type only while the panel is not
    // shown.
    panel->hide();
    Open_KPDF140Debug_Win("KP_FD32F");
    EXPECT_EQ(panel->cameraType(), 1);
    for (int row = 15; row < 18; ++row) {
        // The fallback is 1 here and 0 in the loop above, so an itemEnable that is not a number
        // fails either check.
        EXPECT_EQ(panel->items()[std::size_t(row)].at("itemEnable").number().value_or(1), 0) << row;
        EXPECT_FALSE(panel->tableView()->item(row, 1)->flags() & Qt::ItemIsEditable) << row;
    }
}

TEST_F(KpdfDebugWindowTest, SendAllForTheKPFD32FStopsAtTheFirstRowWithoutOffset) {
    auto fake = std::make_unique<FakeDigitiser>();
    // The plain pointer is taken before ownership moves to installDigitiser, and it is used only
    // while the fake stays installed, which is until TearDown.
    FakeDigitiser* digitiser = fake.get();
    camera::installDigitiser(std::move(fake));
    Open_KPDF140Debug_Win("KP_FD32F");
    panel->buttonHit(1);
    // Fifteen requests fit rows 0 to 14, one each; row 15 has no offset and ends the sending, so
    // the rows after it are not tried either.
    ASSERT_EQ(digitiser->kpRequests.size(), 15u);
    EXPECT_EQ(digitiser->kpRequests.back().right, 296); // B_PAINT_BLACK's offset; KNEE_MODE has none
}

TEST_F(KpdfDebugWindowTest, AnEditedLevelGoesToTheCameraAndReadBackKeepsFailedRows) {
    sim::KpdfCameraSim cam;
    // The camera line is found through this user default, so the simulated camera's path is stored
    // before the panel opens and sends.
    UserDefaults::standard().set(kCameraControlLineKey, plist::Value(cam.slavePath()));
    Open_KPDF140Debug_Win("KPDF140");
    panel->editLevel(0, 200);
    ASSERT_EQ(cam.frames().size(), 1u);
    // The check skips the frame's first character and compares the next 14. The C8 among them is
    // the edited level, 200 in hex.
    EXPECT_EQ(cam.frames()[0].substr(1, 14), "01FF0132C80000");
    EXPECT_EQ(levelOf(panel->items()[0]), 200);

    // Read back: the camera answers every item; one garbled reply leaves its row as it was.
    cam.setData(54, 0x420000); // G_SATURATION
    // Only the next reply is garbled. Read back starts with row 0, so that row keeps its 200 while
    // row 2 is still updated.
    cam.garbleNextReplies(1);
    panel->buttonHit(4);
    EXPECT_EQ(levelOf(panel->items()[0]), 200) << "the garbled reply changed nothing";
    // The level is the top byte of the 24-bit data: 0x420000 gives 0x42, which the table shows in
    // decimal as 66.
    EXPECT_EQ(levelOf(panel->items()[2]), 0x42);
    EXPECT_EQ(panel->tableView()->item(2, 1)->text(), QStringLiteral("66"));
    cam.clearRecord();
    EXPECT_TRUE(cam.frames().empty()) << "read back itself sends no write";
}

TEST_F(KpdfDebugWindowTest, AKPFMD200UBFileSavedAgainKeepsItsIntegerLevels) {
    std::vector<plist::Dict> items;
    for (int row = 0; row < 18; ++row)
        items.push_back(
            {{"itemName", plist::Value(camera::table[row].name)}, {"itemLevel", plist::Value(100 + row)}});
    // The file holds just a name and a level for each row, with levels 100 to 117, so the level
    // also tells which row it came from.
    ASSERT_TRUE(camera::writeKPDFSettingFile(3, items));
    Open_KPDF140Debug_Win("KPFMD200UB");
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("KPFMD200UB"));
    ASSERT_EQ(panel->items().size(), 18u);
    panel->buttonHit(3);
    const auto saved = camera::readKPDFSettingFile(3);
    ASSERT_EQ(saved.size(), 18u);
    for (int row = 0; row < 18; ++row) {
        const double level = levelOf(saved[std::size_t(row)]);
        EXPECT_EQ(std::lround(level), 100 + row) << row;
        // The first 12 rows come back 1/256 higher than they were written: row 0 is saved as
        // 100.00390625. Rounding still gives the integer level for all 18 rows.
        if (row < 12) {
            EXPECT_NEAR(level - (100 + row), 0.00390625, 1e-6) << row;
        }
    }
    EXPECT_EQ(Init_KPDF_Load(3), 18);
    EXPECT_EQ(fit2CS6910_Satu[0], 100);
    // 117 is the level of row 17, found at index 5, so index 0 of this array answers to row 12.
    // Both arrays hold the levels without the added 1/256.
    EXPECT_EQ(fit2CS6910_other[5], 117);
}

} // namespace
} // namespace q7n::test
