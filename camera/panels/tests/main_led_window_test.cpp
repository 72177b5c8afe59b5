// The main and side LED panel offscreen, driven by its slider and its controls' tags over a cleared
// preference record: one window serves both kinds, the box and titles follow the kind, the close
// box ends the opening. Nothing goes to a controller here (sending is off).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QSlider>

#include "camera/main_led_panel.h"
#include "camera/panels/main_led_window.h"
#include "machine/command_channel.h"
#include "machine/lighting_state.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using camera::MainLEDWindow;
using camera::VuzoMAIN_LED;

// The live levels start at 200 and 100 while the stored ones are 150 and 80. The difference shows
// whether an opening loaded a level from the record or left the global as it was.
class MainLEDWindowTest : public ::testing::Test {
protected:
    hooks::Hooks<camera::MainLEDPanelHooks>::Scoped panelScope;
    ScopedValue<UInt8> noSending{gSendCommand, 0};
    ScopedValue<SInt32> white{gWLED_PWM, 200};
    ScopedValue<SInt32> side{gSideRedWhiteLED_PWM, 100};

    void SetUp() override {
        ensureApplication();
        camera::registerMainLEDWindow();
        gPreH = NewHandleClear(long(kPrefersSize));
        prefs::write<SInt32>(kPrefWLEDSysLevel, 150);
        prefs::write<SInt32>(kPrefSideWhiteLEDLevel, 80);
    }
    void TearDown() override {
        // The shared panel is released while the preference record still exists, and the next test
        // then starts with a new one.
        VuzoMAIN_LED::releaseSharedController();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    static VuzoMAIN_LED& model() { return VuzoMAIN_LED::getSharedController(); }
    // Can be called only after an opening has made the window, since the cast result is used
    // without a check. A closed window still counts, because closing only hides it.
    static MainLEDWindow& window() { return *dynamic_cast<MainLEDWindow*>(model().mWindow()); }
    static void click(int tag) {
        auto* b = qobject_cast<QAbstractButton*>(window().control(tag));
        // A failed ASSERT leaves only this helper, not the test that called it; the tag in the
        // message tells which control was missing.
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
};

TEST_F(MainLEDWindowTest, MainLEDSliderAndButtons) {
    ASSERT_EQ(Open_VuzoMAIN_LED_Win(nullptr), 0);
    ASSERT_NE(model().mWindow(), nullptr);
    EXPECT_EQ(window().objectName(), QStringLiteral("VuzoMAIN_LED"));
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(window().windowFlags() & Qt::WindowStaysOnTopHint) << "floating";
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Main LED"));
    EXPECT_EQ(window().box()->title(), QStringLiteral("Main LED Level"));
    EXPECT_FALSE(window().control(camera::kMainLEDOnOff)->isVisible()) << "no on/off box";
    EXPECT_EQ(window().slider()->value(), 150);
    // Opening loads the stored 150 over the 200 the fixture had put in the global.
    EXPECT_EQ(gWLED_PWM, 150);

    window().slider()->setValue(90);
    // Moving the slider changes the live level at once, with no button pressed.
    EXPECT_EQ(gWLED_PWM, 90);
    click(camera::kMainLEDStore);
    EXPECT_EQ(prefs::read<SInt32>(kPrefWLEDSysLevel), 90);
    window().slider()->setValue(40);
    click(camera::kMainLEDRevert);
    // Revert goes back to the level at opening, not to the last one stored. The panel opened at
    // 150, 90 was stored and the slider then went to 40; Revert puts 150 into the record, the live
    // level and the slider, so the stored 90 is lost.
    EXPECT_EQ(prefs::read<SInt32>(kPrefWLEDSysLevel), 150);
    EXPECT_EQ(gWLED_PWM, 150);
    EXPECT_EQ(window().slider()->value(), 150) << "the slider shows the reverted level";

    window().close();
    EXPECT_FALSE(window().isVisible());
    EXPECT_FALSE(camera::isOpenMainLEDPanel());
}

TEST_F(MainLEDWindowTest, OneWindowServesBothKindsOneAtATime) {
    Open_SideRedWhiteLED_Win(nullptr);
    // The address is kept to show later that the main kind gets this very window.
    QWidget* first = &window();
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Side White LED"));
    EXPECT_EQ(window().box()->title(), QStringLiteral("Side White LED Level"));
    auto* box = qobject_cast<QCheckBox*>(window().control(camera::kMainLEDOnOff));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(window().slider()->value(), 80);
    window().slider()->setValue(120);
    EXPECT_EQ(gSideRedWhiteLED_PWM, 120);
    // Still the fixture's 200: the side kind neither loads nor moves the main level, though 150 is
    // stored for it.
    EXPECT_EQ(gWLED_PWM, 200) << "the main level is left alone";
    // The box was ticked on opening, so one click turns the side light off in the model.
    box->click();
    EXPECT_FALSE(model().turnOn());

    Open_VuzoMAIN_LED_Win(nullptr);
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Side White LED")) << "not opened over the side panel";

    // The kind can change only after the window is closed. The next opening then sets the titles,
    // hides the on/off box and loads the main level, 150, into the same slider.
    window().close();
    Open_VuzoMAIN_LED_Win(nullptr);
    EXPECT_EQ(&window(), first) << "the same window, shown again";
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Main LED"));
    EXPECT_FALSE(window().control(camera::kMainLEDOnOff)->isVisible());
    EXPECT_EQ(window().slider()->value(), 150);
    window().close();
}

} // namespace
} // namespace q7n::test
