// The capture board pipeline's panel offscreen: opened through the C API, driven by its controls'
// tags, over a fresh folder root each time.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "camera/fhd_ctl.h"
#include "camera/fhd_ctl_api.h"
#include "camera/panels/fhd_ctl_window.h"
#include "platform/system/user_defaults.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using camera::FHDctlWindow;
using camera::HS_FHDctl;

// Each test starts with its own folder root and its own panel hooks. The members are built before
// SetUp and destroyed after TearDown, so the controller is created and released while both are
// still in place.
class FHDctlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        camera::registerFHDctlWindow();
    }
    // Drops the shared controller so that values changed in one test can't carry over into the
    // next through it.
    void TearDown() override { HS_FHDctl::releaseSharedController(); }

    static HS_FHDctl& model() { return *HS_FHDctl::getSharedController(); }
    // Call only once the panel is open: the result of the cast is dereferenced without a check.
    static FHDctlWindow& window() { return *dynamic_cast<FHDctlWindow*>(model().mWindow()); }
    static QSize size() { return window().geometry().size(); }
    // Finds a control by its object name, which is the same string as the parameter key it edits.
    // The result is null when no child of type W has that name.
    template <class W> static W* control(const char* key) {
        return window().findChild<W*>(QString::fromUtf8(key));
    }

    TempRoot root;
    hooks::Hooks<camera::FHDctlPanelHooks>::Scoped scopedPanel;
};

TEST_F(FHDctlWindowTest, OpensOnceThenShowsAgainAtTheSmallSize) {
    EXPECT_EQ(Open_HS_FHDctl_Win(nullptr), 0);
    ASSERT_NE(model().mWindow(), nullptr);
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(size(), QSize(359, 201));
    EXPECT_TRUE(model().loaded());
    // Pointers are compared, not contents: the views must draw from the model's own tables, so
    // that a recalculated table needs no copying.
    EXPECT_EQ(window().gammaView()->LUTkernel(), model().LUTkernel().data());
    EXPECT_EQ(window().HSLView()->LUTkernel(), model().HSLLUTkernel().data());
    EXPECT_EQ(control<QSlider>("Allgamma")->value(), 500) << "the controls show the loaded values";

    // Enlarged first, so that the small size after the second opening proves a reset.
    window().buttonAction(camera::kFHDExpand, Qt::ControlModifier);
    EXPECT_EQ(size(), QSize(1010, 821));
    window().hide();
    EXPECT_EQ(Open_HS_FHDctl_Win(nullptr), 1);
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(size(), QSize(359, 201));
    // The 16-bit form of the middle value: 0.5 * 65535 = 32767.5, with the fraction cut off.
    EXPECT_EQ(getGamma_HS_FHDCtl(), 32767);
}

TEST_F(FHDctlWindowTest, ButtonTags) {
    Open_HS_FHDctl_Win(nullptr);
    HS_FHDctl& m = model();
    for (const char* k : {"Rgain", "Ggain", "Bgain"}) m.setParam(k, 0.5);

    // The rows run in order on one panel, each starting from the state the row before left. Alt
    // toggles between 0 and 1, Control goes to 2, a plain click keeps 2, and Alt from 2 returns to
    // 0. A balance step moves red and blue by 0.01 in opposite directions and leaves green; a
    // level step moves all three together. The unknown tag 99 changes nothing.
    struct Case {
        int tag;
        Qt::KeyboardModifiers modifiers;
        int expandStatus;
        float r, g, b;
    } cases[] = {
        {camera::kFHDExpand, Qt::NoModifier, 0, 0.5f, 0.5f, 0.5f},
        {camera::kFHDExpand, Qt::AltModifier, 1, 0.5f, 0.5f, 0.5f},
        {camera::kFHDExpand, Qt::AltModifier, 0, 0.5f, 0.5f, 0.5f},
        {camera::kFHDExpand, Qt::ControlModifier, 2, 0.5f, 0.5f, 0.5f},
        {camera::kFHDExpand, Qt::NoModifier, 2, 0.5f, 0.5f, 0.5f},
        {camera::kFHDExpand, Qt::AltModifier, 0, 0.5f, 0.5f, 0.5f},
        {camera::kFHDBalanceDown, Qt::NoModifier, 0, 0.49f, 0.5f, 0.51f},
        {camera::kFHDBalanceUp, Qt::NoModifier, 0, 0.5f, 0.5f, 0.5f},
        {camera::kFHDLevelDown, Qt::NoModifier, 0, 0.49f, 0.49f, 0.49f},
        {camera::kFHDLevelUp, Qt::NoModifier, 0, 0.5f, 0.5f, 0.5f},
        {99, Qt::AltModifier, 0, 0.5f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        const int gainHandOffs = m.handOffCounts().gain;
        window().buttonAction(c.tag, c.modifiers);
        EXPECT_EQ(m.expandStatus(), c.expandStatus) << c.tag;
        EXPECT_EQ(size(),
                  QSize(camera::kFHDPanelWidths[c.expandStatus], camera::kFHDPanelHeights[c.expandStatus]))
            << c.tag;
        EXPECT_NEAR(m.paramFloat("Rgain"), c.r, 1e-5) << c.tag;
        EXPECT_NEAR(m.paramFloat("Ggain"), c.g, 1e-5) << c.tag;
        EXPECT_NEAR(m.paramFloat("Bgain"), c.b, 1e-5) << c.tag;
        // This range test needs the four step tags to be numbered in one run, from balance down to
        // level up. A step must hand the gains over once, however many of them it changes.
        const bool step = c.tag >= camera::kFHDBalanceDown && c.tag <= camera::kFHDLevelUp;
        EXPECT_EQ(m.handOffCounts().gain, gainHandOffs + (step ? 1 : 0)) << c.tag;
    }
    // A step shows in the gain sliders.
    auto* level = dynamic_cast<QAbstractButton*>(window().control(camera::kFHDLevelDown));
    ASSERT_NE(level, nullptr);
    // A real click tests the button's connection too, which the direct buttonAction calls bypass.
    // Sliders count in thousandths, so 0.5 - 0.01 shows as 490.
    QTest::mouseClick(level, Qt::LeftButton);
    EXPECT_EQ(control<QSlider>("Ggain")->value(), 490);

    // Tag 0 saves; a reload then keeps the step.
    window().buttonAction(camera::kFHDSave, Qt::NoModifier);
    // Overwrites the saved 0.49 in memory only, so that getting 0.49 back proves the reload reads
    // the stored values.
    m.setParam("Ggain", 1.0);
    window().buttonAction(camera::kFHDReload, Qt::NoModifier);
    EXPECT_NEAR(m.paramFloat("Ggain"), 0.49f, 1e-5);
    const int kernels = m.handOffCounts().kernel;
    window().buttonAction(camera::kFHDSmoothKernel, Qt::NoModifier);
    EXPECT_EQ(m.lastKernelHandOff().which, 0);
    window().buttonAction(camera::kFHDSharpKernel, Qt::NoModifier);
    EXPECT_EQ(m.lastKernelHandOff().which, 1);
    EXPECT_EQ(m.handOffCounts().kernel, kernels + 2);
}

TEST_F(FHDctlWindowTest, ControlsAndModelShowEachOther) {
    Open_HS_FHDctl_Win(nullptr);
    HS_FHDctl& m = model();
    // A slider changes the dictionary and the table it feeds.
    control<QSlider>("sat")->setValue(0);
    EXPECT_EQ(m.getSat(), 0.0f);
    // Entries 256 to 511 are the part of the table that saturation scales; at 0 the whole stretch
    // must be 0.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(m.HSLLUTkernel()[std::size_t(256 + i)], 0) << i;
    // The C API's changes show in the controls.
    setHUE_HS_FHDCtl(65535);
    EXPECT_EQ(control<QSlider>("hue")->value(), 1000);
    setSharpness_HS_FHDCtl(65535);
    EXPECT_EQ(control<QCheckBox>("sharpEnable")->isChecked(), true);

    // Closing drops what was not saved.
    control<QSlider>("Lightness")->setValue(900);
    // Shows that the edit reached the model before the close; otherwise the 0.5 found afterwards
    // would prove nothing.
    EXPECT_NEAR(m.getLightness(), 0.9f, 1e-6);
    window().close();
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(m.getLightness(), 0.5f);
    // The window is only hidden by closing, so its controls can still be read and must follow the
    // model back.
    EXPECT_EQ(control<QSlider>("Lightness")->value(), 500);
}

TEST_F(FHDctlWindowTest, FirmwareSwitchStoresTheBoardType) {
    // Stored before the opening, because the switch takes its first state from it: 5 is ticked, 3
    // is not.
    setRadientFarmType(5);
    Open_HS_FHDctl_Win(nullptr);
    auto* sw = dynamic_cast<QCheckBox*>(window().control(camera::kFHDFirmware));
    ASSERT_NE(sw, nullptr);
    EXPECT_TRUE(sw->isChecked()) << "shows the stored type";
    QTest::mouseClick(sw, Qt::LeftButton);
    EXPECT_EQ(getRadientFarmType(), 3);
    QTest::mouseClick(sw, Qt::LeftButton);
    EXPECT_EQ(getRadientFarmType(), 5);
}

} // namespace
} // namespace q7n::test
